#include "text/regex_object.h"

#include <re2/re2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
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

// A code point written for the engine so that it can mean nothing else, in a class or out.
std::string Literal(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
    return buffer;
}

// The code point whose UTF-8 bytes start at `p[i]`; `i` moves past it.
char32_t NextCodePoint(std::string_view p, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(p[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < p.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(p[i + k]) & 0x3F);
    }
    i = std::min(p.size(), i + length);
    return c;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The value of the `count` hexadecimal digits at `p[i]`, or none when they are not all there.
std::optional<char32_t> HexDigits(std::string_view p, std::size_t i, std::size_t count) {
    if (i + count > p.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const char c = p[i + k];
        if (!IsHexDigit(c)) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
}

// What an escape stands for, as ECMAScript reads it.
struct Escape {
    enum Kind { kCharacter, kClass, kBoundary, kBackslash, kRefused } kind = kCharacter;
    char32_t character = 0;  // kCharacter
    std::string engine;      // kClass and kBoundary: the engine's spelling
};

// The escape whose backslash is at `p[i]`, inside a class or outside; `i` moves past it. A "\c"
// without its control letter is a backslash alone (kBackslash), and `i` moves to the "c".
Escape ReadEscape(std::string_view p, std::size_t& i, bool inClass) {
    if (i + 1 >= p.size()) return {Escape::kRefused};  // a pattern ending in a backslash
    const char e = p[i + 1];
    i += 2;
    switch (e) {
        case 'd':
        case 'D':
        case 'w':
        case 'W':
            return {Escape::kClass, 0, std::string("\\") + e};
        case 's':
            return {Escape::kClass, 0, "s"};  // widened by the caller
        case 'S':
            return {Escape::kClass, 0, "S"};  // widened by the caller
        case 'b':
            if (inClass) return {Escape::kCharacter, 0x08};  // backspace
            return {Escape::kBoundary, 0, "\\b"};
        case 'B':
            if (inClass) return {Escape::kCharacter, 'B'};
            return {Escape::kBoundary, 0, "\\B"};
        case 't':
            return {Escape::kCharacter, 0x09};
        case 'n':
            return {Escape::kCharacter, 0x0A};
        case 'v':
            return {Escape::kCharacter, 0x0B};
        case 'f':
            return {Escape::kCharacter, 0x0C};
        case 'r':
            return {Escape::kCharacter, 0x0D};
        case '0':
            if (i < p.size() && p[i] >= '0' && p[i] <= '9') return {Escape::kRefused};  // octal
            return {Escape::kCharacter, 0};
        case 'x':
            if (const auto value = HexDigits(p, i, 2)) {
                i += 2;
                return {Escape::kCharacter, *value};
            }
            return {Escape::kCharacter, 'x'};
        case 'u':
            if (const auto value = HexDigits(p, i, 4)) {
                // Half of a surrogate pair: a UTF-16 unit no character of a subject consists of.
                if (*value >= 0xD800 && *value <= 0xDFFF) return {Escape::kRefused};
                i += 4;
                return {Escape::kCharacter, *value};
            }
            return {Escape::kCharacter, 'u'};
        case 'c':
            if (i < p.size() && (IsAsciiLetter(p[i]) ||
                                 (inClass && ((p[i] >= '0' && p[i] <= '9') || p[i] == '_')))) {
                return {Escape::kCharacter, static_cast<char32_t>(p[i++] % 32)};
            }
            --i;  // the backslash alone; the "c" is read next as itself
            return {Escape::kBackslash, '\\'};
        default:
            if (e >= '1' && e <= '9') return {Escape::kRefused};  // a back-reference
            // Any other character stands for itself ("\a", "\z", "\p", "\Q", "\k", "\-", "\中").
            i -= 1;
            return {Escape::kCharacter, NextCodePoint(p, i)};
    }
}

// The bracketed class that starts at `p[i]` ("["), written for the engine; `i` moves past it.
// Null when it is refused.
std::optional<std::string> TranslateClass(std::string_view p, std::size_t& i) {
    constexpr std::string_view kAnything = "\\x{0}-\\x{10FFFF}";
    std::size_t j = i + 1;
    const bool negated = j < p.size() && p[j] == '^';
    if (negated) ++j;
    if (j < p.size() && p[j] == ']') {  // "[]" matches nothing, "[^]" any character
        i = j + 1;
        return (negated ? "[" : "[^") + std::string(kAnything) + "]";
    }
    std::string body;
    bool nonSpace = false;
    // One class atom: a character, or a class escape (written to `body` at once).
    struct Atom {
        bool refused = false;
        bool isClass = false;
        char32_t character = 0;
    };
    const auto atom = [&]() -> Atom {
        if (p[j] != '\\') return {false, false, NextCodePoint(p, j)};
        const Escape escape = ReadEscape(p, j, /*inClass=*/true);
        switch (escape.kind) {
            case Escape::kRefused:
                return {true};
            case Escape::kClass:
                if (escape.engine == "S") {
                    nonSpace = true;
                } else if (escape.engine == "s") {
                    body += kWhiteSpace;
                } else {
                    body += escape.engine;
                }
                return {false, true};
            default:
                return {false, false, escape.character};
        }
    };
    while (j < p.size() && p[j] != ']') {
        const Atom first = atom();
        if (first.refused) return std::nullopt;
        const bool range = j + 1 < p.size() && p[j] == '-' && p[j + 1] != ']';
        if (!range) {
            if (!first.isClass) body += Literal(first.character);
            continue;
        }
        ++j;  // the "-"
        const Atom last = atom();
        if (last.refused) return std::nullopt;
        if (!first.isClass && !last.isClass) {
            if (first.character > last.character) return std::nullopt;  // a range out of order
            body += Literal(first.character) + "-" + Literal(last.character);
        } else {  // a class escape at either end: the "-" is itself
            if (!first.isClass) body += Literal(first.character);
            body += Literal('-');
            if (!last.isClass) body += Literal(last.character);
        }
    }
    if (j >= p.size()) return std::nullopt;  // unterminated
    i = j + 1;
    const std::string open = negated ? "[^" : "[";
    if (!nonSpace) return open + body + "]";
    if (negated) return std::nullopt;
    const std::string notSpace = "[^" + std::string(kWhiteSpace) + "]";
    return body.empty() ? notSpace : "(?:[" + body + "]|" + notSpace + ")";
}

// The length of the repeat count ("{2}", "{2,}", "{2,5}") at `p[i]`; 0 when there is none there
// and the brace is itself.
std::size_t RepeatCountLength(std::string_view p, std::size_t i) {
    std::size_t j = i + 1;
    const auto digits = [&] {
        const std::size_t from = j;
        while (j < p.size() && p[j] >= '0' && p[j] <= '9') ++j;
        return j > from;
    };
    if (!digits()) return 0;
    if (j < p.size() && p[j] == ',') {
        ++j;
        digits();
    }
    return j < p.size() && p[j] == '}' ? j + 1 - i : 0;
}

// The pattern as the engine is to see it, read as ECMAScript reads it: every escape by its
// ECMAScript meaning, "\s" and "\S" as kWhiteSpace says, every other letter escape (also "\a",
// "\z", "\A", "\p", "\Q", "\C", which the engine would read otherwise) as the letter, classes
// without POSIX names, braces that make no repeat count as braces. Null when refused (also for
// a repeated assertion, "^*" or "\b+", which ECMAScript rejects and the engine would take).
std::optional<std::string> TranslatePattern(std::string_view p) {
    std::string out;
    std::size_t i = 0;
    bool afterAssertion = false;  // "^", "$", "\b" or "\B" just before: nothing to repeat
    while (i < p.size()) {
        const char c = p[i];
        const bool repeat =
            c == '*' || c == '+' || c == '?' || (c == '{' && RepeatCountLength(p, i) != 0);
        if (afterAssertion && repeat) return std::nullopt;
        afterAssertion = c == '^' || c == '$' ||
                         (c == '\\' && i + 1 < p.size() && (p[i + 1] == 'b' || p[i + 1] == 'B'));
        if (c == '\\') {
            const Escape escape = ReadEscape(p, i, /*inClass=*/false);
            switch (escape.kind) {
                case Escape::kRefused:
                    return std::nullopt;
                case Escape::kClass:
                    if (escape.engine == "s" || escape.engine == "S") {
                        out += (escape.engine == "s" ? "[" : "[^") + std::string(kWhiteSpace) + "]";
                    } else {
                        out += escape.engine;
                    }
                    break;
                case Escape::kBoundary:
                    out += escape.engine;
                    break;
                default:
                    out += Literal(escape.character);
            }
        } else if (c == '[') {
            const auto translated = TranslateClass(p, i);
            if (!translated) return std::nullopt;
            out += *translated;
        } else if (c == '(' && i + 1 < p.size() && p[i + 1] == '?') {
            // Only the plain group: look-arounds need backtracking, and named groups, flags
            // and comments are not ECMAScript's or would give "\k" a meaning.
            if (i + 2 >= p.size() || p[i + 2] != ':') return std::nullopt;
            out += "(?:";
            i += 3;
        } else if (c == '{') {
            const std::size_t count = RepeatCountLength(p, i);
            out += count == 0 ? std::string("\\{") : std::string(p.substr(i, count));
            i += std::max<std::size_t>(count, 1);
        } else if (c == '}' || c == ']') {
            out += '\\';
            out += p[i++];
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

// Values in [0, 2^bits) with two questions answered in O(bits) each: how many values of a range
// of places are below a bound, and the k-th smallest of them (a wavelet matrix).
class WaveletMatrix {
public:
    explicit WaveletMatrix(std::vector<std::uint32_t> values) : m_size(values.size()) {
        while (m_bits < 32 && (std::uint64_t{1} << m_bits) <= m_size) ++m_bits;
        m_levels.resize(m_bits);
        std::vector<std::uint32_t> next(values.size());
        for (int level = 0; level < m_bits; ++level) {
            const int bit = m_bits - 1 - level;
            Level& l = m_levels[static_cast<std::size_t>(level)];
            l.words.assign(m_size / 64 + 1, 0);
            l.ranks.assign(m_size / 64 + 1, 0);
            std::size_t zeros = 0;
            for (std::size_t i = 0; i < m_size; ++i) {
                if (((values[i] >> bit) & 1U) != 0) {
                    l.words[i / 64] |= std::uint64_t{1} << (i % 64);
                } else {
                    next[zeros++] = values[i];
                }
            }
            l.zeros = zeros;
            for (std::size_t i = 0, ones = zeros; i < m_size; ++i) {
                if (((values[i] >> bit) & 1U) != 0) next[ones++] = values[i];
            }
            for (std::size_t w = 1; w < l.ranks.size(); ++w) {
                l.ranks[w] =
                    l.ranks[w - 1] + static_cast<std::uint32_t>(std::popcount(l.words[w - 1]));
            }
            values.swap(next);
        }
    }

    // The smallest value at least `bound` among places [from, to); none when there is none.
    [[nodiscard]] std::optional<std::uint32_t> NextValue(std::size_t from, std::size_t to,
                                                         std::uint32_t bound) const {
        const std::size_t below = CountBelow(from, to, bound);
        if (below >= to - from) return std::nullopt;
        return KthSmallest(from, to, below);
    }

private:
    struct Level {
        std::vector<std::uint64_t> words;  // the bit of each place
        std::vector<std::uint32_t> ranks;  // ones before each word
        std::size_t zeros = 0;
    };

    [[nodiscard]] static std::size_t Ones(const Level& l, std::size_t i) {
        const std::uint64_t mask = (std::uint64_t{1} << (i % 64)) - 1;
        return l.ranks[i / 64] + static_cast<std::size_t>(std::popcount(l.words[i / 64] & mask));
    }

    [[nodiscard]] std::size_t CountBelow(std::size_t from, std::size_t to,
                                         std::uint32_t bound) const {
        if (m_bits < 32 && bound >= (std::uint64_t{1} << m_bits)) return to - from;
        std::size_t count = 0;
        for (int level = 0; level < m_bits; ++level) {
            const Level& l = m_levels[static_cast<std::size_t>(level)];
            const std::size_t onesFrom = Ones(l, from);
            const std::size_t onesTo = Ones(l, to);
            if (((bound >> (m_bits - 1 - level)) & 1U) != 0) {
                count += (to - from) - (onesTo - onesFrom);
                from = l.zeros + onesFrom;
                to = l.zeros + onesTo;
            } else {
                from -= onesFrom;
                to -= onesTo;
            }
        }
        return count;
    }

    [[nodiscard]] std::uint32_t KthSmallest(std::size_t from, std::size_t to, std::size_t k) const {
        std::uint32_t value = 0;
        for (int level = 0; level < m_bits; ++level) {
            const Level& l = m_levels[static_cast<std::size_t>(level)];
            const std::size_t onesFrom = Ones(l, from);
            const std::size_t onesTo = Ones(l, to);
            const std::size_t zeros = (to - from) - (onesTo - onesFrom);
            if (k < zeros) {
                from -= onesFrom;
                to -= onesTo;
            } else {
                k -= zeros;
                value |= std::uint32_t{1} << (m_bits - 1 - level);
                from = l.zeros + onesFrom;
                to = l.zeros + onesTo;
            }
        }
        return value;
    }

    std::size_t m_size;
    int m_bits = 0;
    std::vector<Level> m_levels;
};

// The suffixes of a sequence of symbols below `alphabet`, in order (prefix doubling with
// counting sorts: O(n log n) at worst, a few rounds on ordinary text).
std::vector<std::uint32_t> SortedSuffixes(const std::vector<std::uint32_t>& symbols,
                                          std::size_t alphabet) {
    const std::size_t n = symbols.size();
    std::vector<std::uint32_t> order(n);
    std::vector<std::uint32_t> rank(n);
    std::vector<std::uint32_t> second(n);
    std::vector<std::uint32_t> count(std::max(alphabet, n) + 1, 0);
    if (n == 0) return order;
    for (std::uint32_t symbol : symbols) ++count[symbol];
    for (std::size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
    for (std::size_t i = n; i-- > 0;) order[--count[symbols[i]]] = static_cast<std::uint32_t>(i);
    std::uint32_t classes = 1;
    rank[order[0]] = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (symbols[order[i]] != symbols[order[i - 1]]) ++classes;
        rank[order[i]] = classes - 1;
    }
    for (std::size_t k = 1; classes < n; k *= 2) {
        // By the second half first: suffixes without one, then the others in their order.
        std::size_t p = 0;
        for (std::size_t i = n - std::min(k, n); i < n; ++i)
            second[p++] = static_cast<std::uint32_t>(i);
        for (std::size_t i = 0; i < n; ++i) {
            if (order[i] >= k) second[p++] = static_cast<std::uint32_t>(order[i] - k);
        }
        std::fill(count.begin(), count.begin() + classes + 1, 0);
        for (std::size_t i = 0; i < n; ++i) ++count[rank[i]];
        for (std::size_t c = 1; c <= classes; ++c) count[c] += count[c - 1];
        for (std::size_t i = n; i-- > 0;) order[--count[rank[second[i]]]] = second[i];
        // New classes by both halves; `second` holds the old ranks now.
        second.swap(rank);
        const auto half = [&](std::uint32_t at) -> std::int64_t {
            return at + k < n ? std::int64_t{second[at + k]} : -1;
        };
        classes = 1;
        rank[order[0]] = 0;
        for (std::size_t i = 1; i < n; ++i) {
            if (second[order[i]] != second[order[i - 1]] || half(order[i]) != half(order[i - 1])) {
                ++classes;
            }
            rank[order[i]] = classes - 1;
        }
    }
    return order;
}

}  // namespace

// The subject converted back to GBK, as the position searches read it, and what finds the first
// copy of a text at a character start from a given character on (FindText from a character
// start, answered without walking the text).
//
// The character starts are sorted by the text that follows them; the copies of a text are then
// one stretch of that order, found by binary search, and the first of them at or after a given
// character is a question to a wavelet matrix over the stretch. Built once per run, in
// O(n log n) at worst; each search then costs O(m log n) byte comparisons at worst for a text of
// m bytes (the comparisons end at the first difference) plus O(log n), whatever the text.
class RegexObject::PositionIndex {
public:
    explicit PositionIndex(GbkText text) : m_text(std::move(text)) {
        const std::size_t size = m_text.size();
        std::vector<std::uint32_t> symbols;
        for (std::size_t at = 0; at < size;) {
            m_starts.push_back(static_cast<std::uint32_t>(at));
            const auto lead = static_cast<unsigned char>(m_text[at]);
            if (IsGbkLeadByte(m_text[at]) && at + 1 < size) {
                symbols.push_back(lead * 256U + static_cast<unsigned char>(m_text[at + 1]));
                at += 2;
            } else {
                // A single byte sorts before every character with a lead byte; a lead byte that
                // ends the text sorts before its longer namesakes, as its bytes do.
                symbols.push_back(IsGbkLeadByte(m_text[at]) ? lead * 256U : lead);
                at += 1;
            }
        }
        m_starts.push_back(static_cast<std::uint32_t>(size));
        m_startBits.assign(size / 64 + 1, 0);
        for (std::size_t c = 0; c + 1 < m_starts.size(); ++c) {
            m_startBits[m_starts[c] / 64] |= std::uint64_t{1} << (m_starts[c] % 64);
        }
        m_startsBefore.assign(m_startBits.size(), 0);
        for (std::size_t w = 1; w < m_startBits.size(); ++w) {
            m_startsBefore[w] = m_startsBefore[w - 1] +
                                static_cast<std::uint32_t>(std::popcount(m_startBits[w - 1]));
        }
        m_sorted = SortedSuffixes(symbols, 65536);
        m_rank.resize(m_sorted.size());
        for (std::size_t r = 0; r < m_sorted.size(); ++r) {
            m_rank[m_sorted[r]] = static_cast<std::uint32_t>(r);
        }
    }

    // FindText(text, needle, start) with the search begun at the start of the character that
    // holds byte number `start`. `own`: the number of the character where the text is expected
    // (its own place in the subject), which spares the search when it is right.
    int Find(const GbkText& needle, int start, std::size_t own) {
        const std::int64_t first = std::max(start, 1);
        const std::size_t size = m_text.size();
        if (first > static_cast<std::int64_t>(size)) return -1;
        if (needle.empty()) return 1;
        const auto from = static_cast<std::uint32_t>(first - 1);
        // The character holding byte `from`: the character starts up to it, less one.
        const std::size_t word = from / 64;
        const std::uint64_t upTo = m_startBits[word] & (~std::uint64_t{0} >> (63 - from % 64));
        const auto character = static_cast<std::uint32_t>(
            m_startsBefore[word] + static_cast<std::uint32_t>(std::popcount(upTo)) - 1);
        const auto [lower, upper] = Copies(needle, own);
        std::optional<std::uint32_t> found;
        if (upper - lower <= kFewCopies) {
            for (std::size_t r = lower; r < upper; ++r) {
                const std::uint32_t c = m_sorted[r];
                if (c >= character && (!found || c < *found)) found = c;
            }
        } else {
            if (!m_order) m_order.emplace(m_sorted);
            found = m_order->NextValue(lower, upper, character);
        }
        if (!found) return -1;
        const std::uint32_t at = m_starts[*found];
        // A lead byte at the very end is an incomplete character: never a match position.
        if (at + 1 == size && IsGbkLeadByte(m_text[at])) return -1;
        return static_cast<int>(at + 1);
    }

private:
    // Copies few enough to look through one by one (a few microseconds at most); more are
    // left to the wavelet matrix.
    static constexpr std::size_t kFewCopies = 1024;

    // The text from the start of `character` against `needle`: below, 0 when it starts with it,
    // or above.
    [[nodiscard]] int Compare(std::uint32_t character, const GbkText& needle) const {
        const std::string_view rest = std::string_view(m_text).substr(m_starts[character]);
        return rest.substr(0, needle.size()).compare(needle);
    }

    // The stretch [lower, upper) of m_sorted whose characters start a copy of `needle`: spread
    // out from `own`'s place when a copy starts there (a few comparisons for a text with few
    // copies), else found by binary search.
    [[nodiscard]] std::pair<std::size_t, std::size_t> Copies(const GbkText& needle,
                                                             std::size_t own) const {
        const auto starts = [&](std::size_t r) { return Compare(m_sorted[r], needle) == 0; };
        if (own + 1 < m_starts.size() && Compare(static_cast<std::uint32_t>(own), needle) == 0) {
            const std::size_t at = m_rank[own];
            // Galloping: the step doubles until it leaves the stretch, then halves back.
            std::size_t lower = at;
            for (std::size_t step = 1; lower > 0;) {
                const std::size_t next = lower > step ? lower - step : 0;
                if (starts(next)) {
                    lower = next;
                    step *= 2;
                } else if (step == 1) {
                    break;
                } else {
                    step /= 2;
                }
            }
            std::size_t upper = at + 1;
            for (std::size_t step = 1; upper < m_sorted.size();) {
                const std::size_t next = std::min(upper + step, m_sorted.size()) - 1;
                if (starts(next)) {
                    upper = next + 1;
                    step *= 2;
                } else if (step == 1) {
                    break;
                } else {
                    step /= 2;
                }
            }
            return {lower, upper};
        }
        const auto begin = m_sorted.begin();
        const auto lower = std::partition_point(
            begin, m_sorted.end(), [&](std::uint32_t c) { return Compare(c, needle) < 0; });
        const auto upper = std::partition_point(
            lower, m_sorted.end(), [&](std::uint32_t c) { return Compare(c, needle) == 0; });
        return {static_cast<std::size_t>(lower - begin), static_cast<std::size_t>(upper - begin)};
    }

    GbkText m_text;
    std::vector<std::uint32_t> m_starts;        // byte offset of each character, then the size
    std::vector<std::uint64_t> m_startBits;     // a bit for each byte that starts a character
    std::vector<std::uint32_t> m_startsBefore;  // character starts before each word of them
    std::vector<std::uint32_t> m_sorted;        // characters by the text from them on
    std::vector<std::uint32_t> m_rank;          // the place of each character in m_sorted
    // m_sorted, for the first copy after a character among many; built when first needed.
    std::optional<WaveletMatrix> m_order;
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
    // Each character of the subject is one UTF-16 unit and one character of its GBK form, so
    // the match's own character is numbered like its index.
    if (position != nullptr) {
        *position =
            Positions().Find(text, match.firstIndex, static_cast<std::size_t>(match.firstIndex)) -
            1;
    }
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
    if (position != nullptr) {
        const std::size_t own = group
                                    ? static_cast<std::size_t>(match.firstIndex) +
                                          static_cast<std::size_t>(Utf16Units(subject.substr(
                                              match.whole.begin, group->begin - match.whole.begin)))
                                    : 0;
        *position = Positions().Find(text, match.firstIndex, own) - 1;
    }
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
