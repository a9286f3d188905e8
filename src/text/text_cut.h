#pragma once

#include <optional>
#include <string_view>

#include "text/gbk_text.h"

// In markers given to TextBetween this five-byte text ("#引号" in GBK) stands for one double quote,
// so that markers for JSON fields can be written without escaping.
inline constexpr std::string_view kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";

[[nodiscard]] int TextLength(std::string_view text);

// The first / last `count` bytes; a count of 0 or less gives the empty text, one beyond the
// length the whole text. Counts bytes, so a two-byte character may be cut in half.
[[nodiscard]] GbkText TextLeft(std::string_view text, int count);
[[nodiscard]] GbkText TextRight(std::string_view text, int count);

// At most `count` bytes from the 1-based `start`; empty when start is outside the text or the
// count is 0 or less.
[[nodiscard]] GbkText TextMid(std::string_view text, int start, int count);

// The text after the first `left` marker (searched from `start`) up to the next `right` marker
// that begins after it; empty when either is missing. "#引号" in a marker stands for '"'.
// Example: TextBetween("<title>Name(1)", "<title>", "(") == "Name".
[[nodiscard]] GbkText TextBetween(std::string_view text, std::string_view left,
                                  std::string_view right, int start = 1, bool ignoreCase = false);

// Everything before the first occurrence of `marker` at or after `start` (counted from the
// beginning of the text); empty when the marker is missing.
[[nodiscard]] GbkText TextBefore(std::string_view text, std::string_view marker, int start = 1,
                                 bool ignoreCase = false);

// The bytes after the last occurrence of `marker` lying wholly before `start`; an omitted start
// is the text's length, so an occurrence ending on the last byte is not seen.
// Example: TextAfterLast("a:b:", ":") == "b:".
[[nodiscard]] GbkText TextAfterLast(std::string_view text, std::string_view marker,
                                    std::optional<int> start = std::nullopt,
                                    bool ignoreCase = false);
