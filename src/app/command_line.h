#pragma once

#include <optional>

// The status of a start refused for its arguments.
inline constexpr int kUsageErrorStatus = 2;

// The options the program answers before it opens a display: --help (-h) and --version print
// to standard output and end the program with status 0, or 1 when the text cannot be written.
// Qt's own options are left to Qt; any other argument ends the program with one line on
// standard error that names it, and kUsageErrorStatus.
// Returns the exit status when the program is to end now.
[[nodiscard]] std::optional<int> AnswerCommandLine(int argc, char** argv);

// While it lives, a start without a display (none set, or none that answers) ends the program
// with one line on standard error and status 1, instead of the toolkit's abort. Create it just
// before the application object and drop it once that object exists.
class NoDisplayExit {
public:
    NoDisplayExit();
    ~NoDisplayExit();
    NoDisplayExit(const NoDisplayExit&) = delete;
    NoDisplayExit& operator=(const NoDisplayExit&) = delete;
};
