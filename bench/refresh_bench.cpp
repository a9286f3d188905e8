// Refresh cycles of the real program against the quote simulator (a separate process, 200 ms
// per request), each figure as one `name=value` line so that runs can be compared:
//   fund500_cycle_ratio, fund1000_cycle_ratio  program cycle / chained curl multi reference
//   fund500_stall_ms, fund1000_stall_ms         longest wait of an event posted every 2 ms
//   fund1000_rss_peak_ratio                     peak RSS / a minimal Qt window's peak RSS
//   fund1000_rss_held_ratio                     RSS 1 s after the cycle / RSS before it
//   stock100_row_overhead_ratio                 per-row time / a sequential curl loop's
//   startup_ratio                               exec to window shown, 1000 + 1000 saved rows,
//                                               / the minimal window's
//   capped_held_mb_cycle2, capped_held_mb_cycle10  RSS after cycles of pages past the body cap
// Medians of three runs where a figure is cheap enough to repeat. Memory and start-up figures
// come from child processes of this program (a fresh heap each), started with a mode argument.
// Environment: BENCH_HOST names the simulator's host (default 127.0.0.1; a name from /etc/hosts
// exercises look-ups); SIM_NICE runs the simulator at that nice value, so that it competes less
// with the program for the cores, as remote servers would.
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "main_window/main_window.h"
#include "qt/qt_services.h"
#include "quotes/fund_list.h"
#include "quotes/quote_hosts.h"
#include "quotes/quote_source.h"
#include "quotes/stock_list.h"
#include "services/main_window_definition.h"
#include "text/charset.h"
#include "web/web_access.h"

namespace {

constexpr int kLatency = 200;
constexpr int kPort = 18181;
constexpr const char* kHugeCode = "999999";
constexpr std::size_t kHugePage = 12u << 20;  // past the cap below
constexpr std::size_t kCap = 8u << 20;
const Control kFunds = main_window::超级列表框1;
const Control kStocks = main_window::超级列表框2;

long StatusKb(const char* field) {  // a field of /proc/self/status, in kB
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string Host() {
    const char* name = std::getenv("BENCH_HOST");
    return std::string(name != nullptr ? name : "127.0.0.1") + ":" + std::to_string(kPort);
}

void UseSimulator() {
    SetQuoteHosts({Host(), Host(), Host(), Host()});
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
        const bool result = QApplication::notify(receiver, event);
        const long long end = MonotonicNs();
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
};

// Another thread posts an event to the user-interface thread every 2 ms; the longest time one
// of them waited is the longest stall a user would have felt.
class StallProbe {
public:
    void Start() {
        m_longestNs = 0;
        m_running = true;
        m_thread = std::thread([this] {
            while (m_running) {
                const long long posted = MonotonicNs();
                QMetaObject::invokeMethod(
                    &m_receiver,
                    [this, posted] {
                        const long long waited = MonotonicNs() - posted;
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

private:
    QObject m_receiver;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    long long m_longestNs = 0;  // user-interface thread only
    long long m_worstAt = 0;

public:
    long long WorstAt() const { return m_worstAt; }
};

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

CURL* NewHandle(const std::string& url) {
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    return handle;
}

// The reference for a fund cycle: one multi handle, every row's two requests chained.
double ReferenceFundCycle(int rows, const std::string& code) {
    const std::string valuation = GbkToUtf8(QuoteUrl(QuoteSource::FundValuation, code));
    const std::string estimate = GbkToUtf8(QuoteUrl(QuoteSource::FundEstimate, code));
    const auto start = std::chrono::steady_clock::now();
    CURLM* multi = curl_multi_init();
    std::map<CURL*, bool> first;  // true while a row is on its first request
    for (int i = 0; i < rows; ++i) {
        CURL* handle = NewHandle(valuation);
        first[handle] = true;
        curl_multi_add_handle(multi, handle);
    }
    int running = 1;
    while (running > 0 || !first.empty()) {
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* done = message->easy_handle;
            const bool wasFirst = first[done];
            first.erase(done);
            curl_multi_remove_handle(multi, done);
            curl_easy_cleanup(done);
            if (wasFirst) {
                CURL* next = NewHandle(estimate);
                first[next] = false;
                curl_multi_add_handle(multi, next);
            }
        }
        if (!first.empty()) curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        if (first.empty()) break;
    }
    curl_multi_cleanup(multi);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The reference for a stock cycle: the same requests one after the other.
double ReferenceStockCycle(int rows, const std::string& code) {
    const std::string url = GbkToUtf8(QuoteUrl(QuoteSource::StockQuote, code));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        CURL* handle = NewHandle(url);
        curl_easy_perform(handle);
        curl_easy_cleanup(handle);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

struct MainWindowUnderTest {
    explicit MainWindowUnderTest(const std::string& directory) : services(GbkText(directory)) {
        services.Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(services));
        services.SetLastWindowGone([] {});
        (void)services.LoadWindow(Window::MainWindow);
    }
    QtServices services;
};

// One fund cycle of the program: time to the last estimate cell, and the longest stall.
std::pair<double, double> ProgramFundCycle(QtServices& services, int rows) {
    Fill(services, kFunds, rows, "000961");
    StallProbe probe;
    g_trace.Reset();
    const long long t0 = MonotonicNs();
    probe.Start();
    StartFundRefresh(services);
    const double cycle = RunUntil([&] { return ColumnFilled(services, kFunds, 4); });
    const double stall = probe.StopMs();
    if (std::getenv("STALL_TRACE") != nullptr) {
        std::printf(
            "# stall %.1f at %.1f ms; longest event %.1f ms (%s, %.1f ms on the CPU) at %.1f ms; "
            "longest gap %.1f ms at %.1f ms after %s\n",
            stall, (probe.WorstAt() - t0) / 1e6, g_trace.longestNs / 1e6,
            g_trace.longestWhat.c_str(), g_trace.longestCpuNs / 1e6, (g_trace.longestAt - t0) / 1e6,
            g_trace.gapNs / 1e6, (g_trace.gapAt - t0) / 1e6, g_trace.gapAfter.c_str());
    }
    // Let the cycle's threads end before the next run.
    RunUntil([start = std::chrono::steady_clock::now()] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300);
    });
    return {cycle, stall};
}

void SettleFor(int milliseconds) {
    RunUntil([start = std::chrono::steady_clock::now(), milliseconds] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(milliseconds);
    });
}

// Child modes ------------------------------------------------------------------------------------

// A minimal Qt window with a tab container and two lists.
int MinimalWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* tabs = new QTabWidget(&window);
    tabs->addTab(new QTableWidget(0, 5), QStringLiteral("a"));
    tabs->addTab(new QTableWidget(0, 5), QStringLiteral("b"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(tabs);
    window.resize(545, 429);
    window.show();
    std::printf("shown_ns=%lld\n", MonotonicNs());
    SettleFor(300);
    std::printf("peak_kb=%ld\n", StatusKb("VmHWM:"));
    std::fflush(nullptr);
    std::_Exit(0);
}

// The real program's start-up with saved lists, up to its window being shown.
int ProgramStartup(int argc, char** argv, const char* directory) {
    ProgramOptions options;
    options.runDirectory = GbkText(directory);
    options.afterStart = [](QtServices&) {
        std::printf("shown_ns=%lld\n", MonotonicNs());
        std::fflush(nullptr);
        std::_Exit(0);
    };
    return RunProgram(argc, argv, options);
}

// A 1000-row fund cycle: RSS before, peak, and 1 s after.
int FundMemory(int argc, char** argv, const char* directory) {
    InitWebAccess();
    UseSimulator();
    QApplication app(argc, argv);
    MainWindowUnderTest window(directory);
    Fill(window.services, kFunds, 1000, "000961");
    SettleFor(500);
    std::printf("before_kb=%ld\n", StatusKb("VmRSS:"));
    StartFundRefresh(window.services);
    RunUntil([&] { return ColumnFilled(window.services, kFunds, 4); });
    SettleFor(1000);
    std::printf("peak_kb=%ld\nafter_kb=%ld\n", StatusKb("VmHWM:"), StatusKb("VmRSS:"));
    std::fflush(nullptr);
    std::_Exit(0);
}

// Ten cycles of ten rows whose pages pass the body cap: RSS held after each cycle.
int CappedMemory(int argc, char** argv, const char* directory) {
    InitWebAccess();
    UseSimulator();
    WebLimits limits = CurrentWebLimits();
    limits.maxBodyBytes = kCap;
    SetWebLimits(limits);
    QApplication app(argc, argv);
    MainWindowUnderTest window(directory);
    for (int cycle = 1; cycle <= 10; ++cycle) {
        Fill(window.services, kFunds, 10, kHugeCode);
        StartFundRefresh(window.services);
        RunUntil([&] { return ColumnFilled(window.services, kFunds, 4); });
        SettleFor(300);
        std::printf("held_kb_%d=%ld\n", cycle, StatusKb("VmRSS:"));
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

// Parent side -----------------------------------------------------------------------------------

// Runs this program in a mode; returns its `name=value` lines and the time just before the fork.
std::map<std::string, std::string> RunChild(const std::vector<std::string>& arguments,
                                            long long* startedNs = nullptr) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    if (startedNs != nullptr) *startedNs = MonotonicNs();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        std::vector<char*> argv;
        std::string self = "/proc/self/exe";
        argv.push_back(self.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output.append(buffer, got);
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    std::map<std::string, std::string> values;
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end == std::string::npos ? end : end - at);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return values;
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

double StartupMs(const std::vector<std::string>& arguments) {
    long long started = 0;
    const auto values = RunChild(arguments, &started);
    return (Number(values, "shown_ns") - static_cast<double>(started)) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && std::strcmp(argv[1], "--minimal") == 0) return MinimalWindow(1, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--startup") == 0)
        return ProgramStartup(1, argv, argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "--fund-memory") == 0)
        return FundMemory(1, argv, argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "--capped") == 0) return CappedMemory(1, argv, argv[2]);
    // Only one fund size's figures, for quick comparisons while tuning.
    int onlyFundRows = 0;  // --fund500 or --fund1000
    if (argc >= 2 && std::strcmp(argv[1], "--fund500") == 0) onlyFundRows = 500;
    if (argc >= 2 && std::strcmp(argv[1], "--fund1000") == 0) onlyFundRows = 1000;
    if (onlyFundRows > 0) argc = 1;

    const pid_t simulator = fork();
    if (simulator == 0) {
        if (const char* nice = std::getenv("SIM_NICE")) (void)!::nice(std::atoi(nice));
        execl(QINGHE_QUOTE_SIM, QINGHE_QUOTE_SIM, "--port", std::to_string(kPort).c_str(),
              "--latency", std::to_string(kLatency).c_str(), "--threads", "1200", "--huge-bytes",
              std::to_string(kHugePage).c_str(), nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    char runDirectory[] = "/tmp/refresh-bench-XXXXXX";
    if (mkdtemp(runDirectory) == nullptr) return 1;

    {
        InitWebAccess();
        UseSimulator();
        TracingApplication app(argc, argv);
        MainWindowUnderTest window(runDirectory);
        QtServices& services = window.services;

        for (const int rows :
             onlyFundRows > 0 ? std::vector<int>{onlyFundRows} : std::vector<int>{500, 1000}) {
            std::vector<double> ratios;
            std::vector<double> stalls;
            std::vector<double> references;
            std::vector<double> cycles;
            for (int run = 0; run < 3; ++run) {
                const double reference = ReferenceFundCycle(rows, "000961");
                const auto [cycle, stall] = ProgramFundCycle(services, rows);
                ratios.push_back(cycle / reference);
                stalls.push_back(stall);
                references.push_back(reference);
                cycles.push_back(cycle);
            }
            std::printf("fund%d_cycle_ratio=%.2f\n", rows, Median(ratios));
            std::printf("fund%d_stall_ms=%.1f\n", rows, Median(stalls));
            std::printf("# fund%d cycle: program %.0f ms, reference %.0f ms (medians)\n", rows,
                        Median(cycles), Median(references));
            // What the machine allows: the same probe while the reference cycle loads the
            // simulator from another thread and the user-interface thread has nothing to do.
            std::vector<double> referenceStalls;
            for (int run = 0; run < 3; ++run) {
                StallProbe probe;
                probe.Start();
                std::atomic<bool> done{false};
                std::thread reference([&] {
                    ReferenceFundCycle(rows, "000961");
                    done = true;
                });
                RunUntil([&] { return done.load(); });
                reference.join();
                referenceStalls.push_back(probe.StopMs());
            }
            std::printf("# fund%d stall beside the reference cycle: %.1f ms (median)\n", rows,
                        Median(referenceStalls));
        }
        if (onlyFundRows > 0) {
            kill(simulator, SIGTERM);  // it holds our standard output open
            waitpid(simulator, nullptr, 0);
            return 0;
        }
        Fill(services, kFunds, 0, "");

        const double reference = ReferenceStockCycle(100, "600050");
        Fill(services, kStocks, 100, "600050");
        StartStockRefresh(services);
        const double cycle = RunUntil([&] { return ColumnFilled(services, kStocks, 3); });
        std::printf("stock100_row_overhead_ratio=%.3f\n", cycle / reference);
        Fill(services, kStocks, 0, "");
    }

    const auto minimal = RunChild({"--minimal"});
    const auto fundMemory = RunChild({"--fund-memory", runDirectory});
    std::printf("fund1000_rss_peak_ratio=%.2f\n",
                Number(fundMemory, "peak_kb") / Number(minimal, "peak_kb"));
    std::printf("fund1000_rss_held_ratio=%.2f\n",
                Number(fundMemory, "after_kb") / Number(fundMemory, "before_kb"));
    std::printf(
        "# minimal window peak %.1f MB; fund cycle peak %.1f MB, before %.1f MB, after %.1f MB\n",
        Number(minimal, "peak_kb") / 1024, Number(fundMemory, "peak_kb") / 1024,
        Number(fundMemory, "before_kb") / 1024, Number(fundMemory, "after_kb") / 1024);

    WriteSavedLists(runDirectory);
    std::vector<double> program;
    std::vector<double> bare;
    for (int run = 0; run < 3; ++run) {
        bare.push_back(StartupMs({"--minimal"}));
        program.push_back(StartupMs({"--startup", runDirectory}));
    }
    std::printf("startup_ratio=%.2f\n", Median(program) / Median(bare));
    std::printf("# start-up: program %.1f ms, minimal window %.1f ms\n", Median(program),
                Median(bare));

    std::filesystem::remove(std::string(runDirectory) + "/pz.ini");
    std::filesystem::remove(std::string(runDirectory) + "/gp.ini");
    const auto capped = RunChild({"--capped", runDirectory});
    std::printf("capped_held_mb_cycle2=%.1f\n", Number(capped, "held_kb_2") / 1024);
    std::printf("capped_held_mb_cycle10=%.1f\n", Number(capped, "held_kb_10") / 1024);

    std::error_code ignored;
    std::filesystem::remove_all(runDirectory, ignored);
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
    return 0;
}
