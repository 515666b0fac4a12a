// MATRIX_BASE: the 4 x 4 matrix over float and FIXED_POINT. Row-major
// (element 4r + c), used with row vectors (p' = p · M, so in A · B the left
// factor applies first); rows 0 to 3 are right, up, at and translation.
#pragma once

#include "hxlibs/hxmath/generic/component.h"
#include "hxlibs/hxmath/generic/vector2.h"
#include "hxlibs/hxmath/generic/vector3.h"
#include "hxlibs/hxmath/generic/vector4.h"

#include <type_traits>

namespace HXMATH
{
    template<class T>
    struct QUAT_BASE;

    template<class T>
    struct MATRIX_BASE
    {
        T m[16];

        static const MATRIX_BASE IDENTITY;
        static const MATRIX_BASE ZERO;

        // The zero matrix, not the identity.
        constexpr MATRIX_BASE() : m{} {}
        // Row-major: the first four values are row 0.
        constexpr MATRIX_BASE(T m0, T m1, T m2, T m3, T m4, T m5, T m6, T m7, T m8, T m9, T m10, T m11, T m12,
                              T m13, T m14, T m15)
            : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
        {
        }
        // The four vectors become the columns, not the rows.
        constexpr MATRIX_BASE(const BASEVECTOR4<T>& c0, const BASEVECTOR4<T>& c1, const BASEVECTOR4<T>& c2,
                              const BASEVECTOR4<T>& c3)
            : m{c0.x, c1.x, c2.x, c3.x, c0.y, c1.y, c2.y, c3.y, c0.z, c1.z, c2.z, c3.z, c0.w, c1.w, c2.w, c3.w}
        {
        }
        // Rotation of q (row-vector form), translation row (0, 0, 0, 1); q is
        // not normalised.
        explicit MATRIX_BASE(const QUAT_BASE<T>& q);
        // The same with p as the translation row.
        MATRIX_BASE(const QUAT_BASE<T>& q, const VECTOR3_BASE<T>& p);
        // Rx(-a.x) · Ry(-a.y) · Rz(-a.z) of the column-vector axis rotations,
        // with p as the translation row.
        MATRIX_BASE(const VECTOR3_BASE<T>& angles, const VECTOR3_BASE<T>& p);
        // All 16 elements become the rotation of q.
        MATRIX_BASE& operator=(const QUAT_BASE<T>& q);

        // No index is checked: rows and columns are 0 to 3.
        constexpr T& operator()(int row, int column) { return m[4 * row + column]; }
        constexpr T operator()(int row, int column) const { return m[4 * row + column]; }
        // Explicit, so that two matrices never compare or add as pointers.
        constexpr explicit operator const T*() const { return m; }

        // Views into the matrix itself: they see later changes.
        const BASEVECTOR4<T>& get_row(int row) const { return *reinterpret_cast<const BASEVECTOR4<T>*>(&m[4 * row]); }
        const VECTOR3_BASE<T>& get_right() const { return row3(0); }
        const VECTOR3_BASE<T>& get_up() const { return row3(1); }
        const VECTOR3_BASE<T>& get_at() const { return row3(2); }
        const VECTOR3_BASE<T>& get_translation() const { return row3(3); }
        constexpr BASEVECTOR4<T> get_column(int column) const
        {
            return {m[column], m[4 + column], m[8 + column], m[12 + column]};
        }

        constexpr void set_row(int row, const BASEVECTOR4<T>& v)
        {
            m[4 * row] = v.x;
            m[4 * row + 1] = v.y;
            m[4 * row + 2] = v.z;
            m[4 * row + 3] = v.w;
        }
        constexpr void set_column(int column, const BASEVECTOR4<T>& v)
        {
            m[column] = v.x;
            m[4 + column] = v.y;
            m[8 + column] = v.z;
            m[12 + column] = v.w;
        }
        // The fourth element of the row is always written.
        constexpr void set_right(const VECTOR3_BASE<T>& v, T w) { set_row(0, BASEVECTOR4<T>(v, w)); }
        constexpr void set_up(const VECTOR3_BASE<T>& v, T w) { set_row(1, BASEVECTOR4<T>(v, w)); }
        constexpr void set_at(const VECTOR3_BASE<T>& v, T w) { set_row(2, BASEVECTOR4<T>(v, w)); }
        constexpr void set_translation(const VECTOR3_BASE<T>& v, T w) { set_row(3, BASEVECTOR4<T>(v, w)); }

        // diag(sx, sy, sz, 1).
        static constexpr MATRIX_BASE get_scale_matrix(T sx, T sy, T sz)
        {
            const T o = T(0);
            return {sx, o, o, o, o, sy, o, o, o, o, sz, o, o, o, o, T(1)};
        }

        // Arithmetic. Every operation returns a new value.
        MATRIX_BASE operator*(const MATRIX_BASE& other) const;
        // this · diag(s, s, s, 1): scales columns 0 to 2, translation included.
        MATRIX_BASE operator*(T s) const;
        MATRIX_BASE scale(T sx, T sy, T sz) const;
        // diag(...) · this: scales rows 0 to 2, leaving the translation.
        MATRIX_BASE pre_scale(T sx, T sy, T sz) const;
        MATRIX_BASE pre_scale(T s) const;
        MATRIX_BASE pre_scale(const VECTOR3_BASE<T>& v);
        // v · this.
        BASEVECTOR4<T> operator*(const BASEVECTOR4<T>& v) const;
        // (v, 1) · this without the fourth component; nothing is divided.
        VECTOR3_BASE<T> operator*(const VECTOR3_BASE<T>& v) const;
        // (v, 0, 1) · this, first two components.
        BASEVECTOR2<T> operator*(const BASEVECTOR2<T>& v) const;
        // (v, 0) · this: rotated and scaled, not translated.
        VECTOR3_BASE<T> transform_normal(const VECTOR3_BASE<T>& v) const;
        // v · this times 1 / w (the zero vector when w is 0).
        BASEVECTOR4<T> transform(const BASEVECTOR4<T>& v) const;
        VECTOR3_BASE<T> transform_coord(const VECTOR3_BASE<T>& v) const;
        MATRIX_BASE transpose() const;
        T determinant() const;
        // The adjugate: the transposed matrix of signed cofactors.
        MATRIX_BASE cofactors() const;
        // Adjugate / determinant, with no singular check.
        MATRIX_BASE inverse() const;
        // Every element strictly within the tolerance of other's.
        bool equal(const MATRIX_BASE& other, T tolerance) const;
        // diag(1, -1, -1, 1) · (I - 2nn^T), from n's squares and doubled
        // products.
        static MATRIX_BASE get_reflection(const VECTOR3_BASE<T>& n);

        // Builders: each overwrites all 16 elements (translation row
        // (0, 0, 0, 1) where none is given), except orthogonalise.
        // The flag false stores the column-vector rotation, true its transpose.
        void set_rotation_x(T angle, bool flag);
        void set_rotation_y(T angle, bool flag);
        void set_rotation_z(T angle, bool flag);
        // Rz(z) · Rx(x) · Ry(y) of the transposed (flag true) rotations.
        void set_rotation(T x_angle, T y_angle, T z_angle);
        // Column-vector rotation about the axis as given (not normalised);
        // the flag does not change it.
        void set_rotation(const VECTOR3_BASE<T>& axis, T angle, bool flag);
        // Rows up × direction, direction × right, direction, position;
        // nothing is normalised.
        void look_at(const VECTOR3_BASE<T>& position, const VECTOR3_BASE<T>& direction, const VECTOR3_BASE<T>& up);
        // Looks along direction, turned by roll about it.
        void look_dir(const VECTOR3_BASE<T>& direction, T roll);
        // Looks from position towards target.
        void look_at(const VECTOR3_BASE<T>& position, const VECTOR3_BASE<T>& target, T roll);
        // Normalises right and up, rebuilds at = right × up; translation kept.
        void orthogonalise();
        // Element-wise a + (b - a) · t; t not clamped.
        MATRIX_BASE interpolate(const MATRIX_BASE& other, T t) const;

    private:
        const VECTOR3_BASE<T>& row3(int row) const { return *reinterpret_cast<const VECTOR3_BASE<T>*>(&m[4 * row]); }
    };

    template<class T>
    inline constexpr MATRIX_BASE<T> MATRIX_BASE<T>::IDENTITY{T(1), T(0), T(0), T(0), T(0), T(1), T(0), T(0),
                                                             T(0), T(0), T(1), T(0), T(0), T(0), T(0), T(1)};
    template<class T> inline constexpr MATRIX_BASE<T> MATRIX_BASE<T>::ZERO{};

    // A row is viewed as a BASEVECTOR4 and its first three elements as a
    // VECTOR3_BASE, so the layout must be exactly 16 elements.
    static_assert(sizeof(MATRIX_BASE<float>) == 16 * sizeof(float));
    static_assert(sizeof(MATRIX_BASE<FIXED_POINT>) == 16 * sizeof(FIXED_POINT));
    static_assert(std::is_standard_layout_v<MATRIX_BASE<float>> && std::is_trivially_copyable_v<MATRIX_BASE<float>>);
    static_assert(std::is_standard_layout_v<MATRIX_BASE<FIXED_POINT>> && std::is_trivially_copyable_v<MATRIX_BASE<FIXED_POINT>>);
}
