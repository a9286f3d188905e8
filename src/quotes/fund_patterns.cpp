#include "quotes/fund_patterns.h"

#include "text/regex_object.h"
#include "text/text.h"

namespace {

// Both rules: ignore case, no multi-line, collect every match, "#引号" stands for '"'.
bool RunFundPattern(RegexObject& regex, const GbkText& pattern, const GbkText& page) {
    return regex.Run(pattern, page, /*caseSensitive=*/false, /*multiLine=*/false,
                     /*global=*/true, /*quotePlaceholder=*/true);
}

// The lazy group starts at the first `">` that can reach "%</span>", so on a line with a value
// span before the ratio span it holds markup: the number is whatever follows the last tag.
// '<' and '>' are below every GBK trail byte, so a byte search cannot land inside a character.
GbkText TextAfterLastTag(const GbkText& capture) {
    const std::size_t open = capture.find('<');
    if (open == GbkText::npos) return capture;
    const std::size_t close = capture.rfind('>');
    if (close == GbkText::npos || close < open) return capture;
    return capture.substr(close + 1);
}

}  // namespace

FundNameResult ExtractFundNames(const GbkText& page) {
    RegexObject regex;
    if (!RunFundPattern(regex, "<title>(.*?)</title>\r", page)) {
        return {FundNameStatus::PatternFailed, {}};
    }
    const int count = regex.MatchCount();
    if (count == 0) return {FundNameStatus::NoMatch, {}};

    FundNameResult result{FundNameStatus::NamesFound, {}};
    for (int i = 1; i <= count; ++i)
        result.names.push_back(TextBefore(regex.SubmatchText(i, 1), "("));
    return result;
}

std::optional<GbkText> ExtractFundValuation(const GbkText& page) {
    RegexObject regex;
    // Whether the run succeeded does not matter: a failed run leaves no matches.
    (void)RunFundPattern(regex, Concat(kQuotePlaceholder, ">(.*?)%</span>"), page);
    const int count = regex.MatchCount();
    if (count == 0) return std::nullopt;
    return TextAfterLastTag(regex.SubmatchText(count, 1)) + "%";
}
