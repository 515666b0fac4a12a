// QUAT_BASE: the rotation quaternion (x, y, z vector part, w scalar last),
// instantiated for float and FIXED_POINT. The conversions to and from
// MATRIX_BASE are defined in quat.cpp and matrix.cpp, where both templates
// are complete.
#pragma once

#include "hxlibs/hxmath/generic/component.h"
#include "hxlibs/hxmath/generic/vector3.h"

#include <bit>
#include <cstdint>
#include <type_traits>

namespace HXMATH
{
    template<class T>
    struct MATRIX_BASE;

    template<class T>
    struct QUAT_BASE
    {
        T x;
        T y;
        T z;
        T w;

        static const QUAT_BASE ZERO;
        static const QUAT_BASE IDENTITY;
        // Fixed point: the conversion of the float 0.001, and its
        // fixed-point square.
        static constexpr T QUAT_EPSILON = T(0.001f);
        static constexpr T QUAT_EPSILON_SQ = QUAT_EPSILON * QUAT_EPSILON;

        // float components are left unset; FIXED_POINT ones are 0.
        QUAT_BASE() = default;
        constexpr QUAT_BASE(T x_value, T y_value, T z_value, T w_value) : x(x_value), y(y_value), z(z_value), w(w_value) {}
        // Rotation by angle about axis; the axis is not normalised.
        QUAT_BASE(const VECTOR3_BASE<T>& axis, T angle);
        // The rotation taking +Z to at, with up as a hint for +Y.
        QUAT_BASE(const VECTOR3_BASE<T>& at, const VECTOR3_BASE<T>& up);
        // The rotation part (upper-left 3 x 3) of a row-vector matrix; not
        // normalised afterwards.
        explicit QUAT_BASE(const MATRIX_BASE<T>& m);
        QUAT_BASE& operator=(const MATRIX_BASE<T>& m);

        // From Euler angles: q_Y(heading) · q_Z(roll) · q_X(pitch).
        QUAT_BASE& set(T heading, T pitch, T roll);

        constexpr T dot(const QUAT_BASE& q) const
        {
            return SCALAR::add(SCALAR::add(SCALAR::add(SCALAR::mul(x, q.x), SCALAR::mul(y, q.y)), SCALAR::mul(z, q.z)),
                               SCALAR::mul(w, q.w));
        }
        constexpr T magnitude_sq() const { return dot(*this); }
        T magnitude() const;
        // No guard for length 0: float gives NaNs, FIXED_POINT gives ZERO.
        QUAT_BASE normal() const;

        constexpr QUAT_BASE conjugate() const { return {-x, -y, -z, w}; }
        // The conjugate, not a negation of all four: w keeps its sign.
        constexpr QUAT_BASE operator-() const { return conjugate(); }

        // Hamilton product this · q: rotating by it rotates by q first.
        constexpr QUAT_BASE operator*(const QUAT_BASE& q) const
        {
            return {w * q.x + x * q.w + y * q.z - z * q.y,
                    w * q.y + y * q.w + z * q.x - x * q.z,
                    w * q.z + z * q.w + x * q.y - y * q.x,
                    w * q.w - x * q.x - y * q.y - z * q.z};
        }
        constexpr QUAT_BASE& operator*=(const QUAT_BASE& q) { return *this = *this * q; }

        void get_axis_angle(VECTOR3_BASE<T>& axis, T& angle) const;
        void get_euler(T& heading, T& pitch, T& roll) const;

        // Closed intervals around one on the 4-component dot product and on
        // the squared length; q and -q compare unequal. NaN gives false.
        bool almost_equal(const QUAT_BASE& q, T tolerance) const;
        bool is_normalised(T tolerance) const;

        // Spherical blend; linear when the two are within 1e-6 of parallel.
        // Not normalised, t not clamped.
        static QUAT_BASE slerp(const QUAT_BASE& a, const QUAT_BASE& b, T t);
        // Linear blend along the shorter arc, then normalised.
        static QUAT_BASE interpolate(const QUAT_BASE& a, const QUAT_BASE& b, T t);
        // q · (v, 0) · conjugate(q): a pure rotation only for a unit q.
        static VECTOR3_BASE<T> rotate(const QUAT_BASE& q, const VECTOR3_BASE<T>& v);
    };

    // Constant-initialised: safe to read from any other static initialiser.
    template<class T> inline constexpr QUAT_BASE<T> QUAT_BASE<T>::ZERO{T(0), T(0), T(0), T(0)};
    template<class T> inline constexpr QUAT_BASE<T> QUAT_BASE<T>::IDENTITY{T(0), T(0), T(0), T(1)};

    static_assert(sizeof(QUAT_BASE<float>) == 4 * sizeof(float));
    static_assert(std::is_trivially_copyable_v<QUAT_BASE<float>> && std::is_trivially_copyable_v<QUAT_BASE<FIXED_POINT>>);
}
