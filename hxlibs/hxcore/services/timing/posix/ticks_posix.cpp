// Ticks over the host's monotonic nanosecond clock.
#include "hxlibs/hxcore/services/timing/posix/ticks_posix.h"

#include "host/clock.h"

namespace HXCORE
{
    namespace
    {
        // Other threads may be converting while the service starts again;
        // a factor that keeps its value is not written, so they never race.
        template <class T>
        void update(T& factor, T value)
        {
            if (factor != value)
                factor = value;
        }
    }

    void TICKS_POSIX::initialise_conversion_globals()
    {
        const int64_t second = host::clock_ticks_for_nanoseconds(1000000000);
        // The nanosecond factors are whole quotients of this. 1000 ticks give 1 and 1; 10 ticks
        // give 0 ticks per nanosecond and 100 nanoseconds per tick.
        const int64_t microsecond = host::clock_ticks_for_nanoseconds(1000);
        update(ticks_per_millisecond, host::clock_ticks_for_nanoseconds(1000000));
        update(ticks_per_microsecond, microsecond);
        update(ticks_per_nanosecond, microsecond / 1000);
        update(nanoseconds_per_tick, 1000 / microsecond);
        update(absolute_to_seconds, 1.0 / static_cast<double>(second));
    }

    // The quotient is cut toward zero: 1.5 s at a nanosecond tick is 1500000000.
    TICKS_POSIX::TICKS_POSIX(SECONDS seconds) : ticks(static_cast<int64_t>(seconds / absolute_to_seconds)) {}

    // The 64-bit factor widens the product: 5000 ms is 5000000000 ticks, more than 32 bits hold.
    TICKS_POSIX::TICKS_POSIX(MILLISECONDS milliseconds) : ticks(milliseconds * ticks_per_millisecond) {}

    TICKS_POSIX::TICKS_POSIX(MICROSECONDS microseconds) : ticks(microseconds.count * ticks_per_microsecond) {}

    // A factor of 0 means a tick is longer than a nanosecond, so the count is divided instead: at
    // 100 ns a tick, 250 ns is 2 ticks.
    TICKS_POSIX::TICKS_POSIX(NANOSECONDS nanoseconds)
        : ticks(ticks_per_nanosecond != 0 ? nanoseconds.count * ticks_per_nanosecond
                                          : nanoseconds.count / nanoseconds_per_tick)
    {
    }

    TICKS_POSIX::operator SECONDS() const
    {
        return static_cast<double>(ticks) * absolute_to_seconds;
    }

    // A span of 4294967301 ms comes back as 5.
    TICKS_POSIX::operator MILLISECONDS() const
    {
        // Wraps on purpose: the low 32 bits of the 64-bit quotient.
        return static_cast<MILLISECONDS>(static_cast<uint32_t>(ticks / ticks_per_millisecond));
    }

    TICKS_POSIX::operator MICROSECONDS() const
    {
        return MICROSECONDS(ticks / ticks_per_microsecond);
    }

    // Mirrors the constructor's choice of factor. What it cut stays lost: 250 ns at 100 ns a tick
    // returns as 200.
    TICKS_POSIX::operator NANOSECONDS() const
    {
        return NANOSECONDS(ticks_per_nanosecond != 0 ? ticks / ticks_per_nanosecond : ticks * nanoseconds_per_tick);
    }

    // Both sides become double before dividing, so 1 to 4 gives 0.25, not 0.
    double TICKS_POSIX::get_ticks_ratio(const TICKS_POSIX& a, const TICKS_POSIX& b)
    {
        return static_cast<double>(a.ticks) / static_cast<double>(b.ticks);
    }

    // KIND only keeps the types apart; the clock read is the same for each.
    template <int KIND>
    void KIND_TICKS<KIND>::get_current_value(KIND_TICKS& value)
    {
        value = TICKS_POSIX::from_raw(host::clock_ticks());
    }

    // The body above is visible only in this source file, so a further kind needs its own line
    // here.
    template class KIND_TICKS<0>;
    template class KIND_TICKS<1>;
    template class KIND_TICKS<2>;

    RESULT TIMING_POSIX::do_initialisation()
    {
        TICKS_POSIX::initialise_conversion_globals();
        return RESULT(0);
    }

    void TIMING_POSIX::get_system_ticks(SYSTEM_TICKS& value)
    {
        SYSTEM_TICKS::get_current_value(value);
    }

    void TIMING_POSIX::get_process_ticks(PROCESS_TICKS& value)
    {
        PROCESS_TICKS::get_current_value(value);
    }

    void TIMING_POSIX::get_thread_ticks(THREAD_TICKS& value)
    {
        THREAD_TICKS::get_current_value(value);
    }
}
