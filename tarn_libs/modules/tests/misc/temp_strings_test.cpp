// Scratch text buffers: the two rotations of sixteen, the heap slots sized
// to each large request, and the sizes that get nothing.
#include "tarn_libs/modules/code/misc/temp_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

namespace
{
    // 64 KB: on the heap, as callers must keep it.
    std::unique_ptr<TEMP_STRINGS> make() { return std::make_unique<TEMP_STRINGS>(); }

    bool inside_object(const TEMP_STRINGS& strings, const char* buffer)
    {
        const char* first = &strings.buffers[0][0];
        return buffer >= first && buffer < first + sizeof strings.buffers;
    }
}

TEST(TempStrings, SmallRequestsRotateThroughSixteenFixedBuffers)
{
    auto strings = make();
    std::set<char*> seen;
    char* first = nullptr;
    for (int i = 0; i < 16; ++i)
    {
        char* buffer = strings->get(i % 2 ? 10 : 4096);
        ASSERT_NE(buffer, nullptr);
        EXPECT_TRUE(inside_object(*strings, buffer)) << "request " << i;
        EXPECT_STREQ(buffer, "");
        std::strcpy(buffer, "used");
        seen.insert(buffer);
        if (i == 0)
            first = buffer;
    }
    EXPECT_EQ(seen.size(), 16u);
    // The seventeenth is the first again, handed out empty.
    char* again = strings->get(10);
    EXPECT_EQ(again, first);
    EXPECT_STREQ(again, "");
    EXPECT_EQ(strings->buffer_index, 1);
    EXPECT_EQ(strings->heap_index, 0);
}

TEST(TempStrings, LargeRequestsTakeHeapSlotsOfTheirExactSize)
{
    auto strings = make();
    char* large = strings->get(4097);
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(inside_object(*strings, large));
    EXPECT_EQ(strings->heap_buffers[0], large);
    EXPECT_EQ(strings->heap_index, 1);
    EXPECT_EQ(strings->buffer_index, 0);
    EXPECT_STREQ(large, "");
    // The whole size is writable (ASan sees the block's end).
    std::memset(large, 'x', 4096);
    large[4096] = 0;
}

TEST(TempStrings, TheTwoRotationsDoNotDisturbEachOther)
{
    auto strings = make();
    char* small = strings->get(100);
    char* large = strings->get(5000);
    std::strcpy(small, "small");
    std::strcpy(large, "large");
    // Fifteen more of each, interleaved: neither rotation comes back yet.
    for (int i = 0; i < 15; ++i)
    {
        EXPECT_NE(strings->get(100), small);
        strings->get(5000);
    }
    EXPECT_STREQ(small, "small");
    EXPECT_EQ(strings->heap_buffers[0], large);
    EXPECT_STREQ(strings->heap_buffers[0], "large");
    // The sixteenth of each kind reuses the first.
    EXPECT_EQ(strings->get(100), small);
    EXPECT_EQ(strings->heap_index, 0);
    char* reused = strings->get(5000);
    EXPECT_EQ(reused, strings->heap_buffers[0]);
    EXPECT_STREQ(reused, "");
}

TEST(TempStrings, AHeapSlotIsResizedToEachRequest)
{
    auto strings = make();
    strings->get(10000);
    for (int i = 0; i < 15; ++i)
        strings->get(4097);
    char* smaller = strings->get(5000);
    EXPECT_EQ(strings->heap_buffers[0], smaller);
    EXPECT_STREQ(smaller, "");
    // The same slot, handed out empty, its 5000 bytes writable.
    std::memset(smaller, 'y', 4999);
    smaller[4999] = 0;
    EXPECT_EQ(std::strlen(smaller), 4999u);
}

TEST(TempStrings, SizesBelowOneGetNothingAndChangeNothing)
{
    auto strings = make();
    strings->get(10);
    strings->get(5000);
    for (int32_t size : {0, -5, INT32_MIN})
    {
        EXPECT_EQ(strings->get(size), nullptr) << size;
        EXPECT_EQ(strings->buffer_index, 1) << size;
        EXPECT_EQ(strings->heap_index, 1) << size;
    }
}
