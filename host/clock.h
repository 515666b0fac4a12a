// The monotonic tick clock: a count that only goes forward, unaffected by
// changes of the wall-clock time. One tick is one nanosecond.
#pragma once

#include <cstdint>

namespace host
{
    constexpr int64_t CLOCK_TICKS_PER_SECOND = 1000000000;

    // Ticks since an arbitrary moment before the process started.
    int64_t clock_ticks();

    // The ticks in a duration of the given nanoseconds (the tick is a
    // nanosecond, so this is the identity; callers still convert through it
    // so that no one else assumes the tick length).
    constexpr int64_t clock_ticks_for_nanoseconds(int64_t nanoseconds)
    {
        return nanoseconds;
    }
}
