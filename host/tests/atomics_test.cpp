/*
 * Checks that the atomic increment and decrement return the word's earlier value, and that no
 * update is lost when four threads share one word.
 */
#include "host/atomics.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Atomics, ReturnTheValueBeforeTheChange)
{
    std::atomic<uint32_t> word{0};
    EXPECT_EQ(host::increment_atomic(word), 0u);
    EXPECT_EQ(host::increment_atomic(word), 1u);
    EXPECT_EQ(host::decrement_atomic(word), 2u);
    EXPECT_EQ(word.load(), 1u);
    // A 32-bit word wraps.
    word = 0;
    EXPECT_EQ(host::decrement_atomic(word), 0u);
    EXPECT_EQ(word.load(), 0xFFFFFFFFu);
}

TEST(Atomics, CountsFromManyThreadsAreExact)
{
    std::atomic<uint32_t> word{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100000; ++i)
            {
                host::increment_atomic(word);
                host::increment_atomic(word);
                host::decrement_atomic(word);
            }
        });
    // The threads hold word by reference, so all must end before it is read or destroyed.
    for (auto& thread : threads)
        thread.join();
    // Each pass adds 2 and takes 1: 4 threads x 100000 passes x 1 = 400000.
    EXPECT_EQ(word.load(), 400000u);
}
