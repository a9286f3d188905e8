#include "text/regex_object.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

}  // namespace
