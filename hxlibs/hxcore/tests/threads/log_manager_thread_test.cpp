// The log manager across threads: queued delivery, senders that wait, the
// queue's stop bit, and the release of what is left at shutdown.
#include "hxlibs/hxcore/generic/logging/log_manager.h"
#include "hxlibs/hxcore/tests/log_test_support.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace HXCORE;
using hxcore_tests::events;
using hxcore_tests::log_text;
using hxcore_tests::RECORDING_HANDLER;

namespace
{
    // Polls until done() or a minute has passed (only a fault takes that
    // long, but a busy machine may take seconds to run a new thread).
    template <class DONE>
    bool eventually(DONE done)
    {
        // The steady clock keeps the limit right even if the system time is changed during the
        // wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Fixture whose handler records every message sent on one channel and picks its result from
    // the text, so a test can steer the queue through the message it sends.
    class LogManagerThreads : public hxcore_tests::RUNNING_LOG_MANAGER
    {
    protected:
        void SetUp() override
        {
            RUNNING_LOG_MANAGER::SetUp();
            // The rfind call is a prefix test: "stop 1" returns the stop bit, "a" returns 0x20, a
            // value the tests can recognise when it comes back to a sender or from
            // process_queue().
            handler = new RECORDING_HANDLER([](const LOG_MESSAGE& message) {
                const std::string text = hxcore_tests::message_text(message);
                return text.rfind("stop", 0) == 0 ? uint32_t(LOG_RESULT_STOP) : 0x20u;
            });
            LOG_MANAGER::install_handler(handler);
            // Drops whatever was recorded so far, so each test compares only its own events.
            events().take();
        }

        // Reads the name from the handler, so it must not be called once shutdown has deleted it.
        std::string output(const std::string& text) { return "output " + handler->name() + " worker: " + text; }

        RECORDING_HANDLER* handler = nullptr;
        LOG_CHANNEL channel{"worker", 0x48};
    };
}

TEST_F(LogManagerThreads, OtherThreadsQueueUntilTheQueueIsProcessed)
{
    // Starts at 1 so that the 0 expected below proves the call's result was stored.
    uint32_t result = 1;
    std::thread([&] { result = log_text(channel, "from worker"); }).join();
    EXPECT_EQ(result, 0u) << "a sender that does not wait gets 0";
    EXPECT_EQ(events().count("output"), 0u) << "delivered on the worker";
    EXPECT_EQ(LOG_MANAGER::get_queued_count(), 1u);

    EXPECT_EQ(LOG_MANAGER::process_queue(), 0x20u);
    EXPECT_EQ(events().take(), std::vector<std::string>{output("from worker")});
    EXPECT_EQ(handler->last_on_thread.load(), host::current_task()) << "handlers run on the processing thread";

    // The application thread's next message delivers what waits first.
    std::thread([&] { log_text(channel, "queued"); }).join();
    log_text(channel, "own");
    EXPECT_EQ(events().take(), (std::vector<std::string>{output("queued"), output("own")}));
}

TEST_F(LogManagerThreads, WaitingSendersGetTheHandlersResult)
{
    // Each of these flags must make the sender wait on its own.
    for (uint32_t flags : {0x2u, 0x4u, 0x10u})
    {
        std::atomic<bool> returned{false};
        uint32_t result = 0;
        std::thread sender([&] {
            result = log_text(channel, "wait", flags);
            returned = true;
        });
        ASSERT_TRUE(eventually([] { return LOG_MANAGER::get_queued_count() == 1; })) << flags;
        // Gives a sender that wrongly does not wait time to set the flag. A slow machine can hide
        // that fault here but cannot cause a false failure.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(returned) << "flags " << flags << ": the sender did not wait";
        // Must come before the join, because the sender stays blocked until its message is
        // processed.
        LOG_MANAGER::process_queue();
        sender.join();
        EXPECT_EQ(result, 0x20u) << flags;
        EXPECT_EQ(events().take(), std::vector<std::string>{output("wait")}) << flags;
    }
}

TEST_F(LogManagerThreads, StopBitLeavesLaterMessagesQueued)
{
    // One thread sends all three, which fixes their order in the queue.
    std::thread([&] {
        log_text(channel, "a");
        log_text(channel, "stop");
        log_text(channel, "c");
    }).join();
    EXPECT_EQ(LOG_MANAGER::process_queue(), uint32_t(LOG_RESULT_STOP));
    EXPECT_EQ(events().take(), (std::vector<std::string>{output("a"), output("stop")}));
    EXPECT_EQ(LOG_MANAGER::get_queued_count(), 1u);
    EXPECT_EQ(LOG_MANAGER::process_queue(), 0x20u);
    EXPECT_EQ(events().take(), std::vector<std::string>{output("c")});
}

TEST_F(LogManagerThreads, ShutdownReleasesWhatAStopLeftAndItsWaitingSender)
{
    // Joined before the waiting sender starts, so "stop 1" is first in the queue and "waiting"
    // last.
    std::thread([&] {
        log_text(channel, "stop 1");
        log_text(channel, "stop 2");
    }).join();
    std::atomic<bool> returned{false};
    uint32_t result = 1;
    std::thread sender([&] {
        result = log_text(channel, "waiting", LOG_FLAG_WAIT);
        returned = true;
    });
    ASSERT_TRUE(eventually([] { return LOG_MANAGER::get_queued_count() == 3; }));

    // Both strings are built now because they read the handler, which shutdown deletes.
    const std::string handler_name = handler->name();
    const std::string first_output = output("stop 1");
    LOG_MANAGER::shutdown();  // processes "stop 1", then stops; deletes the handler
    EXPECT_TRUE(eventually([&] { return returned.load(); })) << "the waiting sender was never released";
    sender.join();
    EXPECT_EQ(result, 0u);
    const std::vector<std::string> seen = events().take();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), first_output);
    // Only "stop 1" was delivered; "stop 2" and "waiting" were dropped without reaching the
    // handler.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& e) { return e.rfind("output", 0) == 0; }),
              1);
    EXPECT_EQ(seen.back(), "deleted " + handler_name);
    ASSERT_EQ(LOG_MANAGER::initialise().get_value(), 0);  // for TearDown
}

TEST_F(LogManagerThreads, ManySendersLoseNothing)
{
    // Messages that meet the manager busy are printed to standard output;
    // every other one reaches the handler exactly once.
    const std::string printed_path = hx_testing::make_temp_dir("log") + "/printed";
    // Flushed before the switch so that text already buffered goes to the real output, not into
    // the file.
    std::fflush(stdout);
    const int saved = dup(1);
    const int file = open(printed_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 1);
    close(file);

    constexpr int SENDERS = 4, MESSAGES = 200;
    std::atomic<int> senders_done{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < SENDERS; ++s)
        senders.emplace_back([&, s] {
            // Mixes waiting and plain sends, shifted per sender: sender 0 waits at i = 0, 3, 6,
            // sender 1 at i = 2, 5, 8.
            for (int i = 0; i < MESSAGES; ++i)
                log_text(channel, "m", (i + s) % 3 == 0 ? uint32_t(LOG_FLAG_WAIT) : 0u);
            ++senders_done;
        });
    // Processing has to go on until every sender is done; joining first would hang on those that
    // wait.
    while (senders_done.load() < SENDERS)
    {
        LOG_MANAGER::process_queue();
        // Adds sends from this thread to the contention. The different text keeps them out of both
        // counts below.
        log_text(channel, "n");
    }
    for (std::thread& sender : senders)
        sender.join();
    // Picks up messages queued after the loop's last pass.
    LOG_MANAGER::process_queue();

    // Flushed while descriptor 1 is still the file, or buffered lines would be missing from the
    // count.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    const std::string printed = hx_testing::read_file(printed_path);
    const size_t printed_lines = size_t(hx_testing::count_of(printed, "worker: m\n"));
    const size_t delivered = events().count(output("m"));
    // 4 senders with 200 messages each make 800, each either delivered or printed.
    EXPECT_EQ(delivered + printed_lines, size_t(SENDERS * MESSAGES));
    EXPECT_EQ(LOG_MANAGER::get_queued_count(), 0u);
}
