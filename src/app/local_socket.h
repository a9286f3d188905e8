#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;

// Local (Unix domain) stream sockets for copies of the program to talk to each other: one line
// asked, one line answered. Plain sockets rather than a toolkit's network module, which would
// load a dozen libraries at every start for this one exchange.

// A socket listening at `path` that only this user may connect to, or -1 when none can be made
// (a path too long for a socket address, a folder that cannot be written). It is made in a
// private folder beside `path` and moved into place, so it is never reachable with looser rights.
[[nodiscard]] int ListenPrivately(const std::string& path);

enum class AskResult {
    NotConnected,  // nothing listens at the path, or it did not accept in time
    NotSent,       // connected, but the request could not be written in time
    Sent,          // written; no answer came in time
    Answered,
};

// Connects to the socket at `path`, writes `request` and waits for a line of answer, each step
// bounded by its own timeout.
[[nodiscard]] AskResult AskOverSocket(const std::string& path, std::string_view request,
                                      std::chrono::milliseconds connectTimeout,
                                      std::chrono::milliseconds answerTimeout);

// Serves a listening socket on the thread that makes it (an event loop runs there): the first
// line of each connection goes to `answer`, whose reply is written back before the connection
// closes. A connection that sends more than a short line, or nothing, is closed.
class LineServer {
public:
    using Answer = std::function<std::string(const std::string& line)>;

    // Takes over `listenFd`.
    LineServer(int listenFd, Answer answer);
    ~LineServer();  // closes the listening socket and every connection still open
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

private:
    struct Connection;

    void Accept();
    void Read(int fd);
    void Close(int fd);

    int m_listenFd;
    Answer m_answer;
    std::unique_ptr<QSocketNotifier> m_listening;
    std::map<int, std::unique_ptr<Connection>> m_connections;
};
