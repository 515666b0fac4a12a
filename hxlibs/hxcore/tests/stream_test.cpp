// File streams over descriptors: short reads and writes, last_result,
// ownership of the descriptor, and the bare stream's answers.
#include "hxlibs/hxcore/services/streams/posix/file_stream_posix.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

using HXCORE::FILE_INPUT_STREAM;
using HXCORE::FILE_OUTPUT_STREAM;
using HXCORE::FILE_STREAM_HELPER_POSIX;
using HXCORE::REFERENCE_COUNTER;
using HXCORE::STREAM;

namespace
{
    // The bit 0x010 in this value makes a stream close its descriptor when it ends; tests that
    // pass 0x100 leave the descriptor open.
    constexpr uint32_t FILE_ITEM_FLAGS = 0x112;

    // The byte at offset i is 'a' + i % 26, so a test can tell from a byte where it was read:
    // offset 20 holds 'u'.
    std::string fixture(const std::string& name, size_t size)
    {
        const std::string path = hx_testing::make_temp_dir("streams") + "/" + name;
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        hx_testing::write_file(path, bytes);
        return path;
    }

    // F_GETFD asks about the descriptor without moving its file position.
    bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }
}

TEST(FileStream, ShortReadsLeaveSned)
{
    const std::string path = fixture("sixty", 60);
    REFERENCE_COUNTER<FILE_INPUT_STREAM> stream(
        new FILE_INPUT_STREAM(FILE_ITEM_FLAGS, FILE_STREAM_HELPER_POSIX(open(path.c_str(), O_RDONLY))));
    // An input stream adds the bit 0x001 to the flags it is given: 0x112 becomes 0x113.
    EXPECT_EQ(stream->get_flags(), 0x113u);
    unsigned char buffer[100];
    EXPECT_EQ(stream->read_bytes(buffer, 20), 20);
    EXPECT_EQ(stream->get_last_result().get_value(), 0);
    // A short read returns the bytes it got and reports the shortfall through last_result alone,
    // so a caller has to look at both. Byte 20 of the file lands in buffer[0].
    EXPECT_EQ(stream->read_bytes(buffer, 100), 40) << "100 asked, 40 left";
    EXPECT_EQ(stream->get_last_result().get_value(), 0x736E6564) << "'sned'";
    EXPECT_EQ(buffer[0], 'u');
    EXPECT_EQ(stream->read_bytes(buffer, 10), 0);
    EXPECT_EQ(stream->get_last_result().get_value(), STREAM::SHORT_READ) << "at the end";

    EXPECT_EQ(stream->set_position(50).get_value(), 0);
    // From 50, 10 bytes reach the end at 60 exactly. That is a full read, and it sets last_result
    // back to 0; the next read is the short one.
    EXPECT_EQ(stream->read_bytes(buffer, 10), 10) << "exactly the rest";
    EXPECT_EQ(stream->get_last_result().get_value(), 0);
    EXPECT_EQ(stream->get_position(), 60);
    EXPECT_EQ(stream->get_length(), 60);
    EXPECT_EQ(stream->read_bytes(buffer, 1), 0);
    EXPECT_EQ(stream->get_last_result().get_value(), STREAM::SHORT_READ);
}

TEST(FileStream, FailuresAreNegatedErrnoAndSentinels)
{
    // A descriptor that is not open: every operation fails with -EBADF.
    REFERENCE_COUNTER<FILE_INPUT_STREAM> stream(new FILE_INPUT_STREAM(0x100, FILE_STREAM_HELPER_POSIX(-1)));
    // The sentinels differ: -1 for a length and -2 for a position. The cause is in last_result.
    EXPECT_EQ(stream->get_length(), -1);
    EXPECT_EQ(stream->get_last_result().get_value(), -EBADF);
    EXPECT_EQ(stream->get_position(), -2);
    unsigned char byte;
    EXPECT_EQ(stream->read_bytes(&byte, 1), 0);
    // The read returns 0 bytes just as at the end of a file; -EBADF in place of SHORT_READ tells
    // the two apart.
    EXPECT_EQ(stream->get_last_result().get_value(), -EBADF);

    const std::string path = fixture("read-only", 4);
    const int fd = open(path.c_str(), O_RDONLY);
    REFERENCE_COUNTER<FILE_OUTPUT_STREAM> output(new FILE_OUTPUT_STREAM(FILE_ITEM_FLAGS, FILE_STREAM_HELPER_POSIX(fd)));
    EXPECT_EQ(output->write_bytes(reinterpret_cast<const unsigned char*>("x"), 1), 0);
    EXPECT_EQ(output->get_last_result().get_value(), -EBADF) << "writing a descriptor opened for reading";
}

TEST(FileStream, WritesAndOwnershipOfTheDescriptor)
{
    // The fixture creates the file first, because the open below has no O_CREAT.
    const std::string path = fixture("written", 0);
    const int fd = open(path.c_str(), O_WRONLY);
    {
        REFERENCE_COUNTER<FILE_OUTPUT_STREAM> stream(new FILE_OUTPUT_STREAM(FILE_ITEM_FLAGS, FILE_STREAM_HELPER_POSIX(fd)));
        EXPECT_EQ(stream->get_length(), 0);
        EXPECT_EQ(stream->get_position(), 0);
        EXPECT_EQ(stream->write_bytes(reinterpret_cast<const unsigned char*>("hello"), 5), 5);
        EXPECT_EQ(stream->get_last_result().get_value(), 0);
        EXPECT_EQ(stream->get_length(), 5);
    }
    // This check holds only while no other file is opened after the stream ends, since the system
    // may hand out the same number again.
    EXPECT_FALSE(is_open(fd)) << "flag 0x010: the stream closed its descriptor";
    EXPECT_EQ(hx_testing::read_file(path), "hello");

    const int kept = open(path.c_str(), O_RDONLY);
    {
        REFERENCE_COUNTER<FILE_INPUT_STREAM> stream(new FILE_INPUT_STREAM(0x100, FILE_STREAM_HELPER_POSIX(kept)));
    }
    EXPECT_TRUE(is_open(kept)) << "without 0x010 the descriptor stays open";

    // A detached helper neither closes nor reaches the descriptor.
    {
        REFERENCE_COUNTER<FILE_INPUT_STREAM> stream(new FILE_INPUT_STREAM(FILE_ITEM_FLAGS, FILE_STREAM_HELPER_POSIX(kept)));
        // The flags still contain 0x010, but after detach the stream has no descriptor to close or
        // to read.
        stream->get_helper().detach();
        unsigned char byte;
        EXPECT_EQ(stream->read_bytes(&byte, 1), 0);
        EXPECT_NE(stream->get_last_result().get_value(), 0);
    }
    EXPECT_TRUE(is_open(kept));
    char byte;
    // The system's own read gets 'h', the first byte of "hello", so neither stream above consumed
    // anything from the shared position.
    EXPECT_EQ(read(kept, &byte, 1), 1) << "and its position was not moved";
    EXPECT_EQ(byte, 'h');
    close(kept);
}

TEST(FileStream, TheBareStreamHasNoLengthPositionOrSeek)
{
    REFERENCE_COUNTER<STREAM> stream(new STREAM(0));
    EXPECT_EQ(stream->get_length(), -1);
    EXPECT_EQ(stream->get_position(), -2);
    // The refusal is in the returned result alone: last_result stays 0 after the sentinels and the
    // failed seek. A caller of the bare stream must check what each call returns.
    EXPECT_EQ(stream->set_position(0).get_value(), 1);
    EXPECT_EQ(stream->get_last_result().get_value(), 0);
    // The base class adds the bit 0x001 as well, here to 0x110.
    EXPECT_EQ(STREAM(0x110).get_flags(), 0x111u);
}
