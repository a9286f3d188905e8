// One copy per files directory: a second start brings the running window forward and ends with
// status 0 without a window of its own; a copy with other files starts normally.
#include "app/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/child_process.h"
#include "services/file_access.h"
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
    // A copy of another session: its own runtime directory and temporary directory.
    pid_t StartIn(const TempDir& runtime, const char* mode, const TempDir& files) const {
        fs::permissions(runtime.path(), fs::perms::owner_all);  // as a runtime directory is
        return StartChild(
            QINGHE_START_PROBE, {mode, files.path().string()},
            {{"TMPDIR", runtime.path().string()}, {"XDG_RUNTIME_DIR", runtime.path().string()}});
    }

    // Starts the first copy, hidden as in the tray, and waits until it is ready.
    pid_t StartFirst(const TempDir& files, const TempDir* runtime = nullptr) const {
        files.Write("pz1.ini", "gx=0|");  // no update check
        const pid_t first =
            runtime != nullptr ? StartIn(*runtime, "first", files) : Start("first", files);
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

TEST_F(SingleInstance, CopiesOfOtherSessionsOnOneFolderFindEachOther) {
    TempDir files;
    TempDir firstSession;
    TempDir secondSession;
    const pid_t first = StartFirst(files, &firstSession);
    const pid_t second = StartIn(secondSession, "second", files);
    EXPECT_EQ(WaitForExit(second), 0);
    EXPECT_FALSE(files.Exists("second-window"));
    EXPECT_EQ(WaitForExit(first), 0);
    EXPECT_TRUE(files.Exists("raised"));
}

TEST_F(SingleInstance, AfterACopyIsKilledAThirdStartComesForwardToTheSecond) {
    TempDir files;
    TempDir sessions[3];
    const pid_t first = StartFirst(files, &sessions[0]);
    kill(first, SIGKILL);  // leaves its lock file and its socket behind
    ASSERT_EQ(WaitForExit(first), std::nullopt);
    ASSERT_TRUE(files.Exists(".qinghe.lock"));
    const auto socketsIn = [](const TempDir& dir) {
        int sockets = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            sockets += entry.is_socket() ? 1 : 0;
        }
        return sockets;
    };
    ASSERT_EQ(socketsIn(sessions[0]), 1);

    fs::remove(files.path() / "ready");
    const pid_t second = StartFirst(files, &sessions[1]);  // takes over without a word
    EXPECT_EQ(socketsIn(sessions[0]), 0) << "the killed copy's socket is removed where it lies";
    const pid_t third = StartIn(sessions[2], "second", files);
    EXPECT_EQ(WaitForExit(third), 0);
    EXPECT_FALSE(files.Exists("second-window"));
    EXPECT_EQ(WaitForExit(second), 0);
    EXPECT_TRUE(files.Exists("raised"));
}

TEST_F(SingleInstance, WithoutALockFileInTheFilesFolderTheRuleStillHolds) {
    // ".qinghe.lock" cannot be made there: the lock falls back to the runtime folder.
    const struct {
        const char* what;
        void (*block)(const fs::path& lock);
    } cases[] = {
        {"a folder in its place", [](const fs::path& lock) { fs::create_directory(lock); }},
        {"a dangling link in its place",
         [](const fs::path& lock) { fs::create_symlink("/nonexistent/qinghe", lock); }},
    };
    for (const auto& c : cases) {
        TempDir files;
        c.block(files.path() / ".qinghe.lock");
        const pid_t first = StartFirst(files);
        const pid_t second = Start("second", files);
        EXPECT_EQ(WaitForExit(second), 0) << c.what;
        EXPECT_FALSE(files.Exists("second-window")) << c.what;
        EXPECT_EQ(WaitForExit(first), 0) << c.what;
        EXPECT_TRUE(files.Exists("raised")) << c.what;
    }
}

// A lock file may be written by anyone who may write the files folder: a start removes only a
// socket that is certainly what a killed copy of this program left.
TEST_F(SingleInstance, TheLockFileNamesNothingThatIsRemovedOnTrust) {
    const struct {
        const char* what;
        // Changes what the killed copy left; returns the socket the lock file now names.
        fs::path (*spoil)(const fs::path& socket, const fs::path& lock);
    } cases[] = {
        {"another program's socket, named in a crafted lock file",
         [](const fs::path& socket, const fs::path& lock) {
             const fs::path other = socket.parent_path() / "other-program.socket";
             fs::rename(socket, other);
             std::ofstream(lock, std::ios::trunc) << other.string() << "\n";
             return other;
         }},
        {"a folder that others may write to",
         [](const fs::path& socket, const fs::path&) {
             fs::permissions(socket.parent_path(), fs::perms::all);
             return socket;
         }},
        {"a socket of another user",
         [](const fs::path& socket, const fs::path&) {
             if (lchown(socket.c_str(), getuid() + 4242, static_cast<gid_t>(-1)) != 0) {
                 return fs::path();  // only root may give a file away
             }
             return socket;
         }},
    };
    for (const auto& c : cases) {
        TempDir files;
        TempDir session;
        const pid_t first = StartFirst(files, &session);
        kill(first, SIGKILL);  // leaves its lock file and its socket behind
        ASSERT_EQ(WaitForExit(first), std::nullopt);
        fs::path socket;
        for (const auto& entry : fs::recursive_directory_iterator(session.path())) {
            if (entry.is_socket()) socket = entry.path();
        }
        ASSERT_FALSE(socket.empty()) << c.what;
        const fs::path named = c.spoil(socket, files.path() / ".qinghe.lock");
        if (named.empty()) {
            std::cout << "skipped: " << c.what << "\n";
            continue;
        }

        const pid_t next = Start("second", files);  // takes the lock over and starts
        EXPECT_EQ(WaitForExit(next), 3) << c.what;
        EXPECT_TRUE(fs::is_socket(fs::symlink_status(named))) << c.what << ": removed";
        fs::permissions(session.path(), fs::perms::owner_all);
    }
}

// The moment a start has opened the lock file of a copy that is ending: the copy removes the
// file while it holds it and then lets go, so the start's lock is on a file that has gone.
TEST(LockFile, ALockOnAFileThatHasGoneCountsForNothing) {
    const struct {
        const char* what;
        bool anotherCopyLocksTheNewFile;
        LockResult expected;
    } cases[] = {
        {"no one took its place: the new file is locked", false, LockResult::Taken},
        {"another start made and locked the new file", true, LockResult::HeldByAnother},
    };
    for (const auto& c : cases) {
        TempDir files;
        const std::string path = (files.path() / ".qinghe.lock").string();
        int ending = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(flock(ending, LOCK_EX), 0);
        int other = -1;
        int fd = -1;
        const LockResult result = TakeLockFile(path, fd, [&] {
            unlink(path.c_str());  // the ending copy's Release
            close(ending);
            if (c.anotherCopyLocksTheNewFile) {
                other = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
            }
        });
        EXPECT_EQ(result, c.expected) << c.what;
        if (result == LockResult::Taken) {
            struct stat held {
            }, named{};
            ASSERT_EQ(fstat(fd, &held), 0);
            ASSERT_EQ(stat(path.c_str(), &named), 0) << c.what;
            EXPECT_EQ(held.st_ino, named.st_ino) << c.what << ": the lock is on the file named";
        }
        if (fd >= 0) close(fd);
        if (other >= 0) close(other);
    }
}

TEST_F(SingleInstance, TemporariesOfInterruptedSavesGoAtStart) {
    TempDir files;
    const auto leftover = [&files](const char* name, const char* random) {
        return fs::path(TemporaryPrefix(files.File(name)) + random).filename().string();
    };
    // Whatever letters the random part has, all small ones included.
    const std::string left[] = {leftover("pz.ini", "Ab12Cd"), leftover("pz.ini", "bgkeso"),
                                leftover("gp.ini", "x9Y8z7"), leftover("pz1.ini", "QWERT1"),
                                leftover("gp.ini.bak", "a1B2c3")};
    // A person's own copies, whatever their letters.
    const char* kept[] = {"pz.ini.backup", "pz.ini.202612", "pz.ini.bgkeso", "gp.ini.Ab12Cd",
                          "notes.Ab12Cd"};
    for (const std::string& name : left) files.Write(name, "half");
    for (const char* name : kept) files.Write(name, "mine");
    const pid_t first = StartFirst(files);
    for (const std::string& name : left) EXPECT_FALSE(files.Exists(name)) << name;
    for (const char* name : kept) EXPECT_EQ(files.Read(name), "mine") << name;
    kill(first, SIGKILL);
    (void)WaitForExit(first);
}

}  // namespace
