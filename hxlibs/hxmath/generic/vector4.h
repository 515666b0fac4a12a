// BASEVECTOR4: the four-component value that serves as a homogeneous point
// or matrix row (x, y, z, w), a colour (r, g, b, a) packing into ARGB, and a
// rectangle (x, y, width, height). Instantiated for float, int32_t and
// FIXED_POINT.
#pragma once

#include "hxlibs/hxmath/generic/component.h"
#include "hxlibs/hxmath/generic/vector2.h"
#include "hxlibs/hxmath/generic/vector3.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace HXMATH
{
    template<class T>
    struct HXMATH_VIEW_TYPE BASEVECTOR4
    {
        T x;
        T y;
        T z;
        T w;

        static const BASEVECTOR4 ZERO;
        static const BASEVECTOR4 ONE;

        // float and int32_t components are left unset; FIXED_POINT ones are 0.
        BASEVECTOR4() = default;
        constexpr BASEVECTOR4(T x_value, T y_value, T z_value, T w_value) : x(x_value), y(y_value), z(z_value), w(w_value) {}
        constexpr BASEVECTOR4(const VECTOR3_BASE<T>& v, T w_value) : x(v.x), y(v.y), z(v.z), w(w_value) {}
        constexpr BASEVECTOR4(const BASEVECTOR2<T>& v, T z_value, T w_value) : x(v.x), y(v.y), z(z_value), w(w_value) {}
        // The first pair gives x and y, the second z and w.
        constexpr BASEVECTOR4(const BASEVECTOR2<T>& a, const BASEVECTOR2<T>& b) : x(a.x), y(a.y), z(b.x), w(b.y) {}

        // 0 is x, 1 y, 2 z, anything else w.
        constexpr const T& operator[](int index) const { return index == 0 ? x : index == 1 ? y : index == 2 ? z : w; }

        // Views of the vector's own storage.
        constexpr T& r() { return x; }
        constexpr T& g() { return y; }
        constexpr T& b() { return z; }
        constexpr T& a() { return w; }
        constexpr const T& r() const { return x; }
        constexpr const T& g() const { return y; }
        constexpr const T& b() const { return z; }
        constexpr const T& a() const { return w; }
        constexpr T& width() { return z; }
        constexpr T& height() { return w; }
        constexpr T width() const { return z; }
        constexpr T height() const { return w; }
        const BASEVECTOR2<T>& xy() const { return *reinterpret_cast<const BASEVECTOR2<T>*>(&x); }
        const BASEVECTOR2<T>& zw() const { return *reinterpret_cast<const BASEVECTOR2<T>*>(&z); }
        VECTOR3_BASE<T>& xyz() { return *reinterpret_cast<VECTOR3_BASE<T>*>(&x); }
        const VECTOR3_BASE<T>& xyz() const { return *reinterpret_cast<const VECTOR3_BASE<T>*>(&x); }

        // Exact, in the order x, y, z, w; for float +0 equals -0 and NaN
        // equals nothing.
        constexpr bool operator==(const BASEVECTOR4& other) const
        {
            return x == other.x && y == other.y && z == other.z && w == other.w;
        }

        // Each squared component difference strictly below the tolerance.
        constexpr bool almost_equal(const BASEVECTOR4& other, T tolerance) const
        {
            const BASEVECTOR4 d = *this - other;
            return SCALAR::mul(d.x, d.x) < tolerance && SCALAR::mul(d.y, d.y) < tolerance &&
                   SCALAR::mul(d.z, d.z) < tolerance && SCALAR::mul(d.w, d.w) < tolerance;
        }

        constexpr BASEVECTOR4& operator+=(const BASEVECTOR4& other) { return *this = *this + other; }
        constexpr BASEVECTOR4& operator-=(const BASEVECTOR4& other) { return *this = *this - other; }

        constexpr BASEVECTOR4 operator+(const BASEVECTOR4& other) const
        {
            return {SCALAR::add(x, other.x), SCALAR::add(y, other.y), SCALAR::add(z, other.z), SCALAR::add(w, other.w)};
        }
        constexpr BASEVECTOR4 operator-(const BASEVECTOR4& other) const
        {
            return {SCALAR::sub(x, other.x), SCALAR::sub(y, other.y), SCALAR::sub(z, other.z), SCALAR::sub(w, other.w)};
        }
        constexpr BASEVECTOR4 operator-() const
        {
            return {SCALAR::neg(x), SCALAR::neg(y), SCALAR::neg(z), SCALAR::neg(w)};
        }
        constexpr BASEVECTOR4 operator*(T s) const
        {
            return {SCALAR::mul(x, s), SCALAR::mul(y, s), SCALAR::mul(z, s), SCALAR::mul(w, s)};
        }
        // A true division per component (float: not a product with 1 / s).
        constexpr BASEVECTOR4 operator/(T s) const
        {
            return {SCALAR::quo(x, s), SCALAR::quo(y, s), SCALAR::quo(z, s), SCALAR::quo(w, s)};
        }
        constexpr BASEVECTOR4 multiply(const BASEVECTOR4& other) const
        {
            return {SCALAR::mul(x, other.x), SCALAR::mul(y, other.y), SCALAR::mul(z, other.z), SCALAR::mul(w, other.w)};
        }

        // Dot product of all four components, summed in order; FIXED_POINT
        // sums wrap modulo 2^64.
        constexpr T operator*(const BASEVECTOR4& other) const
        {
            return SCALAR::add(SCALAR::add(SCALAR::add(SCALAR::mul(x, other.x), SCALAR::mul(y, other.y)),
                                           SCALAR::mul(z, other.z)),
                               SCALAR::mul(w, other.w));
        }

        // Cross product of the first three components; both w are ignored
        // and the result's w is 0.
        constexpr BASEVECTOR4 operator|(const BASEVECTOR4& other) const
        {
            return {SCALAR::sub(SCALAR::mul(y, other.z), SCALAR::mul(z, other.y)),
                    SCALAR::sub(SCALAR::mul(z, other.x), SCALAR::mul(x, other.z)),
                    SCALAR::sub(SCALAR::mul(x, other.y), SCALAR::mul(y, other.x)), T(0)};
        }

        // this + (other - this) · t per component, t not clamped. The float
        // instance rounds the product before the sum, as the three-component
        // vector does, never one fused multiply-add: blends must come out
        // bit for bit the same whichever vector or matrix computes them.
        BASEVECTOR4 interpolate(const BASEVECTOR4& other, T t) const
        {
            return {blend(x, other.x, t), blend(y, other.y, t), blend(z, other.z, t), blend(w, other.w, t)};
        }

        // 0xAARRGGBB from w, x, y, z, each clamped to 0..1 first.
        uint32_t argb() const
        {
            return (channel(w) << 24) | (channel(x) << 16) | (channel(y) << 8) | channel(z);
        }

    private:
        static T blend(T a, T b, T t) { return SCALAR::add(a, SCALAR::mul(SCALAR::sub(b, a), t)); }

        // float truncates (0.999 gives 254), int32_t yields only 0 or 255,
        // FIXED_POINT rounds halves up (0.5 gives 128). A float NaN passes
        // the clamp and comes out as 0.
        static uint32_t channel(T c)
        {
            if (c < T(0))
                c = T(0);
            else if (c > T(1))
                c = T(1);
            if constexpr (std::is_same_v<T, float>)
                return uint32_t(checked_truncate<int32_t>(c * 255.0f));
            else if constexpr (std::is_same_v<T, FIXED_POINT>)
                return uint32_t(int32_t(c * FIXED_POINT(255)));
            else
                return uint32_t(SCALAR::mul(c, T(255)));
        }
    };

    template<class T> inline constexpr BASEVECTOR4<T> BASEVECTOR4<T>::ZERO{T(0), T(0), T(0), T(0)};
    template<class T> inline constexpr BASEVECTOR4<T> BASEVECTOR4<T>::ONE{T(1), T(1), T(1), T(1)};

    // The views rely on this layout.
    static_assert(sizeof(BASEVECTOR4<float>) == 4 * sizeof(float));
    static_assert(sizeof(BASEVECTOR4<int32_t>) == 4 * sizeof(int32_t));
    static_assert(sizeof(BASEVECTOR4<FIXED_POINT>) == 4 * sizeof(FIXED_POINT));
    static_assert(std::is_standard_layout_v<BASEVECTOR4<float>> && std::is_trivially_copyable_v<BASEVECTOR4<float>>);
    static_assert(std::is_standard_layout_v<BASEVECTOR4<FIXED_POINT>>);
    static_assert(offsetof(BASEVECTOR4<float>, z) == sizeof(BASEVECTOR2<float>));
    static_assert(offsetof(BASEVECTOR4<FIXED_POINT>, z) == sizeof(BASEVECTOR2<FIXED_POINT>));
    static_assert(offsetof(BASEVECTOR4<FIXED_POINT>, w) == sizeof(VECTOR3_BASE<FIXED_POINT>));

    // "<%f,%f,%f,%f>" or "<%d,%d,%d,%d>" as one new node after log, which
    // is returned. The fixed-point instance has no log output.
    HXCORE::LOGGABLE& operator<<(HXCORE::LOGGABLE& log, const BASEVECTOR4<float>& v);
    HXCORE::LOGGABLE& operator<<(HXCORE::LOGGABLE& log, const BASEVECTOR4<int32_t>& v);
}
