// XXTEA against the published reference routine (Wheeler and Needham's
// corrected block TEA, as printed with the algorithm), written here apart
// from our code.
#include "tarn_libs/platform/code/xxtea.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
    // The published reference, n > 1 encodes and n < -1 decodes.
#define REFERENCE_DELTA 0x9e3779b9
// The macro takes y, z, sum, p, e and key from the function around it, so each use needs them
// current: z is the word before the one being changed and y the word after, both wrapping round
// the ends of the block. As e is 0 to 3, (p & 3) ^ e stays within the four key words.
#define REFERENCE_MX (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)))
    void btea(uint32_t* v, int n, uint32_t const key[4])
    {
        uint32_t y, z, sum;
        unsigned p, rounds, e;
        if (n > 1)
        {
            // Integer division: 53 words give 52 / 53 = 0, so 6 rounds is the least.
            rounds = 6 + 52 / n;
            sum = 0;
            z = v[n - 1];
            do
            {
                sum += REFERENCE_DELTA;
                e = (sum >> 2) & 3;
                // Stops one short, leaving p at n - 1 for the last word, whose neighbour y wraps
                // to v[0].
                for (p = 0; p < (unsigned)n - 1; p++)
                {
                    y = v[p + 1];
                    z = v[p] += REFERENCE_MX;
                }
                y = v[0];
                z = v[n - 1] += REFERENCE_MX;
            } while (--rounds);
        }
        else if (n < -1)
        {
            n = -n;
            rounds = 6 + 52 / n;
            // Decoding starts from the sum that encoding ended on, modulo 2^32, and steps it back
            // to 0.
            sum = rounds * REFERENCE_DELTA;
            y = v[0];
            do
            {
                e = (sum >> 2) & 3;
                // Runs from the end down, undoing the words in reverse order; p ends at 0 for the
                // step on v[0].
                for (p = n - 1; p > 0; p--)
                {
                    z = v[p - 1];
                    y = v[p] -= REFERENCE_MX;
                }
                z = v[n - 1];
                y = v[0] -= REFERENCE_MX;
                sum -= REFERENCE_DELTA;
            } while (--rounds);
        }
    }
#undef REFERENCE_MX
#undef REFERENCE_DELTA
}

TEST(Xxtea, MatchesTheReferenceForEveryLengthAndRoundTrips)
{
    // A fixed seed gives the same keys and words on every run, so a failure can be repeated.
    std::mt19937 source(20240611);
    // 2 and 3 words run the most rounds (32, 23); 13 and 14 straddle a
    // change in the round count; 32 words is one encrypted 128-byte body.
    for (int n : {2, 3, 4, 5, 12, 13, 14, 16, 32, 53, 64})
    {
        for (int trial = 0; trial < 20; ++trial)
        {
            uint32_t key[4];
            for (uint32_t& word : key)
                word = source();
            std::vector<uint32_t> plain(static_cast<size_t>(n));
            for (uint32_t& word : plain)
                word = source();

            std::vector<uint32_t> ours = plain;
            std::vector<uint32_t> reference = plain;
            ASSERT_EQ(XXTEA::xxtea_encode(ours.data(), n, key), 1);
            btea(reference.data(), n, key);
            ASSERT_EQ(ours, reference) << n << " words";
            // Rules out an encoder that leaves its input alone.
            ASSERT_NE(ours, plain);

            btea(reference.data(), -n, key);
            ASSERT_EQ(reference, plain) << "the oracle itself round-trips";
            ASSERT_EQ(XXTEA::xxtea_decode(ours.data(), n, key), 1);
            ASSERT_EQ(ours, plain) << n << " words";
        }
    }
}

TEST(Xxtea, FewerThanTwoWordsAreRefusedUntouched)
{
    const uint32_t key[4] = {1, 2, 3, 4};
    uint32_t words[2] = {0x11111111, 0x22222222};
    // For btea a negative count means decoding; here it must be refused like 0 and 1.
    for (int32_t n : {1, 0, -1, -5})
    {
        EXPECT_EQ(XXTEA::xxtea_encode(words, n, key), 0) << n;
        EXPECT_EQ(XXTEA::xxtea_decode(words, n, key), 0) << n;
    }
    EXPECT_EQ(words[0], 0x11111111u);
    EXPECT_EQ(words[1], 0x22222222u);
    // The count is valid here, so it is the null pointer that gets refused.
    EXPECT_EQ(XXTEA::xxtea_encode(nullptr, 2, key), 0);
}
