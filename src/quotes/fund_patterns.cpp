#include "quotes/fund_patterns.h"

#include <cctype>

#include "text/charset.h"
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

namespace {

// `needle` is lower-case and starts with a byte that has no case, which a byte search finds.
std::size_t FindIgnoringAsciiCase(std::string_view text, std::string_view needle,
                                  std::size_t from) {
    for (std::size_t at = text.find(needle[0], from);
         at != std::string_view::npos && at + needle.size() <= text.size();
         at = text.find(needle[0], at + 1)) {
        bool same = true;
        for (std::size_t i = 0; i < needle.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(text[at + i])) ==
                   static_cast<unsigned char>(needle[i]);
        }
        if (same) return at;
    }
    return std::string_view::npos;
}

// The valuation pattern run over one line without a line feed, as the engine runs it: each
// match starts at the first `">` after the last one's end and ends at the first "%</span>" in
// any case after that (the lazy group); the last match's group, as a span of the line. Every
// byte the pattern names is ASCII, which UTF-8 never uses inside a longer character.
std::optional<std::string_view> LastValuationGroup(std::string_view line) {
    std::optional<std::string_view> last;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = line.find("\">", from);
        if (open == std::string_view::npos) return last;
        const std::size_t close = FindIgnoringAsciiCase(line, "%</span>", open + 2);
        if (close == std::string_view::npos) return last;
        last = line.substr(open + 2, close - open - 2);
        from = close + 8;
    }
}

}  // namespace

std::optional<GbkText> ExtractFundValuationFromUtf8(const ByteBlock& body) {
    std::string_view page(reinterpret_cast<const char*>(body.data()), body.size());
    page = page.substr(0, page.find('\0'));  // where the converted text would end
    std::size_t end = page.size();
    while (true) {
        const std::size_t feed = end == 0 ? std::string_view::npos : page.rfind('\n', end - 1);
        const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        if (const auto group = LastValuationGroup(page.substr(begin, end - begin))) {
            return TextAfterLastTag(Utf8ToGbk(ByteBlock(group->begin(), group->end()))) + "%";
        }
        if (feed == std::string_view::npos) return std::nullopt;
        end = feed;
    }
}
