// Bytes that are no file format and do not compress, the same at every
// run: damaged files, archives that keep their size. Header-only; test
// code only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hx_testing
{
    // size bytes of a xorshift sequence started at seed (not 0).
    inline std::string noise_bytes(size_t size, uint32_t seed)
    {
        std::string bytes(size, '\0');
        uint32_t state = seed;
        for (char& c : bytes)
        {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            c = static_cast<char>(state);
        }
        return bytes;
    }
}
