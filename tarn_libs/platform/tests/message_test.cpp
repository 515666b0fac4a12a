// The message buffer: the reserved header, positions, strict reads, and the
// stored, text and compressed forms.
#include "tarn_libs/platform/code/message.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using hx_testing::hex_bytes;
using hx_testing::to_hex;

namespace
{
    // Takes the whole content by its length, reserved header included and wherever the cursor is,
    // so comparisons also cover the header bytes and embedded zeros survive.
    std::string content(const MESSAGE& message)
    {
        return std::string(reinterpret_cast<const char*>(message.get_buffer()),
                           static_cast<size_t>(message.get_length()));
    }

    void write_bytes(MESSAGE& message, const std::string& bytes)
    {
        message.write_data_block(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()));
    }
}

TEST(Message, FirstWriteReservesAZeroedHeaderWhereverTheCursorWas)
{
    // The 17 is the number of header bytes reserved ahead of the body. Lengths count from the
    // buffer start, positions from the body start, so two written bytes give length 19 and
    // position 2.
    MESSAGE message(17);
    ASSERT_TRUE(message.allocate_buffer(64));
    // Fresh memory could be zero by chance; the fill makes sure that the zeros seen below came
    // from the first write.
    std::memset(message.get_buffer(), 0xAA, 64);  // stale bytes in the header
    EXPECT_EQ(message.get_length(), 0);
    EXPECT_EQ(message.get_capacity(), 256) << "rounded up to the granularity";

    ASSERT_TRUE(message << uint16_t(0x1234));
    EXPECT_EQ(message.get_length(), 19);
    EXPECT_EQ(message.get_pos(), 2);
    EXPECT_EQ(to_hex(content(message)), to_hex(hex_bytes("00000000 00000000 00000000 00000000 00 1234")))
        << "big-endian by default, behind a zeroed header";

    MESSAGE little(4);
    little.byte_order = BYTEORDER_LITTLE;
    little << uint32_t(0x01020304);
    EXPECT_EQ(to_hex(content(little)), to_hex(hex_bytes("00000000 04030201")));
}

TEST(Message, PositionsAreClampedToTheContent)
{
    MESSAGE empty(17);
    empty.set_pos(0, 1);
    empty.set_pos(-5, 0);
    EXPECT_EQ(empty.get_pos(), 0) << "nothing happens on an empty message";

    MESSAGE message(17);
    write_bytes(message, "abcdefghij");  // length 27
    struct CASE
    {
        // With from_end set the target is the body length less pos, otherwise pos itself, and the
        // result is held to 0 through 10: {3, 1} gives 10 - 3 = 7, {100, 1} gives -90 and so 0,
        // {-4, 1} gives 14 and so 10.
        int64_t pos;
        uint8_t from_end;
        int64_t expected;
    } cases[] = {
        {0, 1, 10},   // the end
        {3, 1, 7},    // three before the end
        {-5, 0, 0},   // before the header: clamped to the body start
        {4, 0, 4},    //
        {100, 0, 10}, // past the end
        {100, 1, 0},  // before the start from the end
        {-4, 1, 10},  // behind the end
    };
    for (const CASE& c : cases)
    {
        message.set_pos(c.pos, c.from_end);
        EXPECT_EQ(message.get_pos(), c.expected) << c.pos << "/" << int(c.from_end);
    }
}

TEST(Message, OverwritingKeepsTheLengthAndGrowingClearsTheCompressedSize)
{
    MESSAGE message(2);
    write_bytes(message, std::string(300, 'x'));
    ASSERT_TRUE(message.compress(9));
    ASSERT_NE(message.get_uncompressed_size(), 0);
    const int32_t compressed = message.get_length();

    message.set_pos(0, 0);
    write_bytes(message, "zz");  // inside the header region: cursor starts at 0 after compress
    EXPECT_EQ(message.get_length(), compressed);
    EXPECT_NE(message.get_uncompressed_size(), 0) << "a write inside the content changes nothing else";

    // From the end the same kind of write makes the content longer. The bytes are then no longer
    // just the compressed data, and the recorded size drops to 0.
    message.set_pos(0, 1);
    write_bytes(message, "tail");
    EXPECT_EQ(message.get_length(), compressed + 4);
    EXPECT_EQ(message.get_uncompressed_size(), 0);
}

TEST(Message, ReadsAreAllOrNothingAndShrinkingPastTheStartEmpties)
{
    MESSAGE message(0);
    write_bytes(message, hex_bytes("0102 0304 05"));
    message.set_pos(0, 0);
    uint16_t first = 0;
    ASSERT_TRUE(message >> first);
    EXPECT_EQ(first, 0x0102);
    uint32_t truncated = 0xDEADBEEF;
    EXPECT_FALSE(message >> truncated) << "a four-byte value with three bytes left";
    EXPECT_EQ(message.error, 1);
    EXPECT_EQ(truncated, 0xDEADBEEFu) << "never read as garbage";

    // The cursor goes to 5, past what is kept: cutting 2 of the 5 bytes leaves 3 and pulls it back
    // to 3.
    message.set_pos(0, 1);
    message.shrink_buffer(2);
    EXPECT_EQ(message.get_length(), 3);
    EXPECT_EQ(message.get_pos(), 3) << "the cursor stays inside the content";
    message.shrink_buffer(4);
    EXPECT_EQ(message.get_length(), 0);
    EXPECT_EQ(message.get_buffer(), nullptr);
}

TEST(Message, ResetMoveCopyAndCompare)
{
    MESSAGE message(17);
    write_bytes(message, "payload");
    message.reset_payload();
    EXPECT_EQ(message.get_length(), 17);
    EXPECT_EQ(message.get_pos(), 0);

    MESSAGE no_header(0);
    write_bytes(no_header, "x");
    no_header.reset_payload();
    EXPECT_EQ(no_header.get_buffer(), nullptr) << "with no header it clears";

    MESSAGE source(3, 16);
    source.byte_order = BYTEORDER_LITTLE;
    write_bytes(source, "hello");
    // The target is built with another header size than the source, 9 against 3, to show which one
    // lasts. The bytes still begin with the source's 3 zeroed header bytes, 3 + 5 = 8 in all.
    MESSAGE moved(9);
    moved.move_from(source);
    EXPECT_EQ(content(moved), std::string("\0\0\0hello", 8));
    EXPECT_EQ(moved.byte_order, BYTEORDER_LITTLE);
    EXPECT_EQ(moved.get_start_offset(), 9) << "start_offset is not taken over";
    EXPECT_EQ(source.get_length(), 0);
    EXPECT_EQ(source.get_buffer(), nullptr);

    MESSAGE copy(0);
    // Unlike a move, assignment takes the start offset too: 0 becomes 9. The copy has its own
    // buffer, so the append below leaves the moved message as it was.
    copy = moved;
    EXPECT_TRUE(copy == moved);
    EXPECT_NE(copy.get_buffer(), moved.get_buffer());
    EXPECT_EQ(copy.get_start_offset(), 9);
    copy.set_pos(0, 1);
    write_bytes(copy, "!");
    EXPECT_FALSE(copy == moved);
    MESSAGE empty_a(0), empty_b(17);
    EXPECT_TRUE(empty_a == empty_b);
    copy = empty_a;
    EXPECT_EQ(copy.get_length(), 0);
}

TEST(Message, StoredFormRoundTripsInBothForms)
{
    MESSAGE original(2);
    write_bytes(original, "abc");  // content 00 00 61 62 63
    MESSAGE device(0);
    ASSERT_TRUE(original.put_to_data_device(device));
    // A leading byte, the length 5 with its top bit set, the uncompressed size 0, then the content
    // with its 2 header bytes. The top bit tells that the size field is present.
    EXPECT_EQ(to_hex(content(device)), to_hex(hex_bytes("01 80000005 00000000 0000616263")));

    device.set_pos(0, 0);
    // The start offset is not part of the stored form, so the reader must be built with the same 2
    // for the body to be found behind the header.
    MESSAGE restored(2);
    ASSERT_TRUE(restored.get_from_data_device(device));
    EXPECT_TRUE(restored == original);
    restored.set_pos(0, 0);
    char read[3];
    EXPECT_EQ(restored.read_data_block(reinterpret_cast<uint8_t*>(read), 3), 3);
    EXPECT_EQ(std::string(read, 3), "abc") << "the body follows the header";

    // No write has happened, so the 17 header bytes were never reserved and the stored length is
    // 0.
    MESSAGE empty(17);
    MESSAGE empty_device(0);
    ASSERT_TRUE(empty.put_to_data_device(empty_device));
    EXPECT_EQ(to_hex(content(empty_device)), to_hex(hex_bytes("01 80000000 00000000")));

    // 7fffffff has no top bit, so it reads as the older form with a length of 2147483647, against
    // 3 bytes present.
    struct CASE
    {
        const char* stored;
        bool ok;
        const char* content;
        int32_t uncompressed;
        const char* why;
    } cases[] = {
        {"00 00000003 616263", true, "616263", 0, "the older form has no size field"},
        {"01 80000002 00000007 7a7a", true, "7a7a", 7, "the size field is kept"},
        {"01 80000000 00000000", true, "", 0, "empty"},
        {"01 7fffffff 616263", false, "", 0, "a length beyond the data fails without reserving it"},
        {"01 80000004 00000000 616263", false, "", 0, "one byte short"},
        {"01 8000", false, "", 0, "a cut length field"},
    };
    for (const CASE& c : cases)
    {
        MESSAGE source(0);
        write_bytes(source, hex_bytes(c.stored));
        source.set_pos(0, 0);
        MESSAGE target(0);
        EXPECT_EQ(target.get_from_data_device(source), c.ok) << c.why;
        if (c.ok)
        {
            EXPECT_EQ(to_hex(content(target)), to_hex(hex_bytes(c.content))) << c.why;
            EXPECT_EQ(target.get_uncompressed_size(), c.uncompressed) << c.why;
        }
    }
}

TEST(Message, TextFormBothWays)
{
    MESSAGE message(0);
    write_bytes(message, "abc");
    char text[64];
    // The 1 + 8 + 8 leading characters, two for each of the 3 bytes and the closing zero make 17 +
    // 6 + 1 = 24, so a room of 23 is one too few.
    ASSERT_TRUE(message.put_to_string(text, sizeof text, 1));
    EXPECT_STREQ(text, "18000000300000000616263");
    EXPECT_FALSE(message.put_to_string(text, 23, 1)) << "needs twice the bytes plus 18";
    EXPECT_FALSE(message.put_to_string(nullptr, 64, 1));

    // The last argument 0 starts the output at the cursor: 3 - 1 = 2 bytes go out, and 0 - 1
    // appears as FFFFFFFF.
    message.set_pos(1, 0);
    ASSERT_TRUE(message.put_to_string(text, sizeof text, 0));
    EXPECT_STREQ(text, "180000002FFFFFFFF6263") << "from the cursor; the field is uncompressed_size - cursor";

    MESSAGE restored(0);
    ASSERT_TRUE(restored.get_from_string("18000000300000000616263", 1));
    EXPECT_EQ(content(restored), "abc");
    EXPECT_EQ(restored.get_pos(), 0);
    EXPECT_EQ(restored.byte_order, BYTEORDER_BIG);

    struct CASE
    {
        // The older form needs its padding zeros here: 9 + 6 = 15 characters would be under the
        // minimum of 17. In the second case G1 reads as 0xA1 and zz as 0xAA. A 3-byte text with a
        // size field takes 17 + 6 = 23 characters, so 22 are refused.
        const char* text;
        bool ok;
        std::string content;
        const char* why;
    } cases[] = {
        {"0000000036162630000000000", true, "abc", "older form: data from character 9"},
        {"08000000200000000G1zz", true, "\xA1\xAA", "non-hexadecimal digits read as 10"},
        {"1800000030000000061626", false, "", "one digit short"},
        {"1800000000000000", false, "", "shorter than 17"},
        {"18000000000000000", true, "", "count 0"},
    };
    for (const CASE& c : cases)
    {
        MESSAGE target(0);
        EXPECT_EQ(target.get_from_string(c.text, 1), c.ok) << c.why;
        if (c.ok)
        {
            EXPECT_EQ(content(target), c.content) << c.why;
        }
    }

    MESSAGE appended(0);
    write_bytes(appended, "abcd");
    // From position 2, three bytes replace cd and add one: 2 + 3 = 5. The size field 1 is taken as
    // relative to the cursor, 2 + 1 = 3.
    appended.set_pos(2, 0);
    ASSERT_TRUE(appended.get_from_string("180000003000000017A7A7A", 0));
    EXPECT_EQ(content(appended), "abzzz") << "written at the cursor, growing the content";
    EXPECT_EQ(appended.get_uncompressed_size(), 3) << "cursor plus the field";
    EXPECT_EQ(appended.get_pos(), 2) << "the cursor does not move";
}

TEST(Message, CompressionRoundTripsAndRefusesHostileSizes)
{
    MESSAGE message(17);
    std::string body;
    for (int i = 0; i < 100000; ++i)
        body += static_cast<char>('a' + i % 7);
    write_bytes(message, body);
    MESSAGE original(17);
    original = message;

    ASSERT_TRUE(message.compress(6));
    EXPECT_LT(message.get_length(), 2000);
    // The recorded size includes the header, 17 + 100000 = 100017.
    EXPECT_EQ(message.get_uncompressed_size(), original.get_length());
    EXPECT_EQ(message.get_capacity(), message.get_length());
    EXPECT_FALSE(message.compress(6)) << "already compressed";
    ASSERT_TRUE(message.uncompress());
    EXPECT_TRUE(message == original);
    EXPECT_EQ(message.get_uncompressed_size(), 0);
    EXPECT_FALSE(message.uncompress()) << "not compressed";

    // An empty message succeeds both ways, unlike one with content whose recorded size is 0, which
    // uncompress refuses.
    MESSAGE empty(0);
    EXPECT_TRUE(empty.compress(6));
    EXPECT_TRUE(empty.uncompress());

    // A stored size from outside that the data cannot hold is refused
    // before anything is allocated for it.
    struct CASE
    {
        const char* text;
        const char* why;
    } cases[] = {
        {"18000000B7FFFFFFF789C4B4C4A0600024D0127", "2 GB claimed"},
        {"18000000B00100000789C4B4C4A0600024D0127", "1 MB from 11 bytes is beyond deflate's ratio"},
        {"18000000BFFFFFFFF789C4B4C4A0600024D0127", "a negative size"},
    };
    for (const CASE& c : cases)
    {
        MESSAGE hostile(0);
        // Loading the text does not judge the size field, so this must succeed; it is uncompress
        // that refuses. Deflate reaches about 1032 to 1, so 11 bytes can give at most some 11 KB.
        ASSERT_TRUE(hostile.get_from_string(c.text, 1)) << c.why;
        EXPECT_FALSE(hostile.uncompress()) << c.why;
        EXPECT_EQ(hostile.get_length(), 11) << c.why << ": unchanged";
    }
    MESSAGE lying(0);
    // "abc" deflated, but claiming 10 bytes: fewer arrive than recorded.
    ASSERT_TRUE(lying.get_from_string("18000000B0000000A789C4B4C4A0600024D0127", 1));
    EXPECT_FALSE(lying.uncompress());
}
