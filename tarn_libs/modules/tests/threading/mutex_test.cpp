// MUTEX and its scoped guard: the lock is released on every way out of a
// scope, the try form never waits, and an early release is not repeated.
#include "tarn_libs/modules/code/threading/mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace
{
    // Whether another thread could take the lock now (it gives it back).
    bool free_for_others(MUTEX& mutex)
    {
        bool taken = false;
        std::thread other([&] {
            taken = mutex.try_lock();
            if (taken)
                mutex.unlock();
        });
        other.join();
        return taken;
    }

    int guarded_lookup(MUTEX& mutex, int key, bool& held_inside)
    {
        MUTEX_GUARD guard(mutex);
        held_inside = !free_for_others(mutex);
        if (key < 0)
            return -1;
        if (key == 0)
            throw std::runtime_error("no key");
        return key * 2;
    }
}

TEST(MutexGuard, ReleasesOnEveryWayOut)
{
    MUTEX mutex;
    for (int key : {-1, 0, 3})
    {
        SCOPED_TRACE(key);
        bool held_inside = false;
        try
        {
            guarded_lookup(mutex, key, held_inside);
        }
        catch (const std::runtime_error&)
        {
        }
        EXPECT_TRUE(held_inside);
        EXPECT_TRUE(free_for_others(mutex));
    }
}

TEST(MutexGuard, TryFormDoesNotWaitAndLeavesAnotherHoldersLockAlone)
{
    MUTEX mutex;
    bool try_taken = true;
    ASSERT_TRUE(mutex.lock());
    std::thread other([&] {
        MUTEX_GUARD guard(mutex, MUTEX_GUARD::TRY);
        try_taken = guard.owns_lock();
    });
    other.join();
    EXPECT_FALSE(try_taken);
    EXPECT_FALSE(free_for_others(mutex)) << "the failed try must not have released the holder's lock";
    ASSERT_TRUE(mutex.unlock());

    {
        MUTEX_GUARD guard(mutex, MUTEX_GUARD::TRY);
        EXPECT_TRUE(guard);
        EXPECT_FALSE(free_for_others(mutex));
    }
    EXPECT_TRUE(free_for_others(mutex));
}

TEST(MutexGuard, EarlyReleaseAndRetake)
{
    MUTEX mutex;
    {
        MUTEX_GUARD guard(mutex);
        guard.unlock();
        EXPECT_FALSE(guard.owns_lock());
        EXPECT_TRUE(free_for_others(mutex)) << "a call outside the lock";
        guard.unlock();  // a second release is a no-op, not an unlock of someone else's lock
        guard.lock();
        EXPECT_TRUE(guard.owns_lock());
        EXPECT_FALSE(free_for_others(mutex));
    }
    EXPECT_TRUE(free_for_others(mutex));

    // Released early and left so: the end of the scope must not unlock again
    // while another thread holds the lock.
    ASSERT_TRUE(mutex.try_lock());
    ASSERT_TRUE(mutex.unlock());
    {
        MUTEX_GUARD guard(mutex);
        guard.unlock();
        ASSERT_TRUE(mutex.try_lock());  // now held outside the guard
    }
    EXPECT_FALSE(free_for_others(mutex));
    ASSERT_TRUE(mutex.unlock());
}
