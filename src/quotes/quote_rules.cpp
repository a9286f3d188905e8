/*
 * Pulls quote values out of pages by fixed markers. The fund estimate has two routes that give the
 * same text: a search over the whole page converted to GBK, and a byte search over the UTF-8 body
 * that converts only the value.
 */
#include "quotes/quote_rules.h"

#include "text/charset.h"
#include "text/text.h"

GbkText ExtractFundEstimate(std::string_view page) {
    // Written with the placeholder for '"', which TextBetween resolves: "gszzl":" ... ","gztime
    static const GbkText left =
        Concat(kQuotePlaceholder, "gszzl", kQuotePlaceholder, ":", kQuotePlaceholder);
    static const GbkText right = Concat(kQuotePlaceholder, ",", kQuotePlaceholder, "gztime");
    return TextBetween(page, left, right) + "%";
}

GbkText ExtractFundEstimateFromUtf8(const ByteBlock& body) {
    std::string_view page(reinterpret_cast<const char*>(body.data()), body.size());
    page = page.substr(0, page.find('\0'));  // where the converted text would end
    // A page holding this byte sequence takes the whole-page route, because there the byte search
    // and the converted-page search can disagree.
    if (page.find("\xE2\x82\xAC") != std::string_view::npos) {
        return ExtractFundEstimate(Utf8ToGbk(body));
    }
    constexpr std::string_view left = "\"gszzl\":\"";
    constexpr std::string_view right = "\",\"gztime";
    const std::size_t found = page.find(left);
    // Either marker missing gives "%" alone, just as the whole-page route gives for a missing
    // field.
    if (found == std::string_view::npos) return "%";
    const std::size_t from = found + left.size();
    const std::size_t end = page.find(right, from);
    if (end == std::string_view::npos) return "%";
    // Only the bytes between the two markers are converted, then "%" is appended.
    return Utf8ToGbk(ByteBlock(page.begin() + static_cast<std::ptrdiff_t>(from),
                               page.begin() + static_cast<std::ptrdiff_t>(end))) +
           "%";
}

GbkText ExtractStockName(std::string_view page) {
    return TextBetween(page, "<title>", "(");
}

GbkText ExtractStockPrice(std::string_view page) {
    return TextBetween(page, "\"xj\":\"", "\"");
}

GbkText ExtractStockChange(std::string_view page) {
    return TextBetween(page, "\"zdf\":\"", "\"");
}
