// The core runtime's whole start-up and shut-down, in the order the
// program's entry runs them: thread services, log manager with a handler,
// pool manager, file manager; then the reverse. Runs in the test's
// temporary HOME, where the file manager creates the user's folders.
#include "hxlibs/hxcore/generic/filing/file_manager.h"
#include "hxlibs/hxcore/generic/logging/log_channel.h"
#include "hxlibs/hxcore/generic/memory/pool_allocator.h"
#include "hxlibs/hxcore/services/filing/posix/file_item_posix.h"
#include "hxlibs/hxcore/tests/log_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

using HXCORE::FILE_MANAGER;
using HXCORE::LOG_MANAGER;
using HXCORE::POOL_MANAGER;
using HXCORE::THREAD;
using hxcore_tests::events;

TEST(CoreStartUp, ServicesStartInOrderWorkTogetherAndStopInReverse)
{
    ASSERT_EQ(THREAD::initialise().get_value(), 0);
    ASSERT_EQ(LOG_MANAGER::initialise().get_value(), 0);
    auto* handler = new hxcore_tests::RECORDING_HANDLER;
    LOG_MANAGER::install_handler(handler);
    const std::string id = handler->name();
    POOL_MANAGER* pools = POOL_MANAGER::get_instance();
    ASSERT_EQ(pools->initialise().get_value(), 0);
    FILE_MANAGER::singleton = new FILE_MANAGER();
    ASSERT_EQ(FILE_MANAGER::singleton->initialise().get_value(), 0);

    // The file manager found and created the user's folders.
    const HXCORE::FILE_ITEM::ITEM preferences =
        FILE_MANAGER::singleton->get_special_item(HXCORE::SPECIAL_ITEM_PREFERENCES_ROOT);
    ASSERT_TRUE(preferences);
    EXPECT_EQ(static_cast<const HXCORE::FILE_ITEM_POSIX*>(preferences.get())->get_native_path(),
              std::string(std::getenv("HOME")) + "/.config");
    EXPECT_TRUE(preferences->is_container());
    EXPECT_TRUE(FILE_MANAGER::singleton->get_root_item()->is_root());

    // A managed pool made now is started by the running manager.
    {
        HXCORE::MANAGED_POOL_ALLOCATOR pool("start-up", 8, 16, true, false);
        EXPECT_TRUE(pool.is_initialised());
    }

    // Messages: at once from the application thread, through the queue
    // from another thread.
    events().take();
    hxcore_tests::log_text(HXCORE::DEFAULT_LOG, "from main");
    std::thread worker([] { hxcore_tests::log_text(HXCORE::DEFAULT_LOG, "from worker"); });
    worker.join();
    LOG_MANAGER::process_queue();
    const std::vector<std::string> delivered = events().take();
    EXPECT_EQ(delivered, (std::vector<std::string>{"output " + id + " default: from main",
                                                   "output " + id + " default: from worker"}));

    FILE_MANAGER::singleton->shutdown();
    delete FILE_MANAGER::singleton;
    FILE_MANAGER::singleton = nullptr;
    pools->shutdown();
    LOG_MANAGER::shutdown();
    THREAD::shutdown();

    EXPECT_FALSE(pools->is_initialised());
    EXPECT_FALSE(LOG_MANAGER::is_initialised());
    EXPECT_FALSE(THREAD::is_initialised());
    const std::vector<std::string> ended = events().take();
    ASSERT_FALSE(ended.empty());
    EXPECT_EQ(ended.back(), "deleted " + id) << "the log manager's end deletes its handlers";
}
