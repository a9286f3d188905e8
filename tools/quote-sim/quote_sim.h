#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "http_loop.h"

// A loopback stand-in for the five quote services and the maker's notice page, with bodies
// shaped like the real sites': fund profile pages in UTF-8 with CR LF line ends, valuation
// fragments, JSONP estimates, stock pages and quote JSON. Values move a little between
// requests. Unknown codes are answered as the real sites would: no title, empty data.
// One thread serves every connection; a request's latency runs on a timer, so ten thousand
// slow requests at once cost no thread each.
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

    QuoteSimulator();
    ~QuoteSimulator();
    QuoteSimulator(const QuoteSimulator&) = delete;
    QuoteSimulator& operator=(const QuoteSimulator&) = delete;

    // Listens on 127.0.0.1 (port 0: any free one) and serves on a thread of its own.
    // False when the port cannot be had. Stop() closes every connection: a request still
    // waiting out its latency, or hanging, gets no answer.
    bool Start(int port = 0);
    void Stop();
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }

    void SetBehaviour(Service service, Behaviour behaviour);
    void SetLatencyForAll(int milliseconds);
    [[nodiscard]] int RequestCount(Service service) const;
    // Requests of every kind, answers written whole, connections open now and at most.
    [[nodiscard]] HttpLoop::Counts Counts() const { return m_server.GetCounts(); }

    // Besides the services, "/quote-sim/stats" answers with lines `name=value`: requests,
    // answered, open, peak_open and cpu_us (the simulator process's CPU time so far), so that a
    // benchmark can tell what the simulator cost and whether every request was answered.
    static constexpr const char* kStatsPath = "/quote-sim/stats";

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

    // The reply to one request, on the server's thread.
    HttpLoop::Reply Route(const HttpLoop::Request& request);
    // Counts the request, then gives the answer with its latency, or the configured failure.
    HttpLoop::Reply Serve(Service service, const std::function<Answer()>& answer);
    [[nodiscard]] std::optional<std::string> HugePage(const std::string& code) const;
    double NextValue(const std::string& key, double start, double step);
    [[nodiscard]] std::string Stats() const;

    HttpLoop m_server;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<Service, Behaviour> m_behaviours;
    std::map<Service, int> m_counts;
    std::map<std::string, double> m_values;
    std::string m_notice;
    std::size_t m_hugeBytes = 0;
    unsigned m_seed = 12345;
};
