// HXCORE::THREAD, the core runtime's thread object, with the counted start
// and end of the thread services.
#pragma once

#include "hxlibs/hxcore/generic/patterns/initialisable.h"
#include "hxlibs/hxcore/services/threads/posix/thread_posix.h"

namespace HXCORE
{
    // A derived class whose body uses its own members should join in its
    // own destructor: the base destructor's join comes after those members
    // are gone.
    class THREAD : public THREAD_POSIX, public INITIALISABLE_CLASS<THREAD>
    {
    public:
        explicit THREAD(uint32_t stack_size) : THREAD_POSIX(stack_size) {}

        // Starts the thread; the result is 0 or the system's failure
        // (-EBUSY while the thread is still running).
        RESULT run() { return create_os_thread(); }

        // cpu_count, then the platform's start.
        static RESULT do_initialisation();
        static void do_shutdown();
    };
}
