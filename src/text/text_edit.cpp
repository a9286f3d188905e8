/*
 * Provides the editing operations on GBK byte text. Every scanning loop steps from one character
 * start to the next with CharLengthAt, so a match, split or space is only seen where a character
 * begins, never on the second byte of a two-byte character. A step of 0 marks an incomplete last
 * character and ends the scan. MatchesAt does the comparing; its last argument asks for case to be
 * ignored.
 */
#include "text/text_edit.h"

#include <cstdint>

#include "text/char_scan.h"

using text_detail::CharLengthAt;
using text_detail::MatchesAt;

namespace {

// Both bytes must be present: a lone 0xA1 as the last byte is not a space.
bool IsFullWidthSpaceAt(std::string_view text, std::size_t pos) {
    return pos + 1 < text.size() && static_cast<unsigned char>(text[pos]) == 0xA1 &&
           static_cast<unsigned char>(text[pos + 1]) == 0xA1;
}

// Length of the space character at `pos`, 0 when there is none.
std::size_t SpaceLengthAt(std::string_view text, std::size_t pos) {
    // Callers keep pos below text.size(), so reading text[pos] stays in range.
    if (text[pos] == ' ') return 1;
    return IsFullWidthSpaceAt(text, pos) ? 2 : 0;
}

}  // namespace

GbkText ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                    int start, std::optional<int> count, bool caseSensitive) {
    // A start of 0 or below counts as 1, so the scan begins at byte 0.
    const std::int64_t first = start < 1 ? 1 : start;
    if (text.empty() || find.empty() || first > static_cast<std::int64_t>(text.size()) ||
        count == 0) {
        return GbkText(text);
    }
    // Only a positive count limits the replacements. A missing or negative count becomes -1, which
    // never reaches 0 because the decrement below skips negative values.
    std::int64_t remaining = (count && *count > 0) ? *count : -1;  // -1: no limit

    auto pos = static_cast<std::size_t>(first - 1);
    GbkText result(text.substr(0, pos));
    result.reserve(text.size());
    // Once fewer bytes than `find` remain, the rest can hold no match and is appended unchanged
    // after the loop.
    while (remaining != 0 && text.size() - pos >= find.size()) {
        const std::size_t step = CharLengthAt(text, pos);
        if (step == 0) return result;  // an incomplete last character is dropped
        // MatchesAt takes "ignore case", hence the negation.
        if (MatchesAt(text, pos, find, !caseSensitive)) {
            result.append(replacement);
            // Jumping past the whole match means overlaps count once: "aaa" with find "aa" and
            // replacement "b" gives "ba".
            pos += find.size();
            if (remaining > 0) --remaining;
        } else {
            // A non-matching character is copied whole, so a two-byte character is never split.
            result.append(text.substr(pos, step));
            pos += step;
        }
    }
    result.append(text.substr(pos));
    return result;
}

TextArray SplitText(std::string_view text, std::string_view delimiter,
                    std::optional<int> mostPieces) {
    // A missing limit becomes -1, meaning none. A negative limit becomes 0, which returns no
    // pieces.
    const std::int64_t limit = mostPieces ? (*mostPieces < 0 ? 0 : *mostPieces) : -1;
    TextArray pieces;
    if (text.empty() || limit == 0) return pieces;
    if (delimiter.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }

    std::size_t pieceStart = 0;
    std::size_t pos = 0;
    while (pos < text.size() && text.size() - pos >= delimiter.size()) {
        const std::size_t step = CharLengthAt(text, pos);
        if (step == 0) break;
        // Delimiters always match case-sensitively.
        if (MatchesAt(text, pos, delimiter, false)) {
            pieces.emplace_back(text.substr(pieceStart, pos - pieceStart));
            // Reaching the limit drops the rest of the text: "a,b,c" with a limit of 2 gives {"a",
            // "b"}.
            if (static_cast<std::int64_t>(pieces.size()) == limit) return pieces;
            pos += delimiter.size();
            pieceStart = pos;
        } else {
            pos += step;
        }
    }
    // A delimiter at the very end leaves pieceStart equal to the size, so no empty last piece is
    // added.
    if (pieceStart < text.size()) pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

GbkText TrimSpaces(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t space = SpaceLengthAt(text, begin);
        if (space == 0) break;
        begin += space;
    }
    // Scan the rest to find where the last non-space character ends.
    std::size_t end = begin;
    std::size_t pos = begin;
    while (pos < text.size()) {
        const std::size_t step = CharLengthAt(text, pos);
        if (step == 0) break;  // an incomplete last character is cut off too
        // end only moves past non-space characters, so trailing spaces are left out and inner ones
        // kept: "  a b  " gives begin 2, end 5, and the result "a b".
        if (SpaceLengthAt(text, pos) != step) end = pos + step;
        pos += step;
    }
    // Text made only of spaces leaves end equal to begin, giving the empty text.
    return GbkText(text.substr(begin, end - begin));
}

GbkText RemoveAllSpaces(std::string_view text) {
    GbkText result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t step = CharLengthAt(text, pos);
        if (step == 0) break;
        // A character is dropped only when the space found at its start is exactly as long as the
        // character.
        if (SpaceLengthAt(text, pos) != step) result.append(text.substr(pos, step));
        pos += step;
    }
    return result;
}

GbkText ToLower(std::string_view text) {
    GbkText result(text);
    std::size_t pos = 0;
    while (pos < result.size()) {
        const std::size_t step = CharLengthAt(result, pos);
        if (step == 0) break;
        // Only one-byte characters are lowered, so the second byte of a two-byte character is
        // never changed.
        if (step == 1) result[pos] = text_detail::AsciiLower(result[pos]);
        pos += step;
    }
    return result;
}

int CompareText(std::string_view a, std::string_view b) {
    const int order = a.compare(b);  // char_traits<char> compares as unsigned char
    // compare only promises a sign, so the result is narrowed to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

GbkText CharText(int value) {
    // Only the low byte is kept: 321 gives 65 ('A'), and -1 gives 0xFF.
    const auto byte = static_cast<char>(static_cast<unsigned>(value) & 0xFFu);
    if (byte == '\0') return {};
    return GbkText(1, byte);
}

GbkText BlankText(int count) {
    if (count < 1) return {};
    return GbkText(static_cast<std::size_t>(count), ' ');
}
