/*
 * Searches GBK text and returns 1-based positions, or -1 when nothing is found. A case-sensitive
 * forward search lets string_view::find propose candidates and checks each one against the
 * character boundaries. The ignore-case forward search and the backward search both walk every
 * character start and test it with MatchesAt. The backward search scans forward from the first
 * byte and keeps the last match it sees.
 */
#include "text/text_search.h"

#include <algorithm>
#include <cstdint>

#include "text/char_scan.h"

using text_detail::CharLengthAt;
using text_detail::MatchesAt;

namespace {

// Exact search: lets string_view::find jump to candidates and walks the character boundaries
// only up to each candidate, which keeps long ASCII pages fast.
int FindExact(std::string_view text, std::string_view needle, std::size_t from) {
    std::size_t boundary = from;
    std::size_t candidate = text.find(needle, from);
    while (candidate != std::string_view::npos) {
        // Walk the character starts up to the candidate. If the walk overshoots it, the candidate
        // lay inside a two-byte character.
        while (boundary < candidate) {
            const std::size_t step = CharLengthAt(text, boundary);
            // An incomplete character before the candidate means no later position can be a
            // character start.
            if (step == 0) return -1;
            boundary += step;
        }
        if (boundary == candidate) {
            // A lead byte at the very end is an incomplete character: never a match position.
            return CharLengthAt(text, candidate) == 0 ? -1 : static_cast<int>(candidate + 1);
        }
        // Resume at the next character start past the candidate, not at candidate + 1.
        candidate = text.find(needle, boundary);  // candidate sat on a second byte
    }
    return -1;
}

int FindIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
    std::size_t pos = from;
    while (pos < text.size() && text.size() - pos >= needle.size()) {
        const std::size_t step = CharLengthAt(text, pos);
        if (step == 0) break;
        if (MatchesAt(text, pos, needle, true)) return static_cast<int>(pos + 1);
        pos += step;
    }
    return -1;
}

}  // namespace

int FindText(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
    // Widened to 64 bits so that the start can be compared with the text size.
    const std::int64_t first = std::max<std::int64_t>(start, 1);
    if (first > static_cast<std::int64_t>(text.size())) return -1;
    // Checked after the bounds test, so an empty text gives -1 even for an empty needle.
    if (needle.empty()) return 1;
    const auto from = static_cast<std::size_t>(first - 1);
    return ignoreCase ? FindIgnoringCase(text, needle, from) : FindExact(text, needle, from);
}

int FindTextReverse(std::string_view text, std::string_view needle, std::optional<int> start,
                    bool ignoreCase) {
    const auto size = static_cast<std::int64_t>(text.size());
    // A match must end at or before byte start - 1. For "a.b.c", "." and start 4, limit is 3: the
    // '.' at byte 1 matches (result 2), and byte 3 is excluded because end - pos is 0.
    const std::int64_t limit =
        start ? std::clamp<std::int64_t>(std::int64_t{*start} - 1, 0, size) : size;
    if (needle.empty()) return limit > 0 ? 1 : -1;

    const auto end = static_cast<std::size_t>(limit);
    int found = -1;
    std::size_t pos = 0;
    while (pos < end && end - pos >= needle.size()) {
        const std::size_t step = CharLengthAt(text, pos);
        if (step == 0) break;
        // Each later match overwrites the earlier one, so the last one wins.
        if (MatchesAt(text, pos, needle, ignoreCase)) found = static_cast<int>(pos + 1);
        pos += step;
    }
    return found;
}
