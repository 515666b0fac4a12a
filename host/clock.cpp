// The monotonic tick clock over CLOCK_MONOTONIC.
#include "host/clock.h"

#include <time.h>

namespace host
{
    int64_t clock_ticks()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int64_t>(now.tv_sec) * CLOCK_TICKS_PER_SECOND + now.tv_nsec;
    }
}
