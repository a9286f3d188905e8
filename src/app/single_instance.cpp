#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>

#include "app/local_socket.h"

namespace {

constexpr char kComeForward[] = "come-forward\n";
constexpr char kDone[] = "done\n";
constexpr char kLockName[] = ".qinghe.lock";

// Per user (the runtime directory, else the temporary one with the user id in the name) and per
// files directory (a hash of its absolute path keeps the socket path short).
QString NameBase(const std::string& filesDirectory) {
    // The same folder reached through a symbolic link is the same files directory.
    const QString directory = QFile::decodeName(QByteArray::fromStdString(filesDirectory));
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    const QByteArray key =
        (canonical.isEmpty() ? QDir(directory).absolutePath() : canonical).toUtf8();
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty()) return runtime + "/qinghe-" + hash;
    }
    return QDir::tempPath() + "/qinghe-" + QString::number(::getuid()) + "-" + hash;
}

// The file names this program gives the sockets of a files directory, in any session: the
// last part of NameBase with ".socket".
bool IsOwnSocketName(const std::string& name, const std::string& filesDirectory) {
    const std::string base = QFile::encodeName(NameBase(filesDirectory)).toStdString();
    const std::string hash = base.substr(base.size() - 16);
    const std::string uid = std::to_string(::getuid());
    return name == "qinghe-" + hash + ".socket" || name == "qinghe-" + uid + "-" + hash + ".socket";
}

// Removes a socket that a copy of this program which has gone left at `path`, and nothing else:
// only under a name the program gives its sockets for these files, in a folder of the user's
// own that no one else may write to (a runtime folder) or a shared one where only owners may
// remove (the temporary folder), and only when it is a socket of the user's. A lock file is
// anyone's to write in a shared files folder: what it names is taken on trust nowhere else.
void RemoveLeftSocket(const std::string& path, const std::string& filesDirectory) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (!IsOwnSocketName(name, filesDirectory)) return;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    struct stat folderInfo {
    }, socketInfo{};
    const uid_t user = ::getuid();
    const bool privateFolder = ::fstat(dir, &folderInfo) == 0 && folderInfo.st_uid == user &&
                               (folderInfo.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    const bool stickyFolder = (folderInfo.st_mode & S_ISVTX) != 0;
    if ((privateFolder || stickyFolder) &&
        ::fstatat(dir, name.c_str(), &socketInfo, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISSOCK(socketInfo.st_mode) && socketInfo.st_uid == user) {
        ::unlinkat(dir, name.c_str(), 0);
    }
    ::close(dir);
}

std::string ReadAll(int fd) {
    std::string content;
    char buffer[4096];
    off_t offset = 0;
    while (true) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    return content;
}

// Whether `fd` is still the file at `path`: a copy that ends removes its lock file while it
// holds the lock, so a lock taken on a file that has since gone counts for nothing.
bool IsFileAt(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The socket path that the lock file at `path` names; empty while its copy has not yet written
// it.
QString SocketNamedIn(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    const std::string content = ReadAll(fd);
    ::close(fd);
    return content.ends_with('\n')
               ? QFile::decodeName(QByteArray::fromStdString(content.substr(0, content.size() - 1)))
               : QString();
}

}  // namespace

LockResult TakeLockFile(const std::string& path, int& fd, const std::function<void()>& afterOpen) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        // Another user's lock file still tells whether that copy runs.
        if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return LockResult::Impossible;
        if (attempt == 0 && afterOpen) afterOpen();
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            fd = -1;
            return error == EWOULDBLOCK ? LockResult::HeldByAnother : LockResult::Impossible;
        }
        if (IsFileAt(fd, path)) return LockResult::Taken;
        ::close(fd);  // removed by a copy that was just ending: lock the new file
        fd = -1;
    }
    return LockResult::Impossible;
}

SingleInstance::SingleInstance(std::string filesDirectory)
    : m_filesDirectory(std::move(filesDirectory)),
      m_socketPath(NameBase(m_filesDirectory) + ".socket") {}

SingleInstance::~SingleInstance() {
    Release();
}

bool SingleInstance::Claim() {
    const std::string candidates[] = {
        m_filesDirectory + "/" + kLockName,
        QFile::encodeName(NameBase(m_filesDirectory) + ".lock").toStdString()};
    for (const std::string& path : candidates) {
        int fd = -1;
        switch (TakeLockFile(path, fd)) {
            case LockResult::HeldByAnother:
                m_lockPath = path;
                return false;
            case LockResult::Impossible:
                continue;
            case LockResult::Taken:
                break;
        }
        // A lock file that names a socket was left by a copy that has gone (we hold the lock
        // now): its socket goes too, if it is one of ours.
        const std::string left = ReadAll(fd);
        if (left.ends_with('\n')) {
            RemoveLeftSocket(left.substr(0, left.size() - 1), m_filesDirectory);
            if (::ftruncate(fd, 0) != 0) {
                // A lock file that cannot be emptied is still a lock; Listen rewrites it.
            }
        }
        m_lockFd = fd;
        m_lockPath = path;
        return true;
    }
    return true;
}

bool SingleInstance::AskFirstToComeForward() {
    // The first copy writes its socket's path once it listens; give it a moment if it has only
    // just started.
    const QDeadlineTimer deadline(5000);
    while (true) {
        const std::string path = QFile::encodeName(SocketNamedIn(m_lockPath)).toStdString();
        if (!path.empty()) {
            // The answer comes once the window is forward. A start-up still waiting on the
            // update check reads the request later, so the request counts as delivered without
            // an answer too.
            switch (AskOverSocket(path, kComeForward, std::chrono::milliseconds(1000),
                                  std::chrono::milliseconds(3000))) {
                case AskResult::Answered:
                case AskResult::Sent:
                    return true;
                case AskResult::NotSent:
                    return false;
                case AskResult::NotConnected:
                    break;
            }
        }
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
}

void SingleInstance::Listen(std::function<void()> comeForward) {
    m_comeForward = std::move(comeForward);
    const std::string socketPath = QFile::encodeName(m_socketPath).toStdString();
    // We hold the lock, so a socket of ours left at this path belongs to a copy that has gone.
    RemoveLeftSocket(socketPath, m_filesDirectory);
    const int listening = ListenPrivately(socketPath);
    if (listening < 0) return;
    m_listeningPath = socketPath;
    if (m_lockFd >= 0) {
        // Where later starts ask, whatever their own runtime directory.
        const std::string named = socketPath + "\n";
        if (::ftruncate(m_lockFd, 0) != 0 || ::pwrite(m_lockFd, named.data(), named.size(), 0) !=
                                                 static_cast<ssize_t>(named.size())) {
            // Unwritable lock file (another user's): later starts cannot ask, but still see it.
        }
    }
    m_server = std::make_unique<LineServer>(listening, [this](const std::string& line) {
        if (line == kComeForward && m_comeForward) m_comeForward();
        return std::string(kDone);
    });
}

void SingleInstance::Release() {
    m_server.reset();
    if (!m_listeningPath.empty()) {
        ::unlink(m_listeningPath.c_str());
        m_listeningPath.clear();
    }
    if (m_lockFd >= 0) {
        // Removed while still held: a start that opened it meanwhile sees it gone and retries.
        if (IsFileAt(m_lockFd, m_lockPath)) ::unlink(m_lockPath.c_str());
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}
