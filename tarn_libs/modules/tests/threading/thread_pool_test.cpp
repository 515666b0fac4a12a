// The thread pool: order within a queue, discarding and cancelling, delays
// on the settable clock, the end of the threads, housekeeping, and the
// races of ending a pool right after a submission.
#include "tarn_libs/modules/code/threading/thread_pool.h"

#include "host/shell.h"
#include "host/tasks.h"
#include "tarn_libs/platform/code/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using CLOCK = std::chrono::steady_clock;

    // Bounded polling: true once done() holds, false after a minute or
    // more (only a fault takes that long; a busy machine takes seconds).
    template <typename DONE>
    bool eventually(DONE done)
    {
        // 60000 sleeps of at least 1 ms each make the minute. The condition is called again and
        // again while workers run, so it must lock or use atomics for what it reads.
        for (int i = 0; i < 60000; ++i)
        {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One last look, for a condition that came true during the final sleep.
        return done();
    }

    // A one-shot latch the test opens.
    struct GATE
    {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;

        // The predicate is tested before sleeping, so a worker that arrives after the release
        // passes at once. Nothing sets open back to false, so each new phase of a test needs a new
        // gate.
        void wait()
        {
            std::unique_lock<std::mutex> hold(lock);
            // The limit only keeps a failed test from hanging.
            changed.wait_for(hold, std::chrono::seconds(120), [&] { return open; });
        }
        // Wakes all waiters, because one gate may hold several workers. Releasing twice does no
        // harm, and TearDown relies on that when it releases every gate again.
        void release()
        {
            std::lock_guard<std::mutex> hold(lock);
            open = true;
            changed.notify_all();
        }
    };

    // What happened to the requests of a test, in order.
    struct JOURNAL
    {
        // Guards the events and both maps. The two counters are atomic because do_work changes
        // them without this lock.
        std::mutex lock;
        std::vector<std::string> events;
        std::atomic<int> running{0};
        // Counts the requests that entered do_work while another one of the same journal was still
        // inside, so requests meant to run together need separate journals.
        std::atomic<int> overlaps{0};
        std::map<std::string, CLOCK::time_point> started_at;
        std::map<std::string, unsigned long> thread_of;

        // Recorded with the "start" event, so whoever sees it sees these.
        void start(const std::string& name)
        {
            std::lock_guard<std::mutex> hold(lock);
            started_at[name] = CLOCK::now();
            thread_of[name] = host::system_thread_id();
            events.push_back("start " + name);
        }
        // Asking for a name that has not started would insert and return a default time, so wait
        // for its "start" event or a later one first. The same holds for thread(), which would
        // give 0.
        CLOCK::time_point start_time(const std::string& name)
        {
            std::lock_guard<std::mutex> hold(lock);
            return started_at[name];
        }
        unsigned long thread(const std::string& name)
        {
            std::lock_guard<std::mutex> hold(lock);
            return thread_of[name];
        }

        void add(const std::string& event)
        {
            std::lock_guard<std::mutex> hold(lock);
            events.push_back(event);
        }
        // Returns a copy, so the caller can walk the events while workers go on adding to the
        // journal.
        std::vector<std::string> snapshot()
        {
            std::lock_guard<std::mutex> hold(lock);
            return events;
        }
        // Compares whole strings: "start a19" does not count as "start a1".
        bool has(const std::string& event)
        {
            std::lock_guard<std::mutex> hold(lock);
            for (const std::string& seen : events)
                if (seen == event)
                    return true;
            return false;
        }
    };

    // A request that writes its own life into the journal. Once submitted to a running pool it
    // belongs to the pool, which deletes it whether or not it ran, so the tests follow it through
    // the journal and not through its pointer.
    class REQUEST : public THREAD_REQUEST
    {
    public:
        REQUEST(JOURNAL& journal, std::string name, GATE* gate = nullptr, bool discardable = false)
            : journal(journal), name(std::move(name)), gate(gate), discardable(discardable)
        {
        }
        // The last event of a request. Waiting for it shows that the pool has finished with the
        // object, which "end" does not.
        ~REQUEST() override { journal.add("deleted " + name); }

        void do_work(void*) override
        {
            // fetch_add returns the count before the addition: 0 for a request that is alone, 1
            // for a second one entering beside it.
            if (journal.running.fetch_add(1) != 0)
                journal.overlaps.fetch_add(1);
            journal.start(name);
            if (gate)
                gate->wait();
            journal.add("end " + name);
            journal.running.fetch_sub(1);
        }
        // Answers with the flag fixed at construction and ignores the newer request it is asked
        // about.
        bool can_discard(THREAD_REQUEST&) override { return discardable; }
        // Only leaves a trace. It does not open the gate, so a cancelled request goes on until the
        // test releases it.
        void cancel() override { journal.add("cancel " + name); }

        JOURNAL& journal;
        std::string name;
        GATE* gate;
        bool discardable;
    };

    // Journals and gates outlive the workers that use them: the pool is
    // shut down (every worker ended) before the fixture frees them.
    class ThreadPool : public ::testing::Test
    {
    protected:
        // startup returns null while a pool exists, so this also fails if an earlier test left one
        // behind.
        void SetUp() override { ASSERT_NE(THREAD_POOL::startup(1024, nullptr, nullptr, nullptr), nullptr); }
        void TearDown() override
        {
            // The gates open before the shutdown, which waits for running requests. After a failed
            // assertion a worker may still be held at one and would delay the shutdown until the
            // gate's time limit.
            for (GATE& gate : gates)
                gate.release();
            THREAD_POOL::shutdown();
            // The clock is shared by the whole process; a value left set would carry over into the
            // next test.
            host::clear_test_clock();
        }
        JOURNAL& journal() { return journals.emplace_back(); }
        GATE& gate() { return gates.emplace_back(); }

        // Lists, because workers keep references to the elements and adding to a list does not
        // move those already there.
        std::list<JOURNAL> journals;
        std::list<GATE> gates;
    };
}

TEST_F(ThreadPool, OneQueueRunsInOrderWithoutOverlapAndQueuesRunApart)
{
    JOURNAL& journal = this->journal();
    std::vector<REQUEST*> requests;
    for (int i = 0; i < 20; ++i)
    {
        requests.push_back(new REQUEST(journal, "a" + std::to_string(i)));
        THREAD_POOL::submit_request(requests.back(), 2, -1);
    }
    // The queue runs in order, so once the last request is deleted the nineteen before it have had
    // their turn.
    ASSERT_TRUE(eventually([&] { return journal.has("deleted a19"); }));
    std::vector<std::string> order;
    // A search that may only match at position 0 is a prefix test; it drops the "end" and
    // "deleted" events.
    for (const std::string& event : journal.snapshot())
        if (event.rfind("start", 0) == 0)
            order.push_back(event);
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], "start a" + std::to_string(i));
    EXPECT_EQ(journal.overlaps.load(), 0);

    // Two key pairs: both requests run at once, on different threads.
    GATE& gate = this->gate();
    JOURNAL& first = this->journal();
    JOURNAL& second = this->journal();
    auto* left = new REQUEST(first, "left", &gate);
    auto* right = new REQUEST(second, "right", &gate);
    // The same two numbers in swapped places must name two queues. The pair 2, -1 is the queue
    // used above, so the thread count below is 2 and not 3.
    THREAD_POOL::submit_request(left, 2, -1);
    THREAD_POOL::submit_request(right, -1, 2);
    // The gate is still closed, so neither request can have ended. Seeing both started means they
    // are running at the same time.
    ASSERT_TRUE(eventually([&] { return first.has("start left") && second.has("start right"); }));
    EXPECT_NE(first.thread("left"), second.thread("right"));
    EXPECT_EQ(THREAD_POOL::get_number_of_threads(), 2);
    EXPECT_TRUE(THREAD_POOL::get_thread_busy(-1, 2));
    gate.release();
    ASSERT_TRUE(eventually([&] { return second.has("deleted right"); }));
    // Polled, because the "deleted" event comes from the request's destructor and does not show
    // that the queue is already marked idle.
    EXPECT_TRUE(eventually([] { return !THREAD_POOL::get_thread_busy(-1, 2); }));
    EXPECT_FALSE(THREAD_POOL::get_thread_busy(7, 7)) << "no such queue";
}

TEST_F(ThreadPool, NewerRequestsDiscardPendingOnesAndCancelTheRunningOne)
{
    // The first two fields set up the requests, the last two are the expected outcome for the
    // pending and the running one.
    struct CASE
    {
        bool running_discardable;
        bool pending_discardable;
        bool pending_runs;
        bool cancelled;
    } cases[] = {
        {false, true, false, false},  // pending + can_discard: deleted unrun
        {true, false, true, true},    // running + can_discard: cancel(), runs on
        {false, false, true, false},  // neither
    };
    // Each case takes a key of its own, 10 to 12, and so starts with a fresh queue.
    int32_t key = 10;
    for (const CASE& c : cases)
    {
        JOURNAL& journal = this->journal();
        GATE& gate = this->gate();
        THREAD_POOL::submit_request(new REQUEST(journal, "running", &gate, c.running_discardable), key, 0);
        // The first request must be running before the next is submitted; still pending, it could
        // itself be discarded instead of cancelled.
        ASSERT_TRUE(eventually([&] { return journal.has("start running"); }));
        THREAD_POOL::submit_request(new REQUEST(journal, "pending", nullptr, c.pending_discardable), key, 0);
        THREAD_POOL::submit_request(new REQUEST(journal, "newer"), key, 0);
        // Checked without polling: cancelling and discarding happen inside submit_request, on this
        // thread. The check passes for one cancel or several.
        EXPECT_EQ(journal.has("cancel running"), c.cancelled);
        EXPECT_EQ(journal.has("deleted pending"), !c.pending_runs) << "deleted at submission";
        EXPECT_FALSE(journal.has("end running")) << "cancel does not stop it";
        gate.release();
        ASSERT_TRUE(eventually([&] { return journal.has("deleted newer"); }));
        // The newer request was queued behind the pending one and is already gone, so a missing
        // start can no longer turn up late.
        EXPECT_EQ(journal.has("start pending"), c.pending_runs);
        EXPECT_TRUE(journal.has("end running"));
        ++key;
    }
}

TEST_F(ThreadPool, DelaysFollowTheClockWhichMayWrap)
{
    // In the wrap case the due time is 0xFFFFFFF0 + 300, which comes out as 284 in 32 bits. It is
    // smaller than the clock although it lies ahead, so a plain comparison would take it for
    // passed.
    struct CASE
    {
        uint32_t clock;
        uint32_t delay;
        uint32_t advance_before_pick;
        bool sleeps;
        const char* why;
    } cases[] = {
        {5000, 300, 0, true, "a delay still ahead is slept"},
        {0xFFFFFFF0u, 300, 0, true, "across the 32-bit wrap"},
        // A long delay, so that a busy machine's slow wake-up cannot pass
        // for a sleep.
        {5000, 10000, 11000, false, "a delay already passed does not sleep"},
    };
    int32_t key = 20;
    for (const CASE& c : cases)
    {
        host::set_test_clock(c.clock);
        JOURNAL& journal = this->journal();
        GATE& gate = this->gate();
        // Keeps the worker occupied, so that the delayed request stays in the queue until the
        // clock has been moved.
        THREAD_POOL::submit_request(new REQUEST(journal, "blocker", &gate), key, 0);
        ASSERT_TRUE(eventually([&] { return journal.has("start blocker"); }));
        auto* delayed = new REQUEST(journal, "delayed");
        // Set before the submission, since afterwards the worker may read or delete the request at
        // any moment.
        delayed->delay_ms = c.delay;
        THREAD_POOL::submit_request(delayed, key, 0);
        // Has to fall between submission and release. In the last case the request is due at 5000
        // + 10000 = 15000 and the clock stands at 16000 when the worker picks it up.
        host::advance_test_clock(c.advance_before_pick);
        const CLOCK::time_point released = CLOCK::now();
        gate.release();
        ASSERT_TRUE(eventually([&] { return journal.has("end delayed"); })) << c.why;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(journal.start_time("delayed") - released).count();
        // The wait is measured on the steady clock, not the settable one. A delay of 300 must take
        // at least 290 ms, and the passed delay of 10000 must start in under 5000 ms.
        if (c.sleeps)
            EXPECT_GE(waited, int64_t(c.delay) - 10) << c.why;
        else
            EXPECT_LT(waited, int64_t(c.delay) / 2) << c.why;
        ++key;
    }
}

TEST_F(ThreadPool, ExitThreadsWaitsForEveryWorkerAndDeletesPendingRequests)
{
    JOURNAL& journal = this->journal();
    std::atomic<bool> returned{false};
    struct LOOPING : REQUEST
    {
        using REQUEST::REQUEST;
        // Runs until the pool asks its threads to end. The flag is tested again after each
        // wake-up, so being woken for another reason does not end the loop.
        void do_work(void*) override
        {
            journal.start(name);
            while (!is_exiting_thread())
                sleep();  // woken by exit_threads
            // Makes an early return visible: if exit_threads did not wait, "end loop" would still
            // be missing when the test looks for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            journal.add("end " + name);
        }
    };
    THREAD_POOL::submit_request(new LOOPING(journal, "loop"), 2, -1);
    THREAD_POOL::submit_request(new REQUEST(journal, "pending"), 2, -1);
    THREAD_POOL::submit_request(new REQUEST(journal, "other"), 3, 3);
    // At this point one queue is busy with a request pending behind it and the other has finished
    // its work, so exit_threads meets both kinds of worker.
    ASSERT_TRUE(eventually([&] { return journal.has("start loop") && journal.has("deleted other"); }));
    EXPECT_EQ(THREAD_POOL::get_number_of_threads(), 2);

    std::thread ender([&] {
        THREAD_POOL::exit_threads();
        returned = true;
    });
    ender.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(THREAD_POOL::get_number_of_threads(), 0);
    EXPECT_TRUE(journal.has("end loop")) << "exit_threads waited for the running request";
    EXPECT_TRUE(journal.has("deleted pending"));
    EXPECT_FALSE(journal.has("start pending")) << "pending requests are deleted unrun";

    // The pool runs on: a later submission makes a queue and a thread again.
    THREAD_POOL::submit_request(new REQUEST(journal, "again"), 2, -1);
    EXPECT_TRUE(eventually([&] { return journal.has("deleted again"); }));
    // Only the queue that was used again has a thread; the one for 3, 3 does not come back.
    EXPECT_EQ(THREAD_POOL::get_number_of_threads(), 1);
}

TEST_F(ThreadPool, StartupOnceAndNothingWithoutAPool)
{
    int marker = 0;
    EXPECT_EQ(THREAD_POOL::startup(0, nullptr, nullptr, &marker), nullptr) << "a second startup";
    THREAD_POOL::shutdown();
    EXPECT_EQ(THREAD_POOL::get_instance(), nullptr);
    // -1 means there is no pool, as opposed to 0 for a pool without threads.
    EXPECT_EQ(THREAD_POOL::get_number_of_threads(), -1);
    EXPECT_FALSE(THREAD_POOL::get_thread_busy(2, -1));
    EXPECT_EQ(THREAD_POOL::get_thread_id(), 0u);
    EXPECT_EQ(THREAD_POOL::get_thread_data(), nullptr);
    unsigned long busy = 0;
    EXPECT_FALSE(THREAD_POOL::update(busy));
    JOURNAL& journal = this->journal();
    // Without a pool the submission does not take the request over, so it still belongs to the
    // test, which deletes it below.
    auto* orphan = new REQUEST(journal, "orphan");
    THREAD_POOL::submit_request(orphan, 1, 1);
    EXPECT_TRUE(journal.snapshot().empty()) << "neither run nor deleted";
    delete orphan;
    // Gives TearDown a pool to shut down, as after the other tests.
    ASSERT_NE(THREAD_POOL::startup(0, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(ThreadPool, StartAndEndCallbacksFrameEachWorkerWithItsData)
{
    // The fixture's pool was started without callbacks, and a second startup is refused while it
    // exists.
    THREAD_POOL::shutdown();
    // Static, because the callbacks are lambdas without captures and can reach no locals. The
    // values survive a repeated run of the test, hence the reset below.
    static std::atomic<int> started{0}, ended{0};
    static std::atomic<void*> seen{nullptr};
    static int user = 0;
    started = ended = 0;
    // What this returns becomes the worker's thread data, which is handed to do_work and later to
    // the end callback.
    auto start = [](int32_t, void* user_data) -> void* {
        started.fetch_add(1);
        return user_data;
    };
    auto end = [](int32_t, void* user_data, void* thread_data) {
        // Counts an end only if the thread data comes back as the pointer that start returned.
        if (user_data == thread_data)
            ended.fetch_add(1);
    };
    ASSERT_NE(THREAD_POOL::startup(0, start, end, &user), nullptr);
    struct DATA_REQUEST : THREAD_REQUEST
    {
        void do_work(void* thread_data) override { seen = thread_data; }
    };
    THREAD_POOL::submit_request(new DATA_REQUEST, 4, 4);
    ASSERT_TRUE(eventually([] { return seen.load() != nullptr; }));
    EXPECT_EQ(seen.load(), &user);
    // Waits for the worker to end, so the end callback has run by the time the counters are read.
    THREAD_POOL::exit_threads();
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(ended.load(), 1);
}

TEST_F(ThreadPool, TooSmallAStackKeepsTheDefault)
{
    // The launcher asks for 1024 bytes and its worker needs far more.
    std::atomic<bool> done{false};
    // The buffer alone takes 262144 bytes of stack, 256 times the 1024 that the fixture asked for.
    // On a stack of the requested size the memset would run past its end.
    auto deep = [](CALLBACK_REQUEST& request, void*) {
        volatile char buffer[256 * 1024];
        std::memset(const_cast<char*>(buffer), 1, sizeof buffer);
        static_cast<std::atomic<bool>*>(request.user_data_1)->store(buffer[1000] == 1);
    };
    THREAD_POOL::submit_request(new CALLBACK_REQUEST(deep, &done, nullptr), 2, -1);
    EXPECT_TRUE(eventually([&] { return done.load(); }));
}

TEST_F(ThreadPool, HousekeepingRetiresIdleQueuesAfterAMinuteAndReportsABusyOneOnce)
{
    // Set before the first submission, so that the queue's idle time is counted from 100000.
    host::set_test_clock(100000);
    JOURNAL& journal = this->journal();
    THREAD_POOL::submit_request(new REQUEST(journal, "idle"), 5, 5);
    ASSERT_TRUE(eventually([&] { return journal.has("deleted idle"); }));
    unsigned long busy = 0;
    host::advance_test_clock(60000);
    EXPECT_TRUE(THREAD_POOL::update(busy));
    // Retiring a thread takes a moment after update returns. The pause lets a wrongly retired
    // worker disappear before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(THREAD_POOL::get_number_of_threads(), 1) << "idle for exactly a minute: kept";
    // The idle limit is exclusive: at 160000 the queue has been idle for 60000 ms and stays, at
    // 160001 it goes.
    host::advance_test_clock(1);
    EXPECT_TRUE(THREAD_POOL::update(busy));
    EXPECT_TRUE(eventually([] { return THREAD_POOL::get_number_of_threads() == 0; })) << "retired at 60001 ms";

    // A worker busy for its delayed time is reported once.
    GATE& gate = this->gate();
    THREAD_POOL::submit_request(new REQUEST(journal, "first"), 6, 6);
    ASSERT_TRUE(eventually([&] { return journal.has("deleted first"); }));
    THREAD_POOL::submit_request(new REQUEST(journal, "slow", &gate), 6, 6);
    ASSERT_TRUE(eventually([&] { return journal.has("start slow"); }));
    const unsigned long worker = journal.thread("slow");
    // The busy limit is inclusive, unlike the idle one: one millisecond short gives no report, the
    // exact time does.
    host::advance_test_clock(THREAD_QUEUE::DEFAULT_DELAYED_TIME - 1);
    EXPECT_TRUE(THREAD_POOL::update(busy));
    host::advance_test_clock(1);
    // Cleared so that the id compared below can only come from the next call.
    busy = 0;
    EXPECT_FALSE(THREAD_POOL::update(busy));
    EXPECT_EQ(busy, worker);
    // The worker is still held at the gate, so the report stays away because it was already made,
    // not because the work ended.
    EXPECT_TRUE(THREAD_POOL::update(busy)) << "reported once";
    gate.release();
    ASSERT_TRUE(eventually([&] { return journal.has("deleted slow"); }));
}

TEST_F(ThreadPool, UpdateWithoutQueues)
{
    unsigned long busy = 0;
    // A pool with no queues gives true, whereas update gives false when there is no pool at all.
    EXPECT_TRUE(THREAD_POOL::update(busy));
    EXPECT_TRUE(THREAD_POOL::update(busy));
}

TEST_F(ThreadPool, ConditionsAreReleasedByTheEndOfTheThreads)
{
    THREAD_CONDITION* condition = new THREAD_CONDITION;
    static std::atomic<int> stage{0};
    stage = 0;
    auto wait = [](CALLBACK_REQUEST& request, void*) {
        // Set just before the lock call, so the test may go on before the worker really waits.
        // Ending the threads must release it in either case.
        stage = 1;
        static_cast<THREAD_CONDITION*>(request.user_data_1)->lock();
        stage = 2;
    };
    THREAD_POOL::submit_request(new CALLBACK_REQUEST(wait, condition, nullptr), 8, 8);
    ASSERT_TRUE(eventually([] { return stage.load() == 1; }));
    THREAD_POOL::exit_threads();  // would wait for ever if the condition stayed unset
    // Needs no polling: exit_threads returns only after the worker has left lock() and finished.
    // For the same reason the condition can be deleted next.
    EXPECT_EQ(stage.load(), 2);
    delete condition;
}

TEST_F(ThreadPool, EndingThePoolRightAfterASubmissionIsSafe)
{
    // The worker is counted when it is created: exit_threads and shutdown
    // must never free the pool under a thread that has not run yet.
    for (int round = 0; round < 100; ++round)
    {
        // Lives for one round only, so shutdown must have run or deleted both requests before the
        // round ends. The count is not checked, because a request still pending at shutdown may be
        // deleted unrun.
        std::atomic<int> ran{0};
        auto work = [](CALLBACK_REQUEST& request, void*) {
            static_cast<std::atomic<int>*>(request.user_data_1)->fetch_add(1);
        };
        THREAD_POOL::submit_request(new CALLBACK_REQUEST(work, &ran, nullptr), round % 3, 1);
        // A different second key makes a second queue, so each round ends the pool with two newly
        // created workers.
        THREAD_POOL::submit_request(new CALLBACK_REQUEST(work, &ran, nullptr), round % 3, 2);
        THREAD_POOL::shutdown();
        ASSERT_EQ(THREAD_POOL::get_number_of_threads(), -1);
        ASSERT_NE(THREAD_POOL::startup(1024, nullptr, nullptr, nullptr), nullptr);
    }
}

TEST(Mutex, LockTryLockUnlock)
{
    MUTEX mutex;
    EXPECT_TRUE(mutex.lock());
    // Starts at -1, so a thread that never stored a result is not mistaken for one that was
    // refused, which gives 0.
    std::atomic<int> taken{-1};
    std::thread other([&] { taken = mutex.try_lock() ? 1 : 0; });
    other.join();
    EXPECT_EQ(taken.load(), 0) << "held by this thread";
    EXPECT_TRUE(mutex.unlock());
    EXPECT_TRUE(mutex.try_lock());
    EXPECT_TRUE(mutex.unlock());
}

TEST(ThreadData, PerThreadValues)
{
    // A plain test without the fixture, so it starts and shuts down the pool itself.
    ASSERT_NE(THREAD_POOL::startup(0, nullptr, nullptr, nullptr), nullptr);
    int mine = 0, theirs = 0;
    // This thread is not one of the pool's workers; thread data can be set and read from outside
    // them as well.
    THREAD_POOL::set_thread_data(&mine);
    std::thread other([&] {
        // A new thread starts with null and does not see the value set by the thread that created
        // it.
        EXPECT_EQ(THREAD_POOL::get_thread_data(), nullptr);
        THREAD_POOL::set_thread_data(&theirs);
        EXPECT_EQ(THREAD_POOL::get_thread_data(), &theirs);
        EXPECT_NE(THREAD_POOL::get_thread_id(), 0u);
    });
    other.join();
    // The other thread stored its own pointer in the meantime, and this thread's value is
    // unchanged.
    EXPECT_EQ(THREAD_POOL::get_thread_data(), &mine);
    EXPECT_EQ(THREAD_POOL::get_thread_id(), host::system_thread_id());
    THREAD_POOL::shutdown();
}
