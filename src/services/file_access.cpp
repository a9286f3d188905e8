#include "services/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "text/charset.h"

namespace {

// The length of `runDirectory` plus its "/" when `path` lies in it, else 0.
std::size_t RunDirectoryPart(std::string_view runDirectory, std::string_view path) {
    if (runDirectory.empty() || path.size() <= runDirectory.size() ||
        !path.starts_with(runDirectory) || path[runDirectory.size()] != '/') {
        return 0;
    }
    return runDirectory.size() + 1;
}

bool WriteAll(int fd, const ByteBlock& block) {
    std::size_t written = 0;
    while (written < block.size()) {
        const ssize_t n = ::write(fd, block.data() + written, block.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The path a chain of symbolic links at `path` ends in, whether or not that exists; `path`
// itself when it is no link. A loop gives the path where following stopped.
std::string FollowLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path current(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) break;
        const fs::path target = fs::read_symlink(current, error);
        if (error) break;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current.string();
}

// The tag that temporaries of writes to `path` carry: a hash of the path as the program names
// it. Two copies of the program that write one shared file through links of their own folders
// tag their temporaries apart, so neither removes the other's; a copy is alone on its own folder.
std::string PathTag(const std::string& path) {
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : normal) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

// Whether `name` is `prefix` followed by six characters that mkostemp could have chosen.
bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size())) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Flushes the directory entry of a rename: without it a power loss may bring back the old name.
// Some file systems cannot flush a directory; the rename has happened all the same.
void FlushDirectoryOf(const std::string& file) {
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    const std::string directory = parent.empty() ? "." : parent.string();
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string FileSystemPath(std::string_view runDirectory, const GbkText& path) {
    const std::size_t kept = RunDirectoryPart(runDirectory, path);
    return std::string(path, 0, kept) + GbkToUtf8(path.substr(kept));
}

GbkText PathForDisplay(std::string_view runDirectory, const GbkText& path) {
    const std::size_t converted = RunDirectoryPart(runDirectory, path);
    return Utf8ToGbk(
               ByteBlock(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(converted))) +
           path.substr(converted);
}

ByteBlock ReadWholeFile(const std::string& path) {
    if (path.empty()) return {};
    // Non-blocking: opening a FIFO must not wait for a writer; a regular file reads as usual.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    ByteBlock content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // One byte past the limit tells the caller that the file is longer.
        const std::size_t most = kWholeFileLimit + 1;
        content.reserve(std::min(static_cast<std::size_t>(info.st_size), most));
        std::uint8_t buffer[65536];
        while (content.size() < most) {
            const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, most - content.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            content.insert(content.end(), buffer, buffer + n);
        }
    }
    ::close(fd);
    return content;
}

long long RegularFileSize(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<long long>(info.st_size);
}

bool IsUnreadableFile(const std::string& path) {
    if (path.empty()) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A missing file, or a link to nothing, holds nothing to lose; a loop of links or a
        // folder on the way that may not be searched hides a file that may exist.
        return errno != ENOENT && errno != ENOTDIR;
    }
    if (!S_ISREG(info.st_mode)) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

std::string TemporaryPrefix(const std::string& path) {
    return FollowLinks(path) + ".qinghe-" + PathTag(path) + ".";
}

bool ReplaceWholeFile(const std::string& path, const std::vector<ByteBlock>& blocks) {
    if (path.empty()) return false;
    // The rename replaces what is at the target's name: through a link, that is the file the
    // link leads to, so the link itself stays.
    const std::string target = FollowLinks(path);
    std::string temporary = TemporaryPrefix(path) + "XXXXXX";
    // Close-on-exec: a program started meanwhile (a browser) must not hold the file open.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;

    bool ok = true;
    for (const ByteBlock& block : blocks) ok = ok && WriteAll(fd, block);
    // mkostemp creates 0600: keep the permissions of the file being replaced, else rw-r--r--.
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ok = ok && ::fchmod(fd, mode) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    FlushDirectoryOf(target);
    return true;
}

void RemoveLeftoverTemporaries(const std::string& path) {
    if (path.empty()) return;
    namespace fs = std::filesystem;
    const fs::path prefix(TemporaryPrefix(path));
    const std::string prefixName = prefix.filename().string();
    const fs::path directory = prefix.has_parent_path() ? prefix.parent_path() : fs::path(".");
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsTemporaryName(name, prefixName) &&
            it->symlink_status(error).type() == fs::file_type::regular) {
            ::unlink(it->path().c_str());
        }
    }
}

bool RemoveFile(const std::string& path) {
    if (path.empty()) return false;
    return ::unlink(path.c_str()) == 0;
}
