#pragma once

#include <algorithm>
#include <string_view>

#include "text/gbk_text.h"

// Conversions between code page 936 (GBK), UTF-8 and UTF-16LE. They never fail: characters that
// code page 936 cannot hold, malformed UTF-8 and lone surrogates all become "?".

// A page body in UTF-8 as GBK text. Every byte is converted (NUL included), and the text then
// ends at the first NUL.
// Example: the UTF-8 bytes of 基金 give "\xBB\xF9\xBD\xF0".
[[nodiscard]] GbkText Utf8ToGbk(const ByteBlock& utf8);

// GBK text as UTF-16LE code units, followed by one zero unit unless `withoutTerminator`.
// The text is read up to its first NUL.
[[nodiscard]] ByteBlock GbkToUtf16(const GbkText& text, bool withoutTerminator = false);

// UTF-16LE code units (an odd last byte is ignored) up to the first zero unit. A base character
// followed by a nonspacing mark becomes the precomposed character where code page 936 has it;
// nothing else is normalised, so every GBK character comes back as its own bytes.
// Example: U+0065 U+0301 gives "\xA8\xA6" (é); U+F92C gives "\xFD\x9C", not U+90CE's bytes.
[[nodiscard]] GbkText Utf16ToGbk(const ByteBlock& utf16);

// The same conversions on UTF-16 strings, for the regular-expression engine and the user
// interface. GbkToUnits reads up to the first NUL; UnitsToGbk stops at the first zero unit and
// composes base characters with their marks, as Utf16ToGbk does, only when asked.
[[nodiscard]] std::u16string GbkToUnits(const GbkText& text);
[[nodiscard]] GbkText UnitsToGbk(const std::u16string& units, bool compose = false);

// Whether every byte is below 0x80. Such a text is the same bytes in code page 936 and in UTF-8,
// and each of its bytes is a character of its own, so byte searches find what character
// searches find.
[[nodiscard]] inline bool IsPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A UTF-8 literal of the source code as GBK text, for the program's own captions and markers.
// Example: GbkFromUtf8("基金") == "\xBB\xF9\xBD\xF0".
[[nodiscard]] inline GbkText GbkFromUtf8(std::string_view utf8) {
    return Utf8ToGbk(ByteBlock(utf8.begin(), utf8.end()));
}

// GBK text as UTF-8 bytes, for file names and the user interface; stops at NUL.
[[nodiscard]] std::string GbkToUtf8(const GbkText& text);
