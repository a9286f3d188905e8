#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "quotes/fund_patterns.h"
#include "support/fixture_file.h"
#include "text/charset.h"

namespace {

GbkText PageFixture(const std::string& name) { return Utf8ToGbk(ReadFixtureBytes(name)); }

// 天弘沪深300ETF联接A in GBK.
const std::string kFundName = "\xCC\xEC\xBA\xEB\xBB\xA6\xC9\xEE" "300ETF" "\xC1\xAA\xBD\xD3" "A";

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

TEST(FundPatterns, ManyThreadsAtOnce) {
    const GbkText profile = PageFixture("fund_profile_crlf.html");
    const GbkText valuation = PageFixture("fund_valuation.html");
    std::vector<std::thread> threads;
    std::vector<int> failures(16, 0);
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                if (ExtractFundValuation(valuation) != "1.23%") ++failures[t];
                if (i % 10 == 0 && ExtractFundNames(profile).names != std::vector<GbkText>{kFundName}) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 16; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
