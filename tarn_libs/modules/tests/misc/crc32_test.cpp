// The folded CRC-32 against zlib's on every length class the folding
// treats apart (under one block, whole and partial 16-byte blocks, the
// 64-byte loop and its tail), at every alignment, carried on from earlier
// values, and on bytes that show a wrong bit order or constant.
#include "tarn_libs/modules/code/misc/crc32.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
    std::vector<uint8_t> noise(size_t size, uint64_t seed)
    {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& byte : bytes)
        {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            byte = static_cast<uint8_t>(seed);
        }
        return bytes;
    }

    uint32_t zlib_crc(uint32_t crc, const uint8_t* data, size_t size)
    {
        return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
    }

    TEST(Crc32, KnownValues)
    {
        const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
        EXPECT_EQ(crc32_update(0, digits, sizeof digits), 0xCBF43926u);
        EXPECT_EQ(crc32_update(0, nullptr, 0), 0u);
        EXPECT_EQ(crc32_update(0x12345678u, nullptr, 0), 0x12345678u);
        // 4 KB of zeros and of ones: a fold constant that is off shows on
        // these long, regular runs.
        const std::vector<uint8_t> zeros(4096, 0), ones(4096, 0xFF);
        EXPECT_EQ(crc32_update(0, zeros.data(), zeros.size()), zlib_crc(0, zeros.data(), zeros.size()));
        EXPECT_EQ(crc32_update(0, ones.data(), ones.size()), zlib_crc(0, ones.data(), ones.size()));
    }

    TEST(Crc32, SameAsZlibForEveryLengthClassAndAlignment)
    {
        const std::vector<uint8_t> bytes = noise(1 << 20 | 77, 0x9E3779B97F4A7C15ull);
        const size_t sizes[] = {1,   15,  16,   17,   63,   64,   65,    127,    128,          255,
                                256, 257, 271,  320,  1000, 4095, 65536, 65543, (1 << 20) + 3};
        const uint32_t starts[] = {0u, 0xFFFFFFFFu, 0xCBF43926u};
        for (const size_t size : sizes)
            for (size_t offset = 0; offset < 16; offset += 5)
                for (const uint32_t start : starts)
                {
                    SCOPED_TRACE(testing::Message() << "size " << size << ", offset " << offset << ", from " << start);
                    const uint8_t* at = bytes.data() + offset;
                    ASSERT_EQ(crc32_update(start, at, size), zlib_crc(start, at, size));
                }
    }

    TEST(Crc32, PiecesCarryOnAsOneRun)
    {
        const std::vector<uint8_t> bytes = noise(300000, 7);
        const uint32_t whole = zlib_crc(0, bytes.data(), bytes.size());
        const size_t cuts[] = {1, 100, 4096, 65536, 99999};
        for (const size_t cut : cuts)
        {
            SCOPED_TRACE(cut);
            uint32_t crc = 0;
            for (size_t at = 0; at < bytes.size(); at += cut)
                crc = crc32_update(crc, bytes.data() + at, std::min(cut, bytes.size() - at));
            EXPECT_EQ(crc, whole);
        }
    }

    TEST(Crc32, TablesGiveTheSameValues)
    {
        const std::vector<uint8_t> bytes = noise(70000, 3);
        const uint32_t folded = crc32_update(5, bytes.data(), bytes.size());
        crc32_use_tables_for_tests(true);
        EXPECT_FALSE(crc32_is_folded());
        const uint32_t tables = crc32_update(5, bytes.data(), bytes.size());
        crc32_use_tables_for_tests(false);
        EXPECT_EQ(folded, tables);
        EXPECT_EQ(folded, zlib_crc(5, bytes.data(), bytes.size()));
    }
}
