/*
 * Checks that the quote rules pull the fund estimate, stock price, change and name out of captured
 * fixture pages and out of malformed text. It also checks that extracting the estimate straight
 * from UTF-8 bytes gives what extracting from the whole page converted to GBK gives. Missing
 * markers yield empty text, or a bare "%" for the estimate.
 */
#include "quotes/quote_rules.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "support/fixture_file.h"
#include "text/charset.h"

namespace {

// The estimate is the text after the first "gszzl":" and up to the next ","gztime marker, with "%"
// appended. An empty value, a missing end marker, an empty call or an empty page all leave just
// "%". With a duplicated key, the value runs from the first key to the end marker, so it takes in
// the second key.
TEST(ExtractFundEstimate, CapturedJsonpAndBrokenShapes) {
    EXPECT_EQ(ExtractFundEstimate(ReadFixture("fund_estimate_gbk.jsonp")), "-1.05%");
    const struct {
        std::string page;
        std::string expected;
    } cases[] = {
        {R"(jsonpgz({"gszzl":"","gztime":"2026-02-11 15:00"});)", "%"},
        {R"(jsonpgz({"gszzl":"0.37"});)", "%"},  // no gztime
        {"jsonpgz();", "%"},
        {"", "%"},
        {R"({"gszzl":"1.2","x":1,"gszzl":"9","gztime":""})", R"(1.2","x":1,"gszzl":"9%)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractFundEstimate(c.page), c.expected) << c.page;
}

TEST(ExtractStock, CapturedQuoteAndPage) {
    const std::string quote = ReadFixture("stock_quote.json");
    EXPECT_EQ(ExtractStockPrice(quote), "11.21");
    EXPECT_EQ(ExtractStockChange(quote), "-3.69%");
    // 中国联通 in GBK, as the page reads after conversion.
    EXPECT_EQ(ExtractStockName(ReadFixture("stock_page_gbk.html")),
              "\xD6\xD0\xB9\xFA\xC1\xAA\xCD\xA8");
}

// Price and change are read from the "xj" and "zdf" values. The name comes from a lower-case title
// that carries a parenthesised code, so a title without that part gives an empty name.
TEST(ExtractStock, MissingMarkersGiveEmptyTexts) {
    const std::string noChange = R"({"xj":"8.02","zde":"0.1"})";
    EXPECT_EQ(ExtractStockPrice(noChange), "8.02");
    EXPECT_EQ(ExtractStockChange(noChange), "");
    EXPECT_EQ(ExtractStockChange(R"({"zdf":"1.5"})"), "1.5");  // a bare number stays bare
    EXPECT_EQ(ExtractStockPrice(""), "");
    EXPECT_EQ(ExtractStockName("<TITLE>Name(600050)</TITLE>"), "");  // exact case
    EXPECT_EQ(ExtractStockName("<title>Name</title>"), "");
    EXPECT_EQ(ExtractStockName("<html>no title</html>"), "");
}

// Random pages of the pieces the markers and the conversion care about: converting only the
// value gives the whole converted page's result, byte for byte.
TEST(ExtractFundEstimateFromUtf8, SameAsTheWholePageConvertedOnRandomPages) {
    // The pieces are whole and broken markers, the sample number, multi-byte sequences, one
    // incomplete sequence and a NUL byte. Joining them at random puts marker boundaries inside and
    // beside characters that the conversion changes.
    const std::string pieces[] = {"\"gszzl\":\"",     "\",\"gztime", "-1.05", "\xE2\x82\xAC",
                                  "\xE4\xBC\xB0",     "\xE4",        "\"",    std::string(1, '\0'),
                                  "\xF0\x9F\x98\x80", "gszzl",       ",",     "a"};
    // The fixed seed keeps every run's pages the same. Each page has 0 to 9 pieces, so empty pages
    // are tested too.
    std::minstd_rand random(11);
    for (int page = 0; page < 3000; ++page) {
        std::string text;
        const int length = static_cast<int>(random() % 10);
        for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
        const ByteBlock body(text.begin(), text.end());
        // ASSERT stops at the first page that differs and prints that page.
        ASSERT_EQ(ExtractFundEstimateFromUtf8(body), ExtractFundEstimate(Utf8ToGbk(body)))
            << "page=" << text;
    }
    // A non-ASCII name ahead of the marker has to be skipped without shifting the value.
    const std::string page =
        "jsonpgz({\"name\":\"\xE4\xBC\xB0\",\"gszzl\":\"-1.05\",\"gztime\":\"x\"});";
    EXPECT_EQ(ExtractFundEstimateFromUtf8(ByteBlock(page.begin(), page.end())), "-1.05%");
}

}  // namespace
