// NETWORK_MESSAGE: the unit the network manager carries. A MESSAGE whose
// first 17 bytes are a header (body byte order and four reply-routing
// tokens), followed by the body and, on the wire, a trailer with a version
// byte and a CRC-32 of sampled body bytes. A body may travel XXTEA-encrypted
// under a key agreed by the key exchanger; that only obscures it.
//
// Header: [0] u8 body byte order; [1-4] reply callback token; [5-8] reply
// user token; [9-12] echoed callback token; [13-16] echoed user token. The
// tokens are raw 4-byte values, never swapped.
// Trailer v1: [u8 1][u32 CRC]. Trailer v2: [u8 encrypted][u8 2][u32 CRC].
// The CRC is in the body's byte order.
#pragma once

#include "tarn_libs/platform/code/message.h"

#include <cstdint>

class NETWORK_MESSAGE : public MESSAGE
{
public:
    static constexpr int16_t HEADER_SIZE = 17;

    // Results of remove_trailer.
    enum : int32_t
    {
        TRAILER_OK = 0,
        TRAILER_BAD_FLAG = 1,
        TRAILER_TOO_SHORT = 2,
        TRAILER_BAD_VERSION = 3,
        TRAILER_BAD_CRC = 4
    };

    NETWORK_MESSAGE();
    NETWORK_MESSAGE(const NETWORK_MESSAGE&) = delete;

    // MESSAGE's copy and move, plus the time stamps; never `encrypted`.
    NETWORK_MESSAGE& operator=(const NETWORK_MESSAGE& other);
    void move_from(NETWORK_MESSAGE& other);

    // Writes the byte-order byte and the reply tokens; an echoed token of 0
    // leaves its bytes as they are.
    void pack_header(uint32_t reply_callback, uint32_t reply_user, uint32_t echoed_callback, uint32_t echoed_user);
    // Takes the body's byte order from byte 0 and returns the tokens;
    // nothing without a whole header.
    void unpack_header(uint32_t& reply_callback, uint32_t& reply_user, uint32_t& echoed_callback,
                       uint32_t& echoed_user);

    // A version 2 trailer (carrying `encrypted`) for a peer version of at
    // least 1, else version 1.
    void append_trailer(int32_t peer_version);
    // TRAILER_OK, or why the trailer failed. Except for a bad flag or a
    // message too short, the trailer is removed and the cursor rewound.
    int32_t remove_trailer();
    // Whether the trailer is version 2 with the encrypted flag set: such a
    // body's first bytes are ciphertext, never a system message's id.
    bool trailer_marks_encrypted() const;
    // The line the receiver prints for a failed trailer, or null for
    // TRAILER_OK.
    static const char* validation_warning(int32_t result);

    // The body becomes XXTEA(body + filler) + [u8 filler count] + filler:
    // 2c + 6 bytes for c the body rounded up to 64. Needs `encrypted`. The
    // filler is random and drawn again until the cipher text does not start
    // with a system message's id in either byte order; a body that is a
    // multiple of 64 gets 64 bytes of filler when it needs them for that.
    bool encrypt_message(const int32_t key[4]);
    // Decrypts the first half of the body and cuts it to its plain length;
    // a filler count that leaves no body prints the encryption warnings.
    bool decrypt_message(const int32_t key[4]);

    // The sampled CRC of the first n bytes: zlib crc32 over the bytes at
    // 17, 22, ..., 62 (0 past n); 0 for n below 18.
    int32_t get_crc(int32_t n) const;

    uint32_t time_stamp_1 = 0;
    uint32_t time_stamp_2 = 0;
    uint32_t time_stamp_3 = 0;
    uint8_t encrypted = 0;
};
