// Modular powers by repeated wrapping multiplication, as both peers do.
#include "tarn_libs/platform/code/diffie_hellman_key_exchanger.h"

#include "tarn_libs/platform/code/random.h"

// Primes just below the limit; the bases are primitive roots of their prime.
const int32_t DIFFIE_HELLMAN_KEY_EXCHANGER::DH_PRIMES[PRIME_COUNT] = {
    46337, 46301, 46261, 46199, 46171, 46133, 46091, 46049, 45979, 45949};

const int32_t DIFFIE_HELLMAN_KEY_EXCHANGER::DH_BASES[PRIME_COUNT * BASE_ROWS] = {
    3,  2, 2,  17, 3,  2, 2,  3,  2,  2,   //
    5,  3, 7,  29, 10, 3, 6,  6,  10, 6,   //
    6,  7, 10, 31, 11, 5, 8,  7,  12, 10,  //
    10, 8, 11, 34, 12, 7, 10, 12, 17, 11};

namespace
{
    // r = 1, then exponent times r = (r * g) mod prime: the product wraps in
    // 32 bits and the remainder truncates toward zero, keeping its sign.
    int32_t power(int32_t g, int32_t exponent, int32_t prime)
    {
        int32_t r = 1;
        for (int32_t i = 0; i < exponent; ++i)
        {
            const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(r) * static_cast<uint32_t>(g));
            r = product % prime;
        }
        return r;
    }
}

bool DIFFIE_HELLMAN_KEY_EXCHANGER::get_public_key(int32_t* public_out, const int32_t* private_in, int32_t prime,
                                                  int32_t base, int32_t count)
{
    if (prime < 2)
        return false;
    for (int32_t k = 0; k < count; ++k)
        public_out[k] = power(base, private_in[k], prime);
    return true;
}

bool DIFFIE_HELLMAN_KEY_EXCHANGER::get_shared_key(int32_t* shared_out, const int32_t* private_in,
                                                  const int32_t* peer_public_in, int32_t prime, int32_t count)
{
    if (prime < 2)
        return false;
    for (int32_t k = 0; k < count; ++k)
        shared_out[k] = power(peer_public_in[k], private_in[k], prime);
    return true;
}

void DIFFIE_HELLMAN_KEY_EXCHANGER::get_prime_base(int32_t& prime, int32_t& base)
{
    const int32_t i = get_random_number(PRIME_COUNT);
    const int32_t j = get_random_number(BASE_ROWS);
    prime = DH_PRIMES[i];
    base = DH_BASES[PRIME_COUNT * j + i];
}
