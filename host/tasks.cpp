// Threads, delays, events and semaphores over POSIX threads and the
// standard condition variable (which waits on the monotonic clock).
#include "host/tasks.h"

#include "host/clock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace host
{
    TASK_ID current_task()
    {
        static std::atomic<TASK_ID> last_id{0};
        thread_local const TASK_ID id = last_id.fetch_add(1, std::memory_order_relaxed) + 1;
        return id;
    }

    void yield_processor()
    {
        sched_yield();
    }

    void delay_until(int64_t ticks)
    {
        // The clock's tick is a nanosecond.
        timespec until{};
        until.tv_sec = static_cast<time_t>(ticks / CLOCK_TICKS_PER_SECOND);
        until.tv_nsec = static_cast<long>(ticks % CLOCK_TICKS_PER_SECOND);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
        {
        }
    }

    void delay_for_nanoseconds(int64_t nanoseconds)
    {
        if (nanoseconds <= 0)
            return;
        const int64_t now = clock_ticks();
        const int64_t step = clock_ticks_for_nanoseconds(nanoseconds);
        delay_until(step > INT64_MAX - now ? INT64_MAX : now + step);
    }

    TASK::~TASK()
    {
        std::lock_guard<std::mutex> guard(join_lock);
        if (!joinable.load(std::memory_order_acquire))
            return;
        // A thread that ends its own TASK cannot wait for itself.
        if (pthread_equal(thread, pthread_self()))
            pthread_detach(thread);
        else
            pthread_join(thread, nullptr);
        joinable.store(false, std::memory_order_release);
    }

    void* TASK::trampoline(void* task)
    {
        TASK* self = static_cast<TASK*>(task);
        self->id.store(current_task(), std::memory_order_release);
        self->entry(self->parameter);
        return nullptr;
    }

    int TASK::start(ENTRY new_entry, void* new_parameter, size_t stack_size)
    {
        std::lock_guard<std::mutex> guard(join_lock);
        if (joinable.load(std::memory_order_acquire))
            return -EBUSY;
        pthread_attr_t attributes;
        int status = pthread_attr_init(&attributes);
        if (status != 0)
            return -status;
        if (stack_size != 0)
        {
            // Below the minimum pthread_attr_setstacksize refuses the size
            // and the thread would never start.
            const long page = sysconf(_SC_PAGESIZE);
            const size_t page_size = page > 0 ? static_cast<size_t>(page) : 4096;
            size_t size = std::max(stack_size, static_cast<size_t>(PTHREAD_STACK_MIN));
            size = (size + page_size - 1) / page_size * page_size;
            status = pthread_attr_setstacksize(&attributes, size);
        }
        if (status == 0)
        {
            entry = new_entry;
            parameter = new_parameter;
            id.store(0, std::memory_order_relaxed);
            status = pthread_create(&thread, &attributes, trampoline, this);
        }
        pthread_attr_destroy(&attributes);
        if (status != 0)
            return -status;
        joinable.store(true, std::memory_order_release);
        return 0;
    }

    int TASK::join()
    {
        // Before the lock: another joiner holds it while it waits for this
        // very thread to end.
        if (is_current())
            return -EDEADLK;
        std::lock_guard<std::mutex> guard(join_lock);
        if (!joinable.load(std::memory_order_acquire))
            return -ESRCH;
        const int status = pthread_join(thread, nullptr);
        if (status != 0)
            return -status;
        joinable.store(false, std::memory_order_release);
        return 0;
    }

    bool TASK::is_started() const
    {
        return joinable.load(std::memory_order_acquire);
    }

    bool TASK::is_current() const
    {
        return id.load(std::memory_order_acquire) == current_task();
    }

    // Notified under the lock: a waiter may destroy the event as soon as it
    // returns, and it cannot return before the lock is released.
    void EVENT::set()
    {
        std::lock_guard<std::mutex> guard(lock);
        signalled = true;
        changed.notify_one();
    }

    void EVENT::wait()
    {
        wait_for(WAIT_FOREVER_MS);
    }

    bool EVENT::wait_for(int32_t milliseconds)
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!wait_for_ms(changed, guard, milliseconds, [this] { return signalled; }))
            return false;
        signalled = false;
        return true;
    }

    SEMAPHORE::SEMAPHORE(int32_t initial, int32_t maximum_count)
        : count(std::clamp(initial, 0, std::max(maximum_count, 0))), maximum(std::max(maximum_count, 0))
    {
    }

    void SEMAPHORE::signal()
    {
        std::lock_guard<std::mutex> guard(lock);
        if (count >= maximum)
            return;
        ++count;
        changed.notify_one();
    }

    void SEMAPHORE::wait()
    {
        wait_for(WAIT_FOREVER_MS);
    }

    bool SEMAPHORE::wait_for(int32_t milliseconds)
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!wait_for_ms(changed, guard, milliseconds, [this] { return count > 0; }))
            return false;
        --count;
        return true;
    }

    int32_t SEMAPHORE::get_count() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }
}
