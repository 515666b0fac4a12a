// The action table's first use from several threads at once: every thread
// sees the whole table, never a partly built one.
#include "hxlibs/hxanim/generic/action/action.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using HXANIM::ACTION;

TEST(ActionTableThreads, FirstUseFromManyThreads)
{
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            // Alternate the entry points that build the table.
            const bool ok = t % 2 == 0 ? ACTION::get_action_name(static_cast<ACTION::TYPE>(946)) ==
                                             "PLAYER_SIGNALLING_SAFETY_V2"
                                       : ACTION::get_mirrored_type(static_cast<ACTION::TYPE>(3)) == 5;
            if (!ok || ACTION::get_action_type("move_stand") != 195 || ACTION::get_end_stance(ACTION::UNKNOWN) != -1)
                wrong.fetch_add(1);
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(ACTION::action_table.size(), 947u);
}
