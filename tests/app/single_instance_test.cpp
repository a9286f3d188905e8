// One copy per files directory: a second start brings the running window forward and ends with
// status 0 without a window of its own; a copy with other files starts normally.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The copies' lock files and sockets go to a temporary directory of the test's own, so that
// those of copies the test kills are removed with it.
class SingleInstance : public ::testing::Test {
protected:
    pid_t Start(const char* mode, const TempDir& files) const { return Start(mode, files.path()); }
    pid_t Start(const char* mode, const fs::path& files) const {
        return StartChild(QINGHE_START_PROBE, {mode, files.string()},
                          {{"TMPDIR", m_runtime.path().string()}, {"XDG_RUNTIME_DIR", ""}});
    }

    // Starts the first copy, hidden as in the tray, and waits until it is ready.
    pid_t StartFirst(const TempDir& files) const {
        files.Write("pz1.ini", "gx=0|");  // no update check
        const pid_t first = Start("first", files);
        EXPECT_TRUE(WaitUntil([&] { return files.Exists("ready"); }))
            << "the first copy did not start";
        return first;
    }

private:
    TempDir m_runtime;
};

TEST_F(SingleInstance, SecondStartBringsTheFirstForwardAndEnds) {
    TempDir files;
    const pid_t first = StartFirst(files);
    const pid_t second = Start("second", files);
    EXPECT_EQ(WaitForExit(second), 0);
    EXPECT_FALSE(files.Exists("second-window"));
    // The first copy closes itself once its window is shown again.
    EXPECT_EQ(WaitForExit(first), 0);
    EXPECT_TRUE(files.Exists("raised"));
}

TEST_F(SingleInstance, SameFolderThroughALinkIsTheSameFiles) {
    TempDir files;
    TempDir links;
    const fs::path link = links.path() / "files";
    fs::create_directory_symlink(files.path(), link);
    const pid_t first = StartFirst(files);
    const pid_t second = Start("second", link);
    EXPECT_EQ(WaitForExit(second), 0);
    EXPECT_EQ(WaitForExit(first), 0);
    EXPECT_TRUE(files.Exists("raised"));
}

TEST_F(SingleInstance, CopiesWithOtherFilesRunSideBySide) {
    TempDir files;
    TempDir otherFiles;
    otherFiles.Write("pz1.ini", "gx=0|");
    const pid_t first = StartFirst(files);
    const pid_t other = Start("second", otherFiles);
    EXPECT_EQ(WaitForExit(other), 3);  // it got a window of its own
    EXPECT_TRUE(otherFiles.Exists("second-window"));
    EXPECT_FALSE(files.Exists("raised"));
    kill(first, SIGKILL);
    (void)WaitForExit(first);
}

TEST_F(SingleInstance, LockOfACopyThatHasGoneDoesNotHoldBack) {
    TempDir files;
    const pid_t first = StartFirst(files);
    kill(first, SIGKILL);  // leaves its lock file and socket behind
    ASSERT_EQ(WaitForExit(first), std::nullopt);
    const pid_t next = Start("second", files);
    EXPECT_EQ(WaitForExit(next), 3);
    EXPECT_TRUE(files.Exists("second-window"));
}

}  // namespace
