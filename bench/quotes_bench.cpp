// Conversion and pattern costs on page-sized inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quotes/fund_patterns.h"
#include "text/charset.h"

namespace {

ByteBlock Utf8Page(std::size_t size) {
    // "<td>天弘基金净值</td><td>1.2345</td>" in UTF-8, mixed with ASCII markup.
    const std::string chunk =
        "<td class=\"n\">\xE5\xA4\xA9\xE5\xBC\x98\xE5\x9F\xBA\xE9\x87\x91\xE5\x87\x80\xE5\x80\xBC"
        "</td><td>1.2345</td>\r\n";
    std::string page;
    while (page.size() < size) page += chunk;
    return ByteBlock(page.begin(), page.end());
}

void BM_Utf8ToGbk_1MiB(benchmark::State& state) {
    const ByteBlock page = Utf8Page(1u << 20);
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToGbk(page));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_Utf8ToGbk_1MiB)->Unit(benchmark::kMillisecond);

void BM_ExtractFundValuation_200KiB(benchmark::State& state) {
    // Converted once outside the timed loop; the appended span puts the only valuation match at
    // the very end, after 200u << 10 = 204800 or more bytes of markup.
    GbkText page = Utf8ToGbk(Utf8Page(200u << 10));
    page += "<span class=\"con_ratio_red\">1.23%</span>\r\n";
    for (auto _ : state) benchmark::DoNotOptimize(ExtractFundValuation(page));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ExtractFundValuation_200KiB)->Unit(benchmark::kMillisecond);

void BM_ExtractFundNames_200KiB(benchmark::State& state) {
    // The title line comes before the 200 KiB body, so the page holds one name match at its start
    // and only table markup after it.
    GbkText page = "<title>Fund(000961)</title>\r\n" + Utf8ToGbk(Utf8Page(200u << 10));
    for (auto _ : state) benchmark::DoNotOptimize(ExtractFundNames(page));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ExtractFundNames_200KiB)->Unit(benchmark::kMillisecond);

// One line of '"><title>' with neither "%</span>" nor "</title>": every marker starts a lazy scan
// to the end of the line, quadratic for a backtracking engine.
GbkText HostileLine(std::size_t size) {
    // Each pass adds the 9-byte marker with no line break: 4 MiB (4194304 bytes) takes 466034
    // passes, all on one line.
    std::string line;
    while (line.size() < size) line += "\"><title>";
    return line;
}

// Times how the valuation pattern copes with the marker run: a lazy scan from every marker would
// grow with the square of the line's length.
void BM_ExtractFundValuation_Hostile4MiB(benchmark::State& state) {
    const GbkText page = HostileLine(4u << 20);
    for (auto _ : state) benchmark::DoNotOptimize(ExtractFundValuation(page));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ExtractFundValuation_Hostile4MiB)->Unit(benchmark::kMillisecond);

void BM_ExtractFundNames_Hostile4MiB(benchmark::State& state) {
    const GbkText page = HostileLine(4u << 20);
    for (auto _ : state) benchmark::DoNotOptimize(ExtractFundNames(page));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ExtractFundNames_Hostile4MiB)->Unit(benchmark::kMillisecond);

// 1 MiB of '">' on one line, then a line with the values: they must still be found.
GbkText FragmentAfterMarkerRun() {
    // The 2-byte pair fills 1 MiB in 524288 passes; the values follow only after the line break
    // that ends this run.
    std::string run;
    while (run.size() < (1u << 20)) run += "\">";
    return run +
           "\r\n<title>Fund(000961)</title>\r\n<span class=\"con_ratio_red\">1.23%</span>\r\n";
}

void BM_ExtractFundValuation_AfterMarkerRun1MiB(benchmark::State& state) {
    const GbkText page = FragmentAfterMarkerRun();
    for (auto _ : state) {
        const auto valuation = ExtractFundValuation(page);
        // Marks the run as failed rather than timing a wrong result: a pattern that lost its match
        // after the run could look fast.
        if (valuation != "1.23%") state.SkipWithError("valuation lost");
        benchmark::DoNotOptimize(valuation);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ExtractFundValuation_AfterMarkerRun1MiB)->Unit(benchmark::kMillisecond);

void BM_ExtractFundNames_AfterMarkerRun1MiB(benchmark::State& state) {
    const GbkText page = FragmentAfterMarkerRun();
    for (auto _ : state) {
        const FundNameResult names = ExtractFundNames(page);
        // The title "Fund(000961)" must give exactly one name, "Fund"; any other list fails the
        // run.
        if (names.names != std::vector<GbkText>{"Fund"}) state.SkipWithError("name lost");
        benchmark::DoNotOptimize(names);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ExtractFundNames_AfterMarkerRun1MiB)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every benchmark registered above with BENCHMARK.
BENCHMARK_MAIN();
