#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/gbk_text.h"

// A regular expression run once over a whole subject, keeping the collection of matches.
// Patterns are read as ECMAScript reads them (literals, ".", greedy and lazy repeats, groups,
// classes, anchors, alternatives); "." matches anything but a line feed. Match and group numbers
// are 1-based. A match starts and ends between characters of the subject, never inside a
// two-byte character.
//
// Escapes: "\uXXXX" (four hexadecimal digits) and "\xHH" (two) name a character, in a class or
// out ("[\u4e00-\u9fa5]" is a Chinese character); with fewer digits they are the letters u and x.
// "\cX" is the control character of the letter X (in a class also of a digit or "_"); "\c"
// without one is a backslash followed by c. "\t", "\n", "\v", "\f", "\r" and "\0" are their
// control characters, "\b" is a word boundary outside a class and backspace inside one. Every
// other escaped character is that character itself, "\a", "\e", "\z", "\A", "\Z", "\p", "\P",
// "\Q", "\E", "\k", "\C" and the like included. "[^]" matches any character, "[]" none;
// "[[:alpha:]]" is the class of "[", ":", "a", "l", "p", "h" followed by "]". A brace that does
// not make a repeat count ("{2}", "{2,}", "{2,5}") is a brace.
//
// Character classes: "\d", "\w" and the word boundary "\b" are ASCII only; "\s" is the white
// space of ECMAScript engines (tab, line feed, "\v", form feed, carriage return, space, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, the ideographic space U+3000 and
// U+FEFF) and "\S" everything else.
//
// Matching takes time linear in the subject whatever the subject (a hostile page cannot stall a
// worker), so a page that holds a match always yields it. Run refuses (returns false for), beside
// patterns ECMAScript itself rejects (unbalanced groups, a repeat of nothing or of an assertion
// ("^*", "\b+"), "a**", a class range out of order, an unterminated class, a pattern ending in a
// backslash):
//   - back-references "\1" to "\9", and octal escapes "\0" followed by a digit;
//   - every group opened with "(?" but "(?:": look-ahead and look-behind ("(?=", "(?!", "(?<=",
//     "(?<!"), named groups ("(?<n>a)\k<n>"), flags ("(?i)") and the like;
//   - repeat counts over 1000, nested repeats counted together ("a{1001}", "(a{1000}){2}");
//   - "\S" inside a negated class ("[^a\S]");
//   - "\uXXXX" naming half of a surrogate pair (U+D800 to U+DFFF).
// The engine works on UTF-8; the index it reports for a match is counted in UTF-16 units, as the
// positions below rely on.
//
// A copy shares the compiled pattern and the match collection with its source and holds its
// own copy of the subject. An object and its copies belong to one thread.
class RegexObject {
public:
    RegexObject();
    ~RegexObject();
    RegexObject(const RegexObject& other);
    RegexObject& operator=(const RegexObject& other);

    // Compiles `pattern` and collects its matches in `subject` (all of them with `global`, at
    // most one without). With `quotePlaceholder`, "#引号" in the pattern stands for '"'.
    // False when the pattern is rejected; a failed run leaves no matches. A run without matches
    // is still a success.
    bool Run(const GbkText& pattern, const GbkText& subject, bool caseSensitive = false,
             bool multiLine = true, bool global = true, bool quotePlaceholder = false);

    // Number of matches of the last Run; 0 without a collection.
    [[nodiscard]] int MatchCount() const;

    // Text of match `i`; empty when there is no such match. With `position`, receives the 0-based
    // byte offset of the first copy of that text at a character start of the subject, searched
    // (as FindText searches) from the character that holds the byte numbered like the engine's
    // index (UTF-16 units, read as a 1-based byte position): the match itself or an earlier copy.
    // -2 when there is no such match (or the subject is empty). A position costs a lookup, not a
    // search through the subject.
    [[nodiscard]] GbkText MatchText(int i, int* position = nullptr) const;

    // Text of group `j` of match `i`; empty when the group took no part, or there is no such
    // match or group. `position` as for MatchText, searched from the start of match `i`; -2 when
    // there is no such match or group.
    [[nodiscard]] GbkText SubmatchText(int i, int j, int* position = nullptr) const;

    // Number of capture groups of the first match; 0 when there is no match.
    [[nodiscard]] int SubmatchCount() const;

    // The pattern the engine holds (after placeholder substitution); empty before any Run.
    [[nodiscard]] GbkText PatternText() const;

    // The subject of the last Run with its matches replaced; every match with `global`, the
    // first one without. In the replacement "$1" to "$99" name a group, "$&" the whole match
    // and "$$" a dollar sign. Empty when there is no compiled pattern.
    // Example: "v=(\d+)" over "v=1 v=2" replaced by "[$1]" gives "[1] [2]".
    [[nodiscard]] GbkText ReplaceMatches(const GbkText& replacement) const;

private:
    struct Engine;
    class PositionIndex;
    struct Span {  // byte offsets into m_subject
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    struct Match {
        Span whole;
        int firstIndex = 0;                       // UTF-16 units before the match
        std::vector<std::optional<Span>> groups;  // nullopt: the group took no part
    };

    std::shared_ptr<Engine> m_engine;
    std::shared_ptr<const std::vector<Match>> m_matches;
    std::string m_subject;  // the subject of the last Run as the engine saw it: UTF-8
    // Built at the first position asked for after a Run; a copy shares it (one thread).
    mutable std::shared_ptr<PositionIndex> m_positions;

    PositionIndex& Positions() const;
};
