#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

// One running copy per files directory: a second copy would save over the first one's lists.
// The first copy holds a lock file and listens on a local socket, both named after the files
// directory; a later start finds the lock taken, asks the first copy through the socket to bring
// its window forward, and ends. Copies with different files directories run side by side.
class SingleInstance {
public:
    explicit SingleInstance(const QString& filesDirectory);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. False when another copy holds it; true also when no lock can be made at
    // all (an unwritable lock directory must not keep the program from starting).
    [[nodiscard]] bool Claim();

    // Asks the copy that holds the lock to come forward; waits briefly for its answer. False
    // when the request could not be delivered.
    [[nodiscard]] bool AskFirstToComeForward();

    // After Claim: serves later starts, calling `comeForward` on the user-interface thread.
    void Listen(std::function<void()> comeForward);

    // Removes the lock and the socket; for an end that skips destructors.
    void Release();

    [[nodiscard]] const QString& LockPath() const { return m_lockPath; }
    [[nodiscard]] const QString& SocketPath() const { return m_socketPath; }

private:
    QString m_lockPath;
    QString m_socketPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_comeForward;
};
