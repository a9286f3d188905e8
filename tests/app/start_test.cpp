// The real start-up chooses the files directory: an installed or read-only copy reads and
// writes its lists in $XDG_DATA_HOME/qinghe, a copy in a folder it may write keeps them there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/child_process.h"
#include "app/files_directory.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Starts the probe copied to `programDirectory`, which adds a fund with `code` and closes.
std::optional<int> RunOnce(const fs::path& programDirectory, const TempDir& dir,
                           const std::string& code, const std::string& dataHome) {
    const std::string program = (programDirectory / "start_probe").string();
    const pid_t child = StartChild(program, {"files", code},
                                   {{"XDG_DATA_HOME", dir.File(dataHome)},
                                    {"HOME", dir.File("home")},
                                    {"TMPDIR", dir.path().string()},  // its lock file
                                    {"XDG_RUNTIME_DIR", ""}});
    if (child == -1) return std::nullopt;
    return WaitForExit(child);
}

void CopyProbe(const fs::path& to) {
    fs::create_directories(to);
    fs::copy_file(QINGHE_START_PROBE, to / "start_probe");
}

// The two runs each add a fund; the second run's save holds both, so it read the first's file.
void ExpectListsKeptIn(const fs::path& programDirectory, const TempDir& dir,
                       const fs::path& expected, const fs::path& unused,
                       const std::string& dataHome = "data") {
    fs::create_directories(expected);
    std::ofstream(expected / "pz1.ini") << "gx=0|";  // no update check
    ASSERT_EQ(RunOnce(programDirectory, dir, "000961", dataHome), 0);
    ASSERT_EQ(RunOnce(programDirectory, dir, "110022", dataHome), 0);

    std::ifstream in(expected / "pz.ini", std::ios::binary);
    const std::string funds{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(funds.find("000961"), std::string::npos) << funds;
    EXPECT_NE(funds.find("110022"), std::string::npos) << funds;
    EXPECT_TRUE(fs::exists(expected / "gp.ini"));
    EXPECT_FALSE(fs::exists(unused / "pz.ini"));
    EXPECT_FALSE(fs::exists(unused / "gp.ini"));
}

TEST(ProgramStart, InstalledCopyKeepsItsListsPerUser) {
    TempDir dir;
    const fs::path bin = dir.path() / "usr" / "bin";
    CopyProbe(bin);
    fs::create_directories(dir.path() / "usr" / "share" / "applications");
    std::ofstream(dir.path() / "usr" / "share" / "applications" /
                  (std::string(kDesktopFileName) + ".desktop"))
        << "[Desktop Entry]\n";
    ExpectListsKeptIn(bin, dir, dir.path() / "data" / "qinghe", bin);
}

TEST(ProgramStart, ReadOnlyCopyKeepsItsListsPerUser) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write a directory without write permission";
    TempDir dir;
    const fs::path program = dir.path() / "read-only";
    CopyProbe(program);
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
    ExpectListsKeptIn(program, dir, dir.path() / "data" / "qinghe", program);
    fs::permissions(program, fs::perms::owner_all);
}

TEST(ProgramStart, WritableCopyKeepsItsListsBesideItself) {
    TempDir dir;
    const fs::path program = dir.path() / "portable";
    CopyProbe(program);
    ExpectListsKeptIn(program, dir, program, dir.path() / "data" / "qinghe");
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

// A folder name is a file-system name, not GBK text: "ø" and Hangul have no GBK character.
TEST(ProgramStart, FoldersNamedOutsideGbkKeepTheirLists) {
    for (const std::string data : {"s\xC3\xB8ren-data", "\xED\x95\x9C\xEA\xB8\x80-data"}) {
        TempDir dir;
        const fs::path bin = dir.path() / "usr" / "bin";
        CopyProbe(bin);
        fs::create_directories(dir.path() / "usr" / "share" / "applications");
        std::ofstream(dir.path() / "usr" / "share" / "applications" /
                      (std::string(kDesktopFileName) + ".desktop"))
            << "[Desktop Entry]\n";
        ExpectListsKeptIn(bin, dir, dir.path() / data / "qinghe", bin, data);
    }
    TempDir dir;
    const fs::path portable = dir.path() / "\xEC\xA3\xBC\xEC\x8B\x9D \xC5\x82\xC3\xB8";  // 주식 łø
    CopyProbe(portable);
    ExpectListsKeptIn(portable, dir, portable, dir.path() / "data" / "qinghe");
}

}  // namespace
