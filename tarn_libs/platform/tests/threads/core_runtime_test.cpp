// Starting and stopping the core runtime as the program entry does:
// counted starts, so a second start survives one shut-down, and messages
// reach the "hxcore" stream only when it has options.
#include "tarn_libs/platform/code/hxcore_support.h"

#include "hxlibs/hxcore/generic/filing/file_manager.h"
#include "hxlibs/hxcore/generic/logging/log_channel.h"
#include "hxlibs/hxcore/generic/logging/log_manager.h"
#include "hxlibs/hxcore/generic/memory/pool_allocator.h"
#include "hxlibs/hxcore/generic/threads/thread.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using HXCORE::FILE_MANAGER;
using HXCORE::LOG_MANAGER;
using HXCORE::POOL_MANAGER;
using HXCORE::THREAD;

// Two calls of initialise_hxcore are matched by two of shutdown_hxcore; startup_hxcore in between
// needs no shut-down of its own. The first shut-down leaves threads, logging and pools running for
// the other caller, but already takes the file manager away. The second ends the rest and removes
// the log handler.
TEST(CoreRuntime, StartsInOrderAndEndsWhenEveryStartHasEnded)
{
    EXPECT_EQ(initialise_hxcore().get_value(), 0);
    EXPECT_EQ(startup_hxcore().get_value(), 0);
    EXPECT_TRUE(THREAD::is_initialised());
    EXPECT_TRUE(LOG_MANAGER::is_initialised());
    EXPECT_TRUE(POOL_MANAGER::get_instance()->is_initialised());
    ASSERT_NE(FILE_MANAGER::singleton, nullptr);
    EXPECT_TRUE(FILE_MANAGER::singleton->is_initialised());
    ASSERT_NE(LOG_MANAGER::get_handlers(), nullptr);
    EXPECT_NE(dynamic_cast<TARN_LOG_HANDLER*>(LOG_MANAGER::get_handlers()), nullptr);

    // A second start by another caller.
    EXPECT_EQ(initialise_hxcore().get_value(), 0);
    shutdown_hxcore();
    EXPECT_TRUE(THREAD::is_initialised());
    EXPECT_TRUE(LOG_MANAGER::is_initialised());
    EXPECT_TRUE(POOL_MANAGER::get_instance()->is_initialised());
    EXPECT_EQ(FILE_MANAGER::singleton, nullptr);  // the file manager never outlives a shut-down

    shutdown_hxcore();
    EXPECT_FALSE(THREAD::is_initialised());
    EXPECT_FALSE(LOG_MANAGER::is_initialised());
    EXPECT_FALSE(POOL_MANAGER::get_instance()->is_initialised());
    EXPECT_EQ(LOG_MANAGER::get_handlers(), nullptr);
}

// Runs the same two messages, one from the calling thread and one from a worker, in two children
// whose output is captured. The first leaves the stream's options alone and must print nothing;
// the second sets them and must print both. The worker is joined before the shut-down, so it never
// logs into a runtime that has ended.
TEST(CoreRuntime, CoreMessagesAreSilentWithoutTheStreamsOptions)
{
    const auto child = hx_testing::run_in_child([] {
        initialise_hxcore();
        HXCORE::LOGGABLE head;
        head << "from the core";
        HXCORE::DEFAULT_LOG.log(head, 0x8, __FILE__, __LINE__, __DATE__, __func__);
        std::thread([] {
            HXCORE::LOGGABLE other;
            other << "from a worker";
            HXCORE::DEFAULT_LOG.log(other, 0x8, __FILE__, __LINE__, __DATE__, __func__);
        }).join();
        shutdown_hxcore();
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "");

    const auto loud = hx_testing::run_in_child([] {
        initialise_hxcore();
        // The handler exists only after initialise_hxcore, so the options are set here and not
        // earlier. The unchecked cast relies on the first handler being a TARN_LOG_HANDLER, which
        // the test above confirms with a dynamic_cast.
        static_cast<TARN_LOG_HANDLER*>(LOG_MANAGER::get_handlers())->stream.options = DEBUG_STREAM::WRITE_TO_CONSOLE;
        HXCORE::LOGGABLE head;
        head << "from the core";
        HXCORE::DEFAULT_LOG.log(head, 0x8, __FILE__, __LINE__, __DATE__, __func__);
        std::thread([] {
            HXCORE::LOGGABLE other;
            other << "from a worker";
            HXCORE::DEFAULT_LOG.log(other, 0x8, __FILE__, __LINE__, __DATE__, __func__);
        }).join();
        // Whatever is still queued has to be handled while the stream has its options; with
        // options at 0 it would be lost to the output.
        LOG_MANAGER::process_queue();
        static_cast<TARN_LOG_HANDLER*>(LOG_MANAGER::get_handlers())->stream.options = 0;
        shutdown_hxcore();
    });
    // The default channel shows the time and its name.
    int minutes[2] = {-1, -1};
    double seconds[2] = {-1, -1};
    char first[32] = {}, second[32] = {};
    // Six conversions succeed only if both lines are there, with the core's message before the
    // worker's, for example "0:1.25 default: from the core". The times vary and are only parsed.
    // The widths of 31 leave room for the terminator in the 32-byte arrays.
    EXPECT_EQ(std::sscanf(loud.output.c_str(), "%d:%lf default: from the %31[a-z]\n%d:%lf default: from a %31[a-z]\n",
                          &minutes[0], &seconds[0], first, &minutes[1], &seconds[1], second),
              6)
        << loud.output;
    EXPECT_STREQ(first, "core");
    EXPECT_STREQ(second, "worker");
    // Checked apart, because a newline in a sscanf format also matches no white space at all.
    EXPECT_TRUE(loud.output.ends_with('\n')) << loud.output;
}
