// The key exchanger's wrapping 32-bit arithmetic and its table.
#include "tarn_libs/platform/code/diffie_hellman_key_exchanger.h"
#include "tarn_libs/platform/code/random.h"

#include <gtest/gtest.h>

#include <set>

using DH = DIFFIE_HELLMAN_KEY_EXCHANGER;

namespace
{
    // The true modular power, in 64 bits: what both sides must reach.
    int64_t true_power(int64_t g, int64_t exponent, int64_t prime)
    {
        // Square and multiply, one exponent bit per round. For 3^4 mod 7, g goes 3, 2, 4 and only
        // the third bit is set, so r becomes 4. Reducing g first keeps each product of two values
        // below a 32-bit prime within 64 bits.
        int64_t r = 1;
        for (g %= prime; exponent > 0; exponent >>= 1, g = (g * g) % prime)
            if (exponent & 1)
                r = (r * g) % prime;
        return r;
    }

    bool is_prime(int32_t n)
    {
        // Without this, 0, 1 and negative numbers would skip the loop and pass as primes.
        if (n < 2)
            return false;
        for (int32_t d = 2; d * d <= n; ++d)
            if (n % d == 0)
                return false;
        return true;
    }
}

TEST(DiffieHellman, PowersStepByStepWithWrappingProducts)
{
    struct CASE
    {
        // The expected values follow one multiplication and one remainder per step. For -5 cubed
        // mod 7 the steps are -5, 25 to 4, then -20 to -6. With 48271 the square, 2330089441,
        // already wraps to -1964877855.
        int32_t base, exponent, prime, expected;
        const char* why;
    } cases[] = {
        {3, 4, 7, 4, "3, 2, 6, 4"},
        {3, 0, 7, 1, "exponent 0 gives 1"},
        {3, -2, 7, 1, "a negative exponent runs no step"},
        {-5, 3, 7, -6, "the remainder keeps the product's sign"},
        // 48271^5 leaves 32 bits: a 64-bit product would give another word.
        {48271, 5, 2147483647, -556260145, "products wrap in 32 bits"},
        {16807, 999, 2147483647, 1815473495, "many wrapping steps"},
    };
    for (const CASE& c : cases)
    {
        // The same exponent fills all four slots, so checking the first and last shows that the
        // whole key is computed, not just its start.
        const int32_t exponents[4] = {c.exponent, c.exponent, c.exponent, c.exponent};
        int32_t out[4] = {};
        ASSERT_TRUE(DH::get_public_key(out, exponents, c.prime, c.base, 4)) << c.why;
        EXPECT_EQ(out[0], c.expected) << c.why;
        EXPECT_EQ(out[3], c.expected) << c.why;
        // With the base as the peer's public value, the shared key is the same power, so one
        // expected value serves both functions.
        const int32_t peer[4] = {c.base, c.base, c.base, c.base};
        ASSERT_TRUE(DH::get_shared_key(out, exponents, peer, c.prime, 4));
        EXPECT_EQ(out[2], c.expected) << c.why;
    }
}

TEST(DiffieHellman, CountZeroWritesNothingAndBadPrimesAreRefused)
{
    const int32_t exponents[4] = {5, 5, 5, 5};
    // -7 marks untouched slots, for the count of 0 and for the refused primes alike.
    int32_t out[4] = {-7, -7, -7, -7};
    EXPECT_TRUE(DH::get_public_key(out, exponents, 7, 3, 0));
    EXPECT_EQ(out[0], -7);
    // A peer's 30100 can carry any prime: 0 divides by zero, -1 traps on
    // INT_MIN % -1.
    for (int32_t prime : {1, 0, -1, -7, INT32_MIN})
    {
        // INT32_MIN comes first so that prime -1 meets the one dividend whose remainder traps.
        const int32_t peer[4] = {INT32_MIN, 2, 3, 4};
        EXPECT_FALSE(DH::get_public_key(out, exponents, prime, 3, 4)) << prime;
        EXPECT_FALSE(DH::get_shared_key(out, exponents, peer, prime, 4)) << prime;
        EXPECT_EQ(out[0], -7) << "nothing written for " << prime;
    }
}

TEST(DiffieHellman, TableHoldsSmallPrimesAndTheirBases)
{
    for (int32_t i = 0; i < DH::PRIME_COUNT; ++i)
    {
        const int32_t prime = DH::DH_PRIMES[i];
        EXPECT_TRUE(is_prime(prime)) << prime;
        EXPECT_LE(prime, DH::LARGEST_PRIME) << "larger primes let the two sides disagree";
        for (int32_t j = 0; j < DH::BASE_ROWS; ++j)
        {
            // The bases lie row by row in a flat array, and column i belongs to prime i. A base of
            // 0 or 1 would give the same power for every positive exponent.
            const int32_t base = DH::DH_BASES[DH::PRIME_COUNT * j + i];
            EXPECT_GE(base, 2);
            EXPECT_LT(base, prime);
        }
    }
}

TEST(DiffieHellman, BothSidesDeriveTheSameKeyForEveryPrimeAndBase)
{
    RANDOM_SESSION session;
    for (int32_t i = 0; i < DH::PRIME_COUNT; ++i)
    {
        for (int32_t j = 0; j < DH::BASE_ROWS; ++j)
        {
            const int32_t prime = DH::DH_PRIMES[i];
            const int32_t base = DH::DH_BASES[DH::PRIME_COUNT * j + i];
            for (int trial = 0; trial < 10; ++trial)
            {
                // The start index comes from the loop counters, not from a clock, so a failing
                // trial can be run again.
                session.set_random_index((i * 1000 + j * 100 + trial) << 10);
                int32_t mine[4], theirs[4];
                for (int k = 0; k < 4; ++k)
                {
                    mine[k] = session.get_random_number(0, 1000);
                    theirs[k] = session.get_random_number(0, 1000);
                }
                int32_t my_public[4], their_public[4], my_key[4], their_key[4];
                ASSERT_TRUE(DH::get_public_key(my_public, mine, prime, base, 4));
                ASSERT_TRUE(DH::get_public_key(their_public, theirs, prime, base, 4));
                // Each side raises the other's public value to its own secret. With prime 7, base
                // 3 and secrets 4 and 2, the public values are 4 and 2, and both sides reach 2.
                ASSERT_TRUE(DH::get_shared_key(my_key, mine, their_public, prime, 4));
                ASSERT_TRUE(DH::get_shared_key(their_key, theirs, my_public, prime, 4));
                for (int k = 0; k < 4; ++k)
                {
                    ASSERT_EQ(my_key[k], their_key[k]) << prime << "/" << base;
                    // Equal keys alone could both be wrong in the same way, so the key is also
                    // compared with base^(mine * theirs), worked out without wrapping. In the
                    // example, 3^8 mod 7 is 2.
                    ASSERT_EQ(my_key[k], true_power(base, int64_t(mine[k]) * theirs[k], prime));
                }
            }
        }
    }
}

TEST(DiffieHellman, PrimeAndBaseComeFromOneColumn)
{
    std::set<int32_t> primes_seen;
    for (int trial = 0; trial < 400; ++trial)
    {
        int32_t prime = 0, base = 0;
        DH::get_prime_base(prime, base);
        int32_t column = -1;
        for (int32_t i = 0; i < DH::PRIME_COUNT; ++i)
            if (DH::DH_PRIMES[i] == prime)
                column = i;
        // Must stop the test, since the column is used as an index just below.
        ASSERT_GE(column, 0);
        bool found = false;
        // The base may come from any row, but only from the prime's own column.
        for (int32_t j = 0; j < DH::BASE_ROWS; ++j)
            found |= DH::DH_BASES[DH::PRIME_COUNT * j + column] == base;
        ASSERT_TRUE(found) << prime << "/" << base;
        primes_seen.insert(prime);
    }
    // Every prime must turn up within the 400 draws. The set drops repeats, so a prime listed
    // twice in the table would fail here too.
    EXPECT_EQ(primes_seen.size(), size_t(DH::PRIME_COUNT));
}
