// Every operation must give a defined result for any bytes and any integer. Run under the
// sanitizers, this walks random byte soup (lead bytes at the end, 0x80 and 0xFF leads) and the
// extreme integers through all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>

#include "text/text.h"

namespace {

// Builds 0 to maxLength bytes, each drawn from a fixed alphabet. The alphabet mixes ASCII
// separators and line breaks with high bytes, so a lead byte can land anywhere, including as the
// last byte.
std::string RandomBytes(std::mt19937& rng, std::size_t maxLength) {
    static const char alphabet[] = {'a',  'A',    ',',    ':',    ' ',    '"',    '(',   '\r',
                                    '\n', '\x80', '\xA1', '\xA3', '\xB0', '\xD6', '\xFF'};
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    // Because the elements are char, sizeof gives the element count. The distribution's upper
    // bound is inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::string s(length(rng), ' ');
    for (char& c : s) c = alphabet[pick(rng)];
    return s;
}

TEST(TextOperations, TotalOverByteSoupAndExtremeIntegers) {
    // A fixed seed, so every run walks the same 3000 inputs and a failure repeats.
    std::mt19937 rng(20261212);
    const int numbers[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, 2, 3, 7, INT_MAX - 1, INT_MAX};
    for (int round = 0; round < 3000; ++round) {
        const std::string text = RandomBytes(rng, 24);
        const std::string needle = RandomBytes(rng, 3);
        // n moves every round and m only every seventh, so the two cycle at different rates and
        // pair up in many ways: at round 8, n is INT_MAX - 1 and m is INT_MIN + 1.
        const int n = numbers[round % std::size(numbers)];
        const int m = numbers[(round / 7) % std::size(numbers)];

        const int found = FindText(text, needle, n, round % 2 == 0);
        // A result is either -1 or a 1-based position inside the text; any other value fails.
        EXPECT_TRUE(found == -1 || (found >= 1 && found <= TextLength(text))) << found;
        const int last = FindTextReverse(text, needle, n, round % 3 == 0);
        EXPECT_TRUE(last == -1 || (last >= 1 && last <= TextLength(text))) << last;
        if (!needle.empty()) {
            // Both scans start at the first byte: they find the same occurrences, at their place.
            const int first = FindText(text, needle);
            const int whole = FindTextReverse(text, needle);
            EXPECT_EQ(first == -1, whole == -1) << text << "|" << needle;
            if (whole != -1) {
                // The reported position is 1-based and is used here as a byte offset, so the
                // needle's bytes must sit exactly there.
                EXPECT_EQ(text.compare(static_cast<std::size_t>(whole - 1), needle.size(), needle),
                          0);
                // The last occurrence cannot start before the first one.
                EXPECT_GE(whole, first);
            }
            const GbkText after = TextAfterLast(text, needle);
            // A non-empty tail must follow the needle's last occurrence at the very end of the
            // text.
            EXPECT_TRUE(after.empty() || text.ends_with(needle + after)) << text << "|" << needle;
            if (first == -1) {
                EXPECT_EQ(after, "");
            }

            const GbkText removed = ReplaceText(text, needle);
            EXPECT_LE(TextLength(removed), TextLength(text));
            if (first == -1 && needle.size() > 1) {
                EXPECT_EQ(removed, text);
            }
            if (first != -1) {
                // A needle that was found is removed, so the result must be strictly shorter.
                EXPECT_LT(TextLength(removed), TextLength(text));
            }
        }
        EXPECT_LE(TextLength(TextLeft(text, n)), TextLength(text));
        EXPECT_LE(TextLength(TextRight(text, n)), TextLength(text));
        EXPECT_LE(TextLength(TextMid(text, n, m)), TextLength(text));
        EXPECT_LE(TextLength(TextBetween(text, needle, RandomBytes(rng, 2), n)), TextLength(text));
        EXPECT_LE(TextLength(TextBefore(text, needle, n)), TextLength(text));
        EXPECT_LE(TextLength(TextAfterLast(text, needle, n)), TextLength(text));
        const GbkText replaced = ReplaceText(text, needle, "xy", n, m, round % 2 == 0);
        // For a start inside the text, the bytes before it stay untouched: with n = 3, bytes 0 and
        // 1 are compared.
        if (n >= 1 && n <= TextLength(text)) {  // the bytes before the start stay as they were
            EXPECT_EQ(replaced.compare(0, static_cast<std::size_t>(n - 1), text, 0,
                                       static_cast<std::size_t>(n - 1)),
                      0);
        }
        // n % 100 keeps the limit small and keeps the sign, so INT_MIN gives -48 and negative
        // limits are covered too.
        for (const auto& piece : SplitText(text, needle, n % 100)) {
            EXPECT_LE(TextLength(piece), TextLength(text));
        }
        EXPECT_LE(TextLength(TrimSpaces(text)), TextLength(text));
        EXPECT_LE(TextLength(RemoveAllSpaces(text)), TextLength(text));
        EXPECT_EQ(TextLength(ToLower(text)), TextLength(text));
        EXPECT_EQ(TextToNumber(text), 0);  // the soup's only digit is the full-width 0 (A3 B0)
        // The number must survive the round trip through text for every integer, the extremes
        // included.
        EXPECT_EQ(TextToNumber(NumberToText(n)), n);
        const int order = text.compare(needle);  // std::string compares bytes as unsigned
        // CompareText gives -1, 0 or 1 following the sign of the unsigned byte comparison, and
        // swapping its arguments flips the sign.
        EXPECT_EQ(CompareText(text, needle), (order > 0) - (order < 0));
        EXPECT_EQ(CompareText(needle, text), (order < 0) - (order > 0));
        // Only n's low byte counts, and a zero low byte gives empty text: INT_MIN gives "", while
        // -1 gives the single byte 0xFF.
        EXPECT_EQ(CharText(n), (n & 0xFF) == 0 ? "" : std::string(1, static_cast<char>(n & 0xFF)));
        EXPECT_EQ(BytesToText(TextToBytes(text)), text);
        // The count is clamped to the block: INT_MIN keeps nothing and INT_MAX keeps it whole.
        const ByteBlock left = BytesLeft(TextToBytes(text), n);
        EXPECT_EQ(std::string(left.begin(), left.end()),
                  text.substr(0, static_cast<std::size_t>(std::clamp(n, 0, TextLength(text)))));
    }
}

}  // namespace
