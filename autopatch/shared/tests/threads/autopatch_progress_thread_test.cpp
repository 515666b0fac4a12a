// The launcher's copy of the engine's published values, taken while the
// worker changes them: what one copy holds belongs to one moment.
#include "autopatch/shared/code/autopatch_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(AutopatchProgressThreads, OneSnapshotHoldsValuesOfOneMoment)
{
    AUTOPATCH_SYSTEM::startup(0);
    AUTOPATCH_SYSTEM* system = AUTOPATCH_SYSTEM::get_instance();
    ASSERT_NE(system, nullptr);

    // The worker's side: each step moves the index, the count, the
    // percentage and the rate together, as one download ends and the next
    // begins; at every step the count is one above the index.
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (uint16_t step = 0; !stop.load(); ++step)
        {
            AUTOPATCH_PROGRESS published;
            published.validated = 1;
            published.download_index = step;
            published.download_count = static_cast<uint16_t>(step + 1);
            published.download_progress = static_cast<int16_t>(step % 101);
            published.download_rate = step;
            system->publish_for_tests(published);
        }
    });

    int mixed = 0;
    for (int i = 0; i < 400000; ++i)
    {
        const AUTOPATCH_PROGRESS seen = system->get_progress();
        if (!seen.validated)
            continue;
        if (seen.download_count != static_cast<uint16_t>(seen.download_index + 1) ||
            seen.download_rate != seen.download_index || seen.download_progress != seen.download_index % 101)
            ++mixed;
    }
    stop = true;
    worker.join();
    EXPECT_EQ(mixed, 0) << "values of two moments in one snapshot";
    AUTOPATCH_SYSTEM::shutdown();
}
