#pragma once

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

// The whole content of a regular file; empty for a missing, unreadable or non-regular one (a
// FIFO is never waited on).
[[nodiscard]] ByteBlock ReadWholeFile(const std::string& path);

// True when something is at `path` that cannot be read as a file: no read permission, a
// directory, a device or FIFO, a loop of links. False for nothing at all (a link to nothing
// counts as nothing) and for a readable regular file.
[[nodiscard]] bool IsUnreadableFile(const std::string& path);

// Writes a temporary file beside the target ("<name>.XXXXXX"), flushes it to disk and renames it
// over the target, so a failed or interrupted write leaves the old content whole. A symbolic link
// stays: the file it leads to is replaced, its temporary beside it. A failed write leaves no
// temporary file; temporaries that an interrupted write left are removed first.
bool ReplaceWholeFile(const std::string& path, const std::vector<ByteBlock>& blocks);

// Removes the temporary files that interrupted writes to `path` left ("<name>.XXXXXX" beside the
// file a link leads to, and beside the link). Only the one program that writes the file may call
// it: another's write in progress would lose its temporary.
void RemoveLeftoverTemporaries(const std::string& path);

bool RemoveFile(const std::string& path);
