#include "text/regex_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/charset.h"
#include "text/text_search.h"

namespace {

const std::string kZhong = "\xD6\xD0";             // 中
const std::string kIdeographicSpace = "\xA1\xA1";  // U+3000

const std::string kTitlePattern = "<title>(.*?)</title>\r";
const std::string kQuote = "#\xD2\xFD\xBA\xC5";  // the "#引号" placeholder

TEST(RegexObject, TitlesEndingInCarriageReturn) {
    RegexObject regex;
    const std::string page = "<title>One(1)</title>\r\n<title>Two</title>\r\n";
    ASSERT_TRUE(regex.Run(kTitlePattern, page, false, false, true, true));
    EXPECT_EQ(regex.MatchCount(), 2);
    EXPECT_EQ(regex.SubmatchText(1, 1), "One(1)");
    EXPECT_EQ(regex.SubmatchText(2, 1), "Two");
    EXPECT_EQ(regex.SubmatchCount(), 1);
    EXPECT_EQ(regex.SubmatchText(3, 1), "");  // no such match
    EXPECT_EQ(regex.SubmatchText(1, 2), "");  // no such group
    EXPECT_EQ(regex.SubmatchText(0, 1), "");
    EXPECT_EQ(regex.MatchText(2), "<title>Two</title>\r");

    ASSERT_TRUE(regex.Run(kTitlePattern, "<title>One</title>\n", false, false));
    EXPECT_EQ(regex.MatchCount(), 0);  // a bare line feed does not match
    ASSERT_TRUE(regex.Run(kTitlePattern, "<TITLE>Caps</TITLE>\r", false, false));
    EXPECT_EQ(regex.SubmatchText(1, 1), "Caps");
    ASSERT_TRUE(regex.Run(kTitlePattern, "<TITLE>Caps</TITLE>\r", true, false));
    EXPECT_EQ(regex.MatchCount(), 0);  // case-sensitive
    ASSERT_TRUE(regex.Run(kTitlePattern, ""));
    EXPECT_EQ(regex.MatchCount(), 0);
}

TEST(RegexObject, QuotePlaceholderAndGlobal) {
    RegexObject regex;
    const std::string line = "<span class=\"a\">1.5%</span><span class=\"b\">-0.2%</span>";
    ASSERT_TRUE(regex.Run(kQuote + ">(.*?)%</span>", line, false, false, true, true));
    EXPECT_EQ(regex.MatchCount(), 2);
    EXPECT_EQ(regex.SubmatchText(2, 1), "-0.2");
    EXPECT_EQ(regex.PatternText(), "\">(.*?)%</span>");

    ASSERT_TRUE(regex.Run(kQuote + ">(.*?)%</span>", line, false, false, true, false));
    EXPECT_EQ(regex.MatchCount(), 0);  // placeholder taken literally
    ASSERT_TRUE(regex.Run(kQuote + ">(.*?)%</span>", line, false, false, false, true));
    EXPECT_EQ(regex.MatchCount(), 1);  // global off
}

TEST(RegexObject, BadPatternFailsAndObjectRecovers) {
    RegexObject regex;
    EXPECT_FALSE(regex.Run("(unbalanced", "text"));
    EXPECT_EQ(regex.MatchCount(), 0);
    EXPECT_EQ(regex.SubmatchCount(), 0);
    EXPECT_EQ(regex.MatchText(1), "");
    EXPECT_EQ(regex.PatternText(), "(unbalanced");
    EXPECT_TRUE(regex.Run("(b+)", "abbbc"));
    EXPECT_EQ(regex.SubmatchText(1, 1), "bbb");

    ASSERT_TRUE(regex.Run("x(y)?", "x"));
    EXPECT_EQ(regex.SubmatchText(1, 1), "");  // group took no part
    ASSERT_TRUE(regex.Run("(c)", "ccc"));     // a second run describes only its own subject
    EXPECT_EQ(regex.MatchCount(), 3);
}

TEST(RegexObject, PositionsAndReplace) {
    RegexObject regex;
    // Two-byte characters before the match: the engine counts UTF-16 units, positions bytes.
    const std::string subject = "\xBB\xF9\xBD\xF0 v=12 v=34";
    ASSERT_TRUE(regex.Run("v=(\\d+)", subject));
    int position = 0;
    EXPECT_EQ(regex.MatchText(1, &position), "v=12");
    EXPECT_EQ(position, 5);
    EXPECT_EQ(regex.SubmatchText(2, 1, &position), "34");
    EXPECT_EQ(position, 12);
    EXPECT_EQ(regex.ReplaceMatches("[$1]"), "\xBB\xF9\xBD\xF0 [12] [34]");

    const RegexObject copy = regex;  // shares the matches
    EXPECT_EQ(copy.MatchCount(), 2);
    ASSERT_TRUE(regex.Run("z", "zz"));
    EXPECT_EQ(copy.SubmatchText(1, 1), "12");
    EXPECT_EQ(copy.ReplaceMatches("[$1]"), "\xBB\xF9\xBD\xF0 [12] [34]");
}

TEST(RegexObject, ReplacementRules) {
    struct Case {
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"<$1>", "<12> <3>"}, {"$&$&", "v=12v=12 v=3v=3"},
        {"$$1", "$1 $1"},     {"$2|$0", "$2|$0 $2|$0"},  // no such group: taken literally
        {"$01", "12 3"},      {"x$", "x$ x$"},
    };
    RegexObject regex;
    ASSERT_TRUE(regex.Run("v=(\\d+)", "v=12 v=3"));
    for (const Case& c : cases) {
        EXPECT_EQ(regex.ReplaceMatches(c.replacement), c.expected) << c.replacement;
    }
    ASSERT_TRUE(regex.Run("v=(\\d+)", "v=12 v=3", false, true, /*global=*/false));
    EXPECT_EQ(regex.ReplaceMatches("<$1>"), "<12> v=3");
}

TEST(RegexObject, EmptyMatchMovesOnByOneCharacter) {
    RegexObject regex;
    // Empty, then "x" after the two-byte character, then empty at the end; never inside 基.
    ASSERT_TRUE(regex.Run("x*", "\xBB\xF9x"));
    ASSERT_EQ(regex.MatchCount(), 3);
    int position = 0;
    EXPECT_EQ(regex.MatchText(2, &position), "x");
    EXPECT_EQ(position, 2);
    EXPECT_EQ(regex.MatchText(3), "");
}

TEST(RegexObject, MultiLineModeMovesOnlyTheAnchors) {
    const struct {
        std::string pattern;
        std::string subject;
        int singleLine;  // matches with multi-line off
        int multiLine;   // and on
    } cases[] = {
        {"^b", "a\nb", 0, 1},  {"a$", "a\nb", 0, 1},
        {"^a", "a\na", 1, 2},  {"a$", "a\na", 1, 2},
        {"^$", "\n", 0, 2},    {"a.b", "a\nb", 0, 0},
        {"\\n", "a\nb", 1, 1}, {"^" + kZhong, "a\n" + kZhong, 0, 1},
    };
    for (const auto& c : cases) {
        for (const bool multiLine : {false, true}) {
            RegexObject regex;
            ASSERT_TRUE(regex.Run(c.pattern, c.subject, false, multiLine)) << c.pattern;
            EXPECT_EQ(regex.MatchCount(), multiLine ? c.multiLine : c.singleLine)
                << c.pattern << (multiLine ? " multi-line" : " single-line");
        }
    }
}

TEST(RegexObject, DotStopsOnlyAtLineFeed) {
    RegexObject regex;
    ASSERT_TRUE(regex.Run("a(.*?)b", "a\r\x85\xE2\x80\xA8 b"));  // CR is an ordinary character
    EXPECT_EQ(regex.MatchCount(), 1);
    ASSERT_TRUE(regex.Run("a(.*?)b", "a\nb"));
    EXPECT_EQ(regex.MatchCount(), 0);
}

TEST(RegexObject, HostileSubjectStillYieldsItsMatch) {
    // Every '">' starts a lazy scan to the end of the one long line: a backtracking engine goes
    // quadratic here. The match on the next line must still be found.
    std::string hostile;
    while (hostile.size() < (4u << 20)) hostile += "\">x";
    RegexObject regex;
    ASSERT_TRUE(regex.Run(kQuote + ">(.*?)%</span>", hostile, false, false, true, true));
    EXPECT_EQ(regex.MatchCount(), 0);
    ASSERT_TRUE(regex.Run(kQuote + ">(.*?)%</span>", hostile + "\n<i class=\"v\">7%</span>", false,
                          false, true, true));
    EXPECT_EQ(regex.MatchCount(), 1);
    EXPECT_EQ(regex.SubmatchText(1, 1), "7");
}

// The subject converted to UTF-16 and back: the text the positions count in.
std::string RoundTrip(const std::string& subject) {
    return Utf16ToGbk(GbkToUtf16(subject));
}

TEST(RegexObject, MatchesStartAndEndBetweenCharacters) {
    // The engine sees UTF-8, where "\B" also holds inside a character and "\C" is one byte.
    const struct {
        std::string pattern;
        std::string subject;
        std::string replaced;  // every match replaced by "|"
    } cases[] = {
        {"\\B", "a" + kZhong, "a" + kZhong + "|"},  // not between the two bytes of 中
        {"\\B", kZhong + kZhong, "|" + kZhong + "|" + kZhong + "|"},
        {"\\B.", "a" + kZhong, "a" + kZhong},
        {"\\b", "a" + kZhong, "|a|" + kZhong},
        {"\\C", "a" + kZhong + "C", "a" + kZhong + "|"},  // the letter C, as ECMAScript reads it
        {"[\\C]", "Cc" + kZhong, "|c" + kZhong},
        {"\\B|x", kZhong + "x" + kZhong, "|" + kZhong + "|" + kZhong + "|"},
    };
    for (const auto& c : cases) {
        RegexObject regex;
        ASSERT_TRUE(regex.Run(c.pattern, c.subject, /*caseSensitive=*/true)) << c.pattern;
        EXPECT_EQ(regex.ReplaceMatches("|"), c.replaced) << c.pattern;
        for (int i = 1; i <= regex.MatchCount(); ++i) {
            int position = -3;
            const GbkText text = regex.MatchText(i, &position);
            EXPECT_GE(position, 0) << c.pattern << " match " << i;
            EXPECT_EQ(
                c.subject.substr(static_cast<std::size_t>(std::max(position, 0)), text.size()),
                text)
                << c.pattern << " match " << i;
        }
    }
}

TEST(RegexObject, WhiteSpaceIsEcmaScriptsAndDigitsAndWordsStayAscii) {
    const struct {
        std::string pattern;
        std::string subject;
        int count;
    } cases[] = {
        {"\\s", kIdeographicSpace, 1},
        {"\\s", "\v", 1},
        {"\\s", " \t\r\n\f", 5},
        {"\\s", "a" + kZhong + "_", 0},
        {"\\S", kIdeographicSpace + "\v ", 0},
        {"\\S+", "a" + kIdeographicSpace + "b" + kZhong, 2},
        {"[\\s]", kIdeographicSpace, 1},
        {"[x\\s]+", "x" + kIdeographicSpace + "\vx", 1},
        {"[^\\s]", "x" + kIdeographicSpace + "\v", 1},
        {"[\\S]", kIdeographicSpace + "x", 1},
        {"[\\v\\S]", "\v" + kIdeographicSpace + "x", 2},  // a class with "\S" and more
        {"[\\]\\s]", "]" + kIdeographicSpace + "a", 2},   // an escaped "]"
        {"[a-z\\s]", "a" + kIdeographicSpace + "1", 2},
        {"\\\\s", "\\s" + kIdeographicSpace, 1},  // an escaped backslash, then s
        {"\\d", "1\xA3\xB1", 1},                  // not the full-width digit
        {"\\w", "a_1" + kZhong + "\xA3\xE1", 3},  // not 中, not the full-width a
    };
    for (const auto& c : cases) {
        RegexObject regex;
        ASSERT_TRUE(regex.Run(c.pattern, c.subject)) << c.pattern;
        EXPECT_EQ(regex.MatchCount(), c.count) << c.pattern;
    }
}

TEST(RegexObject, PositionsCountFromTheCharacterAtTheEnginesIndex) {
    // The search starts at the character holding the byte numbered like the match's index in
    // UTF-16 units: at or before the match and in step with the characters, so it finds the match
    // or an earlier copy of its text.
    const struct {
        std::string pattern;
        std::string subject;
        std::vector<int> positions;
    } cases[] = {
        {"x", kZhong + "xx", {2, 2}},  // match 2 searched from 中, which holds byte 2: the first x
        {"x", kZhong + "x" + kZhong + "x", {2, 2}},  // match 2 searched from byte 3: its copy
        {kZhong, "a" + kZhong + kZhong, {1, 1}},     // likewise
        {"x", kZhong + kZhong + "x", {4}},           // byte 2 is 中's second byte: from 中
        {"x", kZhong + kZhong + kZhong + kZhong + "x", {8}},  // likewise, further on
        {"x", "x" + kZhong + kZhong + kZhong + "x", {0, 7}},  // from byte 4: the earlier x passed
        {"x", "\x81\x40" + kZhong + "x", {4}},  // a second byte below 0x80 changes nothing
        {"", "ab", {0, 0, 0}},                  // an empty text is found at the first byte
    };
    for (const auto& c : cases) {
        RegexObject regex;
        ASSERT_TRUE(regex.Run(c.pattern, c.subject)) << c.pattern;
        std::vector<int> positions;
        for (int i = 1; i <= regex.MatchCount(); ++i) {
            positions.push_back(-3);
            (void)regex.MatchText(i, &positions.back());
        }
        EXPECT_EQ(positions, c.positions) << c.pattern << " over " << c.subject;
    }
}

// The byte offset where each match starts, read off a replacement that marks every match.
std::vector<std::size_t> MatchStarts(const RegexObject& regex) {
    const std::string marked = regex.ReplaceMatches("\x01$&");
    std::vector<std::size_t> starts;
    std::size_t removed = 0;
    for (std::size_t k = 0; k < marked.size(); ++k) {
        if (marked[k] == '\x01') starts.push_back(k - removed++);
    }
    return starts;
}

// FindText's answer from the character holding byte number `index` of the subject.
int FindFromCharacterAt(const std::string& subject, const std::string& text, int index) {
    const auto byte = static_cast<std::size_t>(std::max(index, 1) - 1);
    std::size_t start = 0;
    for (std::size_t at = 0; at < subject.size() && at <= byte;) {
        start = at;
        at += static_cast<unsigned char>(subject[at]) >= 0x80 ? 2 : 1;
    }
    return FindText(subject, text, byte >= subject.size() ? index : static_cast<int>(start) + 1) -
           1;
}

// One object asked for every position, backwards, against a fresh object per question and
// against FindText started at the character that holds the match's index.
TEST(RegexObject, PositionsAgreeWithFindTextFromTheCharacterAtTheIndex) {
    const std::string pieces[] = {
        "a",        "x",        " ", kZhong, "\x81\x40" /* second byte 0x40 */, kIdeographicSpace,
        "\xB0\xA1", "\xA1\xD0", "e"};
    const std::string patterns[] = {
        ".",      "x", "\\B", "x*", kZhong + ".", "(.)x", "[^x]+", "\\s", "(\xB0\xA1|\xA1)(.?)",
        "([^ ]+)"};
    std::mt19937 rng(22);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    int compared = 0;
    for (int round = 0; round < 150; ++round) {
        const bool longer = round % 10 == 0;  // a longer subject, not asked again afresh
        std::string subject;
        for (int n = length(rng) * (longer ? 10 : 1); n > 0; --n) {
            subject += pieces[piece(rng)];
        }
        for (const std::string& pattern : patterns) {
            RegexObject all;
            ASSERT_TRUE(all.Run(pattern, subject)) << pattern;
            const std::vector<std::size_t> starts = MatchStarts(all);
            ASSERT_EQ(starts.size(), static_cast<std::size_t>(all.MatchCount()));
            for (int i = all.MatchCount(); i >= 1; --i) {
                const std::size_t own = starts[static_cast<std::size_t>(i - 1)];
                const auto index = static_cast<int>(GbkToUnits(subject.substr(0, own)).size());
                for (int j = 1; j <= 2; ++j) {
                    RegexObject single;
                    if (!longer) {
                        ASSERT_TRUE(single.Run(pattern, subject));
                    }
                    int expected = -3;
                    int actual = -3;
                    GbkText text;
                    if (j == 1) {
                        text = all.MatchText(i, &actual);
                        if (!longer) {
                            EXPECT_EQ(text, single.MatchText(i, &expected));
                        }
                    } else {
                        text = all.SubmatchText(i, 1, &actual);
                        if (!longer) {
                            EXPECT_EQ(text, single.SubmatchText(i, 1, &expected));
                        }
                    }
                    if (!longer) {
                        EXPECT_EQ(actual, expected)
                            << pattern << " match " << i << " over " << subject;
                    }
                    const bool noGroup = j == 2 && all.SubmatchCount() == 0;
                    EXPECT_EQ(actual, noGroup ? -2 : FindFromCharacterAt(subject, text, index))
                        << pattern << " match " << i << " over " << subject;
                    if (j == 1 && !subject.empty()) {  // nothing is found in the empty text
                        EXPECT_GE(actual, 0) << pattern << " match " << i << " over " << subject;
                        EXPECT_LE(actual, static_cast<int>(own));
                    }
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 5000);
}

// Texts with thousands of copies, whose first copy after a character is looked up otherwise
// than that of a text with a few.
TEST(RegexObject, PositionsOfTextsWithThousandsOfCopies) {
    std::string subject;
    for (int k = 0; k < 3000; ++k) subject += k % 3 == 0 ? "x" + kZhong : kZhong + kZhong;
    for (const std::string& pattern : {std::string("."), kZhong + "|x"}) {
        RegexObject regex;
        ASSERT_TRUE(regex.Run(pattern, subject));
        const std::vector<std::size_t> starts = MatchStarts(regex);
        ASSERT_EQ(starts.size(), static_cast<std::size_t>(regex.MatchCount()));
        for (int i = regex.MatchCount(); i >= 1; i -= 7) {
            const std::size_t own = starts[static_cast<std::size_t>(i - 1)];
            const auto index = static_cast<int>(GbkToUnits(subject.substr(0, own)).size());
            int position = -3;
            const GbkText text = regex.MatchText(i, &position);
            EXPECT_EQ(position, FindFromCharacterAt(subject, text, index)) << pattern << ' ' << i;
            EXPECT_LE(position, static_cast<int>(own));
        }
    }
}

TEST(RegexObject, OutOfRangeNumbersGivePositionMinusTwo) {
    RegexObject regex;
    int position = 7;
    (void)regex.MatchText(1, &position);  // before any Run
    EXPECT_EQ(position, -2);
    ASSERT_TRUE(regex.Run("v=(\\d)", "v=1 v=2"));
    const struct {
        int match;
        int group;  // 0: MatchText
    } cases[] = {{0, 0}, {3, 0}, {-1, 0}, {0, 1}, {3, 1}, {1, 2}, {1, 0}, {1, -1}};
    for (const auto& c : cases) {
        position = 7;
        const GbkText text = c.group == 0 && c.match != 1
                                 ? regex.MatchText(c.match, &position)
                                 : regex.SubmatchText(c.match, c.group, &position);
        EXPECT_EQ(text, "") << c.match << ' ' << c.group;
        EXPECT_EQ(position, -2) << c.match << ' ' << c.group;
    }
    EXPECT_EQ(regex.SubmatchText(2, 1, &position), "2");
    EXPECT_EQ(position, 6);
}

TEST(RegexObject, CompatibilityIdeographsComeBackAsTheirOwnBytes) {
    // The CJK compatibility ideographs of code page 936; the first nine have a unified twin.
    const std::string subject =
        "\xFD\x9C\xFD\x9D\xFD\x9E\xFD\x9F\xFD\xA0\xFE\x40\xFE\x41\xFE\x47\xFE\x49"
        "\xFE\x42\xFE\x43\xFE\x44";
    RegexObject regex;
    ASSERT_TRUE(regex.Run("(.)", subject));
    ASSERT_EQ(regex.MatchCount(), static_cast<int>(subject.size() / 2));
    for (int i = 1; i <= regex.MatchCount(); ++i) {
        const std::string own = subject.substr(static_cast<std::size_t>(2 * (i - 1)), 2);
        EXPECT_EQ(regex.MatchText(i), own) << i;
        EXPECT_EQ(regex.SubmatchText(i, 1), own) << i;
    }
    EXPECT_EQ(regex.ReplaceMatches("$1"), subject);
    EXPECT_EQ(RoundTrip(subject), subject);
}

// Constructs that would need backtracking: refused, and said so by Run.
TEST(RegexObject, ConstructsThatNeedBacktrackingAreRefused) {
    const char* const refused[] = {
        "(a)\\1", "(?=a)a", "(?!b)a", "(?<=a)b", "(?<!a)b", "a{1001}", "a{2,1001}", "[^a\\S]",
    };
    for (const char* pattern : refused) {
        RegexObject regex;
        EXPECT_FALSE(regex.Run(pattern, "aab aab")) << pattern;
        EXPECT_EQ(regex.MatchCount(), 0) << pattern;
        EXPECT_EQ(regex.PatternText(), pattern);
    }
    RegexObject regex;
    EXPECT_TRUE(regex.Run("a{1000}", "a"));  // the largest count
}

// Every construct of the pattern syntax, as ECMAScript reads it: accepted with its meaning
// (every match of the subject shown in angle brackets), or refused.
TEST(RegexObject, EveryConstructReadsAsEcmaScriptReadsIt) {
    const std::string kWen = "\xCE\xC4";  // 文
    const std::optional<std::string> kRefused;
    const struct {
        std::string pattern;
        std::string subject;
        std::optional<std::string> marked;
    } cases[] = {
        // Escapes of characters by their code.
        {"\\u4e2d", "a" + kZhong, "a<" + kZhong + ">"},
        {"[\\u4e00-\\u9fa5]+", "ab" + kZhong + kWen + "c", "ab<" + kZhong + kWen + ">c"},
        {"[^\\u4e00-\\u9fa5]", "a" + kZhong, "<a>" + kZhong},
        {"\\u3000", "a" + kIdeographicSpace, "a<" + kIdeographicSpace + ">"},
        {"\\u12", "u12", "<u12>"},   // fewer than four digits: the letter u
        {"\\u{41}", "uuu", "uuu"},   // "u" 41 times over
        {"\\uD83D", "a", kRefused},  // half of a surrogate pair
        {"\\x41", "aA", "a<A>"},
        {"[\\x41-\\x43]", "ABCD", "<A><B><C>D"},
        {"\\x4", "x4", "<x4>"},  // one digit: the letter x
        {"\\cJ", "a\nb", "a<\n>b"},
        {"\\cj", "a\nb", "a<\n>b"},
        {"[\\cJ]", "a\nb", "a<\n>b"},
        {"[\\c_]", "a\x1F", "a<\x1F>"},
        {"\\c1", "\\c1", "<\\c1>"},  // no control letter: a backslash and c
        {"\\0", "a", "a"},           // NUL, which no subject holds
        {"\\01", "a", kRefused},     // an octal escape
        {"\\t\\v\\f", "\t\v\f", "<\t\v\f>"},
        // Classes of their own.
        {"[\\b]", "a\bb", "a<\b>b"},  // backspace in a class
        {"\\b", "ab c", "<>ab<> <>c<>"},
        {"[\\B]", "aB", "a<B>"},
        {"[^]", "a\nb", "<a><\n><b>"},
        {"a[]", "a", "a"},     // a class of nothing matches nothing
        {"[]a]", "a]", "a]"},  // likewise, then "a]"
        {"[\\]a]", "a]", "<a><]>"},
        {"[[:alpha:]]", "a]:]p", "<a]><:]>p"},  // "[", ":", "a", "l", "p", "h" then "]"
        {"[\\d-z]", "5-z", "<5><-><z>"},        // a class escape at a range's end: "-" itself
        {"[a\\-c]", "b-c", "b<-><c>"},
        {"[z-a]", "a", kRefused},  // a range out of order
        {"[a", "a", kRefused},
        // Letters that mean something else to other engines: the letters themselves.
        {"\\a", "a\a", "<a>\a"},
        {"a\\z", "a az", "a <az>"},
        {"\\Aa", "Aa a", "<Aa> a"},
        {"a\\Z", "aZ a", "<aZ> a"},
        {"\\p{L}", "p{L}x", "<p{L}>x"},
        {"\\P{L}", "P{L}", "<P{L}>"},
        {"\\Q.\\E", "Q.E QxE", "<Q.E> <QxE>"},
        {"\\C", "Cc", "<C>c"},
        {"\\e\\q\\y\\G\\h\\X\\K\\R\\N\\o", "eqyGhXKRNo", "<eqyGhXKRNo>"},
        {"\\k", "k", "<k>"},
        {"\\/\\-\\_", "/-_", "<" + std::string("/-_") + ">"},
        {"\\" + kZhong, kZhong, "<" + kZhong + ">"},
        // Braces that make no repeat count are braces.
        {"a{2}", "aaa", "<aa>a"},
        {"a{,2}", "a{,2}", "<a{,2}>"},
        {"x{", "x{", "<x{>"},
        {"a}", "a}", "<a}>"},
        {"{2}", "a", kRefused},  // nothing to repeat
        {"a**", "a", kRefused},
        {"^*", "a", kRefused},  // an assertion repeated
        {"\\b+", "a", kRefused},
        {"a$?", "a", kRefused},
        {"(?:^)?a", "ba", "b<a>"},
        // Groups.
        {"(?:ab)+", "abab", "<abab>"},
        {"(a)|b", "ab", "<a><b>"},
        {"(a)\\1", "aa", kRefused},         // back-references
        {"(?<n>a)\\k<n>", "aa", kRefused},  // named groups
        {"(?=a)a", "a", kRefused},
        {"(?!b)a", "a", kRefused},
        {"(?<=a)b", "ab", kRefused},
        {"(?<!a)b", "b", kRefused},
        {"(?i)a", "A", kRefused},  // flags are not ECMAScript's
        {"(?P<n>a)", "a", kRefused},
        {"(?#c)a", "a", kRefused},
        {"(a", "a", kRefused},
        {"a\\", "a", kRefused},
        // Repeat counts: at most 1000, nested ones multiplied.
        {"a{1001}", "a", kRefused},
        {"(a{1000}){2}", "a", kRefused},
        {"(a{10}){100}", "a", "a"},
    };
    for (const auto& c : cases) {
        RegexObject regex;
        const bool accepted = regex.Run(c.pattern, c.subject, /*caseSensitive=*/true);
        EXPECT_EQ(accepted, c.marked.has_value()) << c.pattern;
        if (accepted && c.marked) {
            EXPECT_EQ(regex.ReplaceMatches("<$&>"), *c.marked) << c.pattern;
        }
        if (!accepted) {
            EXPECT_EQ(regex.MatchCount(), 0) << c.pattern;
        }
    }
}

}  // namespace
