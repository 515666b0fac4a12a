// Four-component vector: colour packing, the views onto its own storage,
// products and the per-instance division and comparison rules.
#include "hxlibs/hxmath/generic/vector4.h"
#include "hxlibs/hxmath/generic/matrix.h"
#include "hxlibs/hxmath/tests/maths_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace hx_maths_testing;
using HXMATH::BASEVECTOR2;
using HXMATH::BASEVECTOR4;
using HXMATH::FIXED_POINT;
using HXMATH::MATRIX_BASE;
using HXMATH::VECTOR3_BASE;

namespace
{
    // Checks that hold for all three component types go through this fixture. Rounding, NaN,
    // wrapping and division by zero differ between them and are tested per instance.
    template<class T>
    class Vector4Test : public testing::Test
    {
    };
    using Instances = testing::Types<float, int32_t, FIXED_POINT>;
    TYPED_TEST_SUITE(Vector4Test, Instances);

    TEST(Vector4Argb, ChannelsPerInstance)
    {
        const float nan = std::nanf("");
        // The word is laid out as A, R, G, B from the top byte, taken from w, x, y, z. A channel
        // is the component times 255, clamped to 0..255: 0.5 gives 127.5, which float cuts to 0x7F
        // and fixed point rounds to 0x80. In the row (7, -3, 0, 2), w = 2 and x = 7 clamp to FF
        // while y = -3 clamps to 00.
        const struct
        {
            const char* what;
            uint32_t got;
            uint32_t expected;
        } cases[] = {
            {"float halves truncate", BASEVECTOR4<float>(0.5f, 0.5f, 0.5f, 0.5f).argb(), 0x7F7F7F7F},
            {"fixed halves round up", BASEVECTOR4<FIXED_POINT>(FIXED_POINT::HALF, FIXED_POINT::HALF, FIXED_POINT::HALF, FIXED_POINT::HALF).argb(), 0x80808080},
            {"long is 0 or 255", BASEVECTOR4<int32_t>(1, 0, 1, 1).argb(), 0xFFFF00FF},
            {"long clamps", BASEVECTOR4<int32_t>(7, -3, 0, 2).argb(), 0xFFFF0000},
            {"float clamps: A=w R=x G=y B=z", BASEVECTOR4<float>(2.0f, -1.0f, 1.0f, 0.0f).argb(), 0x00FF00FF},
            {"0.999 is 254, 0.1 is 25, 1 is 255", BASEVECTOR4<float>(0.999f, 0.1f, 1.0f, 0.0f).argb(), 0x00FE19FF},
            {"fixed 0.25 rounds 63.75 to 64", BASEVECTOR4<FIXED_POINT>(FIXED_POINT(0.25), FIXED_POINT(2), FIXED_POINT(-1), FIXED_POINT(1)).argb(), 0xFF40FF00},
            {"float 0.25 truncates 63.75 to 63", BASEVECTOR4<float>(0.25f, 0, 0, 0).argb(), 0x003F0000},
            {"NaN gives channel 0", BASEVECTOR4<float>(nan, 1.0f, nan, nan).argb(), 0x0000FF00},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.got, c.expected) << c.what << std::hex << " got 0x" << c.got;
    }

    TYPED_TEST(Vector4Test, ConstructorsAndViewsShareTheStorage)
    {
        using T = TypeParam;
        using V = BASEVECTOR4<T>;
        EXPECT_EQ(V(BASEVECTOR2<T>(num<T>(1), num<T>(2)), BASEVECTOR2<T>(num<T>(3), num<T>(4))), vec4<T>(1, 2, 3, 4));
        EXPECT_EQ(V(VECTOR3_BASE<T>(num<T>(1), num<T>(2), num<T>(3)), num<T>(9)), vec4<T>(1, 2, 3, 9));
        EXPECT_EQ(V(BASEVECTOR2<T>(num<T>(1), num<T>(2)), num<T>(5), num<T>(6)), vec4<T>(1, 2, 5, 6));

        V v = vec4<T>(10, 20, 30, 40);
        // Read as a rectangle, the vector keeps its position in x and y and its size in z and w,
        // so width is z and height is w.
        EXPECT_EQ(v.width(), num<T>(30));
        EXPECT_EQ(v.height(), num<T>(40));
        EXPECT_EQ(v.xy().y, num<T>(20));
        EXPECT_EQ(v.zw().x, num<T>(30));
        EXPECT_EQ(v.zw().y, num<T>(40));
        EXPECT_EQ(v[3], num<T>(40));

        // Each write goes through a different view of the same four components. From (10, 20, 30,
        // 40), height sets w to 5, y becomes 7, adding ONE to xyz gives (11, 8, 31), and r then
        // sets x to 2. A view that returned a copy would lose its write, and the comparison below
        // would fail.
        v.height() = num<T>(5);
        v.xyz().y = num<T>(7);
        v.xyz() += VECTOR3_BASE<T>::ONE;
        v.r() = num<T>(2);
        EXPECT_EQ(v, vec4<T>(2, 8, 31, 5));
        EXPECT_EQ(v.a(), num<T>(5));
        EXPECT_EQ(v.b(), num<T>(31));
        EXPECT_EQ(v.g(), num<T>(8));
        EXPECT_EQ(v.xyz(), vec3<T>(2, 8, 31));
    }

    // A write through a view must be seen through the vector. Without the
    // views' aliasing attribute, -O2 keeps v->x in a register across the
    // store through the differently typed view and returns 1.
    template<class T>
    [[gnu::noinline]] T store_through_view(BASEVECTOR4<T>* v, VECTOR3_BASE<T>* view)
    {
        // The order store, store, load is the point of the test. The function must stay out of
        // line, because once inlined the compiler could see that both pointers lead to the same
        // vector and reload x regardless.
        v->x = num<T>(1);
        view->x = num<T>(5);
        return v->x;
    }

    TEST(Vector4Views, SurviveTypeBasedAliasAnalysis)
    {
        BASEVECTOR4<float> f(0, 0, 0, 0);
        EXPECT_EQ(store_through_view(&f, &f.xyz()), 5.0f);
        BASEVECTOR4<FIXED_POINT> p;
        EXPECT_EQ(store_through_view(&p, &p.xyz()), FIXED_POINT(5));
    }

    TYPED_TEST(Vector4Test, ProductsAndInterpolation)
    {
        using T = TypeParam;
        // 5 + 12 + 21 + 32 = 70. Without w the sum would be 38.
        EXPECT_EQ(vec4<T>(1, 2, 3, 4) * vec4<T>(5, 6, 7, 8), num<T>(70)) << "w takes part";
        // The cross product works on x, y and z. The 5 and 7 in w have no effect, and w of the
        // result is 0.
        EXPECT_EQ(vec4<T>(1, 0, 0, 5) | vec4<T>(0, 1, 0, 7), vec4<T>(0, 0, 1, 0)) << "w ignored and cleared";
        EXPECT_EQ(vec4<T>(1, 2, 3, 4).multiply(vec4<T>(2, -1, 0, 3)), vec4<T>(2, -2, 0, 12));
        EXPECT_EQ(vec4<T>(1, 2, 3, 4) * num<T>(-2), vec4<T>(-2, -4, -6, -8));
        EXPECT_EQ(vec4<T>(1, 2, 3, 4) + vec4<T>(1, 1, 1, 1) - vec4<T>(0, 0, 0, 2), vec4<T>(2, 3, 4, 3));
        EXPECT_EQ(-vec4<T>(1, -2, 0, 4), vec4<T>(-1, 2, 0, -4));

        BASEVECTOR4<T> v = vec4<T>(1, 1, 1, 1);
        v += vec4<T>(1, 2, 3, 4);
        v -= vec4<T>(2, 2, 2, 2);
        EXPECT_EQ(v, vec4<T>(0, 1, 2, 3));

        const BASEVECTOR4<T> from = vec4<T>(1, -2, 3, 0);
        // As with three components the factor is not clamped, so 2 lands at twice the target. At 0
        // and 1 the end points come back exactly, for example 3 + (9 - 3) · 1 = 9.
        EXPECT_EQ(BASEVECTOR4<T>::ZERO.interpolate(vec4<T>(1, 2, 3, 4), num<T>(2)), vec4<T>(2, 4, 6, 8));
        EXPECT_EQ(from.interpolate(vec4<T>(9, 9, 9, 9), num<T>(0)), from);
        EXPECT_EQ(from.interpolate(vec4<T>(9, 9, 9, 9), num<T>(1)), vec4<T>(9, 9, 9, 9));
    }

    TYPED_TEST(Vector4Test, ComparisonsAreExactAndTolerancesSquared)
    {
        using T = TypeParam;
        const BASEVECTOR4<T> v = vec4<T>(1, 2, 3, 4);
        EXPECT_TRUE(v == vec4<T>(1, 2, 3, 4));
        EXPECT_TRUE(v != vec4<T>(1, 2, 3, 5));
        EXPECT_FALSE(v.almost_equal(v, num<T>(0))) << "0 is not below 0";
        // A difference of 1 is its own square, so these two lines pin down the strict limit: 1 < 1
        // fails and 1 < 2 holds.
        EXPECT_FALSE(v.almost_equal(vec4<T>(1, 2, 3, 5), num<T>(1))) << "a difference of exactly 1 fails tolerance 1";
        EXPECT_TRUE(v.almost_equal(vec4<T>(1, 2, 3, 5), num<T>(2)));
        EXPECT_EQ(BASEVECTOR4<T>::ONE, vec4<T>(1, 1, 1, 1));
    }

    TEST(Vector4Float, ZerosAndNotANumber)
    {
        using V = BASEVECTOR4<float>;
        EXPECT_TRUE(V(0.0f, 1, 2, 3) == V(-0.0f, 1, 2, 3));
        const V nan(1, std::nanf(""), 2, 3);
        // NaN is unequal to itself, so one such component makes the whole vector differ from
        // itself. == and != must stay opposites here.
        EXPECT_FALSE(nan == nan);
        EXPECT_TRUE(nan != nan);
        EXPECT_FALSE(nan.almost_equal(nan, 1e30f));
        EXPECT_EQ(bits(V::ZERO.w), 0u);

        // A true division, not a product with the reciprocal.
        EXPECT_EQ((V(1, 1, 1, 1) / 3.0f).x, 1.0f / 3.0f);
        const V by_zero = V(1, 0, -1, 0) / 0.0f;
        EXPECT_EQ(by_zero.x, std::numeric_limits<float>::infinity());
        EXPECT_TRUE(std::isnan(by_zero.y));
    }

    TEST(Vector4Float, InterpolationRoundsTheProductThenAdds)
    {
        // Inputs where a + (b - a) · t rounded twice and the fused
        // multiply-add differ in the last bit: the vector (and the matrix
        // built on it) must match the three-component vector's rounding.
        const float a = 0x1.00005p+0f;
        const float b = 0x1.d99b3ep+1f;
        const float t = 0x1.999ed8p-4f;
        const float twice_rounded = 0x1.452038p+0f;
        // A precondition for the checks below: if both ways of rounding gave the same bits, they
        // would pass whichever one the vector used.
        ASSERT_NE(std::fma(b - a, t, a), twice_rounded) << "the inputs must tell the two apart";

        const BASEVECTOR4<float> blend = BASEVECTOR4<float>(a, 0, a, 1).interpolate(BASEVECTOR4<float>(b, 0, b, 1), t);
        // The bits are compared because the two results, both about 1.27, differ in the last
        // place. A build that contracts the multiply and add of interpolate into one fused
        // operation fails here.
        EXPECT_EQ(bits(blend.x), bits(twice_rounded));
        EXPECT_EQ(bits(blend.z), bits(twice_rounded));
        EXPECT_EQ(VECTOR3_BASE<float>(a, 0, 0).interpolate(VECTOR3_BASE<float>(b, 0, 0), t).x, blend.x)
            << "the same rounding as the three-component vector";

        // The matrices differ in the single cell (2, 1), which carries a and b, so the blended
        // cell can be held against the same constant.
        MATRIX_BASE<float> from = MATRIX_BASE<float>::IDENTITY;
        MATRIX_BASE<float> to = MATRIX_BASE<float>::IDENTITY;
        from(2, 1) = a;
        to(2, 1) = b;
        EXPECT_EQ(bits(from.interpolate(to, t)(2, 1)), bits(twice_rounded)) << "the matrix blends through the rows";
    }

    TEST(Vector4Long, DivisionTruncatesAndNeverTraps)
    {
        using V = BASEVECTOR4<int32_t>;
        // Truncation is toward zero on both sides: -7 / 2 is -3 and -3 / 2 is -1.
        EXPECT_EQ(V(-7, 7, 3, -3) / 2, V(-3, 3, 1, -1));
        EXPECT_EQ(V(-7, 7, 3, -3) / 0, V(0, 0, 0, 0));
        EXPECT_EQ(V(INT32_MIN, 1, 0, 0) / -1, V(INT32_MIN, -1, 0, 0));
        // 65536 · 65536 is 2^32, which leaves 0 in 32 bits.
        EXPECT_EQ(V(65536, 0, 0, 0) * V(65536, 0, 0, 0), 0) << "the dot product wraps";
    }

    TEST(Vector4Fixed, ProductsTruncateAndDivisionByZero)
    {
        using V = BASEVECTOR4<FIXED_POINT>;
        const V half(FIXED_POINT::HALF, FIXED_POINT::HALF, FIXED_POINT::HALF, FIXED_POINT::HALF);
        // Half of raw -3 is -1.5 and becomes -1, toward zero. A plain arithmetic right shift would
        // give -2.
        EXPECT_EQ(V(raw(-3), raw(3), raw(0), raw(0)).multiply(half), V(raw(-1), raw(1), raw(0), raw(0)));
        // As with three components, 1 and -1 both give raw -1 over zero, and zero components stay
        // 0.
        EXPECT_EQ(V(FIXED_POINT(1), raw(0), FIXED_POINT(-1), raw(0)) / FIXED_POINT(), V(raw(-1), raw(0), raw(-1), raw(0)));
        EXPECT_EQ(V(), V::ZERO);
        // The dot product's sum wraps modulo 2^64.
        EXPECT_EQ(V(raw(INT64_MAX), FIXED_POINT(1), raw(0), raw(0)) * V(FIXED_POINT(1), raw(1), raw(0), raw(0)), raw(INT64_MIN));
    }
}
