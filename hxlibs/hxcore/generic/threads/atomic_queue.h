// A first-in, first-out queue that any thread may push to and pop from,
// waiting for an item up to a time-out. Its count is the number of items
// held, with no ceiling: a counting semaphore's ceiling would strand every
// item pushed past it.
#pragma once

#include "hxlibs/hxcore/generic/timing/time_units.h"
#include "host/tasks.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace HXCORE
{
    class ATOMIC_QUEUE_BASE
    {
    public:
        // The time-out that means: do not wait.
        static constexpr MILLISECONDS DONT_WAIT = 0;
    };

    template <class T>
    class ATOMIC_QUEUE : public ATOMIC_QUEUE_BASE
    {
    public:
        ATOMIC_QUEUE() = default;
        ATOMIC_QUEUE(const ATOMIC_QUEUE&) = delete;
        ATOMIC_QUEUE& operator=(const ATOMIC_QUEUE&) = delete;

        void push(T item)
        {
            // Notified under the lock, so a popper that then destroys the
            // queue cannot pull it from under this call.
            std::lock_guard<std::mutex> guard(lock);
            items.push_back(std::move(item));
            available.notify_one();
        }

        // Takes the front item, waiting up to timeout for one (DONT_WAIT:
        // not at all; WAIT_FOREVER: without limit); false when none came.
        bool pop(T& item, MILLISECONDS timeout)
        {
            std::unique_lock<std::mutex> guard(lock);
            if (!host::wait_for_ms(available, guard, timeout, [this] { return !items.empty(); }))
                return false;
            item = std::move(items.front());
            items.pop_front();
            return true;
        }

        size_t get_count() const
        {
            std::lock_guard<std::mutex> guard(lock);
            return items.size();
        }

    private:
        mutable std::mutex lock;
        std::condition_variable available;
        std::deque<T> items;
    };
}
