// The portable part of a thread object: its state and stack size, the body
// that a derived class supplies, and the steps run on the new thread.
#pragma once

#include "hxlibs/hxcore/generic/results/result.h"

#include <atomic>
#include <cstdint>

namespace HXCORE
{
    class THREAD_BASE
    {
    public:
        enum STATE : int32_t
        {
            STATE_CREATED = 0,
            STATE_STARTED = 1,
            STATE_RUNNING = 2,
            STATE_FINISHED = 3,
            STATE_FAILED = 4  // the thread could not be started
        };

        // Logical processors of the machine, set when the thread services
        // start.
        static inline std::atomic<uint32_t> cpu_count{0};

        explicit THREAD_BASE(uint32_t stack_size) : stack_size(stack_size) {}
        THREAD_BASE(const THREAD_BASE&) = delete;
        THREAD_BASE& operator=(const THREAD_BASE&) = delete;
        virtual ~THREAD_BASE() = default;

        int32_t get_state() const { return state.load(std::memory_order_acquire); }
        uint32_t get_stack_size() const { return stack_size; }

        // Asks a running body to return soon. The thread object never kills
        // its thread, so an owner that wants it gone asks, then joins.
        virtual void request_stop() = 0;

    protected:
        // The work done on the new thread; its result is the thread's.
        virtual RESULT thread_main() = 0;
        // Called on the new thread before and after the body. The object is
        // not touched again after thread_finished() returns.
        virtual void thread_starting() {}
        virtual void thread_finished() {}

        RESULT thread_run_internal();

        // Written by the owner (start) and by the thread itself (running,
        // finished), read by both.
        std::atomic<int32_t> state{STATE_CREATED};

    private:
        uint32_t stack_size;
    };
}
