#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

class LineServer;

// One running copy per files directory: a second copy would save over the first one's lists.
// The first copy holds a lock on a file in the files directory itself, ".qinghe.lock", and
// listens on a local socket whose path it writes into that file; a later start finds the lock
// taken, reads where to ask, asks the first copy to bring its window forward, and ends. Every
// copy that would use the same files finds the same lock, whatever its runtime directory or
// temporary directory; copies with different files directories run side by side.
//
// The lock is held by the running process itself (flock), so a copy that was killed holds
// nothing: the next start takes the lock over at once and removes the socket the killed copy
// left, when the lock file names one that is certainly a copy's of this program: its name, a
// folder of the user's own, a socket of the user's. A files directory where no lock file can be
// made falls back to a lock in the runtime (else temporary) directory, named after the files
// directory.
enum class LockResult { Taken, HeldByAnother, Impossible };

// Opens (making it when missing) and locks the lock file at `path`; when Taken, `fd` holds it.
// A copy that ends removes its lock file while still holding it, so a start that opened the
// file just before finds its lock on a file that has gone, and counts it for nothing: it tries
// the file now at the path. `afterOpen`, when given, runs between the first open and its lock
// (for tests of that moment).
[[nodiscard]] LockResult TakeLockFile(const std::string& path, int& fd,
                                      const std::function<void()>& afterOpen = {});

class SingleInstance {
public:
    // `filesDirectory` as the file system names it.
    explicit SingleInstance(std::string filesDirectory);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. False when another copy holds it; true also when no lock can be made at
    // all (an unwritable directory must not keep the program from starting).
    [[nodiscard]] bool Claim();

    // Asks the copy that holds the lock to come forward; waits briefly for its answer. False
    // when the request could not be delivered.
    [[nodiscard]] bool AskFirstToComeForward();

    // After Claim: serves later starts, calling `comeForward` on the user-interface thread.
    void Listen(std::function<void()> comeForward);

    // Removes the lock file and the socket; for an end that skips destructors.
    void Release();

    // The lock file in use (held, or found held by another copy); empty before Claim.
    [[nodiscard]] const std::string& LockPath() const { return m_lockPath; }
    [[nodiscard]] const QString& SocketPath() const { return m_socketPath; }

private:
    std::string m_filesDirectory;
    std::string m_lockPath;
    QString m_socketPath;
    std::string m_listeningPath;  // the socket made by Listen, removed by Release
    int m_lockFd = -1;
    std::unique_ptr<LineServer> m_server;
    std::function<void()> m_comeForward;
};
