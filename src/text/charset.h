#pragma once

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

// UTF-16LE code units (an odd last byte is ignored) up to the first zero unit, composed to NFC
// first so that a base letter with a combining mark becomes its precomposed GBK character.
// Example: U+0065 U+0301 gives "\xA8\xA6" (é).
[[nodiscard]] GbkText Utf16ToGbk(const ByteBlock& utf16);

// UTF-16 code units to GBK without the composition step (as Utf8ToGbk does); stops at NUL.
[[nodiscard]] GbkText Utf16UnitsToGbk(const std::u16string& units);
