// Fixed-point number: golden values of the arithmetic, exponential, square
// root and CORDIC routines, bit for bit, plus seeded property checks.
#include "hxlibs/hxmath/generic/fixed_point.h"
#include "hxlibs/hxmath/tests/maths_test_support.h"

#include "hxlibs/hxcore/generic/logging/loggable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using HXMATH::FIXED_POINT;
using hx_maths_testing::raw;

namespace
{
    const FIXED_POINT ONE = FIXED_POINT::ONE;
    const FIXED_POINT HALF = FIXED_POINT::HALF;
    const FIXED_POINT TWO = FIXED_POINT::TWO;

    struct BINARY_CASE
    {
        const char* what;
        FIXED_POINT a;
        FIXED_POINT b;
        int64_t expected;
    };

    TEST(FixedPointArithmetic, ProductsTruncateTowardZeroAndWrap)
    {
        // The discarded fraction never moves a product away from zero: raw -3 times HALF is -1.5
        // raw units and gives -1, where an arithmetic shift of the signed product would give -2.
        // On overflow the low 64 bits remain, so INT64_MAX doubled is 2^64 - 2 and reads as -2.
        const BINARY_CASE cases[] = {
            {"one times one", ONE, ONE, 0x10000000},
            {"negative rounds toward zero", raw(-3), HALF, -1},
            {"positive rounds toward zero", raw(3), HALF, 1},
            {"two negatives", -HALF, -HALF, 0x04000000},
            {"overflow wraps", raw(INT64_MAX), TWO, -2},
            {"tiny squares vanish", raw(1), raw(1), 0},
            {"most negative is its own magnitude", raw(INT64_MIN), ONE, INT64_MIN},
        };
        for (const BINARY_CASE& c : cases)
            EXPECT_EQ((c.a * c.b).get_raw(), c.expected) << c.what;
    }

    TEST(FixedPointArithmetic, QuotientsFollowTheDivisorShiftingDivision)
    {
        // An inexact quotient here ends with bit 0 set: ONE by 7 is 38347922.29 raw units and
        // gives 38347923, and raw 5 by TWO is 2.5 and gives 3. A third looks like a plain floor
        // only because 0x05555555 is already odd. Tiny raw divisors are coarser: raw 2 by raw 3
        // yields a whole ONE.
        const BINARY_CASE cases[] = {
            {"one third", ONE, FIXED_POINT(3), 0x05555555},
            {"one seventh, one above the floor", ONE, FIXED_POINT(7), 38347923},
            {"one half", ONE, TWO, 0x08000000},
            {"signs", -ONE, ONE, -0x10000000},
            {"both negative", -ONE, -TWO, 0x08000000},
            {"by zero", ONE, raw(0), -1},
            {"negative by zero", -ONE, raw(0), -1},
            {"zero by zero", raw(0), raw(0), 0},
            {"zero by anything", raw(0), FIXED_POINT(5), 0},
            {"raw one by raw two", raw(1), raw(2), 0x08000000},
            {"raw one by two takes the last step anyway", raw(1), TWO, 1},
            {"raw two by raw three", raw(2), raw(3), 0x10000000},
            {"one by 120", ONE, FIXED_POINT(120), 0x222223},
            {"a fifth plus one halves upward", raw(5), TWO, 3},
            {"even raw halves exactly", raw(6), TWO, 3},
        };
        for (const BINARY_CASE& c : cases)
            EXPECT_EQ((c.a / c.b).get_raw(), c.expected) << c.what;
    }

    TEST(FixedPointArithmetic, InPlaceQuotientTestsTheDivisorFirst)
    {
        // The two operators disagree on zero by zero. The in-place form meets the zero divisor
        // first and yields raw -1, while the binary form lets the zero dividend win and yields 0,
        // so replacing a = a / b by a /= b can change a result.
        FIXED_POINT zero;
        zero /= FIXED_POINT();
        EXPECT_EQ(zero.get_raw(), -1);
        EXPECT_EQ((FIXED_POINT() / FIXED_POINT()).get_raw(), 0);

        FIXED_POINT one = ONE;
        one /= TWO;
        EXPECT_EQ(one, HALF);
    }

    TEST(FixedPointArithmetic, WholeFramesOverSixtySetTheLowestBitOnARemainder)
    {
        // floor(f·2^28/60), with bit 0 set when the division is inexact.
        for (int32_t frames : {1, 7, 15, 30, 59, 60, 61, 1000})
        {
            // The widening precedes the shift because 1000 << 28 needs 38 bits. One frame is
            // 4473924.27 raw units and becomes 4473925, 7 frames keep their odd floor 31317469,
            // and 15 frames divide exactly into 0x04000000.
            const int64_t exact = (int64_t(frames) << 28) / 60;
            const bool inexact = (int64_t(frames) << 28) % 60 != 0;
            const int64_t expected = inexact ? (exact | 1) : exact;
            EXPECT_EQ((FIXED_POINT(frames) / FIXED_POINT(60)).get_raw(), expected) << frames;
        }
    }

    TEST(FixedPointArithmetic, SumsAndNegationWrap)
    {
        // Signed overflow is undefined in C++, so plain int64_t addition would not guarantee these
        // wrapped results. INT64_MIN has no positive counterpart and is its own negation.
        EXPECT_EQ((raw(INT64_MAX) + raw(1)).get_raw(), INT64_MIN);
        EXPECT_EQ((raw(INT64_MIN) - raw(1)).get_raw(), INT64_MAX);
        EXPECT_EQ((-raw(INT64_MIN)).get_raw(), INT64_MIN);
        EXPECT_LT(raw(-1), raw(0));
        EXPECT_GT(raw(INT64_MAX), raw(INT64_MIN));
    }

    TEST(FixedPointConversion, FromAndToOtherTypes)
    {
        EXPECT_EQ(FIXED_POINT(3).get_raw(), int64_t(3) << 28);
        EXPECT_EQ(FIXED_POINT(-2).get_raw(), -(int64_t(2) << 28));
        EXPECT_EQ(FIXED_POINT(0.001f).get_raw(), 0x41893);
        EXPECT_EQ(FIXED_POINT(1e-6f).get_raw(), 268);
        EXPECT_EQ(FIXED_POINT(-1.5).get_raw(), -0x18000000);
        // The float 0.1f is 13421773 / 2^27, slightly above a tenth, and scales to 26843546. The
        // double 0.1 would scale to 26843545.6 and truncate to 26843545.
        EXPECT_EQ(FIXED_POINT(0.1f).get_raw(), 26843546);  // single-precision product, truncated
        EXPECT_EQ(float(ONE), 1.0f);
        EXPECT_EQ(double(raw(1)), std::ldexp(1.0, -28));
        EXPECT_EQ(float(raw(3)), float(3.0 * std::ldexp(1.0, -28)));
    }

    TEST(FixedPointConversion, NotANumberAndOutOfRangeSaturate)
    {
        // C++ leaves the conversion of NaN or an out-of-range float to an integer undefined, so
        // these inputs need fixed answers. With 28 fractional bits the values end near 2^35, about
        // 3.4e10, far below 1e30.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(FIXED_POINT(nan).get_raw(), 0);
        EXPECT_EQ(FIXED_POINT(double(nan)).get_raw(), 0);
        EXPECT_EQ(FIXED_POINT(1e30f).get_raw(), INT64_MAX);
        EXPECT_EQ(FIXED_POINT(-1e30).get_raw(), INT64_MIN);
        EXPECT_EQ(FIXED_POINT(std::numeric_limits<float>::infinity()).get_raw(), INT64_MAX);
    }

    TEST(FixedPointConversion, ToIntegerRoundsHalvesAwayFromZero)
    {
        // Adding a half and shifting would not pass here, because it sends -0.5 to 0 instead of
        // -1. One raw unit less than a half must give 0 on both sides of zero.
        const struct
        {
            int64_t raw_value;
            int32_t expected;
        } cases[] = {
            {0x08000000, 1},     // 0.5
            {0x07FFFFFF, 0},
            {0x18000000, 2},     // 1.5
            {-0x08000000, -1},   // -0.5
            {-0x07FFFFFF, 0},
            {-0x18000000, -2},
            {int64_t(255) << 28, 255},
        };
        for (const auto& c : cases)
            EXPECT_EQ(int32_t(raw(c.raw_value)), c.expected) << c.raw_value;
    }

    TEST(FixedPointExponential, GoldenValues)
    {
        // The table pins the routine's own rounding: e is 0x2B7E1516 in this format, yet the
        // expected value is 0x2B7E1511. The neighbouring inputs mark the limits. Above 35 ln 2,
        // about 24.26, the result no longer fits and saturates; below -28 ln 2, about -19.41, it
        // is less than one raw unit and becomes 0.
        const struct
        {
            int64_t x;
            int64_t expected;
        } cases[] = {
            {0, 0x10000000},
            {0x10000000, 0x2B7E1511},
            {-0x10000000, 0x05E2D58F},
            {0x20000000, 0x763992E0},
            {0x18429946D, 0x7FFFFFF7AAAA866C},
            {0x18429946E, INT64_MAX},
            {INT64_MAX, INT64_MAX},
            {-0x13687A9F2, 1},
            {-0x13687A9F3, 0},
            {INT64_MIN, 0},
        };
        for (const auto& c : cases)
            EXPECT_EQ(raw(c.x).exponential().get_raw(), c.expected) << std::hex << c.x;
    }

    TEST(FixedPointExponential, IsMonotonicAndNearTheTrueValue)
    {
        std::mt19937 random(24);
        std::uniform_int_distribution<int64_t> pick(-0x13687A9F2, 0x18429946D);
        for (int i = 0; i < 2000; ++i)
        {
            const int64_t a = pick(random);
            // b is at most 0xFFFFF raw units, about 0.004, above a, close enough to catch a small
            // backward step. It may pass the upper limit, where the saturated result still keeps
            // the order.
            const int64_t b = a + int64_t(random() % 0x100000);
            EXPECT_LE(raw(a).exponential(), raw(b).exponential()) << a << " " << b;
            if (a > -0x30000000 && a < 0x50000000)
            {
                const double expected = std::exp(double(raw(a)));
                EXPECT_NEAR(double(raw(a).exponential()), expected, expected * 1e-7 + 1e-7) << a;
            }
        }
    }

    TEST(FixedPointSquareRoot, GoldenValues)
    {
        // In raw units the root is sqrt(x * 2^28), so raw 1 gives exactly 2^14, or 0x4000. Other
        // tiny inputs are coarse: for raw 3 the true value is about 28377, but the result is
        // 0x7FFE, or 32766.
        const struct
        {
            int64_t x;
            int64_t expected;
        } cases[] = {
            {0, 0},
            {0x10000000, 0x10000000},
            {0x40000000, 0x20000000},
            {int64_t(25) << 28, int64_t(5) << 28},
            {0x20000000, 0x16A09E66},
            {1, 0x4000},
            {2, 0x6000},
            {3, 0x7FFE},
            {INT64_MAX, 0x2D413CCCFE76},
            {-1, 0},           // negative: 0, and the call returns
            {INT64_MIN, 0},
            {-0x10000000, 0},
        };
        for (const auto& c : cases)
            EXPECT_EQ(raw(c.x).square_root().get_raw(), c.expected) << std::hex << c.x;
    }

    TEST(FixedPointSquareRoot, StaysWithinAFewUnitsOfTheTruncatedRoot)
    {
        std::mt19937_64 random(25);
        for (int i = 0; i < 5000; ++i)
        {
            // Values of one and more, spread over every magnitude.
            const int shift = int(random() % 35);
            const int64_t x = int64_t((random() >> 1) >> shift) | 0x10000000;
            const unsigned __int128 scaled = (unsigned __int128)x << 28;
            // The scaled value can take 91 bits and a double holds 53, so this root is only an
            // estimate. The loops then bring it to the exact floor, down while its square is too
            // large and up while the next square still fits.
            uint64_t root = uint64_t(std::sqrt(double(scaled)));
            while ((unsigned __int128)root * root > scaled)
                --root;
            while ((unsigned __int128)(root + 1) * (root + 1) <= scaled)
                ++root;
            const int64_t got = raw(x).square_root().get_raw();
            EXPECT_LE(std::llabs(got - int64_t(root)), 4) << std::hex << x;
        }
    }

    TEST(FixedPointAngles, SinCosGoldenValues)
    {
        // CORDIC leaves errors of a few raw units, which the table fixes in place. The sine of
        // zero is 2, and the cosine is one unit above ONE, so results can lie slightly outside -1
        // to 1. At pi/4 both true values are near 189812531 and the results sit two units to
        // either side.
        const struct
        {
            const char* what;
            FIXED_POINT angle;
            int64_t sine;
            int64_t cosine;
        } cases[] = {
            {"zero", raw(0), 2, 0x10000001},
            {"pi/2", FIXED_POINT::FIXED_PI_2, 0x10000001, -3},
            {"pi", FIXED_POINT::FIXED_PI, 2, -0x10000001},
            {"pi/4", FIXED_POINT::FIXED_PI_4, 189812533, 189812529},
        };
        for (const auto& c : cases)
        {
            FIXED_POINT sine;
            FIXED_POINT cosine;
            FIXED_POINT::sin_cos(c.angle, &sine, &cosine);
            EXPECT_EQ(sine.get_raw(), c.sine) << c.what;
            EXPECT_EQ(cosine.get_raw(), c.cosine) << c.what;
        }
    }

    TEST(FixedPointAngles, SinCosReducesWholeTurnsAndSkipsNullOutputs)
    {
        FIXED_POINT s5, c5, s, c;
        FIXED_POINT::sin_cos(raw(5), &s5, &c5);
        // Whole multiples of the raw 2 pi constant must vanish without residue, so the outputs
        // match those of raw 5 bit for bit. The negative angle below needs its own check because %
        // in C++ keeps the sign of the dividend.
        FIXED_POINT::sin_cos(raw(10 * FIXED_POINT::FIXED_2_PI.get_raw() + 5), &s, &c);
        EXPECT_EQ(s, s5);
        EXPECT_EQ(c, c5);
        FIXED_POINT::sin_cos(raw(-10 * FIXED_POINT::FIXED_2_PI.get_raw() + 5), &s, &c);
        EXPECT_EQ(s, s5);
        EXPECT_EQ(c, c5);

        FIXED_POINT untouched = raw(12345);
        FIXED_POINT::sin_cos(FIXED_POINT::FIXED_PI_4, nullptr, &untouched);
        EXPECT_EQ(untouched.get_raw(), 189812529);
        untouched = raw(12345);
        FIXED_POINT::sin_cos(FIXED_POINT::FIXED_PI_4, &untouched, nullptr);
        EXPECT_EQ(untouched.get_raw(), 189812533);
        FIXED_POINT::sin_cos(FIXED_POINT::FIXED_PI_4, nullptr, nullptr);
    }

    TEST(FixedPointAngles, SinCosProperties)
    {
        std::mt19937_64 random(26);
        // Reduction uses the raw 2 pi constant, which cannot equal the true value, while std::sin
        // receives the whole angle. The gap grows with each turn removed, so the limit of 20 turns
        // and the tolerance of 1e-7 belong together.
        std::uniform_int_distribution<int64_t> pick(-20 * FIXED_POINT::FIXED_2_PI.get_raw(), 20 * FIXED_POINT::FIXED_2_PI.get_raw());
        for (int i = 0; i < 5000; ++i)
        {
            const FIXED_POINT angle = raw(pick(random));
            FIXED_POINT sine, cosine;
            FIXED_POINT::sin_cos(angle, &sine, &cosine);
            const double s = double(sine);
            const double c = double(cosine);
            EXPECT_LT(std::fabs(s * s + c * c - 1.0), std::ldexp(1.0, -20)) << angle.get_raw();
            EXPECT_NEAR(s, std::sin(double(angle)), 1e-7) << angle.get_raw();
            EXPECT_NEAR(c, std::cos(double(angle)), 1e-7) << angle.get_raw();
        }
    }

    TEST(FixedPointAngles, ToPolarGoldenValues)
    {
        // At the origin the steps all turn the same way and add up to the full reach of the
        // iterations: 765157909 raw is about 2.85 radians, with a magnitude of 0.
        const struct
        {
            const char* what;
            FIXED_POINT x;
            FIXED_POINT y;
            int64_t magnitude;
            int64_t angle;
        } cases[] = {
            {"diagonal", ONE, ONE, 379625066, 210828713},
            {"3-4-5", FIXED_POINT(3), FIXED_POINT(4), 1342177288, 248918913},
            {"negative x axis", -ONE, raw(0), 268435458, 843314857},
            {"negative y axis", raw(0), -ONE, 268435458, -421657427},
            {"origin: every step sees y >= 0", raw(0), raw(0), 0, 765157909},
        };
        for (const auto& c : cases)
        {
            // Starting from 99 shows that both outputs are written. A default zero would hide a
            // skipped magnitude at the origin.
            FIXED_POINT magnitude = raw(99);
            FIXED_POINT angle = raw(99);
            FIXED_POINT::to_polar(c.x, c.y, &magnitude, &angle);
            EXPECT_EQ(magnitude.get_raw(), c.magnitude) << c.what;
            EXPECT_EQ(angle.get_raw(), c.angle) << c.what;
        }
    }

    TEST(FixedPointAngles, ToPolarHandlesTheExtremes)
    {
        // The scaling keeps the 32-bit iterations in range for any input.
        FIXED_POINT magnitude, angle;
        // The true magnitude, sqrt(2) times 2^63 raw, does not fit in 64 bits, so only the angle
        // is checked. The next call has a magnitude of about 2^61.5, which fits.
        FIXED_POINT::to_polar(raw(INT64_MIN), raw(INT64_MIN), &magnitude, &angle);
        EXPECT_NEAR(double(angle), -3 * M_PI / 4, 1e-6);
        FIXED_POINT::to_polar(raw(int64_t(1) << 61), raw(-(int64_t(1) << 61)), &magnitude, &angle);
        EXPECT_NEAR(double(magnitude) / (std::sqrt(2.0) * double(raw(int64_t(1) << 61))), 1.0, 1e-7);
        EXPECT_NEAR(double(angle), -M_PI / 4, 1e-7);
    }

    TEST(FixedPointAngles, RawCordicRoutines)
    {
        // Both routines work in place on 32-bit raw values. Polarization replaces the vector by
        // its length in x and its angle in y; to_polar gives a length two units larger for the
        // same input.
        int32_t x = 0x10000000;
        int32_t y = 0x10000000;
        FIXED_POINT::perform_cordic_polarization(x, y);
        EXPECT_EQ(x, 379625064);
        EXPECT_EQ(y, 210828713);

        x = 0x10000000;
        y = 0;
        FIXED_POINT::perform_cordic_rotation(x, y, int32_t(FIXED_POINT::FIXED_PI_4.get_raw()));
        EXPECT_EQ(x, 189812529);
        EXPECT_EQ(y, 189812533);

        // Beyond its reach of about 2.85 radians a polarization still
        // answers: (-1, 1) lies at 3 pi / 4.
        x = -0x10000000;
        y = 0x10000000;
        FIXED_POINT::perform_cordic_polarization(x, y);
        EXPECT_NEAR(y * std::ldexp(1.0, -28), 3 * M_PI / 4, 1e-6);
    }

    TEST(FixedPointLogging, AppendsOneRealNode)
    {
        HXCORE::CONSTANT_LOGGABLE_C8 head("value");
        // The operator returns the node it appended and not the head, so a chain of << grows at
        // its tail.
        HXCORE::LOGGABLE& node = head << FIXED_POINT::ONE;
        EXPECT_EQ(&node, head.next);
        EXPECT_EQ(node.next, nullptr);
        ASSERT_NE(dynamic_cast<HXCORE::REAL_LOGGABLE*>(&node), nullptr);
        EXPECT_STREQ(node.get_as_c8(), "1.000000");

        // A following value goes after it.
        node << -FIXED_POINT::HALF;
        ASSERT_NE(node.next, nullptr);
        EXPECT_STREQ(node.next->get_as_c8(), "-0.500000");
    }

    TEST(FixedPointProperties, ProductIsCommutativeBitForBit)
    {
        std::mt19937_64 random(27);
        for (int i = 0; i < 10000; ++i)
        {
            // Shifting by 0 to 63 bits gives operands of widely different sizes and both signs,
            // including pairs whose product wraps.
            const FIXED_POINT a = raw(int64_t(random()) >> (random() % 64));
            const FIXED_POINT b = raw(int64_t(random()) >> (random() % 64));
            ASSERT_EQ((a * b).get_raw(), (b * a).get_raw()) << a.get_raw() << " " << b.get_raw();
        }
    }

    TEST(FixedPointProperties, QuotientIsCloseToTheTrueQuotient)
    {
        // For divisors of one and more the magnitude may exceed the
        // truncated quotient by a few units (15 at most over 2e7 samples),
        // never fall short of it.
        std::mt19937_64 random(28);
        for (int i = 0; i < 5000; ++i)
        {
            const int64_t n = int64_t(random() >> 30);
            const int64_t d = int64_t(random() >> (30 + random() % 4)) | 0x10000000;
            const int64_t truncated = int64_t(((unsigned __int128)n << 28) / uint64_t(d));
            const int64_t got = (raw(n) / raw(d)).get_raw();
            EXPECT_GE(got, truncated) << n << " / " << d;
            EXPECT_LE(got - truncated, 32) << n << " / " << d;
        }
    }
}
