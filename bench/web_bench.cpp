// Per-request overhead of WebRequest (a new handle and connection per call, as specified)
// beside one raw curl handle reused for every request, against the same loopback server.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "web/web_access.h"
#include "web/web_request.h"

namespace {

// Requests per timed iteration; ReportPerRequest divides by the same constant, so the per_request
// counter stays correct if it changes.
constexpr int kRequests = 200;

// A loopback HTTP server that lives for one benchmark. Its constructor binds a free port and
// starts listening on its own thread, then waits until it runs, so the first request cannot race
// start-up. The destructor stops it and joins the thread.
struct Server {
    httplib::Server http;
    std::thread thread;
    int port = 0;

    Server() {
        http.set_tcp_nodelay(true);  // else Nagle and delayed ACKs dominate a reused connection
        http.Get("/q", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"xj":"11.21","zdf":"-3.69%"})", "application/json");
        });
        port = http.bind_to_any_port("127.0.0.1");
        // The thread uses this object through the captured pointer until the destructor joins it.
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        // stop must come before join, because listen_after_bind returns only after stop.
        http.stop();
        thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/q"; }
};

// Takes the body and ignores it; returning size * count reports every byte handled, and a smaller
// value would make curl fail the transfer.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The rate flag multiplies by iterations and divides by time, and kInvert flips that, so the
// counter reads time per request: 200 requests in 20 ms show 0.1 ms.
void ReportPerRequest(benchmark::State& state) {
    state.counters["per_request"] = benchmark::Counter(
        kRequests, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WebRequest_200Sequential(benchmark::State& state) {
    Server server;
    const std::string url = server.Url();
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) benchmark::DoNotOptimize(WebRequest(url));
    }
    ReportPerRequest(state);
}
// Real time is measured because most of the cost is waiting on the socket and the server thread,
// which the CPU time of this thread would not count.
BENCHMARK(BM_WebRequest_200Sequential)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawCurlReused_200Sequential(benchmark::State& state) {
    Server server;
    const std::string url = server.Url();
    // One handle serves every iteration, so curl can keep the connection open between requests;
    // perform results are not checked.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // An empty proxy string makes libcurl use no proxy, including any set in the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) curl_easy_perform(curl);
    }
    curl_easy_cleanup(curl);
    ReportPerRequest(state);
}
BENCHMARK(BM_RawCurlReused_200Sequential)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    InitWebAccess();
    InitCurl();  // the benchmarks use curl directly
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
