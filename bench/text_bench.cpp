// Text primitives over a 1 MiB page mixing GBK Chinese and ASCII, each beside
// std::string_view::find on the same bytes so the ratio reads off one run.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "text/text.h"

namespace {

const std::string& Page() {
    static const std::string page = [] {
        // 基金净值 (GBK) and some markup, repeated to 1 MiB, with the markers at the end.
        const std::string chunk =
            "<td class=\"name\">\xBB\xF9\xBD\xF0\xBE\xBB\xD6\xB5</td><td>1.2345</td>\r\n";
        std::string s;
        while (s.size() < (1u << 20)) s += chunk;
        s += "\"gszzl\":\"-1.05\",\"gztime\":\"2026-02-11 15:00\"";
        return s;
    }();
    return page;
}

void BM_StringViewFind(benchmark::State& state) {
    const std::string_view page = Page();
    for (auto _ : state) benchmark::DoNotOptimize(page.find("\"gztime\""));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_StringViewFind);

void BM_FindText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FindText(Page(), "\"gztime\""));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Page().size()));
}
BENCHMARK(BM_FindText);

void BM_FindTextIgnoringCase(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FindText(Page(), "\"GZTIME\"", 1, true));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Page().size()));
}
BENCHMARK(BM_FindTextIgnoringCase);

void BM_TextBetween(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextBetween(Page(), "\"gszzl\":\"", "\",\"gztime"));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Page().size()));
}
BENCHMARK(BM_TextBetween);

void BM_SplitText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SplitText(Page(), "\r\n"));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Page().size()));
}
BENCHMARK(BM_SplitText);

void BM_StringViewFindAllLines(benchmark::State& state) {
    const std::string_view page = Page();
    for (auto _ : state) {
        std::size_t count = 0;
        for (std::size_t p = page.find("\r\n"); p != std::string_view::npos;
             p = page.find("\r\n", p + 2)) {
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_StringViewFindAllLines);

void BM_ReplaceText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReplaceText(Page(), "</td>", "|"));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Page().size()));
}
BENCHMARK(BM_ReplaceText);

}  // namespace

BENCHMARK_MAIN();
