/*
 * Lets copies of the program exchange one short line over a Unix stream socket. ListenPrivately
 * makes the listening socket under a temporary name in a private folder, restricts its mode, and
 * hard-links it to the requested path. AskOverSocket is the asking side: it connects, writes and
 * reads on non-blocking calls, each stage bounded by a deadline. LineServer is the answering side:
 * Qt notifiers call Accept for new connections and Read for incoming bytes, and each connection is
 * answered once and then closed. kLongestLine caps how much either side collects.
 */
#include "app/local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// AskOverSocket stops collecting at this many bytes; LineServer answers only when the newline
// falls before this index.
constexpr std::size_t kLongestLine = 256;  // the requests and answers are a word or two
// Used both as the listen backlog and as the cap on connections LineServer keeps open at once.
constexpr int kMostConnections = 16;       // more at once is no copy of this program starting

using Clock = std::chrono::steady_clock;

// The path plus its terminating NUL must fit in sun_path, so a path exactly sizeof sun_path long
// is refused.
bool ToAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits for `events` on `fd` until `deadline`; false when it passed first or the wait failed.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    // The remaining time is recomputed on each pass, so an EINTR retry never extends the wait. A
    // poll that times out loops once more, then finds the time left negative and returns false.
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return false;
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Closes its descriptor when it leaves scope, so every early return in AskOverSocket releases the
// socket.
class OwnedFd {
public:
    explicit OwnedFd(int fd) : m_fd(fd) {}
    ~OwnedFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

// A path without a slash has no folder to put the private one in, so -1 is returned.
int ListenPrivately(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return -1;
    std::string folderTemplate = path.substr(0, slash) + "/.qinghe-socket-XXXXXX";
    std::vector<char> folder(folderTemplate.begin(), folderTemplate.end());
    folder.push_back('\0');
    // mkdtemp creates the folder with mode 0700, so the socket is unreachable by others until it
    // is linked to its public name.
    if (::mkdtemp(folder.data()) == nullptr) return -1;  // made for this user alone
    const std::string made = std::string(folder.data()) + "/socket";

    sockaddr_un address{}, target{};
    // The socket is created only when both the temporary and the final address fit in sun_path.
    int fd = ToAddress(made, address) && ToAddress(path, target)
                 ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)
                 : -1;
    // Linked into place rather than renamed: whatever already has the name stays untouched.
    const bool listening =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::chmod(made.c_str(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, kMostConnections) == 0 &&
        ::link(made.c_str(), path.c_str()) == 0;
    ::unlink(made.c_str());
    ::rmdir(folder.data());
    // The temporary name and folder are removed whether or not the link succeeded; on success the
    // hard link at `path` keeps the socket reachable.
    if (!listening && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

AskResult AskOverSocket(const std::string& path, std::string_view request,
                        std::chrono::milliseconds connectTimeout,
                        std::chrono::milliseconds answerTimeout) {
    sockaddr_un address{};
    if (!ToAddress(path, address)) return AskResult::NotConnected;
    const OwnedFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) return AskResult::NotConnected;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A local connection completes at once or not at all (EAGAIN: the listener's queue is
        // full), except where it is reported in progress.
        int error = 0;
        socklen_t size = sizeof error;
        if (errno != EINPROGRESS ||
            !WaitFor(socket.get(), POLLOUT, Clock::now() + connectTimeout) ||
            ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            return AskResult::NotConnected;
        }
    }

    // Writing gets its own deadline of connectTimeout, counted from the end of the connect.
    const Clock::time_point writeDeadline = Clock::now() + connectTimeout;
    while (!request.empty()) {
        const ssize_t written =
            ::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            request.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno != EINTR &&
                   (errno != EAGAIN || !WaitFor(socket.get(), POLLOUT, writeDeadline))) {
            return AskResult::NotSent;
        }
    }

    const Clock::time_point answerDeadline = Clock::now() + answerTimeout;
    std::string answer;
    // Stops at the first newline or at kLongestLine bytes; reaching the cap without a newline also
    // counts as Answered.
    while (answer.find('\n') == std::string::npos && answer.size() < kLongestLine) {
        char buffer[64];
        const ssize_t received = ::recv(socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (received > 0) {
            answer.append(buffer, static_cast<std::size_t>(received));
        } else if (received == 0 || (errno != EINTR && errno != EAGAIN) ||
                   (errno == EAGAIN && !WaitFor(socket.get(), POLLIN, answerDeadline))) {
            // A closed peer, a read error, or the deadline passing all mean the request went out
            // but no line came back.
            return AskResult::Sent;
        }
    }
    return AskResult::Answered;
}

// Per-connection state: the notifier that triggers Read and the bytes gathered so far.
struct LineServer::Connection {
    std::unique_ptr<QSocketNotifier> readable;
    std::string received;
};

LineServer::LineServer(int listenFd, Answer answer)
    : m_listenFd(listenFd),
      m_answer(std::move(answer)),
      m_listening(std::make_unique<QSocketNotifier>(listenFd, QSocketNotifier::Read)) {
    QObject::connect(m_listening.get(), &QSocketNotifier::activated, m_listening.get(),
                     [this] { Accept(); });
}

// Each notifier is destroyed before its descriptor is closed, so none is left watching a closed
// fd.
LineServer::~LineServer() {
    m_listening.reset();
    ::close(m_listenFd);
    for (auto& [fd, connection] : m_connections) {
        connection->readable.reset();
        ::close(fd);
    }
}

// Drains every pending connection in one pass. Connections beyond kMostConnections are accepted
// and closed at once, so they leave the backlog.
void LineServer::Accept() {
    while (true) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none waiting (EAGAIN), or out of descriptors: the next start asks again
        }
        if (m_connections.size() >= kMostConnections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(connection->readable.get(), &QSocketNotifier::activated,
                         connection->readable.get(), [this, fd] { Read(fd); });
        m_connections.emplace(fd, std::move(connection));
    }
}

// Example: a line whose newline sits at index 255 (256 bytes) is passed to m_answer. A newline at
// index 256, or more than 256 bytes with no newline, closes the connection unanswered. EAGAIN
// keeps the partial line for the next activation.
void LineServer::Read(int fd) {
    const auto found = m_connections.find(fd);
    if (found == m_connections.end()) return;
    std::string& received = found->second->received;
    while (received.find('\n') == std::string::npos) {
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            if (received.size() > kLongestLine) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;  // the rest of the line comes later
        break;                                 // the peer closed, or an error
    }
    const std::size_t end = received.find('\n');
    if (end != std::string::npos && end < kLongestLine) {
        const std::string reply = m_answer(received.substr(0, end + 1));
        // The reply is a word: it fits the socket's buffer, or the asker has gone.
        (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    Close(fd);
}

void LineServer::Close(int fd) {
    const auto found = m_connections.find(fd);
    if (found == m_connections.end()) return;
    // Called from the notifier's own signal: it goes once control is back in the event loop.
    QSocketNotifier* notifier = found->second->readable.release();
    // Disabled first so the notifier cannot fire again on this descriptor number while it waits
    // for deletion.
    notifier->setEnabled(false);
    notifier->deleteLater();
    m_connections.erase(found);
    ::close(fd);
}
