// Three-component vector: one typed suite over the float, 32-bit and
// fixed-point instances, then the places where the instances differ.
#include "hxlibs/hxmath/generic/vector3.h"
#include "hxlibs/hxmath/tests/maths_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace hx_maths_testing;
using HXMATH::FIXED_POINT;
using HXMATH::VECTOR3_BASE;

namespace
{
    // The fixture is empty because it carries nothing but the component type, which reaches each
    // typed test as TypeParam. A typed body has to hold for float, int32_t and FIXED_POINT alike,
    // so checks that need fractions sit behind if constexpr, and rules special to one instance
    // have their own plain tests below.
    template<class T>
    class Vector3Test : public testing::Test
    {
    };
    using Instances = testing::Types<float, int32_t, FIXED_POINT>;
    TYPED_TEST_SUITE(Vector3Test, Instances);

    TYPED_TEST(Vector3Test, CrossProductIsRightHanded)
    {
        using V = VECTOR3_BASE<TypeParam>;
        // The first three rows go round the cycle x, y, z. Swapping the operands flips the sign,
        // and parallel operands give zero. In float, -ZAXIS holds -0 in x and y, which still
        // compares equal to 0.
        const struct
        {
            V a, b, expected;
        } cases[] = {
            {V::XAXIS, V::YAXIS, V::ZAXIS},
            {V::YAXIS, V::ZAXIS, V::XAXIS},
            {V::ZAXIS, V::XAXIS, V::YAXIS},
            {V::YAXIS, V::XAXIS, -V::ZAXIS},
            {V::XAXIS, V::XAXIS, V::ZERO},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.a | c.b, c.expected) << testing::PrintToString(c.a) << " | " << testing::PrintToString(c.b);
    }

    TYPED_TEST(Vector3Test, NormalOfATriangleFollowsTheWinding)
    {
        using V = VECTOR3_BASE<TypeParam>;
        // The edges are unit axes at right angles, so the expected normals are exact in all three
        // instances. From ZERO, the edges X and Y give X | Y = Z, and swapping the last two
        // corners gives -Z. Collinear and coincident corners span no area, and the answer is then
        // the zero vector, not NaN.
        const struct
        {
            const char* what;
            V a, b, c, expected;
        } cases[] = {
            {"counter-clockwise", V::ZERO, V::XAXIS, V::YAXIS, V::ZAXIS},
            {"swapped", V::ZERO, V::YAXIS, V::XAXIS, -V::ZAXIS},
            {"collinear", V::ZERO, V::ONE, V::ONE * num<TypeParam>(2), V::ZERO},
            {"coincident", V::ONE, V::ONE, V::ONE, V::ZERO},
        };
        for (const auto& c : cases)
            EXPECT_EQ(V::normal(c.a, c.b, c.c), c.expected) << c.what;
    }

    TYPED_TEST(Vector3Test, ExactZeroNormalsAndLengths)
    {
        using V = VECTOR3_BASE<TypeParam>;
        EXPECT_EQ(V::ZERO.normal(), V::ZERO);
        EXPECT_EQ(V::YAXIS.normal(), V::YAXIS);
        EXPECT_EQ((-V::ZAXIS).normal(), -V::ZAXIS);
        // The inputs have whole roots, so exact equality works for each type: 9 + 16 = 25, root 5.
        EXPECT_EQ(vec3<TypeParam>(3, 4, 0).magnitude(), num<TypeParam>(5));
        // The 2D length takes x and z and leaves out y. With y in the sum it would be 9 + 10000 +
        // 16 = 10025.
        EXPECT_EQ(vec3<TypeParam>(3, 100, 4).magnitude_2d(), num<TypeParam>(5));
        EXPECT_EQ(vec3<TypeParam>(1, 2, 3).magnitude_sq(), num<TypeParam>(14));
        EXPECT_EQ(vec3<TypeParam>(4, 6, 3).distance_sq(vec3<TypeParam>(1, 2, 3)), num<TypeParam>(25));
    }

    TYPED_TEST(Vector3Test, AlmostEqualComparesSquaredDifferencesStrictly)
    {
        using T = TypeParam;
        const VECTOR3_BASE<T> base = vec3<T>(1, 2, 3);
        // The difference here is 0, and 0 < 0 is false, so a vector is not almost equal even to
        // itself at tolerance 0. The next check shows that the tolerance itself is not squared: -1
        // squared would be 1 and would pass.
        EXPECT_FALSE(base.almost_equal(base, num<T>(0))) << "a tolerance of 0 is never met";
        EXPECT_FALSE(base.almost_equal(base, num<T>(-1)));
        if constexpr (std::is_same_v<T, int32_t>)
        {
            EXPECT_TRUE(base.almost_equal(vec3<T>(1, 5, 3), 10)) << "3 squared is below 10";
            EXPECT_FALSE(base.almost_equal(vec3<T>(1, 2, 7), 10)) << "4 squared is not";
            EXPECT_FALSE(base.almost_equal(vec3<T>(1, 2, 6), 9)) << "strict: 9 is not below 9";
        }
        else
        {
            // The caller passes a limit for the square, not for the distance: 0.05 gives 0.0025,
            // below 0.01, while 0.2 gives 0.04. One component differs per check, so these lines do
            // not tell a limit per component from a limit on the sum.
            EXPECT_TRUE(base.almost_equal(vec3<T>(1.05, 2, 3), num<T>(0.01))) << "0.05 squared is below 0.01";
            EXPECT_FALSE(base.almost_equal(vec3<T>(1, 2, 3.2), num<T>(0.01))) << "0.2 squared is not";
            EXPECT_FALSE(base.almost_equal(vec3<T>(1, 3, 3), num<T>(1))) << "strict: 1 is not below 1";
        }
    }

    TYPED_TEST(Vector3Test, OrderingIsLexicographic)
    {
        using T = TypeParam;
        // The first component that differs decides. In (1, 2, 9) < (1, 3, 0) that is y, so the
        // larger z on the left has no say, and equal vectors are not less than each other.
        const struct
        {
            VECTOR3_BASE<T> a, b;
            bool less;
        } cases[] = {
            {vec3<T>(1, 5, 5), vec3<T>(2, 0, 0), true},
            {vec3<T>(2, 0, 0), vec3<T>(1, 5, 5), false},
            {vec3<T>(1, 2, 3), vec3<T>(1, 2, 3), false},
            {vec3<T>(1, 2, 3), vec3<T>(1, 2, 4), true},
            {vec3<T>(1, 2, 9), vec3<T>(1, 3, 0), true},
            {vec3<T>(-1, 0, 0), vec3<T>(0, -9, -9), true},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.a < c.b, c.less) << testing::PrintToString(c.a) << " < " << testing::PrintToString(c.b);
    }

    TYPED_TEST(Vector3Test, InterpolationExtrapolatesAndProjectionRemovesTheNormalPart)
    {
        using T = TypeParam;
        using V = VECTOR3_BASE<T>;
        const V from = V::ZERO;
        const V to = vec3<T>(2, 4, 6);
        EXPECT_EQ(from.interpolate(to, num<T>(0)), from);
        EXPECT_EQ(from.interpolate(to, num<T>(1)), to);
        // The factor is not clamped: 0 + (2, 4, 6) · 2 = (4, 8, 12). Callers that want to stay
        // between the end points must limit it themselves.
        EXPECT_EQ(from.interpolate(to, num<T>(2)), vec3<T>(4, 8, 12));
        // A 32-bit integer has no 0.5, so the halfway point is checked for the other two
        // instances.
        if constexpr (!std::is_same_v<T, int32_t>)
        {
            EXPECT_EQ(from.interpolate(to, num<T>(0.5)), vec3<T>(1, 2, 3));
        }

        EXPECT_EQ(vec3<T>(1, 2, 3).project(V::YAXIS), vec3<T>(1, 0, 3));
        // The projection subtracts n · (v · n) without dividing by the squared length of n. With n
        // = (0, 2, 0) the dot product is 4 and y becomes 2 - 2 · 4 = -6, so callers must pass a
        // unit normal to land on the plane.
        EXPECT_EQ(vec3<T>(1, 2, 3).project(V::YAXIS * num<T>(2)), vec3<T>(1, -6, 3)) << "n is not normalised";
    }

    TYPED_TEST(Vector3Test, ArithmeticAndAccess)
    {
        using T = TypeParam;
        using V = VECTOR3_BASE<T>;
        V v = vec3<T>(2, 3, 4);
        // Between two vectors * is the dot product, 10 + 18 + 28 = 56. The product per component
        // is scale.
        EXPECT_EQ(v * vec3<T>(5, 6, 7), num<T>(56));
        EXPECT_EQ(v.scale(vec3<T>(5, 6, -7)), vec3<T>(10, 18, -28));
        EXPECT_EQ(v + V::ONE, vec3<T>(3, 4, 5));
        EXPECT_EQ(v - V::ONE, vec3<T>(1, 2, 3));
        EXPECT_EQ(v * num<T>(3), vec3<T>(6, 9, 12));
        // For int32_t 3 / 2 truncates to 1, and the expected 1.5 has to turn into 1 as well, which
        // lets one line serve all three types.
        EXPECT_EQ(v / num<T>(2), vec3<T>(1, 1.5, 2));
        EXPECT_EQ(v / vec3<T>(2, 3, 4), V::ONE);
        EXPECT_EQ(vec3<T>(-1, 2, -3).abs(), vec3<T>(1, 2, 3));
        EXPECT_EQ(V(HXMATH::BASEVECTOR2<T>(num<T>(7), num<T>(8)), num<T>(9)), vec3<T>(7, 8, 9));

        // The compound operators build on each other: (2, 3, 4) becomes (3, 4, 5), then (2, 4, 5),
        // then (4, 8, 10). Reordering these lines changes the values expected further down.
        v += V::ONE;
        v -= V::XAXIS;
        v *= num<T>(2);
        EXPECT_EQ(v, vec3<T>(4, 8, 10));
        v /= num<T>(2);
        EXPECT_EQ(v, vec3<T>(2, 4, 5));

        v.set(1, num<T>(9));
        EXPECT_EQ(v[0], num<T>(2));
        EXPECT_EQ(v[1], num<T>(9));
        EXPECT_EQ(v[2], num<T>(5));
    }

    TEST(Vector3Float, NormalTable)
    {
        using V = VECTOR3_BASE<float>;
        const float inf = std::numeric_limits<float>::infinity();
        // The squared length decides each row. 1e-30 squared underflows to 0, so the input counts
        // as zero length and is handed back. 1e-19 squared is about 1e-38, still above 0, and
        // normalises to 1. 1e20 squared overflows to infinity, and 1e20 / infinity is 0. An
        // infinite component gives infinity / infinity, which is NaN, while its zero neighbours
        // stay 0.
        const struct
        {
            const char* what;
            V in;
            V expected;
        } cases[] = {
            {"3-4-5", {3, 4, 0}, {0.6f, 0.8f, 0}},
            {"underflowing squares: unchanged", {1e-30f, 0, 0}, {1e-30f, 0, 0}},
            {"just above underflow", {1e-19f, 0, 0}, {1, 0, 0}},
            {"overflowing squares: zeros", {1e20f, 0, 0}, {0, 0, 0}},
            {"infinite component", {inf, 0, 0}, {std::nanf(""), 0, 0}},
        };
        for (const auto& c : cases)
        {
            const V got = c.in.normal();
            for (int i = 0; i < 3; ++i)
            {
                // NaN fails every comparison, EXPECT_NEAR included, so an expected NaN needs its
                // own branch.
                if (std::isnan(c.expected[i]))
                    EXPECT_TRUE(std::isnan(got[i])) << c.what;
                else
                    EXPECT_NEAR(got[i], c.expected[i], 1e-7f) << c.what << " component " << i;
            }
        }

        // A zero vector comes back as a copy, signs of its zeros included.
        const V negative_zero = V(0, -0.0f, 0).normal();
        // -0 == 0 holds, so the sign can be checked through the bits alone.
        EXPECT_EQ(bits(negative_zero.y), bits(-0.0f));
        // One NaN makes the length NaN, and dividing by it spoils the other two components as
        // well, even the 0.
        const V nan = V(std::nanf(""), 1, 0).normal();
        EXPECT_TRUE(std::isnan(nan.x) && std::isnan(nan.y) && std::isnan(nan.z));
    }

    TEST(Vector3Float, OrderingAndComparisonWithNotANumber)
    {
        using V = VECTOR3_BASE<float>;
        const float nan = std::nanf("");
        EXPECT_FALSE(V(nan, 0, 0) < V(1, 0, 0));
        EXPECT_FALSE(V(1, 0, 0) < V(nan, 0, 0));
        EXPECT_FALSE(V(0, nan, 0) < V(0, 1, -1)) << "later components are not looked at";
        // On z alone the answer would be true, since -1 is below 0. False therefore shows that the
        // unordered y ended the comparison. As neither side is less, vectors with NaN are unfit as
        // keys of a sorted container.
        EXPECT_FALSE(V(0, 1, -1) < V(0, nan, 0));
        EXPECT_FALSE(V(nan, 0, 0) == V(nan, 0, 0));
        EXPECT_TRUE(V(0, 0, 0) == V(-0.0f, 0, -0.0f));
        EXPECT_FALSE(V(nan, 0, 0).almost_equal(V(nan, 0, 0), 1.0f));
    }

    TEST(Vector3Float, AbsAndDivisionFollowIeee)
    {
        using V = VECTOR3_BASE<float>;
        // A component is negated when it compares below 0. Neither -0 nor NaN does, so both pass
        // through unchanged.
        const V a = V(-1, -0.0f, std::nanf("")).abs();
        EXPECT_EQ(a.x, 1);
        EXPECT_EQ(bits(a.y), bits(-0.0f)) << "-0 does not compare below 0";
        EXPECT_TRUE(std::isnan(a.z));

        const V q = V(1, 0, -1) / 0.0f;
        EXPECT_EQ(q.x, std::numeric_limits<float>::infinity());
        EXPECT_TRUE(std::isnan(q.y));
        EXPECT_EQ(q.z, -std::numeric_limits<float>::infinity());
    }

    TEST(Vector3Long, NormalKeepsOnlyUnitAxes)
    {
        using V = VECTOR3_BASE<int32_t>;
        // The root is not truncated before use: (1, 1, 0) has magnitude 1, yet its normal is zero.
        // Even (0, 0, 5), which lies on an axis, comes back as zeros, in line with a factor 1/5
        // that truncates to 0. Callers cannot use this instance to get a direction from a longer
        // vector.
        const struct
        {
            V in;
            V expected;
        } cases[] = {
            {{3, 4, 0}, {0, 0, 0}},
            {{0, -1, 0}, {0, -1, 0}},
            {{1, 1, 0}, {0, 0, 0}},
            {{0, 0, 5}, {0, 0, 0}},
            {{0, 0, 0}, {0, 0, 0}},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.in.normal(), c.expected) << testing::PrintToString(c.in);
        EXPECT_EQ(V::normal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), V(0, 0, 1));
    }

    TEST(Vector3Long, ArithmeticWrapsAndDivisionNeverTraps)
    {
        using V = VECTOR3_BASE<int32_t>;
        // Signed overflow is undefined in C++, so the operators have to wrap by their own means.
        // 65536 · 65536 is 2^32, which leaves 0, while 3 · 65536 = 196608 still fits. Negating
        // INT32_MIN gives 2^31, which wraps back to INT32_MIN.
        EXPECT_EQ(V(INT32_MAX, 0, 0) + V(1, 0, 0), V(INT32_MIN, 0, 0));
        EXPECT_EQ(V(INT32_MIN, 0, 0) - V(1, 0, 0), V(INT32_MAX, 0, 0));
        EXPECT_EQ(V(65536, 3, 0) * 65536, V(0, 196608, 0));
        EXPECT_EQ(-V(INT32_MIN, 1, 0), V(INT32_MIN, -1, 0));
        EXPECT_EQ(V(INT32_MIN, -5, 0).abs(), V(INT32_MIN, 5, 0));
        EXPECT_EQ(V(-7, 7, 3) / 2, V(-3, 3, 1)) << "truncation toward zero";

        // Defined answers where the hardware traps.
        EXPECT_EQ(V(5, -5, 0) / 0, V(0, 0, 0));
        EXPECT_EQ(V(INT32_MIN, 4, 0) / -1, V(INT32_MIN, -4, 0));
        // With a vector divisor each component follows its own rule: 6 / 0 is 0, INT32_MIN / -1
        // wraps to INT32_MIN, and 9 / 3 is 3.
        EXPECT_EQ(V(6, INT32_MIN, 9) / V(0, -1, 3), V(0, INT32_MIN, 3));
        V v(INT32_MIN, 8, 0);
        v /= -1;
        EXPECT_EQ(v, V(INT32_MIN, -8, 0));
        v /= 0;
        EXPECT_EQ(v, V(0, 0, 0));
    }

    TEST(Vector3Long, LengthsTruncateAndSurviveAWrappedSum)
    {
        using V = VECTOR3_BASE<int32_t>;
        // The roots of 2 and 3, about 1.41 and 1.73, both truncate to 1, while 4 + 4 + 1 = 9 has
        // the exact root 3.
        EXPECT_EQ(V(1, 1, 0).magnitude(), 1);
        EXPECT_EQ(V(1, 1, 1).magnitude(), 1);
        EXPECT_EQ(V(2, 2, 1).magnitude(), 3);
        // 2 · 40000² wraps to a negative sum: defined as 0, not a trap.
        EXPECT_EQ(V(40000, 40000, 0).magnitude(), 0);
        EXPECT_EQ(V(40000, 40000, 0).normal(), V(0, 0, 0));
    }

    TEST(Vector3Fixed, NormalTable)
    {
        using V = VECTOR3_BASE<FIXED_POINT>;
        // One is raw 2^28. 0x3FFF squared is 268402689, just below 2^28, and shifts down to 0.
        // Three such squares together would exceed 2^28, so each is truncated before the sum.
        // 0x4000 squared is exactly 2^28 and leaves raw 1, whose root is raw 0x4000, giving a
        // quotient of one. In the last row 0.6 · 2^28 = 161061273.6 loses its fraction.
        const struct
        {
            const char* what;
            V in;
            V expected;
        } cases[] = {
            {"squares truncate to zero: unchanged", {raw(1), raw(0), raw(0)}, {raw(1), raw(0), raw(0)}},
            {"largest raw that squares to 0", {raw(0x3FFF), raw(-0x3FFF), raw(0x3FFF)}, {raw(0x3FFF), raw(-0x3FFF), raw(0x3FFF)}},
            {"smallest raw that survives", {raw(0x4000), raw(0), raw(0)}, {raw(0x10000000), raw(0), raw(0)}},
            {"3-4-5 truncated to 28 bits", vec3<FIXED_POINT>(3, 4, 0), {raw(161061273), raw(214748364), raw(0)}},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.in.normal(), c.expected) << c.what;
        EXPECT_EQ(vec3<FIXED_POINT>(3, 4, 0).magnitude(), FIXED_POINT(5));
    }

    TEST(Vector3Fixed, DivisionByZero)
    {
        using V = VECTOR3_BASE<FIXED_POINT>;
        const V v(raw(0), raw(5), raw(-5));
        // A nonzero component divided by zero gives raw -1 whatever its sign.
        EXPECT_EQ(v / FIXED_POINT(), V(raw(0), raw(-1), raw(-1))) << "a zero component stays 0";
        EXPECT_EQ(v / V(raw(0), raw(0), FIXED_POINT(1)), V(raw(0), raw(-1), raw(-5)));
        V in_place = v;
        // The two forms are not interchangeable for a zero divisor: the compound one turns the
        // zero component into raw -1 too, so rewriting one as the other changes results.
        in_place /= FIXED_POINT();
        EXPECT_EQ(in_place, V(raw(-1), raw(-1), raw(-1))) << "in place, zero components too";
    }

    TEST(Vector3Fixed, AbsAndOverlongVectors)
    {
        using V = VECTOR3_BASE<FIXED_POINT>;
        EXPECT_EQ(V(raw(-5), raw(0), raw(INT64_MIN)).abs(), V(raw(5), raw(0), raw(INT64_MIN)));
        // The sum of squares wraps past raw 2^63: the length is 0, and the
        // call returns.
        const V huge(FIXED_POINT(200000), FIXED_POINT(0), FIXED_POINT(0));
        // 200000 squared is 4 · 10^10, beyond the 2^35 (about 3.4 · 10^10) at which a signed
        // 64-bit value with 28 fraction bits turns negative.
        EXPECT_EQ(huge.magnitude(), FIXED_POINT());
    }

    // The concept asks whether the call to set compiles, which lets a forbidden call be tested
    // without breaking the build.
    template<class V>
    concept SETTABLE = requires(V& v) { v.set(0, 1.0f); };

    TEST(Vector3Constants, HoldTheirValues)
    {
        EXPECT_EQ(VECTOR3_BASE<float>::ONE, VECTOR3_BASE<float>(1, 1, 1));
        EXPECT_EQ(VECTOR3_BASE<int32_t>::ZAXIS, VECTOR3_BASE<int32_t>(0, 0, 1));
        EXPECT_EQ(VECTOR3_BASE<FIXED_POINT>::YAXIS.y, FIXED_POINT::ONE);
        EXPECT_EQ(bits(VECTOR3_BASE<float>::ZERO.x), 0u) << "positive zeros";
        // set writes, so a constant such as ZERO cannot be handed to it.
        static_assert(!SETTABLE<const VECTOR3_BASE<float>>);
        // The positive case guards the negative one, which would also hold if set were renamed or
        // took other arguments.
        static_assert(SETTABLE<VECTOR3_BASE<float>>);
        EXPECT_EQ(VECTOR3_BASE<FIXED_POINT>(), VECTOR3_BASE<FIXED_POINT>::ZERO);
    }
}
