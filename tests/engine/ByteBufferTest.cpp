#include "ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct ResizeStep {
    uint32_t length;   // argument of Resize
    uint32_t capacity; // capacity expected after it
};

struct ResizeSequence {
    const char* name;
    int32_t blockSize;
    std::vector<ResizeStep> steps;
};

TEST(ByteBufferTest, ResizeGrowsToTheExactBlockMultipleAndNeverShrinks) {
    const std::vector<ResizeSequence> sequences = {
        {"example", 4096, {{1, 4096}, {4096, 4096}, {4097, 8192}, {100, 8192}}},
        {"empty first", 4096, {{0, 0}, {0, 0}, {4096, 4096}, {0, 4096}}},
        {"exact, no doubling", 4096, {{8192, 8192}, {8193, 12288}, {20481, 24576}, {24576, 24576}}},
        {"odd block", 10, {{1, 10}, {10, 10}, {11, 20}, {25, 30}, {3, 30}}},
    };
    for (const ResizeSequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        CByteBuffer buffer(sequence.blockSize);
        EXPECT_EQ(buffer.GetLength(), 0u);
        EXPECT_EQ(buffer.GetCapacity(), 0u);
        EXPECT_EQ(buffer.GetData(), nullptr);
        for (const ResizeStep& step : sequence.steps) {
            SCOPED_TRACE("Resize(" + std::to_string(step.length) + ")");
            ASSERT_TRUE(buffer.Resize(step.length));
            EXPECT_EQ(buffer.GetLength(), step.length);
            EXPECT_EQ(buffer.GetCapacity(), step.capacity);
            EXPECT_EQ(buffer.GetData() == nullptr, step.capacity == 0);
        }
    }
}

TEST(ByteBufferTest, ShorterLengthKeepsTheBlockAndItsBytes) {
    CByteBuffer buffer(4096);
    ASSERT_TRUE(buffer.Resize(4097));
    for (uint32_t i = 0; i < 4097; ++i) {
        buffer.GetData()[i] = static_cast<uint8_t>(i * 7);
    }
    const uint8_t* block = buffer.GetData();
    ASSERT_TRUE(buffer.Resize(100));
    EXPECT_EQ(buffer.GetData(), block);
    EXPECT_EQ(buffer.GetCapacity(), 8192u);
    ASSERT_TRUE(buffer.Resize(8192));
    EXPECT_EQ(buffer.GetData(), block);

    // Growing past the capacity moves the block and keeps the bytes of the current length.
    ASSERT_TRUE(buffer.Resize(100));
    ASSERT_TRUE(buffer.Resize(9000));
    EXPECT_EQ(buffer.GetCapacity(), 12288u);
    for (uint32_t i = 0; i < 100; ++i) {
        ASSERT_EQ(buffer.GetData()[i], static_cast<uint8_t>(i * 7)) << "byte " << i;
    }
}

TEST(ByteBufferTest, LengthBeyond32BitsFailsAndChangesNothing) {
    CByteBuffer buffer(4096);
    ASSERT_TRUE(buffer.Append("abc", 3));
    const uint8_t* block = buffer.GetData();
    EXPECT_FALSE(buffer.Append("x", UINT32_MAX - 1));
    EXPECT_EQ(buffer.GetLength(), 3u);
    EXPECT_EQ(buffer.GetCapacity(), 4096u);
    EXPECT_EQ(buffer.GetData(), block);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "abc", 3), 0);
}

// A file of 4294967295 bytes is held: the last block below 4 GiB is taken in part, since whole
// it would be one byte past what 32 bits count. The memory is only reserved, never touched.
TEST(ByteBufferTest, TheLargestLengthIsHeld) {
    CByteBuffer buffer(4096);
    ASSERT_TRUE(buffer.Append("abc", 3));
    ASSERT_TRUE(buffer.Resize(UINT32_MAX));
    EXPECT_EQ(buffer.GetCapacity(), UINT32_MAX);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "abc", 3), 0);
    EXPECT_FALSE(buffer.Append("x", 1));
    EXPECT_EQ(buffer.GetLength(), UINT32_MAX);
}

TEST(ByteBufferTest, AppendAddsBytesAndLittleEndianFields) {
    CByteBuffer buffer(4);
    ASSERT_TRUE(buffer.Append("ab", 2));
    ASSERT_TRUE(buffer.AppendLe32(0x11223344u));
    ASSERT_TRUE(buffer.Append(nullptr, 0));
    ASSERT_TRUE(buffer.AppendLe32(0xFFFFFFFFu));
    const std::string expected("ab\x44\x33\x22\x11\xFF\xFF\xFF\xFF", 10);
    ASSERT_EQ(buffer.GetLength(), expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength()),
              expected);
    EXPECT_EQ(buffer.GetCapacity(), 12u);
}

TEST(ByteBufferTest, ReserveGrowsTheCapacityOnly) {
    CByteBuffer buffer(4096);
    ASSERT_TRUE(buffer.Reserve(5000));
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 8192u);
    const uint8_t* block = buffer.GetData();
    ASSERT_TRUE(buffer.Resize(8192));
    EXPECT_EQ(buffer.GetData(), block);
    ASSERT_TRUE(buffer.Reserve(10));
    EXPECT_EQ(buffer.GetCapacity(), 8192u);
    EXPECT_EQ(buffer.GetLength(), 8192u);
}

// Output built piece by piece must not be copied once per block: a file that grows by a few
// bytes per reference would take quadratic time.
TEST(ByteBufferTest, AppendGrowsGeometricallyInWholeBlocks) {
    CByteBuffer buffer(4096);
    const std::string piece(1000, 'p');
    int moves = 0;
    const uint8_t* block = nullptr;
    uint32_t capacity = 0;
    while (buffer.GetLength() < (16u << 20)) {
        ASSERT_TRUE(buffer.Append(piece.data(), static_cast<uint32_t>(piece.size())));
        if (buffer.GetData() != block) {
            ++moves;
            block = buffer.GetData();
            EXPECT_EQ(buffer.GetCapacity() % 4096, 0u);
            EXPECT_GE(buffer.GetCapacity(), capacity + capacity / 2);
            capacity = buffer.GetCapacity();
        }
    }
    // Half again at every move: about 30 moves from 4 KiB to 16 MiB (4096 when growing by a
    // block at a time).
    EXPECT_LE(moves, 32);
    for (uint32_t i = 0; i < buffer.GetLength(); i += 4093) {
        ASSERT_EQ(buffer.GetData()[i], 'p') << i;
    }
}

} // namespace
