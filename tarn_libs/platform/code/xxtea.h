// The Corrected Block TEA cipher (XXTEA) over 32-bit words, in place. Used
// to obscure message bodies between peers that agreed a key; with 32-bit
// keys agreed in the clear this is obfuscation, not protection.
#pragma once

#include <cstdint>

class XXTEA
{
public:
    // 1 on success; 0 for fewer than two words (nothing changed).
    static int32_t xxtea_encode(uint32_t* words, int32_t n, const uint32_t key[4]);
    static int32_t xxtea_decode(uint32_t* words, int32_t n, const uint32_t key[4]);
};
