// Threads and thread services over the host's tasks.
#include "hxlibs/hxcore/services/threads/posix/thread_posix.h"

#include "hxlibs/hxcore/generic/system/processor.h"
#include "hxlibs/hxcore/generic/threads/thread.h"

#include <cerrno>
#include <climits>
#include <mutex>

namespace HXCORE
{
    namespace
    {
        void dummy_entry(void*) {}

        // Two threads asking is_application() first must not both start the
        // services.
        constinit std::mutex automatic_start_lock;
    }

    THREAD_POSIX::~THREAD_POSIX()
    {
        dispose_os_thread();
    }

    void THREAD_POSIX::os_thread_callback(void* thread)
    {
        static_cast<THREAD_POSIX*>(thread)->thread_run_internal();
    }

    RESULT THREAD_POSIX::create_os_thread()
    {
        if (task.is_started())
        {
            const int32_t current = get_state();
            if (current == STATE_STARTED || current == STATE_RUNNING)
                return RESULT(-EBUSY);
            task.join();  // the last run has ended: reap it before the next
        }
        state.store(STATE_STARTED, std::memory_order_release);
        const int status = task.start(os_thread_callback, this, get_stack_size());
        if (status != 0)
            state.store(STATE_FAILED, std::memory_order_release);
        return RESULT(status);
    }

    RESULT THREAD_POSIX::dispose_os_thread()
    {
        if (!task.is_started())
            return RESULT(0);
        if (task.is_current())
            return RESULT(0);  // the task's destructor lets the thread go on alone
        const RESULT result(task.join());
        state.store(STATE_FINISHED, std::memory_order_release);
        return result;
    }

    bool THREAD_POSIX::join()
    {
        if (task.join() == 0)
            return true;
        return get_state() == STATE_FINISHED;
    }

    bool THREAD_POSIX::is_application()
    {
        if (application_thread.load(std::memory_order_acquire) == 0)
        {
            std::lock_guard<std::mutex> guard(automatic_start_lock);
            if (application_thread.load(std::memory_order_acquire) == 0)
                THREAD::initialise();
        }
        return application_thread.load(std::memory_order_acquire) == host::current_task();
    }

    void THREAD_POSIX::yield()
    {
        host::yield_processor();
    }

    void THREAD_POSIX::sleep(MICROSECONDS duration)
    {
        if (duration.count <= 0)
            return;
        const int64_t nanoseconds = duration.count > INT64_MAX / 1000 ? INT64_MAX : duration.count * 1000;
        host::delay_for_nanoseconds(nanoseconds);
    }

    RESULT THREAD_POSIX::initialise_platform()
    {
        if (application_thread.load(std::memory_order_acquire) != 0)
            return RESULT(0);
        application_thread.store(host::current_task(), std::memory_order_release);
        host::TASK* task = new host::TASK;
        // The smallest stack there is: the task does nothing. The host
        // raises it to the least the system accepts.
        const int status = task->start(dummy_entry, nullptr, 1);
        if (status != 0)
        {
            delete task;
            return RESULT(status);
        }
        dummy_thread = task;
        dummy_tasks_created.fetch_add(1);
        return RESULT(0);
    }

    void THREAD_POSIX::shutdown_platform()
    {
        // The destructor joins the task, which has normally ended already.
        delete dummy_thread;
        dummy_thread = nullptr;
    }

    RESULT THREAD::do_initialisation()
    {
        cpu_count.store(PROCESSOR::get_max_threads());
        return initialise_platform();
    }

    void THREAD::do_shutdown()
    {
        shutdown_platform();
    }
}
