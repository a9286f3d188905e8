#pragma once

#include <string_view>

#include "text/gbk_text.h"

// The five remote services that names and values come from.
enum class QuoteSource {
    FundProfilePage,  // fund name, when a fund is added
    FundValuation,    // column "实时估值（好买）"
    FundEstimate,     // column "实时估值（天天）"
    StockPage,        // stock name, when a stock is added
    StockQuote,       // columns "现价" and "涨跌"
};

// The plain-HTTP URL of `source` for `code`. The code goes in untrimmed, as one path segment or
// one query value: every byte but letters, digits, "-", "_" and "~" is percent-encoded ("/",
// ".", "#", "?", "&", "%", spaces, GBK bytes), so no typed text changes which page is asked for.
// Example: QuoteUrl(QuoteSource::StockPage, "600050") == "http://<stock host>/600050/";
// QuoteUrl(QuoteSource::StockPage, "../x") == "http://<stock host>/%2E%2E%2Fx/".
[[nodiscard]] GbkText QuoteUrl(QuoteSource source, std::string_view code);
