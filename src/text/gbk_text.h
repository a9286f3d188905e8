#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A text in code page 936 (GBK): bytes without NUL; a byte of 0x80 or more starts a two-byte
// character. Lengths and positions are in bytes; positions are 1-based, -1 means "not found".
using GbkText = std::string;

// Whether `byte` starts a two-byte character of a GbkText: 0x80 and up. The one rule every walk
// through GBK text steps by.
[[nodiscard]] constexpr bool IsGbkLeadByte(char byte) {
    return static_cast<unsigned char>(byte) >= 0x80;
}

// A counted byte string that may hold NUL bytes: file contents, HTTP bodies, UTF-16 data.
using ByteBlock = std::vector<std::uint8_t>;

// An ordered list of texts as SplitText produces it. Callers count its elements from 1;
// the vector itself is 0-based.
using TextArray = std::vector<GbkText>;
