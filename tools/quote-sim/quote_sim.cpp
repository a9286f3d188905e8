#include "quote_sim.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

struct Fund {
    const char* name;  // UTF-8
    double nav;
};
struct Stock {
    const char* name;
    double price;
};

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

std::string Crlf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string Fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// 青禾基金实时估值查询软件, 版本, 下载： in GBK.
const std::string kProductGbk =
    "\xC7\xE0\xBA\xCC\xBB\xF9\xBD\xF0\xCA\xB5\xCA\xB1\xB9\xC0\xD6\xB5\xB2\xE9\xD1\xAF\xC8\xED\xBC"
    "\xFE";
const std::string kVersionGbk = "\xB0\xE6\xB1\xBE";
const std::string kDownloadGbk = "\xCF\xC2\xD4\xD8\xA3\xBA";

}  // namespace

QuoteSimulator::QuoteSimulator(int threads)
    : m_server(std::make_unique<httplib::Server>()), m_threads(threads) {
    SetNotice("1.3", "http://127.0.0.1/download/qinghe.zip");
    Route();
}

QuoteSimulator::~QuoteSimulator() {
    Stop();
}

bool QuoteSimulator::Start(int port) {
    m_server->set_tcp_nodelay(true);
    // cpp-httplib listens with a backlog of 5, which drops the connections of a cycle over
    // hundreds of rows; the socket options hook hands us the socket to listen on again.
    int listener = -1;
    m_server->set_socket_options([&listener](socket_t sock) {
        listener = sock;
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_server->new_task_queue = [threads = m_threads] { return new httplib::ThreadPool(threads); };
    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0) return false;
    } else {
        if (!m_server->bind_to_port("127.0.0.1", port)) return false;
        m_port = port;
    }
    if (listener != -1) ::listen(listener, 4096);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void QuoteSimulator::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

void QuoteSimulator::SetBehaviour(Service service, Behaviour behaviour) {
    std::lock_guard lock(m_mutex);
    m_behaviours[service] = behaviour;
}

void QuoteSimulator::SetLatencyForAll(int milliseconds) {
    std::lock_guard lock(m_mutex);
    for (Service s : {Service::FundProfile, Service::FundValuation, Service::FundEstimate,
                      Service::StockPage, Service::StockQuote, Service::Notice}) {
        m_behaviours[s].latencyMilliseconds = milliseconds;
    }
}

int QuoteSimulator::RequestCount(Service service) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_counts.find(service);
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

double QuoteSimulator::NextValue(const std::string& key, double start, double step) {
    std::lock_guard lock(m_mutex);
    double& value = m_values.try_emplace(key, start).first->second;
    std::minstd_rand rng(m_seed++);
    std::uniform_real_distribution<double> move(-step, step);
    value = std::max(0.01, value + move(rng));
    return value;
}

void QuoteSimulator::Serve(Service service, const std::function<Answer()>& answer,
                           void* responsePointer) {
    auto& response = *static_cast<httplib::Response*>(responsePointer);
    Behaviour behaviour;
    {
        std::unique_lock lock(m_mutex);
        ++m_counts[service];
        behaviour = m_behaviours[service];
        if (behaviour.latencyMilliseconds > 0) {
            m_stopped.wait_for(lock, std::chrono::milliseconds(behaviour.latencyMilliseconds),
                               [this] { return m_stopping; });
        }
        if (behaviour.failure == Failure::Hang) {
            m_stopped.wait(lock, [this] { return m_stopping; });
        }
        if (m_stopping) return;
    }
    switch (behaviour.failure) {
        case Failure::Reset:
            // A provider that gives up closes the connection before a response is complete.
            response.set_content_provider(1000, "text/html",
                                          [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        case Failure::ServerError:
            response.status = 500;
            response.set_content("<html><body>500 Internal Server Error</body></html>",
                                 "text/html");
            return;
        case Failure::Garbage: {
            std::minstd_rand rng(m_seed);
            std::string noise(2048, '\0');
            for (char& c : noise) c = static_cast<char>(rng() & 0xFF);
            response.set_content(noise, "text/html");
            return;
        }
        case Failure::Hang:
        case Failure::None:
            break;
    }
    const Answer result = answer();
    response.status = result.status;
    response.set_content(result.body, result.contentType);
}

void QuoteSimulator::Route() {
    using httplib::Request;
    using httplib::Response;

    m_server->Get(R"(/fund/([^/]*)/index\.htm)", [this](const Request& request,
                                                        Response& response) {
        const std::string code = request.matches[1];
        Serve(
            Service::FundProfile,
            [&] {
                const auto fund = Funds().find(code);
                std::string page =
                    "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
                if (fund != Funds().end()) {
                    page += "<title>" + std::string(fund->second.name) + "(" + code +
                            ")基金净值_估值_行情走势—好买基金网</title>\n";
                }
                page += "</head>\n<body>\n<div class=\"gmfund_title\"><h1>" +
                        std::string(fund != Funds().end() ? fund->second.name : "") +
                        "</h1></div>\n</body>\n</html>\n";
                return Answer{200, Crlf(page), "text/html; charset=utf-8"};
            },
            &response);
    });

    m_server->Get("/fund/ajax/gmfund/valuation/valuationnav.htm", [this](const Request& request,
                                                                         Response& response) {
        const std::string code = request.get_param_value("jjdm");
        Serve(
            Service::FundValuation,
            [&] {
                if (auto huge = HugePage(code)) return Answer{200, std::move(*huge), "text/html"};
                const auto fund = Funds().find(code);
                if (fund == Funds().end()) return Answer{200, "", "text/html; charset=utf-8"};
                const double nav = NextValue("v" + code, fund->second.nav, 0.004);
                const double change = (nav / fund->second.nav - 1.0) * 100.0;
                const std::string cls = change >= 0 ? "con_ratio_red" : "con_ratio_green";
                std::string page =
                    "<ul class=\"con_list\">\n<li>\n<span class=\"title\">估值时间</span>\n";
                page += "<span class=\"time\">2026-02-11 14:59</span>\n</li>\n<li>\n";
                page += "<span class=\"con_value\">" + Fixed(nav, 4) + "</span>\n";
                page +=
                    "<span class=\"" + cls + "\">" + Fixed(change, 2) + "%</span>\n</li>\n</ul>\n";
                return Answer{200, Crlf(page), "text/html; charset=utf-8"};
            },
            &response);
    });

    m_server->Get(
        "/data/funddataforgznew.aspx", [this](const Request& request, Response& response) {
            const std::string code = request.get_param_value("fc");
            Serve(
                Service::FundEstimate,
                [&] {
                    if (auto huge = HugePage(code))
                        return Answer{200, std::move(*huge), "text/html"};
                    const auto fund = Funds().find(code);
                    if (fund == Funds().end())
                        return Answer{200, "jsonpgz();", "application/javascript"};
                    const double estimate = NextValue("e" + code, fund->second.nav, 0.004);
                    const double change = (estimate / fund->second.nav - 1.0) * 100.0;
                    const std::string body =
                        "jsonpgz({\"fundcode\":\"" + code + "\",\"name\":\"" + fund->second.name +
                        "\",\"jzrq\":\"2026-02-10\",\"dwjz\":\"" + Fixed(fund->second.nav, 4) +
                        "\",\"gsz\":\"" + Fixed(estimate, 4) + "\",\"gszzl\":\"" +
                        Fixed(change, 2) + "\",\"gztime\":\"2026-02-11 15:00\"});";
                    return Answer{200, body, "application/javascript"};
                },
                &response);
        });

    m_server->Get(R"(/spService/([^/]*)/Header/realHeader)", [this](const Request& request,
                                                                    Response& response) {
        const std::string code = request.matches[1];
        Serve(
            Service::StockQuote,
            [&] {
                const auto stock = Stocks().find(code);
                if (stock == Stocks().end()) return Answer{200, "{}", "application/json"};
                const double price =
                    NextValue("s" + code, stock->second.price, stock->second.price * 0.002);
                const double change = (price / stock->second.price - 1.0) * 100.0;
                const std::string body = "{\"stockcode\":\"" + code + "\",\"xj\":\"" +
                                         Fixed(price, 2) + "\",\"zdf\":\"" + Fixed(change, 2) +
                                         "%\",\"zde\":\"" + Fixed(price - stock->second.price, 2) +
                                         "\",\"cjl\":\"6542318\"}";
                return Answer{200, body, "application/json"};
            },
            &response);
    });

    m_server->Get("/ad/gx.html", [this](const Request&, Response& response) {
        Serve(
            Service::Notice,
            [&] {
                std::lock_guard lock(m_mutex);
                return Answer{200, m_notice, "text/html; charset=gbk"};
            },
            &response);
    });

    m_server->Get(R"(/([^/]*)/)", [this](const Request& request, Response& response) {
        const std::string code = request.matches[1];
        Serve(
            Service::StockPage,
            [&] {
                const auto stock = Stocks().find(code);
                std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
                if (stock != Stocks().end()) {
                    page += "<title>" + std::string(stock->second.name) + "(" + code +
                            ")_股票行情_同花顺</title>\n";
                }
                page += "</head>\n<body></body>\n</html>\n";
                return Answer{200, Crlf(page), "text/html; charset=utf-8"};
            },
            &response);
    });
}
