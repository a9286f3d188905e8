#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "text/gbk_text.h"

enum class FundNameStatus {
    NamesFound,     // the title pattern matched at least once
    NoMatch,        // the pattern ran and matched nothing
    PatternFailed,  // the pattern could not be set up or run
};

struct FundNameResult {
    FundNameStatus status = FundNameStatus::NoMatch;
    std::vector<GbkText> names;  // one per matching title, in page order
};

// Fund names from a fund profile page: each "<title>...</title>" directly followed by a carriage
// return (tags in any case), cut before the first "(". A page with bare line feeds matches
// nothing. Each call owns its own RegexObject, so it is safe on any thread.
[[nodiscard]] FundNameResult ExtractFundNames(const GbkText& page);

// The fund valuation: group 1 of the last `">...%</span>` on one line, with "%" appended;
// nothing when the page has no such fragment. A group that holds a tag gives only the text after
// its last tag.
// Examples: `<span class="up">1.23%</span>` gives "1.23%";
// `<span class="v">1.1371</span> <span class="down">-1.04%</span>` gives "-1.04%".
[[nodiscard]] std::optional<GbkText> ExtractFundValuation(const GbkText& page);

// The same from the page's UTF-8 body: always ExtractFundValuation(Utf8ToGbk(body)), but only
// the value is converted, and the pattern is matched without the engine. It never crosses a
// line feed and names only ASCII characters, which the conversion keeps where they are (every
// other character stays one non-ASCII character or becomes "?").
[[nodiscard]] std::optional<GbkText> ExtractFundValuationFromUtf8(const ByteBlock& body);
