// The required list changes under its lock while another thread empties it.
#include "autopatch/shared/code/add_ons_manager.h"

#include "autopatch/shared/tests/add_on_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace addon_fixtures;

TEST(AddOnsManagerThreads, RequiredListIsFilledAndEmptiedFromTwoThreads)
{
    // The message is a count of 20 followed by the same record 20 times.
    ADD_ONS_MANAGER manager;
    auto record = make_misc("one", 1);
    std::string list = u32(20);
    for (int i = 0; i < 20; ++i)
        list += serialise(*record);

    std::atomic<bool> done{false};
    std::thread emptier([&] {
        while (!done.load())
            manager.clear_available();
    });
    for (int pass = 0; pass < 200; ++pass)
    {
        // A failed check must not return early: destroying the still joinable thread would
        // terminate the process.
        MEMORY_DEVICE message(list);
        EXPECT_TRUE(manager.set_available(AUTOPATCH_VERSION, message));
    }
    // Set before the join, as the emptier loops until it sees the flag.
    done = true;
    emptier.join();

    // The last clear may land before or after the last fill, so only the upper bound is certain.
    MUTEX_GUARD guard(manager.available_lock);
    EXPECT_LE(manager.available_add_ons.count, 20);
}
