// The program's own options need no display, and a start without one ends with one line:
// the real executable, run with no display and no platform chosen.
#include <gtest/gtest.h>

#include <string>

#include "app/child_process.h"
#include "support/temp_dir.h"

namespace {

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// Runs the program with `argument` (none when empty) and no display of any kind.
Outcome RunWithoutDisplay(const std::string& argument, const std::string& display = "") {
    TempDir dir;
    const pid_t child = StartChild("/bin/sh",
                                   {"-c", "exec \"$0\" ${1:+\"$1\"} >\"$2\" 2>\"$3\"",
                                    QINGHE_PROGRAM, argument, dir.File("out"), dir.File("err")},
                                   {{"QT_QPA_PLATFORM", ""},
                                    {"DISPLAY", display},
                                    {"WAYLAND_DISPLAY", ""},
                                    {"XDG_DATA_HOME", dir.File("data")},
                                    {"TMPDIR", dir.path().string()}});
    if (child == -1) return {};
    Outcome outcome;
    outcome.status = WaitForExit(child);
    outcome.out = dir.Read("out");
    outcome.err = dir.Read("err");
    return outcome;
}

TEST(CommandLine, VersionAndHelpNeedNoDisplay) {
    const Outcome version = RunWithoutDisplay("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "qinghe " QINGHE_VERSION "\n");
    EXPECT_EQ(version.err, "");

    for (const char* help : {"--help", "-h"}) {
        const Outcome outcome = RunWithoutDisplay(help);
        EXPECT_EQ(outcome.status, 0) << help;
        EXPECT_EQ(outcome.out.rfind("Usage: qinghe [--help] [--version]\n", 0), 0u) << outcome.out;
        EXPECT_NE(outcome.out.find("--version"), std::string::npos);
        EXPECT_EQ(outcome.err, "") << help;
    }
}

TEST(CommandLine, WithoutADisplayOneLineAndStatusOne) {
    // None set, and one set that nothing answers.
    for (const std::string display : {"", ":7345"}) {
        const Outcome outcome = RunWithoutDisplay("", display);
        EXPECT_EQ(outcome.status, 1) << display;  // not the toolkit's abort
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.rfind("qinghe: cannot open a window", 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;  // one line
        if (!display.empty()) EXPECT_NE(outcome.err.find(display), std::string::npos);
    }
}

}  // namespace
