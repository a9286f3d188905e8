#pragma once

// Internal helpers for walking a GBK text character by character.

#include <cstddef>
#include <string_view>

#include "text/gbk_text.h"

namespace text_detail {

// Length of the character starting at `pos`: 1 or 2 bytes. 0 for a lead byte that is the last
// byte of the text: an incomplete character ends every scan.
inline std::size_t CharLengthAt(std::string_view text, std::size_t pos) {
    if (!IsGbkLeadByte(text[pos])) return 1;
    return pos + 1 < text.size() ? 2 : 0;
}

inline char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

// Compares `needle` with the bytes of `text` at `pos`; the caller checks that they fit.
// Ignoring case folds every byte A-Z, second bytes of two-byte characters included.
inline bool MatchesAt(std::string_view text, std::size_t pos, std::string_view needle,
                      bool ignoreCase) {
    if (!ignoreCase) return text.compare(pos, needle.size(), needle) == 0;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (AsciiLower(text[pos + i]) != AsciiLower(needle[i])) return false;
    }
    return true;
}

}  // namespace text_detail
