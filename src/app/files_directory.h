#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Where the watch files and the update switch (pz.ini, gp.ini, pz1.ini) live. A copy run from a
// folder it may write keeps them beside the executable, as the original program did, so portable
// copies and lists carried over from Windows keep working. An installed copy keeps them per user
// in $XDG_DATA_HOME/qinghe (~/.local/share/qinghe by default), so its lists survive.

// The desktop entry's file name, also the application's id; an installed copy has it in
// ../share/applications beside its bin directory.
inline constexpr const char* kDesktopFileName = "io.github.qinghe.Qinghe";

struct FilesEnvironment {
    std::optional<std::string> xdgDataHome;  // $XDG_DATA_HOME, when set
    std::optional<std::string> home;         // $HOME, when set
    // Whether a directory may be written by this process; replaceable for tests, since root may
    // write any directory whose file system is not read-only.
    std::function<bool(const std::filesystem::path&)> isWritable;
};

// The process's own environment, with access(2) as the writability test.
[[nodiscard]] FilesEnvironment CurrentFilesEnvironment();

// True when `programDirectory` holds an installed copy: its desktop entry is in
// ../share/applications. Such a copy never writes into its own directory, even as root.
[[nodiscard]] bool IsInstalledCopy(const std::filesystem::path& programDirectory);

// The per-user data directory for the files: $XDG_DATA_HOME/qinghe when that is an absolute
// path, else $HOME/.local/share/qinghe; empty when neither can be found.
// Example: {xdgDataHome: "relative", home: "/home/a"} -> "/home/a/.local/share/qinghe".
[[nodiscard]] std::filesystem::path UserFilesDirectory(const FilesEnvironment& environment);

// Removes what saves that were interrupted in an earlier run (the program killed half-way) left:
// the temporaries of the lists, their backups and the update switch, beside those files or
// beside the files that links among them lead to. Only temporaries named for these very paths
// go (another copy's, through a link of its own to a shared file, stay). Call it only as the
// one copy on these files.
void RemoveInterruptedSaves(const std::filesystem::path& filesDirectory);

// The directory for the files: the program's own directory when it is writable and not an
// installed copy, else UserFilesDirectory (created here, since the program reads and saves
// there; failure to create it shows later as files that cannot be saved). Chosen once at start.
// Falls back to the program's directory when no per-user directory can be found.
[[nodiscard]] std::filesystem::path ChooseFilesDirectory(
    const std::filesystem::path& programDirectory, const FilesEnvironment& environment);
