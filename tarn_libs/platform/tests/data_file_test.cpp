// DATA_FILE: the cache and its limits, positions behind a byte-order
// header, short reads and failed writes, and the fatal wrong-mode uses.
#include "tarn_libs/platform/code/data_file.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using hx_testing::hex_bytes;
using hx_testing::to_hex;

namespace
{
    std::string temp_path(const char* name)
    {
        return hx_testing::make_temp_dir("data_file") + "/" + name;
    }

    // Opens the file with stdio and hands it straight to the object, so how and mode must agree
    // unless a mismatch is wanted. The assertion leaves only this helper, not the test that called
    // it.
    void attach(DATA_FILE& data, const std::string& path, const char* how, FILE_MODE mode)
    {
        data.file = std::fopen(path.c_str(), how);
        ASSERT_NE(data.file, nullptr) << path;
        data.mode = mode;
    }
}

TEST(DataFile, CacheSizeIsKeptWithinLimits)
{
    // Sizes are held between 1024 and 10485760. Only -1 selects the default of 524288; another
    // negative value such as -7 is merely too small and becomes 1024.
    struct CASE
    {
        int32_t asked;
        int32_t size;
    } cases[] = {{-1, 524288}, {100, 1024}, {20000000, 10485760}, {0, 1024}, {-7, 1024}, {4096, 4096}};
    for (const CASE& c : cases)
        EXPECT_EQ(DATA_FILE(c.asked).cache_size, c.size) << c.asked;
}

TEST(DataFile, LargeBlockGoesAfterTheCachedBytes)
{
    const std::string path = temp_path("big.bin");
    {
        DATA_FILE data(1024);
        attach(data, path, "wb", FILE_MODE_WRITE);
        data.byte_order = BYTEORDER_BIG;
        // Four bytes that stay in the cache for now.
        EXPECT_TRUE(data << int32_t{0x01020304});
        const std::string block(1024, 'x');
        // As large as the whole cache. Whatever path it takes to the file, the four cached bytes
        // have to get there first.
        EXPECT_EQ(data.write_data_block(reinterpret_cast<const uint8_t*>(block.data()), 1024), 1024);
        EXPECT_TRUE(data << uint8_t{0xEE});
    }
    // Read only after the inner block has ended, because destroying the object is what brings the
    // last cached byte to the file.
    const std::string bytes = hx_testing::read_file(path);
    // 4 + 1024 + 1 bytes.
    ASSERT_EQ(bytes.size(), 1029u);
    EXPECT_EQ(bytes.substr(0, 4), hex_bytes("01020304"));
    EXPECT_EQ(bytes.substr(4, 1024), std::string(1024, 'x'));
    EXPECT_EQ(to_hex(bytes.substr(1028)), "ee");
}

TEST(DataFile, ReadsAcrossCacheRefillsAndFailsOnAShortValue)
{
    std::string content;
    // The pattern repeats every 251 bytes, which does not divide the cache size of 1024, so a
    // refill from the wrong block would give different bytes.
    for (int i = 0; i < 3000; ++i)
        content.push_back(static_cast<char>(i % 251));
    const std::string path = temp_path("read.bin");
    hx_testing::write_file(path, content);
    DATA_FILE data(1024);
    attach(data, path, "rb", FILE_MODE_READ);
    // Nearly three caches long, and two bytes short of the end for the check that follows.
    std::string got(2998, '\0');
    EXPECT_EQ(data.read_data_block(reinterpret_cast<uint8_t*>(got.data()), 2998), 2998);
    EXPECT_EQ(got, content.substr(0, 2998));
    EXPECT_EQ(data.get_pos(), 2998);
    // Two bytes left: a 4-byte value is not there, whatever was read.
    int32_t value = 0;
    EXPECT_FALSE(data >> value);
    EXPECT_EQ(data.error, 1);
    // Seeking back must work after the failed read and must drop what the cache held.
    data.set_pos(1000, 0);
    uint8_t byte = 0;
    EXPECT_TRUE(data >> byte);
    EXPECT_EQ(byte, static_cast<uint8_t>(1000 % 251));
    // A second argument of 1 measures from the end.
    data.set_pos(0, 1);
    EXPECT_EQ(data.get_pos(), 3000);
}

TEST(DataFile, PositionsCountFromBehindTheHeader)
{
    const std::string path = temp_path("header.bin");
    hx_testing::write_file(path, hex_bytes("01 0000002a 0000002b"));
    DATA_FILE data;
    attach(data, path, "rb", FILE_MODE_READ);
    // The leading 01 is the header byte. Position 4 is therefore byte 5 of the file, where
    // 0000002b begins.
    data.has_header = 1;
    data.byte_order = BYTEORDER_BIG;
    data.set_pos(4, 0);
    int32_t value = 0;
    EXPECT_TRUE(data >> value);
    EXPECT_EQ(value, 0x2b);
    EXPECT_EQ(data.get_pos(), 8);
    data.set_pos(0, 1);
    EXPECT_EQ(data.get_pos(), 8);  // the data size: the file size less the header
}

TEST(DataFile, WriteThatCannotReachTheDiskIsReported)
{
    // The device refuses each write as if the disk were full, but it does not exist on every
    // system.
    if (access("/dev/full", W_OK) != 0)
        HX_SKIP_WITHOUT_FIXTURE("no /dev/full");
    DATA_FILE data(1024);
    attach(data, "/dev/full", "wb", FILE_MODE_WRITE);
    // Without stdio's own buffer a failed write shows at once instead of at a later flush.
    std::setvbuf(data.file, nullptr, _IONBF, 0);
    EXPECT_TRUE(data << int32_t{1});  // only cached so far
    // Together with the four cached bytes this makes exactly 1024, enough to fill the cache.
    const std::string block(1020, 'x');
    EXPECT_EQ(data.write_data_block(reinterpret_cast<const uint8_t*>(block.data()), 1020), 0);
    // A block as large as the cache must report the failure as well.
    EXPECT_EQ(data.write_data_block(reinterpret_cast<const uint8_t*>(block.data()), 1024), 0);
}

TEST(DataFile, WrongModeEndsTheProgram)
{
    const std::string path = temp_path("modes.bin");
    hx_testing::write_file(path, "abcd");
    struct CASE
    {
        // The writing modes use "r+b" because "wb" would empty the file, and the final check wants
        // its content unchanged.
        const char* how;
        FILE_MODE mode;
        bool read;
        const char* message;
    } cases[] = {
        {"rb", FILE_MODE_READ, false,
         "Error: DATA_FILE::write_data_block() - disk manager writing a file that is opened for read\n"},
        {"r+b", FILE_MODE_APPEND, true,
         "Error: DATA_FILE::read_data_block() - disk manager reading a file that is opened for write\n"},
        {"r+b", FILE_MODE_WRITE, true,
         "Error: DATA_FILE::read_data_block() - disk manager reading a file that is opened for write\n"},
    };
    for (const CASE& c : cases)
    {
        // The wrong call ends the whole process, so it runs in a child and the test looks at its
        // exit status and output.
        const auto child = hx_testing::run_in_child([&] {
            // Sends stderr to stdout, so an error message printed on either one lands in the
            // captured output.
            dup2(1, 2);
            DATA_FILE data;
            attach(data, path, c.how, c.mode);
            uint8_t byte = 0;
            if (c.read)
                data.read_data_block(&byte, 1);
            else
                data.write_data_block(&byte, 1);
            // Would be added to the output, and so fail the comparison, if the call came back.
            std::printf("not reached");
        });
        EXPECT_EQ(child.status, 1) << c.message;
        EXPECT_EQ(child.output, c.message);
    }
    EXPECT_EQ(hx_testing::read_file(path), "abcd");
}

// Values taken straight from the read-ahead cache and everything that moves
// or reads the stream another way, in a long mixed script checked against the
// file's bytes: values straddling a cache refill, block reads, positions,
// seeks back and past the end, and a short value at the end, in both orders.
TEST(DataFile, ValuesReadFromTheCacheKeepThePositionOfEveryOtherRead)
{
    std::string content;
    for (int i = 0; i < 5003; ++i)
        content.push_back(static_cast<char>((i * 37) % 256));
    const std::string path = temp_path("mixed.bin");
    hx_testing::write_file(path, content);
    for (const BYTEORDER_TYPE order : {BYTEORDER_BIG, BYTEORDER_LITTLE})
    {
        // The smallest cache allowed, so the 5003 bytes take several refills.
        DATA_FILE data(1024);
        attach(data, path, "rb", FILE_MODE_READ);
        data.byte_order = order;
        // The expected value of size bytes at at, in the file's order.
        auto expected = [&](size_t at, size_t size) {
            // Builds the value with shifts, independent of the host's byte order. For four bytes
            // the first one moves up by 24 bits in big-endian and by 0 in little-endian.
            uint32_t value = 0;
            for (size_t i = 0; i < size; ++i)
            {
                const uint32_t byte = static_cast<uint8_t>(content[at + i]);
                value |= order == BYTEORDER_BIG ? byte << (8 * (size - 1 - i)) : byte << (8 * i);
            }
            return value;
        };
        // The position the file should be at. Each branch below moves it by what its read must
        // have consumed.
        size_t at = 0;
        // A fixed start value gives the same script on each run and for both byte orders.
        uint32_t seed = 7;
        for (int step = 0; step < 4000; ++step)
        {
            // Unsigned arithmetic wraps around, so the overflow here is well defined.
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after a few steps, so the operation is taken
            // from higher ones.
            const uint32_t op = (seed >> 16) % 16;
            const size_t left = content.size() - at;
            SCOPED_TRACE(testing::Message() << "step " << step << " at " << at << " op " << op);
            if (op < 6)
            {
                // A marker to show whether a failed read wrote to the variable.
                uint32_t value = 0xDEADBEEF;
                const bool ok = data >> value;
                // Stops the test at the first mismatch, as at would be out of step with the file
                // from there on.
                ASSERT_EQ(ok, left >= 4);
                if (ok)
                {
                    EXPECT_EQ(value, expected(at, 4));
                    at += 4;
                }
                else
                {
                    EXPECT_EQ(value, 0xDEADBEEFu) << "a failed read leaves the value alone";
                    EXPECT_EQ(data.error, 1);
                    at = content.size();  // the short read consumed the rest
                }
            }
            else if (op < 9)
            {
                uint16_t value = 0;
                ASSERT_EQ(data >> value, left >= 2);
                if (left >= 2)
                {
                    EXPECT_EQ(value, expected(at, 2));
                    at += 2;
                }
                else
                    at = content.size();
            }
            else if (op < 11)
            {
                uint8_t value = 0;
                // Nothing to adjust on failure: a single byte is missing only when at is already
                // at the end.
                ASSERT_EQ(data >> value, left >= 1);
                if (left >= 1)
                {
                    EXPECT_EQ(value, expected(at, 1));
                    ++at;
                }
            }
            else if (op < 13)
            {
                // An odd length, so the reads after it start at changing alignments and sometimes
                // straddle a refill.
                std::string block(13, '\0');
                const int64_t got = data.read_data_block(reinterpret_cast<uint8_t*>(block.data()), 13);
                // A block that runs into the end is no failure; it returns the number of bytes
                // that were left.
                ASSERT_EQ(got, static_cast<int64_t>(std::min<size_t>(13, left)));
                EXPECT_EQ(block.substr(0, static_cast<size_t>(got)), content.substr(at, static_cast<size_t>(got)));
                at += static_cast<size_t>(got);
            }
            else if (op == 13)
            {
                EXPECT_EQ(data.get_pos(), static_cast<int64_t>(at));
            }
            else
            {
                // Mostly backwards, so that the script keeps reading.
                at = (seed >> 3) % content.size();
                // The remainder keeps the target inside the file, so at least one byte can be read
                // after each seek.
                data.set_pos(static_cast<int64_t>(at), 0);
            }
        }
        EXPECT_EQ(data.get_pos(), static_cast<int64_t>(at));
    }
}
