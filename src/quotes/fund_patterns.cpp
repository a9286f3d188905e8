#include "quotes/fund_patterns.h"

#include "text/charset.h"
#include "text/regex_object.h"
#include "text/text.h"

namespace {

// Both rules: ignore case, no multi-line, collect every match, "#引号" stands for '"'.
bool RunFundPattern(RegexObject& regex, const GbkText& pattern, const GbkText& page) {
    return regex.Run(pattern, page, /*caseSensitive=*/false, /*multiLine=*/false,
                     /*global=*/true, /*quotePlaceholder=*/true);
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
    return regex.SubmatchText(count, 1) + "%";
}

std::optional<GbkText> ExtractFundValuationFromUtf8(const ByteBlock& body) {
    std::string_view page(reinterpret_cast<const char*>(body.data()), body.size());
    page = page.substr(0, page.find('\0'));  // where the converted text would end
    std::size_t end = page.size();
    while (true) {
        const std::size_t feed = end == 0 ? std::string_view::npos : page.rfind('\n', end - 1);
        const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        const std::string_view line = page.substr(begin, end - begin);
        if (line.find("\">") != std::string_view::npos &&
            line.find("%</") != std::string_view::npos) {
            if (auto value = ExtractFundValuation(Utf8ToGbk(ByteBlock(line.begin(), line.end())))) {
                return value;
            }
        }
        if (feed == std::string_view::npos) return std::nullopt;
        end = feed;
    }
}
