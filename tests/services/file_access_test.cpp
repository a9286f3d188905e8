#include "services/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/temp_dir.h"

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

TEST(FileAccess, LeftoversOfInterruptedWritesGoAtTheNextWrite) {
    TempDir dir;
    const std::set<std::string> leftovers = {"f.Ab12Cd", "f.x9Y8z7", "f.QWERT1"};
    // Copies a person made, other targets' temporaries and names of another shape all stay.
    const std::set<std::string> others = {"f.backup",  "f.202612", "f.BACKUP",  "f.bak",
                                          "f.Ab12Cde", "g.Ab12Cd", "ff.Ab12Cd", "f.Ab-2Cd"};
    for (const auto& name : leftovers) dir.Write(name, "half");
    for (const auto& name : others) dir.Write(name, "keep");
    std::filesystem::create_directory(dir.path() / "f.Dir123");

    EXPECT_TRUE(ReplaceWholeFile(dir.File("f"), {Bytes("x")}));
    std::set<std::string> expected = others;
    expected.insert({"f", "f.Dir123"});
    EXPECT_EQ(Names(dir), expected);
    for (const auto& name : others) EXPECT_EQ(dir.Read(name), "keep") << name;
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
        EXPECT_FALSE(ReplaceWholeFile(dir.File("d"), {Bytes("x")}));  // fails after mkstemp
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
    EXPECT_TRUE(ReplaceWholeFile(gbkName, {Bytes("x")}));
    EXPECT_TRUE(dir.Exists("\xE5\x9F\xBA\xE9\x87\x91.ini"));
    EXPECT_EQ(ReadWholeFile(gbkName), Bytes("x"));
}

}  // namespace
