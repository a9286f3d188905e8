/*
 * Chooses the directory for the watch lists and the update flag, and clears temporaries left there
 * by saves that were cut short. CurrentFilesEnvironment captures $XDG_DATA_HOME, $HOME and an
 * access(2) writability test. ChooseFilesDirectory uses these to prefer a writable program
 * directory that is not an installed copy, and otherwise the per-user directory from
 * UserFilesDirectory, created on demand. RemoveInterruptedSaves passes each list path, its backup
 * path and the flag path to RemoveLeftoverTemporaries.
 */
#include "app/files_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "quotes/watch_list_file.h"
#include "services/file_access.h"
#include "update/update_check.h"

namespace {

// Keeps unset (nullopt) apart from set but empty; UserFilesDirectory treats an empty HOME as
// missing and an empty XDG_DATA_HOME as not absolute.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

FilesEnvironment CurrentFilesEnvironment() {
    return {Variable("XDG_DATA_HOME"), Variable("HOME"), [](const std::filesystem::path& dir) {
                // access(2) also answers EROFS for a read-only mount.
                return ::access(dir.c_str(), W_OK) == 0;
            }};
}

bool IsInstalledCopy(const std::filesystem::path& programDirectory) {
    // For a program in <prefix>/bin this checks
    // <prefix>/share/applications/<kDesktopFileName>.desktop.
    const std::filesystem::path entry = programDirectory.parent_path() / "share" / "applications" /
                                        (std::string(kDesktopFileName) + ".desktop");
    // A failed check counts as absent, so an unreadable share tree makes the copy count as not
    // installed.
    std::error_code ignored;
    return std::filesystem::exists(entry, ignored);
}

std::filesystem::path UserFilesDirectory(const FilesEnvironment& environment) {
    // XDG_DATA_HOME counts only when absolute; a relative value is ignored, as desktops do.
    if (environment.xdgDataHome && std::filesystem::path(*environment.xdgDataHome).is_absolute()) {
        return std::filesystem::path(*environment.xdgDataHome) / "qinghe";
    }
    if (environment.home && !environment.home->empty()) {
        return std::filesystem::path(*environment.home) / ".local" / "share" / "qinghe";
    }
    return {};
}

void RemoveInterruptedSaves(const std::filesystem::path& filesDirectory) {
    for (WatchFile file : {WatchFile::FundWatchFile, WatchFile::StockWatchFile}) {
        const std::string name = WatchFileName(file);
        RemoveLeftoverTemporaries((filesDirectory / name).string());
        RemoveLeftoverTemporaries((filesDirectory / (name + kWatchFileBackupSuffix)).string());
    }
    RemoveLeftoverTemporaries((filesDirectory / kUpdateFlagFileName).string());
}

std::filesystem::path ChooseFilesDirectory(const std::filesystem::path& programDirectory,
                                           const FilesEnvironment& environment) {
    // A read-only program directory, or any installed copy, moves the files to the per-user
    // directory.
    if (environment.isWritable(programDirectory) && !IsInstalledCopy(programDirectory)) {
        return programDirectory;
    }
    const std::filesystem::path user = UserFilesDirectory(environment);
    // Here the program directory is returned even though it failed the test above, so saves there
    // may fail.
    if (user.empty()) return programDirectory;
    std::error_code ignored;
    // Permissions are set only when this call created the directory, so an existing directory
    // keeps its mode; parent directories created on the way get default modes.
    if (!std::filesystem::exists(user, ignored) &&
        std::filesystem::create_directories(user, ignored)) {
        // Private to the user: nobody else needs to read a person's watch lists.
        std::filesystem::permissions(user, std::filesystem::perms::owner_all, ignored);
    }
    // Returned even when creating it failed; the failure shows up later as saves that do not work.
    return user;
}
