// Conversion and pattern costs on page-sized inputs.
#include <benchmark/benchmark.h>

#include <string>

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
    GbkText page = Utf8ToGbk(Utf8Page(200u << 10));
    page += "<span class=\"con_ratio_red\">1.23%</span>\r\n";
    for (auto _ : state) benchmark::DoNotOptimize(ExtractFundValuation(page));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ExtractFundValuation_200KiB)->Unit(benchmark::kMillisecond);

void BM_ExtractFundNames_200KiB(benchmark::State& state) {
    GbkText page = "<title>Fund(000961)</title>\r\n" + Utf8ToGbk(Utf8Page(200u << 10));
    for (auto _ : state) benchmark::DoNotOptimize(ExtractFundNames(page));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ExtractFundNames_200KiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
