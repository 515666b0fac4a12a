// XXTEA: delta 0x9E3779B9, 6 + 52/n rounds, all arithmetic modulo 2^32.
#include "tarn_libs/platform/code/xxtea.h"

namespace
{
    constexpr uint32_t DELTA = 0x9E3779B9u;

    uint32_t mix(uint32_t y, uint32_t z, uint32_t sum, uint32_t p, uint32_t e, const uint32_t key[4])
    {
        // The index stays in 0 to 3, since both p & 3 and e are two-bit values.
        return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    }
}

int32_t XXTEA::xxtea_encode(uint32_t* words, int32_t n, const uint32_t key[4])
{
    // The test on the signed n must precede the casts: a negative n would become a huge unsigned
    // count, and 0 would divide by zero.
    if (!words || n < 2)
        return 0;
    const uint32_t last = static_cast<uint32_t>(n) - 1;
    uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n);
    uint32_t sum = 0;
    // The block is a ring, so the left neighbour of word 0 is the last word.
    uint32_t z = words[last];
    while (rounds-- > 0)
    {
        sum += DELTA;
        const uint32_t e = (sum >> 2) & 3;
        for (uint32_t p = 0; p <= last; ++p)
        {
            const uint32_t y = words[p == last ? 0 : p + 1];
            words[p] += mix(y, z, sum, p, e, key);
            z = words[p];
        }
    }
    return 1;
}

int32_t XXTEA::xxtea_decode(uint32_t* words, int32_t n, const uint32_t key[4])
{
    if (!words || n < 2)
        return 0;
    const uint32_t last = static_cast<uint32_t>(n) - 1;
    uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n);
    // Decoding starts from the sum encoding ended on: two words give 6 + 26 = 32 rounds, so 32 *
    // DELTA modulo 2^32.
    uint32_t sum = rounds * DELTA;
    uint32_t y = words[0];
    while (rounds-- > 0)
    {
        const uint32_t e = (sum >> 2) & 3;
        for (uint32_t p = last + 1; p-- > 0;)
        {
            const uint32_t z = words[p == 0 ? last : p - 1];
            words[p] -= mix(y, z, sum, p, e, key);
            y = words[p];
        }
        sum -= DELTA;
    }
    return 1;
}
