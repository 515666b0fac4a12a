// 4 x 4 matrix: layout and access, arithmetic with its exact fixed-point
// results, and the rotation and orientation builders, in both instances.
#include "hxlibs/hxmath/generic/matrix.h"
#include "hxlibs/hxmath/generic/quat.h"
#include "hxlibs/hxmath/tests/maths_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace hx_maths_testing;
using HXMATH::BASEVECTOR2;
using HXMATH::BASEVECTOR4;
using HXMATH::FIXED_POINT;
using HXMATH::MATRIX_BASE;
using HXMATH::QUAT_BASE;
using HXMATH::VECTOR3_BASE;

namespace
{
    template<class T>
    class MatrixTest : public testing::Test
    {
    };
    using Instances = testing::Types<float, FIXED_POINT>;
    // Each TYPED_TEST below runs once with float and once with FIXED_POINT as TypeParam. Expected
    // values must therefore hold in both, which is why exact checks use small whole numbers or
    // simple fractions and the rest take a tolerance.
    TYPED_TEST_SUITE(MatrixTest, Instances);

    template<class T>
    MATRIX_BASE<T> values(std::initializer_list<double> list)
    {
        // The matrix starts at zero and the list fills it row by row, so a short list would leave
        // zeros behind. The list must not exceed sixteen values.
        MATRIX_BASE<T> m;
        int i = 0;
        for (double value : list)
            m.m[i++] = num<T>(value);
        return m;
    }

    template<class T>
    MATRIX_BASE<T> one_to_sixteen()
    {
        // All elements differ, so a swapped row, column or index shows up. The rows are linearly
        // dependent, which makes the determinant zero and this matrix unfit for inverse checks.
        return values<T>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    }

    template<class T>
    MATRIX_BASE<T> diagonal(double a, double b, double c, double d)
    {
        return values<T>({a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d});
    }

    // ---- Layout, construction and access ----

    TYPED_TEST(MatrixTest, ConstructionAndConstants)
    {
        using T = TypeParam;
        using M = MATRIX_BASE<T>;
        EXPECT_TRUE(same_matrix(M(), diagonal<T>(0, 0, 0, 0))) << "the default is zero, not the identity";
        EXPECT_TRUE(same_matrix(M::ZERO, M()));
        EXPECT_TRUE(same_matrix(M::IDENTITY, diagonal<T>(1, 1, 1, 1)));

        const M m(num<T>(1), num<T>(2), num<T>(3), num<T>(4), num<T>(5), num<T>(6), num<T>(7), num<T>(8), num<T>(9),
                  num<T>(10), num<T>(11), num<T>(12), num<T>(13), num<T>(14), num<T>(15), num<T>(16));
        EXPECT_TRUE(same_matrix(m, one_to_sixteen<T>()));
        EXPECT_EQ(m.get_row(1), vec4<T>(5, 6, 7, 8));
        EXPECT_EQ(m.get_column(1), vec4<T>(2, 6, 10, 14));
        EXPECT_EQ(m(2, 3), num<T>(12));
        const T* elements = static_cast<const T*>(m);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(elements[i], num<T>(i + 1));
        // The named vectors are the first three elements of rows 0 to 3. Column 3 is not part of
        // them, so the 4, 8, 12 and 16 are left out.
        EXPECT_EQ(m.get_right(), vec3<T>(1, 2, 3));
        EXPECT_EQ(m.get_up(), vec3<T>(5, 6, 7));
        EXPECT_EQ(m.get_at(), vec3<T>(9, 10, 11));
        EXPECT_EQ(m.get_translation(), vec3<T>(13, 14, 15));

        // Four vectors are columns: the transpose of the row-major values.
        const M columns(vec4<T>(1, 2, 3, 4), vec4<T>(5, 6, 7, 8), vec4<T>(9, 10, 11, 12), vec4<T>(13, 14, 15, 16));
        EXPECT_TRUE(same_matrix(columns, one_to_sixteen<T>().transpose()));
        EXPECT_EQ(columns.get_row(0), vec4<T>(1, 5, 9, 13));
        EXPECT_EQ(columns.get_row(3), vec4<T>(4, 8, 12, 16));
    }

    TYPED_TEST(MatrixTest, SettersWriteWholeRowsAndColumns)
    {
        using T = TypeParam;
        using M = MATRIX_BASE<T>;
        M m;
        // The second argument fills column 3 of the row. The value 7 makes that store visible,
        // since a matrix that began at zero would look right with a forgotten 0.
        m.set_translation(vec3<T>(1, 2, 3), num<T>(7));
        EXPECT_TRUE(same_matrix(m, values<T>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 7})));
        m = M();
        m.set_right(vec3<T>(1, 2, 3), num<T>(7));
        m.set_up(vec3<T>(4, 5, 6), num<T>(8));
        m.set_at(vec3<T>(9, 9, 9), num<T>(0));
        EXPECT_TRUE(same_matrix(m, values<T>({1, 2, 3, 7, 4, 5, 6, 8, 9, 9, 9, 0, 0, 0, 0, 0})));
        m = M();
        m.set_column(1, vec4<T>(1, 2, 3, 4));
        EXPECT_TRUE(same_matrix(m, values<T>({0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0})));
        m.set_row(2, vec4<T>(5, 6, 7, 8));
        m(0, 3) = num<T>(9);
        EXPECT_TRUE(same_matrix(m, values<T>({0, 1, 0, 9, 0, 2, 0, 0, 5, 6, 7, 8, 0, 4, 0, 0})));

        EXPECT_TRUE(same_matrix(M::get_scale_matrix(num<T>(2), num<T>(3), num<T>(4)), diagonal<T>(2, 3, 4, 1)));
    }

    TYPED_TEST(MatrixTest, RowViewsSeeLaterChanges)
    {
        using T = TypeParam;
        MATRIX_BASE<T> m;
        // get_row and get_translation return references into the matrix, not copies, so both names
        // follow the stores below. They stay valid only as long as m does.
        const BASEVECTOR4<T>& row = m.get_row(2);
        const VECTOR3_BASE<T>& translation = m.get_translation();
        m(2, 0) = num<T>(9);
        m.set_translation(vec3<T>(1, 2, 3), T(1));
        EXPECT_EQ(row.x, num<T>(9));
        EXPECT_EQ(translation, vec3<T>(1, 2, 3));
    }

    // A store to an element must be seen through a row view read in the same
    // function after optimisation.
    template<class T>
    [[gnu::noinline]] T read_after_store(MATRIX_BASE<T>* m, const BASEVECTOR4<T>* row)
    {
        // row->y and m->m[1] are the same memory when row is row 0 of m. If the compiler took the
        // two types as unrelated, it could reuse before and return the old value. Keeping the
        // function out of line stops it from seeing the caller's arguments and solving the
        // question by inlining.
        const T before = row->y;
        m->m[1] = before + T(1);
        return row->y;
    }

    TYPED_TEST(MatrixTest, RowViewSurvivesTypeBasedAliasAnalysis)
    {
        using T = TypeParam;
        MATRIX_BASE<T> m = MATRIX_BASE<T>::IDENTITY;
        // Element 1 of the identity is 0, so the store writes 1 and a stale read would return 0.
        EXPECT_EQ(read_after_store(&m, &m.get_row(0)), T(1));
    }

    // ---- Arithmetic ----

    TYPED_TEST(MatrixTest, ScalingSides)
    {
        using T = TypeParam;
        const MATRIX_BASE<T> m = one_to_sixteen<T>();
        const T two = num<T>(2);
        // Multiplying by a scalar leaves column 3 alone, so row 0 turns from 1, 2, 3, 4 into 2, 4,
        // 6, 4. It equals scale, which works on columns, whereas pre_scale works on whole rows
        // including column 3. The two therefore differ in the translation row.
        EXPECT_TRUE(same_matrix(m * two, values<T>({2, 4, 6, 4, 10, 12, 14, 8, 18, 20, 22, 12, 26, 28, 30, 16})))
            << "columns 0 to 2 of every row, translation included";
        EXPECT_TRUE(same_matrix(m.scale(two, two, two), m * two));
        EXPECT_TRUE(same_matrix(m.scale(two, num<T>(3), T(1)), values<T>({2, 6, 3, 4, 10, 18, 7, 8, 18, 30, 11, 12, 26, 42, 15, 16})));
        EXPECT_TRUE(same_matrix(m.pre_scale(two, two, two), values<T>({2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 13, 14, 15, 16})))
            << "rows 0 to 2, translation row untouched";
        EXPECT_TRUE(same_matrix(m.pre_scale(two), m.pre_scale(two, two, two)));
        MATRIX_BASE<T> mutable_m = m;
        EXPECT_TRUE(same_matrix(mutable_m.pre_scale(vec3<T>(1, 2, 3)), values<T>({1, 2, 3, 4, 10, 12, 14, 16, 27, 30, 33, 36, 13, 14, 15, 16})));
    }

    TYPED_TEST(MatrixTest, ProductsFollowTheRowVectorConvention)
    {
        using T = TypeParam;
        using V = VECTOR3_BASE<T>;
        // These two matrices do not commute, which is what exposes the order of a product. An
        // identity or two translations would pass either way.
        MATRIX_BASE<T> translate = MATRIX_BASE<T>::IDENTITY;
        translate.set_translation(vec3<T>(10, 20, 30), T(1));
        MATRIX_BASE<T> turn;
        turn.set_rotation_z(num<T>(M_PI / 2), true);  // x towards y

        const V p = vec3<T>(1, 2, 3);
        EXPECT_EQ(MATRIX_BASE<T>::IDENTITY * p, p);
        EXPECT_EQ(translate * p, vec3<T>(11, 22, 33));
        EXPECT_EQ(translate.transform_normal(p), p) << "directions are not translated";
        EXPECT_EQ((translate * BASEVECTOR2<T>(num<T>(1), num<T>(2))).y, num<T>(22));
        // With w at 0 the translation row contributes nothing, so the vector comes back unchanged.
        EXPECT_EQ(translate * BASEVECTOR4<T>(p, T(0)), BASEVECTOR4<T>(p, T(0)));

        // In A · B the left factor applies first.
        EXPECT_TRUE(near3((translate * turn) * V::ZERO, -20, 10, 30, 1e-5));
        EXPECT_TRUE(near3((turn * translate) * V::XAXIS, 10, 21, 30, 1e-5));
        // Element (r, c) of a matrix times its transpose is the dot product of rows r and c, so
        // (0, 0) is 1 + 4 + 9 + 16 = 30.
        const MATRIX_BASE<T> product = one_to_sixteen<T>() * one_to_sixteen<T>().transpose();
        EXPECT_EQ(product(0, 0), num<T>(30));
        EXPECT_EQ(product(1, 2), num<T>(5 * 9 + 6 * 10 + 7 * 11 + 8 * 12));
    }

    TYPED_TEST(MatrixTest, HomogeneousDivision)
    {
        using T = TypeParam;
        MATRIX_BASE<T> m = MATRIX_BASE<T>::IDENTITY;
        // The product (2, 4, 6, 2) has w = 2, and dividing by it gives (1, 2, 3, 1).
        // transform_coord supplies w = 1 itself and reaches the same point.
        m(3, 3) = num<T>(2);
        EXPECT_EQ(m.transform(vec4<T>(2, 4, 6, 1)), vec4<T>(1, 2, 3, 1));
        EXPECT_EQ(m.transform_coord(vec3<T>(2, 4, 6)), vec3<T>(1, 2, 3));

        // Column 3 that makes r.w zero: zero vectors, and the plain product
        // stays undivided.
        MATRIX_BASE<T> flat = MATRIX_BASE<T>::IDENTITY;
        flat(3, 3) = T(0);
        EXPECT_EQ(flat.transform(vec4<T>(2, 4, 6, 1)), BASEVECTOR4<T>::ZERO);
        EXPECT_EQ(flat.transform_coord(vec3<T>(2, 4, 6)), VECTOR3_BASE<T>::ZERO);
        EXPECT_EQ(flat * vec3<T>(2, 4, 6), vec3<T>(2, 4, 6));
    }

    TYPED_TEST(MatrixTest, DeterminantCofactorsAndReflections)
    {
        using T = TypeParam;
        const MATRIX_BASE<T> d = diagonal<T>(2, 3, 4, 5);
        EXPECT_EQ(d.determinant(), num<T>(120));
        // Each diagonal cofactor is the product of the other three entries: 3 * 4 * 5 = 60, 2 * 4
        // * 5 = 40, 2 * 3 * 5 = 30 and 2 * 3 * 4 = 24.
        EXPECT_TRUE(same_matrix(d.cofactors(), diagonal<T>(60, 40, 30, 24)));
        EXPECT_EQ(one_to_sixteen<T>().determinant(), T(0));

        MATRIX_BASE<T> shear = MATRIX_BASE<T>::IDENTITY;
        // The single off-diagonal entry shows that cofactors() returns its matrix already
        // transposed: the -1 lands at (0, 1), where the inverse needs it. A diagonal matrix could
        // not tell the difference. With a determinant of 1 the inverse equals the cofactors.
        shear(0, 1) = T(1);
        MATRIX_BASE<T> unshear = MATRIX_BASE<T>::IDENTITY;
        unshear(0, 1) = num<T>(-1);
        EXPECT_TRUE(same_matrix(shear.cofactors(), unshear));
        EXPECT_TRUE(same_matrix(shear.inverse(), unshear));

        // Expanding along column 3 gives 25 from the entry at (3, 3) and 2 * -1 from the one at
        // (1, 3), hence 23. Terms of both signs take part, unlike in the diagonal case.
        const MATRIX_BASE<T> general = values<T>({2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 4, 0, 1, 0, 0, 1});
        EXPECT_EQ(general.determinant(), num<T>(23));

        const struct
        {
            VECTOR3_BASE<T> n;
            MATRIX_BASE<T> expected;
        } reflections[] = {
            {vec3<T>(1, 0, 0), diagonal<T>(-1, -1, -1, 1)},
            {vec3<T>(0, 1, 0), diagonal<T>(1, 1, -1, 1)},
            {vec3<T>(0, 0, 1), diagonal<T>(1, -1, 1, 1)},
            {vec3<T>(1, 2, 3), values<T>({12, -4, -6, 0, 4, -6, 12, 0, 6, 12, 4, 0, 0, 0, 0, 1})},
        };
        for (const auto& c : reflections)
            EXPECT_TRUE(same_matrix(MATRIX_BASE<T>::get_reflection(c.n), c.expected)) << testing::PrintToString(c.n);
    }

    TYPED_TEST(MatrixTest, EqualIsStrict)
    {
        using T = TypeParam;
        const MATRIX_BASE<T> m = one_to_sixteen<T>();
        // A matrix equals itself only under a positive tolerance because the comparison is strict.
        // The smallest positive step in fixed point is raw 1.
        const T smallest = std::is_same_v<T, float> ? T(1e-30f) : T(raw(1));
        EXPECT_TRUE(m.equal(m, smallest));
        EXPECT_FALSE(m.equal(m, T(0)));
        MATRIX_BASE<T> off = m;
        off(3, 3) = off(3, 3) + T(1);
        EXPECT_FALSE(m.equal(off, T(1))) << "a difference equal to the tolerance fails";
        EXPECT_TRUE(m.equal(off, num<T>(1.5)));
        // One was added before, so subtracting two leaves the element one below the original. A
        // comparison without the absolute value would accept a difference of one sign, however
        // large.
        off(3, 3) = off(3, 3) - num<T>(2);
        EXPECT_FALSE(m.equal(off, T(1))) << "the magnitude of a negative difference";
    }

    TEST(MatrixFloat, InverseValues)
    {
        const MATRIX_BASE<float> inverse = diagonal<float>(2, 3, 4, 5).inverse();
        // The last entry is 24/120, but it comes out as 0.20000002 and not 0.2, because the
        // cofactor is multiplied by an already rounded reciprocal of the determinant. Dividing
        // each cofactor directly would change these bits.
        EXPECT_TRUE(same_matrix(inverse, MATRIX_BASE<float>(0.5f, 0, 0, 0, 0, 0.33333334f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.20000002f)));

        // The determinant is 0, so its reciprocal is infinity. Only the cofactor at (2, 2),
        // element 10, is nonzero and becomes infinity; the others are 0 times infinity, which is
        // NaN.
        const MATRIX_BASE<float> singular = diagonal<float>(1, 1, 0, 1).inverse();
        for (int i = 0; i < 16; ++i)
        {
            if (i == 10)
                EXPECT_EQ(singular.m[i], std::numeric_limits<float>::infinity());
            else
                EXPECT_TRUE(std::isnan(singular.m[i])) << i;
        }
    }

    TEST(MatrixFloat, RandomMatrixTimesItsInverseIsTheIdentity)
    {
        std::mt19937 random(103);
        std::uniform_real_distribution<float> pick(-3, 3);
        for (int n = 0; n < 100; ++n)
        {
            MATRIX_BASE<float> m;
            for (float& e : m.m)
                e = pick(random);
            // Rounding errors grow as the determinant nears zero, so matrices close to singular
            // are skipped to keep the 1e-4 tolerance meaningful.
            if (std::fabs(m.determinant()) < 0.5f)
                continue;
            EXPECT_TRUE((m * m.inverse()).equal(MATRIX_BASE<float>::IDENTITY, 1e-4f)) << testing::PrintToString(m);
            EXPECT_TRUE((m.inverse() * m).equal(MATRIX_BASE<float>::IDENTITY, 1e-4f));
        }
    }

    TEST(MatrixFixed, InverseValues)
    {
        using M = MATRIX_BASE<FIXED_POINT>;
        // The fixed-point reciprocal of 120 is 0x222223, slightly too large, and each cofactor
        // multiplies that excess. 60 * 0x222223 is 0x08000034 instead of 0x08000000, and 24 *
        // 0x222223 is 0x03333348. A change in the division's last bit therefore shows up here too.
        EXPECT_TRUE(same_matrix(diagonal<FIXED_POINT>(2, 3, 4, 5).inverse(),
                                M(raw(0x08000034), raw(0), raw(0), raw(0), raw(0), raw(0x05555578), raw(0), raw(0),
                                  raw(0), raw(0), raw(0x0400001A), raw(0), raw(0), raw(0), raw(0), raw(0x03333348))));
        // A zero determinant divides into raw -1: the adjugate shifted down
        // 28 bits with its sign flipped.
        M expected;
        expected(2, 2) = raw(-1);
        EXPECT_TRUE(same_matrix(diagonal<FIXED_POINT>(1, 1, 0, 1).inverse(), expected));
    }

    // ---- Rotations and orientation ----

    TEST(MatrixFloat, AxisRotationsAndTheirFlag)
    {
        using M = MATRIX_BASE<float>;
        const float c = std::cos(0.5f);
        const float s = std::sin(0.5f);
        // Starting with a translation in place shows that the setter rewrites all sixteen
        // elements. With the flag true the sine stands at (0, 1), which turns row vectors from x
        // towards y; false gives the transpose.
        M m = M::IDENTITY;
        m.set_translation(VECTOR3_BASE<float>(1, 2, 3), 1);
        m.set_rotation_z(0.5f, true);
        EXPECT_TRUE(same_matrix(m, M(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1))) << "translation gone";
        m.set_rotation_z(0.5f, false);
        EXPECT_TRUE(same_matrix(m, M(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)));
        m.set_rotation_x(0.5f, true);
        EXPECT_TRUE(same_matrix(m, M(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1)));
        m.set_rotation_y(0.5f, true);
        EXPECT_TRUE(same_matrix(m, M(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1)));
    }

    TEST(MatrixFixed, RotationByZeroIsNotQuiteTheIdentity)
    {
        using M = MATRIX_BASE<FIXED_POINT>;
        const FIXED_POINT o;
        const FIXED_POINT l = FIXED_POINT::ONE;
        // These are the results of sin_cos for zero, a cosine of ONE plus one raw unit and a sine
        // of raw 2, stored without correction. Code that compares such a matrix with IDENTITY
        // needs a tolerance.
        const FIXED_POINT c = raw(0x10000001);
        M m;
        m.set_rotation_x(o, false);
        EXPECT_TRUE(same_matrix(m, M(l, o, o, o, o, c, raw(-2), o, o, raw(2), c, o, o, o, o, l)));
        m.set_rotation_x(o, true);
        EXPECT_TRUE(same_matrix(m, M(l, o, o, o, o, c, raw(2), o, o, raw(-2), c, o, o, o, o, l)));
    }

    TYPED_TEST(MatrixTest, RotationBuilders)
    {
        using T = TypeParam;
        using M = MATRIX_BASE<T>;
        const T a = num<T>(0.3);
        const T b = num<T>(0.7);
        const T c = num<T>(-1.1);

        // Three angles: Rz(c) · Rx(a) · Ry(b) of the transposed rotations.
        M angles;
        angles.set_rotation(a, b, c);
        M rx, ry, rz;
        rx.set_rotation_x(a, true);
        ry.set_rotation_y(b, true);
        rz.set_rotation_z(c, true);
        // The z rotation applies first, then x, then y. Since it leaves the z axis alone, c cannot
        // affect the at row, as the check of row 2 confirms. The comparison takes a tolerance
        // because rounding differs between the direct build and the two products.
        EXPECT_TRUE(angles.equal(rz * rx * ry, num<T>(1e-6)));
        EXPECT_TRUE(near4(angles.get_row(0), 0.177262, -0.851403, -0.493651, 0, 1e-6));
        EXPECT_TRUE(near4(angles.get_row(2), std::cos(0.3) * std::sin(0.7), -std::sin(0.3), std::cos(0.3) * std::cos(0.7), 0, 1e-6))
            << "the at row depends on the x and y angles only";

        // About an axis: the column-vector form, whatever the flag.
        M about_x;
        rx.set_rotation_x(b, false);
        about_x.set_rotation(VECTOR3_BASE<T>::XAXIS, b, true);
        EXPECT_TRUE(same_matrix(about_x, rx));
        about_x.set_rotation(VECTOR3_BASE<T>::XAXIS, b, false);
        EXPECT_TRUE(same_matrix(about_x, rx));
        M about_zero;
        // A zero axis is accepted: the terms built from its components vanish, leaving the cosine
        // of 0.7, about 0.765, three times on the diagonal. The result is a uniform shrink, not a
        // rotation.
        about_zero.set_rotation(VECTOR3_BASE<T>::ZERO, b, false);
        EXPECT_TRUE(near_matrix(about_zero, {std::cos(0.7), 0, 0, 0, 0, std::cos(0.7), 0, 0, 0, 0, std::cos(0.7), 0, 0, 0, 0, 1}, 1e-6));

        // Angles and a position: Rx(-a) · Ry(-b) · Rz(-c), then the translation.
        const M built(VECTOR3_BASE<T>(a, b, c), vec3<T>(1, 2, 3));
        rx.set_rotation_x(a, false);
        ry.set_rotation_y(b, false);
        rz.set_rotation_z(c, false);
        // The check is exact, so the constructor must match the rounding of these two products as
        // well as their order.
        M expected = rx * ry * rz;
        expected.set_translation(vec3<T>(1, 2, 3), T(1));
        EXPECT_TRUE(same_matrix(built, expected));
    }

    TYPED_TEST(MatrixTest, FromQuaternions)
    {
        using T = TypeParam;
        using M = MATRIX_BASE<T>;
        const double theta = 0.8;
        // A unit quaternion holds the sine and cosine of half the angle, so 0.4 goes in and the
        // matrix turns by 0.8.
        const M turn(quat<T>(0, 0, std::sin(theta / 2), std::cos(theta / 2)));
        EXPECT_TRUE(near4(turn.get_row(0), std::cos(theta), std::sin(theta), 0, 0, 1e-6)) << "x turns towards y";
        EXPECT_TRUE(same_matrix(M(QUAT_BASE<T>::IDENTITY), M::IDENTITY));
        EXPECT_TRUE(same_matrix(M(quat<T>(0, 0, 0, 2)), M::IDENTITY)) << "w enters only with x, y and z";

        M m = one_to_sixteen<T>();
        m = QUAT_BASE<T>::IDENTITY;
        EXPECT_TRUE(same_matrix(m, M::IDENTITY)) << "translation row reset";

        const M placed(QUAT_BASE<T>::IDENTITY, vec3<T>(4, 5, 6));
        EXPECT_EQ(placed.get_row(3), vec4<T>(4, 5, 6, 1));
        EXPECT_EQ(placed.get_row(0), vec4<T>(1, 0, 0, 0));
    }

    TYPED_TEST(MatrixTest, LookAtBuildsAnUnnormalisedFrame)
    {
        using T = TypeParam;
        MATRIX_BASE<T> m = one_to_sixteen<T>();
        // The second argument is the at row itself, not a target. The right row is up x at: its
        // first element is 1 * 0.9 - 0.2 * -0.2 = 0.94. The up row is at x right, so its first
        // element is 0.064 + 0.027 = 0.091. Nothing is scaled to unit length.
        m.look_at(vec3<T>(1, 2, 3), vec3<T>(0.3, -0.2, 0.9), vec3<T>(0.1, 1, 0.2));
        EXPECT_TRUE(near_matrix(m, {0.94, -0.03, -0.32, 0, 0.091, 0.942, 0.179, 0, 0.3, -0.2, 0.9, 0, 1, 2, 3, 1}, 1e-6));
    }

    TYPED_TEST(MatrixTest, LookAlongADirection)
    {
        using T = TypeParam;
        MATRIX_BASE<T> m;
        m.look_dir(vec3<T>(1, 0, 0), T(0));
        EXPECT_TRUE(near3(m.get_at(), 1, 0, 0, 1e-6));
        EXPECT_TRUE(near3(m.get_right(), 0, 0, -1, 1e-6));
        m.look_dir(vec3<T>(0, 0, 1), num<T>(0.4));
        EXPECT_TRUE(near4(m.get_row(0), std::cos(0.4), std::sin(0.4), 0, 0, 1e-6)) << "roll turns right towards up";

        // This direction already has length one, 0.2304 + 0.36 + 0.4096 = 1, so the at row can be
        // compared with it directly.
        const VECTOR3_BASE<T> d = vec3<T>(0.48, 0.6, -0.64);
        m.look_dir(d, num<T>(0.3));
        EXPECT_TRUE(near3(m.get_at(), 0.48, 0.6, -0.64, 1e-6));
        EXPECT_TRUE(near4(m.get_row(3), 0, 0, 0, 1, 0));

        // This overload takes an eye, a target and a roll. The target lies three units along d, so
        // the at row equals d only if the difference is normalised.
        m.look_at(vec3<T>(1, 1, 1), vec3<T>(1, 1, 1) + d * num<T>(3), T(0));
        EXPECT_TRUE(near3(m.get_at(), 0.48, 0.6, -0.64, 1e-6)) << "the direction is normalised";
        EXPECT_NEAR(double(m.get_right().y), 0, 1e-7) << "with no roll the right row stays level";
        EXPECT_TRUE(near4(m.get_row(3), 1, 1, 1, 1, 0));
    }

    TEST(MatrixFloat, VerticalAndZeroDirections)
    {
        // -0 for d.z: atan2(0, -0) is pi, and the y angle pi - pi about 0.
        using M = MATRIX_BASE<float>;
        M m;
        m.look_dir(VECTOR3_BASE<float>(0, 0, 0), 0);
        EXPECT_TRUE(near_matrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-6));
        m.look_dir(VECTOR3_BASE<float>(0, 1, 0), 0);
        EXPECT_TRUE(near_matrix(m, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, 1e-6));
        // Equal eye and target give a zero direction, which ends in the same frame as look_dir
        // with zero; the translation row still receives the eye.
        m.look_at(VECTOR3_BASE<float>(4, 5, 6), VECTOR3_BASE<float>(4, 5, 6), 0);
        EXPECT_TRUE(near_matrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}, 1e-6));
    }

    TEST(MatrixFixed, VerticalAndZeroDirections)
    {
        // No -0 in fixed point: atan2(0, 0) is 0 and the y angle pi.
        using M = MATRIX_BASE<FIXED_POINT>;
        M m;
        m.look_dir(VECTOR3_BASE<FIXED_POINT>::ZERO, FIXED_POINT());
        // The half turn about y reverses the right and at rows, so a zero direction looks along -z
        // here and along +z in the float instance. Code shared by both must not rely on the frame
        // built from a zero direction.
        EXPECT_TRUE(near_matrix(m, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, 1e-6));
        m.look_dir(VECTOR3_BASE<FIXED_POINT>::YAXIS, FIXED_POINT());
        EXPECT_TRUE(near_matrix(m, {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, 1e-6));
        m.look_at(vec3<FIXED_POINT>(4, 5, 6), vec3<FIXED_POINT>(4, 5, 6), FIXED_POINT());
        EXPECT_TRUE(near_matrix(m, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 4, 5, 6, 1}, 1e-6));
    }

    TYPED_TEST(MatrixTest, OrthogonaliseAndInterpolate)
    {
        using T = TypeParam;
        MATRIX_BASE<T> m = values<T>({2, 0, 0, 5, 1, 1, 0, 5, 7, 7, 7, 5, 1, 2, 3, 4});
        m.orthogonalise();
        // Rows 0 and 1 are normalised separately, and row 2 is replaced by their cross product, so
        // its sevens have no influence. The up row keeps its 45 degree angle to the right row,
        // which gives the at row a length of 0.7071. Column 3 of these rows is cleared, while row
        // 3 is left as it was.
        EXPECT_TRUE(near_matrix(m, {1, 0, 0, 0, 0.7071068, 0.7071068, 0, 0, 0, 0, 0.7071068, 0, 1, 2, 3, 4}, 1e-6));

        // A zero row stays zero and makes the at row zero.
        MATRIX_BASE<T> flat = values<T>({0, 0, 0, 0, 0, 3, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1});
        flat.orthogonalise();
        EXPECT_TRUE(near_matrix(flat, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1e-8));
        EXPECT_EQ(flat.get_right(), VECTOR3_BASE<T>::ZERO);
        EXPECT_EQ(flat.get_at(), VECTOR3_BASE<T>::ZERO);

        // The result runs from the matrix itself at t = 0 to the argument at t = 1. Starting from
        // zero, t = 2 therefore doubles every element of a.
        EXPECT_TRUE(same_matrix(MATRIX_BASE<T>::IDENTITY.interpolate(MATRIX_BASE<T>::ZERO, num<T>(0.5)), diagonal<T>(0.5, 0.5, 0.5, 0.5)));
        const MATRIX_BASE<T> a = one_to_sixteen<T>();
        EXPECT_TRUE(same_matrix(a.interpolate(MATRIX_BASE<T>::ZERO, T(0)), a));
        EXPECT_TRUE(same_matrix(MATRIX_BASE<T>::ZERO.interpolate(a, num<T>(2)),
                                values<T>({2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32})))
            << "every element, translation and column 3 included; t not clamped";
    }

    TEST(MatrixInstances, AgreeOnRandomAngles)
    {
        std::mt19937 random(104);
        std::uniform_real_distribution<float> pick(-3.1f, 3.1f);
        for (int i = 0; i < 200; ++i)
        {
            // Separate declarators are evaluated in order, so a, b and c take consecutive draws.
            // As arguments of one call their order would be unspecified.
            const float a = pick(random), b = pick(random), c = pick(random);
            MATRIX_BASE<float> f;
            f.set_rotation(a, b, c);
            MATRIX_BASE<FIXED_POINT> x;
            // Both instances start from the same floats. The tolerance has to cover
            // single-precision rounding on one side and the few raw units of CORDIC error on the
            // other, each well below 1e-6.
            x.set_rotation(FIXED_POINT(a), FIXED_POINT(b), FIXED_POINT(c));
            for (int e = 0; e < 16; ++e)
                EXPECT_NEAR(double(x.m[e]), f.m[e], 1e-6) << a << " " << b << " " << c << " element " << e;
        }
    }
}
