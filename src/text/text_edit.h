#pragma once

#include <optional>
#include <string_view>

#include "text/gbk_text.h"

// Replaces occurrences of `find` from `start` on, at most `count` of them (omitted or negative:
// no limit). The replacement is never searched again. Unchanged when the text or `find` is
// empty, `start` lies beyond the end, or the count is 0.
// Example: ReplaceText("aXbxc", "x", "-", 1, std::nullopt, false) == "a-b-c".
[[nodiscard]] GbkText ReplaceText(std::string_view text, std::string_view find,
                                  std::string_view replacement = {}, int start = 1,
                                  std::optional<int> count = std::nullopt,
                                  bool caseSensitive = true);

// Splits at every `delimiter`, keeping empty pieces in between but adding no empty last piece.
// Stops after `mostPieces` (omitted: no limit; negative counts as 0). An empty delimiter gives
// the whole text as one piece; an empty text gives none.
// Example: SplitText("a,,b") == {"a", "", "b"}; SplitText("a,b,") == {"a", "b"}.
[[nodiscard]] TextArray SplitText(std::string_view text, std::string_view delimiter = ",",
                                  std::optional<int> mostPieces = std::nullopt);

// Spaces are 0x20 and the full-width space 0xA1 0xA1; tab, CR and LF are not.
[[nodiscard]] GbkText TrimSpaces(std::string_view text);
[[nodiscard]] GbkText RemoveAllSpaces(std::string_view text);

// Lower-cases ASCII capitals only; second bytes of two-byte characters are never touched.
[[nodiscard]] GbkText ToLower(std::string_view text);

template <typename... Parts>
[[nodiscard]] GbkText Concat(std::string_view first, std::string_view second,
                             const Parts&... rest) {
    GbkText joined;
    joined.reserve(first.size() + second.size() + (std::string_view(rest).size() + ... + 0));
    joined.append(first).append(second);
    (joined.append(std::string_view(rest)), ...);
    return joined;
}

// -1, 0 or 1 comparing bytes as unsigned values; a prefix compares lower.
[[nodiscard]] int CompareText(std::string_view a, std::string_view b);

// A text of the one byte `value` (taken modulo 256); the byte 0 gives the empty text.
[[nodiscard]] GbkText CharText(int value);

// `count` spaces; a count below 1 gives the empty text.
[[nodiscard]] GbkText BlankText(int count);
