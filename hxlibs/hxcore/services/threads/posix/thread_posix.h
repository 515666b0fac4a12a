// Threads over the host's tasks, and the static thread services: the
// application thread's identity, yielding and sleeping, and the short-lived
// task made when the services start.
#pragma once

#include "hxlibs/hxcore/generic/threads/thread_base.h"
#include "hxlibs/hxcore/generic/timing/time_units.h"
#include "host/tasks.h"

#include <atomic>
#include <cstdint>

namespace HXCORE
{
    class THREAD_POSIX : public THREAD_BASE
    {
    public:
        explicit THREAD_POSIX(uint32_t stack_size) : THREAD_BASE(stack_size) {}
        // Waits for a started thread to end rather than killing it (a killed
        // thread can leave locks held and data half written). Called on the
        // thread itself, it lets the thread go on alone.
        ~THREAD_POSIX() override;

        // Waits for the thread to end; true when it has ended (now or
        // before), false when it never ran, failed to start, or when called
        // on the thread itself.
        bool join();

        // A thread was started and has not been joined.
        bool is_valid() const { return task.is_started(); }
        bool is_current() const { return task.is_current(); }

        // The calling thread is the one that started the thread services.
        // When no thread has, the calling thread starts them (counted, and
        // nobody ends that start) and becomes the application thread.
        static bool is_application();
        static void yield();
        // Blocks the calling thread for the given time; 0 or less returns at
        // once.
        static void sleep(MICROSECONDS duration);

        // Once per process: records the calling thread as the application
        // thread and runs a task that returns at once.
        static RESULT initialise_platform();
        // Waits for that task (once) and forgets it; the application thread
        // stays recorded.
        static void shutdown_platform();

        static bool has_dummy_task() { return dummy_thread != nullptr; }
        static uint32_t get_dummy_tasks_created() { return dummy_tasks_created.load(); }

    protected:
        RESULT create_os_thread();
        RESULT dispose_os_thread();

        static inline std::atomic<host::TASK_ID> application_thread{0};
        // Made and ended on the application thread during start and end.
        static inline host::TASK* dummy_thread = nullptr;
        static inline std::atomic<uint32_t> dummy_tasks_created{0};

    private:
        static void os_thread_callback(void* thread);

        host::TASK task;
    };
}
