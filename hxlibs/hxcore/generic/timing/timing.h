// The timing service: the tick type that callers name, and the counted
// start and end of the conversions (the log manager starts it).
#pragma once

#include "hxlibs/hxcore/generic/patterns/initialisable.h"
#include "hxlibs/hxcore/services/timing/posix/ticks_posix.h"

namespace HXCORE
{
    using TICKS = TICKS_POSIX;

    class TIMING : public TIMING_POSIX, public INITIALISABLE_CLASS<TIMING>
    {
    public:
        using TIMING_POSIX::get_process_ticks;
        using TIMING_POSIX::get_system_ticks;
        using TIMING_POSIX::get_thread_ticks;
        using INITIALISABLE_CLASS<TIMING>::initialise;
        using INITIALISABLE_CLASS<TIMING>::shutdown;

        static SYSTEM_TICKS get_system_ticks()
        {
            SYSTEM_TICKS value;
            get_system_ticks(value);
            return value;
        }
        static PROCESS_TICKS get_process_ticks()
        {
            PROCESS_TICKS value;
            get_process_ticks(value);
            return value;
        }
        static THREAD_TICKS get_thread_ticks()
        {
            THREAD_TICKS value;
            get_thread_ticks(value);
            return value;
        }
    };
}
