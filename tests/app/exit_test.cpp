// The program ends promptly with status 0 when its window is closed, even with 200 workers
// still inside list operations.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace {

TEST(ProgramExit, CleanWithWorkersStillRunning) {
    TempDir dir;
    dir.Write("pz1.ini", "gx=0|");  // no update check
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(QINGHE_EXIT_PROBE, QINGHE_EXIT_PROBE, dir.path().c_str(), nullptr);
        _exit(127);
    }
    // A hang shows as this wait running out; the exit itself takes well under a second.
    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the program did not end";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(dir.Exists("pz.ini"));  // closed through the close sequence
    EXPECT_TRUE(dir.Exists("gp.ini"));
}

}  // namespace
