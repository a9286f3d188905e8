// Every operation must give a defined result for any bytes and any integer. Run under the
// sanitizers, this walks random byte soup (lead bytes at the end, 0x80 and 0xFF leads) and the
// extreme integers through all of them.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "text/text.h"

namespace {

std::string RandomBytes(std::mt19937& rng, std::size_t maxLength) {
    static const char alphabet[] = {'a', 'A', ',', ':', ' ', '"', '(', '\r', '\n', '\x80',
                                    '\xA1', '\xA3', '\xB0', '\xD6', '\xFF'};
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::string s(length(rng), ' ');
    for (char& c : s) c = alphabet[pick(rng)];
    return s;
}

TEST(TextOperations, TotalOverByteSoupAndExtremeIntegers) {
    std::mt19937 rng(20261212);
    const int numbers[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, 2, 3, 7, INT_MAX - 1, INT_MAX};
    for (int round = 0; round < 3000; ++round) {
        const std::string text = RandomBytes(rng, 24);
        const std::string needle = RandomBytes(rng, 3);
        const int n = numbers[round % std::size(numbers)];
        const int m = numbers[(round / 7) % std::size(numbers)];

        const int found = FindText(text, needle, n, round % 2 == 0);
        EXPECT_TRUE(found == -1 || (found >= 1 && found <= TextLength(text))) << found;
        const int last = FindTextReverse(text, needle, n, round % 3 == 0);
        EXPECT_TRUE(last == -1 || (last >= 1 && last <= TextLength(text))) << last;
        (void)FindTextReverse(text, needle);
        EXPECT_LE(TextLength(TextLeft(text, n)), TextLength(text));
        EXPECT_LE(TextLength(TextRight(text, n)), TextLength(text));
        EXPECT_LE(TextLength(TextMid(text, n, m)), TextLength(text));
        EXPECT_LE(TextLength(TextBetween(text, needle, RandomBytes(rng, 2), n)), TextLength(text));
        EXPECT_LE(TextLength(TextBefore(text, needle, n)), TextLength(text));
        EXPECT_LE(TextLength(TextAfterLast(text, needle, n)), TextLength(text));
        (void)TextAfterLast(text, needle);
        (void)ReplaceText(text, needle, "xy", n, m, round % 2 == 0);
        (void)ReplaceText(text, needle);
        for (const auto& piece : SplitText(text, needle, n % 100)) {
            EXPECT_LE(TextLength(piece), TextLength(text));
        }
        EXPECT_LE(TextLength(TrimSpaces(text)), TextLength(text));
        EXPECT_LE(TextLength(RemoveAllSpaces(text)), TextLength(text));
        EXPECT_EQ(TextLength(ToLower(text)), TextLength(text));
        (void)TextToNumber(text);
        (void)CompareText(text, needle);
        (void)CharText(n);
        EXPECT_EQ(BytesToText(TextToBytes(text)), text);
        (void)BytesLeft(TextToBytes(text), n);
    }
}

}  // namespace
