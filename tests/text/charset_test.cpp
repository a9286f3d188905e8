#include "text/charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

ByteBlock Bytes(std::string_view s) {
    return ByteBlock(s.begin(), s.end());
}

TEST(Utf8ToGbk, ConvertsAndReplaces) {
    const struct {
        std::string utf8;
        std::string expected;
    } cases[] = {
        {"\xE5\x9F\xBA\xE9\x87\x91", "\xBB\xF9\xBD\xF0"},  // 基金
        {"", ""},
        {std::string("a\0b", 3), "a"},  // U+0000 ends the text
        {"\xFF", "?"},
        {"\xE0\xB8\x81", "?"},     // U+0E01, not in code page 936
        {"\xE2\x82\xAC", "\x80"},  // the euro sign is 0x80 in code page 936
        {"e\xCC\x81", "e?"},       // no composition here
        {"\xED\xA0\x80", "???"},   // an encoded surrogate is malformed UTF-8
        {"ab\xE5\x9F", "ab?"},     // truncated sequence at the end
        {"\xEF\xBB\xBF", "?"},     // U+FEFF, default-ignorable yet not in code page 936
        {"a\xE2\x80\x8B"
         "b",
         "a?b"},  // U+200B, likewise
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToGbk(Bytes(c.utf8)), c.expected) << c.utf8;
    // Plain ASCII, every byte of it, comes through as it is, also beside a converted character.
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    EXPECT_EQ(Utf8ToGbk(Bytes(ascii)), ascii);
    EXPECT_EQ(Utf8ToGbk(Bytes(ascii + "\xE2\x82\xAC")), ascii + "\x80");
}

TEST(GbkToUtf16, TerminatorFlag) {
    EXPECT_EQ(GbkToUtf16("ab"), (ByteBlock{'a', 0, 'b', 0, 0, 0}));
    EXPECT_EQ(GbkToUtf16("ab", true), (ByteBlock{'a', 0, 'b', 0}));
    EXPECT_EQ(GbkToUtf16(""), (ByteBlock{0, 0}));
    EXPECT_TRUE(GbkToUtf16("", true).empty());
    EXPECT_EQ(GbkToUtf16("\xB3\xA1", true), (ByteBlock{0x3A, 0x57}));  // 场 U+573A
    EXPECT_EQ(GbkToUtf16(std::string("a\0b", 3), true), (ByteBlock{'a', 0}));
}

TEST(Utf16ToGbk, ComposesAndStopsAtZero) {
    const struct {
        ByteBlock utf16;
        std::string expected;
    } cases[] = {
        {{0x3A, 0x57}, "\xB3\xA1"},     // U+573A
        {{'a', 0, 0, 0, 'b', 0}, "a"},  // stops at the zero unit
        {{'a', 0, 'b'}, "a"},           // odd last byte ignored
        {{}, ""},
        {{0, 0, 'a', 0}, ""},
        {{'e', 0, 0x01, 0x03}, "\xA8\xA6"},  // e + U+0301 composes to é
        {{0x00, 0xD8, 'a', 0}, "?a"},        // lone high surrogate
        {{'a', 0, 0x00, 0xDC}, "a?"},        // lone low surrogate at the end
        {{0x01, 0x0E}, "?"},                 // U+0E01
        {{0xFF, 0xFE, 0x0B, 0x20}, "??"},    // U+FEFF U+200B: default-ignorable
        // Only a base character followed by a nonspacing mark composes, and only into a character
        // code page 936 has; a character standing alone is written as it is.
        {{0x2C, 0xF9}, "\xFD\x9C"},    // U+F92C, not its twin U+90CE (C0 C9)
        {{0x0C, 0xFA}, "\xFE\x40"},    // U+FA0C, not U+5140
        {{0x26, 0x21}, "?"},           // U+2126 OHM SIGN, not Greek omega (A6 B8)
        {{'x', 0, 0x01, 0x03}, "x?"},  // no precomposed x with acute
        {{'a', 0, 0x08, 0x03}, "a?"},  // U+00E4 is not in code page 936
        {{'e', 0, 0x01, 0x03, 0x01, 0x03}, "\xA8\xA6?"},  // one mark composes, the next stays
        {{'u', 0, 0x08, 0x03, 0x01, 0x03}, "\xA8\xB6"},   // u + diaeresis + acute
        {{'e', 0, 0x00, 0xD8, 0x01, 0x03}, "e??"},        // a lone surrogate is no mark
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16ToGbk(c.utf16), c.expected) << "units=" << c.utf16.size() / 2;
    }
}

TEST(Charset, Utf8AndUnitsForTheUserInterface) {
    EXPECT_EQ(GbkToUtf8("\xBB\xF9\xBD\xF0/pz.ini"), "\xE5\x9F\xBA\xE9\x87\x91/pz.ini");
    EXPECT_EQ(GbkToUtf8(""), "");
    EXPECT_EQ(GbkToUnits("a\x80"), u"a\u20AC");
    EXPECT_EQ(GbkToUnits(std::string("-1.04%\0\xBB\xF9", 9)), u"-1.04%");  // up to the NUL
    // Plain ASCII takes a shorter way than the converter, to the same units.
    std::string ascii;
    std::u16string asciiUnits;
    for (int c = 1; c < 0x80; ++c) {
        ascii += static_cast<char>(c);
        asciiUnits += static_cast<char16_t>(c);
    }
    EXPECT_EQ(GbkToUnits(ascii), asciiUnits);
    EXPECT_EQ(GbkToUnits(ascii + "\xBB\xF9"), asciiUnits + u"\u57FA");
    EXPECT_EQ(UnitsToGbk(u"e\u0301"), "e?");
    EXPECT_EQ(UnitsToGbk(u"e\u0301", true), "\xA8\xA6");
}

// Every two-byte character that code page 936 defines comes back as the same two bytes.
TEST(Charset, EveryTwoByteCharacterRoundTrips) {
    int defined = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string character{static_cast<char>(lead), static_cast<char>(trail)};
            const ByteBlock utf16 = GbkToUtf16(character, true);
            const bool undefined = utf16.size() != 2 ||
                                   (utf16[0] == 0xFD && utf16[1] == 0xFF) ||  // U+FFFD
                                   (utf16[0] == 0x1A && utf16[1] == 0);       // SUB
            if (undefined) continue;
            ++defined;
            EXPECT_EQ(Utf16ToGbk(utf16), character)
                << std::hex << lead << ' ' << trail << " U+" << (utf16[1] << 8 | utf16[0]);
        }
    }
    // GB 2312's hanzi and symbols, GBK's extensions and the user-defined areas.
    EXPECT_GT(defined, 23000);
}

TEST(Charset, RoundTripAndByteSoupNeverCrash) {
    const std::string gbk = "\xBB\xF9\xBD\xF0 abc \xB9\xC9\xC6\xB1";
    EXPECT_EQ(Utf16ToGbk(GbkToUtf16(gbk)), gbk);

    std::mt19937 rng(936);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 500; ++round) {
        ByteBlock soup(static_cast<std::size_t>(round % 40));
        for (auto& b : soup) b = static_cast<std::uint8_t>(byte(rng));
        const std::string text = Utf8ToGbk(soup);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        // UTF-16: whole units up to the first zero unit, each at most two GBK bytes.
        std::size_t units = 0;
        while (units < soup.size() / 2 && (soup[2 * units] | soup[2 * units + 1]) != 0) ++units;
        const GbkText fromUtf16 = Utf16ToGbk(soup);
        EXPECT_LE(fromUtf16.size(), 2 * units);
        EXPECT_EQ(fromUtf16.find('\0'), std::string::npos);
        // GBK: the bytes up to the first NUL give at most as many units, then one zero unit.
        const std::string gbkSoup(soup.begin(), soup.end());
        const std::size_t gbkBytes = std::min(gbkSoup.size(), gbkSoup.find('\0'));
        const ByteBlock toUtf16 = GbkToUtf16(gbkSoup);
        ASSERT_GE(toUtf16.size(), 2u);
        EXPECT_EQ(toUtf16.size() % 2, 0u);
        EXPECT_LE(toUtf16.size(), 2 * gbkBytes + 2);
        EXPECT_EQ(toUtf16[toUtf16.size() - 2] | toUtf16[toUtf16.size() - 1], 0);
        EXPECT_EQ(GbkToUtf16(gbkSoup, true).size(), toUtf16.size() - 2);
    }
}

}  // namespace
