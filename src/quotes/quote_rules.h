#pragma once

#include <string_view>

#include "text/gbk_text.h"

// Value extraction by fixed markers. A page without the markers (or an empty page from a failed
// request) gives the fallback named with each rule.

// The "gszzl" field of the JSONP estimate with "%" appended; "%" alone when missing.
// Example: ...,"gszzl":"-1.05","gztime":... gives "-1.05%".
[[nodiscard]] GbkText ExtractFundEstimate(std::string_view page);

// The same from the page's UTF-8 body: always ExtractFundEstimate(Utf8ToGbk(body)), but only the
// value is converted. The markers are ASCII, which the conversion keeps where it is; a page with
// a euro sign is converted whole, since the search reads that sign's GBK byte as the first of two.
[[nodiscard]] GbkText ExtractFundEstimateFromUtf8(const ByteBlock& body);

// The text between "<title>" and the next "(" (exact case); empty when missing.
[[nodiscard]] GbkText ExtractStockName(std::string_view page);

// The "xj" field of the quote JSON; empty when missing.
[[nodiscard]] GbkText ExtractStockPrice(std::string_view page);

// The "zdf" field of the quote JSON, shown exactly as given; empty when missing.
[[nodiscard]] GbkText ExtractStockChange(std::string_view page);
