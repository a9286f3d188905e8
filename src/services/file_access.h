#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/gbk_text.h"

// Whole-file reads and writes. Safe on any thread.
//
// The run directory is a file-system path, kept byte for byte as the system gave it (any folder
// name works, also one with characters that GBK cannot hold); the names the program joins to it
// are GBK text. The services turn such a path into the file system's bytes with FileSystemPath;
// the functions below take file-system paths.

// The file-system bytes of `path`: when it starts with `runDirectory` and a "/", that part stays
// as it is and the rest is converted from GBK to UTF-8; any other path is GBK text throughout.
// Example: FileSystemPath("/home/s\xC3\xB8ren", "/home/s\xC3\xB8ren/\xBB\xF9.ini") is
// "/home/s\xC3\xB8ren/\xE5\x9F\xBA.ini" (基.ini in UTF-8).
[[nodiscard]] std::string FileSystemPath(std::string_view runDirectory, const GbkText& path);

// The same path as GBK text, for a message: the run directory converted from UTF-8 (characters
// that GBK cannot hold become "?"), the rest kept.
[[nodiscard]] GbkText PathForDisplay(std::string_view runDirectory, const GbkText& path);

// The most bytes a whole-file read holds: far above any file of the program's own.
inline constexpr std::size_t kWholeFileLimit = std::size_t{16} << 20;  // 16 MiB

// The whole content of a regular file; empty for a missing, unreadable or non-regular one (a
// FIFO is never waited on). Of a file longer than kWholeFileLimit only the first
// kWholeFileLimit + 1 bytes are read: the size tells the caller that it is too long.
[[nodiscard]] ByteBlock ReadWholeFile(const std::string& path);

// The size of the regular file at `path` (through links), without reading it; -1 for none.
[[nodiscard]] long long RegularFileSize(const std::string& path);

// True when something is at `path` that cannot be read as a file: no read permission, a
// directory, a device or FIFO, a loop of links. False for nothing at all (a link to nothing
// counts as nothing) and for a readable regular file.
[[nodiscard]] bool IsUnreadableFile(const std::string& path);

// Writes a temporary file beside the target, flushes it to disk, renames it over the target and
// flushes the folder, so a failed or interrupted write leaves the old content whole. A symbolic
// link stays: the file it leads to is replaced, its temporary beside it. The temporary is
// opened close-on-exec and named TemporaryPrefix(path) plus six random characters; a failed
// write leaves none.
bool ReplaceWholeFile(const std::string& path, const std::vector<ByteBlock>& blocks);

// What the names of the temporaries of writes to `path` start with, folder included: the file
// that a link at `path` leads to, ".qinghe-", a tag of `path` itself and ".". Only this program
// writes such names, and a copy that writes the same file through another link tags them apart.
// Example: TemporaryPrefix("/d/pz.ini") == "/d/pz.ini.qinghe-1a2b3c4d." (some tag).
[[nodiscard]] std::string TemporaryPrefix(const std::string& path);

// Removes the temporaries that interrupted writes to `path` left (TemporaryPrefix(path) and six
// characters). Only the one program that writes through `path` may call it: its own write in
// progress would lose its temporary; another copy's, through another link, is not touched.
void RemoveLeftoverTemporaries(const std::string& path);

bool RemoveFile(const std::string& path);
