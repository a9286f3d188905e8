/*
 * Checks the number and date conversions from text_number.h. TextToNumber reads a leading signed
 * integer after white space, also takes two-byte digit, sign and space forms, and wraps modulo
 * 2^32 instead of stopping at the int limits. NumberToText is checked at zero, a negative value
 * and both int limits. DateTimeAsText gets std::tm values built by the Time helper, and NowAsText
 * is checked only for starting with the current local year followed by the same two-byte suffix
 * that DateTimeAsText puts after the year.
 */
#include "text/text_number.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

namespace {

TEST(TextToNumber, LeadingIntegerWithWrapAround) {
    const struct {
        std::string text;
        int expected;
    } cases[] = {
        {"8080", 8080},
        {"  -12ab", -12},
        {"\xA3\xB1\xA3\xB2", 12},  // full-width digits
        {"\xA3\xB9\xA3\xB0", 90},  // the last and the first of them
        {"\xA3\xAB\xA3\xB7", 7},   // full-width plus
        {"\xA1\xA1\xA3\xAD"
         "7",
         -7},  // full-width space and minus
        {"abc", 0},
        {"", 0},
        {"+5", 5},
        {"\t\r\n 9", 9},
        {"\v12", 12},  // vertical tab and form feed are white space too
        {"\f-3", -3},
        {" \t\n\v\f\r+8", 8},
        {"- 5", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"4294967297", 1},  // wraps modulo 2^32
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToNumber(c.text), c.expected) << "text=" << c.text;
    }
    // A very long number still gives a defined (wrapped) value.
    std::uint32_t wrapped = 0;
    const std::string digits(500, '9');
    // The expected value uses the same multiply-by-ten-then-add steps in unsigned arithmetic,
    // where wraparound is defined. Five hundred nines overflow 32 bits many times over.
    for (char d : digits) wrapped = wrapped * 10u + static_cast<std::uint32_t>(d - '0');
    EXPECT_EQ(TextToNumber(digits), static_cast<int>(wrapped));
}

TEST(NumberToText, DecimalDigits) {
    EXPECT_EQ(NumberToText(0), "0");
    EXPECT_EQ(NumberToText(-42), "-42");
    EXPECT_EQ(NumberToText(INT_MIN), "-2147483648");
    EXPECT_EQ(NumberToText(INT_MAX), "2147483647");
}

// std::tm counts years from 1900 and months from 0, so 2015 and 4 are stored as 115 and 3. Every
// other field stays zero.
std::tm Time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Seconds appear only when nonzero, minutes when they or the seconds are, and the hour when any
// time field is. So 10:00:00 stops at the hour, midnight gives the date alone, and 00:00:01 keeps
// both zero fields.
TEST(DateTimeAsText, DropsTrailingZeroFields) {
    const std::string date =
        "2015\xC4\xEA"
        "4\xD4\xC2"
        "16\xC8\xD5";  // 2015年4月16日
    EXPECT_EQ(DateTimeAsText(Time(2015, 4, 16, 9, 5, 3)), date +
                                                              "9\xCA\xB1"
                                                              "5\xB7\xD6"
                                                              "3\xC3\xEB");
    EXPECT_EQ(DateTimeAsText(Time(2015, 4, 16, 9, 5, 0)), date +
                                                              "9\xCA\xB1"
                                                              "5\xB7\xD6");
    EXPECT_EQ(DateTimeAsText(Time(2015, 4, 16, 9, 0, 7)), date +
                                                              "9\xCA\xB1"
                                                              "0\xB7\xD6"
                                                              "7\xC3\xEB");
    EXPECT_EQ(DateTimeAsText(Time(2015, 4, 16, 10, 0, 0)), date + "10\xCA\xB1");
    EXPECT_EQ(DateTimeAsText(Time(2015, 4, 16, 0, 0, 0)), date);
    EXPECT_EQ(DateTimeAsText(Time(2015, 4, 16, 0, 0, 1)), date +
                                                              "0\xCA\xB1"
                                                              "0\xB7\xD6"
                                                              "1\xC3\xEB");
}

TEST(NowAsText, StartsWithTodaysDate) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string year = std::to_string(local.tm_year + 1900) + "\xC4\xEA";
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with the year.
    EXPECT_EQ(NowAsText().rfind(year, 0), 0u);
}

}  // namespace
