#pragma once

#include <ctime>
#include <string_view>

#include "text/gbk_text.h"

// Decimal digits with '-' for a negative value; no leading zeros, no grouping.
[[nodiscard]] GbkText NumberToText(int value);

// The integer the text begins with: skips leading white space, reads an optional sign and the
// digits up to the first other byte; no digits give 0. Full-width digits, signs and spaces read
// as their ASCII forms. Digits beyond 32 bits wrap around modulo 2^32.
// Example: TextToNumber("  -12ab") == -12.
[[nodiscard]] int TextToNumber(std::string_view text);

// "2015年4月16日9时5分3秒" for the given local time, dropping trailing zero fields from the
// seconds up: 9:05:00 gives "...9时5分", midnight gives the date alone. GBK bytes.
[[nodiscard]] GbkText DateTimeAsText(const std::tm& local);

// DateTimeAsText of the current local time, in whole seconds.
[[nodiscard]] GbkText NowAsText();
