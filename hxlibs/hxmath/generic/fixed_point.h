// FIXED_POINT: the maths library's integer-only real number, a signed 64-bit
// raw value read with 28 fraction bits, giving the same bits on every host.
#pragma once

#include "hxlibs/hxmath/generic/scalar.h"

#include <compare>
#include <cstdint>

namespace HXCORE
{
    class LOGGABLE;
}

namespace HXMATH
{
    class FIXED_POINT
    {
    public:
        static constexpr int FRACTION_BITS = 28;

        static const FIXED_POINT ZERO;
        static const FIXED_POINT HALF;
        static const FIXED_POINT ONE;
        static const FIXED_POINT TWO;
        static const FIXED_POINT FIXED_PI_4;
        static const FIXED_POINT FIXED_PI_2;
        static const FIXED_POINT FIXED_PI;
        static const FIXED_POINT FIXED_2_PI;

        constexpr FIXED_POINT() = default;
        // Exact: the integer times 2^28.
        constexpr explicit FIXED_POINT(int32_t value) : raw(int64_t(value) * (int64_t(1) << FRACTION_BITS)) {}
        // The product with 2^28 is formed in the argument's own precision and
        // truncated toward zero; NaN gives 0 and out-of-range values saturate.
        constexpr explicit FIXED_POINT(float value) : raw(checked_truncate<int64_t>(value * 268435456.0f)) {}
        constexpr explicit FIXED_POINT(double value) : raw(checked_truncate<int64_t>(value * 268435456.0)) {}

        static constexpr FIXED_POINT from_raw(int64_t raw_value)
        {
            FIXED_POINT result;
            result.raw = raw_value;
            return result;
        }
        constexpr int64_t get_raw() const { return raw; }

        constexpr explicit operator double() const { return double(raw) * 0x1p-28; }
        constexpr explicit operator float() const { return float(double(raw) * 0x1p-28); }
        // Nearest integer, halves away from zero; the low 32 bits are kept.
        constexpr explicit operator int32_t() const
        {
            const uint64_t half = uint64_t(1) << (FRACTION_BITS - 1);
            if (raw >= 0)
                return int32_t(uint32_t((uint64_t(raw) + half) >> FRACTION_BITS));
            return int32_t(uint32_t(uint64_t(int64_t(uint64_t(raw) - half) / (int64_t(1) << FRACTION_BITS))));
        }

        // Addition, subtraction and negation wrap modulo 2^64.
        constexpr FIXED_POINT operator-() const { return from_raw(int64_t(0 - uint64_t(raw))); }
        constexpr FIXED_POINT operator+(FIXED_POINT other) const { return from_raw(int64_t(uint64_t(raw) + uint64_t(other.raw))); }
        constexpr FIXED_POINT operator-(FIXED_POINT other) const { return from_raw(int64_t(uint64_t(raw) - uint64_t(other.raw))); }

        // Sign and magnitude: floor(|a|·|b| / 2^28) modulo 2^64, negated when
        // exactly one factor is negative. Truncates toward zero and is
        // commutative bit for bit.
        constexpr FIXED_POINT operator*(FIXED_POINT other) const
        {
            const unsigned __int128 product = (unsigned __int128)magnitude(raw) * magnitude(other.raw);
            const uint64_t result = uint64_t(product >> FRACTION_BITS);
            return from_raw(int64_t((raw < 0) != (other.raw < 0) ? 0 - result : result));
        }

        // Long division that shifts the divisor rather than the remainder, so
        // the last bits can exceed the truncated quotient (ONE / 7 is one
        // above it). 0 / anything is 0; anything else / 0 is raw -1.
        constexpr FIXED_POINT operator/(FIXED_POINT other) const
        {
            if (raw == 0)
                return FIXED_POINT();
            if (other.raw == 0)
                return from_raw(-1);
            uint64_t dividend = magnitude(raw);
            uint64_t divisor = magnitude(other.raw);
            int position = FRACTION_BITS;
            uint64_t quotient = 0;
            uint64_t step;
            if (dividend > divisor)
            {
                while ((dividend >> 1) > divisor)
                {
                    divisor <<= 1;
                    ++position;
                }
                step = power_of_two(position);
                dividend -= divisor;
                quotient = step;
            }
            else
            {
                step = power_of_two(position);
            }
            while (dividend != 0 && divisor != 0 && position != 0)
            {
                int shift = 0;
                while (divisor > dividend && shift < position)
                {
                    divisor >>= 1;
                    ++shift;
                }
                step >>= shift;
                position -= shift;
                dividend -= divisor;
                quotient += step;
            }
            return from_raw(int64_t((raw < 0) != (other.raw < 0) ? 0 - quotient : quotient));
        }

        constexpr FIXED_POINT& operator+=(FIXED_POINT other) { return *this = *this + other; }
        constexpr FIXED_POINT& operator-=(FIXED_POINT other) { return *this = *this - other; }
        constexpr FIXED_POINT& operator*=(FIXED_POINT other) { return *this = *this * other; }
        // Unlike the quotient, a zero divisor is tested first: 0 /= 0 is raw -1.
        constexpr FIXED_POINT& operator/=(FIXED_POINT other)
        {
            if (other.raw == 0)
                return *this = from_raw(-1);
            return *this = *this / other;
        }

        friend constexpr bool operator==(FIXED_POINT, FIXED_POINT) = default;
        friend constexpr std::strong_ordering operator<=>(FIXED_POINT, FIXED_POINT) = default;

        // e to the power of this value, by table-driven shift-and-add;
        // saturates at the largest value and at 0.
        FIXED_POINT exponential() const;
        // Bit-by-bit square root; a negative value gives 0.
        FIXED_POINT square_root() const;

        // CORDIC sine and cosine of an angle in radians; a null output is
        // not written.
        static void sin_cos(const FIXED_POINT& angle, FIXED_POINT* sine, FIXED_POINT* cosine);
        // Length and direction (-pi to pi) of (x, y); both outputs are written.
        static void to_polar(const FIXED_POINT& x, const FIXED_POINT& y, FIXED_POINT* magnitude, FIXED_POINT* angle);
        // Raw CORDIC on 32-bit values with 28 fraction bits; they reach at
        // most about 2.85 radians either way.
        static void perform_cordic_rotation(int32_t& x, int32_t& y, int32_t angle);
        static void perform_cordic_polarization(int32_t& x, int32_t& y);

    private:
        static constexpr uint64_t magnitude(int64_t value)
        {
            return value < 0 ? 0 - uint64_t(value) : uint64_t(value);
        }
        static constexpr uint64_t power_of_two(int position)
        {
            return position >= 64 ? 0 : uint64_t(1) << position;
        }
        int64_t raw = 0;
    };

    // Constant-initialised, so no other static ever sees them unset.
    inline constexpr FIXED_POINT FIXED_POINT::ZERO = FIXED_POINT::from_raw(0);
    inline constexpr FIXED_POINT FIXED_POINT::HALF = FIXED_POINT::from_raw(0x08000000);
    inline constexpr FIXED_POINT FIXED_POINT::ONE = FIXED_POINT::from_raw(0x10000000);
    inline constexpr FIXED_POINT FIXED_POINT::TWO = FIXED_POINT::from_raw(0x20000000);
    // Multiples of pi times 2^28, truncated; 2 pi is one above twice pi.
    inline constexpr FIXED_POINT FIXED_POINT::FIXED_PI_4 = FIXED_POINT::from_raw(0x0C90FDAA);
    inline constexpr FIXED_POINT FIXED_POINT::FIXED_PI_2 = FIXED_POINT::from_raw(0x1921FB54);
    inline constexpr FIXED_POINT FIXED_POINT::FIXED_PI = FIXED_POINT::from_raw(0x3243F6A8);
    inline constexpr FIXED_POINT FIXED_POINT::FIXED_2_PI = FIXED_POINT::from_raw(0x6487ED51);

    // atan(2^(1-i)) · 2^28, rounded to nearest. The CORDIC steps use
    // entries 0 to 29, whose sum (765157909) bounds the angles they reach.
    inline constexpr int32_t ARC_TAN_TABLE[32] = {
        0x11B6E193, 0x0C90FDAA, 0x076B19C1, 0x03EB6EBF, 0x01FD5BAA, 0x00FFAADE, 0x007FF557, 0x003FFEAB,
        0x001FFFD5, 0x000FFFFB, 0x0007FFFF, 0x00040000, 0x00020000, 0x00010000, 0x00008000, 0x00004000,
        0x00002000, 0x00001000, 0x00000800, 0x00000400, 0x00000200, 0x00000100, 0x00000080, 0x00000040,
        0x00000020, 0x00000010, 0x00000008, 0x00000004, 0x00000002, 0x00000001, 0x00000000, 0x00000000};

    // (35 - i) · ln 2 · 2^28, rounded to nearest; entries 20 and 24 are one
    // above that, and the exponential's results depend on it.
    inline constexpr int64_t LOG_TWO_POWER_N_REVERSED[35] = {
        0x18429946E, 0x1791272EF, 0x16DFB516F, 0x162E42FF0, 0x157CD0E70, 0x14CB5ECF1, 0x1419ECB71,
        0x13687A9F2, 0x12B708872, 0x1205966F3, 0x115424573, 0x10A2B23F4, 0x0FF140274, 0x0F3FCE0F5,
        0x0E8E5BF75, 0x0DDCE9DF6, 0x0D2B77C76, 0x0C7A05AF7, 0x0BC893977, 0x0B17217F8, 0x0A65AF679,
        0x09B43D4F9, 0x0902CB379, 0x0851591FA, 0x079FE707B, 0x06EE74EFB, 0x063D02D7B, 0x058B90BFC,
        0x04DA1EA7C, 0x0428AC8FD, 0x03773A77D, 0x02C5C85FE, 0x02145647E, 0x0162E42FF, 0x00B17217F};

    // ln(1 + 2^-(i+1)) · 2^28, rounded to nearest.
    inline constexpr int64_t LOG_ONE_PLUS_TWO_POWER_MINUS_N[28] = {
        0x067CC8FB, 0x0391FEF9, 0x01E27077, 0x00F85186, 0x007E0A6C, 0x003F8151, 0x001FE02A,
        0x000FF805, 0x0007FE01, 0x0003FF80, 0x0001FFE0, 0x0000FFF8, 0x00007FFE, 0x00004000,
        0x00002000, 0x00001000, 0x00000800, 0x00000400, 0x00000200, 0x00000100, 0x00000080,
        0x00000040, 0x00000020, 0x00000010, 0x00000008, 0x00000004, 0x00000002, 0x00000001};

    // ln(1 / (1 - 2^-(i+1))) · 2^28, rounded to nearest; entry 0 is one
    // above the rounded ln 2.
    inline constexpr int64_t LOG_ONE_OVER_ONE_MINUS_TWO_POWER_MINUS_N[28] = {
        0x0B172180, 0x049A5884, 0x0222F1D0, 0x0108598B, 0x00820AEC, 0x00408159, 0x0020202B,
        0x00100805, 0x00080201, 0x00040080, 0x00020020, 0x00010008, 0x00008002, 0x00004001,
        0x00002000, 0x00001000, 0x00000800, 0x00000400, 0x00000200, 0x00000100, 0x00000080,
        0x00000040, 0x00000020, 0x00000010, 0x00000008, 0x00000004, 0x00000002, 0x00000001};

    // Appends the value to a log message as the double raw · 2^-28 and
    // returns the new node.
    HXCORE::LOGGABLE& operator<<(HXCORE::LOGGABLE& log, const FIXED_POINT& value);

    static_assert(FIXED_POINT::ONE * FIXED_POINT::ONE == FIXED_POINT::ONE);
    static_assert((FIXED_POINT::ONE / FIXED_POINT(7)).get_raw() == 38347923);
    static_assert(FIXED_POINT(0.001f).get_raw() == 0x41893);
    static_assert(FIXED_POINT(1e-6f).get_raw() == 268);
}
