/*
 * Serves HTTP/1.1 on loopback from a single thread. Start opens the listener, the epoll set and an
 * eventfd into a Loop, then runs Loop::Run on a new thread until Stop writes to the eventfd. Each
 * epoll event carries a 64-bit id in data.u64: 0 is the listener, 1 is the wake descriptor, and 2
 * upward are keys into the connections map. A request's bytes go Read → NextRequest (parse, call
 * the handler) → Answer, either at once or from a timer → Write, and a finished Write calls
 * NextRequest again for any request that arrived pipelined. Only `stopping` and the Tally atomics
 * are touched from other threads.
 */
#include "http_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <queue>
#include <unordered_map>
#include <vector>

namespace {

// Ids 0 and 1 are reserved for the listener and the wake eventfd, which is why nextId starts at 2.
constexpr std::uint64_t kListenerId = 0;
constexpr std::uint64_t kWakeId = 1;
// If no blank line ends the head within this many buffered bytes, NextRequest closes the
// connection.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// Steady-clock nanoseconds. Only differences are used, for timer due times and in TimeoutMs.
long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns -1 for a non-hex character, so Decode can keep a malformed escape as it is.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// With plusIsSpace, as for query names and values, '+' becomes a space; in the path it stays '+'.
// An escape is decoded only when both following characters are hex digits: "%41" gives 'A' and
// skips two characters, while "%4G" is copied as three characters.
std::string Decode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

// This is only the reason phrase of the status line. Statuses not listed get a generic word.
const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// A value of a header in `head` (the lines after the request line), or empty.
std::string HeaderValue(const std::string& head, const char* name) {
    const std::size_t nameLength = std::strlen(name);
    std::size_t at = 0;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        if (end == std::string::npos) end = head.size();
        // A line matches when the character right after the name's length is a colon and the name
        // compares equal ignoring case, so "Content-Lengthy:" fails the colon test. Leading spaces
        // and tabs of the value are skipped; trailing ones are kept.
        if (end - at > nameLength && head[at + nameLength] == ':' &&
            strncasecmp(head.data() + at, name, nameLength) == 0) {
            std::size_t value = at + nameLength + 1;
            while (value < end && (head[value] == ' ' || head[value] == '\t')) ++value;
            return head.substr(value, end - value);
        }
        // Skips the CRLF. After the last line, `at` passes the end and the loop stops.
        at = end + 2;
    }
    return {};
}

}  // namespace

// Holds the loop thread's state; the HttpLoop owns it through m_loop.
struct HttpLoop::Loop {
    // Per-connection state, keyed by id. One request at a time is answered; later pipelined
    // requests wait in `in`.
    struct Connection {
        int fd = -1;
        std::string in;
        std::string out;
        // Counts the bytes of `out` already handed to the kernel, so Write can resume from there
        // after EAGAIN.
        std::size_t sent = 0;
        bool busy = false;        // a request is being answered (waiting, held or writing)
        bool closeAfter = false;  // the answer being written is the connection's last
        Reply pending;            // the reply whose delay runs
        bool writing = false;     // EPOLLOUT is asked for
        bool resetting = false;   // what is written is a broken answer
    };

    // A delayed reply waiting to go out. With std::greater this operator makes the priority_queue
    // a min-heap, so top() is the earliest due.
    struct Timer {
        long long dueNs;
        std::uint64_t id;
        bool operator>(const Timer& other) const { return dueNs > other.dueNs; }
    };

    Loop(const Handler& h, Tally& t) : handler(h), tally(t) {}

    const Handler& handler;
    Tally& tally;
    int epoll = -1;
    int listener = -1;
    int wake = -1;
    bool listening = true;  // false while accepting is paused for want of descriptors
    std::atomic<bool> stopping{false};
    std::uint64_t nextId = 2;
    std::unordered_map<std::uint64_t, Connection> connections;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;

    // Adds or changes a descriptor's epoll interest and tags its events with `id`. Failures of
    // epoll_ctl are ignored.
    void Watch(int fd, std::uint64_t id, std::uint32_t events, int operation) {
        epoll_event event{};
        event.events = events;
        event.data.u64 = id;
        (void)epoll_ctl(epoll, operation, fd, &event);
    }

    // An id that is no longer in the map is ignored, so closing the same connection twice does
    // nothing the second time.
    void Close(std::uint64_t id) {
        const auto found = connections.find(id);
        if (found == connections.end()) return;
        ::close(found->second.fd);  // also leaves the epoll set
        connections.erase(found);
        --tally.open;
        // Closing freed a descriptor, so accepting resumes by giving the listener its EPOLLIN
        // interest back.
        if (!listening) {  // a descriptor is free again
            listening = true;
            Watch(listener, kListenerId, EPOLLIN, EPOLL_CTL_MOD);
        }
    }

    // Keeps accepting until accept4 fails, usually with EAGAIN once the backlog is empty.
    void Accept() {
        while (true) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // The listener is level-triggered. Setting its interest mask to 0 stops it from
                // waking every wait while nothing can be accepted.
                if (errno == EMFILE || errno == ENFILE) {
                    // The clients wait in the backlog until a connection closes.
                    listening = false;
                    Watch(listener, kListenerId, 0, EPOLL_CTL_MOD);
                }
                return;
            }
            const int yes = 1;
            (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            const std::uint64_t id = nextId++;
            connections[id].fd = fd;
            Watch(fd, id, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_ADD);
            // Only the loop thread updates peakOpen, so a plain compare and store is enough.
            const int now = ++tally.open;
            if (now > tally.peakOpen) tally.peakOpen = now;
        }
    }

    // Reads until EAGAIN, then passes the buffered bytes to NextRequest. A zero-byte recv (orderly
    // close) or any other error closes the connection, even if a whole request was already
    // buffered.
    void Read(std::uint64_t id) {
        Connection& connection = connections.at(id);
        char buffer[16 * 1024];
        while (true) {
            const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                connection.in.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (got < 0 && errno == EINTR) continue;
            Close(id);  // the client closed (or reset): nothing is left to answer
            return;
        }
        NextRequest(id);
    }

    // Starts answering the next request in the connection's input, when one is whole.
    void NextRequest(std::uint64_t id) {
        Connection& connection = connections.at(id);
        // While a reply is waiting, held or being written, further requests stay in `in`. Write
        // calls back here when it finishes.
        if (connection.busy) return;
        const std::size_t headEnd = connection.in.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            if (connection.in.size() > kMaxHeaderBytes) Close(id);
            return;
        }
        // The head keeps the CRLF of its last header, so HeaderValue finds every header line
        // ended.
        const std::string head = connection.in.substr(0, headEnd + 2);
        // A missing or non-numeric Content-Length reads as 0. For example, a head ending at offset
        // 100 with Content-Length 5 needs 109 bytes in `in` (100 + 4 + 5).
        const std::size_t bodyBytes =
            std::strtoull(HeaderValue(head, "Content-Length").c_str(), nullptr, 10);
        if (connection.in.size() < headEnd + 4 + bodyBytes) return;  // the body is not in yet
        // The whole request, body included, is consumed here. The body is never passed to the
        // handler.
        connection.in.erase(0, headEnd + 4 + bodyBytes);

        // "GET /path?query HTTP/1.1"
        const std::size_t lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        const std::size_t space1 = line.find(' ');
        const std::size_t space2 = line.rfind(' ');
        // The target lies between the first and the last space. A line with fewer than two spaces
        // closes the connection.
        if (space1 == std::string::npos || space2 <= space1) {
            Close(id);
            return;
        }
        Request request;
        request.method = line.substr(0, space1);
        const std::string target = line.substr(space1 + 1, space2 - space1 - 1);
        const std::string version = line.substr(space2 + 1);
        const std::size_t question = target.find('?');
        // When there is no '?', substr up to npos takes the whole target as the path.
        request.path = Decode(target.substr(0, question), false);
        if (question != std::string::npos) {
            std::size_t at = question + 1;
            // The `<=` lets the loop visit an empty pair after a trailing '&', and empty pairs are
            // skipped. "a=1&b&" gives a="1" and b=""; a name seen twice keeps its last value.
            while (at <= target.size()) {
                std::size_t end = target.find('&', at);
                if (end == std::string::npos) end = target.size();
                const std::string pair = target.substr(at, end - at);
                const std::size_t equals = pair.find('=');
                if (!pair.empty()) {
                    request.query[Decode(pair.substr(0, equals), true)] =
                        equals == std::string::npos ? "" : Decode(pair.substr(equals + 1), true);
                }
                at = end + 1;
            }
        }
        const std::string connectionHeader = HeaderValue(head, "Connection");
        // HTTP/1.0 closes unless the client asked for keep-alive. Any other version stays open
        // unless the client asked to close.
        connection.closeAfter = version == "HTTP/1.0"
                                    ? strcasecmp(connectionHeader.c_str(), "keep-alive") != 0
                                    : strcasecmp(connectionHeader.c_str(), "close") == 0;
        connection.busy = true;
        ++tally.requests;

        // The handler runs on the loop thread, so a slow handler stalls every connection.
        connection.pending = handler(request);
        // For Hold, busy stays true and no timer is set. The connection ends only when the client
        // closes it or the Loop is destroyed.
        if (connection.pending.kind == Reply::Kind::Hold) return;
        if (connection.pending.delayMilliseconds > 0) {
            // The delay is converted to nanoseconds: 250 ms becomes a due time 250,000,000 ns from
            // now.
            timers.push({NowNs() + connection.pending.delayMilliseconds * 1000000LL, id});
            return;
        }
        Answer(id);
    }

    // The pending reply goes out (its delay is over).
    void Answer(std::uint64_t id) {
        Connection& connection = connections.at(id);
        const Reply& reply = connection.pending;
        std::string& out = connection.out;
        // Clears the output and the sent count, because a new reply starts here.
        out.clear();
        connection.sent = 0;
        if (reply.kind == Reply::Kind::Reset) {
            // A provider that gives up: the body promised never comes.
            out = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n\r\n";
            // closeAfter ends the connection after these headers. `resetting` keeps Write from
            // counting it as answered.
            connection.closeAfter = true;
            connection.resetting = true;
        } else {
            // The Connection header repeats the decision NextRequest made.
            out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                  "\r\nContent-Type: " + reply.contentType +
                  "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                  (connection.closeAfter ? "\r\nConnection: close" : "\r\nConnection: keep-alive") +
                  "\r\n\r\n";
            out += reply.body;
        }
        // Releases the pending body. `reply` refers to it, so this must come after its last use.
        connection.pending = {};
        Write(id);
    }

    // Sends until the buffer is empty or the socket would block. On EAGAIN it asks for EPOLLOUT
    // once, and Run calls Write again when the socket is writable. MSG_NOSIGNAL turns writing to a
    // closed peer into an error that closes the connection, instead of a SIGPIPE.
    void Write(std::uint64_t id) {
        Connection& connection = connections.at(id);
        while (connection.sent < connection.out.size()) {
            const ssize_t put = ::send(connection.fd, connection.out.data() + connection.sent,
                                       connection.out.size() - connection.sent, MSG_NOSIGNAL);
            if (put > 0) {
                connection.sent += static_cast<std::size_t>(put);
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!connection.writing) {
                    connection.writing = true;
                    Watch(connection.fd, id, EPOLLIN | EPOLLOUT | EPOLLRDHUP, EPOLL_CTL_MOD);
                }
                return;
            }
            Close(id);
            return;
        }
        // Written whole.
        if (connection.writing) {
            // Drops EPOLLOUT again; otherwise a level-triggered writable socket would wake every
            // wait.
            connection.writing = false;
            Watch(connection.fd, id, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_MOD);
        }
        // Assigning a fresh string frees the buffer's capacity, which clear() would keep.
        connection.out = std::string();
        if (connection.closeAfter) {
            if (!connection.resetting) ++tally.answered;
            Close(id);
            return;
        }
        ++tally.answered;
        connection.busy = false;
        // Picks up a request that arrived pipelined while this one was being answered.
        NextRequest(id);
    }

    // Fires every timer already due, earliest first. A connection closed in the meantime is
    // skipped, because its id is gone from the map and nextId never hands an id out twice.
    void RunTimers() {
        const long long now = NowNs();
        while (!timers.empty() && timers.top().dueNs <= now) {
            const std::uint64_t id = timers.top().id;
            timers.pop();
            if (connections.count(id) != 0) Answer(id);
        }
    }

    int TimeoutMs() const {
        if (timers.empty()) return -1;
        const long long left = timers.top().dueNs - NowNs();
        // Rounds up: 1.5 ms left waits 2 ms, so the wait never ends before the earliest timer is
        // due. -1 means block with no timeout.
        return left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
    }

    void Run() {
        // Up to 512 events per wait; any more are returned by the next call.
        std::vector<epoll_event> events(512);
        while (!stopping) {
            const int count =
                epoll_wait(epoll, events.data(), static_cast<int>(events.size()), TimeoutMs());
            for (int i = 0; i < count; ++i) {
                const std::uint64_t id = events[i].data.u64;
                if (id == kListenerId) {
                    Accept();
                } else if (id == kWakeId) {
                    // Only Stop writes the eventfd, so this ends the thread. The `stopping` flag
                    // also ends the loop if it is seen first.
                    return;
                } else if (connections.count(id) != 0) {
                    const std::uint32_t what = events[i].events;
                    if ((what & EPOLLOUT) != 0) Write(id);
                    // Write may have closed the connection, so its id is checked again before
                    // Read.
                    if (connections.count(id) == 0) continue;
                    // HUP and ERR also go to Read, where recv returns 0 or an error and the
                    // connection is closed.
                    if ((what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) Read(id);
                }
            }
            // Runs after every wait, including one that timed out with no events.
            RunTimers();
        }
    }

    // Closes the remaining sockets without lowering tally.open; Stop sets it to 0 afterwards.
    ~Loop() {
        for (auto& [id, connection] : connections) ::close(connection.fd);
        if (listener >= 0) ::close(listener);
        if (wake >= 0) ::close(wake);
        if (epoll >= 0) ::close(epoll);
    }
};

// The Tally lives outside the Loop, so counts survive Stop and GetCounts works before Start.
HttpLoop::HttpLoop(Handler handler)
    : m_handler(std::move(handler)), m_tally(std::make_unique<Tally>()) {}

HttpLoop::~HttpLoop() {
    Stop();
}

// On any failure the new Loop is destroyed, closing whatever it opened, and m_loop and m_thread
// stay untouched.
bool HttpLoop::Start(int port) {
    auto loop = std::make_unique<Loop>(m_handler, *m_tally);
    loop->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    loop->epoll = epoll_create1(EPOLL_CLOEXEC);
    loop->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (loop->listener < 0 || loop->epoll < 0 || loop->wake < 0) return false;
    const int yes = 1;
    (void)setsockopt(loop->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Binds only to loopback, so the server cannot be reached from other hosts.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(loop->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    // A cycle's connections arrive all at once: the system's largest backlog holds them.
    if (::listen(loop->listener, 65535) != 0) return false;
    socklen_t length = sizeof address;
    if (::getsockname(loop->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    // Reads back the port the kernel picked when `port` is 0.
    m_port = ntohs(address.sin_port);
    loop->Watch(loop->listener, kListenerId, EPOLLIN, EPOLL_CTL_ADD);
    loop->Watch(loop->wake, kWakeId, EPOLLIN, EPOLL_CTL_ADD);
    m_loop = std::move(loop);
    // The thread gets a raw pointer. m_loop keeps ownership and is reset only after the join in
    // Stop.
    m_thread = std::thread([loop = m_loop.get()] { loop->Run(); });
    return true;
}

void HttpLoop::Stop() {
    // Before Start, or after an earlier Stop, there is no joinable thread and this returns at
    // once.
    if (!m_thread.joinable()) return;
    m_loop->stopping = true;
    const std::uint64_t one = 1;
    (void)!::write(m_loop->wake, &one, sizeof one);
    m_thread.join();
    m_loop.reset();  // closes every connection
    m_tally->open = 0;
}

HttpLoop::Counts HttpLoop::GetCounts() const {
    // Each atomic is loaded on its own, so the four numbers need not come from the same instant.
    return {m_tally->requests, m_tally->answered, m_tally->open, m_tally->peakOpen};
}
