// Tick values of the monotonic clock and their conversions to and from the
// units of time, and the platform half of the timing service.
#pragma once

#include "hxlibs/hxcore/generic/results/result.h"
#include "hxlibs/hxcore/generic/timing/time_units.h"

#include <compare>
#include <cstdint>

namespace HXCORE
{
    class TICKS_POSIX
    {
    public:
        // Conversion factors. They start with the values of a nanosecond
        // tick, so a conversion before the timing service starts gives the
        // right answer instead of a division by zero;
        // initialise_conversion_globals() sets them from the clock.
        static inline double absolute_to_seconds = 1e-9;
        static inline int64_t ticks_per_millisecond = 1000000;
        static inline int64_t ticks_per_microsecond = 1000;
        static inline int64_t ticks_per_nanosecond = 1;
        static inline int64_t nanoseconds_per_tick = 1;

        static void initialise_conversion_globals();

        constexpr TICKS_POSIX() = default;
        explicit TICKS_POSIX(SECONDS seconds);
        explicit TICKS_POSIX(MILLISECONDS milliseconds);
        explicit TICKS_POSIX(MICROSECONDS microseconds);
        explicit TICKS_POSIX(NANOSECONDS nanoseconds);

        static constexpr TICKS_POSIX from_raw(int64_t ticks)
        {
            TICKS_POSIX value;
            value.ticks = ticks;
            return value;
        }
        constexpr int64_t get_raw() const { return ticks; }

        explicit operator SECONDS() const;
        // The quotient is kept to its low 32 bits, as the 32-bit type holds.
        explicit operator MILLISECONDS() const;
        explicit operator MICROSECONDS() const;
        explicit operator NANOSECONDS() const;

        static double get_ticks_ratio(const TICKS_POSIX& a, const TICKS_POSIX& b);

        constexpr TICKS_POSIX operator+(const TICKS_POSIX& other) const { return from_raw(ticks + other.ticks); }
        constexpr TICKS_POSIX operator-(const TICKS_POSIX& other) const { return from_raw(ticks - other.ticks); }
        constexpr auto operator<=>(const TICKS_POSIX&) const = default;

    protected:
        int64_t ticks = 0;
    };

    // A tick value read from one kind of clock; two values of one kind
    // subtract to a plain tick difference.
    template <int KIND>
    class KIND_TICKS : public TICKS_POSIX
    {
    public:
        using TICKS_POSIX::TICKS_POSIX;
        constexpr KIND_TICKS() = default;
        constexpr KIND_TICKS(const TICKS_POSIX& value) : TICKS_POSIX(value) {}

        // Stores the clock's current value.
        static void get_current_value(KIND_TICKS& value);

        friend constexpr TICKS_POSIX operator-(const KIND_TICKS& a, const KIND_TICKS& b)
        {
            return TICKS_POSIX::from_raw(a.get_raw() - b.get_raw());
        }
    };

    using SYSTEM_TICKS = KIND_TICKS<0>;
    using PROCESS_TICKS = KIND_TICKS<1>;
    using THREAD_TICKS = KIND_TICKS<2>;

    class TIMING_POSIX
    {
    public:
        static RESULT do_initialisation();
        static void do_shutdown() {}

        // This platform has one clock: all three read the monotonic clock.
        static void get_system_ticks(SYSTEM_TICKS& value);
        static void get_process_ticks(PROCESS_TICKS& value);
        static void get_thread_ticks(THREAD_TICKS& value);
    };
}
