// Thread objects, the application thread and the thread services' start
// and end.
#include "hxlibs/hxcore/generic/threads/sync.h"
#include "hxlibs/hxcore/generic/threads/thread.h"
#include "hxlibs/hxcore/generic/timing/timing.h"
#include "hxlibs/hxcore/tests/fresh_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace HXCORE;

namespace
{
    // Runs until asked to stop; tells the test when its last step is done.
    class PROBE_THREAD : public THREAD
    {
    public:
        explicit PROBE_THREAD(uint32_t stack_size = 0) : THREAD(stack_size) {}
        ~PROBE_THREAD() override
        {
            request_stop();
            join();
        }

        void request_stop() override { release.set(); }

        std::atomic<int> runs{0};
        std::atomic<bool> was_current{false};
        std::atomic<bool> joined_itself{true};
        SYNC_EVENT release;
        SYNC_EVENT finished;

    protected:
        RESULT thread_main() override
        {
            was_current = is_current();
            joined_itself = join();
            ++runs;
            release.await();
            return RESULT(0);
        }
        void thread_finished() override { finished.set(); }
    };

    // No destructor of its own: relies on the base to reap its thread.
    class SHORT_THREAD : public THREAD
    {
    public:
        SHORT_THREAD() : THREAD(0) {}
        void request_stop() override {}
        SYNC_EVENT finished;

    protected:
        RESULT thread_main() override { return RESULT(7); }
        void thread_finished() override { finished.set(); }
    };
}

TEST(Thread, StatesAndJoin)
{
    PROBE_THREAD never_run;
    EXPECT_EQ(never_run.get_state(), THREAD::STATE_CREATED);
    EXPECT_FALSE(never_run.join()) << "a thread that never ran cannot be joined";
    EXPECT_FALSE(never_run.is_valid());

    // A 1-byte stack is raised to what the system accepts.
    PROBE_THREAD thread(1);
    ASSERT_EQ(thread.run().get_value(), 0);
    EXPECT_TRUE(thread.is_valid());
    EXPECT_FALSE(thread.is_current());
    EXPECT_EQ(thread.run().get_value(), -EBUSY) << "a running thread is not started twice";
    thread.request_stop();
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(thread.get_state(), THREAD::STATE_FINISHED);
    EXPECT_TRUE(thread.was_current) << "is_current() on the thread itself";
    EXPECT_FALSE(thread.joined_itself) << "a thread cannot wait for its own end";
    EXPECT_TRUE(thread.join()) << "joining a finished thread again still answers true";
    EXPECT_FALSE(thread.is_valid());

    // Once joined it may run again.
    ASSERT_EQ(thread.run().get_value(), 0);
    thread.request_stop();
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(thread.runs.load(), 2);
}

TEST(Thread, DestructorReapsAFinishedThread)
{
    // Under ThreadSanitizer a thread that nobody joined is reported as a
    // leak when the program ends.
    for (int i = 0; i < 20; ++i)
    {
        auto* thread = new SHORT_THREAD;
        ASSERT_EQ(thread->run().get_value(), 0);
        thread->finished.await();
        delete thread;
    }
}

TEST(Thread, SleepBlocksForAtLeastTheTime)
{
    const SYSTEM_TICKS before = TIMING::get_system_ticks();
    THREAD::sleep(MICROSECONDS(1500));
    const SYSTEM_TICKS after = TIMING::get_system_ticks();
    EXPECT_GE(static_cast<MICROSECONDS>(after - before).count, 1500);

    // 0 and negative durations return at once (a negative count read as
    // unsigned would sleep for ages).
    THREAD::sleep(MICROSECONDS(0));
    THREAD::sleep(MICROSECONDS(-1));
    THREAD::sleep(MICROSECONDS(INT64_MIN));
    EXPECT_LT(static_cast<MILLISECONDS>(TIMING::get_system_ticks() - after), 30000);
}

TEST(Thread, ApplicationThreadIsTheOneThatStartedTheServices)
{
    EXPECT_IN_FRESH_PROCESS([]() -> std::string {
        if (THREAD::get_initialised_count() != 0)
            return "services already started";
        if (THREAD::initialise().failed())
            return "start failed";
        if (!THREAD::is_application())
            return "the starting thread is not the application thread";
        bool other = true;
        std::thread([&other] { other = THREAD::is_application(); }).join();
        if (other)
            return "another thread counts as the application thread";
        if (THREAD::cpu_count.load() == 0)
            return "no processor count";
        THREAD::shutdown();
        if (!THREAD::is_application())
            return "the application thread is forgotten at the end";
        return "";
    });
}

TEST(Thread, AskingBeforeStartUpStartsTheServices)
{
    // The automatic start is counted and nobody ends it: after the normal
    // start and end the services still run.
    EXPECT_IN_FRESH_PROCESS([]() -> std::string {
        if (!THREAD::is_application())
            return "the first thread to ask is not the application thread";
        if (THREAD::get_initialised_count() != 1)
            return "the automatic start was not counted";
        THREAD::initialise();
        THREAD::shutdown();
        if (THREAD::get_initialised_count() != 1 || !THREAD::has_dummy_task())
            return "the services stopped";
        THREAD::shutdown();
        return "";
    });
}

TEST(Thread, CountedStartsMakeOneDummyTask)
{
    EXPECT_IN_FRESH_PROCESS([]() -> std::string {
        THREAD::initialise();
        THREAD::initialise();
        if (THREAD::get_dummy_tasks_created() != 1)
            return "a second start made another dummy task";
        THREAD::shutdown();
        if (!THREAD::has_dummy_task())
            return "the first end already ended the dummy task";
        THREAD::shutdown();
        if (THREAD::has_dummy_task())
            return "the last end did not end the dummy task";
        THREAD::shutdown();  // one end too many changes nothing
        // The services start once per process: the application thread
        // stays, so a new start makes no new task.
        THREAD::initialise();
        if (THREAD::get_dummy_tasks_created() != 1 || THREAD::has_dummy_task())
            return "a restart made a dummy task";
        THREAD::shutdown();
        return "";
    });
}
