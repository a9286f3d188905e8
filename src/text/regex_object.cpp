#include "text/regex_object.h"

#include <re2/re2.h>
#include <unicode/ustring.h>

#include <map>
#include <mutex>
#include <utility>

#include "text/charset.h"
#include "text/text_cut.h"
#include "text/text_edit.h"
#include "text/text_search.h"

namespace {

// UTF-16 units that the UTF-8 bytes stand for: one per character, two for one beyond U+FFFF.
int Utf16Units(std::string_view utf8) {
    int units = 0;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

// The offset just past the character that starts at `offset`.
std::size_t NextCharacter(std::string_view utf8, std::size_t offset) {
    ++offset;
    while (offset < utf8.size() && (static_cast<unsigned char>(utf8[offset]) & 0xC0) == 0x80) {
        ++offset;
    }
    return offset;
}

std::u16string Utf8ToUnits(std::string_view utf8) {
    const auto length = static_cast<int32_t>(utf8.size());
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strFromUTF8WithSub(nullptr, 0, &needed, utf8.data(), length, 0xFFFD, nullptr, &status);
    std::u16string units(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), needed, &needed, utf8.data(), length, 0xFFFD, nullptr,
                         &status);
    return U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING ? std::u16string()
                                                                          : units;
}

// Match texts come back composed, as whole-match values always did; group texts plainly.
GbkText Utf8ToText(std::string_view utf8, bool compose) {
    return UnitsToGbk(Utf8ToUnits(utf8), compose);
}

// The 0-based byte offset of `found` in the subject, searched from the engine's UTF-16 index
// read as a byte position: starts at or before the real place, as the unit count never
// exceeds the byte count.
int BytePositionOf(const std::string& subject, const GbkText& found, int firstIndex) {
    const int p = FindText(Utf8ToText(subject, /*compose=*/true), found, firstIndex);
    return p - 1;
}

// The compiled form of `pattern`, shared by every run of the same pattern with the same case
// rule: a refresh cycle runs one pattern over a thousand pages, and compiling it for each would
// be most of the cycle's own work. RE2 is safe to match from many threads at once. Null when the
// pattern is rejected.
std::shared_ptr<const RE2> CompiledPattern(const std::string& pattern, bool caseSensitive) {
    constexpr std::size_t kMaxPatterns = 32;  // the program runs a handful of fixed patterns
    struct Cache {
        std::mutex mutex;
        std::map<std::pair<std::string, bool>, std::shared_ptr<const RE2>> compiled;
    };
    // Never destroyed: a worker may still run a pattern while the process exits.
    static Cache* const cache = new Cache;
    auto& [mutex, compiled] = *cache;
    auto key = std::make_pair(pattern, caseSensitive);
    {
        std::lock_guard lock(mutex);
        if (const auto found = compiled.find(key); found != compiled.end()) return found->second;
    }
    RE2::Options options;  // UTF-8, "." stops at a line feed, leftmost-first with lazy operators
    options.set_case_sensitive(caseSensitive);
    options.set_log_errors(false);
    auto regex = std::make_shared<const RE2>(pattern, options);  // compiled outside the lock
    if (!regex->ok()) return nullptr;
    std::lock_guard lock(mutex);
    if (compiled.size() >= kMaxPatterns) compiled.clear();
    compiled.emplace(std::move(key), regex);
    return regex;
}

}  // namespace

struct RegexObject::Engine {
    std::string pattern;               // UTF-8, after placeholder substitution
    std::shared_ptr<const RE2> regex;  // null when the pattern was rejected
    bool global = true;
};

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(const RegexObject& other) = default;
RegexObject& RegexObject::operator=(const RegexObject& other) = default;

bool RegexObject::Run(const GbkText& pattern, const GbkText& subject, bool caseSensitive,
                      bool multiLine, bool global, bool quotePlaceholder) {
    m_engine.reset();
    m_matches.reset();

    auto engine = std::make_shared<Engine>();
    engine->global = global;
    engine->pattern =
        GbkToUtf8(quotePlaceholder ? ReplaceText(pattern, kQuotePlaceholder, "\"") : pattern);
    m_engine = engine;
    m_subject = GbkToUtf8(subject);

    // "^" and "$" at every line only in multi-line mode; the flag changes nothing else.
    engine->regex =
        CompiledPattern(multiLine ? "(?m)" + engine->pattern : engine->pattern, caseSensitive);
    if (engine->regex == nullptr) return false;

    const RE2& re = *engine->regex;
    const int groupCount = re.NumberOfCapturingGroups();
    std::vector<re2::StringPiece> found(static_cast<std::size_t>(groupCount) + 1);
    const re2::StringPiece text(m_subject);
    auto matches = std::make_shared<std::vector<Match>>();
    std::size_t from = 0;
    std::size_t counted = 0;  // the UTF-16 units before `counted` bytes are in `unitsBefore`
    int unitsBefore = 0;
    // Each search starts where the last match ended (one character on after an empty match).
    while (from <= m_subject.size() && re.Match(text, from, m_subject.size(), RE2::UNANCHORED,
                                                found.data(), static_cast<int>(found.size()))) {
        const auto offsetOf = [&](const re2::StringPiece& piece) {
            return static_cast<std::size_t>(piece.data() - m_subject.data());
        };
        Match match;
        match.whole = {offsetOf(found[0]), offsetOf(found[0]) + found[0].size()};
        unitsBefore +=
            Utf16Units(std::string_view(m_subject).substr(counted, match.whole.begin - counted));
        counted = match.whole.begin;
        match.firstIndex = unitsBefore;
        for (int g = 1; g <= groupCount; ++g) {
            const re2::StringPiece& group = found[static_cast<std::size_t>(g)];
            if (group.data() == nullptr) {
                match.groups.emplace_back(std::nullopt);
            } else {
                match.groups.emplace_back(Span{offsetOf(group), offsetOf(group) + group.size()});
            }
        }
        const Span whole = match.whole;
        matches->push_back(std::move(match));
        if (!global) break;
        from = whole.end > whole.begin ? whole.end : NextCharacter(m_subject, whole.end);
    }
    m_matches = std::move(matches);
    return true;
}

int RegexObject::MatchCount() const {
    return m_matches ? static_cast<int>(m_matches->size()) : 0;
}

GbkText RegexObject::MatchText(int i, int* position) const {
    if (i < 1 || i > MatchCount()) return {};
    const Match& match = (*m_matches)[static_cast<std::size_t>(i - 1)];
    const std::string_view subject(m_subject);
    const GbkText text = Utf8ToText(
        subject.substr(match.whole.begin, match.whole.end - match.whole.begin), /*compose=*/true);
    if (position != nullptr) *position = BytePositionOf(m_subject, text, match.firstIndex);
    return text;
}

GbkText RegexObject::SubmatchText(int i, int j, int* position) const {
    if (i < 1 || i > MatchCount()) return {};
    const Match& match = (*m_matches)[static_cast<std::size_t>(i - 1)];
    if (j < 1 || static_cast<std::size_t>(j) > match.groups.size()) return {};
    const auto& group = match.groups[static_cast<std::size_t>(j - 1)];
    const std::string_view subject(m_subject);
    const GbkText text =
        group ? Utf8ToText(subject.substr(group->begin, group->end - group->begin), false)
              : GbkText();
    if (position != nullptr) *position = BytePositionOf(m_subject, text, match.firstIndex);
    return text;
}

int RegexObject::SubmatchCount() const {
    if (MatchCount() == 0) return 0;
    return static_cast<int>(m_matches->front().groups.size());
}

GbkText RegexObject::PatternText() const {
    return m_engine ? Utf8ToText(m_engine->pattern, false) : GbkText();
}

GbkText RegexObject::ReplaceMatches(const GbkText& replacement) const {
    if (!m_engine || m_engine->regex == nullptr || !m_matches) return {};
    const std::string_view subject(m_subject);
    const std::string with = GbkToUtf8(replacement);
    const auto piece = [&](Span span) { return subject.substr(span.begin, span.end - span.begin); };

    std::string result;
    std::size_t copied = 0;
    for (const Match& match : *m_matches) {
        result.append(subject.substr(copied, match.whole.begin - copied));
        const auto groupCount = static_cast<int>(match.groups.size());
        for (std::size_t k = 0; k < with.size(); ++k) {
            const char next = k + 1 < with.size() ? with[k + 1] : '\0';
            if (with[k] != '$' || next == '\0') {
                result += with[k];
            } else if (next == '$') {
                result += '$';
                ++k;
            } else if (next == '&') {
                result.append(piece(match.whole));
                ++k;
            } else if (next >= '0' && next <= '9') {
                // Two digits when they name a group, else one; "$0" and unknown groups stay.
                int number = next - '0';
                std::size_t digits = 1;
                const char second = k + 2 < with.size() ? with[k + 2] : '\0';
                if (second >= '0' && second <= '9' && number * 10 + (second - '0') <= groupCount &&
                    number * 10 + (second - '0') >= 1) {
                    number = number * 10 + (second - '0');
                    digits = 2;
                }
                if (number < 1 || number > groupCount) {
                    result += '$';
                    continue;
                }
                const auto& group = match.groups[static_cast<std::size_t>(number - 1)];
                if (group) result.append(piece(*group));
                k += digits;
            } else {
                result += '$';
            }
        }
        copied = match.whole.end;
    }
    result.append(subject.substr(copied));
    return Utf8ToText(result, false);
}
