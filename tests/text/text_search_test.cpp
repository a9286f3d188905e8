#include "text/text_search.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

struct FindCase {
    std::string text;
    std::string needle;
    int start;
    bool ignoreCase;
    int expected;
};

TEST(FindText, PositionsStartsAndCharacters) {
    const FindCase cases[] = {
        {"abc", "", 3, false, 1},   // empty needle: 1 whatever the start ...
        {"abc", "", 4, false, -1},  // ... unless the region is empty
        {"", "", 1, false, -1},
        {"abc", "a", 0, false, 1},
        {"abc", "a", -5, false, 1},
        {"abc", "a", INT_MIN, false, 1},
        {"abc", "a", 4, false, -1},
        {"abc", "c", INT_MAX, false, -1},
        {"abcabc", "bc", 3, false, 5},
        {"abc", "abcd", 1, false, -1},
        // 0xD6 0x41 is one character: the 'A' inside it is never found.
        {"\xD6"
         "AA",
         "A", 1, false, 3},
        {"\xD6"
         "AA",
         "a", 1, true, 3},
        // Starting on a second byte makes that byte the scan's first character.
        {"\xD6"
         "AA",
         "A", 2, false, 2},
        {"ABC:Def", "def", 1, true, 5},
        {"ABC:Def", "def", 1, false, -1},
        // A lead byte at the very end is an incomplete character, never a match.
        {"a\xD6", "\xD6", 1, false, -1},
        {"a\xD6", "\xD6", 1, true, -1},
        {"\x80\x80\xFF\xFFx", "x", 1, false, 5},
        {"\x80\x80\xFF\xFFx", "\xFF", 1, false, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindText(c.text, c.needle, c.start, c.ignoreCase), c.expected)
            << "text=" << c.text << " needle=" << c.needle << " start=" << c.start
            << " ignoreCase=" << c.ignoreCase;
    }
}

TEST(FindText, LongTextFindsOnlyCharacterStarts) {
    // Every "\xB0\xA1" pair also hides "\xA1\xB0" at odd offsets; only whole characters count.
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "\xB0\xA1";
    EXPECT_EQ(FindText(text, "\xA1\xB0"), -1);
    text += "\xA1\xB0";
    EXPECT_EQ(FindText(text, "\xA1\xB0"), 2001);
}

struct ReverseCase {
    std::string text;
    std::string needle;
    std::optional<int> start;
    int expected;
};

TEST(FindTextReverse, OccurrenceMustEndBeforeStart) {
    const ReverseCase cases[] = {
        {"a.b.c", ".", std::nullopt, 4},
        {"a.b.c", ".", 4, 2},
        {"a.b.c", ".", 5, 4},
        {"a.b.c", ".", 2, -1},
        {"a.b.c", ".", 1, -1},
        {"a.b.c", ".", 99, 4},
        {"a.b.c", ".", INT_MAX, 4},
        {"a.b.c", ".", INT_MIN, -1},
        {"abc", "", std::nullopt, 1},
        {"abc", "", 1, -1},
        {"", "", std::nullopt, -1},
        {"xx.", ".", std::nullopt, 3},          // omitted start: anywhere in the text
        {"\xD6.\xD6.", ".", std::nullopt, -1},  // the dots are second bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindTextReverse(c.text, c.needle, c.start), c.expected)
            << "text=" << c.text << " needle=" << c.needle
            << " start=" << (c.start ? std::to_string(*c.start) : "omitted");
    }
    EXPECT_EQ(FindTextReverse("A.b.C", "c", std::nullopt, true), 5);
}

}  // namespace
