#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: one thread, epoll,
// non-blocking sockets, keep-alive. A reply may wait out a delay on a timer, so that thousands
// of slow requests cost no thread each.
class HttpLoop {
public:
    struct Request {
        std::string method;
        std::string path;                          // percent-decoded, without the query
        std::map<std::string, std::string> query;  // decoded names and values
    };

    struct Reply {
        enum class Kind {
            Answer,  // status, type and body after `delayMilliseconds`
            Reset,   // after the delay: headers that promise a body, then the connection closes
            Hold,    // no answer; the connection stays open until the client or Stop() ends it
        };
        Kind kind = Kind::Answer;
        int status = 200;
        std::string contentType;
        std::string body;
        int delayMilliseconds = 0;
    };

    // Called on the loop's thread when a request has arrived whole.
    using Handler = std::function<Reply(const Request&)>;

    struct Counts {
        long long requests = 0;  // arrived whole
        long long answered = 0;  // answers written whole
        int open = 0;            // connections open now
        int peakOpen = 0;        // most connections open at once
    };

    explicit HttpLoop(Handler handler);
    ~HttpLoop();  // same as Stop()
    HttpLoop(const HttpLoop&) = delete;
    HttpLoop& operator=(const HttpLoop&) = delete;

    // Listens on 127.0.0.1 (port 0: any free one) and serves on a thread of its own. False when
    // the port cannot be had.
    bool Start(int port);
    // Closes every connection, answered or not, and ends the thread. Idempotent.
    void Stop();
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] Counts GetCounts() const;

private:
    struct Loop;  // the loop thread's state
    struct Tally {
        std::atomic<long long> requests{0};
        std::atomic<long long> answered{0};
        std::atomic<int> open{0};
        std::atomic<int> peakOpen{0};
    };
    Handler m_handler;
    std::unique_ptr<Tally> m_tally;
    std::unique_ptr<Loop> m_loop;
    std::thread m_thread;
    int m_port = 0;
};
