// The connection record: transfer rates over the 5-second window on the
// settable clock, the sample rings, and what a reset keeps and frees.
#include "tarn_libs/modules/code/network/network_manager_info.h"

#include "tarn_libs/modules/tests/network/network_test_support.h"

#include <gtest/gtest.h>

namespace
{
    using net_test::TEST_CLOCK;

    // The largest age in the rate cases is 9000 ms and the rate is read at T0 + 10000, so each
    // sample lands after T0 and no subtraction goes below zero.
    constexpr uint64_t T0 = 1000000;

    struct SAMPLE
    {
        int64_t age_ms;  // before the moment the rate is read
        uint32_t bytes;
    };

    struct RATE_CASE
    {
        const char* why;
        std::vector<SAMPLE> samples;
        double expected;
    };

    // Records the samples oldest first on the settable clock, then reads the
    // rate at T0 + 10000.
    double rate_of(const std::vector<SAMPLE>& samples)
    {
        TEST_CLOCK clock(T0);
        auto record = std::make_unique<NETWORK_MANAGER_INFO>(nullptr);
        const uint64_t now = T0 + 10000;
        for (const SAMPLE& sample : samples)
        {
            // Sets the clock to an absolute time, so the samples of a case may lie at uneven
            // distances. The ages in a case must not increase from one sample to the next, or the
            // clock would run backwards between two records.
            host::set_test_clock(now - uint64_t(sample.age_ms));
            record->record_received_data(sample.bytes);
        }
        host::set_test_clock(now);
        return record->get_receive_rate_kbps();
    }

    TEST(NetworkManagerInfo, TransferRateOverTheLastFiveSeconds)
    {
        // The expected rate is the bytes in the window / 1024, over the age of the oldest counted
        // sample in seconds, cut to one decimal. Two samples of 1024 B with the oldest 4999 ms old
        // give 2 / 4.999 = 0.40..., so 0.4. A lone sample of age 0 spans no time and gives 0.0
        // instead of a division by zero. The last case adds up 3,145,728,000 bytes, more than a
        // signed 32-bit sum can hold.
        const RATE_CASE cases[] = {
            {"no samples", {}, 0.0},
            {"one sample in this millisecond", {{0, 5000}}, 0.0},
            {"5 x 1000 B over 1000 ms is 4.88..., truncated", {{1000, 1000}, {750, 1000}, {500, 1000}, {250, 1000}, {0, 1000}}, 4.8},
            {"a sample 4999 ms old counts", {{4999, 1024}, {4998, 1024}}, 0.4},
            {"a sample 5000 ms old does not", {{5000, 1024}, {4999, 1024}}, 0.2},
            {"only the samples inside the window", {{9000, 99999}, {5001, 99999}, {1000, 1024}}, 1.0},
            {"more than 2 GB in the window stays positive", std::vector<SAMPLE>(3000, SAMPLE{1000, 1u << 20}), 3072000.0},
        };
        for (const RATE_CASE& c : cases)
            EXPECT_DOUBLE_EQ(rate_of(c.samples), c.expected) << c.why;
    }

    TEST(NetworkManagerInfo, RingWrapsAndTheWalkStopsAfterOneRing)
    {
        TEST_CLOCK clock(T0);
        auto record = std::make_unique<NETWORK_MANAGER_INFO>(nullptr);
        record->record_sent_data(1u << 30);  // overwritten below: must not count
        clock.advance(1);
        // The big sample took slot 0, so these fill slots 1 up to the last and then slot 0 again,
        // which leaves the index at 1. Had the big sample survived, or had the walk gone round
        // twice, the rate below would be far too high.
        for (int i = 0; i < NETWORK_MANAGER_INFO::RING_SIZE; ++i)
            record->record_sent_data(1024);
        EXPECT_EQ(record->send_index, 1);
        clock.advance(1);
        // 10000 x 1024 B over 1 ms.
        EXPECT_DOUBLE_EQ(record->get_send_rate_kbps(), 10000000.0);
        EXPECT_DOUBLE_EQ(record->get_receive_rate_kbps(), 0.0);

        record->record_sent_data(0);
        EXPECT_EQ(record->send_index, 1) << "a sample of 0 bytes is no sample";
    }

    TEST(NetworkManagerInfo, ClearResetsStateKeepsKeysAndDeletesHeldMessages)
    {
        auto record = std::make_unique<NETWORK_MANAGER_INFO>(nullptr);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(record->private_key[i], 0) << "key words start zeroed";
            EXPECT_EQ(record->shared_key[i], 0);
        }
        EXPECT_EQ(record->prime, 0);
        EXPECT_EQ(record->round_trip_ms, 100u);

        for (int i = 0; i < 3; ++i)
        {
            auto* held = new PENDING_MESSAGE;
            net_test::fill(*held, uint16_t(1000 + i), std::string(300, 'x'));
            // Links each message at the tail by hand, with prev and next both set, as a reset that
            // walks and frees the list needs it. The record owns the messages from here on, so the
            // test never deletes them.
            held->prev = record->pending_tail;
            (record->pending_tail ? record->pending_tail->next : record->pending_head) = held;
            record->pending_tail = held;
        }
        // Everything the reset must restore gets a value other than its starting one, so a field
        // that clear() skipped would show. The key words and the prime are changed too, to prove
        // the opposite for them.
        record->pending_since = 5;
        record->shared_key[2] = 77;
        record->prime = 46337;
        record->handshake_done = 1;
        record->key_agreed = 1;
        record->peer_version = 1;
        record->round_trip_ms = 9;
        // Fills slot 0 of the receive ring and moves its index to 1, so the two checks at the end
        // see a real change undone.
        record->record_received_data(10);

        record->clear();  // the held messages go (LeakSanitizer sees any left)
        EXPECT_EQ(record->pending_head, nullptr);
        EXPECT_EQ(record->pending_tail, nullptr);
        EXPECT_EQ(record->pending_since, 0u);
        EXPECT_EQ(record->shared_key[2], 77) << "key words survive a reset";
        EXPECT_EQ(record->prime, 46337);
        EXPECT_EQ(record->handshake_done, 0);
        EXPECT_EQ(record->key_agreed, 0);
        EXPECT_EQ(record->peer_version, 0u);
        EXPECT_EQ(record->round_trip_ms, 100u);
        EXPECT_EQ(record->receive_index, 0);
        EXPECT_EQ(record->receive_times[0], 0u);
    }
}
