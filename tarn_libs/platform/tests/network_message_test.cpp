// The network message: golden header and trailer bytes, the trailer checks,
// the sampled CRC, and body encryption with its doubled length.
#include "tarn_libs/platform/code/network_message.h"

#include "hxlibs/hxcore/generic/memory/memory.h"
#include "tarn_libs/platform/code/xxtea.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using hx_testing::hex_bytes;
using hx_testing::to_hex;

namespace
{
    const int32_t KEY[4] = {0x01234567, -0x76543211, 0x0BADF00D, 42};

    std::string content(const MESSAGE& message)
    {
        return std::string(reinterpret_cast<const char*>(message.get_buffer()),
                           static_cast<size_t>(message.get_length()));
    }

    // A received message: 17 header bytes (zero unless given) and the rest.
    void receive(NETWORK_MESSAGE& message, const std::string& after_header, const std::string& header = "")
    {
        const std::string bytes = (header.empty() ? std::string(17, '\0') : header) + after_header;
        // The block is handed over through set_buffer and not freed here, so it comes from the
        // HXCORE allocator.
        auto* adopted = static_cast<uint8_t*>(HXCORE::MEMORY_LIBC::allocate(bytes.size()));
        std::memcpy(adopted, bytes.data(), bytes.size());
        message.set_buffer(adopted, static_cast<int32_t>(bytes.size()));
        // set_buffer leaves the cursor at byte 0 of the buffer, which is position -17; this moves
        // it to the first body byte.
        message.set_pos(0, 0);
    }

    std::string body(const NETWORK_MESSAGE& message)
    {
        return content(message).substr(17);
    }
}

TEST(NetworkMessage, PingIsByteExactInBothByteOrders)
{
    NETWORK_MESSAGE ping;
    ASSERT_TRUE(ping << uint16_t(30000));
    // The header is packed after the first body write, because that write clears the header bytes.
    ping.pack_header(0, 0, 0, 0);
    ping.append_trailer(0);
    // Byte 0 is 01 for big-endian, four empty 4-byte tokens follow, then the id 30000 = 0x7530,
    // the version 01 and the CRC: 17 + 2 + 5 = 24 bytes, the 0x18 of the frame below.
    const std::string expected = hex_bytes("01 00000000 00000000 00000000 00000000 | 7530 | 01 F3EA26AA");
    EXPECT_EQ(to_hex(content(ping)), to_hex(expected));
    // The frame the network manager puts around it.
    EXPECT_EQ(to_hex(hex_bytes("01 00000018") + content(ping)),
              to_hex(hex_bytes("01 00000018 01 00000000 00000000 00000000 00000000 7530 01 F3EA26AA")));

    NETWORK_MESSAGE little;
    // Set before anything is written: it decides the id's bytes, header byte 0 and the order of
    // the trailer's CRC.
    little.byte_order = BYTEORDER_LITTLE;
    little << uint16_t(30000);
    little.pack_header(0, 0, 0, 0);
    little.append_trailer(0);
    EXPECT_EQ(to_hex(content(little)),
              to_hex(hex_bytes("00 00000000 00000000 00000000 00000000 | 3075 | 01 4EEA798B")))
        << "the CRC of the sample 30 00 .. in little-endian order";

    NETWORK_MESSAGE version_two;
    version_two << uint16_t(30000);
    version_two.pack_header(0, 0, 0, 0);
    version_two.append_trailer(1);
    // Argument 1 asks for the longer trailer: the encrypted flag 00, the version 02 and the CRC.
    // The CRC equals that of the short trailer, as it covers neither flag nor version.
    EXPECT_EQ(to_hex(body(version_two)), to_hex(hex_bytes("7530 00 02 F3EA26AA")));
}

TEST(NetworkMessage, HeaderTokensAreRawAndZeroEchoesKeepTheirBytes)
{
    NETWORK_MESSAGE early;
    // There is no body yet, so these tokens are lost: the first body write zeroes the header.
    // Tokens that matter have to be packed after it.
    early.pack_header(1, 2, 3, 4);
    EXPECT_EQ(early.get_length(), 0) << "room is made, the length stays";
    early << uint8_t(9);
    EXPECT_EQ(to_hex(content(early)), to_hex(std::string(17, '\0') + "\x09")) << "the body write clears it";

    NETWORK_MESSAGE message;
    // Byte 0 is 00, little-endian. Bytes 1-4 and 5-8 hold the sender's reply tokens, 9-12 and
    // 13-16 the echoed ones.
    receive(message, hex_bytes("3075"), hex_bytes("00 AAAAAAAA BBBBBBBB 01020304 05060708"));
    uint32_t reply_callback = 0, reply_user = 0, echoed_callback = 0, echoed_user = 0;
    message.unpack_header(reply_callback, reply_user, echoed_callback, echoed_user);
    EXPECT_EQ(message.byte_order, BYTEORDER_LITTLE);
    EXPECT_EQ(reply_callback, 0xAAAAAAAAu);
    uint32_t expected_echo;
    std::memcpy(&expected_echo, "\x01\x02\x03\x04", 4);
    EXPECT_EQ(echoed_callback, expected_echo) << "copied as 4 raw bytes, never swapped";

    // The receiver moves the reply tokens into the echoed places.
    message.pack_header(0, 0, reply_callback, reply_user);
    EXPECT_EQ(to_hex(content(message).substr(0, 17)), to_hex(hex_bytes("00 00000000 00000000 AAAAAAAA BBBBBBBB")));
    // Zero reply tokens are written as zeros, as the check above shows, but zero echoed tokens are
    // skipped, so an echo already in place lasts.
    message.pack_header(0, 0, 0, 0);
    EXPECT_EQ(to_hex(content(message).substr(9, 8)), to_hex(hex_bytes("AAAAAAAA BBBBBBBB")))
        << "zero echoed tokens leave bytes 9-16";

    uint16_t id = 0;
    message.set_pos(0, 0);
    ASSERT_TRUE(message >> id);
    EXPECT_EQ(id, 30000) << "the body is read in the order byte 0 named";

    NETWORK_MESSAGE short_one;
    receive(short_one, "", std::string(5, '\x07'));
    short_one.byte_order = BYTEORDER_BIG;
    short_one.unpack_header(reply_callback, reply_user, echoed_callback, echoed_user);
    EXPECT_EQ(short_one.byte_order, BYTEORDER_BIG) << "no whole header: nothing read";
}

TEST(NetworkMessage, TrailerChecks)
{
    // A trailer is read from the end: the last four bytes are the CRC and the one before them the
    // version. Version 1 makes 5 bytes, so the least length is 17 + 5 = 22. From 2 up an encrypted
    // flag of 0 or 1 stands before the version, making 6. With flag 2 nothing is cut: 17 + 2 + 6 =
    // 25.
    struct CASE
    {
        std::string after_header;
        // 0 is success, 1 a bad flag, 2 too short, 3 a bad version and 4 a bad CRC.
        int32_t result;
        int32_t length_after;
        uint8_t encrypted;
        const char* why;
    } cases[] = {
        {hex_bytes("01 00000000"), 0, 17, 0, "22 bytes: the CRC of a bare header is 0"},
        {hex_bytes("7530"), 2, 19, 0, "21 bytes: too short, nothing removed"},
        {hex_bytes("7530 01 F3EA26AA"), 0, 19, 0, "version 1"},
        {hex_bytes("7530 01 F3EA26AB"), 4, 19, 0, "version 1, bad CRC: stripped all the same"},
        {hex_bytes("7530 00 F3EA26AA"), 3, 19, 0, "version byte 0: stripped"},
        {hex_bytes("7530 00 02 F3EA26AA"), 0, 19, 0, "version 2, plain"},
        {hex_bytes("7530 01 02 F3EA26AA"), 0, 19, 1, "version 2, encrypted"},
        {hex_bytes("7530 00 02 00000000"), 4, 19, 0, "version 2, bad CRC"},
        {hex_bytes("7530 02 02 F3EA26AA"), 1, 25, 0, "flag 2: the trailer stays"},
        {hex_bytes("7530 00 07 F3EA26AA"), 0, 19, 0, "version byte 7 reads as a 6-byte trailer"},
    };
    for (const CASE& c : cases)
    {
        NETWORK_MESSAGE message;
        receive(message, c.after_header);
        EXPECT_EQ(message.remove_trailer(), c.result) << c.why;
        EXPECT_EQ(message.get_length(), c.length_after) << c.why;
        EXPECT_EQ(message.encrypted, c.encrypted) << c.why;
        if (c.result != 1 && c.result != 2)
        {
            EXPECT_EQ(message.get_pos(), 0) << c.why << ": rewound to the body";
        }
    }

    NETWORK_MESSAGE little;
    little.byte_order = BYTEORDER_LITTLE;
    receive(little, hex_bytes("3075 01 4EEA798B"));
    EXPECT_EQ(little.remove_trailer(), 0) << "the CRC is read in the message's byte order";

    EXPECT_STREQ(NETWORK_MESSAGE::validation_warning(2), "WARNING: Message failed validation INVALID LENGTH \n");
    EXPECT_STREQ(NETWORK_MESSAGE::validation_warning(3), "WARNING: Message failed validation INVALID VERSION \n");
    EXPECT_STREQ(NETWORK_MESSAGE::validation_warning(1), "WARNING: Message failed validation INVALID CHECKSUM \n");
    EXPECT_STREQ(NETWORK_MESSAGE::validation_warning(4), "WARNING: Message failed validation INVALID CHECKSUM \n");
    EXPECT_EQ(NETWORK_MESSAGE::validation_warning(0), nullptr);
}

TEST(NetworkMessage, CrcSamplesEveryFifthBodyByte)
{
    std::string bytes(80, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 1);
    NETWORK_MESSAGE message;
    receive(message, bytes.substr(17), bytes.substr(0, 17));
    // Samples start at byte 17 and step by 5: 17, 22 and so on up to 62 = 17 + 9 * 5.
    const int32_t whole = message.get_crc(80);

    std::string changed = bytes;
    changed[18] ^= 0xFF;  // not sampled
    changed[63] ^= 0xFF;  // past the last sample (62)
    changed[3] ^= 0xFF;   // header
    NETWORK_MESSAGE unsampled;
    receive(unsampled, changed.substr(17), changed.substr(0, 17));
    EXPECT_EQ(unsampled.get_crc(80), whole);

    // The three earlier changes stay in place; they were just shown to leave the CRC alone, so the
    // difference comes from byte 62.
    changed[62] ^= 0xFF;
    NETWORK_MESSAGE sampled;
    receive(sampled, changed.substr(17), changed.substr(0, 17));
    EXPECT_NE(sampled.get_crc(80), whole);

    // 17 is the header alone, with nothing to sample, and so gives 0; 18 adds the first body byte.
    EXPECT_EQ(message.get_crc(17), 0);
    EXPECT_NE(message.get_crc(18), 0);
    EXPECT_EQ(message.get_crc(1000), whole) << "never sampled past the content";
}

TEST(NetworkMessage, EncryptionDoublesTheBodyAndRoundTrips)
{
    // The body is filled up to a multiple of 64, doubled, and 6 bytes are added: 65 becomes 128
    // with 63 bytes of filler, and 2 * 128 + 6 = 262. 64 fits exactly, so its filler is 0 and the
    // result 2 * 64 + 6 = 134.
    struct CASE
    {
        int body;
        int encrypted_body;
        int filler;
    } cases[] = {{1, 134, 63}, {64, 134, 0}, {65, 262, 63}, {200, 518, 56}};
    for (const CASE& c : cases)
    {
        std::string plain(static_cast<size_t>(c.body), '\0');
        for (int i = 0; i < c.body; ++i)
            plain[static_cast<size_t>(i)] = static_cast<char>(i * 13 + 5);
        NETWORK_MESSAGE message;
        message.write_data_block(reinterpret_cast<const uint8_t*>(plain.data()), c.body);
        message.pack_header(0x01020304, 0, 0, 0);
        const std::string header = content(message).substr(0, 17);

        EXPECT_FALSE(message.encrypt_message(KEY)) << "not asked for";
        message.encrypted = 1;
        ASSERT_TRUE(message.encrypt_message(KEY)) << c.body;
        EXPECT_EQ(message.get_length(), 17 + c.encrypted_body) << c.body;
        EXPECT_EQ(content(message).substr(0, 17), header);
        // Undoes the doubling and the 6 extra bytes to get the cipher text's length, (134 - 6) / 2
        // = 64, which is also the offset of the filler count.
        const int c_bytes = (c.encrypted_body - 6) / 2;
        EXPECT_EQ(static_cast<uint8_t>(body(message)[static_cast<size_t>(c_bytes)]), c.filler)
            << "the filler count sits at 4 x (m / 8), in the clear";
        // Not in the clear. A body of a byte or a few is left to the round
        // trip: with the random filler beside it, its cipher text matches
        // it by chance (one time in 256 for a single byte).
        if (c.body >= 8)
        {
            EXPECT_NE(body(message).substr(0, static_cast<size_t>(c.body)), plain);
        }
        EXPECT_EQ(message.get_pos(), -17) << "cursor 0, as after set_buffer";

        // Through the wire: trailer on, trailer off, decrypt.
        message.append_trailer(1);
        ASSERT_EQ(message.remove_trailer(), 0);
        ASSERT_EQ(message.encrypted, 1);
        ASSERT_TRUE(message.decrypt_message(KEY)) << c.body;
        EXPECT_EQ(body(message), plain) << c.body;
        EXPECT_EQ(message.encrypted, 1) << "the flag stays";

        NETWORK_MESSAGE wrong_key;
        wrong_key = message;
        // Assignment copies the body, plain again by now, but leaves the flag at 0, so it has to
        // be set before encrypting.
        wrong_key.encrypted = 1;
        ASSERT_TRUE(wrong_key.encrypt_message(KEY));
        // Decryption under the wrong key may still return true: the filler count stands in the
        // clear and reads as valid under any key. Only the resulting text tells the difference.
        const int32_t other[4] = {1, 2, 3, 4};
        // The same chance match as above: a short body may come out of the
        // wrong key as it went in.
        if (wrong_key.decrypt_message(other) && c.body >= 8)
        {
            EXPECT_NE(body(wrong_key), plain);
        }
    }

    NETWORK_MESSAGE empty_body;
    // pack_header makes room without adding length, so there is nothing to encrypt.
    empty_body.pack_header(0, 0, 0, 0);
    empty_body.encrypted = 1;
    EXPECT_FALSE(empty_body.encrypt_message(KEY)) << "no body byte";
}

TEST(NetworkMessage, NoEncryptedBodyBeginsWithASystemMessageId)
{
    // A peer may read a body's id before it decrypts the body: cipher text
    // that starts like a ping, pong or handshake would be taken for one.
    // Every id under a few keys, with filler inside the cipher text (a
    // 2-byte body) and without (a 64-byte body, which needs no filler): in
    // either byte order the cipher text never starts with 30000, 30010,
    // 30100 or 30110, and every body still decrypts to itself.
    const int32_t keys[][4] = {{0x01234567, -0x76543211, 0x0BADF00D, 42}, {1, 1, 1, 1}};
    auto system_id = [](uint16_t id) { return id == 30000 || id == 30010 || id == 30100 || id == 30110; };
    for (const auto& key : keys)
        for (const int body_bytes : {2, 64})
        {
            SCOPED_TRACE(body_bytes);
            std::string rest(static_cast<size_t>(body_bytes - 2), '\0');
            for (size_t i = 0; i < rest.size(); ++i)
                rest[i] = static_cast<char>(i * 7 + 1);
            int looked_like_system = 0, lost = 0, grown = 0;
            // Counted in 32 bits, as a 16-bit counter would wrap from 65535 to 0 and never end the
            // loop.
            for (uint32_t id = 0; id <= 0xFFFF; ++id)
            {
                NETWORK_MESSAGE message;
                message << static_cast<uint16_t>(id);
                message.write_data_block(reinterpret_cast<const uint8_t*>(rest.data()), int64_t(rest.size()));
                message.pack_header(0, 0, 0, 0);
                const std::string plain = body(message);
                message.encrypted = 1;
                ASSERT_TRUE(message.encrypt_message(key)) << id;
                const uint8_t* cipher = message.get_buffer() + 17;
                // The first two bytes are tried in both orders. The four ids are 0x7530, 0x753A,
                // 0x7594 and 0x759E, which makes 8 unwanted pairs out of 65536.
                if (system_id(static_cast<uint16_t>(cipher[0] << 8 | cipher[1])) ||
                    system_id(static_cast<uint16_t>(cipher[1] << 8 | cipher[0])))
                    ++looked_like_system;
                // Both body sizes normally give one block, 2 * 64 + 6 = 134; a longer result means
                // another 64 bytes of filler were taken, 2 * 128 + 6 = 262. With about 8 chance
                // hits to expect in 65536 ids, the limit of 64 below leaves ample room.
                if (message.get_length() != 17 + 134)
                    ++grown;
                message.append_trailer(1);
                if (message.remove_trailer() != 0 || !message.decrypt_message(key) || body(message) != plain)
                    ++lost;
            }
            EXPECT_EQ(looked_like_system, 0);
            EXPECT_EQ(lost, 0);
            // Only a body with no filler to re-draw takes a block of filler
            // more, and that is rare.
            EXPECT_LT(grown, 64);
        }
}

TEST(NetworkMessage, DecryptingAnImpossibleFillerWarnsAndChangesNothing)
{
    NETWORK_MESSAGE message;
    message << uint16_t(1400);
    message.encrypted = 1;
    ASSERT_TRUE(message.encrypt_message(KEY));
    uint8_t* at = message.get_buffer() + 17 + 64;
    *at = 200;  // more filler than the 64 decrypted bytes
    // Moved off the start so that the rewind to 0 can be seen. The content is saved after the
    // count was changed, as that is what must survive.
    message.set_pos(5, 0);
    const std::string before = content(message);

    // The checks run inside the child, which hands back one exit status: 1 for decrypted, 2 for a
    // wrong cursor or changed content, 0 for neither.
    hx_testing::CHILD_RESULT child = hx_testing::run_in_child([&] {
        const bool decrypted = message.decrypt_message(KEY);
        // _Exit does not flush stdio buffers, so without this the warnings could be missing from
        // the captured output.
        std::fflush(stdout);
        std::_Exit(decrypted ? 1 : (message.get_pos() == 0 && content(message) == before ? 0 : 2));
    });
    EXPECT_EQ(child.status, 0) << "false, rewound, content unchanged";
    // -119 is 17 + 64 - 200, the length the message would have had.
    EXPECT_EQ(child.output,
              "ENCRYPTION WARNING: Invalid buffer size.\n"
              "ENCRYPTION WARNING: new_buffer_sz = -119\n"
              "ENCRYPTION WARNING: buffer_padding_pos = 64\n"
              "ENCRYPTION WARNING: buffer_padding = 200\n");

    NETWORK_MESSAGE too_short;
    // (15 - 6) / 2 is 4 whole bytes, one 32-bit word, and XXTEA works on no fewer than two.
    receive(too_short, std::string(15, 'x'));
    too_short.encrypted = 1;
    EXPECT_FALSE(too_short.decrypt_message(KEY)) << "one cipher word is not enough";
    EXPECT_EQ(too_short.get_length(), 32);
}

TEST(NetworkMessage, EncryptedBodiesAreNeverTakenForSystemMessages)
{
    // A body whose cipher text starts with 75 30, the id of a ping: choose
    // the cipher block first and decrypt it to find its 64-byte plain text.
    uint32_t cipher[16];
    for (uint32_t i = 0; i < 16; ++i)
        cipher[i] = 0x9E3779B9u * (i + 1);
    cipher[0] = (cipher[0] & 0xFFFF0000u) | 0x3075u;  // bytes 75 30, little-endian
    uint32_t plain_words[16];
    std::memcpy(plain_words, cipher, sizeof cipher);
    uint32_t key[4];
    for (int i = 0; i < 4; ++i)
        key[i] = static_cast<uint32_t>(KEY[i]);
    // XXTEA maps blocks one to one under a key, so encrypting this plain text directly gives the
    // chosen cipher block back, beginning 75 30.
    ASSERT_EQ(XXTEA::xxtea_decode(plain_words, 16, key), 1);
    uint8_t plain[64];
    // Words go to bytes lowest byte first by shifting, whatever the host's order; a memcpy would
    // do so only on a little-endian host.
    for (int i = 0; i < 16; ++i)
        for (int b = 0; b < 4; ++b)
            plain[4 * i + b] = static_cast<uint8_t>(plain_words[i] >> (8 * b));

    // Our own encryption of it: 64 bytes leave no filler to draw again, so
    // the body takes a block of filler more, and the count says so.
    NETWORK_MESSAGE ours;
    ours.write_data_block(plain, 64);
    ours.pack_header(0, 0, 0, 0);
    ours.encrypted = 1;
    ASSERT_TRUE(ours.encrypt_message(KEY));
    EXPECT_NE(to_hex(body(ours).substr(0, 2)), to_hex(hex_bytes("7530")));
    // Two blocks, 128 bytes, instead of one: 17 + 256 + 6 = 279, with the count now behind 128
    // cipher bytes.
    EXPECT_EQ(ours.get_length(), 17 + 2 * 128 + 6);
    EXPECT_EQ(static_cast<uint8_t>(body(ours)[128]), 64);
    ours.append_trailer(1);
    ASSERT_EQ(ours.remove_trailer(), 0);
    ASSERT_TRUE(ours.decrypt_message(KEY));
    EXPECT_EQ(body(ours), std::string(reinterpret_cast<const char*>(plain), 64));

    // A peer that leaves its filler zero sends the chosen cipher block as it
    // is; its trailer marks it encrypted, so it is never taken for a ping.
    std::string peer_body(2 * 64 + 6, '\0');
    // Only the first 64 bytes are set; the filler count at offset 64 stays 0, as the whole block
    // is text.
    for (int i = 0; i < 16; ++i)
        for (int b = 0; b < 4; ++b)
            peer_body[static_cast<size_t>(4 * i + b)] = static_cast<char>(cipher[i] >> (8 * b));
    NETWORK_MESSAGE message;
    message.write_data_block(reinterpret_cast<const uint8_t*>(peer_body.data()), int64_t(peer_body.size()));
    message.pack_header(0, 0, 0, 0);
    message.encrypted = 1;
    message.append_trailer(1);
    ASSERT_EQ(to_hex(body(message).substr(0, 2)), to_hex(hex_bytes("7530"))) << "looks like a ping";
    EXPECT_TRUE(message.trailer_marks_encrypted());

    struct CASE
    {
        std::string after_header;
        // True needs both a version of 2 or more and a flag of 1. In a version 1 trailer the byte
        // before the version belongs to the body or the header and must not be read as the flag.
        bool marked;
        const char* why;
    } cases[] = {
        {hex_bytes("7530 01 F3EA26AA"), false, "a version 1 trailer"},
        {hex_bytes("7530 00 02 F3EA26AA"), false, "version 2, not encrypted"},
        {hex_bytes("7530 01 07 F3EA26AA"), true, "any version from 2 up"},
        {hex_bytes("01 00000000"), false, "a bare header with a version 1 trailer"},
    };
    for (const CASE& c : cases)
    {
        NETWORK_MESSAGE received;
        receive(received, c.after_header);
        EXPECT_EQ(received.trailer_marks_encrypted(), c.marked) << c.why;
    }
}

TEST(NetworkMessage, CopyAndMoveCarryTheTimeStampsButNotTheFlag)
{
    NETWORK_MESSAGE source;
    source << uint16_t(7);
    source.time_stamp_1 = 1;
    source.time_stamp_2 = 2;
    source.time_stamp_3 = 3;
    source.encrypted = 1;
    NETWORK_MESSAGE copy;
    copy = source;
    EXPECT_EQ(copy.time_stamp_3, 3u);
    EXPECT_EQ(copy.encrypted, 0);
    // The two are equal although their flags are 0 and 1, so the comparison does not look at the
    // flag.
    EXPECT_TRUE(copy == source);
    NETWORK_MESSAGE moved;
    moved.move_from(source);
    EXPECT_EQ(moved.time_stamp_2, 2u);
    EXPECT_EQ(moved.encrypted, 0);
    EXPECT_EQ(source.get_length(), 0);
}
