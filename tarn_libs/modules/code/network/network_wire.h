// Small readers and writers of the network manager's wire details: the
// frame header, the id and fields of system messages, and f64 values.
#pragma once

#include "tarn_libs/platform/code/network_message.h"

#include <cstdint>

namespace NETWORK_WIRE
{
    // The length in a 5-byte frame header: big-endian when byte 0 is 1,
    // little-endian for any other value.
    uint32_t frame_length(const uint8_t header[5]);
    // Writes the header of a frame carrying length bytes (always order 1).
    void put_frame_header(uint8_t header[5], uint32_t length);

    // The u16 id at the message's cursor, the cursor put back to the start
    // of the body; -1 when it cannot be read.
    int32_t peek_id(NETWORK_MESSAGE& message);

    // Body bytes of a system message before its trailer. System messages
    // are read before the trailer is removed, so their fields must be
    // bounded by it, never read out of it.
    int32_t system_body_length(const NETWORK_MESSAGE& message);

    // An IEEE double in the message's byte order.
    bool write_f64(NETWORK_MESSAGE& message, double value);
    bool read_f64(NETWORK_MESSAGE& message, double& value);
}
