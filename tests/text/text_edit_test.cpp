/*
 * Checks the text-editing helpers from text_edit.h with table-driven GoogleTest cases, where each
 * row of a case struct is passed to the function under test and a failing check prints that row's
 * inputs. It covers replacement with a start, a count and case folding, splitting with a piece
 * limit, trimming and removing spaces, lowercasing, and a few small text builders. Many rows use a
 * high byte such as 0xB0 or 0xD6 to pin down that it starts a two-byte character. The byte after
 * it is then never matched, split on or changed, and some helpers drop it when it is a lone last
 * byte.
 */
#include "text/text_edit.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

struct ReplaceCase {
    std::string text;
    std::string find;
    std::string replacement;
    // This is a 1-based byte position where the search begins. Values below 1 act as 1, so INT_MIN
    // on "xxx" replaces all three bytes, while 6 on the five-byte "aXbxc" leaves the text
    // unchanged.
    int start;
    // This is the most replacements to make. Omitted or negative means no limit, and 0 means none.
    std::optional<int> count;
    bool caseSensitive;
    std::string expected;
};

// When case is ignored, the replacement is still written with its own spelling, as the last row
// shows by turning "SET-COOKIE" into "Set-Cookie".
TEST(ReplaceText, StartCountCaseAndCharacters) {
    const ReplaceCase cases[] = {
        {"aXbxc", "x", "-", 1, std::nullopt, false, "a-b-c"},
        {"aXbxc", "x", "-", 1, 1, false, "a-bxc"},
        {"aXbxc", "x", "-", 1, std::nullopt, true, "aXb-c"},
        {"aXbxc", "", "-", 1, std::nullopt, true, "aXbxc"},
        {"aXbxc", "x", "-", 6, std::nullopt, true, "aXbxc"},
        {"aXbxc", "x", "-", INT_MAX, std::nullopt, true, "aXbxc"},
        {"aXbxc", "x", "-", 1, 0, true, "aXbxc"},
        {"aXbxc", "x", "-", 1, -3, true, "aXb-c"},  // a negative count sets no limit
        {"xxx", "x", "-", 2, std::nullopt, true, "x--"},
        {"xxx", "x", "-", INT_MIN, std::nullopt, true, "---"},
        {"aa", "a", "aa", 1, std::nullopt, true, "aaaa"},  // the replacement is not searched
        {"a,b", ",", "", 1, std::nullopt, true, "ab"},
        // Never matches at a second byte; a one-byte find drops an incomplete last byte.
        {"\xD6"
         "A"
         "A",
         "A", "-", 1, std::nullopt, true,
         "\xD6"
         "A-"},
        {"ab\xD6", "b", "-", 1, std::nullopt, true, "a-"},
        {"ab\xD6", "ab", "-", 1, std::nullopt, true, "-\xD6"},
        {"Set-cookie: a\r\nSET-COOKIE: b", "Set-Cookie", "Set-Cookie", 1, std::nullopt, false,
         "Set-Cookie: a\r\nSet-Cookie: b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceText(c.text, c.find, c.replacement, c.start, c.count, c.caseSensitive),
                  c.expected)
            << "text=" << c.text << " find=" << c.find << " start=" << c.start
            << " count=" << (c.count ? std::to_string(*c.count) : "omitted");
    }
    EXPECT_EQ(ReplaceText("a-b-c", "-"), "abc");  // omitted replacement removes
}

struct SplitCase {
    std::string text;
    std::string delimiter;
    // This caps how many pieces come back. With 2, "a,b,c" keeps "a" and "b", and 0 or a negative
    // value gives an empty array.
    std::optional<int> most;
    TextArray expected;
};

// A trailing delimiter adds no empty last piece, so "a,b," gives the same two pieces as "a,b". A
// lone "," still gives one empty piece, and empty text gives none.
TEST(SplitText, PiecesAndLimits) {
    const SplitCase cases[] = {
        {"a,b", ",", std::nullopt, {"a", "b"}},
        {"a,b,", ",", std::nullopt, {"a", "b"}},
        {"a,,b", ",", std::nullopt, {"a", "", "b"}},
        {",a", ",", std::nullopt, {"", "a"}},
        {",", ",", std::nullopt, {""}},
        {"", ",", std::nullopt, {}},
        {"a,b,c", ",", 2, {"a", "b"}},
        {"a,b,c", ",", 0, {}},
        {"a,b,c", ",", -1, {}},
        {"a,b,c", ",", INT_MAX, {"a", "b", "c"}},
        {"a,b", "", std::nullopt, {"a,b"}},
        {"l1\r\nl2\r\n\r\nl4", "\r\n", std::nullopt, {"l1", "l2", "", "l4"}},
        {"\r\n", "\r\n", std::nullopt, {""}},
        {"\xB0,\xB0", ",", std::nullopt, {"\xB0,\xB0"}},  // the comma is a second byte
        {"a,\xB0", ",", std::nullopt, {"a", "\xB0"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitText(c.text, c.delimiter, c.most), c.expected)
            << "text=" << c.text << " delimiter=" << c.delimiter
            << " most=" << (c.most ? std::to_string(*c.most) : "omitted");
    }
    EXPECT_EQ(SplitText("a,b"), (TextArray{"a", "b"}));  // "," by default
}

// Only the ASCII space and the two-byte sequence held in full count as spaces. Tab and carriage
// return stay.
TEST(Spaces, HalfAndFullWidthSpacesOnly) {
    const std::string full = "\xA1\xA1";
    EXPECT_EQ(TrimSpaces("\ta\r"), "\ta\r");
    EXPECT_EQ(TrimSpaces(" " + full + "a " + full + " "), "a");
    EXPECT_EQ(TrimSpaces(full + full), "");
    EXPECT_EQ(TrimSpaces(""), "");
    EXPECT_EQ(TrimSpaces("a b"), "a b");
    EXPECT_EQ(TrimSpaces("a\xD6"), "a");             // incomplete last character cut off
    EXPECT_EQ(TrimSpaces("\xB0\xA1 "), "\xB0\xA1");  // 0xA1 as a second byte is no space
    EXPECT_EQ(RemoveAllSpaces("x y" + full + "z"), "xyz");
    // The first 0xA1 pairs with 0xB0 as one character, so only the 0xA1 pair after it is removed.
    EXPECT_EQ(RemoveAllSpaces("\xB0\xA1\xA1\xA1"), "\xB0\xA1");
    EXPECT_EQ(RemoveAllSpaces("a b\xD6"), "ab");
}

TEST(ToLower, AsciiCapitalsOutsideTwoByteCharacters) {
    EXPECT_EQ(ToLower("ABC:Def"), "abc:def");
    EXPECT_EQ(ToLower("\xA3\xC1"), "\xA3\xC1");  // full-width A stays
    EXPECT_EQ(ToLower("\xD6"
                      "AA"),
              "\xD6"
              "Aa");  // second byte untouched
    EXPECT_EQ(ToLower("A\xD6"), "a\xD6");
}

TEST(SmallTexts, ConcatCompareCharBlank) {
    EXPECT_EQ(Concat("a", "", "bc"), "abc");
    EXPECT_EQ(Concat("", ""), "");
    EXPECT_EQ(CompareText("a", "a"), 0);
    EXPECT_EQ(CompareText("a", "b"), -1);
    EXPECT_EQ(CompareText("b", "a"), 1);
    EXPECT_EQ(CompareText("ab", "abc"), -1);
    EXPECT_EQ(CompareText("\xB0", "a"), 1);  // bytes compare unsigned
    EXPECT_EQ(CharText(0), "");
    EXPECT_EQ(CharText(65), "A");
    EXPECT_EQ(CharText(0xB0), "\xB0");
    // Of the tested codes, only 65 and 0xB0 give a byte. Both 0 and 256 give empty text.
    EXPECT_EQ(CharText(256), "");
    EXPECT_EQ(BlankText(3), "   ");
    EXPECT_EQ(BlankText(0), "");
    EXPECT_EQ(BlankText(INT_MIN), "");
}

}  // namespace
