// Refresh cycles of the real program against the quote simulator (a separate process, 200 ms
// per request): how close a fund cycle comes to the two-request floor, how long the
// user-interface thread stalls meanwhile, the per-row overhead of a stock cycle, and the peak
// threads and memory of a 1000-row fund cycle.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "quotes/fund_list.h"
#include "quotes/quote_hosts.h"
#include "quotes/stock_list.h"
#include "quotes/watch_list_file.h"
#include "shell/main_window.h"
#include "shell/main_window_definition.h"
#include "shell/qt_services.h"
#include "text/charset.h"
#include "web/web_access.h"

namespace {

constexpr int kLatency = 200;
constexpr int kPort = 18181;
constexpr int kFundRows = 500;

long StatusField(const char* field) {  // from /proc/self/status, in its own unit
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

struct Probe {
    // A 1 ms timer on the user-interface thread: the longest gap between its ticks is the
    // longest time the thread could not handle an event.
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestStall = 0;
    long peakThreads = 0;

    Probe() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longestStall = std::max(longestStall, now - last - 1);
            last = now;
            peakThreads = std::max(peakThreads, StatusField("Threads:"));
        });
    }
    void Start() {
        clock.start();
        last = 0;
        longestStall = 0;
        timer.start(1);
    }
};

void Fill(QtServices& services, Control list, int rows, const char* code) {
    while (services.RowCount(list) > 0) services.DeleteRow(list, 0);
    for (int i = 0; i < rows; ++i) {
        services.AppendRow(list);
        services.SetCellText(list, i, 2, code);
    }
}

// Runs the event loop until `done` holds (checked every 5 ms); returns the milliseconds it took.
template <typename Done>
qint64 RunUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(5);
    loop.exec();
    return clock.elapsed();
}

bool ColumnFilled(QtServices& services, Control list, int column) {
    const int rows = services.RowCount(list);
    for (int i = 0; i < rows; ++i) {
        if (services.CellText(list, i, column).empty()) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const pid_t simulator = fork();
    if (simulator == 0) {
        execl(QINGHE_QUOTE_SIM, QINGHE_QUOTE_SIM, "--port", std::to_string(kPort).c_str(),
              "--latency", std::to_string(kLatency).c_str(), "--threads", "1200", nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string host = "127.0.0.1:" + std::to_string(kPort);
    SetQuoteHosts({host, host, host, host});

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InitWebAccess();
    QApplication app(argc, argv);
    char runDirectory[] = "/tmp/refresh-bench-XXXXXX";
    if (mkdtemp(runDirectory) == nullptr) return 1;
    QtServices services{GbkText(runDirectory)};
    services.Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(services));
    services.SetLastWindowGone([] {});
    const Control funds = main_window::超级列表框1;
    const Control stocks = main_window::超级列表框2;
    if (!services.LoadWindow(Window::MainWindow)) return 1;
    Probe probe;
    std::printf("baseline RSS:          %.1f MB\n", static_cast<double>(StatusField("VmRSS:")) / 1024.0);

    Fill(services, funds, kFundRows, "000961");
    probe.Start();
    StartFundRefresh(services);
    const qint64 fundCycle = RunUntil([&] { return ColumnFilled(services, funds, 4); });
    std::printf("fund cycle, %d rows:  %lld ms = %.2f x latency (goal <= 2.5; floor 2)\n",
                kFundRows, static_cast<long long>(fundCycle), static_cast<double>(fundCycle) / kLatency);
    std::printf("longest UI stall:      %lld ms (goal < 16)\n",
                static_cast<long long>(probe.longestStall));

    Fill(services, stocks, 50, "600050");
    probe.Start();
    StartStockRefresh(services);
    const qint64 stockCycle = RunUntil([&] { return ColumnFilled(services, stocks, 3); });
    std::printf("stock cycle, 50 rows:  %lld ms, %.2f ms per row over the latency (goal <= 1)\n",
                static_cast<long long>(stockCycle),
                (static_cast<double>(stockCycle) - 50.0 * kLatency) / 50.0);
    std::printf("longest UI stall:      %lld ms (goal < 16)\n",
                static_cast<long long>(probe.longestStall));

    Fill(services, funds, 1000, "000961");
    probe.peakThreads = 0;
    probe.Start();
    StartFundRefresh(services);
    const qint64 bigCycle = RunUntil([&] { return ColumnFilled(services, funds, 4); });
    std::printf("fund cycle, 1000 rows: %lld ms, peak %ld threads, peak RSS %.1f MB (goal < 60)\n",
                static_cast<long long>(bigCycle), probe.peakThreads,
                static_cast<double>(StatusField("VmHWM:")) / 1024.0);

    // A watch file of 100 000 lines, loaded into the real list and saved again.
    Fill(services, funds, 0, "");
    {
        std::string many;
        const GbkText line = "id:1" + GbkFromUtf8("基金名：") + "N" + GbkFromUtf8("基金代码：") + "000961\r\n";
        for (int i = 0; i < 100000; ++i) many += line;
        std::ofstream(GbkToUtf8(WatchFilePath(services, WatchFile::FundWatchFile)), std::ios::binary)
            << many;
        QElapsedTimer clock;
        clock.start();
        LoadWatchList(services, WatchFile::FundWatchFile);
        const qint64 load = clock.restart();
        SaveWatchList(services, WatchFile::FundWatchFile);
        std::printf("watch file, 100000 lines: load %lld ms, save %lld ms (goal: load well under 1 s)\n",
                    static_cast<long long>(load), static_cast<long long>(clock.elapsed()));
    }

    std::error_code ignored;
    std::filesystem::remove_all(runDirectory, ignored);
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
    services.Shutdown();
    std::fflush(nullptr);
    std::_Exit(0);
}
