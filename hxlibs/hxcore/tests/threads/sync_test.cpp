// Re-entrant mutexes, auto-reset events, bounded semaphores and the queue.
#include "hxlibs/hxcore/generic/threads/atomic_queue.h"
#include "hxlibs/hxcore/generic/threads/sync.h"
#include "hxlibs/hxcore/generic/timing/timing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace HXCORE;

namespace
{
    // The difference is taken in ticks and converted afterwards; since must be the earlier
    // reading.
    MILLISECONDS elapsed_ms(const SYSTEM_TICKS& since)
    {
        return static_cast<MILLISECONDS>(TIMING::get_system_ticks() - since);
    }

    // Long enough for a thread that should not get through to have done so.
    void settle()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(SyncMutex, HolderMayLockAgainAndMustUnlockAsOften)
{
    SYNC_MUTEX mutex;
    mutex.lock();
    mutex.lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        mutex.lock();
        entered = true;
        mutex.unlock();
    });
    // One of the two locks is still held after this, so the other thread must stay blocked.
    mutex.unlock();
    // A thread that is slow to start can only hide a failure here, not cause a false one.
    settle();
    EXPECT_FALSE(entered) << "one unlock of two released the mutex";
    mutex.unlock();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(SyncEvent, AwaitTimesOutAndEachSetAdmitsOne)
{
    SYNC_EVENT event;
    SYSTEM_TICKS start = TIMING::get_system_ticks();
    EXPECT_FALSE(event.await(10));
    EXPECT_GE(elapsed_ms(start), 10);

    // Set before anyone waits: the event has to remember it until the next await.
    event.set();
    start = TIMING::get_system_ticks();
    EXPECT_TRUE(event.await(10));
    EXPECT_TRUE(event.await(ATOMIC_QUEUE_BASE::DONT_WAIT) == false) << "the event clears after one wait";

    event.set();
    event.set();  // not counted twice
    EXPECT_TRUE(event.await(10));
    EXPECT_FALSE(event.await(10));

    event.set();
    EXPECT_TRUE(event.await()) << "waiting without limit";
}

TEST(SyncEvent, AsALockItStartsLockedAndEachUnlockAdmitsOneLock)
{
    SYNC_EVENT gate;
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            gate.lock();
            ++through;
        });
    settle();
    EXPECT_EQ(through.load(), 0);
    gate.unlock();
    // Waits for the first waiter without a time limit, so a slow machine cannot fail the test. The
    // settle() that follows gives the second waiter time to slip through on the same unlock if the
    // gate wrongly stayed open.
    while (through.load() == 0)
        std::this_thread::yield();
    settle();
    EXPECT_EQ(through.load(), 1);
    // The second waiter needs its own unlock; without it the joins below would never return.
    gate.unlock();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(through.load(), 2);
}

TEST(Semaphore, CountsUnitsUpToItsMaximum)
{
    SEMAPHORE empty(0);
    EXPECT_FALSE(empty.decrement(0)) << "no unit, no wait";
    const SYSTEM_TICKS start = TIMING::get_system_ticks();
    EXPECT_FALSE(empty.decrement(5));
    EXPECT_GE(elapsed_ms(start), 5);

    SEMAPHORE two(2);
    EXPECT_TRUE(two.decrement(0));
    // Takes the second and last unit, so the next attempt without waiting finds none.
    two.decrement();
    EXPECT_FALSE(two.decrement(0));

    SEMAPHORE full(0);
    // Five increments more than the maximum: the surplus is dropped and the count stays at 10000.
    // The constructor limits its starting count in the same way.
    for (int i = 0; i < SEMAPHORE::MAXIMUM_COUNT + 5; ++i)
        full.increment();
    EXPECT_EQ(full.get_count(), 10000);
    EXPECT_EQ(SEMAPHORE(20000).get_count(), 10000);

    // A unit added on another thread wakes a waiter.
    SEMAPHORE handover(0);
    std::thread giver([&] { handover.increment(); });
    EXPECT_TRUE(handover.decrement(WAIT_FOREVER));
    giver.join();
}

TEST(AtomicQueue, FirstInFirstOutAndDontWait)
{
    ATOMIC_QUEUE<int> queue;
    int item = -1;
    EXPECT_FALSE(queue.pop(item, ATOMIC_QUEUE_BASE::DONT_WAIT));
    EXPECT_EQ(item, -1) << "a failed pop leaves the item alone";
    for (int i = 1; i <= 3; ++i)
        queue.push(i);
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE(queue.pop(item, ATOMIC_QUEUE_BASE::DONT_WAIT));
        EXPECT_EQ(item, i);
    }
    EXPECT_FALSE(queue.pop(item, ATOMIC_QUEUE_BASE::DONT_WAIT));

    const SYSTEM_TICKS start = TIMING::get_system_ticks();
    // On an empty queue a timed pop uses up its whole timeout before it reports failure.
    EXPECT_FALSE(queue.pop(item, 10));
    EXPECT_GE(elapsed_ms(start), 10);
}

TEST(AtomicQueue, LosesNothingPastTenThousandItems)
{
    // A count that stopped at 10000 would strand every later item.
    constexpr int ITEMS = 20000;
    ATOMIC_QUEUE<int> queue;
    for (int i = 0; i < ITEMS; ++i)
        queue.push(i);
    int item = 0;
    for (int i = 0; i < ITEMS; ++i)
    {
        ASSERT_TRUE(queue.pop(item, 10)) << "item " << i;
        ASSERT_EQ(item, i);
    }
    EXPECT_FALSE(queue.pop(item, ATOMIC_QUEUE_BASE::DONT_WAIT));
}

TEST(AtomicQueue, ProducersAndConsumersAcrossThreads)
{
    constexpr int PER_PRODUCER = 10000;
    ATOMIC_QUEUE<int> queue;
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p)
        producers.emplace_back([&queue, p] {
            // Producer 0 pushes 0 to 9999 and producer 1 pushes 10000 to 19999. Values never
            // repeat, and dividing by PER_PRODUCER gives back the producer: 12345 / 10000 = 1.
            for (int i = 0; i < PER_PRODUCER; ++i)
                queue.push(p * PER_PRODUCER + i);
        });
    // Two consumers, one waiting and one polling; each keeps what it got.
    std::vector<int> got[2];
    std::atomic<int> taken{0};
    auto consume = [&](int index, MILLISECONDS timeout) {
        int item = 0;
        // The shared count ends the loop, not an empty queue, which may only mean that the
        // producers are behind. Both consumers need a pop that returns: once one has taken the
        // last item, the other would wait forever in a pop without a limit and never look at the
        // count again.
        while (taken.load() < 2 * PER_PRODUCER)
            if (queue.pop(item, timeout))
            {
                got[index].push_back(item);
                ++taken;
            }
    };
    std::thread waiting(consume, 0, 5);
    std::thread polling(consume, 1, ATOMIC_QUEUE_BASE::DONT_WAIT);
    for (std::thread& producer : producers)
        producer.join();
    waiting.join();
    polling.join();

    // Every item arrives exactly once, and each consumer sees each
    // producer's items in the order they were pushed.
    std::vector<int> seen(2 * PER_PRODUCER, 0);
    for (const std::vector<int>& list : got)
    {
        // Kept per consumer and per producer. It starts at -1 so that item 0 passes the check. The
        // order between the two producers is left open, as their pushes may interleave in any way.
        int last[2] = {-1, -1};
        for (int item : list)
        {
            // A lost item leaves its slot at 0 and one delivered twice raises it to 2; the loop at
            // the end accepts only 1.
            ++seen[item];
            const int producer = item / PER_PRODUCER;
            EXPECT_GT(item, last[producer]);
            last[producer] = item;
        }
    }
    for (int count : seen)
        ASSERT_EQ(count, 1);
}
