/*
 * Cuts text by byte counts and 1-based byte positions; the marker cuts find markers with FindText
 * or FindTextReverse (-1 when missing), then pass the position and length to TextLeft, TextMid or
 * TextRight.
 */
#include "text/text_cut.h"

#include <algorithm>
#include <cstdint>

#include "text/text_edit.h"
#include "text/text_search.h"

int TextLength(std::string_view text) {
    return static_cast<int>(text.size());
}

GbkText TextLeft(std::string_view text, int count) {
    if (count <= 0) return {};
    return GbkText(text.substr(0, static_cast<std::size_t>(count)));
}

GbkText TextRight(std::string_view text, int count) {
    if (count <= 0) return {};
    // Clamping keeps the substr start from wrapping below zero when count exceeds the length.
    const auto n = std::min(text.size(), static_cast<std::size_t>(count));
    return GbkText(text.substr(text.size() - n));
}

GbkText TextMid(std::string_view text, int start, int count) {
    // Start is 1-based, hence the -1; substr shortens a count running past the end.
    if (start < 1 || static_cast<std::size_t>(start) > text.size() || count <= 0) return {};
    return GbkText(
        text.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(count)));
}

GbkText TextBetween(std::string_view text, std::string_view left, std::string_view right, int start,
                    bool ignoreCase) {
    const GbkText leftMarker = ReplaceText(left, kQuotePlaceholder, "\"");
    const GbkText rightMarker = ReplaceText(right, kQuotePlaceholder, "\"");

    const int found = FindText(text, leftMarker, start, ignoreCase);
    if (found == -1) return {};
    // The right marker is searched from the byte after the left one: "<title>" at 1 gives p = 8,
    // "(" at 12, so 4 bytes, "Name".
    const int p = found + TextLength(leftMarker);
    const int q = FindText(text, rightMarker, p, ignoreCase);
    if (q == -1) return {};
    return TextMid(text, p, q - p);
}

GbkText TextBefore(std::string_view text, std::string_view marker, int start, bool ignoreCase) {
    const int p = FindText(text, marker, start > 0 ? start : 1, ignoreCase);
    if (p == -1) return {};
    return TextLeft(text, p - 1);
}

GbkText TextAfterLast(std::string_view text, std::string_view marker, std::optional<int> start,
                      bool ignoreCase) {
    const int p = FindTextReverse(text, marker, start.value_or(TextLength(text)), ignoreCase);
    if (p == -1) return {};
    // Computed in 64 bits so the subtraction cannot overflow int; in "a:b:" the colon at 2 gives 4
    // - 1 - 2 + 1 = 2 bytes.
    const std::int64_t count = std::int64_t{TextLength(text)} - TextLength(marker) - p + 1;
    return TextRight(text, static_cast<int>(count));
}
