// VECTOR3_BASE: the three-component vector, instantiated for float, 32-bit
// integers (wrapping, truncating) and FIXED_POINT (integer arithmetic only).
#pragma once

#include "hxlibs/hxmath/generic/component.h"
#include "hxlibs/hxmath/generic/vector2.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace HXMATH
{
    template<class T>
    struct HXMATH_VIEW_TYPE VECTOR3_BASE
    {
        T x;
        T y;
        T z;

        static const VECTOR3_BASE ZERO;
        static const VECTOR3_BASE ONE;
        static const VECTOR3_BASE XAXIS;
        static const VECTOR3_BASE YAXIS;
        static const VECTOR3_BASE ZAXIS;

        // float and int32_t components are left unset; FIXED_POINT ones are 0.
        VECTOR3_BASE() = default;
        constexpr VECTOR3_BASE(T x_value, T y_value, T z_value) : x(x_value), y(y_value), z(z_value) {}
        constexpr VECTOR3_BASE(const BASEVECTOR2<T>& xy, T z_value) : x(xy.x), y(xy.y), z(z_value) {}

        // 0 is x, 1 is y, anything else z.
        constexpr const T& operator[](int index) const { return index == 0 ? x : index == 1 ? y : z; }
        constexpr void set(int index, T value) { (index == 0 ? x : index == 1 ? y : z) = value; }

        // Exact; for float +0 equals -0 and NaN equals nothing.
        constexpr bool operator==(const VECTOR3_BASE& other) const
        {
            return x == other.x && y == other.y && z == other.z;
        }

        // Lexicographic. A float NaN makes its step answer false both ways.
        constexpr bool operator<(const VECTOR3_BASE& other) const
        {
            if (x != other.x)
                return x < other.x;
            if (y != other.y)
                return y < other.y;
            return z < other.z;
        }

        // Each squared component difference must be strictly below the
        // tolerance, which is therefore a squared distance; 0 never passes.
        constexpr bool almost_equal(const VECTOR3_BASE& other, T tolerance) const
        {
            const VECTOR3_BASE d = *this - other;
            return SCALAR::mul(d.x, d.x) < tolerance && SCALAR::mul(d.y, d.y) < tolerance &&
                   SCALAR::mul(d.z, d.z) < tolerance;
        }

        constexpr VECTOR3_BASE& operator+=(const VECTOR3_BASE& other) { return *this = *this + other; }
        constexpr VECTOR3_BASE& operator-=(const VECTOR3_BASE& other) { return *this = *this - other; }
        constexpr VECTOR3_BASE& operator*=(T s) { return *this = *this * s; }
        constexpr VECTOR3_BASE& operator/=(T s)
        {
            SCALAR::quo_assign(x, s);
            SCALAR::quo_assign(y, s);
            SCALAR::quo_assign(z, s);
            return *this;
        }

        constexpr VECTOR3_BASE operator+(const VECTOR3_BASE& other) const
        {
            return {SCALAR::add(x, other.x), SCALAR::add(y, other.y), SCALAR::add(z, other.z)};
        }
        constexpr VECTOR3_BASE operator-(const VECTOR3_BASE& other) const
        {
            return {SCALAR::sub(x, other.x), SCALAR::sub(y, other.y), SCALAR::sub(z, other.z)};
        }
        constexpr VECTOR3_BASE operator-() const { return {SCALAR::neg(x), SCALAR::neg(y), SCALAR::neg(z)}; }
        constexpr VECTOR3_BASE operator*(T s) const { return {SCALAR::mul(x, s), SCALAR::mul(y, s), SCALAR::mul(z, s)}; }
        constexpr VECTOR3_BASE operator/(T s) const { return {SCALAR::quo(x, s), SCALAR::quo(y, s), SCALAR::quo(z, s)}; }
        constexpr VECTOR3_BASE operator/(const VECTOR3_BASE& other) const
        {
            return {SCALAR::quo(x, other.x), SCALAR::quo(y, other.y), SCALAR::quo(z, other.z)};
        }
        constexpr VECTOR3_BASE scale(const VECTOR3_BASE& other) const
        {
            return {SCALAR::mul(x, other.x), SCALAR::mul(y, other.y), SCALAR::mul(z, other.z)};
        }

        // Dot product.
        constexpr T operator*(const VECTOR3_BASE& other) const
        {
            return SCALAR::add(SCALAR::add(SCALAR::mul(x, other.x), SCALAR::mul(y, other.y)), SCALAR::mul(z, other.z));
        }

        // Cross product, right-handed: XAXIS | YAXIS = ZAXIS.
        constexpr VECTOR3_BASE operator|(const VECTOR3_BASE& other) const
        {
            return {SCALAR::sub(SCALAR::mul(y, other.z), SCALAR::mul(z, other.y)),
                    SCALAR::sub(SCALAR::mul(z, other.x), SCALAR::mul(x, other.z)),
                    SCALAR::sub(SCALAR::mul(x, other.y), SCALAR::mul(y, other.x))};
        }

        constexpr VECTOR3_BASE abs() const { return {SCALAR::abs(x), SCALAR::abs(y), SCALAR::abs(z)}; }

        constexpr T magnitude_sq() const { return *this * *this; }
        T magnitude() const { return SCALAR::root(magnitude_sq()); }
        // Length in the x-z plane.
        T magnitude_2d() const { return SCALAR::root(SCALAR::add(SCALAR::mul(x, x), SCALAR::mul(z, z))); }
        constexpr T distance_sq(const VECTOR3_BASE& other) const { return (*this - other).magnitude_sq(); }

        // Unit-length copy. A squared length that is exactly zero in T (which
        // includes float underflow and fixed-point components below raw 2^14)
        // returns the vector unchanged. The 32-bit instance's factor
        // truncates, so only the unit axis vectors survive it.
        VECTOR3_BASE normal() const
        {
            const T s = magnitude_sq();
            if (s == T(0))
                return *this;
            return *this * SCALAR::reciprocal_root(s);
        }

        // Unit normal of the triangle a, b, c: normal((a - b) | (a - c)).
        static VECTOR3_BASE normal(const VECTOR3_BASE& a, const VECTOR3_BASE& b, const VECTOR3_BASE& c)
        {
            return ((a - b) | (a - c)).normal();
        }

        // This minus n · (this · n); n is not normalised.
        constexpr VECTOR3_BASE project(const VECTOR3_BASE& n) const
        {
            const T p = *this * n;
            return {SCALAR::sub(x, SCALAR::mul(n.x, p)), SCALAR::sub(y, SCALAR::mul(n.y, p)),
                    SCALAR::sub(z, SCALAR::mul(n.z, p))};
        }

        // this + (to - this) · t, t not clamped.
        constexpr VECTOR3_BASE interpolate(const VECTOR3_BASE& to, T t) const
        {
            return {SCALAR::add(x, SCALAR::mul(SCALAR::sub(to.x, x), t)),
                    SCALAR::add(y, SCALAR::mul(SCALAR::sub(to.y, y), t)),
                    SCALAR::add(z, SCALAR::mul(SCALAR::sub(to.z, z), t))};
        }
    };

    // Constant-initialised: safe to read from any other static initialiser.
    template<class T> inline constexpr VECTOR3_BASE<T> VECTOR3_BASE<T>::ZERO{T(0), T(0), T(0)};
    template<class T> inline constexpr VECTOR3_BASE<T> VECTOR3_BASE<T>::ONE{T(1), T(1), T(1)};
    template<class T> inline constexpr VECTOR3_BASE<T> VECTOR3_BASE<T>::XAXIS{T(1), T(0), T(0)};
    template<class T> inline constexpr VECTOR3_BASE<T> VECTOR3_BASE<T>::YAXIS{T(0), T(1), T(0)};
    template<class T> inline constexpr VECTOR3_BASE<T> VECTOR3_BASE<T>::ZAXIS{T(0), T(0), T(1)};

    static_assert(sizeof(VECTOR3_BASE<float>) == 3 * sizeof(float));
    static_assert(sizeof(VECTOR3_BASE<int32_t>) == 3 * sizeof(int32_t));
    static_assert(sizeof(VECTOR3_BASE<FIXED_POINT>) == 3 * sizeof(FIXED_POINT));
    static_assert(std::is_standard_layout_v<VECTOR3_BASE<float>> && std::is_trivially_copyable_v<VECTOR3_BASE<float>>);
    static_assert(std::is_trivially_copyable_v<VECTOR3_BASE<FIXED_POINT>>);
    static_assert(offsetof(VECTOR3_BASE<float>, z) == 2 * sizeof(float));

    // "<%f,%f,%f>" or "<%d,%d,%d>" as one new node after log, which is
    // returned so that a following << appends after the vector. The
    // fixed-point instance has no log output.
    HXCORE::LOGGABLE& operator<<(HXCORE::LOGGABLE& log, const VECTOR3_BASE<float>& v);
    HXCORE::LOGGABLE& operator<<(HXCORE::LOGGABLE& log, const VECTOR3_BASE<int32_t>& v);
}
