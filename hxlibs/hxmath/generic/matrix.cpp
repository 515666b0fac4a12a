// The matrix arithmetic and rotation builders of both instances. The
// grouping of every product is fixed, because fixed-point products truncate
// and so decide the last bits.
#include "hxlibs/hxmath/generic/matrix.h"

#include "hxlibs/hxmath/generic/quat.h"

#include <cmath>
#include <numbers>

namespace HXMATH
{
    namespace
    {
        // The sum runs left to right. In fixed point each product is truncated toward zero before
        // it is added, so the result can be off by almost four raw units, and regrouping the terms
        // would change the last bits.
        template<class T>
        T dot4(T a0, T a1, T a2, T a3, T b0, T b1, T b2, T b3)
        {
            return a0 * b0 + a1 * b1 + a2 * b2 + a3 * b3;
        }

        // 1 / w, or 0 when w is exactly 0.
        template<class T>
        T homogeneous_factor(T w)
        {
            // In fixed point 1 / 0 would be raw -1 rather than an infinity, so the test is what
            // keeps that value out of the callers' products. A float -0 also compares equal to 0.
            return w == T(0) ? T(0) : T(1) / w;
        }
    }

    template<class T>
    MATRIX_BASE<T>::MATRIX_BASE(const QUAT_BASE<T>& q)
    {
        *this = q;
    }

    template<class T>
    MATRIX_BASE<T>::MATRIX_BASE(const QUAT_BASE<T>& q, const VECTOR3_BASE<T>& p)
    {
        *this = q;
        // Has to follow the assignment, which writes (0, 0, 0, 1) into row 3.
        set_row(3, BASEVECTOR4<T>(p, T(1)));
    }

    // The x turn applies first, then y, then z, each built with flag false. The three-angle
    // set_rotation goes z, x, y with the opposite sine sign, so the same angles generally give a
    // different matrix there.
    template<class T>
    MATRIX_BASE<T>::MATRIX_BASE(const VECTOR3_BASE<T>& angles, const VECTOR3_BASE<T>& p)
    {
        MATRIX_BASE rx;
        MATRIX_BASE ry;
        MATRIX_BASE rz;
        rx.set_rotation_x(angles.x, false);
        ry.set_rotation_y(angles.y, false);
        rz.set_rotation_z(angles.z, false);
        *this = (rx * ry) * rz;
        // The product of three pure rotations has (0, 0, 0, 1) in row 3, so p can simply replace
        // it.
        set_row(3, BASEVECTOR4<T>(p, T(1)));
    }

    // For q with z = w = sqrt(1/2) and x = y = 0, row 0 comes out as about (0, 1, 0), so the row
    // vector (1, 0, 0) turns to +y. That is the sense of set_rotation_z with flag true. An
    // all-zero q gives the identity, because only the leading ones remain.
    template<class T>
    MATRIX_BASE<T>& MATRIX_BASE<T>::operator=(const QUAT_BASE<T>& q)
    {
        static const T two = T(2);
        static const T one = T(1);
        static const T zero = T(0);
        // Squares are formed, then doubled; a product of two components
        // doubles one of them first, so it truncates only once.
        const T xx = q.x * q.x;
        const T yy = q.y * q.y;
        const T zz = q.z * q.z;
        const T x2 = two * q.x;
        const T y2 = two * q.y;
        const T z2 = two * q.z;
        *this = MATRIX_BASE(one - two * yy - two * zz, x2 * q.y + z2 * q.w, x2 * q.z - y2 * q.w, zero,
                            x2 * q.y - z2 * q.w, one - two * xx - two * zz, y2 * q.z + x2 * q.w, zero,
                            x2 * q.z + y2 * q.w, y2 * q.z - x2 * q.w, one - two * xx - two * yy, zero,
                            zero, zero, zero, one);
        return *this;
    }

    // Row 3 of the result is this matrix's translation transformed by b, plus b's own translation.
    // The product goes into a separate matrix, so multiplying a matrix by itself is fine. In fixed
    // point (A · B) · C and A · (B · C) can differ in the last bits.
    template<class T>
    MATRIX_BASE<T> MATRIX_BASE<T>::operator*(const MATRIX_BASE& b) const
    {
        const MATRIX_BASE& a = *this;
        MATRIX_BASE result;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                result(r, c) = dot4(a(r, 0), a(r, 1), a(r, 2), a(r, 3), b(0, c), b(1, c), b(2, c), b(3, c));
        return result;
    }

    template<class T>
    MATRIX_BASE<T> MATRIX_BASE<T>::operator*(T s) const
    {
        return *this * get_scale_matrix(s, s, s);
    }

    // With a translation of (10, 0, 0) and sx = 2 the result has translation 20, whereas pre_scale
    // leaves it at 10.
    template<class T>
    MATRIX_BASE<T> MATRIX_BASE<T>::scale(T sx, T sy, T sz) const
    {
        return *this * get_scale_matrix(sx, sy, sz);
    }

    template<class T>
    MATRIX_BASE<T> MATRIX_BASE<T>::pre_scale(T sx, T sy, T sz) const
    {
        return get_scale_matrix(sx, sy, sz) * *this;
    }

    template<class T>
    MATRIX_BASE<T> MATRIX_BASE<T>::pre_scale(T s) const
    {
        return get_scale_matrix(s, s, s) * *this;
    }

    template<class T>
    MATRIX_BASE<T> MATRIX_BASE<T>::pre_scale(const VECTOR3_BASE<T>& v)
    {
        return get_scale_matrix(v.x, v.y, v.z) * *this;
    }

    template<class T>
    BASEVECTOR4<T> MATRIX_BASE<T>::operator*(const BASEVECTOR4<T>& v) const
    {
        // x pairs with row 0, w with the translation row.
        const MATRIX_BASE& a = *this;
        auto column = [&](int c) { return dot4(v.x, v.y, v.z, v.w, a(0, c), a(1, c), a(2, c), a(3, c)); };
        return {column(0), column(1), column(2), column(3)};
    }

    template<class T>
    VECTOR3_BASE<T> MATRIX_BASE<T>::operator*(const VECTOR3_BASE<T>& v) const
    {
        const BASEVECTOR4<T> r = *this * BASEVECTOR4<T>(v, T(1));
        return {r.x, r.y, r.z};
    }

    template<class T>
    BASEVECTOR2<T> MATRIX_BASE<T>::operator*(const BASEVECTOR2<T>& v) const
    {
        const BASEVECTOR4<T> r = *this * BASEVECTOR4<T>(v, T(0), T(1));
        return {r.x, r.y};
    }

    // A w of 0 cancels row 3. The result is not renormalised: a uniform scale of 2 doubles the
    // length.
    template<class T>
    VECTOR3_BASE<T> MATRIX_BASE<T>::transform_normal(const VECTOR3_BASE<T>& v) const
    {
        const BASEVECTOR4<T> r = *this * BASEVECTOR4<T>(v, T(0));
        return {r.x, r.y, r.z};
    }

    // The reciprocal is formed first and then multiplied in, so w itself is only close to 1
    // afterwards. In fixed point w = 7 gives the factor raw 38347923 and a final w of raw
    // 268435461, five above ONE.
    template<class T>
    BASEVECTOR4<T> MATRIX_BASE<T>::transform(const BASEVECTOR4<T>& v) const
    {
        const BASEVECTOR4<T> r = *this * v;
        return r * homogeneous_factor(r.w);
    }

    // When column 3 is (0, 0, 0, 1), r.w is 1 and the factor is exactly 1, so finite input gives
    // the same result as operator* on a VECTOR3_BASE.
    template<class T>
    VECTOR3_BASE<T> MATRIX_BASE<T>::transform_coord(const VECTOR3_BASE<T>& v) const
    {
        const BASEVECTOR4<T> r = *this * BASEVECTOR4<T>(v, T(1));
        const T f = homogeneous_factor(r.w);
        return {r.x * f, r.y * f, r.z * f};
    }

    template<class T>
    MATRIX_BASE<T> MATRIX_BASE<T>::transpose() const
    {
        MATRIX_BASE result;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                result(c, r) = (*this)(r, c);
        return result;
    }

    template<class T>
    T MATRIX_BASE<T>::determinant() const
    {
        const MATRIX_BASE& a = *this;
        // 2 x 2 minors of columns 2 and 3, for rows p < q.
        auto minor2 = [&a](int p, int q) { return a(p, 2) * a(q, 3) - a(p, 3) * a(q, 2); };
        // 3 x 3 minors of columns 1 to 3 without row r, along column 1.
        auto minor3 = [&a, &minor2](int r0, int r1, int r2) {
            return a(r0, 1) * minor2(r1, r2) - a(r1, 1) * minor2(r0, r2) + a(r2, 1) * minor2(r0, r1);
        };
        // Expansion down column 0 with signs + - + -. For diag(2, 3, 4, 1) only the first term
        // survives: minor3(1, 2, 3) is 3 · (4 · 1) = 12, and 2 · 12 = 24.
        return a(0, 0) * minor3(1, 2, 3) - a(1, 0) * minor3(0, 2, 3) + a(2, 0) * minor3(0, 1, 3) -
               a(3, 0) * minor3(0, 1, 2);
    }

    namespace
    {
        // For each element (r, c), the indices of the nine elements outside
        // row r and column c, in row-major order.
        struct MINOR_INDICES
        {
            int index[16][9];
        };

        // For r = 1, c = 2 the list is 0, 1, 3, 8, 9, 11, 12, 13, 15: row 1 (4 to 7) and column 2
        // (2, 6, 10, 14) are left out. Seven of the 16 elements drop out each time, so n ends at 9
        // and fills the list exactly.
        constexpr MINOR_INDICES make_minor_indices()
        {
            MINOR_INDICES table{};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                {
                    int n = 0;
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 4; ++j)
                            if (i != r && j != c)
                                table.index[4 * r + c][n++] = 4 * i + j;
                }
            return table;
        }

        // Built at compile time and shared by both instances, since the indices do not depend on
        // T.
        constexpr MINOR_INDICES MINORS = make_minor_indices();
    }

    template<class T>
    MATRIX_BASE<T> MATRIX_BASE<T>::cofactors() const
    {
        MATRIX_BASE result;
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                const int* k = MINORS.index[4 * r + c];
                const T a0 = m[k[0]], a1 = m[k[1]], a2 = m[k[2]], a3 = m[k[3]], a4 = m[k[4]], a5 = m[k[5]],
                        a6 = m[k[6]], a7 = m[k[7]], a8 = m[k[8]];
                // Expansion down the first column (a0, a3, a6) of the remaining 3 x 3 block. For
                // the identity with m[12] = 5, element r = 0, c = 3 has a6 = 5 and minor 5. As r +
                // c is odd, -5 is stored at (3, 0), which is the inverse's translation.
                const T minor = a0 * (a4 * a8 - a5 * a7) - a3 * (a1 * a8 - a2 * a7) + a6 * (a1 * a5 - a2 * a4);
                // Stored transposed: the result is the adjugate.
                result(c, r) = (r + c) % 2 ? -minor : minor;
            }
        }
        return result;
    }

    // One reciprocal is taken and multiplied into all 16 elements, so its rounding error reaches
    // each of them. In fixed point the determinant must stay well above 2^-28: a uniform scale of
    // 2^-10 has determinant 2^-30, which truncates to 0.
    template<class T>
    MATRIX_BASE<T> MATRIX_BASE<T>::inverse() const
    {
        // No singular test: float gives infinities and NaNs, fixed point
        // divides by zero into raw -1.
        const T f = T(1) / determinant();
        MATRIX_BASE result = cofactors();
        for (T& e : result.m)
            e = e * f;
        return result;
    }

    // The negated comparison makes a NaN difference count as unequal. As the test is strict, a
    // tolerance of 0 fails even for identical matrices.
    template<class T>
    bool MATRIX_BASE<T>::equal(const MATRIX_BASE& other, T tolerance) const
    {
        for (int i = 0; i < 16; ++i)
            if (!(SCALAR::abs(m[i] - other.m[i]) < tolerance))
                return false;
        return true;
    }

    // The diagonal uses yy + zz - xx in place of 1 - 2xx, which agree only for a unit n. An n of
    // length 2 gives a 3 x 3 part four times as large. For n = (0, 1, 0) the result is diag(1, 1,
    // -1, 1).
    template<class T>
    MATRIX_BASE<T> MATRIX_BASE<T>::get_reflection(const VECTOR3_BASE<T>& n)
    {
        const T two = T(2);
        const T o = T(0);
        const T xx = n.x * n.x;
        const T yy = n.y * n.y;
        const T zz = n.z * n.z;
        const T minus_x2 = -(two * n.x);
        const T y2 = two * n.y;
        const T z2 = two * n.z;
        return {yy + zz - xx, n.y * minus_x2, n.z * minus_x2, o,
                n.x * y2, yy - xx - zz, n.z * y2, o,
                n.x * z2, n.y * z2, zz - xx - yy, o,
                o, o, o, T(1)};
    }

    // Negating the sine is enough to transpose the matrix. At a quarter turn, flag false takes the
    // row vector (0, 1, 0) to about (0, 0, -1), and flag true to (0, 0, 1).
    template<class T>
    void MATRIX_BASE<T>::set_rotation_x(T angle, bool flag)
    {
        const T s = flag ? -SCALAR::sin(angle) : SCALAR::sin(angle);
        const T c = SCALAR::cos(angle);
        const T o = T(0);
        const T l = T(1);
        *this = MATRIX_BASE(l, o, o, o, o, c, -s, o, o, s, c, o, o, o, o, l);
    }

    // Here the positive sine sits above the diagonal, unlike in the x and z builders. At a quarter
    // turn with flag false, (1, 0, 0) goes to about (0, 0, 1).
    template<class T>
    void MATRIX_BASE<T>::set_rotation_y(T angle, bool flag)
    {
        const T s = flag ? -SCALAR::sin(angle) : SCALAR::sin(angle);
        const T c = SCALAR::cos(angle);
        const T o = T(0);
        const T l = T(1);
        *this = MATRIX_BASE(c, o, s, o, o, l, o, o, -s, o, c, o, o, o, o, l);
    }

    template<class T>
    void MATRIX_BASE<T>::set_rotation_z(T angle, bool flag)
    {
        const T s = flag ? -SCALAR::sin(angle) : SCALAR::sin(angle);
        const T c = SCALAR::cos(angle);
        const T o = T(0);
        const T l = T(1);
        *this = MATRIX_BASE(c, -s, o, o, s, c, o, o, o, o, l, o, o, o, o, l);
    }

    // Written out in closed form rather than as two matrix products. Row 2, (ca · sb, -sa, ca ·
    // cb), does not contain the z angle, and look_dir relies on this: its roll leaves the viewing
    // direction alone.
    template<class T>
    void MATRIX_BASE<T>::set_rotation(T x_angle, T y_angle, T z_angle)
    {
        const T sa = SCALAR::sin(x_angle);
        const T ca = SCALAR::cos(x_angle);
        const T sb = SCALAR::sin(y_angle);
        const T cb = SCALAR::cos(y_angle);
        const T sc = SCALAR::sin(z_angle);
        const T cc = SCALAR::cos(z_angle);
        const T sa_sc = sa * sc;
        const T sa_cc = sa * cc;
        const T o = T(0);
        *this = MATRIX_BASE(cb * cc + sa_sc * sb, ca * sc, sa_sc * cb - sb * cc, o,
                            sa_cc * sb - cb * sc, ca * cc, sb * sc + sa_cc * cb, o,
                            ca * sb, -sa, ca * cb, o,
                            o, o, o, T(1));
    }

    // For the axis (0, 0, 1) this gives the same layout as set_rotation_z with flag false. The
    // axis must have unit length for the result to be a pure rotation.
    template<class T>
    void MATRIX_BASE<T>::set_rotation(const VECTOR3_BASE<T>& axis, T angle, bool)
    {
        const T s = SCALAR::sin(angle);
        const T c = SCALAR::cos(angle);
        const T t = T(1) - c;
        const T x = axis.x;
        const T y = axis.y;
        const T z = axis.z;
        const T tx = t * x;
        const T ty = t * y;
        const T o = T(0);
        *this = MATRIX_BASE(t * (x * x) + c, tx * y - s * z, tx * z + s * y, o,
                            tx * y + s * z, t * (y * y) + c, ty * z - s * x, o,
                            tx * z - s * y, ty * z + s * x, t * (z * z) + c, o,
                            o, o, o, T(1));
    }

    // With up (0, 1, 0) and direction (0, 0, 1) the 3 x 3 part is the identity. If up is parallel
    // to direction, the cross product is zero and so are rows 0 and 1.
    template<class T>
    void MATRIX_BASE<T>::look_at(const VECTOR3_BASE<T>& position, const VECTOR3_BASE<T>& direction,
                                 const VECTOR3_BASE<T>& up)
    {
        const VECTOR3_BASE<T> right = up | direction;
        set_row(0, BASEVECTOR4<T>(right, T(0)));
        set_row(1, BASEVECTOR4<T>(direction | right, T(0)));
        set_row(2, BASEVECTOR4<T>(direction, T(0)));
        set_row(3, BASEVECTOR4<T>(position, T(1)));
    }

    template<class T>
    void MATRIX_BASE<T>::look_dir(const VECTOR3_BASE<T>& d, T roll)
    {
        // The one fixed-point builder that uses floating point: atan2f and
        // sqrtf on the converted values. For float -d.z of a zero is -0, so
        // a vertical direction has the y angle pi - pi; fixed point has no
        // -0 and gets pi.
        const T negative_z = -d.z;
        // Only ratios enter the angles, so d need not be a unit vector. In fixed point, though, a
        // component smaller than 2^-14 squares to 0 here.
        const T horizontal_sq = d.x * d.x + d.z * d.z;
        const float x_angle = -std::atan2(float(d.y), std::sqrt(float(horizontal_sq)));
        // Chosen so that row 2 of set_rotation points along d: (0, 0, 1) gives pi - pi, about 0,
        // and (1, 0, 0) gives pi / 2, where sb is 1.
        const double y_angle = std::numbers::pi - double(std::atan2(float(d.x), float(negative_z)));
        set_rotation(T(x_angle), T(y_angle), roll);
    }

    template<class T>
    void MATRIX_BASE<T>::look_at(const VECTOR3_BASE<T>& position, const VECTOR3_BASE<T>& target, T roll)
    {
        look_dir((target - position).normal(), roll);
        // look_dir overwrites all 16 elements, so the position goes in afterwards. It must not be
        // a view into this same matrix, such as get_translation(), which would read as zero by
        // now.
        set_row(3, BASEVECTOR4<T>(position, T(1)));
    }

    template<class T>
    void MATRIX_BASE<T>::orthogonalise()
    {
        // Copies are taken because get_right and get_up return views of the rows written below.
        // The old at row is never read, and the fourth elements of rows 0 to 2 become 0.
        const VECTOR3_BASE<T> right = get_right().normal();
        const VECTOR3_BASE<T> up = get_up().normal();
        set_row(0, BASEVECTOR4<T>(right, T(0)));
        set_row(1, BASEVECTOR4<T>(up, T(0)));
        set_row(2, BASEVECTOR4<T>(right | up, T(0)));
    }

    // Blending elements does not keep a rotation: halfway between the identity and a half turn
    // about z, rows 0 and 1 are about zero.
    template<class T>
    MATRIX_BASE<T> MATRIX_BASE<T>::interpolate(const MATRIX_BASE& other, T t) const
    {
        MATRIX_BASE result;
        for (int r = 0; r < 4; ++r)
            result.set_row(r, get_row(r).interpolate(other.get_row(r), t));
        return result;
    }

    // The member bodies live in this source file, so another element type needs its own
    // instantiation line here before other sources can link against it.
    template struct MATRIX_BASE<float>;
    template struct MATRIX_BASE<FIXED_POINT>;

    // Checked behind the instantiations: clang sees the constants' values
    // only once their definitions have been instantiated.
    static_assert(MATRIX_BASE<FIXED_POINT>::IDENTITY(3, 3).get_raw() == 0x10000000);
}
