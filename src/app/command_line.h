#pragma once

#include <optional>

// The options the program answers before it opens a display: --help (-h) and --version print
// to standard output and end the program with status 0. Every other argument is left to Qt.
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
