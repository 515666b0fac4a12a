// Threads, delays, events and semaphores over POSIX threads and the
// standard condition variable (which waits on the monotonic clock).
#include "host/tasks.h"

#include "host/clock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace host
{
    namespace
    {
        static_assert(sizeof(pthread_t) <= 8 && alignof(pthread_t) <= 8, "TASK keeps the handle in 8 bytes");
        static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t), "TASK_SLOT keeps the key in 32 bits");

        // The handle lives in plain bytes, so it is copied in and out with memcpy rather than read
        // through a cast pointer. Only meaningful after store_thread has filled the storage.
        pthread_t load_thread(const unsigned char (&storage)[8])
        {
            pthread_t thread;
            std::memcpy(&thread, storage, sizeof thread);
            return thread;
        }

        void store_thread(unsigned char (&storage)[8], pthread_t thread)
        {
            std::memcpy(storage, &thread, sizeof thread);
        }

        // The least stack a thread is given where a size is asked for. The
        // system's own minimum (PTHREAD_STACK_MIN) leaves nothing over: the
        // C library takes the program's thread-local storage from the same
        // stack, and a sanitizer's thread start needs room of its own, so a
        // thread asked to run with "the smallest stack there is" failed to
        // start, or crashed as it started, as soon as a library's
        // thread-local buffers grew. Rounded up to whole pages.
        constexpr size_t THREAD_LOCAL_ROOM = 64 * 1024;

        // Takes the larger of the size asked for and the floor, then rounds up to whole pages.
        // With 4096-byte pages and a PTHREAD_STACK_MIN of 16384 the floor is 81920; asking for
        // 100000 gives 25 pages, 102400 bytes.
        size_t usable_stack_size(size_t asked)
        {
            const long page = sysconf(_SC_PAGESIZE);
            const size_t page_size = page > 0 ? static_cast<size_t>(page) : 4096;
            const size_t size = std::max(asked, static_cast<size_t>(PTHREAD_STACK_MIN) + THREAD_LOCAL_ROOM);
            return (size + page_size - 1) / page_size * page_size;
        }
    }

    TASK_ID current_task()
    {
        static std::atomic<TASK_ID> last_id{0};
        // Each thread draws its number once, at its first call, and keeps it. Numbers start at 1,
        // which leaves 0 free to mean "no thread yet" in TASK. Relaxed order is enough, since only
        // uniqueness matters.
        thread_local const TASK_ID id = last_id.fetch_add(1, std::memory_order_relaxed) + 1;
        return id;
    }

    unsigned long system_thread_id()
    {
        // This is the pthread handle, not the kernel's thread number, and the system may give it
        // to a new thread once this one is gone. current_task() doesn't hand out numbers again
        // that way.
        return static_cast<unsigned long>(pthread_self());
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
        // The deadline is absolute, so starting again after a signal adds no time. Any result
        // other than EINTR ends the wait.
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
        // Compared by subtraction because now + step could overflow. A delay too long to represent
        // waits until INT64_MAX instead.
        delay_until(step > INT64_MAX - now ? INT64_MAX : now + step);
    }

    // Waits for the thread to end unless it was joined before, so destroying a TASK can block for
    // as long as its entry runs.
    TASK::~TASK()
    {
        std::lock_guard<std::mutex> guard(join_lock);
        if (!joinable.load(std::memory_order_acquire))
            return;
        // A thread that ends its own TASK cannot wait for itself.
        const pthread_t handle = load_thread(thread);
        if (pthread_equal(handle, pthread_self()))
            pthread_detach(handle);
        else
            pthread_join(handle, nullptr);
        joinable.store(false, std::memory_order_release);
    }

    void* TASK::trampoline(void* task)
    {
        TASK* self = static_cast<TASK*>(task);
        // Stored by the new thread itself before entry runs, so is_current() already holds inside
        // entry.
        self->id.store(current_task(), std::memory_order_release);
        // Don't touch self after this call: entry may have destroyed its own TASK, the case in
        // which the destructor detaches.
        self->entry(self->parameter);
        return nullptr;
    }

    int TASK::start(ENTRY new_entry, void* new_parameter, size_t stack_size)
    {
        // Held through the whole start, so a join or destructor on another thread can't meet a
        // handle that is only half set up.
        std::lock_guard<std::mutex> guard(join_lock);
        // A thread whose entry has returned still counts until it is joined, so a restart needs
        // join() first.
        if (joinable.load(std::memory_order_acquire))
            return -EBUSY;
        pthread_attr_t attributes;
        int status = pthread_attr_init(&attributes);
        if (status != 0)
            return -status;
        if (stack_size != 0)
            status = pthread_attr_setstacksize(&attributes, usable_stack_size(stack_size));
        if (status == 0)
        {
            // Both must be in place before pthread_create, as the trampoline may read them before
            // that call returns. Clearing id removes the number of an earlier run.
            entry = new_entry;
            parameter = new_parameter;
            id.store(0, std::memory_order_relaxed);
            pthread_t handle;
            status = pthread_create(&handle, &attributes, trampoline, this);
            if (status == 0)
                store_thread(thread, handle);
        }
        pthread_attr_destroy(&attributes);
        // The pthread calls return their error code and don't set errno, so status is what gets
        // negated.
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
        // Never started, or already joined. A second joiner waits at the lock until the first is
        // done, then ends up here.
        if (!joinable.load(std::memory_order_acquire))
            return -ESRCH;
        const int status = pthread_join(load_thread(thread), nullptr);
        if (status != 0)
            return -status;
        joinable.store(false, std::memory_order_release);
        return 0;
    }

    bool TASK::is_started() const
    {
        // Means started and not yet joined, not that entry is still running.
        return joinable.load(std::memory_order_acquire);
    }

    bool TASK::is_current() const
    {
        return id.load(std::memory_order_acquire) == current_task();
    }

    // Notified under the lock: a waiter may destroy the event as soon as it
    // returns, and it cannot return before the lock is released.
    void AUTO_RESET_EVENT::set()
    {
        std::lock_guard<std::mutex> guard(lock);
        // A flag, not a count: two calls before anyone waits let only one waiter through.
        signalled = true;
        changed.notify_one();
    }

    void AUTO_RESET_EVENT::wait()
    {
        wait_for(WAIT_FOREVER_MS);
    }

    bool AUTO_RESET_EVENT::wait_for(int32_t milliseconds)
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!wait_for_ms(changed, guard, milliseconds, [this] { return signalled; }))
            return false;
        // Cleared under the same lock that saw it set, so one set() can't release two waiters. A
        // time-out leaves the flag alone.
        signalled = false;
        return true;
    }

    // The maximum is raised to 0 first because clamp needs its bounds in order. Initial 5 with
    // maximum 3 starts at 3; a maximum of -1 makes both 0, and signal() then has no effect.
    SEMAPHORE::SEMAPHORE(int32_t initial, int32_t maximum_count)
        : count(std::clamp(initial, 0, std::max(maximum_count, 0))), maximum(std::max(maximum_count, 0))
    {
    }

    void SEMAPHORE::signal()
    {
        std::lock_guard<std::mutex> guard(lock);
        // A signal at the maximum is dropped without telling the caller.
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
        // The count may have changed by the time the caller looks at it, so don't use it to decide
        // whether wait() would block.
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }

    int start_detached_task(TASK::ENTRY entry, void* parameter, size_t stack_size)
    {
        struct START
        {
            TASK::ENTRY entry;
            void* parameter;

            static void* run(void* start)
            {
                // Copied and freed before entry runs, so nothing leaks if entry ends the thread
                // without returning.
                const START own = *static_cast<START*>(start);
                delete static_cast<START*>(start);
                own.entry(own.parameter);
                return nullptr;
            }
        };

        pthread_attr_t attributes;
        int status = pthread_attr_init(&attributes);
        if (status != 0)
            return -status;
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        // A refused size keeps the default: callers ask for sizes below the
        // minimum and still need a thread.
        if (stack_size != 0)
            pthread_attr_setstacksize(&attributes, stack_size);
        // On the heap because this function may return before the new thread reads it. run() owns
        // it once the thread exists.
        START* start = new START{entry, parameter};
        pthread_t handle;
        status = pthread_create(&handle, &attributes, START::run, start);
        pthread_attr_destroy(&attributes);
        if (status != 0)
        {
            // No thread was made, so run() will never free it.
            delete start;
            return -status;
        }
        return 0;
    }

    struct LOCK::STATE
    {
        pthread_mutex_t mutex;
    };

    LOCK::LOCK() : state(new STATE)
    {
        // Default attributes: the mutex is not recursive, and a thread that holds it must not lock
        // it again.
        pthread_mutex_init(&state->mutex, nullptr);
    }

    LOCK::~LOCK()
    {
        // The lock must be free by now, with no thread waiting for it.
        pthread_mutex_destroy(&state->mutex);
        delete state;
    }

    bool LOCK::lock()
    {
        return pthread_mutex_lock(&state->mutex) == 0;
    }

    bool LOCK::try_lock()
    {
        return pthread_mutex_trylock(&state->mutex) == 0;
    }

    bool LOCK::unlock()
    {
        return pthread_mutex_unlock(&state->mutex) == 0;
    }

    struct CONDITION::STATE
    {
        pthread_cond_t condition;
    };

    CONDITION::CONDITION() : state(new STATE)
    {
        pthread_cond_init(&state->condition, nullptr);
    }

    CONDITION::~CONDITION()
    {
        pthread_cond_destroy(&state->condition);
        delete state;
    }

    void CONDITION::wait(LOCK& lock)
    {
        // The caller must hold lock. It is released while waiting and held again on return.
        // Wake-ups can come without a signal, so callers test their condition in a loop.
        pthread_cond_wait(&state->condition, &lock.state->mutex);
    }

    void CONDITION::signal()
    {
        // Not remembered: with no thread waiting, the signal is lost. Change the condition under
        // the lock first.
        pthread_cond_signal(&state->condition);
    }

    void CONDITION::broadcast()
    {
        pthread_cond_broadcast(&state->condition);
    }

    TASK_SLOT::TASK_SLOT()
    {
        pthread_key_t created;
        // No clean-up function is registered, so a value left in the slot is not freed when its
        // thread ends. If no key can be had, set() does nothing and get() gives null.
        valid = pthread_key_create(&created, nullptr) == 0;
        if (valid)
            key = static_cast<uint32_t>(created);
    }

    TASK_SLOT::~TASK_SLOT()
    {
        if (valid)
            pthread_key_delete(static_cast<pthread_key_t>(key));
    }

    void TASK_SLOT::set(void* value)
    {
        if (valid)
            pthread_setspecific(static_cast<pthread_key_t>(key), value);
    }

    void* TASK_SLOT::get() const
    {
        // Each thread sees its own value, and null until it has set one.
        return valid ? pthread_getspecific(static_cast<pthread_key_t>(key)) : nullptr;
    }
}
