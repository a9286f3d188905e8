#include "services/file_access.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace {

// Every fsync of this test program: what the descriptor named and whether it was close-on-exec.
struct Flush {
    std::string path;
    bool closeOnExec;
};
std::mutex flushesMutex;
std::vector<Flush> flushes;

}  // namespace

// Stands in for the C library's fsync to see what the writes flush.
extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    char link[4096] = {};
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    const int flags = ::fcntl(fd, F_GETFD);
    {
        const std::lock_guard lock(flushesMutex);
        flushes.push_back({n > 0 ? std::string(link, static_cast<std::size_t>(n)) : "",
                           flags >= 0 && (flags & FD_CLOEXEC) != 0});
    }
    return real(fd);
}

namespace {

ByteBlock Bytes(const std::string& s) {
    return ByteBlock(s.begin(), s.end());
}

std::set<std::string> Names(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST(FileAccess, WholeFileReadsAndWrites) {
    TempDir dir;
    EXPECT_TRUE(ReadWholeFile(dir.File("missing")).empty());
    EXPECT_TRUE(ReadWholeFile("").empty());
    EXPECT_TRUE(ReadWholeFile(dir.path().string()).empty());  // a directory reads as nothing

    EXPECT_TRUE(ReplaceWholeFile(dir.File("empty"), {ByteBlock{}}));
    EXPECT_TRUE(dir.Exists("empty"));
    EXPECT_EQ(dir.Read("empty"), "");

    EXPECT_TRUE(
        ReplaceWholeFile(dir.File("f"), {Bytes("ab"), ByteBlock{}, Bytes(std::string("\0c", 2))}));
    EXPECT_EQ(ReadWholeFile(dir.File("f")), Bytes(std::string("ab\0c", 4)));
    EXPECT_TRUE(ReplaceWholeFile(dir.File("f"), {Bytes("new")}));
    EXPECT_EQ(dir.Read("f"), "new");

    EXPECT_FALSE(ReplaceWholeFile("", {Bytes("x")}));
    EXPECT_FALSE(ReplaceWholeFile(dir.File("no/such/dir/f"), {Bytes("x")}));
    EXPECT_TRUE(RemoveFile(dir.File("f")));
    EXPECT_FALSE(RemoveFile(dir.File("f")));
}

TEST(FileAccess, FailedWriteKeepsTheOldContent) {
    TempDir dir;
    // The temporary file beside a 250-byte name cannot be created (names stop at 255 bytes),
    // so the write fails after the target exists with its old content.
    const std::string name(250, 'n');
    dir.Write(name, "old content");
    EXPECT_FALSE(ReplaceWholeFile(dir.File(name), {Bytes("new content")}));
    EXPECT_EQ(dir.Read(name), "old content");
}

TEST(FileAccess, FailedWriteLeavesNoTemporaryFile) {
    TempDir dir;
    // A directory in the target's place: the temporary file is written, the rename fails.
    std::filesystem::create_directory(dir.path() / "f");
    EXPECT_FALSE(ReplaceWholeFile(dir.File("f"), {Bytes("new content")}));
    EXPECT_EQ(Names(dir), std::set<std::string>{"f"});
}

TEST(FileAccess, OnlyTheProgramsOwnTemporariesCountAsLeftovers) {
    TempDir dir;
    const std::string f = dir.File("f");
    const std::string own = std::filesystem::path(TemporaryPrefix(f)).filename().string();
    ASSERT_EQ(own.rfind("f.qinghe-", 0), 0u) << own;
    const std::string other =
        std::filesystem::path(TemporaryPrefix(dir.File("g"))).filename().string();
    // All small letters, all digits, mixed: whatever mkostemp chose.
    const std::set<std::string> leftovers = {own + "Ab12Cd", own + "bgkeso", own + "123456"};
    // Copies a person made (whatever their letters), another file's temporaries and names of
    // another shape all stay.
    const std::set<std::string> others = {"f.bgkeso",     "f.Ab12Cd",       "f.backup",
                                          "f.202612",     "f.bak",          own + "Ab12Cde",
                                          own + "Ab-2Cd", other + "Ab12Cd", "x" + own + "Ab12Cd"};
    for (const auto& name : leftovers) dir.Write(name, "half");
    for (const auto& name : others) dir.Write(name, "keep");
    std::filesystem::create_directory(dir.path() / (own + "Dir123"));

    RemoveLeftoverTemporaries(f);
    std::set<std::string> expected = others;
    expected.insert(own + "Dir123");
    EXPECT_EQ(Names(dir), expected);
    for (const auto& name : others) EXPECT_EQ(dir.Read(name), "keep") << name;
}

// A write is durable once it returns: the temporary's data, then the folder's new entry. No
// program started meanwhile inherits the temporary.
TEST(FileAccess, AWriteFlushesItsTemporaryThenTheFolder) {
    TempDir dir;
    {
        const std::lock_guard lock(flushesMutex);
        flushes.clear();
    }
    ASSERT_TRUE(ReplaceWholeFile(dir.File("f"), {Bytes("x")}));
    const std::lock_guard lock(flushesMutex);
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_EQ(flushes[0].path.rfind(TemporaryPrefix(dir.File("f")), 0), 0u) << flushes[0].path;
    EXPECT_TRUE(flushes[0].closeOnExec);
    EXPECT_EQ(flushes[1].path, dir.path().string());
    EXPECT_TRUE(flushes[1].closeOnExec);
}

TEST(FileAccess, AReadStopsPastTheLimit) {
    TempDir dir;
    // Five bytes, then a 300 MiB hole: no more than the limit and one byte come into memory.
    dir.Write("huge", "rows\n");
    ASSERT_EQ(::truncate(dir.File("huge").c_str(), 300 << 20), 0);
    const ByteBlock head = ReadWholeFile(dir.File("huge"));
    ASSERT_EQ(head.size(), kWholeFileLimit + 1);
    EXPECT_EQ(std::string(head.begin(), head.begin() + 5), "rows\n");

    dir.Write("just", std::string(kWholeFileLimit, 'x'));
    EXPECT_EQ(ReadWholeFile(dir.File("just")).size(), kWholeFileLimit);

    // The size comes without a read.
    EXPECT_EQ(RegularFileSize(dir.File("huge")), 300LL << 20);
    EXPECT_EQ(RegularFileSize(dir.File("missing")), -1);
    EXPECT_EQ(RegularFileSize(dir.path().string()), -1);
    EXPECT_EQ(RegularFileSize(""), -1);
}

TEST(FileAccess, EveryHandleIsClosed) {
    TempDir dir;
    dir.Write("r", "content");
    std::filesystem::create_directory(dir.path() / "d");
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(ReadWholeFile(dir.File("r")), Bytes("content"));
        EXPECT_TRUE(ReadWholeFile(dir.File("d")).empty());  // opened, then refused
        EXPECT_TRUE(ReplaceWholeFile(dir.File("w"), {Bytes("x")}));
        EXPECT_FALSE(ReplaceWholeFile(dir.File("d"), {Bytes("x")}));  // fails after mkostemp
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// A new file is readable by all (rw-r--r--, whatever the temporary file had); a replaced file
// keeps the permissions it had.
TEST(FileAccess, NewFilesAreReadableByAllAndReplacedFilesKeepTheirMode) {
    TempDir dir;
    const struct {
        const char* name;
        mode_t before;  // 0: no file yet
        mode_t after;
    } cases[] = {
        {"new", 0, 0644},
        {"private", 0600, 0600},
        {"group", 0640, 0640},
        {"open", 0666, 0666},
    };
    for (const auto& c : cases) {
        if (c.before != 0) {
            ASSERT_TRUE(ReplaceWholeFile(dir.File(c.name), {Bytes("old")}));
            ASSERT_EQ(::chmod(dir.File(c.name).c_str(), c.before), 0);
        }
        ASSERT_TRUE(ReplaceWholeFile(dir.File(c.name), {Bytes("x")}));
        struct stat info {};
        ASSERT_EQ(::stat(dir.File(c.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.after) << c.name;
    }
}

TEST(FileAccess, GbkPathsBecomeUtf8Names) {
    TempDir dir;
    const std::string gbkName = dir.path().string() + "/\xBB\xF9\xBD\xF0.ini";  // 基金.ini
    const std::string path = FileSystemPath("", gbkName);  // no run directory: GBK throughout
    EXPECT_TRUE(ReplaceWholeFile(path, {Bytes("x")}));
    EXPECT_TRUE(dir.Exists("\xE5\x9F\xBA\xE9\x87\x91.ini"));
    EXPECT_EQ(ReadWholeFile(path), Bytes("x"));
}

TEST(FileAccess, TheRunDirectoryKeepsItsOwnBytes) {
    const std::string soren = "/home/s\xC3\xB8ren";  // søren: no GBK character for ø
    const std::string hangul = "/d/\xED\x95\x9C";    // 한
    const std::string latin1 = "/d/caf\xE9";         // not UTF-8 at all
    const std::string fund = "\xBB\xF9.ini";         // 基.ini in GBK
    const struct {
        std::string runDirectory, path, fileSystem, display;
    } cases[] = {
        {soren, soren + "/pz.ini", soren + "/pz.ini", "/home/s?ren/pz.ini"},
        {hangul, hangul + "/" + fund, hangul + "/\xE5\x9F\xBA.ini", "/d/?/" + fund},
        {latin1, latin1 + "/gp.ini", latin1 + "/gp.ini", "/d/caf?/gp.ini"},
        // Only a whole folder name counts as the run directory.
        {"/d/a", "/d/ab/" + fund, "/d/ab/\xE5\x9F\xBA.ini", "/d/ab/" + fund},
        {"/d/a", "/d/a", "/d/a", "/d/a"},
        {"", "/x/" + fund, "/x/\xE5\x9F\xBA.ini", "/x/" + fund},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileSystemPath(c.runDirectory, c.path), c.fileSystem) << c.path;
        EXPECT_EQ(PathForDisplay(c.runDirectory, c.path), c.display) << c.path;
    }

    TempDir dir;
    for (const std::string& folder : {std::string("s\xC3\xB8ren"), std::string("\xED\x95\x9C")}) {
        const std::string runDirectory = dir.File(folder);
        std::filesystem::create_directory(runDirectory);
        const std::string path = FileSystemPath(runDirectory, runDirectory + "/pz.ini");
        EXPECT_TRUE(ReplaceWholeFile(path, {Bytes("list")})) << folder;
        EXPECT_EQ(dir.Read(folder + "/pz.ini"), "list") << folder;
        EXPECT_EQ(ReadWholeFile(path), Bytes("list")) << folder;
    }
}

TEST(FileAccess, WhatCannotBeReadIsToldFromWhatIsMissing) {
    TempDir dir;
    dir.Write("readable", "x");
    dir.Write("empty", "");
    std::filesystem::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("nowhere", dir.path() / "dangling");
    std::filesystem::create_symlink("loop", dir.path() / "loop");
    std::filesystem::create_symlink("readable", dir.path() / "link");
    const struct {
        const char* name;
        bool unreadable;
    } cases[] = {
        {"missing", false}, {"readable", false}, {"empty", false}, {"dangling", false},
        {"link", false},    {"folder", true},    {"fifo", true},   {"loop", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUnreadableFile(dir.File(c.name)), c.unreadable) << c.name;
    }
    EXPECT_FALSE(IsUnreadableFile(""));
    EXPECT_TRUE(ReadWholeFile(dir.File("fifo")).empty());  // returns at once, no writer needed

    if (::geteuid() != 0) {  // root reads any file whatever its mode
        dir.Write("locked", "x");
        std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::none);
        EXPECT_TRUE(IsUnreadableFile(dir.File("locked")));
    }
}

TEST(FileAccess, ALinkStaysAndTheFileItLeadsToIsReplaced) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    dir.Write("real/list", "old");
    std::filesystem::create_symlink("real/list", dir.path() / "link");
    std::filesystem::create_symlink("link", dir.path() / "link2");  // a chain of two

    EXPECT_TRUE(ReplaceWholeFile(dir.File("link2"), {Bytes("new")}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link2"));
    EXPECT_EQ(dir.Read("real/list"), "new");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"real", "link", "link2"}));
    EXPECT_EQ(TemporaryPrefix(dir.File("link2")).rfind(dir.File("real/list.qinghe-"), 0), 0u);

    // A link to nothing yet: the file it names is created, the link stays.
    std::filesystem::create_symlink("real/later", dir.path() / "ahead");
    EXPECT_TRUE(ReplaceWholeFile(dir.File("ahead"), {Bytes("first")}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "ahead"));
    EXPECT_EQ(dir.Read("real/later"), "first");
}

// Two copies of the program keep their lists in folders of their own, each with a link to one
// file in a shared folder. Each clears only its own leftovers there, never the other's
// temporary, which may be a write in progress; a write clears none.
TEST(FileAccess, LeftoversBesideALinksTargetAreClearedOnlyForTheirOwnLink) {
    TempDir dir;
    for (const char* folder : {"shared", "mine", "theirs"}) {
        std::filesystem::create_directory(dir.path() / folder);
    }
    dir.Write("shared/f", "keep");
    std::filesystem::create_symlink("../shared/f", dir.path() / "mine/f");
    std::filesystem::create_symlink("../shared/f", dir.path() / "theirs/f");
    const std::string mine = TemporaryPrefix(dir.File("mine/f")) + "Ab12Cd";
    const std::string theirs = TemporaryPrefix(dir.File("theirs/f")) + "x9Y8z7";
    ASSERT_NE(mine, theirs);
    std::ofstream(mine) << "half";
    std::ofstream(theirs) << "writing";

    EXPECT_TRUE(ReplaceWholeFile(dir.File("mine/f"), {Bytes("new")}));
    EXPECT_TRUE(std::filesystem::exists(mine));
    RemoveLeftoverTemporaries(dir.File("mine/f"));
    EXPECT_FALSE(std::filesystem::exists(mine));
    EXPECT_TRUE(std::filesystem::exists(theirs));
    EXPECT_EQ(dir.Read("shared/f"), "new");
}

}  // namespace
