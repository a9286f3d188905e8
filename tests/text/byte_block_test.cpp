/*
 * Checks the ByteBlock helpers on edge cases: a block holding a NUL byte, empty blocks, and
 * lengths at the int limits.
 */
#include "text/byte_block.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ByteBlock, ConversionsAndCuts) {
    const ByteBlock withNul{'a', 0, 'b'};
    // Text conversion stops at the embedded zero byte, while BytesLength counts all three bytes.
    EXPECT_EQ(BytesToText(withNul), "a");
    EXPECT_EQ(BytesToText({}), "");
    EXPECT_EQ(TextToBytes("ab"), (ByteBlock{'a', 'b'}));
    EXPECT_TRUE(TextToBytes("").empty());
    EXPECT_EQ(BytesLength(withNul), 3);
    EXPECT_EQ(ZeroBytes(3), (ByteBlock{0, 0, 0}));
    // A negative count gives an empty block rather than failing.
    EXPECT_TRUE(ZeroBytes(INT_MIN).empty());
    EXPECT_EQ(BytesLeft(withNul, 2), (ByteBlock{'a', 0}));
    EXPECT_EQ(BytesLeft(withNul, INT_MAX), withNul);
    EXPECT_TRUE(BytesLeft(withNul, -1).empty());
    EXPECT_EQ(ConcatBytes(withNul, ByteBlock{}, ByteBlock{'c'}), (ByteBlock{'a', 0, 'b', 'c'}));
    EXPECT_TRUE(ConcatBytes(ByteBlock{}, ByteBlock{}).empty());
    EXPECT_TRUE(SameBytes(withNul, ByteBlock{'a', 0, 'b'}));
    EXPECT_FALSE(SameBytes(withNul, ByteBlock{'a', 0}));
}

}  // namespace
