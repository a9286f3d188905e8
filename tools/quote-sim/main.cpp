// quote-sim: the quote services on 127.0.0.1, for the demo and the benchmarks.
//   quote-sim [--port N] [--latency MS] [--notice-version V] [--huge-bytes N]
// On SIGINT or SIGTERM it prints its request count and its CPU time per request.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "quote_sim.h"

namespace {
// Written only by the signal handler and polled by main's wait loop.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    int port = 18080;
    int latency = 0;
    const char* noticeVersion = "1.3";
    long long hugeBytes = 0;
    // Flags are read as name-value pairs. A lone trailing flag is ignored, unknown names are
    // skipped, and atoi turns non-numbers into 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--latency") == 0) latency = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--notice-version") == 0) noticeVersion = argv[i + 1];
        if (std::strcmp(argv[i], "--huge-bytes") == 0) hugeBytes = std::atoll(argv[i + 1]);
    }
    // Ten thousand connections need as many descriptors; the soft limit is often 1024.
    rlimit files{};
    // Raises the soft limit to the hard limit. If setrlimit fails, the old limit stays.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &files);
    }
    QuoteSimulator simulator;
    simulator.SetLatencyForAll(latency);
    simulator.SetHugePageBytes(static_cast<std::size_t>(hugeBytes));
    // Points the notice's download link at this server's own port instead of the default set in
    // the constructor.
    simulator.SetNotice(noticeVersion,
                        "http://127.0.0.1:" + std::to_string(port) + "/download/qinghe.zip");
    if (!simulator.Start(port)) {
        std::fprintf(stderr, "quote-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf(
        "quote-sim: serving on 127.0.0.1:%d (funds 000961 110022 161725 000001 519674, "
        "stocks 600050 600519 000858 601318 300750)\n",
        simulator.port());
    std::fflush(stdout);
    // Until these handlers are installed, SIGINT or SIGTERM ends the process without the summary.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Stops serving first, so the request counts no longer change while they are read.
    simulator.Stop();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Adds user and system CPU time for the whole process, in microseconds. The summary divides it
    // by the request count, and prints 0.0 when there were no requests.
    const double cpuMicroseconds =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    const HttpLoop::Counts counts = simulator.Counts();
    std::printf(
        "quote-sim: %lld requests, %lld answered, at most %d connections open, %.1f us CPU per "
        "request\n",
        counts.requests, counts.answered, counts.peakOpen,
        counts.requests > 0 ? cpuMicroseconds / static_cast<double>(counts.requests) : 0.0);
    return 0;
}
