/*
 * Reads, atomically replaces and deletes whole files named by GBK paths, converting each path to
 * UTF-8 for the system calls. ReplaceWholeFile writes every block to a fresh temporary file beside
 * the target, syncs it, then renames it over the target, so the target holds either its old or its
 * new content.
 */
#include "shell/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "text/charset.h"

namespace {

std::string FileSystemPath(const GbkText& path) { return GbkToUtf8(path); }

bool WriteAll(int fd, const ByteBlock& block) {
    std::size_t written = 0;
    while (written < block.size()) {
        const ssize_t n = ::write(fd, block.data() + written, block.size() - written);
        // An interrupted write is retried, and a write of zero bytes counts as failure so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ByteBlock ReadWholeFile(const GbkText& path) {
    if (path.empty()) return {};
    const int fd = ::open(FileSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    ByteBlock content;
    struct stat info {};
    // Only a regular file is read; a directory or device opens but gives an empty block. A read
    // error part-way keeps the bytes read so far.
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
    // mkstemp replaces the six X's, so the temporary file sits in the target's directory and the
    // rename stays on one file system.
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
