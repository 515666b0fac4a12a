// The plain lock, its condition, per-thread slots and detached threads:
// each checked across real threads, so the ThreadSanitizer build sees them.
#include "host/tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // Runs body on another thread and waits for it.
    template <class BODY>
    void on_other_thread(BODY body)
    {
        std::thread other(body);
        other.join();
    }
}

TEST(HostLock, TryLockFailsOnlyWhileAnotherThreadHoldsIt)
{
    host::LOCK lock;
    ASSERT_TRUE(lock.lock());
    bool taken = true;
    on_other_thread([&] { taken = lock.try_lock(); });
    EXPECT_FALSE(taken) << "held by the test thread";
    ASSERT_TRUE(lock.unlock());

    on_other_thread([&] {
        taken = lock.try_lock();
        if (taken)
            lock.unlock();
    });
    EXPECT_TRUE(taken) << "free again";
}

TEST(HostLock, SerialisesIncrements)
{
    host::LOCK lock;
    int total = 0;  // plain on purpose: only the lock keeps it whole
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
            {
                lock.lock();
                ++total;
                lock.unlock();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(total, 4000);
}

TEST(HostCondition, SignalAndBroadcastWakeWaitersThatCheckTheirState)
{
    host::LOCK lock;
    host::CONDITION condition;
    int released = 0;  // under lock
    int woken = 0;     // under lock
    std::vector<std::thread> waiters;
    for (int t = 0; t < 3; ++t)
        waiters.emplace_back([&, t] {
            lock.lock();
            while (released <= t)
                condition.wait(lock);
            ++woken;
            lock.unlock();
        });

    // The first broadcast wakes every waiter; only the first finds what it
    // waits for, the others wait again until the second.
    lock.lock();
    released = 1;
    condition.broadcast();
    lock.unlock();
    lock.lock();
    released = 3;
    condition.broadcast();
    lock.unlock();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken, 3);

    // A signal with nobody waiting is lost, not stored.
    condition.signal();
    std::atomic<bool> done{false};
    std::thread late([&] {
        lock.lock();
        while (released < 4)
            condition.wait(lock);
        lock.unlock();
        done = true;
    });
    lock.lock();
    released = 4;
    condition.signal();
    lock.unlock();
    late.join();
    EXPECT_TRUE(done.load());
}

TEST(HostTaskSlot, EachThreadSeesOnlyItsOwnValue)
{
    host::TASK_SLOT slot;
    int mine = 0;
    int theirs = 0;
    EXPECT_EQ(slot.get(), nullptr);
    slot.set(&mine);
    void* seen_there = &mine;
    void* kept_there = nullptr;
    on_other_thread([&] {
        seen_there = slot.get();
        slot.set(&theirs);
        kept_there = slot.get();
    });
    EXPECT_EQ(seen_there, nullptr) << "a new thread starts empty";
    EXPECT_EQ(kept_there, &theirs);
    EXPECT_EQ(slot.get(), &mine) << "the other thread's value stays its own";
}

// Thread-local storage of this size in the program: the C library takes it
// from every thread's stack.
namespace
{
    thread_local char large_thread_local[48 * 1024];
}

// A task asked for the smallest stack there is (the engine's core starts one
// that does nothing) still starts and runs where the program's thread-local
// storage is large, with a few kilobytes of stack of its own to use: the
// system's minimum alone, 16 KiB, left nothing after the thread-local
// storage, and the thread never started (under a sanitizer it crashed as it
// started).
TEST(HostTask, TheSmallestStackHoldsTheThreadLocalStorageAndRuns)
{
    static std::atomic<int> ran{0};
    ran = 0;
    host::TASK task;
    ASSERT_EQ(task.start(
                  [](void*) {
                      volatile char own[8 * 1024];
                      for (size_t i = 0; i < sizeof own; i += 512)
                          own[i] = 'x';
                      large_thread_local[sizeof large_thread_local - 1] = own[sizeof own - 512];
                      ran = large_thread_local[sizeof large_thread_local - 1] == 'x' ? 1 : 2;
                  },
                  nullptr, 1),
              0);
    EXPECT_EQ(task.join(), 0);
    EXPECT_EQ(ran.load(), 1);
}

TEST(HostDetachedTask, RunsWithAnyRequestedStackSize)
{
    // 1024 bytes is below every system's minimum: the default is kept and
    // the thread still runs.
    for (size_t stack_size : {size_t{0}, size_t{1024}, size_t{1} << 20})
    {
        SCOPED_TRACE(stack_size);
        struct RUN
        {
            host::AUTO_RESET_EVENT ran;
            unsigned long id = 0;
        } run;
        ASSERT_EQ(host::start_detached_task(
                      [](void* parameter) {
                          RUN* own = static_cast<RUN*>(parameter);
                          own->id = host::system_thread_id();
                          own->ran.set();
                      },
                      &run, stack_size),
                  0);
        ASSERT_TRUE(run.ran.wait_for(10000));
        EXPECT_NE(run.id, host::system_thread_id());
    }
}
