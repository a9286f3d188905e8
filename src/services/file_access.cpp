#include "services/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "text/charset.h"

namespace {

std::string FileSystemPath(const GbkText& path) {
    return GbkToUtf8(path);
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
// half-way) would stay for ever: each write clears them first.
void RemoveLeftoverTemporaries(const std::string& target) {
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

ByteBlock ReadWholeFile(const GbkText& path) {
    if (path.empty()) return {};
    const int fd = ::open(FileSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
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

bool ReplaceWholeFile(const GbkText& path, const std::vector<ByteBlock>& blocks) {
    if (path.empty()) return false;
    const std::string target = FileSystemPath(path);
    RemoveLeftoverTemporaries(target);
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

bool RemoveFile(const GbkText& path) {
    if (path.empty()) return false;
    return ::unlink(FileSystemPath(path).c_str()) == 0;
}
