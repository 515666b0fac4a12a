// FIXED_POINT's table-driven exponential, bit-by-bit square root and CORDIC
// angle routines. Their quirks in the last bits (sin 0 = raw 2, the
// square root's bit 0) are relied on by callers and kept on purpose.
#include "hxlibs/hxmath/generic/fixed_point.h"

#include "hxlibs/hxcore/generic/logging/loggable.h"

namespace HXMATH
{
    namespace
    {
        constexpr int CORDIC_STEPS = 30;
        // 2^31 divided by the gain of the 30 steps, rounded to nearest.
        constexpr int64_t CORDIC_GAIN_CORRECTION = 0x22C2DD1C;

        // The CORDIC state is 32-bit and wraps there.
        int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
        int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

        int32_t gain_correct(int32_t value)
        {
            return int32_t((int64_t(value) * CORDIC_GAIN_CORRECTION) >> 31);
        }

        // Step 0 doubles (its table entry is atan 2); step i halves i-1 times.
        int32_t cordic_shift(int32_t value, int step)
        {
            return step == 0 ? int32_t(uint32_t(value) << 1) : value >> (step - 1);
        }

        void cordic_rotate(int32_t& x, int32_t& y, int32_t& z)
        {
            for (int i = 0; i < CORDIC_STEPS; ++i)
            {
                const int32_t xs = cordic_shift(x, i);
                const int32_t ys = cordic_shift(y, i);
                if (z < 0)
                {
                    x = add32(x, ys);
                    y = sub32(y, xs);
                    z = add32(z, ARC_TAN_TABLE[i]);
                }
                else
                {
                    x = sub32(x, ys);
                    y = add32(y, xs);
                    z = sub32(z, ARC_TAN_TABLE[i]);
                }
            }
        }

        void cordic_vector(int32_t& x, int32_t& y, int32_t& z)
        {
            for (int i = 0; i < CORDIC_STEPS; ++i)
            {
                const int32_t xs = cordic_shift(x, i);
                const int32_t ys = cordic_shift(y, i);
                if (y < 0)
                {
                    x = sub32(x, ys);
                    y = add32(y, xs);
                    z = sub32(z, ARC_TAN_TABLE[i]);
                }
                else
                {
                    x = add32(x, ys);
                    y = sub32(y, xs);
                    z = add32(z, ARC_TAN_TABLE[i]);
                }
            }
        }

        int64_t shift_left(int64_t value, int count) { return int64_t(uint64_t(value) << count); }
        int64_t wrap_add(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
    }

    FIXED_POINT FIXED_POINT::exponential() const
    {
        int64_t x = raw;
        if (x >= LOG_TWO_POWER_N_REVERSED[0])
            return from_raw(INT64_MAX);
        if (x < -LOG_TWO_POWER_N_REVERSED[35 - 28])
            return ZERO;
        if (x == 0)
            return ONE;

        // Each step is applied as often as it fits; the walk ends as soon as
        // x reaches 0, or after one application of the last step.
        int64_t r = ONE.raw;
        if (x > 0)
        {
            for (int k = 35; k >= 1; --k)
            {
                const int64_t t = LOG_TWO_POWER_N_REVERSED[35 - k];
                while (t <= x)
                {
                    x -= t;
                    r = shift_left(r, k);
                    if (x == 0)
                        return from_raw(r);
                }
            }
            for (int n = 1; n <= 28; ++n)
            {
                const int64_t t = LOG_ONE_PLUS_TWO_POWER_MINUS_N[n - 1];
                while (t <= x)
                {
                    x -= t;
                    r = wrap_add(r, r >> n);
                    if (x == 0 || n == 28)
                        return from_raw(r);
                }
            }
        }
        else
        {
            for (int k = 28; k >= 1; --k)
            {
                const int64_t t = LOG_TWO_POWER_N_REVERSED[35 - k];
                while (x <= -t)
                {
                    x += t;
                    r >>= k;
                    if (x == 0)
                        return from_raw(r);
                }
            }
            for (int n = 1; n <= 28; ++n)
            {
                const int64_t t = LOG_ONE_OVER_ONE_MINUS_TWO_POWER_MINUS_N[n - 1];
                while (x <= -t)
                {
                    x += t;
                    r -= r >> n;
                    if (x == 0 || n == 28)
                        return from_raw(r);
                }
            }
        }
        return from_raw(r);
    }

    FIXED_POINT FIXED_POINT::square_root() const
    {
        // Read as unsigned, some negative values would make the doubled
        // remainder overflow and the loop never end: they give 0.
        if (raw <= 0)
            return ZERO;
        const uint64_t value = uint64_t(raw);

        // R is always sqrt(B) · 2^14, the root of the trial square B in raw units.
        uint64_t square;
        uint64_t root;
        int position;
        if (value >= uint64_t(1) << 62)
        {
            square = uint64_t(1) << 62;
            root = uint64_t(1) << 45;
            position = 44;
        }
        else
        {
            square = uint64_t(1) << 60;
            root = uint64_t(1) << 44;
            position = 43;
            while (square > value)
            {
                square >>= 2;
                root >>= 1;
                --position;
            }
        }

        uint64_t remainder = value - square;
        while (remainder != 0 && position != 0)
        {
            // Raising the root by 2^p raises its square by TR + T2.
            uint64_t t2 = 2 * position - 28 > 0 ? uint64_t(1) << (2 * position - 28) : 0;
            uint64_t tr = position > 27 ? root << (position - 27) : root >> (27 - position);
            while (tr + t2 > remainder && position > 0)
            {
                tr >>= 1;
                t2 >>= 2;
                --position;
            }
            const uint64_t trial = tr + t2;
            // Bit 0 is decided by this test only when the walk reached it.
            if (2 * remainder <= trial)
                break;
            remainder -= trial;
            root += uint64_t(1) << position;
            if (position != 0)
                --position;
        }
        return from_raw(int64_t(root));
    }

    void FIXED_POINT::perform_cordic_rotation(int32_t& x, int32_t& y, int32_t angle)
    {
        int32_t z = angle;
        cordic_rotate(x, y, z);
        x = gain_correct(x);
        y = gain_correct(y);
    }

    void FIXED_POINT::perform_cordic_polarization(int32_t& x, int32_t& y)
    {
        int32_t z = 0;
        cordic_vector(x, y, z);
        x = gain_correct(x);
        y = z;
    }

    void FIXED_POINT::sin_cos(const FIXED_POINT& angle, FIXED_POINT* sine, FIXED_POINT* cosine)
    {
        // Fold into 0..pi/2, remembering which outputs change sign.
        int64_t a = angle.raw % FIXED_2_PI.raw;
        if (a < 0)
            a += FIXED_2_PI.raw;
        bool negate_sine = false;
        bool negate_cosine = false;
        if (a > FIXED_PI.raw)
        {
            a = FIXED_2_PI.raw - a;
            negate_sine = true;
        }
        if (a > FIXED_PI_2.raw)
        {
            a = FIXED_PI.raw - a;
            negate_cosine = true;
        }

        int32_t x = int32_t(ONE.raw);
        int32_t y = 0;
        int32_t z = int32_t(a);
        cordic_rotate(x, y, z);
        if (sine)
        {
            const int64_t s = gain_correct(y);
            *sine = from_raw(negate_sine ? -s : s);
        }
        if (cosine)
        {
            const int64_t c = gain_correct(x);
            *cosine = from_raw(negate_cosine ? -c : c);
        }
    }

    void FIXED_POINT::to_polar(const FIXED_POINT& x, const FIXED_POINT& y, FIXED_POINT* magnitude_out, FIXED_POINT* angle_out)
    {
        // Scale both into 28 bits so the 32-bit iterations cannot overflow.
        uint64_t ax = magnitude(x.raw);
        uint64_t ay = magnitude(y.raw);
        int shift = 0;
        while (ax > 0x0FFFFFFF || ay > 0x0FFFFFFF)
        {
            ax >>= 1;
            ay >>= 1;
            ++shift;
        }

        int32_t cx = int32_t(uint32_t(ax));
        int32_t cy = int32_t(uint32_t(ay));
        int32_t z = 0;
        cordic_vector(cx, cy, z);

        *magnitude_out = from_raw(shift_left(gain_correct(cx), shift));
        const int64_t angle = z;
        if (x.raw >= 0)
            *angle_out = from_raw(y.raw >= 0 ? angle : -angle);
        else
            *angle_out = from_raw(y.raw >= 0 ? FIXED_PI.raw - angle : angle - FIXED_PI.raw);
    }

    HXCORE::LOGGABLE& operator<<(HXCORE::LOGGABLE& log, const FIXED_POINT& value)
    {
        return log << double(value);
    }
}
