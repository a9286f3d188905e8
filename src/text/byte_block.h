#pragma once

#include <string_view>

#include "text/gbk_text.h"

[[nodiscard]] int BytesLength(const ByteBlock& block);

// The bytes before the first NUL byte, or all of them.
[[nodiscard]] GbkText BytesToText(const ByteBlock& block);

// The text's bytes without a terminator.
[[nodiscard]] ByteBlock TextToBytes(std::string_view text);

// `count` zero bytes; the empty block for a count of 0 or less.
[[nodiscard]] ByteBlock ZeroBytes(int count);

// The first `count` bytes, the count clamped to 0 .. length.
[[nodiscard]] ByteBlock BytesLeft(const ByteBlock& block, int count);

template <typename... Blocks>
[[nodiscard]] ByteBlock ConcatBytes(const ByteBlock& first, const ByteBlock& second,
                                    const Blocks&... rest) {
    ByteBlock joined;
    joined.reserve(first.size() + second.size() + (rest.size() + ... + 0));
    joined.insert(joined.end(), first.begin(), first.end());
    joined.insert(joined.end(), second.begin(), second.end());
    (joined.insert(joined.end(), rest.begin(), rest.end()), ...);
    return joined;
}

[[nodiscard]] bool SameBytes(const ByteBlock& a, const ByteBlock& b);
