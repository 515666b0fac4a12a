/*
 * Keeps a running CRC-32 in zlib's convention: the caller passes the previous value in and gets
 * the updated one back. On x86-64 with GCC or Clang, inputs of 256 bytes or more have their whole
 * 16-byte blocks folded by carry-less multiplication if the processor can do it, and zlib takes
 * the remaining tail. Everything else goes through zlib alone. Both routes give the same value, so
 * successive calls on one checksum may take different ones.
 */
#include "tarn_libs/modules/code/misc/crc32.h"

#include <zlib.h>

#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CRC32_FOLDING 1
#include <immintrin.h>
#endif

namespace
{
    // Relaxed ordering is enough: the flag guards no other data, and either route gives the same
    // result.
    std::atomic<bool> tables_only{false};

    uint32_t crc32_tables(uint32_t crc, const uint8_t* data, size_t size)
    {
        // zlib's length is 32 bits wide on some builds: in slices.
        while (size > 0)
        {
            // For example, 0x90000000 bytes go as 0x40000000, 0x40000000 and 0x10000000.
            const uInt piece = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
            crc = static_cast<uint32_t>(crc32(crc, data, piece));
            data += piece;
            size -= piece;
        }
        return crc;
    }

#ifdef CRC32_FOLDING
// Enables these instructions for the marked functions only, so the rest of the file still runs on
// processors without them. Call such a function only after processor_folds() has returned true.
#define CRC32_TARGET __attribute__((target("pclmul,sse4.1")))
    CRC32_TARGET inline __m128i load(const uint8_t* at)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }

    // into times the two constants of k, high and low halves, plus next.
    CRC32_TARGET inline __m128i fold(__m128i into, __m128i next, __m128i k)
    {
        const __m128i low = _mm_clmulepi64_si128(into, k, 0x00);
        return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(into, k, 0x11), next), low);
    }

    // Folds size bytes (at least 64, a multiple of 16) into crc, which is
    // taken and given without zlib's inversion. The constants are powers
    // of x modulo the polynomial, bit-reflected: x^(4*128+32) and
    // x^(4*128-32) to fold 512 bits, x^(128+32) and x^(128-32) to fold 128,
    // x^64 to reduce to 64 bits, then the polynomial and its Barrett
    // quotient.
    CRC32_TARGET uint32_t crc32_fold(uint32_t crc, const uint8_t* data, size_t size)
    {
        alignas(16) static const uint64_t fold_512[] = {0x0154442bd4ull, 0x01c6e41596ull};
        alignas(16) static const uint64_t fold_128[] = {0x01751997d0ull, 0x00ccaa009eull};
        alignas(16) static const uint64_t fold_64[] = {0x0163cd6124ull, 0};
        alignas(16) static const uint64_t barrett[] = {0x01db710641ull, 0x01f7011641ull};

        // The running value is XORed into the first four bytes, which carries the earlier data
        // into this block.
        __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
        __m128i x2 = load(data + 16);
        __m128i x3 = load(data + 32);
        __m128i x4 = load(data + 48);
        data += 64;
        size -= 64;

        __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(fold_512));
        // Four independent lanes each move 64 bytes ahead per round. With 272 bytes, 64 are loaded
        // above, three rounds take 192, and the last 16 go to the single-block loop.
        while (size >= 64)
        {
            const __m128i l1 = _mm_clmulepi64_si128(x1, k, 0x00);
            const __m128i l2 = _mm_clmulepi64_si128(x2, k, 0x00);
            const __m128i l3 = _mm_clmulepi64_si128(x3, k, 0x00);
            const __m128i l4 = _mm_clmulepi64_si128(x4, k, 0x00);
            x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), l1), load(data));
            x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k, 0x11), l2), load(data + 16));
            x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k, 0x11), l3), load(data + 32));
            x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k, 0x11), l4), load(data + 48));
            data += 64;
            size -= 64;
        }

        k = _mm_load_si128(reinterpret_cast<const __m128i*>(fold_128));
        // x1 holds the earliest bytes, so the lanes must be merged in this order, each fold moving
        // the sum 16 bytes on.
        x1 = fold(x1, x2, k);
        x1 = fold(x1, x3, k);
        x1 = fold(x1, x4, k);
        while (size >= 16)
        {
            x1 = fold(x1, load(data), k);
            data += 16;
            size -= 16;
        }

        // 128 bits to 64.
        const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
        // This still uses the high constant of fold_128, so it must come before k is reloaded.
        x2 = _mm_clmulepi64_si128(x1, k, 0x10);
        x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
        k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(fold_64));
        x2 = _mm_srli_si128(x1, 4);
        x1 = _mm_and_si128(x1, mask32);
        x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x00), x2);

        // Barrett reduction to 32 bits.
        k = _mm_load_si128(reinterpret_cast<const __m128i*>(barrett));
        x2 = _mm_and_si128(x1, mask32);
        x2 = _mm_clmulepi64_si128(x2, k, 0x10);
        x2 = _mm_and_si128(x2, mask32);
        x2 = _mm_clmulepi64_si128(x2, k, 0x00);
        x1 = _mm_xor_si128(x1, x2);
        return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
    }

    bool processor_folds()
    {
        // Detected once, on the first call.
        static const bool folds = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
        return folds;
    }
#endif
}

bool crc32_is_folded()
{
#ifdef CRC32_FOLDING
    return processor_folds() && !tables_only.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void crc32_use_tables_for_tests(bool tables)
{
    tables_only.store(tables, std::memory_order_relaxed);
}

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size)
{
#ifdef CRC32_FOLDING
    // Below a few blocks the tables are as quick.
    if (size >= 256 && crc32_is_folded())
    {
        // 300 bytes give 288 folded and 12 left for zlib.
        const size_t folded = size & ~size_t{15};
        // The inversions convert from zlib's form and back, so the tail can continue from the
        // result.
        crc = ~crc32_fold(~crc, data, folded);
        data += folded;
        size -= folded;
    }
#endif
    // With size 0 the value comes back unchanged and data is not read.
    return size ? crc32_tables(crc, data, size) : crc;
}
