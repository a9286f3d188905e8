#include "text/text_number.h"

#include <cstdint>
#include <string>

GbkText NumberToText(int value) {
    return std::to_string(value);
}

namespace {

// Reads one character, turning the full-width characters a number can hold (the digits 0xA3
// 0xB0..0xB9, plus 0xA3 0xAB, minus 0xA3 0xAD and the full-width space 0xA1 0xA1) into their
// ASCII bytes; any other character gives its first byte, which ends a number. Returns the
// number of bytes consumed.
std::size_t ReadHalfWidth(std::string_view text, std::size_t pos, char& out) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (pos + 1 < text.size()) {
        const auto trail = static_cast<unsigned char>(text[pos + 1]);
        const bool digit = trail >= 0xB0 && trail <= 0xB9;
        if (lead == 0xA3 && (digit || trail == 0xAB || trail == 0xAD)) {
            out = static_cast<char>(trail - 0x80);
            return 2;
        }
        if (lead == 0xA1 && trail == 0xA1) {
            out = ' ';
            return 2;
        }
    }
    out = static_cast<char>(lead);
    return 1;
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int TextToNumber(std::string_view text) {
    std::size_t pos = 0;
    char c = '\0';
    auto peek = [&]() -> std::size_t {
        return pos < text.size() ? ReadHalfWidth(text, pos, c) : 0;
    };

    std::size_t width = peek();
    while (width != 0 && IsWhiteSpace(c)) {
        pos += width;
        width = peek();
    }
    bool negative = false;
    if (width != 0 && (c == '+' || c == '-')) {
        negative = c == '-';
        pos += width;
        width = peek();
    }
    std::uint32_t value = 0;  // unsigned: wraps modulo 2^32 without undefined behaviour
    while (width != 0 && c >= '0' && c <= '9') {
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
        pos += width;
        width = peek();
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

GbkText DateTimeAsText(const std::tm& local) {
    // 年 月 日 时 分 秒 in GBK.
    GbkText text = std::to_string(local.tm_year + 1900) + "\xC4\xEA" +
                   std::to_string(local.tm_mon + 1) + "\xD4\xC2" + std::to_string(local.tm_mday) +
                   "\xC8\xD5";
    if (local.tm_sec != 0) {
        text += std::to_string(local.tm_hour) + "\xCA\xB1" + std::to_string(local.tm_min) +
                "\xB7\xD6" + std::to_string(local.tm_sec) + "\xC3\xEB";
    } else if (local.tm_min != 0) {
        text +=
            std::to_string(local.tm_hour) + "\xCA\xB1" + std::to_string(local.tm_min) + "\xB7\xD6";
    } else if (local.tm_hour != 0) {
        text += std::to_string(local.tm_hour) + "\xCA\xB1";
    }
    return text;
}

GbkText NowAsText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateTimeAsText(local);
}
