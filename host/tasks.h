// Threads, delays and the waiting primitives the libraries build their locks
// on: an auto-reset event, a counting semaphore with a ceiling, and a plain
// lock with a condition for the patch client's own locks. Threads are joined,
// never killed (a detached thread ends by itself). Waits in milliseconds take
// WAIT_FOREVER_MS for "no limit"; 0 or less means "do not wait".
// The operating system's thread types stay inside tasks.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace host
{
    // Identifies a thread for the life of the process (ids are never
    // reused); 0 belongs to no thread.
    using TASK_ID = uint64_t;

    constexpr int32_t WAIT_FOREVER_MS = 0x7FFFFFFF;

    TASK_ID current_task();

    // The operating system's number for the calling thread, as debuggers
    // and thread lists show it; for reports only, never to compare tasks.
    unsigned long system_thread_id();

    // Gives the processor to another ready thread.
    void yield_processor();

    // Blocks the calling thread until the monotonic clock (host/clock.h)
    // reaches ticks; returns at once when it already has.
    void delay_until(int64_t ticks);

    // Blocks for at least the given time; 0 or less returns at once.
    void delay_for_nanoseconds(int64_t nanoseconds);

    // Waits on cv (lock held) until ready() holds or milliseconds have
    // passed; returns ready().
    template <class READY>
    bool wait_for_ms(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int32_t milliseconds,
                     READY ready)
    {
        if (milliseconds == WAIT_FOREVER_MS)
        {
            cv.wait(lock, ready);
            return true;
        }
        if (milliseconds <= 0)
            return ready();
        return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    }

    // One thread of execution. The owner starts it, may join it, and the
    // destructor joins a thread that was not joined (or detaches it when the
    // thread destroys its own TASK).
    class TASK
    {
    public:
        using ENTRY = void (*)(void* parameter);

        TASK() = default;
        TASK(const TASK&) = delete;
        TASK& operator=(const TASK&) = delete;
        ~TASK();

        // Runs entry(parameter) on a new thread. A stack_size of 0 takes the
        // system's default; any other size is raised to the least the
        // system accepts with room for the program's thread-local storage
        // (64 KiB more) and rounded up to whole pages. Returns 0 or a
        // negated errno; -EBUSY while an earlier thread is not yet joined.
        int start(ENTRY entry, void* parameter, size_t stack_size);

        // Waits for the thread to end: 0 when it has ended now, -ESRCH when
        // there is no unjoined thread, -EDEADLK when called on the thread
        // itself. Several threads may call it; one of them waits.
        int join();

        // A thread was started and has not been joined.
        bool is_started() const;

        // The calling thread is this task's thread.
        bool is_current() const;

    private:
        static void* trampoline(void* task);

        // Serialises start, join and destruction; the thread itself never
        // takes it, so a joiner holding it cannot block the thread's end.
        std::mutex join_lock;
        // The system's thread handle, copied in and out by tasks.cpp.
        alignas(8) unsigned char thread[8]{};
        std::atomic<bool> joinable{false};
        std::atomic<TASK_ID> id{0};
        ENTRY entry = nullptr;
        void* parameter = nullptr;
    };

    // Auto-reset event: set() lets exactly one wait through (the next one,
    // or one that is waiting); two sets with no wait in between count once.
    class AUTO_RESET_EVENT
    {
    public:
        void set();
        void wait();
        // false when the time ran out.
        bool wait_for(int32_t milliseconds);

    private:
        std::mutex lock;
        std::condition_variable changed;
        bool signalled = false;
    };

    // Counting semaphore whose count never exceeds its maximum: a signal
    // at the maximum is lost.
    class SEMAPHORE
    {
    public:
        SEMAPHORE(int32_t initial, int32_t maximum);

        void signal();
        void wait();
        // true when a unit was taken within the time.
        bool wait_for(int32_t milliseconds);

        int32_t get_count() const;

    private:
        mutable std::mutex lock;
        std::condition_variable changed;
        int32_t count;
        const int32_t maximum;
    };

    // Starts entry(parameter) on a thread that nobody joins: it ends by
    // itself. Unlike TASK, a stack_size the system refuses (below its
    // minimum) leaves the default size rather than being raised; 0 takes the
    // default. Returns 0 or a negated errno.
    int start_detached_task(TASK::ENTRY entry, void* parameter, size_t stack_size);

    class CONDITION;

    // A plain lock: not recursive, never copied; the system's mutex with
    // default attributes, allocated apart from the object. Each call returns
    // true when the system call succeeded (try_lock: when the lock was taken
    // without waiting). Unlocking a lock the caller does not hold is a fault
    // of the caller.
    class LOCK
    {
    public:
        LOCK();
        ~LOCK();
        LOCK(const LOCK&) = delete;
        LOCK& operator=(const LOCK&) = delete;

        bool lock();
        bool try_lock();
        bool unlock();

    private:
        friend class CONDITION;
        struct STATE;
        STATE* state;
    };

    // A condition waited on under a LOCK. A wake with no waiter is lost, and
    // a wait may also end without one (a spurious wake): waiters check what
    // they wait for.
    class CONDITION
    {
    public:
        CONDITION();
        ~CONDITION();
        CONDITION(const CONDITION&) = delete;
        CONDITION& operator=(const CONDITION&) = delete;

        // Releases lock (which the caller holds) while it waits, and holds
        // it again when it returns.
        void wait(LOCK& lock);
        void signal();
        void broadcast();

    private:
        struct STATE;
        STATE* state;
    };

    // A value of each thread's own: every thread reads null until it stores
    // one. Nothing is freed when a thread ends.
    class TASK_SLOT
    {
    public:
        TASK_SLOT();
        ~TASK_SLOT();
        TASK_SLOT(const TASK_SLOT&) = delete;
        TASK_SLOT& operator=(const TASK_SLOT&) = delete;

        void set(void* value);
        void* get() const;

    private:
        uint32_t key = 0;
        bool valid = false;
    };
}
