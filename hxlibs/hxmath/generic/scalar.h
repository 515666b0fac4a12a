// The maths library's common declarations: its tolerance constants, the one
// checked float-to-integer conversion, and the arithmetic of a single
// component that the vector templates share across float, int32_t and
// FIXED_POINT.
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

    // Component arithmetic. The generic forms serve float and FIXED_POINT
    // (whose own operators already wrap); the int32_t overloads give the
    // 32-bit instances their modulo-2^32 behaviour without signed overflow.
    namespace SCALAR
    {
        template<class T> constexpr T add(T a, T b) { return a + b; }
        template<class T> constexpr T sub(T a, T b) { return a - b; }
        template<class T> constexpr T mul(T a, T b) { return a * b; }
        template<class T> constexpr T neg(T a) { return -a; }
        template<class T> constexpr T quo(T a, T b) { return a / b; }

        constexpr int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
        constexpr int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
        constexpr int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
        constexpr int32_t neg(int32_t a) { return int32_t(0u - uint32_t(a)); }

        // Integer division traps on x86-64 for a zero divisor and for
        // INT32_MIN / -1; both get a defined answer instead.
        constexpr int32_t quo(int32_t a, int32_t b)
        {
            if (b == 0)
                return 0;
            if (b == -1)
                return neg(a);
            return a / b;
        }
    }
}
