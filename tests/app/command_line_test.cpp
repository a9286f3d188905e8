// The program's own options need no display, and a start without one ends with one line:
// the real executable, run with no display and no platform chosen.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/child_process.h"
#include "support/temp_dir.h"

namespace {

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

struct Start {
    std::vector<std::string> arguments;
    std::string display;
    std::string loggingRules;    // QT_LOGGING_RULES; empty leaves the toolkit's own
    std::string standardOutput;  // a path to write to; empty: a file of the test's
};

// Runs the program with `start.arguments` and no display of any kind (or the one named).
Outcome RunWithoutDisplay(const Start& start) {
    TempDir dir;
    const std::string out = start.standardOutput.empty() ? dir.File("out") : start.standardOutput;
    std::vector<std::string> shell{
        "-c", "out=$1 err=$2; shift 2; exec \"$0\" \"$@\" >\"$out\" 2>\"$err\"", QINGHE_PROGRAM,
        out, dir.File("err")};
    shell.insert(shell.end(), start.arguments.begin(), start.arguments.end());
    const pid_t child = StartChild("/bin/sh", shell,
                                   {{"QT_QPA_PLATFORM", ""},
                                    {"DISPLAY", start.display},
                                    {"WAYLAND_DISPLAY", ""},
                                    {"QT_LOGGING_RULES", start.loggingRules},
                                    {"XDG_DATA_HOME", dir.File("data")},
                                    {"TMPDIR", dir.path().string()}});
    if (child == -1) return {};
    Outcome outcome;
    outcome.status = WaitForExit(child);
    if (start.standardOutput.empty()) outcome.out = dir.Read("out");
    outcome.err = dir.Read("err");
    return outcome;
}

Outcome RunWithoutDisplay(std::vector<std::string> arguments) {
    return RunWithoutDisplay(Start{std::move(arguments), "", "", ""});
}

TEST(CommandLine, VersionAndHelpNeedNoDisplay) {
    const Outcome version = RunWithoutDisplay({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "qinghe " QINGHE_VERSION "\n");
    EXPECT_EQ(version.err, "");

    for (const char* help : {"--help", "-h"}) {
        const Outcome outcome = RunWithoutDisplay({help});
        EXPECT_EQ(outcome.status, 0) << help;
        EXPECT_EQ(outcome.out.rfind("Usage: qinghe [--help] [--version]\n", 0), 0u) << outcome.out;
        EXPECT_NE(outcome.out.find("--version"), std::string::npos);
        EXPECT_EQ(outcome.err, "") << help;
    }
}

// A text that cannot be written is no success: a full disk, as /dev/full is.
TEST(CommandLine, VersionAndHelpThatCannotBeWrittenFail) {
    for (const char* option : {"--version", "--help"}) {
        const Outcome outcome = RunWithoutDisplay(Start{{option}, "", "", "/dev/full"});
        EXPECT_EQ(outcome.status, 1) << option;
        EXPECT_EQ(outcome.err, "qinghe: cannot write to standard output: No space left on device\n")
            << option;
    }
}

// Refused before a display is looked for: one line naming the argument, and status 2.
TEST(CommandLine, AnUnknownArgumentIsRefusedByName) {
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"--bogus"}, "qinghe: unknown option '--bogus'; see 'qinghe --help'\n"},
        {{"-x"}, "qinghe: unknown option '-x'; see 'qinghe --help'\n"},
        {{"-"}, "qinghe: unknown option '-'; see 'qinghe --help'\n"},
        {{"--platform=xcb"}, "qinghe: unknown option '--platform=xcb'; see 'qinghe --help'\n"},
        {{"pz.ini"}, "qinghe: unexpected argument 'pz.ini'; see 'qinghe --help'\n"},
        {{"-reverse", "--bogus", "--help"},
         "qinghe: unknown option '--bogus'; see 'qinghe --help'\n"},
        {{"-style"}, "qinghe: missing value after '-style'; see 'qinghe --help'\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunWithoutDisplay(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.line;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, c.line);
    }
}

// Qt's own options, with their values, go on to the toolkit: here it finds no display.
TEST(CommandLine, TheToolkitsOwnOptionsArePassedOn) {
    const std::vector<std::string> starts[] = {
        {"-reverse"},
        {"--reverse"},
        {"-style", "--bogus"},  // a value, whatever it looks like
        {"-style=fusion", "-session", "1234_5", "-platform", "xcb"},
    };
    for (const auto& arguments : starts) {
        const Outcome outcome = RunWithoutDisplay(arguments);
        EXPECT_EQ(outcome.status, 1) << arguments[0];
        EXPECT_EQ(outcome.err.rfind("qinghe: cannot open a window", 0), 0u) << outcome.err;
    }
}

TEST(CommandLine, WithoutADisplayOneLineAndStatusOne) {
    // None set, and one set that nothing answers; with the toolkit's own warnings switched off,
    // its reason is the several lines of its fatal message.
    const Start starts[] = {
        {{}, "", "", ""},
        {{}, ":7345", "", ""},
        {{}, ":7345", "qt.qpa.*=false", ""},
    };
    for (const Start& start : starts) {
        const Outcome outcome = RunWithoutDisplay(start);
        EXPECT_EQ(outcome.status, 1) << start.display;  // not the toolkit's abort
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.rfind("qinghe: cannot open a window", 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;  // one line
        if (!start.display.empty()) {
            EXPECT_NE(outcome.err.find(start.display), std::string::npos);
        }
    }
}

}  // namespace
