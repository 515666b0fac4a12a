// Quaternion: conversions from and to matrices over every branch and tie,
// the rotation conventions, slerp and interpolation, and the edges where
// the float and fixed-point instances part ways.
#include "hxlibs/hxmath/generic/matrix.h"
#include "hxlibs/hxmath/generic/quat.h"
#include "hxlibs/hxmath/tests/maths_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace hx_maths_testing;
using HXMATH::FIXED_POINT;
using HXMATH::MATRIX_BASE;
using HXMATH::QUAT_BASE;
using HXMATH::VECTOR3_BASE;

namespace
{
    // Typed tests need a fixture template, and this one carries no state. Each TYPED_TEST body
    // compiles and runs once with T = float and once with T = FIXED_POINT, so its expectations
    // must hold for both. Behaviour peculiar to one of them goes into a plain TEST under QuatFloat
    // or QuatFixed.
    template<class T>
    class QuatTest : public testing::Test
    {
    };
    using Instances = testing::Types<float, FIXED_POINT>;
    TYPED_TEST_SUITE(QuatTest, Instances);

    // Fixed-point results carry the CORDIC and single-precision rounding.
    constexpr double TOLERANCE = 2e-6;

    // The nine values fill the upper 3x3 block row by row. The fourth row and column stay those of
    // the identity, so no translation can enter a conversion. The values need not form a true
    // rotation: some tie cases pass matrices that are not orthogonal.
    template<class T>
    MATRIX_BASE<T> rotation_rows(double a, double b, double c, double d, double e, double f, double g, double h, double i)
    {
        const T o = T(0);
        return {num<T>(a), num<T>(b), num<T>(c), o, num<T>(d), num<T>(e), num<T>(f), o,
                num<T>(g), num<T>(h), num<T>(i), o, o, o, o, T(1)};
    }

    // A unit quaternion from fixed-seed random numbers.
    template<class T>
    QUAT_BASE<T> random_unit(std::mt19937& random)
    {
        // Four independent normal draws, scaled to length 1, spread evenly over all rotations.
        // Uniform draws from a cube would crowd towards its corners.
        std::normal_distribution<double> pick;
        double v[4];
        double length = 0;
        for (double& c : v)
        {
            c = pick(random);
            length += c * c;
        }
        // The length is worked out in double and rounding to T comes last, so the result is unit
        // only to within T's precision.
        length = std::sqrt(length);
        return quat<T>(v[0] / length, v[1] / length, v[2] / length, v[3] / length);
    }

    TYPED_TEST(QuatTest, FromMatrixTakesEachBranchAndBreaksTiesAsSpecified)
    {
        using T = TypeParam;
        // Each row gives a matrix and its expected x, y, z, w. The asymmetric ties show which
        // branch ran. With m00 = m11 = 0.5 and m22 = -1 the Y branch has root sqrt(0.5 - 0.5 + 1 +
        // 1) = 1.4142, so y is half of it, 0.7071, and x is 0.2 * 0.5 / 1.4142 = 0.0707. The X
        // branch would swap the two. In the symmetric (1,1,0) case both branches give the same
        // numbers.
        const struct
        {
            const char* what;
            MATRIX_BASE<T> m;
            double x, y, z, w;
        } cases[] = {
            {"identity: trace branch", MATRIX_BASE<T>::IDENTITY, 0, 0, 0, 1},
            {"180 degrees about X: X branch", rotation_rows<T>(1, 0, 0, 0, -1, 0, 0, 0, -1), 1, 0, 0, 0},
            {"180 degrees about (1,1,0): tie m00 = m11 > m22 takes Y", rotation_rows<T>(0, 1, 0, 1, 0, 0, 0, 0, -1), 0.7071068, 0.7071068, 0, 0},
            {"asymmetric tie m00 = m11 takes Y", rotation_rows<T>(0.5, 0.2, 0, 0, 0.5, 0, 0, 0, -1), 0.0707107, 0.7071068, 0, 0},
            {"tie m11 = m22 takes Z", rotation_rows<T>(-1, 0, 0, 0, 0.5, 0.2, 0, 0, 0.5), 0, 0.0707107, 0.7071068, 0},
            {"trace exactly 0 is not the trace branch", rotation_rows<T>(1, 0, 0, 0, 0, 0, 0, 0, -1), 0.8660254, 0, 0, 0},
            {"180 degrees about Z: Z branch", rotation_rows<T>(-1, 0, 0, 0, -1, 0, 0, 0, 1), 0, 0, 1, 0},
        };
        for (const auto& c : cases)
            EXPECT_TRUE(near4(QUAT_BASE<T>(c.m), c.x, c.y, c.z, c.w, TOLERANCE)) << c.what;

        // Identity and the half-turn about X come out exactly in both instances.
        const QUAT_BASE<T> identity(MATRIX_BASE<T>::IDENTITY);
        EXPECT_EQ(identity.x, T(0));
        EXPECT_EQ(identity.y, T(0));
        EXPECT_EQ(identity.z, T(0));
        EXPECT_EQ(identity.w, T(1));
        const QUAT_BASE<T> half_turn(rotation_rows<T>(1, 0, 0, 0, -1, 0, 0, 0, -1));
        EXPECT_EQ(half_turn.x, T(1));
        EXPECT_EQ(half_turn.w, T(0));

        // Starting from ZERO means the 1 in x can only have come from assigning the matrix.
        QUAT_BASE<T> assigned = QUAT_BASE<T>::ZERO;
        assigned = rotation_rows<T>(1, 0, 0, 0, -1, 0, 0, 0, -1);
        EXPECT_EQ(assigned.x, T(1));
    }

    TYPED_TEST(QuatTest, MatrixRoundTripGivesBackTheQuaternionUpToSign)
    {
        using T = TypeParam;
        std::mt19937 random(201);
        for (int i = 0; i < 500; ++i)
        {
            const QUAT_BASE<T> q = random_unit<T>(random);
            // The braces matter: with parentheses around q this line would declare a function
            // named back instead of a variable.
            const QUAT_BASE<T> back(MATRIX_BASE<T>{q});
            // q and -q give the same matrix, so the conversion may return either. The sign of the
            // dot product tells which one came back, and the expected values are flipped to match.
            const double sign = double(back.dot(q)) < 0 ? -1 : 1;
            EXPECT_TRUE(near4(back, sign * double(q.x), sign * double(q.y), sign * double(q.z), sign * double(q.w), 2e-5))
                << testing::PrintToString(q);
        }
    }

    TYPED_TEST(QuatTest, RotationConventions)
    {
        using T = TypeParam;
        using V = VECTOR3_BASE<T>;
        const T quarter = num<T>(M_PI / 2);
        QUAT_BASE<T> heading;
        // The arguments of set are the turn about Y, then about X, then about Z, in radians. One
        // quarter turn at a time pins both the order of the arguments and the direction of each
        // turn.
        heading.set(quarter, T(0), T(0));
        EXPECT_TRUE(near3(QUAT_BASE<T>::rotate(heading, V::XAXIS), 0, 0, -1, TOLERANCE)) << "+90 about Y: X to -Z";
        QUAT_BASE<T> pitch;
        pitch.set(T(0), quarter, T(0));
        EXPECT_TRUE(near3(QUAT_BASE<T>::rotate(pitch, V::YAXIS), 0, 0, 1, TOLERANCE)) << "+90 about X: Y to +Z";
        QUAT_BASE<T> roll;
        roll.set(T(0), T(0), quarter);
        EXPECT_TRUE(near3(QUAT_BASE<T>::rotate(roll, V::XAXIS), 0, 1, 0, TOLERANCE)) << "+90 about Z: X to +Y";

        // Single angles give the plain half-angle quaternions.
        const double s = std::sin(0.35);
        // The half angle of 0.7 is 0.35, so the turning axis gets sin(0.35) and w gets cos(0.35).
        const double c = std::cos(0.35);
        EXPECT_TRUE(near4(QUAT_BASE<T>().set(num<T>(0.7), T(0), T(0)), 0, s, 0, c, TOLERANCE));
        EXPECT_TRUE(near4(QUAT_BASE<T>().set(T(0), num<T>(0.7), T(0)), s, 0, 0, c, TOLERANCE));
        EXPECT_TRUE(near4(QUAT_BASE<T>().set(T(0), T(0), num<T>(0.7)), 0, 0, s, c, TOLERANCE));

        // The product is not commutative; rotating by a·b rotates by b first.
        const QUAT_BASE<T> ab = heading * pitch;
        const QUAT_BASE<T> ba = pitch * heading;
        // By hand, heading * pitch is (0.5, 0.5, -0.5, 0.5) and pitch * heading is (0.5, 0.5, 0.5,
        // 0.5). They differ by 1 in z, far beyond the tolerance of 0.1.
        EXPECT_FALSE(near4(ab, double(ba.x), double(ba.y), double(ba.z), double(ba.w), 0.1));
        const V v = vec3<T>(0.3, -0.5, 0.8);
        const V by_product = QUAT_BASE<T>::rotate(ab, v);
        const V in_turn = QUAT_BASE<T>::rotate(heading, QUAT_BASE<T>::rotate(pitch, v));
        EXPECT_TRUE(near3(by_product, double(in_turn.x), double(in_turn.y), double(in_turn.z), TOLERANCE));

        QUAT_BASE<T> accumulated = heading;
        // The compound form must multiply on the right, as heading * pitch does. The tolerance of
        // 0 leaves no room for a different rounding.
        accumulated *= pitch;
        EXPECT_TRUE(near4(accumulated, double(ab.x), double(ab.y), double(ab.z), double(ab.w), 0));
    }

    TYPED_TEST(QuatTest, RotatingMatchesTheRowVectorMatrix)
    {
        using T = TypeParam;
        std::mt19937 random(202);
        std::uniform_real_distribution<double> pick(-2, 2);
        for (int i = 0; i < 200; ++i)
        {
            const QUAT_BASE<T> q = random_unit<T>(random);
            const VECTOR3_BASE<T> v = vec3<T>(pick(random), pick(random), pick(random));
            const VECTOR3_BASE<T> rotated = QUAT_BASE<T>::rotate(q, v);
            // Converting to a matrix and multiplying must turn v the same way as rotate. A
            // transposed matrix would turn it backwards and fail here.
            const VECTOR3_BASE<T> through_matrix = MATRIX_BASE<T>(q) * v;
            EXPECT_TRUE(near3(rotated, double(through_matrix.x), double(through_matrix.y), double(through_matrix.z), 1e-5));
        }
    }

    TYPED_TEST(QuatTest, EulerAnglesRoundTripWithinTheirRanges)
    {
        using T = TypeParam;
        std::mt19937 random(203);
        // Heading and pitch may span almost the full circle, but roll has to stay inside a quarter
        // turn either way. The same rotation is also described by heading + pi, pitch + pi and pi
        // - roll, so a larger roll would come back as a different triple.
        std::uniform_real_distribution<double> wide(-3.1, 3.1);
        std::uniform_real_distribution<double> narrow(-1.5, 1.5);
        for (int i = 0; i < 300; ++i)
        {
            const double h = wide(random);
            const double p = wide(random);
            const double r = narrow(random);
            QUAT_BASE<T> q;
            q.set(num<T>(h), num<T>(p), num<T>(r));
            T gh, gp, gr;
            q.get_euler(gh, gp, gr);
            EXPECT_NEAR(double(gh), h, 1e-4) << h << " " << p << " " << r;
            EXPECT_NEAR(double(gp), p, 1e-4) << h << " " << p << " " << r;
            // Roll comes back through an arcsine, which is steep near its ends: at 1.5 radians an
            // error in its argument grows about 1 / cos(1.5) = 14 times. That is one reason for a
            // tolerance looser than TOLERANCE.
            EXPECT_NEAR(double(gr), r, 1e-4) << h << " " << p << " " << r;
        }
    }

    TYPED_TEST(QuatTest, ConjugateAxisAngleAndIdentity)
    {
        using T = TypeParam;
        const QUAT_BASE<T> q = quat<T>(1, 2, 3, 4);
        // Unary minus is the conjugate here, not a change of all four signs. Where the tests want
        // the same rotation with every sign flipped they use negated().
        EXPECT_TRUE(near4(-q, -1, -2, -3, 4, 0)) << "w keeps its sign";
        EXPECT_TRUE(near4(q.conjugate(), -1, -2, -3, 4, 0));
        EXPECT_TRUE(near4(QUAT_BASE<T>::IDENTITY * q, 1, 2, 3, 4, 0));
        EXPECT_TRUE(near4(q * QUAT_BASE<T>::IDENTITY, 1, 2, 3, 4, 0));
        // 1 * 1 + 2 * 0 + 3 * -1 + 4 * 0.5 = 0, and the squared length below is 1 + 4 + 9 + 16 =
        // 30. These small values are exact, so EXPECT_EQ is fair.
        EXPECT_EQ(q.dot(quat<T>(1, 0, -1, 0.5)), num<T>(0));
        EXPECT_EQ(q.magnitude_sq(), num<T>(30));

        // The axis is not normalised.
        EXPECT_TRUE(near4(QUAT_BASE<T>(vec3<T>(0, 2, 0), num<T>(M_PI)), 0, 2, 0, 0, 2e-6));
        EXPECT_TRUE(near4(QUAT_BASE<T>(VECTOR3_BASE<T>::ZAXIS, num<T>(1)), 0, 0, std::sin(0.5), std::cos(0.5), TOLERANCE));

        // Both outputs start with values the identity must not produce, which shows that
        // get_axis_angle writes them even when there is no rotation.
        VECTOR3_BASE<T> axis = VECTOR3_BASE<T>::ONE;
        T angle = T(1);
        QUAT_BASE<T>::IDENTITY.get_axis_angle(axis, angle);
        EXPECT_EQ(angle, T(0));
        EXPECT_EQ(axis, VECTOR3_BASE<T>::ZERO);

        // Here w is cos(1) and the vector part is the axis times sin(1) = 0.8415. Dividing by
        // sqrt(1 - w²), the same 0.8415, restores the unit axis.
        QUAT_BASE<T>(vec3<T>(0.6, 0, 0.8), num<T>(2)).get_axis_angle(axis, angle);
        EXPECT_NEAR(double(angle), 2, 1e-5);
        EXPECT_TRUE(near3(axis, 0.6, 0, 0.8, 1e-5));
    }

    TYPED_TEST(QuatTest, AxisAngleSmallRotationThreshold)
    {
        using T = TypeParam;
        // The two w values lie two and three float steps of 2^-24 below 1, so float holds them
        // exactly. 1 - w² is then about 2^-22 and 1.5 * 2^-22, whose roots fall on either side of
        // the threshold.
        VECTOR3_BASE<T> axis;
        T angle;
        // sqrt(1 - w²) about 4.9e-4, just under 0.0005: the vector part as it is.
        quat<T>(0.0003, 0, 0, 1 - std::ldexp(1.0, -23)).get_axis_angle(axis, angle);
        EXPECT_TRUE(near3(axis, 0.0003, 0, 0, 1e-8));
        // About 6e-4, above: divided by it.
        quat<T>(0.0006, 0, 0, 1 - 3 * std::ldexp(1.0, -24)).get_axis_angle(axis, angle);
        EXPECT_NEAR(double(axis.x), 0.0006 / std::sqrt(1 - std::pow(1 - 3 * std::ldexp(1.0, -24), 2)), 1e-3);
        // Without the division x would still be 0.0006, so this check alone tells the two branches
        // apart.
        EXPECT_GT(double(axis.x), 0.9);
    }

    TYPED_TEST(QuatTest, ToleranceTestsUseClosedIntervals)
    {
        using T = TypeParam;
        // Gives the next smaller representable value for a positive argument: one float step
        // towards zero, or one raw unit.
        auto just_below = [](T value) {
            if constexpr (std::is_same_v<T, float>)
                return std::nextafter(value, 0.0f);
            else
                return value - FIXED_POINT::from_raw(1);
        };
        const QUAT_BASE<T> long_one = quat<T>(0, 0, 0, 1.5);   // squared length 2.25
        const QUAT_BASE<T> short_one = quat<T>(0, 0, 0, 0.5);  // squared length 0.25
        // The tolerance applies to the squared length: 2.25 is exactly 1 + 1.25, although the
        // length itself is only 0.5 too long. The values are exact in binary, so the test really
        // lands on the bound.
        EXPECT_TRUE(long_one.is_normalised(num<T>(1.25)));
        // Just outside as computed in T: 1 + tolerance one unit below 2.25.
        EXPECT_FALSE(long_one.is_normalised(just_below(num<T>(2.25)) - T(1)));
        EXPECT_TRUE(short_one.is_normalised(num<T>(0.75)));
        EXPECT_FALSE(short_one.is_normalised(just_below(num<T>(0.75))));
        EXPECT_TRUE(quat<T>(0.5, 0.5, 0.5, 0.5).is_normalised(T(0)));

        // Not sign-blind: -q is the same rotation but compares unequal.
        const QUAT_BASE<T> q = quat<T>(0.5, 0.5, 0.5, 0.5);
        EXPECT_TRUE(q.almost_equal(q, T(0)));
        // Each component differs by 1, so the difference has length sqrt(4) = 2. The tolerance
        // therefore bounds the length of the difference, not its largest component.
        EXPECT_FALSE(q.almost_equal(negated(q), just_below(num<T>(2))));
        EXPECT_TRUE(q.almost_equal(negated(q), num<T>(2)));
    }

    TYPED_TEST(QuatTest, SlerpTable)
    {
        using T = TypeParam;
        const QUAT_BASE<T> a = QUAT_BASE<T>(vec3<T>(0, 0.6, 0.8), num<T>(0.9));
        const QUAT_BASE<T> identity = QUAT_BASE<T>::IDENTITY;
        const QUAT_BASE<T> x_turn = quat<T>(1, 0, 0, 0);
        // For orthogonal inputs the angle between them is 90 degrees, so the weights are sin((1 -
        // t) * 90°) and sin(t * 90°). At t = 2 they are -1 and 0, which gives minus the identity.
        // For a and its negation at t = 0.3 the weights are 0.7 and -0.3, and 0.7a + 0.3a is a
        // again.
        const struct
        {
            const char* what;
            QUAT_BASE<T> got;
            QUAT_BASE<T> expected;
        } cases[] = {
            {"same: linear branch", QUAT_BASE<T>::slerp(a, a, num<T>(0.3)), a},
            {"opposite sign: second weight negated", QUAT_BASE<T>::slerp(a, negated(a), num<T>(0.3)), a},
            {"orthogonal at 0.5", QUAT_BASE<T>::slerp(identity, x_turn, num<T>(0.5)), quat<T>(0.7071068, 0, 0, 0.7071068)},
            {"orthogonal at 0", QUAT_BASE<T>::slerp(identity, x_turn, T(0)), identity},
            {"orthogonal at 1", QUAT_BASE<T>::slerp(identity, x_turn, T(1)), x_turn},
            {"t not clamped", QUAT_BASE<T>::slerp(identity, x_turn, num<T>(2)), quat<T>(0, 0, 0, -1)},
        };
        for (const auto& c : cases)
            EXPECT_TRUE(near4(c.got, double(c.expected.x), double(c.expected.y), double(c.expected.z),
                              double(c.expected.w), 1e-5))
                << c.what;
    }

    TYPED_TEST(QuatTest, SlerpOfNearlyEqualQuaternionsIsTheirPlainAverage)
    {
        using T = TypeParam;
        const QUAT_BASE<T> a = quat<T>(0, 0, 0, 1);
        const QUAT_BASE<T> b = quat<T>(0.001, 0, 0, 0.9999995);
        const QUAT_BASE<T> mid = QUAT_BASE<T>::slerp(a, b, num<T>(0.5));
        // Renormalising would move w to about 0.999999875, which is 1.25e-7 away, so the tight
        // 5e-8 tolerance detects it.
        EXPECT_TRUE(near4(mid, 0.0005, 0, 0, 0.99999975, 5e-8));
        EXPECT_FALSE(mid.is_normalised(T(0))) << "not renormalised";
    }

    TEST(QuatFloat, SlerpWithADotProductRoundedAboveOne)
    {
        const QUAT_BASE<float> a(0.5f, 0.5f, 0.5f, 0.5000001f);
        // Checks the premise: if rounding did not push the dot product over 1, the test would
        // prove nothing. An arc cosine of such a value would be NaN.
        ASSERT_GT(a.dot(a), 1.0f);
        const QUAT_BASE<float> got = QUAT_BASE<float>::slerp(a, a, 0.25f);
        EXPECT_TRUE(near4(got, 0.5, 0.5, 0.5, 0.5000001, 1e-7)) << "linear branch, no NaN";
    }

    TEST(QuatFixed, SlerpSwitchesToTheLinearBranchAt268Raw)
    {
        using Q = QUAT_BASE<FIXED_POINT>;
        const Q a = Q::IDENTITY;
        // Against the identity the dot product is simply w, so this pair lies exactly 268 raw
        // units from 1, the value of QUAT_EPSILON_SQ. The bound belongs to the linear branch,
        // where half of 268 gives the 134 below.
        const Q at_threshold(FIXED_POINT(), FIXED_POINT(), FIXED_POINT(), FIXED_POINT::ONE - raw(268));
        const Q linear = Q::slerp(a, at_threshold, FIXED_POINT::HALF);
        EXPECT_EQ(linear.w, FIXED_POINT::ONE - raw(134));
        EXPECT_EQ(linear.x, FIXED_POINT());
        // One raw unit further apart takes the trigonometric branch, whose
        // weights come from sines and differ from the plain halves.
        const Q beyond(FIXED_POINT(), FIXED_POINT(), FIXED_POINT(), FIXED_POINT::ONE - raw(269));
        // Plain halves would give ONE - 134.5 raw, or ONE - 135 when rounded down. The result only
        // has to differ from that.
        EXPECT_NE(Q::slerp(a, beyond, FIXED_POINT::HALF).w, FIXED_POINT::ONE - raw(134) - raw(1));
    }

    TYPED_TEST(QuatTest, InterpolateNormalisesAlongTheShorterArc)
    {
        using T = TypeParam;
        const QUAT_BASE<T> a = quat<T>(0.2, 0.4, 0.4, 0.8);  // length 1
        const QUAT_BASE<T> b = quat<T>(0, 0, 0, 3);
        const QUAT_BASE<T> n = quat<T>(1, 2, 2, 4).normal();
        EXPECT_TRUE(near4(n, 0.2, 0.4, 0.4, 0.8, 1e-6));
        // (1, 2, 2, 4) has length 5, so normalising divides by 5. At t = 0 the other input, of
        // length 3, must leave no trace.
        EXPECT_TRUE(near4(QUAT_BASE<T>::interpolate(quat<T>(1, 2, 2, 4), b, T(0)), 0.2, 0.4, 0.4, 0.8, 1e-6));
        // At the midpoint a and its negation would cancel to zero if the second sign were not
        // flipped first.
        EXPECT_TRUE(near4(QUAT_BASE<T>::interpolate(a, negated(a), num<T>(0.5)), 0.2, 0.4, 0.4, 0.8, 1e-6));
        EXPECT_TRUE(near4(QUAT_BASE<T>::interpolate(QUAT_BASE<T>::IDENTITY, quat<T>(1, 0, 0, 0), num<T>(0.5)),
                          0.7071068, 0, 0, 0.7071068, 1e-6));
    }

    TYPED_TEST(QuatTest, LookDirections)
    {
        using T = TypeParam;
        using V = VECTOR3_BASE<T>;
        EXPECT_TRUE(near4(QUAT_BASE<T>(V::ZAXIS, V::YAXIS), 0, 0, 0, 1, 0));
        EXPECT_TRUE(near4(QUAT_BASE<T>(V::XAXIS, V::YAXIS), 0, 0.7071068, 0, 0.7071068, 1e-6));
        // at parallel to up: right is zero, and so is the result's length.
        EXPECT_TRUE(near4(QUAT_BASE<T>(V::YAXIS, V::YAXIS), 0, 0.5, 0.5, 0, 1e-7));
        // A unit at is reached from +Z.
        const V at = vec3<T>(0.48, 0.6, -0.64);
        // The up vector need not be perpendicular to at: here at has a y of 0.6, and +Z must still
        // land on it.
        const V reached = QUAT_BASE<T>::rotate(QUAT_BASE<T>(at, V::YAXIS), V::ZAXIS);
        EXPECT_TRUE(near3(reached, 0.48, 0.6, -0.64, 1e-5));
    }

    TYPED_TEST(QuatTest, RotateIdentityAndScaling)
    {
        using T = TypeParam;
        const VECTOR3_BASE<T> v = vec3<T>(1, -2, 3);
        EXPECT_EQ(QUAT_BASE<T>::rotate(QUAT_BASE<T>::IDENTITY, v), v);
        // rotate does not divide by the length, so callers that want a pure rotation must pass a
        // unit quaternion. Here |q|² is 4.
        EXPECT_EQ(QUAT_BASE<T>::rotate(quat<T>(0, 0, 0, 2), v), vec3<T>(4, -8, 12)) << "|q|² scales v";
    }

    TEST(QuatFloat, ZeroQuaternionGivesNotANumber)
    {
        using Q = QUAT_BASE<float>;
        // The inverse of a zero length is infinite in float, and zero times infinity is NaN. The
        // fixed-point instance returns zeros instead, as its own ExactValues test shows.
        const Q n = Q::ZERO.normal();
        EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y) && std::isnan(n.z) && std::isnan(n.w));
        const Q blend = Q::interpolate(Q::ZERO, Q::IDENTITY, 0.0f);
        EXPECT_TRUE(std::isnan(blend.x) && std::isnan(blend.w));
        // Comparisons with NaN are false, so both tolerance tests must answer no, however wide the
        // tolerance.
        EXPECT_FALSE(Q(std::nanf(""), 0, 0, 1).is_normalised(1.0f));
        EXPECT_FALSE(Q(std::nanf(""), 0, 0, 1).almost_equal(Q::IDENTITY, 1.0f));
        // A NaN dot product takes the linear branch with the weight negated.
        const Q s = Q::slerp(Q(std::nanf(""), 0, 0, 1), Q::IDENTITY, 0.25f);
        // The linear weights depend on t alone, so the NaN stays in x and w is still 0.75 * 1 -
        // 0.25 * 1.
        EXPECT_EQ(s.w, 0.75f - 0.25f);
    }

    TEST(QuatFloat, ExactValues)
    {
        using Q = QUAT_BASE<float>;
        Q q;
        q.set(0, 0, 0);
        EXPECT_TRUE(near4(q, 0, 0, 0, 1, 0)) << "exactly IDENTITY";
        // Comparing bit patterns pins both constants to the last bit.
        EXPECT_EQ(bits(Q::QUAT_EPSILON), 0x3A83126Fu);
        EXPECT_EQ(bits(Q::QUAT_EPSILON_SQ), 0x358637BEu);
    }

    TEST(QuatFloat, RoundingPastUnitGivesNoNotANumber)
    {
        // w a hair above 1: the angle is 0, not NaN.
        using Q = QUAT_BASE<float>;
        VECTOR3_BASE<float> axis;
        // Starts at -1 so that the 0 below has to come from the call.
        float angle = -1;
        Q(0, 0, 0, 1.0000001f).get_axis_angle(axis, angle);
        EXPECT_EQ(angle, 0.0f);
        EXPECT_EQ(axis, VECTOR3_BASE<float>::ZERO);
        // The mirrored case: w just under -1 counts as -1, whose arc cosine is pi, so the angle is
        // a full turn.
        Q(0, 0, 0, -1.0000001f).get_axis_angle(axis, angle);
        EXPECT_NEAR(angle, 2 * M_PI, 1e-6);

        // 2·(x·y + z·w) a hair above 1: the roll is pi / 2, not NaN.
        const float h = 0.70710683f;  // one unit above the nearest float to sqrt(1/2)
        float heading, pitch, roll;
        Q(0, 0, h, h).get_euler(heading, pitch, roll);
        ASSERT_GT(2 * (0 * 0 + h * h), 1.0f);
        EXPECT_FLOAT_EQ(roll, float(M_PI / 2));
        // With roll at a quarter turn, heading and pitch act about the same axis and only their
        // combination is fixed. So no particular values are expected, only that neither is NaN.
        EXPECT_FALSE(std::isnan(heading) || std::isnan(pitch));
    }

    TEST(QuatFixed, ExactValues)
    {
        using Q = QUAT_BASE<FIXED_POINT>;
        const Q zero;
        EXPECT_TRUE(near4(zero, 0, 0, 0, 0, 0)) << "default is four raw 0";
        EXPECT_EQ(Q::IDENTITY.magnitude(), FIXED_POINT::ONE);
        EXPECT_EQ(Q::QUAT_EPSILON.get_raw(), 0x41893);
        EXPECT_EQ(Q::QUAT_EPSILON_SQ.get_raw(), 268);
        const Q n = Q::ZERO.normal();
        EXPECT_TRUE(near4(n, 0, 0, 0, 0, 0)) << "raw -1 inverse times zeros";

        // Unlike float, whose sine and cosine of 0 are exact, the fixed-point instance may miss
        // the identity by a few raw units, here up to 8.
        Q q;
        q.set(FIXED_POINT(), FIXED_POINT(), FIXED_POINT());
        for (const FIXED_POINT c : {q.x, q.y, q.z})
            EXPECT_LE(std::llabs(c.get_raw()), 8);
        EXPECT_LE(std::llabs(q.w.get_raw() - FIXED_POINT::ONE.get_raw()), 8);
    }

    TEST(QuatInstances, AgreeOnRandomAngles)
    {
        std::mt19937 random(204);
        std::uniform_real_distribution<float> pick(-3.0f, 3.0f);
        for (int i = 0; i < 300; ++i)
        {
            // Roll may pass a quarter turn here because no angles are read back. Both instances
            // must also agree on the sign, since q and -q are not treated as equal.
            const float h = pick(random), p = pick(random), r = pick(random);
            QUAT_BASE<float> f;
            f.set(h, p, r);
            QUAT_BASE<FIXED_POINT> x;
            x.set(FIXED_POINT(h), FIXED_POINT(p), FIXED_POINT(r));
            EXPECT_TRUE(near4(x, f.x, f.y, f.z, f.w, 1e-6)) << h << " " << p << " " << r;
        }
    }
}
