#include "text/text_cut.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

TEST(TextCut, LeftRightMidClampTheirCounts) {
    EXPECT_EQ(TextLeft("abc", -1), "");
    EXPECT_EQ(TextLeft("abc", 9), "abc");
    EXPECT_EQ(TextLeft("abc", INT_MAX), "abc");
    EXPECT_EQ(TextLeft("abc", 2), "ab");
    EXPECT_EQ(TextRight("abc", 2), "bc");
    EXPECT_EQ(TextRight("abc", INT_MIN), "");
    EXPECT_EQ(TextRight("abc", INT_MAX), "abc");
    EXPECT_EQ(TextMid("abc", 0, 2), "");
    EXPECT_EQ(TextMid("abc", 2, 5), "bc");
    EXPECT_EQ(TextMid("abc", 2, INT_MAX), "bc");
    EXPECT_EQ(TextMid("abc", 4, 1), "");
    EXPECT_EQ(TextMid("abc", INT_MAX, INT_MAX), "");
    EXPECT_EQ(TextMid("abc", 1, 0), "");
    EXPECT_EQ(TextMid("abc", 3, 1), "c");  // starting on the last byte
    EXPECT_EQ(TextMid("abc", 3, INT_MAX), "c");
    EXPECT_EQ(TextMid("\xBB\xF9", 2, 1), "\xF9");
    EXPECT_EQ(TextLeft("\xBB\xF9", 1), "\xBB");  // counts bytes, may halve a character
    EXPECT_EQ(TextLength("\xBB\xF9x"), 3);
}

struct BetweenCase {
    std::string text;
    std::string left;
    std::string right;
    std::string expected;
};

TEST(TextBetween, MarkersAndPlaceholder) {
    const std::string q(kQuotePlaceholder);
    const BetweenCase cases[] = {
        {"<title>Name(1)", "<title>", "(", "Name"},
        {"Name(1)", "<title>", "(", ""},
        {"<title>Name", "<title>", "(", ""},
        {"x\"y\"z", q, q, "y"},
        {"\"gszzl\":\"\",\"gztime", q + "gszzl" + q + ":" + q, q + "," + q + "gztime", ""},
        {"abab", "ab", "", ""},             // empty right marker is found at 1
        {"abc(d", "", "(", "abc"},          // empty left marker: text before the right one
        {"aXa", "aXa", "a", ""},            // a right marker overlapping the left is not seen
        {"[]", "[", "]", ""},               // touching markers
        {"[", "[", "]", ""},                // left marker at the very end
        {"<TITLE>N(", "<title>", "(", ""},  // exact case
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextBetween(c.text, c.left, c.right), c.expected)
            << "text=" << c.text << " left=" << c.left << " right=" << c.right;
    }
    EXPECT_EQ(TextBetween("<TITLE>N(", "<title>", "(", 1, true), "N");
    EXPECT_EQ(TextBetween("[a][b]", "[", "]", 2), "b");
    EXPECT_EQ(TextBetween("[a]", "[", "]", INT_MAX), "");
}

TEST(TextBefore, CutsBeforeFirstMarker) {
    EXPECT_EQ(TextBefore("name(1)", "("), "name");
    EXPECT_EQ(TextBefore("(1)", "("), "");
    EXPECT_EQ(TextBefore("name", "("), "");
    // The start only moves the search; the result still begins at the text's start.
    EXPECT_EQ(TextBefore("a(b(c", "(", 3), "a(b");
    EXPECT_EQ(TextBefore("a(b", "(", INT_MIN), "a");
}

struct AfterLastCase {
    std::string text;
    std::string marker;
    std::optional<int> start;
    std::string expected;
};

TEST(TextAfterLast, LastOccurrenceBeforeStart) {
    const AfterLastCase cases[] = {
        {"\xBB\xF9\xBD\xF0\xB4\xFA\xC2\xEB\xA3\xBA"
         "000961",
         "\xBB\xF9\xBD\xF0\xB4\xFA\xC2\xEB\xA3\xBA", std::nullopt, "000961"},
        {"a:b:", ":", std::nullopt, "b:"},  // an occurrence ending on the last byte is not seen
        {"a:", ":", std::nullopt, ""},
        {"a:b:c", ":", 3, "b:c"},
        {"a:b:c", ":", INT_MIN, ""},
        {"a:b:c", ":", INT_MAX, "c"},
        {"abc", "", std::nullopt, "abc"},
        {"", ":", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextAfterLast(c.text, c.marker, c.start), c.expected)
            << "text=" << c.text << " marker=" << c.marker
            << " start=" << (c.start ? std::to_string(*c.start) : "omitted");
    }
}

}  // namespace
