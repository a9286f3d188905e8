/*
 * Checks the shell layer's whole-file access on a temporary folder. Missing, empty or directory
 * paths read as empty. ReplaceWholeFile joins its blocks in order, keeps the old content when it
 * fails, and accepts a GBK path. RemoveFile returns false once the file is gone.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/file_access.h"
#include "support/temp_dir.h"

namespace {

ByteBlock Bytes(const std::string& s) { return ByteBlock(s.begin(), s.end()); }

TEST(FileAccess, WholeFileReadsAndWrites) {
    TempDir dir;
    EXPECT_TRUE(ReadWholeFile(dir.File("missing")).empty());
    EXPECT_TRUE(ReadWholeFile("").empty());
    EXPECT_TRUE(ReadWholeFile(dir.path().string()).empty());  // a directory reads as nothing

    EXPECT_TRUE(ReplaceWholeFile(dir.File("empty"), {ByteBlock{}}));
    EXPECT_TRUE(dir.Exists("empty"));
    EXPECT_EQ(dir.Read("empty"), "");

    // Empty blocks add nothing, and the NUL inside a block is written like any other byte.
    EXPECT_TRUE(ReplaceWholeFile(dir.File("f"), {Bytes("ab"), ByteBlock{}, Bytes(std::string("\0c", 2))}));
    EXPECT_EQ(ReadWholeFile(dir.File("f")), Bytes(std::string("ab\0c", 4)));
    EXPECT_TRUE(ReplaceWholeFile(dir.File("f"), {Bytes("new")}));
    EXPECT_EQ(dir.Read("f"), "new");

    // An empty path and a path inside folders that do not exist both make the replace return
    // false.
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

TEST(FileAccess, GbkPathsBecomeUtf8Names) {
    TempDir dir;
    const std::string gbkName = dir.path().string() + "/\xBB\xF9\xBD\xF0.ini";  // 基金.ini
    // The path is passed in GBK; the file must appear under the UTF-8 name below and read back
    // through the same GBK path.
    EXPECT_TRUE(ReplaceWholeFile(gbkName, {Bytes("x")}));
    EXPECT_TRUE(dir.Exists("\xE5\x9F\xBA\xE9\x87\x91.ini"));
    EXPECT_EQ(ReadWholeFile(gbkName), Bytes("x"));
}

}  // namespace
