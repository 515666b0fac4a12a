// Frame headers, system-message ids and bounds, and f64 fields.
#include "tarn_libs/modules/code/network/network_wire.h"

#include <cstring>

namespace NETWORK_WIRE
{
    // Encodes and decodes the small binary pieces the network manager exchanges. Byte 0 of a frame
    // header names the byte order of the length: both orders are read, one is written. The message
    // helpers work on messages whose trailer is still attached, and doubles travel as two u32
    // halves.
    uint32_t frame_length(const uint8_t header[5])
    {
        if (header[0] == 1)
            return uint32_t(header[1]) << 24 | uint32_t(header[2]) << 16 | uint32_t(header[3]) << 8 | header[4];
        return uint32_t(header[4]) << 24 | uint32_t(header[3]) << 16 | uint32_t(header[2]) << 8 | header[1];
    }

    void put_frame_header(uint8_t header[5], uint32_t length)
    {
        // A length of 300 gives 1, 0, 0, 1, 44, which frame_length reads back as 1 * 256 + 44.
        header[0] = 1;
        header[1] = static_cast<uint8_t>(length >> 24);
        header[2] = static_cast<uint8_t>(length >> 16);
        header[3] = static_cast<uint8_t>(length >> 8);
        header[4] = static_cast<uint8_t>(length);
    }

    // The signed result keeps -1 apart from the ids 0 to 65535. The cursor is put back only after
    // a successful read.
    int32_t peek_id(NETWORK_MESSAGE& message)
    {
        uint16_t id = 0;
        if (!(message >> id))
            return -1;
        message.set_pos(0, 0);
        return id;
    }

    int32_t system_body_length(const NETWORK_MESSAGE& message)
    {
        const int32_t length = message.get_length();
        const uint8_t* bytes = message.get_buffer();
        // Also keeps the index length - 5 below within the buffer.
        if (!bytes || length < NETWORK_MESSAGE::HEADER_SIZE + 5)
            return 0;
        // Version 1 trailers are 5 bytes; from version 2 on, 6.
        const int32_t trailer = bytes[length - 5] >= 2 ? 6 : 5;
        const int32_t body = length - trailer - NETWORK_MESSAGE::HEADER_SIZE;
        // A length of HEADER_SIZE + 24 with a 6-byte trailer leaves 18, a full pong. HEADER_SIZE +
        // 5 with a version byte of 2 would give -1 and becomes 0.
        return body > 0 ? body : 0;
    }

    // Two u32 halves, most significant first in big-endian order: the
    // device swaps each half, and the halves are ordered here.
    bool write_f64(NETWORK_MESSAGE& message, double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        // For 1.0 the high half is 0x3FF00000 and the low half 0.
        const uint32_t high = static_cast<uint32_t>(bits >> 32);
        const uint32_t low = static_cast<uint32_t>(bits);
        if (message.byte_order == BYTEORDER_LITTLE)
            return (message << low) && (message << high);
        return (message << high) && (message << low);
    }

    // On failure value is left as it was.
    bool read_f64(NETWORK_MESSAGE& message, double& value)
    {
        uint32_t first = 0, second = 0;
        if (!(message >> first) || !(message >> second))
            return false;
        const bool little = message.byte_order == BYTEORDER_LITTLE;
        // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
        const uint64_t bits = little ? (uint64_t(second) << 32 | first) : (uint64_t(first) << 32 | second);
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
}
