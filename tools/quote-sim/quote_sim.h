#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

// A loopback stand-in for the five quote services and the maker's notice page, with bodies
// shaped like the real sites': fund profile pages in UTF-8 with CR LF line ends, valuation
// fragments, JSONP estimates, stock pages and quote JSON. Values move a little between
// requests. Unknown codes are answered as the real sites would: no title, empty data.
class QuoteSimulator {
public:
    enum class Service { FundProfile, FundValuation, FundEstimate, StockPage, StockQuote, Notice };

    enum class Failure {
        None,
        Reset,        // the connection closes before a response
        ServerError,  // 500 with an error page
        Hang,         // no answer until the simulator stops
        Garbage,      // 200 with random bytes
    };

    struct Behaviour {
        int latencyMilliseconds = 0;
        Failure failure = Failure::None;
    };

    // `threads` bounds the requests served at once (each waits out its latency on one).
    explicit QuoteSimulator(int threads = 64);
    ~QuoteSimulator();
    QuoteSimulator(const QuoteSimulator&) = delete;
    QuoteSimulator& operator=(const QuoteSimulator&) = delete;

    // Listens on 127.0.0.1 (port 0: any free one) and serves on threads of its own.
    // False when the port cannot be had.
    bool Start(int port = 0);
    void Stop();
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }

    void SetBehaviour(Service service, Behaviour behaviour);
    void SetLatencyForAll(int milliseconds);
    [[nodiscard]] int RequestCount(Service service) const;

    // The notice page, in GBK: names `version`, then the download link.
    void SetNotice(const std::string& version, const std::string& downloadLink);
    // Replaces the notice page's bytes entirely (already GBK).
    void SetNoticeBytes(const std::string& gbkBytes);

    // Fund valuation and estimate pages for kHugeCode become `bytes` long (0: off), to load
    // clients with bodies past their size cap.
    static constexpr const char* kHugeCode = "999999";
    void SetHugePageBytes(std::size_t bytes);

private:
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType;
    };

    void Route();
    // Counts, waits and fails as configured, then fills `response` (an httplib::Response, kept
    // out of this header) from `answer`; a request caught by Stop() gets no answer.
    void Serve(Service service, const std::function<Answer()>& answer, void* response);
    [[nodiscard]] std::optional<std::string> HugePage(const std::string& code) const;
    double NextValue(const std::string& key, double start, double step);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::map<Service, Behaviour> m_behaviours;
    std::map<Service, int> m_counts;
    std::map<std::string, double> m_values;
    std::string m_notice;
    std::size_t m_hugeBytes = 0;
    unsigned m_seed = 12345;
    int m_threads = 64;
};
