#pragma once

#include <optional>
#include <string_view>

// Forward search. Returns the 1-based position of the first occurrence of `needle` at or after
// `start` (below 1 counts as 1), or -1. The scan starts at `start` and steps over two-byte
// characters, so a needle is never found at a second byte. An empty needle gives 1 unless the
// searched region is empty.
// Example: FindText("\xD6" "AA", "A") == 3, not 2.
[[nodiscard]] int FindText(std::string_view text, std::string_view needle, int start = 1,
                           bool ignoreCase = false);

// Backward search: the position of the last occurrence lying wholly before `start`, anywhere in
// the text when `start` is omitted; -1 when there is none. The scan starts at the first byte.
// Example: FindTextReverse("a.b.c", ".", 4) == 2.
[[nodiscard]] int FindTextReverse(std::string_view text, std::string_view needle,
                                  std::optional<int> start = std::nullopt, bool ignoreCase = false);
