// Helpers for the maths tests: values of any instance from plain numbers,
// bit-exact float checks, and printers so failures show readable values.
#pragma once

#include "hxlibs/hxmath/generic/fixed_point.h"
#include "hxlibs/hxmath/generic/vector3.h"
#include "hxlibs/hxmath/generic/vector4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <type_traits>

namespace HXMATH
{
    inline void PrintTo(const FIXED_POINT& value, std::ostream* out)
    {
        *out << "raw " << value.get_raw() << " (" << double(value) << ")";
    }

    template<class T>
    void PrintTo(const VECTOR3_BASE<T>& v, std::ostream* out)
    {
        *out << "(" << testing::PrintToString(v.x) << ", " << testing::PrintToString(v.y) << ", "
             << testing::PrintToString(v.z) << ")";
    }

    template<class T>
    void PrintTo(const BASEVECTOR4<T>& v, std::ostream* out)
    {
        *out << "(" << testing::PrintToString(v.x) << ", " << testing::PrintToString(v.y) << ", "
             << testing::PrintToString(v.z) << ", " << testing::PrintToString(v.w) << ")";
    }
}

namespace hx_maths_testing
{
    using HXMATH::FIXED_POINT;

    // A value of the instance's type: floats as they are, integers truncated,
    // fixed point through the double conversion.
    template<class T>
    T num(double value)
    {
        if constexpr (std::is_same_v<T, FIXED_POINT>)
            return FIXED_POINT(value);
        else
            return T(value);
    }

    inline FIXED_POINT raw(int64_t value) { return FIXED_POINT::from_raw(value); }

    template<class T>
    HXMATH::VECTOR3_BASE<T> vec3(double x, double y, double z)
    {
        return {num<T>(x), num<T>(y), num<T>(z)};
    }

    template<class T>
    HXMATH::BASEVECTOR4<T> vec4(double x, double y, double z, double w)
    {
        return {num<T>(x), num<T>(y), num<T>(z), num<T>(w)};
    }

    inline uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

    template<class T>
    double as_double(T value)
    {
        return double(value);
    }
}
