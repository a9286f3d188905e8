#include "services/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Whether `name` is `base` + "." + six characters that mkstemp could have chosen. The characters
// must mix at least two of lower case, upper case and digits: a name a person gave a copy
// ("pz.ini.backup", "pz.ini.202612") is never taken for a leftover, at the price of leaving the
// rare random name that does not mix.
bool IsTemporaryOf(std::string_view name, std::string_view base) {
    if (name.size() != base.size() + 7 || !name.starts_with(base) || name[base.size()] != '.') {
        return false;
    }
    bool lower = false, upper = false, digit = false;
    for (char c : name.substr(base.size() + 1)) {
        if (c >= 'a' && c <= 'z') {
            lower = true;
        } else if (c >= 'A' && c <= 'Z') {
            upper = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            return false;
        }
    }
    return lower + upper + digit >= 2;
}

// Temporary files of earlier writes to `target` that never got renamed (the program was killed
// half-way) would stay for ever.
void RemoveTemporariesBeside(const std::string& target) {
    namespace fs = std::filesystem;
    const fs::path targetPath(target);
    const std::string base = targetPath.filename().string();
    const fs::path directory =
        targetPath.has_parent_path() ? targetPath.parent_path() : fs::path(".");
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsTemporaryOf(name, base) &&
            it->symlink_status(error).type() == fs::file_type::regular) {
            ::unlink(it->path().c_str());
        }
    }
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
        content.reserve(static_cast<std::size_t>(info.st_size));
        std::uint8_t buffer[65536];
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            content.insert(content.end(), buffer, buffer + n);
        }
    }
    ::close(fd);
    return content;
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

bool ReplaceWholeFile(const std::string& path, const std::vector<ByteBlock>& blocks) {
    if (path.empty()) return false;
    // The rename replaces what is at the target's name: through a link, that is the file the
    // link leads to, so the link itself stays.
    const std::string target = FollowLinks(path);
    RemoveTemporariesBeside(target);
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;

    bool ok = true;
    for (const ByteBlock& block : blocks) ok = ok && WriteAll(fd, block);
    // mkstemp creates 0600: keep the permissions of the file being replaced, else rw-r--r--.
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ok = ok && ::fchmod(fd, mode) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

void RemoveLeftoverTemporaries(const std::string& path) {
    if (path.empty()) return;
    RemoveTemporariesBeside(path);
    const std::string target = FollowLinks(path);
    if (target != path) RemoveTemporariesBeside(target);
}

bool RemoveFile(const std::string& path) {
    if (path.empty()) return false;
    return ::unlink(path.c_str()) == 0;
}
