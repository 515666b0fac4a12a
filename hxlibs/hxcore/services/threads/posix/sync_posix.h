// The platform's locks and signals: a re-entrant mutex, an auto-reset event
// and a counting semaphore with a ceiling of 10000.
#pragma once

#include "hxlibs/hxcore/generic/timing/time_units.h"
#include "host/tasks.h"

#include <mutex>

namespace HXCORE
{
    // Re-entrant: the holder may lock again and unlocks as many times.
    class SYNC_MUTEX_POSIX
    {
    public:
        SYNC_MUTEX_POSIX() = default;
        SYNC_MUTEX_POSIX(const SYNC_MUTEX_POSIX&) = delete;
        SYNC_MUTEX_POSIX& operator=(const SYNC_MUTEX_POSIX&) = delete;
        virtual ~SYNC_MUTEX_POSIX() = default;

        virtual void lock() { region.lock(); }
        virtual void unlock() { region.unlock(); }

    private:
        std::recursive_mutex region;
    };

    // Starts clear. Each set() lets one wait through and the event is clear
    // again after it; sets with no wait in between count once.
    class SYNC_EVENT_POSIX
    {
    public:
        SYNC_EVENT_POSIX() = default;
        SYNC_EVENT_POSIX(const SYNC_EVENT_POSIX&) = delete;
        SYNC_EVENT_POSIX& operator=(const SYNC_EVENT_POSIX&) = delete;
        virtual ~SYNC_EVENT_POSIX() = default;

        // Waits without limit; true.
        bool await()
        {
            event.wait();
            return true;
        }
        // Waits up to milliseconds (WAIT_FOREVER: no limit; 0 or less: not
        // at all); false when the time ran out.
        bool await(MILLISECONDS milliseconds) { return event.wait_for(milliseconds); }
        void set() { event.set(); }

    private:
        host::AUTO_RESET_EVENT event;
    };

    class SEMAPHORE_POSIX
    {
    public:
        static constexpr int32_t MAXIMUM_COUNT = 10000;

        explicit SEMAPHORE_POSIX(int32_t initial) : semaphore(initial, MAXIMUM_COUNT) {}
        SEMAPHORE_POSIX(const SEMAPHORE_POSIX&) = delete;
        SEMAPHORE_POSIX& operator=(const SEMAPHORE_POSIX&) = delete;

        void decrement() { semaphore.wait(); }
        // true only when a unit was taken within the time.
        bool decrement(MILLISECONDS milliseconds) { return semaphore.wait_for(milliseconds); }
        // At the maximum the count stays 10000.
        void increment() { semaphore.signal(); }

        int32_t get_count() const { return semaphore.get_count(); }

    private:
        host::SEMAPHORE semaphore;
    };
}
