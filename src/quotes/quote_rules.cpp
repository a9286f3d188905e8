#include "quotes/quote_rules.h"

#include "text/text.h"

GbkText ExtractFundEstimate(std::string_view page) {
    // Written with the placeholder for '"', which TextBetween resolves: "gszzl":" ... ","gztime
    static const GbkText left =
        Concat(kQuotePlaceholder, "gszzl", kQuotePlaceholder, ":", kQuotePlaceholder);
    static const GbkText right = Concat(kQuotePlaceholder, ",", kQuotePlaceholder, "gztime");
    return TextBetween(page, left, right) + "%";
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
