/*
 * Checks that QuoteUrl builds each service's address from a quote code on the hosts set through
 * SetQuoteHosts, and that DefaultQuoteHosts gives the expected hosts. The hosts are process-wide
 * state. The fixture swaps in test hosts before each test and restores the defaults afterwards, so
 * no other test sees them.
 */
#include "quotes/quote_source.h"

#include <gtest/gtest.h>

#include <string>

#include "quotes/quote_hosts.h"

namespace {

class QuoteUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hosts are given in field order: fund, estimate, stock, site. The expected URLs show
        // the fund host serves both the profile and the valuation pages, and the stock host serves
        // both the page and the quote.
        SetQuoteHosts({"fund.test", "estimate.test", "stock.test", "site.test"});
    }
    void TearDown() override { SetQuoteHosts(DefaultQuoteHosts()); }
};

// An empty code leaves an empty path segment. The estimate URL always carries the same fixed rt
// value.
TEST_F(QuoteUrlTest, EveryServiceFromCode) {
    const struct {
        QuoteSource source;
        std::string code;
        std::string expected;
    } cases[] = {
        {QuoteSource::FundProfilePage, "000961",
         "http://fund.test/fund/000961/index.htm?source=aladdin"},
        {QuoteSource::FundProfilePage, "", "http://fund.test/fund//index.htm?source=aladdin"},
        {QuoteSource::FundValuation, "000961",
         "http://fund.test/fund/ajax/gmfund/valuation/valuationnav.htm?jjdm=000961"},
        {QuoteSource::FundEstimate, "000961",
         "http://estimate.test/data/funddataforgznew.aspx?t=basewap&cb=jsonpgz&fc=000961"
         "&rt=1429165077718"},
        {QuoteSource::StockPage, "600050", "http://stock.test/600050/"},
        {QuoteSource::StockQuote, "600050", "http://stock.test/spService/600050/Header/realHeader"},
        // The code goes in untrimmed, as one encoded part.
        {QuoteSource::StockPage, " 6 0&/", "http://stock.test/%206%200%26%2F/"},
    };
    for (const auto& c : cases) {
        // The source is printed as int because the enum has no stream operator.
        EXPECT_EQ(QuoteUrl(c.source, c.code), c.expected)
            << "source=" << static_cast<int>(c.source) << " code=" << c.code;
    }
}

// This test uses no fixture, so it reads the defaults without changing the shared hosts.
TEST(QuoteHosts, DefaultsAreThePublicServices) {
    const QuoteHosts hosts = DefaultQuoteHosts();
    EXPECT_EQ(hosts.fund, "www.howbuy.com");
    EXPECT_EQ(hosts.estimate, "fund.eastmoney.com");
    EXPECT_EQ(hosts.stock, "stockpage.10jqka.com.cn");
    EXPECT_EQ(hosts.site, "update.example.invalid");
}

}  // namespace
