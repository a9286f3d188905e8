// Text primitives over a 1 MiB page mixing GBK Chinese and ASCII, each beside
// std::string_view::find on the same bytes so the ratio reads off one run.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>

#include "text/regex_object.h"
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

// 64 000 one-character matches: hanzi from a run of 3 000 (so copies of a match are rare) with
// every eighth character an ASCII letter. The two lines give one run of "." alone and the same run
// followed by the position of every match, so the cost of the positions reads off the difference.
const GbkText& Hanzi64000() {
    static const GbkText subject = [] {
        GbkText s;
        for (int i = 0; i < 64000; ++i) {
            if (i % 8 == 7) {
                s += static_cast<char>('a' + i % 26);
            } else {
                const int k = i % 3000;  // rows 0xB0 to 0xD7 of the level-1 hanzi
                s += static_cast<char>(0xB0 + k / 94);
                s += static_cast<char>(0xA1 + k % 94);
            }
        }
        return s;
    }();
    return subject;
}

void BM_RegexRun_64000Matches(benchmark::State& state) {
    for (auto _ : state) {
        RegexObject regex;
        if (!regex.Run(".", Hanzi64000()) || regex.MatchCount() != 64000) {
            state.SkipWithError("wrong match count");
        }
    }
}
BENCHMARK(BM_RegexRun_64000Matches)->Unit(benchmark::kMillisecond);

void BM_RegexPositions_64000Matches(benchmark::State& state) {
    for (auto _ : state) {
        RegexObject regex;
        (void)regex.Run(".", Hanzi64000());
        int found = 0;
        for (int i = 1; i <= regex.MatchCount(); ++i) {
            int position = -2;
            benchmark::DoNotOptimize(regex.MatchText(i, &position));
            found += position >= 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_RegexPositions_64000Matches)->Unit(benchmark::kMillisecond);

// Position queries alone (the run is left out of the timing), read as time per match: flat
// across 1k, 8k and 64k matches when a position costs a lookup, growing with the count when it
// costs a search through the subject.
void TimePositions(benchmark::State& state, const GbkText& pattern, const GbkText& subject) {
    const auto matches = state.range(0);
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RegexObject regex;
        if (!regex.Run(pattern, subject) || regex.MatchCount() != matches) {
            state.SkipWithError("wrong match count");
            break;
        }
        state.ResumeTiming();
        found = 0;
        for (int i = 1; i <= regex.MatchCount(); ++i) {
            int position = -2;
            benchmark::DoNotOptimize(regex.MatchText(i, &position));
            found += position >= 0 ? 1 : 0;
        }
    }
    // Matches whose text the position search found: all of them.
    state.counters["found"] = found;
    state.counters["per_match"] = benchmark::Counter(
        static_cast<double>(matches),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// "." over the first N characters of the hanzi run above.
void BM_PositionsDot(benchmark::State& state) {
    const GbkText& all = Hanzi64000();
    GbkText subject;
    for (std::size_t at = 0, n = 0; n < static_cast<std::size_t>(state.range(0)); ++n) {
        const std::size_t width = static_cast<unsigned char>(all[at]) >= 0x80 ? 2 : 1;
        subject.append(all, at, width);
        at += width;
    }
    TimePositions(state, ".", subject);
}
BENCHMARK(BM_PositionsDot)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);

// N Chinese words of 1 to 50 random hanzi, separated by the full-width comma, each one match.
void BM_PositionsChineseWords(benchmark::State& state) {
    std::mt19937 rng(30);
    std::uniform_int_distribution<int> length(1, 50);
    std::uniform_int_distribution<int> hanzi(0, 2999);
    GbkText subject;
    for (auto n = state.range(0); n > 0; --n) {
        for (int k = length(rng); k > 0; --k) {
            const int h = hanzi(rng);
            subject += static_cast<char>(0xB0 + h / 94);
            subject += static_cast<char>(0xA1 + h % 94);
        }
        subject += "\xA3\xAC";  // ，
    }
    TimePositions(state, "[^\xA3\xAC]+", subject);
}
BENCHMARK(BM_PositionsChineseWords)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(64000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
