// Helpers for the maths tests: values of any instance from plain numbers,
// bit-exact float checks, and printers so failures show readable values.
#pragma once

#include "hxlibs/hxmath/generic/fixed_point.h"
#include "hxlibs/hxmath/generic/matrix.h"
#include "hxlibs/hxmath/generic/quat.h"
#include "hxlibs/hxmath/generic/vector3.h"
#include "hxlibs/hxmath/generic/vector4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <type_traits>

namespace HXMATH
{
    // GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the
    // namespace of the types they print. The raw value comes first because failures are often a
    // few units that the decimal form would hide.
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

    template<class T>
    void PrintTo(const QUAT_BASE<T>& q, std::ostream* out)
    {
        *out << "(" << testing::PrintToString(q.x) << ", " << testing::PrintToString(q.y) << ", "
             << testing::PrintToString(q.z) << ", " << testing::PrintToString(q.w) << ")";
    }

    // Each row starts on a new line and goes through the four-component printer above, which in
    // turn prints each component with the printer for T.
    template<class T>
    void PrintTo(const MATRIX_BASE<T>& m, std::ostream* out)
    {
        for (int r = 0; r < 4; ++r)
            *out << "\n  " << testing::PrintToString(m.get_row(r));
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

    // No scaling takes place: raw(1) is 2^-28, the smallest step, while FIXED_POINT(1) is raw
    // 0x10000000.
    inline FIXED_POINT raw(int64_t value) { return FIXED_POINT::from_raw(value); }

    // T cannot be deduced from double arguments, so callers name it, as in vec3<T>(1, 2, 3). The
    // same holds for vec4 and quat.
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

    template<class T>
    HXMATH::QUAT_BASE<T> quat(double x, double y, double z, double w)
    {
        return {num<T>(x), num<T>(y), num<T>(z), num<T>(w)};
    }

    // All four components negated: the same rotation (operator- is the
    // conjugate).
    template<class T>
    HXMATH::QUAT_BASE<T> negated(const HXMATH::QUAT_BASE<T>& q)
    {
        return {-q.x, -q.y, -q.z, -q.w};
    }

    // Comparing bit patterns tells 0.0f from -0.0f and can match one NaN with another, neither of
    // which == does.
    inline uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

    // Component-wise closeness, for results that go through libm or CORDIC.
    template<class T>
    testing::AssertionResult near4(const T& got, double x, double y, double z, double w, double tolerance)
    {
        const double want[4] = {x, y, z, w};
        const double have[4] = {double(got.x), double(got.y), double(got.z), double(got.w)};
        // The test is written as not within tolerance, rather than beyond it, so that a NaN
        // component fails: every ordered comparison with NaN is false. The bound is inclusive, and
        // a tolerance of 0 asks for exact values.
        for (int i = 0; i < 4; ++i)
            if (!(std::abs(have[i] - want[i]) <= tolerance))
                return testing::AssertionFailure() << testing::PrintToString(got) << " is not within " << tolerance
                                                   << " of (" << x << ", " << y << ", " << z << ", " << w << ")";
        return testing::AssertionSuccess();
    }

    template<class T>
    testing::AssertionResult near3(const HXMATH::VECTOR3_BASE<T>& got, double x, double y, double z, double tolerance)
    {
        const double want[3] = {x, y, z};
        const double have[3] = {double(got.x), double(got.y), double(got.z)};
        for (int i = 0; i < 3; ++i)
            if (!(std::abs(have[i] - want[i]) <= tolerance))
                return testing::AssertionFailure() << testing::PrintToString(got) << " is not within " << tolerance
                                                   << " of (" << x << ", " << y << ", " << z << ")";
        return testing::AssertionSuccess();
    }

    // Every element within tolerance of the row-major values.
    template<class T>
    testing::AssertionResult near_matrix(const HXMATH::MATRIX_BASE<T>& got, std::initializer_list<double> want, double tolerance)
    {
        // The list drives the loop, so callers pass sixteen values. A shorter list would leave the
        // last elements unchecked, and a longer one would index past the matrix.
        int i = 0;
        for (double value : want)
        {
            if (!(std::abs(double(got.m[i]) - value) <= tolerance))
                return testing::AssertionFailure() << "element " << i << " is " << double(got.m[i]) << ", not "
                                                   << value << testing::PrintToString(got);
            ++i;
        }
        return testing::AssertionSuccess();
    }

    // Exact equality of every element.
    template<class T>
    bool same_matrix(const HXMATH::MATRIX_BASE<T>& a, const HXMATH::MATRIX_BASE<T>& b)
    {
        // This uses == on the elements, so for floats -0 matches 0 and a NaN matches nothing, not
        // even the same matrix. The rotation tests rely on the first when a sign is applied to a
        // zero.
        for (int i = 0; i < 16; ++i)
            if (!(a.m[i] == b.m[i]))
                return false;
        return true;
    }
}
