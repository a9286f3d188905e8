#include "text/regex_object.h"

#include <re2/re2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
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

bool IsCharacterBoundary(std::string_view utf8, std::size_t offset) {
    return offset >= utf8.size() || (static_cast<unsigned char>(utf8[offset]) & 0xC0) != 0x80;
}

// What "\s" matches: the white space of ECMAScript-style engines, the ideographic space U+3000
// of Chinese pages and the vertical tab included. The engine's own "\s" is ASCII and lacks "\v".
constexpr std::string_view kWhiteSpace =
    "\\t\\n\\v\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}\\x{FEFF}";

// The bracketed class that starts at `p[i]` ("["), written for the engine with "\s" and "\S"
// widened; `i` moves past it. Null for "\S" in a negated class, which one class cannot say.
std::optional<std::string> TranslateClass(std::string_view p, std::size_t& i) {
    std::size_t j = i + 1;
    const bool negated = j < p.size() && p[j] == '^';
    if (negated) ++j;
    std::string body;
    bool nonSpace = false;
    if (j < p.size() && p[j] == ']') body += p[j++];  // a leading "]" is literal
    while (j < p.size() && p[j] != ']') {
        if (p[j] == '\\' && j + 1 < p.size()) {
            const char e = p[j + 1];
            if (e == 's') {
                body += kWhiteSpace;
            } else if (e == 'S') {
                nonSpace = true;
            } else if (e == 'C') {
                body += 'C';
            } else {
                body.append(p.substr(j, 2));
            }
            j += 2;
        } else if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {
            const std::size_t close = p.find(":]", j + 2);
            const std::size_t stop = close == std::string_view::npos ? p.size() : close + 2;
            body.append(p.substr(j, stop - j));
            j = stop;
        } else {
            body += p[j++];
        }
    }
    if (j >= p.size()) {  // unterminated: left for the engine to reject
        const std::string rest(p.substr(i));
        i = p.size();
        return rest;
    }
    i = j + 1;
    const std::string open = negated ? "[^" : "[";
    if (!nonSpace) return open + body + "]";
    if (negated) return std::nullopt;
    const std::string notSpace = "[^" + std::string(kWhiteSpace) + "]";
    return body.empty() ? notSpace : "(?:[" + body + "]|" + notSpace + ")";
}

// The pattern as the engine is to see it: "\s" and "\S" as kWhiteSpace says, "\C" as the letter C
// (as ECMAScript reads an unknown escape) instead of the engine's single byte, which could split
// a character. Text between "\Q" and "\E" stays literal. Null when the pattern is refused.
std::optional<std::string> TranslatePattern(std::string_view p) {
    std::string out;
    std::size_t i = 0;
    while (i < p.size()) {
        if (p[i] == '\\' && i + 1 < p.size()) {
            const char e = p[i + 1];
            if (e == 'Q') {
                const std::size_t end = p.find("\\E", i + 2);
                const std::size_t stop = end == std::string_view::npos ? p.size() : end + 2;
                out.append(p.substr(i, stop - i));
                i = stop;
                continue;
            }
            if (e == 's') {
                out += "[" + std::string(kWhiteSpace) + "]";
            } else if (e == 'S') {
                out += "[^" + std::string(kWhiteSpace) + "]";
            } else if (e == 'C') {
                out += 'C';
            } else {
                out.append(p.substr(i, 2));
            }
            i += 2;
        } else if (p[i] == '[') {
            const auto translated = TranslateClass(p, i);
            if (!translated) return std::nullopt;
            out += *translated;
        } else {
            out += p[i++];
        }
    }
    return out;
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

// Polynomial hashes modulo 2^61 - 1 of byte strings, for finding copies of a text by lookup.
constexpr std::uint64_t kHashModulus = (std::uint64_t{1} << 61) - 1;
constexpr std::uint64_t kHashBase = 1000003;

std::uint64_t MultiplyModulo(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    std::uint64_t r = static_cast<std::uint64_t>(product & kHashModulus) +
                      static_cast<std::uint64_t>(product >> 61);
    while (r >= kHashModulus) r -= kHashModulus;
    return r;
}

std::uint64_t AddByte(std::uint64_t hash, char byte) {
    std::uint64_t r = MultiplyModulo(hash, kHashBase) + static_cast<unsigned char>(byte) + 1;
    return r >= kHashModulus ? r - kHashModulus : r;
}

std::uint64_t HashOf(std::string_view bytes) {
    std::uint64_t hash = 0;
    for (char byte : bytes) hash = AddByte(hash, byte);
    return hash;
}

}  // namespace

// The subject converted back to GBK, as the position searches read it, and what finds the first
// copy of a text from a given byte onward without walking the text (FindText's result, quicker).
//
// FindText walks characters from its start byte. Started on the second byte of a two-byte
// character it reads out of step, second bytes as first ones, until a byte below 0x80 brings it
// back in step with the characters, so it tries the second bytes of that stretch and then the
// character starts. Every copy of a text of one length is kept in two sorted lists, at character
// starts and at second bytes, keyed by a hash of the text; a search is then two lookups. Lists
// are kept for a few lengths only (eight bytes per byte of subject each); texts of other lengths
// are searched for.
class RegexObject::PositionIndex {
public:
    explicit PositionIndex(GbkText text)
        : m_text(std::move(text)), m_start(m_text.size() + 1, false), m_inStep(m_text.size(), 0) {
        const std::size_t size = m_text.size();
        std::size_t at = 0;
        while (at < size) {
            m_start[at] = true;
            at += IsLead(at) ? 2 : 1;
        }
        m_start[size] = true;
        for (std::size_t x = size; x-- > 0;) {
            if (m_start[x]) continue;
            if (!IsLead(x)) {
                m_inStep[x] = static_cast<std::uint32_t>(x + 1);
            } else if (x + 1 == size) {
                m_inStep[x] = static_cast<std::uint32_t>(size);  // the scan ends here
            } else {
                m_inStep[x] = m_start[x + 2] ? static_cast<std::uint32_t>(x + 2) : m_inStep[x + 2];
            }
        }
    }

    // FindText(text, needle, start).
    int Find(const GbkText& needle, int start) {
        const std::int64_t first = std::max(start, 1);
        const std::size_t size = m_text.size();
        if (first > static_cast<std::int64_t>(size)) return -1;
        if (needle.empty()) return 1;
        const auto from = static_cast<std::size_t>(first - 1);
        if (needle.size() > size - from) return -1;
        // A length asked for once or twice is cheaper to search for than to list.
        constexpr int kSearchesBeforeListing = 2;
        constexpr std::size_t kLengthsListed = 4;
        auto listed = m_copies.find(needle.size());
        if (listed == m_copies.end()) {
            if (++m_searches[needle.size()] <= kSearchesBeforeListing ||
                m_copies.size() >= kLengthsListed) {
                return FindText(m_text, needle, start);
            }
            listed = m_copies.emplace(needle.size(), ListCopies(needle.size())).first;
        }
        const Copies& copies = listed->second;
        const auto hash = static_cast<std::uint32_t>(HashOf(needle));
        std::optional<std::size_t> found;
        if (m_start[from]) {
            found = FirstCopy(copies.atStart, hash, from, size, needle);
        } else {
            const std::size_t inStep = m_inStep[from];
            found = FirstCopy(copies.atSecondByte, hash, from, inStep, needle);
            if (!found) found = FirstCopy(copies.atStart, hash, inStep, size, needle);
        }
        if (!found || (*found + 1 == size && IsLead(*found))) return -1;
        return static_cast<int>(*found + 1);
    }

private:
    using Entry = std::pair<std::uint32_t, std::uint32_t>;  // hash, byte offset
    struct Copies {
        std::vector<Entry> atStart;
        std::vector<Entry> atSecondByte;
    };

    [[nodiscard]] bool IsLead(std::size_t x) const {
        return static_cast<unsigned char>(m_text[x]) >= 0x80;
    }

    Copies ListCopies(std::size_t length) const {
        Copies copies;
        std::uint64_t power = 1;  // kHashBase^(length - 1)
        for (std::size_t k = 1; k < length; ++k) power = MultiplyModulo(power, kHashBase);
        std::uint64_t hash = HashOf(std::string_view(m_text).substr(0, length));
        for (std::size_t x = 0; x + length <= m_text.size(); ++x) {
            (m_start[x] ? copies.atStart : copies.atSecondByte)
                .emplace_back(static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(x));
            if (x + length == m_text.size()) break;
            const std::uint64_t out =
                MultiplyModulo(static_cast<unsigned char>(m_text[x]) + std::uint64_t{1}, power);
            hash =
                AddByte(hash >= out ? hash - out : hash + kHashModulus - out, m_text[x + length]);
        }
        std::sort(copies.atStart.begin(), copies.atStart.end());
        std::sort(copies.atSecondByte.begin(), copies.atSecondByte.end());
        return copies;
    }

    // The first copy of `needle` listed in `list` at an offset in [from, to).
    [[nodiscard]] std::optional<std::size_t> FirstCopy(const std::vector<Entry>& list,
                                                       std::uint32_t hash, std::size_t from,
                                                       std::size_t to,
                                                       const GbkText& needle) const {
        auto it = std::lower_bound(list.begin(), list.end(),
                                   Entry{hash, static_cast<std::uint32_t>(from)});
        for (; it != list.end() && it->first == hash && it->second < to; ++it) {
            if (m_text.compare(it->second, needle.size(), needle) == 0) return it->second;
        }
        return std::nullopt;
    }

    GbkText m_text;
    std::vector<bool> m_start;  // a character starts here, counting from the first byte
    // For a second byte: the character start where a scan begun on it is back in step.
    std::vector<std::uint32_t> m_inStep;
    std::map<std::size_t, Copies> m_copies;  // by length of the text
    std::map<std::size_t, int> m_searches;   // searches so far by length, before listing
};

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
    m_positions.reset();

    auto engine = std::make_shared<Engine>();
    engine->global = global;
    engine->pattern =
        GbkToUtf8(quotePlaceholder ? ReplaceText(pattern, kQuotePlaceholder, "\"") : pattern);
    m_engine = engine;
    m_subject = GbkToUtf8(subject);

    const std::optional<std::string> translated = TranslatePattern(engine->pattern);
    if (!translated) return false;
    // "^" and "$" at every line only in multi-line mode; the flag changes nothing else.
    engine->regex = CompiledPattern(multiLine ? "(?m)" + *translated : *translated, caseSensitive);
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
        // The engine also tries the places inside a character ("\B" holds there); a match must
        // start and end between characters, so the search goes on from the next character.
        if (!IsCharacterBoundary(m_subject, match.whole.begin) ||
            !IsCharacterBoundary(m_subject, match.whole.end)) {
            from = NextCharacter(m_subject, match.whole.begin);
            continue;
        }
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

RegexObject::PositionIndex& RegexObject::Positions() const {
    if (!m_positions) m_positions = std::make_shared<PositionIndex>(Utf8ToText(m_subject, true));
    return *m_positions;
}

GbkText RegexObject::MatchText(int i, int* position) const {
    if (position != nullptr) *position = -2;
    if (i < 1 || i > MatchCount()) return {};
    const Match& match = (*m_matches)[static_cast<std::size_t>(i - 1)];
    const std::string_view subject(m_subject);
    const GbkText text = Utf8ToText(
        subject.substr(match.whole.begin, match.whole.end - match.whole.begin), /*compose=*/true);
    if (position != nullptr) *position = Positions().Find(text, match.firstIndex) - 1;
    return text;
}

GbkText RegexObject::SubmatchText(int i, int j, int* position) const {
    if (position != nullptr) *position = -2;
    if (i < 1 || i > MatchCount()) return {};
    const Match& match = (*m_matches)[static_cast<std::size_t>(i - 1)];
    if (j < 1 || static_cast<std::size_t>(j) > match.groups.size()) return {};
    const auto& group = match.groups[static_cast<std::size_t>(j - 1)];
    const std::string_view subject(m_subject);
    const GbkText text =
        group ? Utf8ToText(subject.substr(group->begin, group->end - group->begin), false)
              : GbkText();
    if (position != nullptr) *position = Positions().Find(text, match.firstIndex) - 1;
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
