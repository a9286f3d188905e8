// Where the three files live: beside a program whose directory it may write, else per user.
#include "app/files_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every path gets the same writability answer, so a test's outcome does not depend on the real
// permissions of the paths it names.
FilesEnvironment Environment(std::optional<std::string> xdgDataHome,
                             std::optional<std::string> home, bool writable = true) {
    return {std::move(xdgDataHome), std::move(home),
            [writable](const fs::path&) { return writable; }};
}

// XDG_DATA_HOME is used only when set, non-empty and absolute; otherwise HOME/.local/share is
// used. For example, an empty XDG_DATA_HOME with HOME=/home/a gives /home/a/.local/share/qinghe.
// With no usable value of either, the result is an empty path.
TEST(UserFilesDirectory, FollowsTheBaseDirectoryRules) {
    struct Case {
        std::optional<std::string> xdgDataHome;
        std::optional<std::string> home;
        fs::path expected;
    } const cases[] = {
        {"/data", "/home/a", "/data/qinghe"},
        {std::nullopt, "/home/a", "/home/a/.local/share/qinghe"},
        {"", "/home/a", "/home/a/.local/share/qinghe"},               // set but empty: unset
        {"relative/data", "/home/a", "/home/a/.local/share/qinghe"},  // relative: ignored
        {"/data", std::nullopt, "/data/qinghe"},
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserFilesDirectory(Environment(c.xdgDataHome, c.home)), c.expected)
            << "XDG_DATA_HOME=" << c.xdgDataHome.value_or("(unset)")
            << " HOME=" << c.home.value_or("(unset)");
    }
}

// Uses the real writability check on a directory just created, so the program directory counts as
// writable.
TEST(ChooseFilesDirectory, WritableProgramDirectoryKeepsTheFilesBesideTheProgram) {
    TempDir dir;
    const fs::path program = dir.path() / "portable";
    fs::create_directories(program);
    const FilesEnvironment environment{(dir.path() / "data").string(), std::nullopt,
                                       CurrentFilesEnvironment().isWritable};
    EXPECT_EQ(ChooseFilesDirectory(program, environment), program);
    EXPECT_FALSE(fs::exists(dir.path() / "data"));  // nothing made per user
}

// The program directory is reported read-only, so the user directory is chosen and created,
// including missing parents, with mode owner_all.
TEST(ChooseFilesDirectory, ReadOnlyProgramDirectoryUsesTheUserDirectoryAndCreatesIt) {
    TempDir dir;
    const fs::path data = dir.path() / "new" / "data";
    EXPECT_EQ(ChooseFilesDirectory("/opt/qinghe", Environment(data.string(), "/home/a", false)),
              data / "qinghe");
    EXPECT_TRUE(fs::is_directory(data / "qinghe"));
    EXPECT_EQ(fs::status(data / "qinghe").permissions(), fs::perms::owner_all);
}

// The program directory is writable in both calls. The only change between them is a desktop entry
// in the share/applications folder beside bin, and that alone sends the files to
// HOME/.local/share/qinghe.
TEST(ChooseFilesDirectory, InstalledCopyUsesTheUserDirectoryEvenWhenItMayWrite) {
    TempDir dir;
    const fs::path bin = dir.path() / "usr" / "bin";
    const fs::path applications = dir.path() / "usr" / "share" / "applications";
    fs::create_directories(bin);
    fs::create_directories(applications);
    const FilesEnvironment environment = Environment(std::nullopt, dir.File("home"));
    EXPECT_EQ(ChooseFilesDirectory(bin, environment), bin);  // no desktop entry: a plain folder

    std::ofstream(applications / (std::string(kDesktopFileName) + ".desktop"))
        << "[Desktop Entry]\n";
    EXPECT_TRUE(IsInstalledCopy(bin));
    EXPECT_EQ(ChooseFilesDirectory(bin, environment),
              dir.path() / "home" / ".local" / "share" / "qinghe");
}

// With no user directory at all, the program directory is returned even though it is reported
// read-only.
TEST(ChooseFilesDirectory, WithoutAnyUserDirectoryFallsBackToTheProgramDirectory) {
    EXPECT_EQ(ChooseFilesDirectory("/opt/qinghe", Environment(std::nullopt, std::nullopt, false)),
              "/opt/qinghe");
}

// A path that does not exist counts as not writable. Root skips the last part because its writes
// ignore the mode bits. The final line restores the permissions so the TempDir can be removed.
TEST(CurrentFilesEnvironment, TellsAReadOnlyDirectoryFromAWritableOne) {
    TempDir dir;
    const auto isWritable = CurrentFilesEnvironment().isWritable;
    EXPECT_TRUE(isWritable(dir.path()));
    EXPECT_FALSE(isWritable(dir.path() / "missing"));
    if (geteuid() == 0) GTEST_SKIP() << "root may write a directory without write permission";
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(isWritable(dir.path()));
    fs::permissions(dir.path(), fs::perms::owner_all);
}

// The installed-copy rule looks for the desktop entry under the name the install rules give it.
TEST(IsInstalledCopy, LooksForTheDesktopEntryThatIsInstalled) {
    // The entry's path is taken relative to the test data folder, two levels up and then into
    // resources.
    const fs::path entry = fs::path(QINGHE_TEST_DATA_DIR) / ".." / ".." / "resources" /
                           (std::string(kDesktopFileName) + ".desktop");
    EXPECT_TRUE(fs::exists(entry)) << entry;
}

}  // namespace
