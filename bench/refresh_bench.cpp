// Refresh cycles, start-up and memory of the real program against the quote simulator and fair
// references, on an X display of its own (Xvfb), each figure as one `name=value` line; lines
// that start with '#' give the absolute figures behind them. Medians of five runs unless said
// otherwise (nine for the 1000-row cycle on one host, which gives the CPU figure).
//
// The references do the same work and nothing more: the cycle reference is a curl multi loop
// that admits its own requests (at most QINGHE_MAX_HOST_CONNECTIONS per host in flight, the
// program's header lines on each, easy handles and their connections reused); the window
// reference is window_reference, a program that links Qt alone and shows the main window's
// captions and 1000 + 1000 rows in its font.
//
//   fund100_capped_cycle_ratio, fund1000_capped_cycle_ratio
//       a fund cycle, from its start until the list has painted its last row, ÷ the cycle
//       reference on one host
//   fund1000_twohost_cycle_ratio   the same with valuations and estimates on two hosts
//   fund100_uncapped_cycle_ratio, fund1000_uncapped_cycle_ratio
//       the same cycle ÷ a multi handle given every request at once, without a limit
//   fund1000_stall_max_ms, fund1000_stall_p99_ms
//       the longest and the 99th percentile wait, over every run, of an event posted to the
//       window's thread every 2 ms during the program's cycle
//   fund1000_floor_max_ms, fund1000_floor_p99_ms
//       the same while the window is idle and the cycle reference runs on another thread
//   fund1000_cpu_ratio       process CPU time during the program's cycle ÷ during the floor run
//                            before it, the median of the nine runs' ratios
//   stock100_cycle_ratio     a 100-row stock cycle ÷ the cycle reference
//   request_instr            instructions per request of a 1000-row cycle on the threads that
//                            run the requests (callgrind: the same process with and without
//                            the cycle, subtracted; the window's thread on a '#' line)
//   request_instr_ratio, cycle_instr_ratio  request_instr, and with the window's thread added,
//                            ÷ the cycle reference's instructions per request
//   fund1000_rss_peak_ratio  peak RSS of a process that ran one 1000-row cycle ÷ the window
//                            reference's
//   fund100_rss_held10_ratio, fund1000_rss_held10_ratio, fund5000_rss_held10_ratio
//                            RSS 1 s after ten cycles ÷ RSS before the first (one process each)
//   fund5000_filled          share of the 5000 rows whose estimate the program wrote, in the
//                            worst of those ten cycles
//   rest_rss_ratio           the program's RSS 1 s after its first paint with 1000 + 1000 saved
//                            rows ÷ the window reference's
//   startup_paint_instr_ratio  instructions from exec to the end of the main window's first
//                            paint ÷ the window reference's (callgrind: holds on a busy machine)
//   startup_paint_ratio, startup_mapped_ratio  exec to that first paint, and to the window's
//                            MapNotify, ÷ the window reference's (medians of seven)
//   sim_cpu_us_per_request   the simulators' CPU time per request over the whole bench
//   capped_held_mb_cycle2, capped_held_mb_cycle10  RSS after cycles of pages past the body cap
//
// The window's figures come from this process (the fund and stock cycles) and from child
// processes of this program, started with a mode argument (memory, instructions and start-up:
// a fresh heap each). Environment: BENCH_LATENCY, the simulator's milliseconds per request for
// the cycles (default 20: a capped 1000-row cycle then takes about 7 s); BENCH_DISPLAY, an X
// display to use instead of starting Xvfb; BENCH_HOST names the simulators' host (default
// 127.0.0.1; a name from /etc/hosts exercises look-ups); SIM_NICE runs the simulators at that
// nice value; BENCH_STARTUP_RUNS, the number of start-up runs (default seven);
// BENCH_MALLOC_INFO=1 has the memory children write the allocator's state (malloc_info) to
// standard error before the first cycle and after the last; BENCH_SMAPS=<file> has a process at
// rest (the program's or the window reference's, in `--startup`; the memory children's before
// their first cycle and after their last, with suffixes) copy its mappings there;
// BENCH_CALLGRIND_DIR=<folder> keeps every callgrind file there, numbered by the run.
// `--fund100` or `--fund1000` runs only that size's cycle figures (1000: with two hosts too),
// `--memory` only the memory figures, `--startup` only the start-up and rest figures,
// `--instructions` only the callgrind figures (request_instr, startup_paint_instr_ratio).
#include <curl/curl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "main_window/main_window.h"
#include "process_readings.h"
#include "qt/qt_services.h"
#include "quotes/fund_list.h"
#include "quotes/quote_hosts.h"
#include "quotes/quote_source.h"
#include "quotes/stock_list.h"
#include "services/main_window_definition.h"
#include "text/charset.h"
#include "web/curl_library.h"
#include "web/request_headers.h"
#include "web/url_parts.h"
#include "web/web_access.h"
#include "x_map_watch.h"

namespace {

constexpr int kRuns = 5;
// Runs of the 1000-row cycle on one host, which gives the CPU figure: a pair's ratio moves by a
// third from one pair to the next on a virtual machine's shared cores, so its median needs more.
constexpr int kCpuRuns = 9;
constexpr int kMaxHostConnections = QINGHE_MAX_HOST_CONNECTIONS;
// Three simulators: the cycles' (BENCH_LATENCY per request), one without latency for the memory
// runs (ten cycles of 5000 rows stay short) and instruction counts, and a second cycle host.
constexpr int kCyclePort = 18181;
constexpr int kFastPort = 18182;
constexpr int kSecondHostPort = 18183;
constexpr int kStartupRuns = 7;
constexpr const char* kValgrind = "/usr/bin/valgrind";
constexpr const char* kHugeCode = "999999";
constexpr std::size_t kHugePage = 12u << 20;  // past the cap below
constexpr std::size_t kCap = 8u << 20;
const Control kFunds = main_window::超级列表框1;
const Control kStocks = main_window::超级列表框2;

long long ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double Ms(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// The process's CPU time so far, in the kernel's service (system) and all of it.
double ProcessSystemMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Ms(usage.ru_stime);
}
double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Ms(usage.ru_utime) + Ms(usage.ru_stime);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

int EnvironmentNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

std::string Host(int port) {
    const char* name = std::getenv("BENCH_HOST");
    return std::string(name != nullptr ? name : "127.0.0.1") + ":" + std::to_string(port);
}

void UseSimulator(int port) {
    SetQuoteHosts({Host(port), Host(port), Host(port), Host(port)});
}

// Valuations on the cycle simulator, estimates on the second host.
void UseTwoHosts() {
    SetQuoteHosts({Host(kCyclePort), Host(kSecondHostPort), Host(kCyclePort), Host(kCyclePort)});
}

// Runs the event loop until `done` holds; returns the milliseconds taken. `done` is checked
// every 5 ms on a thread of its own, so that checking adds nothing to the user-interface
// thread's work (and to the stalls measured there).
template <typename Done>
double RunUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    std::atomic<bool> held{false};
    std::thread checker([&] {
        while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        held = true;
    });
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (held) loop.quit();
    });
    check.start(5);
    loop.exec();
    checker.join();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The same, checked on the user-interface thread: a memory measurement then counts no
// allocator arena of a checking thread.
template <typename Done>
void RunUntilHere(Done done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(5);
    loop.exec();
}

void SettleHere(int milliseconds) {
    RunUntilHere([start = std::chrono::steady_clock::now(), milliseconds] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(milliseconds);
    });
}

void SettleFor(int milliseconds) {
    RunUntil([start = std::chrono::steady_clock::now(), milliseconds] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(milliseconds);
    });
}

// Waits, at most 10 s, until the process has been quiet (under 2 ms of CPU time) for 100 ms:
// the cycle's worker has finished its job, so that the next cycle does not overlap it (the
// program's cycles are 30 s apart) and memory is measured after it. Checked on the window's
// thread.
void WaitForQuiet() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    double last = ProcessCpuMs();
    while (std::chrono::steady_clock::now() < deadline) {
        SettleHere(100);
        const double now = ProcessCpuMs();
        if (now - last < 2.0) return;
        last = now;
    }
}

// A cycle started by the bench alone: the list's timer, left running, would start one every
// 30 s from the first, in the middle of later measurements, and while it runs the bench's own
// start would be refused.
void StartFundCycle(Services& services) {
    StartFundRefresh(services);
    services.SetTimerPeriod(main_window::时钟1, 0);
}

void StartStockCycle(Services& services) {
    StartStockRefresh(services);
    services.SetTimerPeriod(main_window::时钟2, 0);
}

void Fill(Services& services, Control list, int rows, const char* code) {
    while (services.RowCount(list) > 0) services.DeleteRow(list, 0);
    for (int i = 0; i < rows; ++i) {
        services.AppendRow(list);
        services.SetCellText(list, i, 2, code);
    }
}

bool ColumnFilled(Services& services, Control list, int column) {
    const int rows = services.RowCount(list);
    for (int i = rows - 1; i >= 0; --i) {
        if (services.CellText(list, i, column).empty()) return false;
    }
    return true;
}

QTableView* ListView(Control list) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* view = window->findChild<QTableView*>(
                QString::fromUtf8(list.name.data(), list.name.size()))) {
            return view;
        }
    }
    return nullptr;
}

// The end of a cycle as the user sees it: the list's model holds every row's estimate, and the
// list has painted since, or there was nothing left to repaint (every row changed in view had
// been painted already: the last writes went to rows out of view). The view is scrolled to the
// bottom, where a cycle's last rows are.
struct PaintWatch {
    QTableView* view = nullptr;
    std::vector<char> filled;
    int filledCount = 0;
    std::atomic<long long> completeNs{0};       // when the model held the last row's estimate
    std::atomic<long long> paintedNs{0};        // end of the first repaint of the list after that
    std::atomic<bool> nothingToRepaint{false};  // at completeNs
    bool paintSeen = false;
    bool changedInView = false;  // a row in view changed since the list last painted
};
PaintWatch g_watch;

// With STALL_TRACE set: the longest single event handled on the UI thread, and the longest gap
// between two handled events.
struct Trace {
    long long longestNs = 0;
    long long longestCpuNs = 0;  // of that event: the rest of its time the thread did not run
    std::string longestWhat;
    long long longestAt = 0;
    long long lastEnd = 0;
    long long gapNs = 0;
    long long gapAt = 0;
    std::string gapAfter;
    std::string lastWhat;
    void Reset() { *this = Trace{}; }
};
Trace g_trace;
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const long long start = MonotonicNs();
        const long long startCpu = ThreadCpuNs();
        if (g_trace.lastEnd != 0 && start - g_trace.lastEnd > g_trace.gapNs) {
            g_trace.gapNs = start - g_trace.lastEnd;
            g_trace.gapAt = start;
            g_trace.gapAfter = g_trace.lastWhat;
        }
        const int type = event->type();
        const char* cls = receiver->metaObject()->className();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (type == QEvent::Paint && g_watch.view != nullptr &&
            receiver == g_watch.view->viewport()) {
            g_watch.changedInView = false;
            if (g_watch.completeNs != 0) g_watch.paintSeen = true;
        }
        const long long end = MonotonicNs();
        // The outermost event that painted the list: its pixels have gone to the X server.
        if (m_depth == 0 && g_watch.paintSeen && g_watch.paintedNs == 0) g_watch.paintedNs = end;
        std::string what = std::string(cls) + " type " + std::to_string(type);
        if (end - start > g_trace.longestNs) {
            g_trace.longestNs = end - start;
            g_trace.longestCpuNs = ThreadCpuNs() - startCpu;
            g_trace.longestWhat = what;
            g_trace.longestAt = start;
        }
        g_trace.lastEnd = end;
        g_trace.lastWhat = std::move(what);
        return result;
    }

private:
    int m_depth = 0;
};

// Another thread posts an event to the user-interface thread every 2 ms; the longest time one
// of them waited is the longest stall a user would have felt.
class StallProbe {
public:
    void Start() {
        m_longestNs = 0;
        m_waitsNs.clear();
        m_running = true;
        m_thread = std::thread([this] {
            while (m_running) {
                const long long posted = MonotonicNs();
                QMetaObject::invokeMethod(
                    &m_receiver,
                    [this, posted] {
                        const long long waited = MonotonicNs() - posted;
                        m_waitsNs.push_back(waited);
                        if (waited > m_longestNs) {
                            m_longestNs = waited;
                            m_worstAt = posted;
                        }
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    double StopMs() {
        m_running = false;
        m_thread.join();
        QCoreApplication::processEvents();
        return static_cast<double>(m_longestNs) / 1e6;
    }
    long long WorstAt() const { return m_worstAt; }
    const std::vector<long long>& WaitsNs() const { return m_waitsNs; }

private:
    QObject m_receiver;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    long long m_longestNs = 0;  // user-interface thread only
    long long m_worstAt = 0;
    std::vector<long long> m_waitsNs;  // every wait, user-interface thread only
};

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

CURL* NewHandle(const std::string& url) {
    CURL* handle = Curl().easy_init();
    SetCurlOption<CURLOPT_URL>(handle, url.c_str());
    SetCurlOption<CURLOPT_WRITEFUNCTION>(handle, Discard);
    SetCurlOption<CURLOPT_NOSIGNAL>(handle, 1L);
    SetCurlOption<CURLOPT_TIMEOUT_MS>(handle, 60000L);
    return handle;
}

// The header lines the program sends with a page request, so that the reference puts the same
// bytes on the wire: the program's user agent where curl puts its own, then the lines the program
// adds to every request (no cookies: the simulator sets none).
curl_slist* RequestLines(const std::string& url) {
    curl_slist* lines = nullptr;
    for (const std::string& line :
         {std::string(kDefaultUserAgentLine), std::string("Accept: */*"), "Referer: " + url,
          std::string("Accept-Language: zh-cn"),
          std::string("Content-Type: application/x-www-form-urlencoded"), std::string("Expect:")}) {
        lines = Curl().slist_append(lines, line.c_str());
    }
    return lines;
}

struct ReferenceRun {
    double ms = 0;
    int requests = 0;
    int answered = 0;  // transfers that ended well with status 200

    // Counts a finished transfer, and whether it was answered.
    void Count(const CURLMsg& message) {
        long status = 0;
        GetCurlInfo<CURLINFO_RESPONSE_CODE>(message.easy_handle, &status);
        ++requests;
        if (message.data.result == CURLE_OK && status == 200) ++answered;
    }
};

// The reference for a fund cycle: one multi handle, every row's two requests chained, at most
// `maxHostConnections` connections to a host (0: no limit).
ReferenceRun ReferenceFundCycle(int rows, const std::string& code, int maxHostConnections) {
    const std::string valuation = GbkToUtf8(QuoteUrl(QuoteSource::FundValuation, code));
    const std::string estimate = GbkToUtf8(QuoteUrl(QuoteSource::FundEstimate, code));
    ReferenceRun run;
    const auto start = std::chrono::steady_clock::now();
    CURLM* multi = Curl().multi_init();
    Curl().multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                        static_cast<long>(maxHostConnections));
    std::map<CURL*, bool> first;  // true while a row is on its first request
    for (int i = 0; i < rows; ++i) {
        CURL* handle = NewHandle(valuation);
        first[handle] = true;
        Curl().multi_add_handle(multi, handle);
    }
    int running = 1;
    while (!first.empty()) {
        Curl().multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = Curl().multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* done = message->easy_handle;
            run.Count(*message);
            const bool wasFirst = first[done];
            first.erase(done);
            Curl().multi_remove_handle(multi, done);
            Curl().easy_cleanup(done);
            if (wasFirst) {
                CURL* next = NewHandle(estimate);
                first[next] = false;
                Curl().multi_add_handle(multi, next);
            }
        }
        if (!first.empty()) Curl().multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    Curl().multi_cleanup(multi);
    run.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// The fair reference for a cycle: a curl multi loop that admits its own requests, at most
// `perHost` in flight to each host, sends the program's header lines with each, and hands a
// finished request's easy handle (and through the multi handle's cache, its connection) to the
// next request. `jobs` are (host, URL) pairs, taken
// in order within each host.
ReferenceRun AdmittingCycle(const std::vector<std::pair<int, std::string>>& jobs, int perHost) {
    ReferenceRun run;
    const auto start = std::chrono::steady_clock::now();
    std::map<int, std::deque<const std::string*>> waiting;
    for (const auto& [host, url] : jobs) waiting[host].push_back(&url);
    std::map<int, int> running;
    std::map<CURL*, int> hostOf;
    std::map<CURL*, curl_slist*> linesOf;
    std::vector<CURL*> idle;
    CURLM* multi = Curl().multi_init();
    const auto admit = [&] {
        for (auto& [host, line] : waiting) {
            while (!line.empty() && running[host] < perHost) {
                CURL* handle = nullptr;
                if (idle.empty()) {
                    handle = NewHandle(*line.front());
                } else {
                    handle = idle.back();
                    idle.pop_back();
                    SetCurlOption<CURLOPT_URL>(handle, line.front()->c_str());
                }
                curl_slist* lines = RequestLines(*line.front());
                SetCurlOption<CURLOPT_HTTPHEADER>(handle, lines);
                linesOf[handle] = lines;
                line.pop_front();
                hostOf[handle] = host;
                ++running[host];
                Curl().multi_add_handle(multi, handle);
            }
        }
    };
    admit();
    while (!hostOf.empty()) {
        int stillRunning = 0;
        Curl().multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = Curl().multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* done = message->easy_handle;
            run.Count(*message);
            Curl().multi_remove_handle(multi, done);
            --running[hostOf[done]];
            hostOf.erase(done);
            Curl().slist_free_all(linesOf[done]);
            linesOf.erase(done);
            idle.push_back(done);
        }
        admit();
        if (!hostOf.empty()) Curl().multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    for (CURL* handle : idle) Curl().easy_cleanup(handle);
    Curl().multi_cleanup(multi);
    run.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// A fund cycle's requests in the program's order: each row's valuation, then its estimate; the
// host numbers tell one host from two.
std::vector<std::pair<int, std::string>> FundJobs(int rows, const std::string& code) {
    const std::string valuation = GbkToUtf8(QuoteUrl(QuoteSource::FundValuation, code));
    const std::string estimate = GbkToUtf8(QuoteUrl(QuoteSource::FundEstimate, code));
    const int valuationHost = 0;
    const int estimateHost = UrlHost(QuoteUrl(QuoteSource::FundValuation, code), false, true) ==
                                     UrlHost(QuoteUrl(QuoteSource::FundEstimate, code), false, true)
                                 ? 0
                                 : 1;
    std::vector<std::pair<int, std::string>> jobs;
    for (int i = 0; i < rows; ++i) {
        jobs.emplace_back(valuationHost, valuation);
        jobs.emplace_back(estimateHost, estimate);
    }
    return jobs;
}

ReferenceRun ReferenceStockCycle(int rows, const std::string& code) {
    const std::string url = GbkToUtf8(QuoteUrl(QuoteSource::StockQuote, code));
    return AdmittingCycle(std::vector<std::pair<int, std::string>>(
                              static_cast<std::size_t>(rows), std::pair<int, std::string>(0, url)),
                          kMaxHostConnections);
}

// The simulator's own figures ("/quote-sim/stats").
std::map<std::string, double> SimulatorStats(int port) {
    std::string body;
    CURL* handle = Curl().easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/quote-sim/stats";
    SetCurlOption<CURLOPT_URL>(handle, url.c_str());
    SetCurlOption<CURLOPT_NOSIGNAL>(handle, 1L);
    SetCurlOption<CURLOPT_TIMEOUT_MS>(handle, 5000L);
    SetCurlOption<CURLOPT_WRITEFUNCTION>(
        handle, +[](char* data, std::size_t size, std::size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
    SetCurlOption<CURLOPT_WRITEDATA>(handle, &body);
    Curl().easy_perform(handle);
    Curl().easy_cleanup(handle);
    std::map<std::string, double> values;
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = body.find('\n', at);
        if (end == std::string::npos) end = body.size();
        const std::string line = body.substr(at, end - at);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = std::atof(line.c_str() + equals + 1);
        }
        at = end + 1;
    }
    return values;
}

// A child mode's requests, all to the simulator without latency; libcurl is set up first,
// before the figures: a one-off set-up, not part of a cycle.
void PrepareFastRequests() {
    InitWebAccess();
    InitCurl();
    UseSimulator(kFastPort);
}

struct MainWindowUnderTest {
    explicit MainWindowUnderTest(const std::string& directory) : services(GbkText(directory)) {
        services.Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(services));
        services.SetLastWindowGone([] {});
        (void)services.LoadWindow(Window::MainWindow);
    }
    QtServices services;
};

struct CycleRun {
    double ms = 0;
    double stallMs = 0;
    std::vector<long long> waitsNs;  // every wait of the stall probe
    double cpuMs = 0;
    double systemMs = 0;         // of cpuMs, in the kernel
    double windowMs = 0;         // of cpuMs, on the window's thread
    bool painted = false;        // the list painted after the last write
    bool repaintMissed = false;  // a repaint was due after the last write and did not come
};

// One fund cycle of the program, from StartFundRefresh until the list has painted its last row.
CycleRun ProgramFundCycle(QtServices& services, int rows) {
    Fill(services, kFunds, rows, "000961");
    g_watch.view = ListView(kFunds);
    g_watch.view->scrollToBottom();
    SettleFor(200);  // the filled list is painted before the cycle starts
    g_watch.filled.assign(static_cast<std::size_t>(rows), 0);
    g_watch.filledCount = 0;
    g_watch.completeNs = 0;
    g_watch.paintedNs = 0;
    g_watch.paintSeen = false;
    g_watch.changedInView = false;
    g_watch.nothingToRepaint = false;
    QAbstractItemModel* model = g_watch.view->model();
    const QMetaObject::Connection watching = QObject::connect(
        model, &QAbstractItemModel::dataChanged,
        [model, rows](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            QTableView* view = g_watch.view;
            const int firstInView = view->rowAt(0);
            int lastInView = view->rowAt(view->viewport()->height() - 1);
            if (lastInView < 0) lastInView = model->rowCount() - 1;
            if (firstInView >= 0 && topLeft.row() <= lastInView &&
                bottomRight.row() >= firstInView) {
                g_watch.changedInView = true;
            }
            for (int row = topLeft.row(); row <= bottomRight.row() && row < rows; ++row) {
                char& filled = g_watch.filled[static_cast<std::size_t>(row)];
                if (filled == 0 && !model->index(row, 4).data().toString().isEmpty()) {
                    filled = 1;
                    if (++g_watch.filledCount == rows) {
                        g_watch.nothingToRepaint = !g_watch.changedInView;
                        g_watch.completeNs = MonotonicNs();
                    }
                }
            }
        });

    StallProbe probe;
    g_trace.Reset();
    CycleRun run;
    const double cpu = ProcessCpuMs();
    const double system = ProcessSystemMs();
    const long long window = ThreadCpuNs();
    const long long t0 = MonotonicNs();
    probe.Start();
    StartFundCycle(services);
    // With nothing left to repaint the cycle ends at its last write. A repaint due that never
    // comes ends the wait after a second, counted as a run without a repaint.
    RunUntil([] {
        const long long complete = g_watch.completeNs;
        return g_watch.paintedNs != 0 || (complete != 0 && g_watch.nothingToRepaint) ||
               (complete != 0 && MonotonicNs() - complete > 1000 * 1000000LL);
    });
    run.stallMs = probe.StopMs();
    run.waitsNs = probe.WaitsNs();
    run.painted = g_watch.paintedNs != 0;
    run.repaintMissed = !run.painted && !g_watch.nothingToRepaint;
    const long long end = run.painted ? g_watch.paintedNs.load() : g_watch.completeNs.load();
    run.ms = static_cast<double>(end - t0) / 1e6;
    run.cpuMs = ProcessCpuMs() - cpu;
    run.systemMs = ProcessSystemMs() - system;
    run.windowMs = static_cast<double>(ThreadCpuNs() - window) / 1e6;
    QObject::disconnect(watching);
    g_watch.view = nullptr;
    if (std::getenv("STALL_TRACE") != nullptr) {
        std::printf(
            "# stall %.1f at %.1f ms; longest event %.1f ms (%s, %.1f ms on the CPU) at %.1f ms; "
            "longest gap %.1f ms at %.1f ms after %s\n",
            run.stallMs, (probe.WorstAt() - t0) / 1e6, g_trace.longestNs / 1e6,
            g_trace.longestWhat.c_str(), g_trace.longestCpuNs / 1e6, (g_trace.longestAt - t0) / 1e6,
            g_trace.gapNs / 1e6, (g_trace.gapAt - t0) / 1e6, g_trace.gapAfter.c_str());
    }
    WaitForQuiet();
    return run;
}

// The floor: the same probe while the window is idle and the admitting reference cycle runs on
// another thread. Also the reference's time and the process's CPU time meanwhile.
CycleRun FloorRun(int rows) {
    CycleRun run;
    StallProbe probe;
    const double cpu = ProcessCpuMs();
    const double system = ProcessSystemMs();
    const long long window = ThreadCpuNs();
    probe.Start();
    std::atomic<bool> done{false};
    std::thread reference([&] {
        run.ms = AdmittingCycle(FundJobs(rows, "000961"), kMaxHostConnections).ms;
        done = true;
    });
    RunUntil([&] { return done.load(); });
    reference.join();
    run.stallMs = probe.StopMs();
    run.waitsNs = probe.WaitsNs();
    run.cpuMs = ProcessCpuMs() - cpu;
    run.systemMs = ProcessSystemMs() - system;
    run.windowMs = static_cast<double>(ThreadCpuNs() - window) / 1e6;
    SettleFor(300);
    return run;
}

// Child modes ------------------------------------------------------------------------------------

// BENCH_SMAPS names a file that gets the process's mappings (/proc/self/smaps) at rest: what
// each library, heap and stack holds, to compare with the window reference's.
void CopySmaps(const char* suffix = "") {
    const char* target = std::getenv("BENCH_SMAPS");
    if (target == nullptr) return;
    std::ifstream in("/proc/self/smaps", std::ios::binary);
    std::ofstream(std::string(target) + suffix, std::ios::binary) << in.rdbuf();
}

void PrintMemoryAfter(int milliseconds) {
    QTimer::singleShot(milliseconds, [] {
        CopySmaps();
        std::printf("rss_kb=%ld\npeak_kb=%ld\n", StatusKb("VmRSS:"), StatusKb("VmHWM:"));
        std::fflush(nullptr);
        std::_Exit(0);
    });
}

// The first paint of the main window: once the event that painted it has returned (the timer
// below runs after it), its pixels have gone to the X server. Prints paint_ns (CLOCK_MONOTONIC)
// and ends the process there, or prints the memory 1 s later and ends then.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* window, bool exitAtPaint)
        : m_window(window), m_exitAtPaint(exitAtPaint) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == m_window) {
            m_seen = true;
            QTimer::singleShot(0, [this] { Painted(); });
        }
        return false;
    }

private:
    void Painted() const {
        std::printf("paint_ns=%lld\n", MonotonicNs());
        std::fflush(nullptr);
        if (m_exitAtPaint) std::_Exit(0);
        PrintMemoryAfter(1000);
    }
    QWidget* m_window;
    bool m_exitAtPaint;
    bool m_seen = false;
};

// The real program's start-up with saved lists, to its main window's first paint (`paint-exit`)
// or to its memory 1 s after that (`rest`).
int ProgramStartup(int argc, char** argv, const char* directory, bool exitAtPaint) {
    ProgramOptions options;
    options.runDirectory = GbkText(directory);
    options.afterStart = [exitAtPaint](QtServices&) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != QLatin1String("MainWindow")) continue;
            qApp->installEventFilter(new FirstPaintWatch(window, exitAtPaint));
        }
    };
    return RunProgram(argc, argv, options);
}

// One fund cycle of `rows` rows against the simulator without latency, or none (`cycle` 0):
// run under callgrind, the difference of the two is the cycle's instructions.
int CycleInstructions(int argc, char** argv, const char* directory, int rows, bool cycle) {
    PrepareFastRequests();
    QApplication app(argc, argv);
    MainWindowUnderTest window(directory);
    Fill(window.services, kFunds, rows, "000961");
    SettleHere(300);
    if (cycle) {
        // The end is seen from the model's own signals: polling the list would add its own
        // instructions, more of them the longer the cycle takes.
        QAbstractItemModel* model = ListView(kFunds)->model();
        std::vector<char> filled(static_cast<std::size_t>(rows), 0);
        int filledCount = 0;
        QEventLoop loop;
        QObject::connect(model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                                 if (row >= rows || filled[static_cast<std::size_t>(row)] != 0 ||
                                     model->index(row, 4).data().toString().isEmpty()) {
                                     continue;
                                 }
                                 filled[static_cast<std::size_t>(row)] = 1;
                                 if (++filledCount == rows) loop.quit();
                             }
                         });
        StartFundCycle(window.services);
        loop.exec();
    }
    WaitForQuiet();
    std::fflush(nullptr);
    std::_Exit(0);
}

// The admitting reference's cycle of `rows` fund rows on a thread of its own, or none (`cycle`
// 0), against the simulator without latency: under callgrind, the reference's instructions per
// request, counted as the program's are.
int ReferenceInstructions(int rows, bool cycle) {
    PrepareFastRequests();
    const auto jobs = FundJobs(rows, "000961");
    std::thread reference([&] {
        if (cycle) (void)AdmittingCycle(jobs, kMaxHostConnections);
    });
    reference.join();
    std::fflush(nullptr);
    std::_Exit(0);
}

// Ten fund cycles of `rows` rows against the simulator without latency: RSS before the first,
// the peak after the first, and RSS 1 s after the last.
int FundMemory(int argc, char** argv, const char* directory, int rows) {
    PrepareFastRequests();
    QApplication app(argc, argv);
    MainWindowUnderTest window(directory);
    Fill(window.services, kFunds, rows, "000961");
    SettleHere(500);
    CopySmaps((".before" + std::to_string(rows)).c_str());
    std::printf("before_kb=%ld\n", StatusKb("VmRSS:"));
    if (std::getenv("BENCH_MALLOC_INFO") != nullptr) malloc_info(0, stderr);
    int fewestFilled = rows;  // rows whose estimate the program wrote, in the worst cycle
    for (int cycle = 1; cycle <= 10; ++cycle) {
        for (int row = 0; row < rows; ++row) window.services.SetCellText(kFunds, row, 4, "");
        StartFundCycle(window.services);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        RunUntilHere([&] {
            return ColumnFilled(window.services, kFunds, 4) ||
                   std::chrono::steady_clock::now() > deadline;
        });
        WaitForQuiet();
        int filled = 0;
        for (int row = 0; row < rows; ++row) {
            if (!window.services.CellText(kFunds, row, 4).empty()) ++filled;
        }
        fewestFilled = std::min(fewestFilled, filled);
        if (cycle == 1) std::printf("peak_kb=%ld\n", StatusKb("VmHWM:"));
        std::printf("held_kb_%d=%ld\n", cycle, StatusKb("VmRSS:"));
    }
    SettleHere(1000);
    const struct mallinfo2 heap = mallinfo2();
    CopySmaps((".after" + std::to_string(rows)).c_str());
    std::printf("filled=%d\n", fewestFilled);
    std::printf("after_kb=%ld\nin_use_kb=%zu\nfree_kb=%zu\n", StatusKb("VmRSS:"),
                (heap.uordblks + heap.hblkhd) / 1024, heap.fordblks / 1024);
    if (std::getenv("BENCH_MALLOC_INFO") != nullptr) malloc_info(0, stderr);
    std::fflush(nullptr);
    std::_Exit(0);
}

// Ten cycles of ten rows whose pages pass the body cap: RSS held after each cycle.
int CappedMemory(int argc, char** argv, const char* directory) {
    PrepareFastRequests();
    WebLimits limits = CurrentWebLimits();
    limits.maxBodyBytes = kCap;
    SetWebLimits(limits);
    QApplication app(argc, argv);
    MainWindowUnderTest window(directory);
    for (int cycle = 1; cycle <= 10; ++cycle) {
        Fill(window.services, kFunds, 10, kHugeCode);
        StartFundCycle(window.services);
        RunUntil([&] { return ColumnFilled(window.services, kFunds, 4); });
        SettleFor(300);
        std::printf("held_kb_%d=%ld\n", cycle, StatusKb("VmRSS:"));
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

// Parent side -----------------------------------------------------------------------------------

struct ChildRun {
    std::map<std::string, std::string> values;  // its `name=value` lines
    double mappedMs = -1;                       // exec to its window mapped, when watched
    long long startedNs = 0;                    // CLOCK_MONOTONIC just before the fork
};

// Runs this program in a mode, or with `program` another program. With `watch` (opened before),
// also times the child's first window to its MapNotify.
ChildRun RunChild(const std::vector<std::string>& arguments, XMapWatch* watch = nullptr,
                  const std::string& program = "/proc/self/exe") {
    ChildRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    const long long started = MonotonicNs();
    run.startedNs = started;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        std::vector<char*> argv;
        std::string self = program;
        argv.push_back(self.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    if (watch != nullptr) {
        const long long mapped = watch->WaitForMap(child, 20000);
        if (mapped != 0) run.mappedMs = static_cast<double>(mapped - started) / 1e6;
    }
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output.append(buffer, got);
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end == std::string::npos ? end : end - at);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            run.values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return run;
}

double Number(const std::map<std::string, std::string>& values, const std::string& name) {
    const auto found = values.find(name);
    return found == values.end() ? -1.0 : std::atof(found->second.c_str());
}

void WriteSavedLists(const std::string& directory) {
    std::ofstream(directory + "/pz1.ini", std::ios::binary) << "gx=0|";
    std::string funds;
    std::string stocks;
    for (int i = 1; i <= 1000; ++i) {
        funds += "id:" + std::to_string(i) + GbkFromUtf8("基金名：") + "N" + std::to_string(i) +
                 GbkFromUtf8("基金代码：") + "000961\r\n";
        stocks += "id:" + std::to_string(i) + GbkFromUtf8("股票名：") + "S" + std::to_string(i) +
                  GbkFromUtf8("股票代码：") + "600050\r\n";
    }
    std::ofstream(directory + "/pz.ini", std::ios::binary) << funds;
    std::ofstream(directory + "/gp.ini", std::ios::binary) << stocks;
}

pid_t StartSimulator(int port, int latency) {
    const pid_t simulator = fork();
    if (simulator == 0) {
        if (const char* nice = std::getenv("SIM_NICE")) (void)!::nice(std::atoi(nice));
        // Its closing line (requests, CPU per request) goes to standard error, beside ours.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execl(QINGHE_QUOTE_SIM, QINGHE_QUOTE_SIM, "--port", std::to_string(port).c_str(),
              "--latency", std::to_string(latency).c_str(), "--huge-bytes",
              std::to_string(kHugePage).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return simulator;
}

void StopProcess(pid_t process) {
    if (process <= 0) return;
    kill(process, SIGTERM);
    waitpid(process, nullptr, 0);
}

double Percentile99Ms(std::vector<long long> waitsNs) {
    if (waitsNs.empty()) return -1;
    std::sort(waitsNs.begin(), waitsNs.end());
    return static_cast<double>(waitsNs[(waitsNs.size() - 1) * 99 / 100]) / 1e6;
}

double MaxMs(const std::vector<long long>& waitsNs) {
    return waitsNs.empty()
               ? -1.0
               : static_cast<double>(*std::max_element(waitsNs.begin(), waitsNs.end())) / 1e6;
}

// The fund cycle figures of one list size; `twoHosts`: valuations and estimates on two hosts.
void FundCycles(QtServices& services, int rows, bool twoHosts) {
    std::vector<double> capped, uncapped, programMs, programCpu, floorCpu, programSystem,
        floorSystem, programWindow, floorWindow;
    std::vector<long long> stalls, floors;  // every wait of every run
    int unpainted = 0;
    int missed = 0;
    const int runs = rows >= 1000 && !twoHosts ? kCpuRuns : kRuns;
    for (int run = 0; run < runs; ++run) {
        const CycleRun floor = FloorRun(rows);
        const CycleRun program = ProgramFundCycle(services, rows);
        if (!twoHosts) uncapped.push_back(ReferenceFundCycle(rows, "000961", 0).ms);
        capped.push_back(floor.ms);
        floors.insert(floors.end(), floor.waitsNs.begin(), floor.waitsNs.end());
        floorCpu.push_back(floor.cpuMs);
        floorSystem.push_back(floor.systemMs);
        floorWindow.push_back(floor.windowMs);
        programMs.push_back(program.ms);
        stalls.insert(stalls.end(), program.waitsNs.begin(), program.waitsNs.end());
        programCpu.push_back(program.cpuMs);
        programSystem.push_back(program.systemMs);
        programWindow.push_back(program.windowMs);
        if (!program.painted) ++unpainted;
        if (program.repaintMissed) ++missed;
    }
    const std::string name = "fund" + std::to_string(rows) + (twoHosts ? "_twohost" : "_capped");
    std::printf("%s_cycle_ratio=%.2f\n", name.c_str(), Median(programMs) / Median(capped));
    std::printf(
        "# %s cycle: program %.0f ms (max %.0f), admitting reference %.0f ms with at most %d "
        "requests per host in flight; %d of %d runs ended at the last write with nothing left to "
        "repaint, %d waited a second for a repaint that did not come\n",
        name.c_str(), Median(programMs), *std::max_element(programMs.begin(), programMs.end()),
        Median(capped), kMaxHostConnections, unpainted - missed, runs, missed);
    if (twoHosts) return;
    const std::string size = "fund" + std::to_string(rows);
    std::printf("%s_uncapped_cycle_ratio=%.2f\n", size.c_str(),
                Median(programMs) / Median(uncapped));
    std::printf("# %s reference with every request added at once, no limit: %.0f ms\n",
                size.c_str(), Median(uncapped));
    if (rows < 1000) return;
    std::printf("%s_stall_max_ms=%.1f\n", size.c_str(), MaxMs(stalls));
    std::printf("%s_stall_p99_ms=%.1f\n", size.c_str(), Percentile99Ms(stalls));
    std::printf("%s_floor_max_ms=%.1f\n", size.c_str(), MaxMs(floors));
    std::printf("%s_floor_p99_ms=%.1f\n", size.c_str(), Percentile99Ms(floors));
    // Each program run against the floor run just before it: the machine's speed drifts over
    // minutes (a virtual machine's shared cores), and a pair sees the same machine.
    std::vector<double> pairRatios;
    std::string pairs;
    for (std::size_t i = 0; i < programCpu.size() && i < floorCpu.size(); ++i) {
        pairRatios.push_back(programCpu[i] / floorCpu[i]);
        pairs += (pairs.empty() ? "" : " ") + std::to_string(pairRatios.back()).substr(0, 4);
    }
    std::printf("%s_cpu_ratio=%.2f\n", size.c_str(), Median(pairRatios));
    std::printf("# %s CPU of each run ÷ its floor run's: %s; median ÷ median %.2f\n", size.c_str(),
                pairs.c_str(), Median(programCpu) / Median(floorCpu));
    std::printf(
        "# %s CPU: program's cycle %.0f ms (%.0f in the kernel, %.0f on the window's thread), "
        "admitting reference beside the idle window %.0f ms (%.0f, %.0f) (process, medians); "
        "stalls over %zu probes, floor over %zu\n",
        size.c_str(), Median(programCpu), Median(programSystem), Median(programWindow),
        Median(floorCpu), Median(floorSystem), Median(floorWindow), stalls.size(), floors.size());
}

double Stat(const std::map<std::string, double>& stats, const char* name) {
    const auto found = stats.find(name);
    return found == stats.end() ? -1.0 : found->second;
}

// Instructions a child executes, counted by callgrind (the figure holds on a busy machine),
// on its first thread and on all the others; -1 without valgrind.
struct InstructionCount {
    double main = -1;
    double others = 0;
    [[nodiscard]] double Total() const { return main < 0 ? -1 : main + others; }
};

InstructionCount CountInstructions(const std::vector<std::string>& command,
                                   const std::string& directory) {
    static int counted = 0;  // numbers the files kept for callgrind_annotate
    InstructionCount count;
    if (!std::filesystem::exists(kValgrind)) return count;
    const std::string output = directory + "/callgrind.out";
    std::vector<std::string> arguments = {"--tool=callgrind", "-q", "--separate-threads=yes",
                                          "--callgrind-out-file=" + output};
    arguments.insert(arguments.end(), command.begin(), command.end());
    (void)RunChild(arguments, nullptr, kValgrind);
    // One file per thread: output-01 for the first thread, -02 and on for the others.
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("callgrind.out", 0) != 0) continue;
        std::ifstream file(entry.path());
        std::string line;
        double total = 0;
        while (std::getline(file, line)) {
            if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
                total = std::atof(line.c_str() + line.find(':') + 1);
            }
        }
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, "-01") == 0) {
            count.main = total;
        } else {
            count.others += total;
        }
        if (const char* keep = std::getenv("BENCH_CALLGRIND_DIR"); keep != nullptr) {
            const auto kept = std::filesystem::path(keep) / (std::to_string(counted) + "-" + name);
            std::filesystem::copy_file(entry.path(), kept,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::filesystem::remove(entry.path());
    }
    ++counted;
    return count;
}

double Instructions(const std::vector<std::string>& command, const std::string& directory) {
    return CountInstructions(command, directory).Total();
}

std::string SelfPath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

double PaintMs(const ChildRun& run) {
    const double paint = Number(run.values, "paint_ns");
    return paint < 0 ? -1.0 : (paint - static_cast<double>(run.startedNs)) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc >= 4 && std::strcmp(argv[1], "--startup-child") == 0)
        return ProgramStartup(1, argv, argv[2], std::strcmp(argv[3], "paint-exit") == 0);
    if (argc >= 4 && std::strcmp(argv[1], "--fund-memory") == 0)
        return FundMemory(1, argv, argv[2], std::atoi(argv[3]));
    if (argc >= 5 && std::strcmp(argv[1], "--cycle-instructions") == 0)
        return CycleInstructions(1, argv, argv[2], std::atoi(argv[3]), std::atoi(argv[4]) != 0);
    if (argc >= 4 && std::strcmp(argv[1], "--reference-instructions") == 0)
        return ReferenceInstructions(std::atoi(argv[2]), std::atoi(argv[3]) != 0);
    if (argc >= 3 && std::strcmp(argv[1], "--capped") == 0) return CappedMemory(1, argv, argv[2]);
    // Only one part's figures, for quick comparisons while tuning.
    int onlyFundRows = 0;
    if (argc >= 2 && std::strcmp(argv[1], "--fund100") == 0) onlyFundRows = 100;
    if (argc >= 2 && std::strcmp(argv[1], "--fund1000") == 0) onlyFundRows = 1000;
    const bool onlyMemory = argc >= 2 && std::strcmp(argv[1], "--memory") == 0;
    const bool onlyStartup = argc >= 2 && std::strcmp(argv[1], "--startup") == 0;
    const bool onlyInstructions = argc >= 2 && std::strcmp(argv[1], "--instructions") == 0;
    const bool everything = onlyFundRows == 0 && !onlyMemory && !onlyStartup && !onlyInstructions;
    if (!everything) argc = 1;

    std::string display;
    pid_t server = -1;
    if (const char* given = std::getenv("BENCH_DISPLAY")) {
        display = given;
    } else if ((server = StartVirtualDisplay(&display)) < 0) {
        std::fprintf(stderr, "refresh_bench: cannot start Xvfb (apt-get install xvfb)\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    char runDirectory[] = "/tmp/refresh-bench-XXXXXX";
    if (mkdtemp(runDirectory) == nullptr) return 1;
    setenv("XDG_RUNTIME_DIR", runDirectory, 1);

    const int latency = EnvironmentNumber("BENCH_LATENCY", 20);
    const pid_t simulators[] = {StartSimulator(kCyclePort, latency), StartSimulator(kFastPort, 0),
                                StartSimulator(kSecondHostPort, latency)};
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("# display %s, %d ms per request, at most %d connections per host; load %s\n",
                display.c_str(), latency, kMaxHostConnections, LoadAverage().c_str());

    if (everything || onlyFundRows > 0) {
        InitWebAccess();
        InitCurl();  // the references use curl directly; the program makes it at its first handle
        UseSimulator(kCyclePort);
        TracingApplication app(argc, argv);
        MainWindowUnderTest window(runDirectory);
        QtServices& services = window.services;
        SettleFor(500);
        for (const int rows :
             onlyFundRows > 0 ? std::vector<int>{onlyFundRows} : std::vector<int>{100, 1000}) {
            FundCycles(services, rows, false);
            std::printf("# load %s\n", LoadAverage().c_str());
        }
        if (onlyFundRows != 100) {
            UseTwoHosts();
            FundCycles(services, 1000, true);
            std::printf("# load %s\n", LoadAverage().c_str());
            UseSimulator(kCyclePort);
        }
        Fill(services, kFunds, 0, "");
        if (everything) {
            std::vector<double> program, reference;
            for (int run = 0; run < kRuns; ++run) {
                reference.push_back(ReferenceStockCycle(100, "600050").ms);
                Fill(services, kStocks, 100, "600050");
                SettleFor(200);
                StartStockCycle(services);
                program.push_back(RunUntil([&] { return ColumnFilled(services, kStocks, 3); }));
                Fill(services, kStocks, 0, "");
                WaitForQuiet();
            }
            std::printf("stock100_cycle_ratio=%.2f\n", Median(program) / Median(reference));
            std::printf(
                "# stock100 cycle: program %.0f ms, admitting reference %.0f ms (medians); load "
                "%s\n",
                Median(program), Median(reference), LoadAverage().c_str());
        }
    }

    if (everything || onlyInstructions) {
        // The same 1000 rows with and without a cycle: the difference is the cycle's cost. The
        // requests run on other threads than the window's; the window's share (repaints and
        // model updates) follows the cycle's length, and so the machine's load.
        const auto with = CountInstructions(
            {SelfPath(), "--cycle-instructions", runDirectory, "1000", "1"}, runDirectory);
        const auto without = CountInstructions(
            {SelfPath(), "--cycle-instructions", runDirectory, "1000", "0"}, runDirectory);
        const auto reference =
            CountInstructions({SelfPath(), "--reference-instructions", "1000", "1"}, runDirectory);
        const auto referenceWithout =
            CountInstructions({SelfPath(), "--reference-instructions", "1000", "0"}, runDirectory);
        const double referencePerRequest = (reference.others - referenceWithout.others) / 2000;
        std::printf("request_instr=%.0f\n", (with.others - without.others) / 2000);
        std::printf("request_instr_ratio=%.2f\n",
                    (with.others - without.others) / 2000 / referencePerRequest);
        std::printf(
            "cycle_instr_ratio=%.2f\n",
            (with.others - without.others + with.main - without.main) / 2000 / referencePerRequest);
        std::printf(
            "# a 1000-row cycle: %.1f M instructions on the request threads, %.1f M on the "
            "window's thread; the admitting reference %.1f M (callgrind)\n",
            (with.others - without.others) / 1e6, (with.main - without.main) / 1e6,
            referencePerRequest * 2000 / 1e6);
    }

    if (everything || onlyMemory) {
        const auto reference = RunChild({"rest"}, nullptr, QINGHE_WINDOW_REFERENCE);
        for (const int rows : {100, 1000, 5000}) {
            const auto memory = RunChild({"--fund-memory", runDirectory, std::to_string(rows)});
            const double before = Number(memory.values, "before_kb");
            if (rows == 1000) {
                std::printf("fund1000_rss_peak_ratio=%.2f\n",
                            Number(memory.values, "peak_kb") / Number(reference.values, "peak_kb"));
            }
            if (rows == 5000) {
                std::printf("fund5000_filled=%.4f\n", Number(memory.values, "filled") / rows);
            }
            std::printf("fund%d_rss_held10_ratio=%.3f\n", rows,
                        Number(memory.values, "after_kb") / before);
            std::printf(
                "# fund%d memory: before %.1f MB, peak %.1f MB (window reference %.1f MB), after "
                "cycle 1 %.1f MB, after cycle 10 %.1f MB, 1 s later %.1f MB (allocated %.1f MB, "
                "free blocks %.1f MB, resident or not); fewest rows filled by a cycle %.0f\n",
                rows, before / 1024, Number(memory.values, "peak_kb") / 1024,
                Number(reference.values, "peak_kb") / 1024,
                Number(memory.values, "held_kb_1") / 1024,
                Number(memory.values, "held_kb_10") / 1024,
                Number(memory.values, "after_kb") / 1024, Number(memory.values, "in_use_kb") / 1024,
                Number(memory.values, "free_kb") / 1024, Number(memory.values, "filled"));
        }
        std::printf("# load %s\n", LoadAverage().c_str());
    }
    if (everything || onlyStartup || onlyInstructions) {
        WriteSavedLists(runDirectory);
        const double programInstructions =
            Instructions({SelfPath(), "--startup-child", runDirectory, "paint-exit"}, runDirectory);
        const double referenceInstructions =
            Instructions({QINGHE_WINDOW_REFERENCE, "paint-exit"}, runDirectory);
        std::printf("startup_paint_instr_ratio=%.2f\n",
                    programInstructions / referenceInstructions);
        std::printf(
            "# start-up to the first paint: program %.1f M instructions, window reference %.1f M "
            "(callgrind)\n",
            programInstructions / 1e6, referenceInstructions / 1e6);
    }
    if (everything || onlyStartup) {
        std::vector<double> programPaint, referencePaint, programMapped, referenceMapped;
        std::vector<double> programRss, referenceRss;
        const int startupRuns = EnvironmentNumber("BENCH_STARTUP_RUNS", kStartupRuns);
        for (int run = 0; run < startupRuns; ++run) {
            XMapWatch referenceWatch;
            if (!referenceWatch.Open(display)) break;
            const auto reference = RunChild({"rest"}, &referenceWatch, QINGHE_WINDOW_REFERENCE);
            XMapWatch programWatch;
            if (!programWatch.Open(display)) break;
            const auto started = RunChild({"--startup-child", runDirectory, "rest"}, &programWatch);
            referencePaint.push_back(PaintMs(reference));
            programPaint.push_back(PaintMs(started));
            referenceMapped.push_back(reference.mappedMs);
            programMapped.push_back(started.mappedMs);
            referenceRss.push_back(Number(reference.values, "rss_kb"));
            programRss.push_back(Number(started.values, "rss_kb"));
        }
        if (!programPaint.empty()) {
            std::printf("startup_paint_ratio=%.2f\n",
                        Median(programPaint) / Median(referencePaint));
            std::printf("startup_mapped_ratio=%.2f\n",
                        Median(programMapped) / Median(referenceMapped));
            std::printf("rest_rss_ratio=%.2f\n", Median(programRss) / Median(referenceRss));
            std::printf(
                "# start-up: program to first paint %.1f ms, to mapped %.1f ms; window reference "
                "%.1f ms, %.1f ms; at rest: program %.1f MB, window reference %.1f MB (medians "
                "of %d); load %s\n",
                Median(programPaint), Median(programMapped), Median(referencePaint),
                Median(referenceMapped), Median(programRss) / 1024, Median(referenceRss) / 1024,
                startupRuns, LoadAverage().c_str());
        }
    }
    std::filesystem::remove(std::string(runDirectory) + "/pz.ini");
    std::filesystem::remove(std::string(runDirectory) + "/gp.ini");
    if (everything) {
        const auto capped = RunChild({"--capped", runDirectory});
        std::printf("capped_held_mb_cycle2=%.1f\n", Number(capped.values, "held_kb_2") / 1024);
        std::printf("capped_held_mb_cycle10=%.1f\n", Number(capped.values, "held_kb_10") / 1024);
    }

    double simulatorCpuUs = 0;
    double simulatorRequests = 0;
    for (const int port : {kCyclePort, kFastPort, kSecondHostPort}) {
        const auto stats = SimulatorStats(port);
        if (Stat(stats, "cpu_us") < 0) continue;
        simulatorCpuUs += Stat(stats, "cpu_us");
        simulatorRequests += Stat(stats, "requests");
    }
    std::printf("sim_cpu_us_per_request=%.1f\n",
                simulatorRequests > 0 ? simulatorCpuUs / simulatorRequests : -1.0);
    std::printf("# load %s\n", LoadAverage().c_str());

    std::error_code ignored;
    std::filesystem::remove_all(runDirectory, ignored);
    for (const pid_t simulator : simulators) StopProcess(simulator);
    StopProcess(server);
    return 0;
}
