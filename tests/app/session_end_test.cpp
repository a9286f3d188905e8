// A session that ends without a close request keeps the lists: a termination signal saves them
// (without the farewell) and ends the program, also while its window is hidden in the tray.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "app/child_process.h"
#include "support/temp_dir.h"

namespace {

TEST(SessionEnd, ASignalSavesTheListsWithoutAWord) {
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
    for (const auto& c : cases) {
        TempDir files;
        TempDir runtime;
        files.Write("pz1.ini", "gx=0|");  // no update check
        const pid_t child =
            StartChild(QINGHE_START_PROBE, {"signal", files.path().string()},
                       {{"TMPDIR", runtime.path().string()}, {"XDG_RUNTIME_DIR", ""}});
        ASSERT_TRUE(WaitUntil([&] { return files.Exists("ready"); })) << c.name;
        // The row was added without a save: only the signal's save can put it in the file.
        EXPECT_FALSE(files.Exists("pz.ini")) << c.name;
        kill(child, c.signal);
        // Ended by the signal itself, as a parent expects of these signals.
        EXPECT_EQ(WaitForKillingSignal(child), c.signal) << c.name;
        EXPECT_NE(files.Read("pz.ini").find("000961"), std::string::npos) << c.name;
        EXPECT_TRUE(files.Exists("gp.ini")) << c.name;
        EXPECT_FALSE(files.Exists("message")) << c.name << ": no farewell, no message";
        EXPECT_FALSE(files.Exists(".qinghe.lock")) << c.name << ": the lock is given up";
    }
}

}  // namespace
