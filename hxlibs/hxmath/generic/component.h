// Arithmetic of one vector component, shared by the templates that are
// instantiated for float, int32_t and FIXED_POINT. The generic forms serve
// float and FIXED_POINT (whose own operators already wrap); the int32_t
// overloads give the 32-bit instances modulo-2^32 arithmetic without signed
// overflow and a defined answer where the hardware would trap.
#pragma once

#include "hxlibs/hxmath/generic/fixed_point.h"
#include "hxlibs/hxmath/generic/scalar.h"

#include <cmath>
#include <cstdint>

namespace HXMATH
{
    namespace SCALAR
    {
        template<class T> constexpr T add(T a, T b) { return a + b; }
        template<class T> constexpr T sub(T a, T b) { return a - b; }
        template<class T> constexpr T mul(T a, T b) { return a * b; }
        template<class T> constexpr T neg(T a) { return -a; }
        // FIXED_POINT: 0 divided by anything is 0, anything else by 0 raw -1.
        template<class T> constexpr T quo(T a, T b) { return a / b; }
        // FIXED_POINT: a zero divisor gives raw -1 for every dividend.
        template<class T> constexpr void quo_assign(T& a, T b) { a /= b; }

        constexpr int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
        constexpr int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
        constexpr int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
        constexpr int32_t neg(int32_t a) { return int32_t(0u - uint32_t(a)); }
        // x / 0 and INT32_MIN / -1 trap on x86-64: they give 0 and INT32_MIN.
        constexpr int32_t quo(int32_t a, int32_t b)
        {
            if (b == 0)
                return 0;
            if (b == -1)
                return neg(a);
            return a / b;
        }
        constexpr void quo_assign(int32_t& a, int32_t b) { a = quo(a, b); }

        // Square root of a sum of squares. The 32-bit instance goes through
        // single precision and truncates; a sum that wrapped negative gives 0.
        inline float root(float s) { return std::sqrt(s); }
        inline int32_t root(int32_t s) { return checked_truncate<int32_t>(std::sqrt(float(s))); }
        inline FIXED_POINT root(FIXED_POINT s) { return s.square_root(); }

        // 1 / sqrt(s); for int32_t that is 1 when s = 1 and 0 for larger s.
        inline float reciprocal_root(float s) { return 1.0f / std::sqrt(s); }
        inline int32_t reciprocal_root(int32_t s) { return checked_truncate<int32_t>(1.0f / std::sqrt(float(s))); }
        inline FIXED_POINT reciprocal_root(FIXED_POINT s) { return FIXED_POINT::ONE / s.square_root(); }

        // float: -0 and NaN stay as they are; int32_t: INT32_MIN stays;
        // FIXED_POINT negates everything <= 0 (the most negative raw stays).
        constexpr float abs(float a) { return a < 0.0f ? -a : a; }
        constexpr int32_t abs(int32_t a) { return a < 0 ? neg(a) : a; }
        constexpr FIXED_POINT abs(FIXED_POINT a) { return a <= FIXED_POINT::ZERO ? -a : a; }

        // Sine and cosine in the instance's rules: single-precision libm for
        // float, one CORDIC call per value for FIXED_POINT.
        inline float sin(float angle) { return std::sin(angle); }
        inline float cos(float angle) { return std::cos(angle); }
        inline FIXED_POINT sin(FIXED_POINT angle)
        {
            FIXED_POINT sine;
            FIXED_POINT::sin_cos(angle, &sine, nullptr);
            return sine;
        }
        inline FIXED_POINT cos(FIXED_POINT angle)
        {
            FIXED_POINT cosine;
            FIXED_POINT::sin_cos(angle, nullptr, &cosine);
            return cosine;
        }
    }
}
