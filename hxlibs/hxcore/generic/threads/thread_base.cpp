// The steps of a thread's life that run on the thread itself.
#include "hxlibs/hxcore/generic/threads/thread_base.h"

namespace HXCORE
{
    RESULT THREAD_BASE::thread_run_internal()
    {
        thread_starting();
        state.store(STATE_RUNNING, std::memory_order_release);
        const RESULT result = thread_main();
        state.store(STATE_FINISHED, std::memory_order_release);
        thread_finished();
        return result;
    }
}
