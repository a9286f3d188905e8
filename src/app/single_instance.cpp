#include "app/single_instance.h"

#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr char kComeForward[] = "come-forward\n";
constexpr char kDone[] = "done\n";

// Per user (the runtime directory, else the temporary one with the user id in the name) and per
// files directory (a hash of its absolute path keeps the socket path short).
QString NameBase(const QString& filesDirectory) {
    // The same folder reached through a symbolic link is the same files directory.
    const QString canonical = QFileInfo(filesDirectory).canonicalFilePath();
    const QByteArray key =
        (canonical.isEmpty() ? QDir(filesDirectory).absolutePath() : canonical).toUtf8();
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty()) return runtime + "/qinghe-" + hash;
    }
    return QDir::tempPath() + "/qinghe-" + QString::number(::getuid()) + "-" + hash;
}

}  // namespace

SingleInstance::SingleInstance(const QString& filesDirectory)
    : m_lockPath(NameBase(filesDirectory) + ".lock"),
      m_socketPath(NameBase(filesDirectory) + ".socket"),
      m_lock(m_lockPath) {
    // Only a lock whose process has gone is stale, however old it is.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    Release();
}

bool SingleInstance::Claim() {
    if (m_lock.tryLock(0)) return true;
    return m_lock.error() != QLockFile::LockFailedError;
}

bool SingleInstance::AskFirstToComeForward() {
    // The first copy listens right after taking the lock; give it a moment if it has only just
    // started.
    const QDeadlineTimer deadline(5000);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(1000)) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    socket.write(kComeForward);
    if (!socket.waitForBytesWritten(2000)) return false;
    // The answer comes once the window is forward. A start-up still waiting on the update check
    // reads the request later, so the request counts as delivered without an answer too.
    while (!socket.canReadLine() && socket.waitForReadyRead(3000)) {
    }
    return true;
}

void SingleInstance::Listen(std::function<void()> comeForward) {
    m_comeForward = std::move(comeForward);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket left at this path belongs to a copy that has gone.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) return;
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket,
                             &QLocalSocket::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) return;
                if (socket->readLine() == kComeForward && m_comeForward) m_comeForward();
                socket->write(kDone);
                socket->disconnectFromServer();
            });
        }
    });
}

void SingleInstance::Release() {
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    m_lock.unlock();
}
