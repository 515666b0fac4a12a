// Reference counts taken and dropped on several threads at once.
#include "hxlibs/hxcore/generic/patterns/reference_counted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // Counts SHARED destructor runs. It is atomic because the last reference may be dropped on
    // either worker thread.
    std::atomic<int> destroyed{0};

    struct SHARED : HXCORE::REFERENCE_COUNTED<SHARED>
    {
        int payload = 42;
        ~SHARED() { ++destroyed; }
    };
}

TEST(ReferenceCounterThreads, SharedObjectIsDestroyedExactlyOnce)
{
    for (int round = 0; round < 200; ++round)
    {
        destroyed = 0;
        HXCORE::REFERENCE_COUNTER<SHARED> original(new SHARED);
        HXCORE::REFERENCE_COUNTER<SHARED> first = original, second = original;
        // From here only first and second hold the object, so its end is left to the workers.
        original = nullptr;
        std::atomic<int> sum{0};
        auto work = [&sum](HXCORE::REFERENCE_COUNTER<SHARED> mine) {
            for (int i = 0; i < 50; ++i)
            {
                HXCORE::REFERENCE_COUNTER<SHARED> copy = mine;
                sum += copy->payload;
            }
        };
        // first and second are still in scope at the checks below, so the moves must leave them
        // empty. A reference left behind would keep destroyed at 0.
        std::thread a(work, std::move(first));
        std::thread b(work, std::move(second));
        a.join();
        b.join();
        EXPECT_EQ(destroyed.load(), 1);
        EXPECT_EQ(sum.load(), 2 * 50 * 42);
    }
}
