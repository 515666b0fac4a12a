// The quaternion operations of both instances. Square roots and the inverse
// trigonometric functions go through single precision in both; sines and
// cosines come from sinf/cosf or FIXED_POINT::sin_cos.
#include "hxlibs/hxmath/generic/quat.h"

#include "hxlibs/hxmath/generic/matrix.h"

#include <cmath>

namespace HXMATH
{
    namespace
    {
        // Rounding can push a unit quaternion's w, or the sine of a roll,
        // just past +-1, where acos and asin give NaN. Clamping changes only
        // those results; a NaN stays NaN.
        float clamp_unit(float value)
        {
            if (value > 1.0f)
                return 1.0f;
            if (value < -1.0f)
                return -1.0f;
            return value;
        }

        // Half an axis angle: a product for float, FIXED_POINT's division for
        // fixed point (which rounds some odd raw angles up).
        float half_angle(float angle) { return angle * 0.5f; }
        FIXED_POINT half_angle(FIXED_POINT angle) { return angle / FIXED_POINT::TWO; }

        float one_half(float) { return 0.5f; }
        FIXED_POINT one_half(FIXED_POINT) { return FIXED_POINT::ONE / FIXED_POINT::TWO; }

        // Negative, or a float NaN.
        template<class T>
        bool not_non_negative(T value)
        {
            return !(value >= T(0));
        }

        template<class T>
        bool within_one(T value, T tolerance)
        {
            return T(1) - tolerance <= value && value <= T(1) + tolerance;
        }

        template<class T>
        T arc_tangent(T y, T x)
        {
            return T(std::atan2(float(y), float(x)));
        }
    }

    template<class T>
    QUAT_BASE<T>::QUAT_BASE(const VECTOR3_BASE<T>& axis, T angle)
    {
        const T half = half_angle(angle);
        const T c = SCALAR::cos(half);
        const T s = SCALAR::sin(half);
        x = s * axis.x;
        y = s * axis.y;
        z = s * axis.z;
        w = c;
    }

    template<class T>
    QUAT_BASE<T>::QUAT_BASE(const VECTOR3_BASE<T>& at, const VECTOR3_BASE<T>& up)
    {
        const VECTOR3_BASE<T> right = (up | at).normal();
        const VECTOR3_BASE<T> up2 = (at | right).normal();
        const T o = T(0);
        // at goes in unchanged, not normalised.
        *this = QUAT_BASE(MATRIX_BASE<T>(right.x, right.y, right.z, o, up2.x, up2.y, up2.z, o, at.x, at.y, at.z, o,
                                         o, o, o, T(1)));
    }

    template<class T>
    QUAT_BASE<T>::QUAT_BASE(const MATRIX_BASE<T>& matrix)
    {
        const MATRIX_BASE<T>& m = matrix;
        // The reciprocal root is taken in single precision; the diagonal
        // component is t (through single precision) times s.
        auto factors = [](T t, T& s, T& diagonal) {
            const float tf = float(t);
            s = T((1.0f / std::sqrt(tf)) * 0.5f);
            diagonal = T(tf) * s;
        };
        T s;
        T diagonal;
        // The strict tests decide ties: a trace of exactly 0 (or NaN) takes
        // the diagonal branches; X only when m00 is strictly the largest.
        const T trace = m(0, 0) + m(1, 1) + m(2, 2);
        if (trace > T(0))
        {
            factors(trace + T(1), s, diagonal);
            x = s * (m(1, 2) - m(2, 1));
            y = s * (m(2, 0) - m(0, 2));
            z = s * (m(0, 1) - m(1, 0));
            w = diagonal;
        }
        else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2))
        {
            factors(m(0, 0) - m(1, 1) - m(2, 2) + T(1), s, diagonal);
            x = diagonal;
            y = s * (m(0, 1) + m(1, 0));
            z = s * (m(0, 2) + m(2, 0));
            w = s * (m(1, 2) - m(2, 1));
        }
        else if (m(1, 1) > m(2, 2))
        {
            factors(m(1, 1) - m(0, 0) - m(2, 2) + T(1), s, diagonal);
            x = s * (m(0, 1) + m(1, 0));
            y = diagonal;
            z = s * (m(1, 2) + m(2, 1));
            w = s * (m(2, 0) - m(0, 2));
        }
        else
        {
            factors(-m(0, 0) - m(1, 1) + m(2, 2) + T(1), s, diagonal);
            x = s * (m(0, 2) + m(2, 0));
            y = s * (m(1, 2) + m(2, 1));
            z = diagonal;
            w = s * (m(0, 1) - m(1, 0));
        }
    }

    template<class T>
    QUAT_BASE<T>& QUAT_BASE<T>::operator=(const MATRIX_BASE<T>& m)
    {
        return *this = QUAT_BASE(m);
    }

    template<class T>
    QUAT_BASE<T>& QUAT_BASE<T>::set(T heading, T pitch, T roll)
    {
        static const T h = one_half(T());
        const T hh = h * heading;
        const T hp = h * pitch;
        const T hr = h * roll;
        const T c1 = SCALAR::cos(hh);
        const T s1 = SCALAR::sin(hh);
        const T c3 = SCALAR::cos(hr);
        const T s3 = SCALAR::sin(hr);
        const T c2 = SCALAR::cos(hp);
        const T s2 = SCALAR::sin(hp);
        // Grouped as written: fixed-point products truncate.
        x = s2 * (c1 * c3) + c2 * (s1 * s3);
        y = c2 * (s1 * c3) + s2 * (c1 * s3);
        z = c2 * (c1 * s3) - s2 * (s1 * c3);
        w = c2 * (c1 * c3) - s2 * (s1 * s3);
        return *this;
    }

    template<class T>
    T QUAT_BASE<T>::magnitude() const
    {
        return T(std::sqrt(float(magnitude_sq())));
    }

    template<class T>
    QUAT_BASE<T> QUAT_BASE<T>::normal() const
    {
        const T inverse = T(1) / magnitude();
        return {x * inverse, y * inverse, z * inverse, w * inverse};
    }

    template<class T>
    void QUAT_BASE<T>::get_axis_angle(VECTOR3_BASE<T>& axis, T& angle) const
    {
        const float wf = clamp_unit(float(w));
        angle = T(std::acos(wf) + std::acos(wf));
        const T s = T(std::sqrt(1.0f - wf * wf));
        const T divisor = std::fabs(float(s)) < 0.0005f ? T(1) : s;
        axis = VECTOR3_BASE<T>(x / divisor, y / divisor, z / divisor);
    }

    template<class T>
    void QUAT_BASE<T>::get_euler(T& heading, T& pitch, T& roll) const
    {
        const T two = T(2);
        const T one = T(1);
        heading = arc_tangent(two * y * w - two * x * z, one - two * y * y - two * z * z);
        roll = T(std::asin(clamp_unit(float(two * (x * y + z * w)))));
        pitch = arc_tangent(two * x * w - two * y * z, one - two * x * x - two * z * z);
    }

    template<class T>
    bool QUAT_BASE<T>::almost_equal(const QUAT_BASE& q, T tolerance) const
    {
        return within_one(dot(q), tolerance);
    }

    template<class T>
    bool QUAT_BASE<T>::is_normalised(T tolerance) const
    {
        return within_one(magnitude_sq(), tolerance);
    }

    template<class T>
    QUAT_BASE<T> QUAT_BASE<T>::slerp(const QUAT_BASE& a, const QUAT_BASE& b, T t)
    {
        const T c = a.dot(b);
        const T ac = SCALAR::abs(c);
        T s0;
        T s1;
        // The literal 1e-6 (float bits 0x358637BD, fixed raw 268). A dot
        // product that rounding puts above 1 lands here too, so no arc
        // cosine of more than 1 is taken.
        if (T(1) - ac > T(1e-6f))
        {
            const T omega = T(std::acos(float(ac)));
            const T k = T(1) / SCALAR::sin(omega);
            s0 = k * SCALAR::sin(omega * (T(1) - t));
            s1 = k * SCALAR::sin(t * omega);
        }
        else
        {
            s0 = T(1) - t;
            s1 = t;
        }
        if (not_non_negative(c))
            s1 = -s1;
        return {s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w};
    }

    template<class T>
    QUAT_BASE<T> QUAT_BASE<T>::interpolate(const QUAT_BASE& a, const QUAT_BASE& b, T t)
    {
        const T s0 = T(1) - t;
        const T s1 = not_non_negative(a.dot(b)) ? -t : t;
        const QUAT_BASE blend(s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w);
        return blend.normal();
    }

    template<class T>
    VECTOR3_BASE<T> QUAT_BASE<T>::rotate(const QUAT_BASE& q, const VECTOR3_BASE<T>& v)
    {
        const QUAT_BASE r = (q * QUAT_BASE(v.x, v.y, v.z, T(0))) * q.conjugate();
        return {r.x, r.y, r.z};
    }

    template struct QUAT_BASE<float>;
    template struct QUAT_BASE<FIXED_POINT>;

    // Checked behind the instantiations: clang sees the constants' values
    // only once their definitions have been instantiated.
    static_assert(std::bit_cast<uint32_t>(QUAT_BASE<float>::QUAT_EPSILON) == 0x3A83126F);
    static_assert(std::bit_cast<uint32_t>(QUAT_BASE<float>::QUAT_EPSILON_SQ) == 0x358637BE);
    static_assert(QUAT_BASE<FIXED_POINT>::QUAT_EPSILON.get_raw() == 0x41893);
    static_assert(QUAT_BASE<FIXED_POINT>::QUAT_EPSILON_SQ.get_raw() == 268);
    static_assert(QUAT_BASE<FIXED_POINT>::IDENTITY.w.get_raw() == 0x10000000);
}
