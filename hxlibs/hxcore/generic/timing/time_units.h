// The core runtime's units of time. MILLISECONDS is 32-bit, as the waits and
// the message time-outs that use it are; the finer units are 64-bit and are
// distinct types so that a count of one is never taken for the other.
#pragma once

#include <cstdint>

namespace HXCORE
{
    using SECONDS = double;
    using MILLISECONDS = int32_t;

    // A wait of this many milliseconds has no limit.
    constexpr MILLISECONDS WAIT_FOREVER = 0x7FFFFFFF;

    struct MICROSECONDS
    {
        int64_t count = 0;

        constexpr MICROSECONDS() = default;
        constexpr explicit MICROSECONDS(int64_t value) : count(value) {}
        constexpr operator int64_t() const { return count; }
    };

    struct NANOSECONDS
    {
        int64_t count = 0;

        constexpr NANOSECONDS() = default;
        constexpr explicit NANOSECONDS(int64_t value) : count(value) {}
        constexpr operator int64_t() const { return count; }
    };
}
