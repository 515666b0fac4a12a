// Little-endian typed reads and writes, string records, short reads.
#include "hxlibs/hxmigration/generic/streams.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>

using hx_testing::hex_bytes;
using HXMIGRATION::INPUT_STREAM;
using HXMIGRATION::STRING;

namespace
{
    // Writes the bytes to a file and returns its path. Reusing a name replaces the earlier
    // content, so a test must be done with one fixture before it asks for the next of the same
    // name.
    std::string fixture(const std::string& name, const std::string& bytes)
    {
        // Being static, the folder is made on the first call and shared by all later ones in this
        // process.
        static const std::string dir = hx_testing::make_temp_dir("streams");
        std::string path = dir + "/" + name;
        hx_testing::write_file(path, bytes);
        return path;
    }

    // Reads a single T from a file that holds exactly the given bytes. Reaching the end without
    // the failure flag proves the width: a read that is too narrow leaves bytes over, and one that
    // is too wide sets the flag.
    template <class T>
    T read_one(const std::string& hex)
    {
        INPUT_STREAM in(fixture("value", hex_bytes(hex)).c_str());
        T value{};
        in.read(value);
        EXPECT_FALSE(in.failed()) << hex;
        EXPECT_TRUE(in.at_end()) << hex << ": exactly the width is consumed";
        return value;
    }
}

TEST(InputStream, TypedReadsAreLittleEndian)
{
    EXPECT_EQ(read_one<int32_t>("01 00 00 00"), 1);
    EXPECT_EQ(read_one<int32_t>("FF FF FF FF"), -1);
    EXPECT_EQ(read_one<uint32_t>("FF FF FF FF"), 4294967295u);
    // The first byte in the file is the lowest one, so 53 4C 4B 53 becomes 0x534B4C53. The outer
    // bytes are equal, and only the middle pair shows the order.
    EXPECT_EQ(read_one<uint32_t>("53 4C 4B 53"), 0x534B4C53u);
    EXPECT_EQ(read_one<double>("00 00 00 00 00 00 F0 3F"), 1.0);
    EXPECT_EQ(read_one<float>("00 00 80 3F"), 1.0f);
    EXPECT_EQ(read_one<char16_t>("41 00"), u'A');
    EXPECT_EQ(read_one<int16_t>("FE FF"), -2);
    EXPECT_EQ(read_one<uint16_t>("34 12"), 0x1234);
    EXPECT_EQ(read_one<int64_t>("FE FF FF FF FF FF FF FF"), -2);
    EXPECT_EQ(read_one<uint64_t>("08 07 06 05 04 03 02 01"), 0x0102030405060708u);
    EXPECT_EQ(read_one<char>("7A"), 'z');
    EXPECT_EQ(read_one<unsigned char>("F0"), 0xF0);
    EXPECT_EQ(read_one<bool>("00"), false);
    EXPECT_EQ(read_one<bool>("02"), true);  // any non-zero byte
}

TEST(InputStream, RawReadAndPeek)
{
    INPUT_STREAM in(fixture("raw", hex_bytes("01 02 03 04 05")).c_str());
    uint32_t peeked = 0;
    in.peek(peeked);
    EXPECT_EQ(peeked, 0x04030201u);
    uint32_t value = 0;
    in.read(value);
    EXPECT_EQ(value, 0x04030201u) << "peek consumed nothing";
    // The file has five bytes and the read took four. Had the peek moved the position as well, the
    // read would already have run short.
    EXPECT_EQ(in.bytes_remaining(), 1);

    // One byte, 05, is left for a four-byte peek. The three missing high bytes are filled with
    // zeros, and the position stays, so the one-byte read below still gets the 05.
    in.peek(peeked);
    EXPECT_EQ(peeked, 0x05u) << "bytes beyond the end count as zero";
    EXPECT_FALSE(in.failed()) << "a look-ahead is not a failed read";
    unsigned char byte = 0;
    in.read(&byte, 1);
    EXPECT_EQ(byte, 5);
    EXPECT_TRUE(in.at_end());
    in.peek(peeked);
    EXPECT_EQ(peeked, 0u);
    in.read(&byte, -3);  // nothing
    EXPECT_FALSE(in.failed());
}

TEST(InputStream, ShortReadsAreZeroFilledAndSticky)
{
    INPUT_STREAM in(fixture("short", hex_bytes("AA BB")).c_str());
    // All bits are set beforehand so that any byte the short read fails to clear shows up. The
    // file supplies AA BB as the low half, and the high half must become zero.
    uint32_t value = 0xFFFFFFFF;
    in.read(value);
    EXPECT_EQ(value, 0xBBAAu) << "no stale bytes in the missing high half";
    EXPECT_TRUE(in.failed());
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(in.bytes_remaining(), 0);

    // Nothing is left to read, yet the variable must still be overwritten: it turns from 5.0 into
    // 0.0 and does not keep its old value.
    double real = 5.0;
    in.read(real);
    EXPECT_EQ(real, 0.0);
    EXPECT_TRUE(in.failed()) << "the flag stays set";
}

TEST(InputStream, MissingFileAndFolder)
{
    const std::string missing = hx_testing::make_temp_dir("streams_missing") + "/none.hxa";
    INPUT_STREAM in(missing.c_str());
    EXPECT_FALSE(in.is_open());
    EXPECT_EQ(in.get_length(), 0);
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(in.file_name, missing);
    // A stream without a file behaves like one at its end: a read gives zero and sets the failure
    // flag, so callers never see the old 7.
    int32_t value = 7;
    in.read(value);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(in.failed());

    // A folder is no file to read (Linux would open it for reading), and
    // has no length to walk.
    INPUT_STREAM folder(hx_testing::make_temp_dir("streams_folder").c_str());
    EXPECT_EQ(folder.get_length(), 0);
    EXPECT_TRUE(folder.at_end());
    EXPECT_EQ(folder.bytes_remaining(), 0);
}

TEST(InputStream, StringRecords)
{
    struct CASE
    {
        const char* why;
        // A record is a 32-bit little-endian count followed by that many bytes. The text keeps at
        // most 1023 of them and ends at the first NUL. For a count of 5000 (88 13 00 00) the text
        // is cut to 1023 bytes and the stream is flagged, but all 5000 are consumed.
        std::string bytes;
        std::string expected;
        bool failed;
        uint32_t next;  // the u32 after the record, 0 when none is expected
    } cases[] = {
        {"cut at the first NUL, all five bytes consumed", hex_bytes("05000000 6162006364 EFBEADDE"), "ab", false,
         0xDEADBEEF},
        {"count 0 consumes only the count", hex_bytes("00000000 EFBEADDE"), "", false, 0xDEADBEEF},
        {"1023 bytes fit", hex_bytes("FF030000") + std::string(1023, 'x') + hex_bytes("EFBEADDE"),
         std::string(1023, 'x'), false, 0xDEADBEEF},
        {"5000 bytes: bounded, flagged, still in step",
         hex_bytes("88130000") + std::string(5000, 'y') + hex_bytes("EFBEADDE"), std::string(1023, 'y'), true,
         0xDEADBEEF},
        {"a count beyond the file", hex_bytes("FFFFFFFF 6162"), "ab", true, 0},
        {"bytes cut short", hex_bytes("05000000 6162"), "ab", true, 0},
    };
    for (const CASE& c : cases)
    {
        INPUT_STREAM in(fixture("string", c.bytes).c_str());
        // The preset text must be replaced in every case, also when the count is 0 and no bytes
        // follow.
        STRING text("old");
        in.read_string(text);
        EXPECT_EQ(text, c.expected) << c.why;
        EXPECT_EQ(in.failed(), c.failed) << c.why;
        // Reading the marker EF BE AD DE as 0xDEADBEEF proves that the stream stands right behind
        // the record, even after a text that was cut. The two truncated records have nothing
        // behind them.
        if (c.next)
        {
            uint32_t next = 0;
            in.read(next);
            EXPECT_EQ(next, c.next) << c.why;
        }
        EXPECT_TRUE(in.at_end()) << c.why;
    }
}

TEST(OutputStream, WritesLittleEndianAndNothingWithoutAFile)
{
    const std::string dir = hx_testing::make_temp_dir("output");
    const std::string path = dir + "/out.bin";
    {
        HXMIGRATION::OUTPUT_STREAM out(path.c_str());
        ASSERT_TRUE(out.is_open());
        out.write_string(STRING("abc"));
        out.write(uint32_t(0x534B4C53)).write(int32_t(-1)).write(1.0f);
        // The count covers the whole string, so the NUL and the "b" after it reach the file.
        // Reading this record back with read_string would stop the text at "a".
        out.write_string(STRING(std::string("a\0b", 3)));
    }  // closed here
    // The file holds 26 bytes: two strings of 4 + 3 each and three 4-byte values between them. The
    // strings carry no terminator, and 1.0f is stored as 00 00 80 3F.
    EXPECT_EQ(hx_testing::to_hex(hx_testing::read_file(path)),
              hx_testing::to_hex(hex_bytes("03000000 616263 534C4B53 FFFFFFFF 0000803F 03000000 610062")));

    HXMIGRATION::OUTPUT_STREAM nowhere((dir + "/no/such/out.bin").c_str());
    EXPECT_FALSE(nowhere.is_open());
    // Each write returns the stream even when no file is open, so a chain of calls still works.
    nowhere.write(uint32_t(1)).write_string(STRING("x"));  // does nothing

    // What write_string writes, read_string reads back.
    {
        // Opening the path again discards the earlier content; otherwise the read below would find
        // "abc" first. The inner scope closes the stream before the file is read.
        HXMIGRATION::OUTPUT_STREAM out(path.c_str());
        out.write_string(STRING("round trip"));
    }
    INPUT_STREAM in(path.c_str());
    STRING text;
    in.read_string(text);
    EXPECT_EQ(text, "round trip");
}
