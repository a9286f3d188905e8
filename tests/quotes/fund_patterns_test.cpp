#include "quotes/fund_patterns.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture_file.h"
#include "text/charset.h"

namespace {

GbkText PageFixture(const std::string& name) {
    return Utf8ToGbk(ReadFixtureBytes(name));
}

// 天弘沪深300ETF联接A in GBK.
const std::string kFundName =
    "\xCC\xEC\xBA\xEB\xBB\xA6\xC9\xEE"
    "300ETF"
    "\xC1\xAA\xBD\xD3"
    "A";

TEST(ExtractFundNames, ProfilePages) {
    const FundNameResult crlf = ExtractFundNames(PageFixture("fund_profile_crlf.html"));
    EXPECT_EQ(crlf.status, FundNameStatus::NamesFound);
    EXPECT_EQ(crlf.names, std::vector<GbkText>{kFundName});

    const FundNameResult caps = ExtractFundNames(PageFixture("fund_profile_caps_crlf.html"));
    EXPECT_EQ(caps.status, FundNameStatus::NamesFound);
    EXPECT_EQ(caps.names, std::vector<GbkText>{kFundName});

    const FundNameResult lf = ExtractFundNames(PageFixture("fund_profile_lf.html"));
    EXPECT_EQ(lf.status, FundNameStatus::NoMatch);
    EXPECT_TRUE(lf.names.empty());

    EXPECT_EQ(ExtractFundNames("").status, FundNameStatus::NoMatch);
}

TEST(ExtractFundNames, SeveralTitlesAndTitleWithoutParenthesis) {
    const FundNameResult two =
        ExtractFundNames("<title>A(1)x</title>\r\n<p>\r\n<title>B(2)</title>\r\n");
    EXPECT_EQ(two.names, (std::vector<GbkText>{"A", "B"}));
    const FundNameResult bare = ExtractFundNames("<title>No parenthesis</title>\r\n");
    EXPECT_EQ(bare.status, FundNameStatus::NamesFound);
    EXPECT_EQ(bare.names, std::vector<GbkText>{""});
}

TEST(ExtractFundValuation, LastFragmentWins) {
    EXPECT_EQ(ExtractFundValuation(PageFixture("fund_valuation.html")), "1.23%");
    EXPECT_EQ(ExtractFundValuation("<b class=\"x\">0.5%</span> <i id=\"y\">-0.8%</span>"), "-0.8%");
    EXPECT_EQ(ExtractFundValuation("<span class=\"x\">0.5</span>"), std::nullopt);
    EXPECT_EQ(ExtractFundValuation(""), std::nullopt);
}

// Taking the valuation from the UTF-8 body converts only the line that holds it; the result
// must be the whole page's, byte for byte, whatever the page holds.
TEST(ExtractFundValuationFromUtf8, SameAsTheWholePageConverted) {
    const struct {
        std::string page;  // UTF-8
        std::optional<GbkText> expected;
    } cases[] = {
        {"<li>\r\n<span class=\"con_value\">1.0123</span>\r\n<span class=\"con_ratio_red\">"
         "1.23%</span>\r\n</li>\r\n",
         "1.23%"},
        {"<b class=\"x\">0.5%</span> <i id=\"y\">-0.8%</span>", "-0.8%"},  // last on its line
        {"<b \">0.5%</span>\n<i \">0.7%</span>\nno markers\n", "0.7%"},    // last line that matches
        {"<b \">0.5%</span>\n<i \">x</i> 50%</b>\n", "0.5%"},  // markers without a match
        {"<b \">估值0.5%</SPAN>\n",
         "\xB9\xC0\xD6\xB5"
         "0.5%"},  // any case, GBK result
        {std::string("<b \">1%</span>\n\0<i \">2%</span>\n", 31),
         "1%"},  // the converted text ends at NUL
        {"<b \">\xF0\x9F\x98\x80"
         "1.5%</span>",
         "?1.5%"},                                 // not in code page 936
        {"<b \">1%</\xC5\xBFpan>", std::nullopt},  // U+017F folds to 's' only before conversion
        {"<b \">\xE4\n1%</span>", std::nullopt},   // a cut sequence before a line feed
        {"<b \">\xE4"
         "1%</span>",
         "?1%"},
        {"<b \">1\r2%</span>", "1\r2%"},  // a carriage return is no line end for the pattern
        {"<b \">\n1%</span>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const ByteBlock body(c.page.begin(), c.page.end());
        EXPECT_EQ(ExtractFundValuationFromUtf8(body), ExtractFundValuation(Utf8ToGbk(body)))
            << "page=" << c.page;
        EXPECT_EQ(ExtractFundValuationFromUtf8(body), c.expected) << "page=" << c.page;
    }
    const ByteBlock fixture = ReadFixtureBytes("fund_valuation.html");
    EXPECT_EQ(ExtractFundValuationFromUtf8(fixture), "1.23%");
}

// Random pages of the pieces the pattern and the conversion care about: the result without the
// engine is the engine's over the whole converted page.
TEST(ExtractFundValuationFromUtf8, SameAsTheEngineOnRandomPages) {
    const std::string pieces[] = {"\">",
                                  "%</span>",
                                  "%</SPAN>",
                                  "%</spa",
                                  "\n",
                                  "\r",
                                  "1.5",
                                  "\xE4\xBC\xB0",
                                  "\xE4",
                                  "\xC5\xBF",
                                  std::string(1, '\0'),
                                  "\xF0\x9F\x98\x80",
                                  "%",
                                  "\"",
                                  ">",
                                  "</span>",
                                  "a"};
    std::minstd_rand random(7);
    for (int page = 0; page < 3000; ++page) {
        std::string text;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
        const ByteBlock body(text.begin(), text.end());
        ASSERT_EQ(ExtractFundValuationFromUtf8(body), ExtractFundValuation(Utf8ToGbk(body)))
            << "page=" << text;
    }
}

TEST(ExtractFundValuation, CaptureHoldingMarkupGivesTheTextAfterItsLastTag) {
    struct Case {
        const char* page;
        const char* expected;
    };
    const Case cases[] = {
        // A value span before the ratio span: the group runs from the first `">`.
        {"<span class=\"con_value con_value_down\">1.1371</span> "
         "<span class=\"con_ratio_green con_ratio_down\">-1.04%</span>\r\n",
         "-1.04%"},
        {"<li class=\"v\">2.5<b>x</b> <i>+0.37%</span>", "+0.37%"},
        // Clean captures keep every byte, '<' or '>' alone included.
        {"<span class=\"x\">0.52%</span>", "0.52%"},
        {"<span class=\"x\">a>b%</span>", "a>b%"},
        {"<span class=\"x\">a<b%</span>", "a<b%"},
        {"<span class=\"x\">a>b<c%</span>", "a>b<c%"},
        // Two clean fragments on one line: the second.
        {"<b class=\"x\">0.5%</span> <i id=\"y\">-0.8%</span>", "-0.8%"},
        // The markup line after a clean one: the last match, cut after its last tag.
        {"<i class=\"a\">9.9%</span>\r\n<s class=\"v\">1.0</s><s class=\"r\">-2.1%</span>\r\n",
         "-2.1%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFundValuation(c.page), std::optional<GbkText>(c.expected)) << c.page;
    }
}

TEST(FundPatterns, ValidFragmentAfterLongHostileLine) {
    // A line of 64 KiB of '"><title>' and neither "%</span>" nor "</title>": with lazy patterns a
    // backtracking engine rescans the line from every marker. The values on the next line count.
    std::string hostile;
    while (hostile.size() < (64u << 10)) hostile += "\"><title>";
    const GbkText page = hostile + "\r\n<title>Fund(000961)</title>\r\n" +
                         "<span class=\"con_ratio_red\">1.23%</span>\r\n";
    const FundNameResult names = ExtractFundNames(page);
    EXPECT_EQ(names.status, FundNameStatus::NamesFound);
    EXPECT_EQ(names.names, std::vector<GbkText>{"Fund"});
    EXPECT_EQ(ExtractFundValuation(page), "1.23%");
}

TEST(FundPatterns, ManyThreadsAtOnce) {
    const GbkText profile = PageFixture("fund_profile_crlf.html");
    const GbkText valuation = PageFixture("fund_valuation.html");
    std::vector<std::thread> threads;
    std::vector<int> failures(16, 0);
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                if (ExtractFundValuation(valuation) != "1.23%") ++failures[t];
                if (i % 10 == 0 &&
                    ExtractFundNames(profile).names != std::vector<GbkText>{kFundName}) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 16; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
