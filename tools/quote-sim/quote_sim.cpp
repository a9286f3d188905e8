/*
 * Simulates quote services behind an HttpLoop. Route maps each GET path to a Service. Serve then
 * counts the request, applies that service's configured latency and failure, and only then calls
 * the lambda that builds the page. Pages come from fixed tables of fund and stock codes, and their
 * numbers drift on each request through NextValue. Behaviours, counts, drift values, the seed, the
 * notice bytes and the huge-page size sit behind m_mutex, because setters may run on another
 * thread while Route runs on the loop thread.
 */
#include "quote_sim.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

// `nav` is the fixed base value that estimates drift from and that changes are measured against.
struct Fund {
    const char* name;  // UTF-8
    double nav;
};
struct Stock {
    const char* name;
    double price;
};

// Built once on first use. Codes missing from the table still get 200 replies, with empty or
// placeholder content.
const std::map<std::string, Fund>& Funds() {
    static const std::map<std::string, Fund> funds = {
        {"000961", {"天弘沪深300ETF联接A", 1.4521}},    {"110022", {"易方达消费行业股票", 3.8710}},
        {"161725", {"招商中证白酒指数(LOF)A", 0.9832}}, {"000001", {"华夏成长混合", 1.1490}},
        {"519674", {"银河创新成长混合A", 4.2210}},
    };
    return funds;
}

const std::map<std::string, Stock>& Stocks() {
    static const std::map<std::string, Stock> stocks = {
        {"600050", {"中国联通", 5.21}},   {"600519", {"贵州茅台", 1688.00}},
        {"000858", {"五粮液", 142.35}},   {"601318", {"中国平安", 48.62}},
        {"300750", {"宁德时代", 201.80}},
    };
    return stocks;
}

// Turns each "\n" into "\r\n"; a text already holding "\r\n" would become "\r\r\n".
std::string Crlf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The precision comes from the argument: Fixed(1.45, 4) gives "1.4500".
std::string Fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// 青禾基金实时估值查询软件, 版本, 下载： in GBK.
const std::string kProductGbk =
    "\xC7\xE0\xBA\xCC\xBB\xF9\xBD\xF0\xCA\xB5\xCA\xB1\xB9\xC0\xD6\xB5\xB2\xE9\xD1\xAF\xC8\xED\xBC"
    "\xFE";
// These byte strings go into the notice unchanged; the notice is served with a gbk charset.
const std::string kVersionGbk = "\xB0\xE6\xB1\xBE";
const std::string kDownloadGbk = "\xCF\xC2\xD4\xD8\xA3\xBA";

// The part of `path` between `prefix` and `suffix` when it holds no slash: "/fund/X/index.htm".
std::optional<std::string> Segment(const std::string& path, const std::string& prefix,
                                   const std::string& suffix) {
    // "/fund/000961/index.htm" with prefix "/fund/" and suffix "/index.htm" gives "000961", while
    // "/fund/a/b/index.htm" fails the slash check. The size check keeps prefix and suffix from
    // overlapping, so "/" fails for "/" and "/", and "//" gives an empty code.
    if (path.size() < prefix.size() + suffix.size() || path.rfind(prefix, 0) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    std::string middle = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (middle.find('/') != std::string::npos) return std::nullopt;
    return middle;
}

}  // namespace

// The handler captures `this` and calls Route on the loop thread. The default notice link has no
// port, and main replaces it.
QuoteSimulator::QuoteSimulator()
    : m_server([this](const HttpLoop::Request& request) { return Route(request); }) {
    SetNotice("1.3", "http://127.0.0.1/download/qinghe.zip");
}

QuoteSimulator::~QuoteSimulator() {
    Stop();
}

bool QuoteSimulator::Start(int port) {
    // m_port changes only when the server actually started.
    if (!m_server.Start(port)) return false;
    m_port = m_server.port();
    return true;
}

void QuoteSimulator::Stop() {
    m_server.Stop();
}

void QuoteSimulator::SetBehaviour(Service service, Behaviour behaviour) {
    std::lock_guard lock(m_mutex);
    // Replaces the whole behaviour, latency and failure together.
    m_behaviours[service] = behaviour;
}

void QuoteSimulator::SetLatencyForAll(int milliseconds) {
    std::lock_guard lock(m_mutex);
    for (Service s : {Service::FundProfile, Service::FundValuation, Service::FundEstimate,
                      Service::StockPage, Service::StockQuote, Service::Notice}) {
        // Changes only the latency of each listed service; failure settings stay as they are.
        m_behaviours[s].latencyMilliseconds = milliseconds;
    }
}

int QuoteSimulator::RequestCount(Service service) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_counts.find(service);
    // A service never requested gives 0.
    return found == m_counts.end() ? 0 : found->second;
}

void QuoteSimulator::SetNotice(const std::string& version, const std::string& downloadLink) {
    // The version line comes first: its marker is also the beginning of the download marker.
    SetNoticeBytes("<html><body>\r\n<p>" + kProductGbk + version + kVersionGbk + "</p>\r\n<p>" +
                   kProductGbk + kDownloadGbk + downloadLink + "|</p>\r\n</body></html>\r\n");
}

void QuoteSimulator::SetNoticeBytes(const std::string& gbkBytes) {
    std::lock_guard lock(m_mutex);
    m_notice = gbkBytes;
}

// Only kHugeCode with a non-zero size gets a page. It repeats one span line and is cut to exactly
// m_hugeBytes, so the last span may end mid-tag. The page is rebuilt for every request.
std::optional<std::string> QuoteSimulator::HugePage(const std::string& code) const {
    std::lock_guard lock(m_mutex);
    if (code != kHugeCode || m_hugeBytes == 0) return std::nullopt;
    std::string page;
    page.reserve(m_hugeBytes);
    while (page.size() < m_hugeBytes) page += "<span class=\"x\">0.00</span>\r\n";
    page.resize(m_hugeBytes);
    return page;
}

void QuoteSimulator::SetHugePageBytes(std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_hugeBytes = bytes;
}

// A random walk per key. The first call starts the key at `start`, and each call moves it by a
// uniform amount in [-step, step], floored at 0.01. A fresh generator seeded from m_seed, which is
// then incremented, makes each sequence depend only on the seed and the order of calls. Start
// 1.4521 with step 0.004 gives a first value within [1.4481, 1.4561].
double QuoteSimulator::NextValue(const std::string& key, double start, double step) {
    std::lock_guard lock(m_mutex);
    double& value = m_values.try_emplace(key, start).first->second;
    std::minstd_rand rng(m_seed++);
    std::uniform_real_distribution<double> move(-step, step);
    value = std::max(0.01, value + move(rng));
    return value;
}

// The count and a copy of the behaviour are taken under the lock, and the lock is released before
// `answer` runs. Several answer lambdas take m_mutex themselves.
HttpLoop::Reply QuoteSimulator::Serve(Service service, const std::function<Answer()>& answer) {
    Behaviour behaviour;
    {
        std::lock_guard lock(m_mutex);
        ++m_counts[service];
        behaviour = m_behaviours[service];
    }
    HttpLoop::Reply reply;
    // The latency also delays Reset and 500 replies. Hold ignores it, because HttpLoop sets no
    // timer for Hold.
    reply.delayMilliseconds = behaviour.latencyMilliseconds;
    switch (behaviour.failure) {
        case Failure::Reset:
            reply.kind = HttpLoop::Reply::Kind::Reset;
            return reply;
        case Failure::Hang:
            reply.kind = HttpLoop::Reply::Kind::Hold;
            return reply;
        case Failure::ServerError:
            reply.status = 500;
            reply.body = "<html><body>500 Internal Server Error</body></html>";
            reply.contentType = "text/html";
            return reply;
        case Failure::Garbage: {
            // Seeds from m_seed without advancing it, so repeated garbage replies stay identical
            // until NextValue moves the seed.
            std::minstd_rand rng(m_seed);
            reply.body.assign(2048, '\0');
            for (char& c : reply.body) c = static_cast<char>(rng() & 0xFF);
            reply.contentType = "text/html";
            return reply;
        }
        case Failure::None:
            break;
    }
    // Only Failure::None reaches the builder. Failing requests are still counted, but they never
    // advance a drifting value.
    Answer result = answer();
    reply.status = result.status;
    reply.body = std::move(result.body);
    reply.contentType = std::move(result.contentType);
    return reply;
}

// Returns key=value lines. cpu_us is the whole process's user plus system time.
std::string QuoteSimulator::Stats() const {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long long cpuMicroseconds = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                                      usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    const HttpLoop::Counts counts = m_server.GetCounts();
    return "requests=" + std::to_string(counts.requests) +
           "\nanswered=" + std::to_string(counts.answered) +
           "\nopen=" + std::to_string(counts.open) +
           "\npeak_open=" + std::to_string(counts.peakOpen) +
           "\ncpu_us=" + std::to_string(cpuMicroseconds) + "\n";
}

// Non-GET requests get an empty 404 before any service is counted. The last pattern, "/X/" with no
// inner slash (e.g. "/600519/"), would match many short paths, so it is tried after every exact
// path.
HttpLoop::Reply QuoteSimulator::Route(const HttpLoop::Request& request) {
    const std::string& path = request.path;
    const auto query = [&request](const char* name) {
        const auto found = request.query.find(name);
        return found == request.query.end() ? std::string() : found->second;
    };
    HttpLoop::Reply notFound;
    notFound.status = 404;
    if (request.method != "GET") return notFound;

    // An unknown code still gets 200, with no title and an empty heading.
    if (const auto code = Segment(path, "/fund/", "/index.htm")) {
        return Serve(Service::FundProfile, [&] {
            const auto fund = Funds().find(*code);
            std::string page =
                "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
            if (fund != Funds().end()) {
                page += "<title>" + std::string(fund->second.name) + "(" + *code +
                        ")基金净值_估值_行情走势—好买基金网</title>\n";
            }
            page += "</head>\n<body>\n<div class=\"gmfund_title\"><h1>" +
                    std::string(fund != Funds().end() ? fund->second.name : "") +
                    "</h1></div>\n</body>\n</html>\n";
            return Answer{200, Crlf(page), "text/html; charset=utf-8"};
        });
    }

    if (path == "/fund/ajax/gmfund/valuation/valuationnav.htm") {
        // A missing jjdm gives an empty code, which falls through to the empty-body reply.
        const std::string code = query("jjdm");
        return Serve(Service::FundValuation, [&] {
            // HugePage is checked before the table lookup, so kHugeCode gets an answer even though
            // it is not in the table.
            if (auto huge = HugePage(code)) return Answer{200, std::move(*huge), "text/html"};
            const auto fund = Funds().find(code);
            if (fund == Funds().end()) return Answer{200, "", "text/html; charset=utf-8"};
            const double nav = NextValue("v" + code, fund->second.nav, 0.004);
            // Change is a percentage of the table value: 1.4600 against 1.4521 gives +0.54, and
            // any change >= 0 gets the red class.
            const double change = (nav / fund->second.nav - 1.0) * 100.0;
            const std::string cls = change >= 0 ? "con_ratio_red" : "con_ratio_green";
            std::string page =
                "<ul class=\"con_list\">\n<li>\n<span class=\"title\">估值时间</span>\n";
            page += "<span class=\"time\">2026-02-11 14:59</span>\n</li>\n<li>\n";
            page += "<span class=\"con_value\">" + Fixed(nav, 4) + "</span>\n";
            page += "<span class=\"" + cls + "\">" + Fixed(change, 2) + "%</span>\n</li>\n</ul>\n";
            return Answer{200, Crlf(page), "text/html; charset=utf-8"};
        });
    }

    if (path == "/data/funddataforgznew.aspx") {
        const std::string code = query("fc");
        return Serve(Service::FundEstimate, [&] {
            if (auto huge = HugePage(code)) return Answer{200, std::move(*huge), "text/html"};
            const auto fund = Funds().find(code);
            // An unknown code gets an empty JSONP call rather than an error.
            if (fund == Funds().end()) return Answer{200, "jsonpgz();", "application/javascript"};
            const double estimate = NextValue("e" + code, fund->second.nav, 0.004);
            const double change = (estimate / fund->second.nav - 1.0) * 100.0;
            const std::string body = "jsonpgz({\"fundcode\":\"" + code + "\",\"name\":\"" +
                                     fund->second.name + "\",\"jzrq\":\"2026-02-10\",\"dwjz\":\"" +
                                     Fixed(fund->second.nav, 4) + "\",\"gsz\":\"" +
                                     Fixed(estimate, 4) + "\",\"gszzl\":\"" + Fixed(change, 2) +
                                     "\",\"gztime\":\"2026-02-11 15:00\"});";
            return Answer{200, body, "application/javascript"};
        });
    }

    if (const auto code = Segment(path, "/spService/", "/Header/realHeader")) {
        return Serve(Service::StockQuote, [&] {
            const auto stock = Stocks().find(*code);
            if (stock == Stocks().end()) return Answer{200, "{}", "application/json"};
            const double price =
                NextValue("s" + *code, stock->second.price, stock->second.price * 0.002);
            const double change = (price / stock->second.price - 1.0) * 100.0;
            const std::string body = "{\"stockcode\":\"" + *code + "\",\"xj\":\"" +
                                     Fixed(price, 2) + "\",\"zdf\":\"" + Fixed(change, 2) +
                                     "%\",\"zde\":\"" + Fixed(price - stock->second.price, 2) +
                                     "\",\"cjl\":\"6542318\"}";
            return Answer{200, body, "application/json"};
        });
    }

    if (path == "/ad/gx.html") {
        return Serve(Service::Notice, [&] {
            // The notice is copied under the lock, because SetNoticeBytes may replace it
            // meanwhile.
            std::lock_guard lock(m_mutex);
            return Answer{200, m_notice, "text/html; charset=gbk"};
        });
    }

    // Stats bypass Serve, so they get no per-service count, latency or failure. The loop's request
    // tally still counts them.
    if (path == kStatsPath) {
        HttpLoop::Reply stats;
        stats.contentType = "text/plain";
        stats.body = Stats();
        return stats;
    }

    if (const auto code = Segment(path, "/", "/")) {
        return Serve(Service::StockPage, [&] {
            const auto stock = Stocks().find(*code);
            std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
            if (stock != Stocks().end()) {
                page += "<title>" + std::string(stock->second.name) + "(" + *code +
                        ")_股票行情_同花顺</title>\n";
            }
            page += "</head>\n<body></body>\n</html>\n";
            return Answer{200, Crlf(page), "text/html; charset=utf-8"};
        });
    }
    // Anything unmatched, including non-matching GETs, gets the same empty 404.
    return notFound;
}
