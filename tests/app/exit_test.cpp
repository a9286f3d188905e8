// The program ends promptly with status 0 when its window is closed, even with 200 workers
// still inside list operations.
#include <gtest/gtest.h>

#include "app/child_process.h"
#include "support/temp_dir.h"

namespace {

TEST(ProgramExit, CleanWithWorkersStillRunning) {
    TempDir dir;
    dir.Write("pz1.ini", "gx=0|");  // no update check
    const pid_t child = StartChild(QINGHE_EXIT_PROBE, {dir.path().string()});
    ASSERT_NE(child, -1);
    // A hang or a crash shows as no status; the exit itself takes well under a second.
    EXPECT_EQ(WaitForExit(child), 0);
    EXPECT_TRUE(dir.Exists("pz.ini"));  // closed through the close sequence
    EXPECT_TRUE(dir.Exists("gp.ini"));
}

}  // namespace
