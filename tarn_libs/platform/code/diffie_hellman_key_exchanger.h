// The arithmetic of the key agreement between two network managers: four
// 32-bit Diffie-Hellman exchanges whose results key the body cipher. With
// exponents below 1000 and primes below 2^16 this hides traffic from a
// casual look only; it is not security.
#pragma once

#include <cstdint>

class DIFFIE_HELLMAN_KEY_EXCHANGER
{
public:
    static constexpr int32_t PRIME_COUNT = 10;
    static constexpr int32_t BASE_ROWS = 4;
    // Both peers must compute exactly the wrapping 32-bit steps, and they
    // only agree while no product leaves 31 bits: every prime is at most
    // this, so that r * g < prime^2 < 2^31.
    static constexpr int32_t LARGEST_PRIME = 46340;

    // Entry i is a prime; entry 10 j + i of the bases is a base for prime i.
    static const int32_t DH_PRIMES[PRIME_COUNT];
    static const int32_t DH_BASES[PRIME_COUNT * BASE_ROWS];

    // public_out[k] = base ^ private_in[k] mod prime, step by step. False,
    // writing nothing, for a prime below 2 (a peer's prime is outside
    // input: 0 would divide by zero).
    static bool get_public_key(int32_t* public_out, const int32_t* private_in, int32_t prime, int32_t base,
                               int32_t count);
    // shared_out[k] = peer_public_in[k] ^ private_in[k] mod prime.
    static bool get_shared_key(int32_t* shared_out, const int32_t* private_in, const int32_t* peer_public_in,
                               int32_t prime, int32_t count);
    // A random prime of the table and one of its bases, from the
    // process-wide generator.
    static void get_prime_base(int32_t& prime, int32_t& base);
};
