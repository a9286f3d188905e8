/*
 * Builds and compares byte blocks: each helper returns a new block or text, copying the bytes it
 * keeps, with no state shared between calls.
 */
#include "text/byte_block.h"

#include <algorithm>

int BytesLength(const ByteBlock& block) {
    return static_cast<int>(block.size());
}

GbkText BytesToText(const ByteBlock& block) {
    const auto end = std::find(block.begin(), block.end(), std::uint8_t{0});
    return GbkText(block.begin(), end);
}

ByteBlock TextToBytes(std::string_view text) {
    return ByteBlock(text.begin(), text.end());
}

ByteBlock ZeroBytes(int count) {
    if (count <= 0) return {};
    return ByteBlock(static_cast<std::size_t>(count), 0);
}

ByteBlock BytesLeft(const ByteBlock& block, int count) {
    // Clamping keeps the copy in range: a count of 10 on a 4-byte block copies all 4, and -3
    // copies none.
    const auto n = static_cast<std::size_t>(std::clamp(count, 0, BytesLength(block)));
    return ByteBlock(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
}

bool SameBytes(const ByteBlock& a, const ByteBlock& b) {
    return a == b;
}
