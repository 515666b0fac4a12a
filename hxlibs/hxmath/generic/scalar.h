// The maths library's common declarations: its tolerance constants and the
// one checked float-to-integer conversion.
#pragma once

#include <cstdint>
#include <limits>

namespace HXMATH
{
    inline constexpr float FLOAT_EPSILON = 1e-5f;
    inline constexpr float FLOAT_EPSILON_SQ = FLOAT_EPSILON * FLOAT_EPSILON;

    // Truncation toward zero of a floating-point value to a signed integer.
    // A plain cast is undefined for NaN and out-of-range values; here NaN
    // gives 0 and the rest saturates, so hostile values cannot trap.
    template<class INT, class REAL>
    constexpr INT checked_truncate(REAL value)
    {
        constexpr REAL lowest = REAL(std::numeric_limits<INT>::min());  // -2^(n-1), exact
        if (value != value)
            return 0;
        if (value <= lowest)
            return std::numeric_limits<INT>::min();
        if (value >= -lowest)
            return std::numeric_limits<INT>::max();
        return INT(value);
    }
}
