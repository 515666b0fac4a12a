// NETWORK_MESSAGE as a receiver meets it: the header with its reply tokens,
// the trailer (both versions), decryption of a body under an agreed key,
// and the system-message fields; also MESSAGE's stored and text forms with
// decompression. The input's first byte picks the form.
#include "fuzz/fuzz_support.h"
#include "hxlibs/hxcore/generic/memory/memory.h"
#include "tarn_libs/modules/code/network/network_wire.h"
#include "tarn_libs/platform/code/network_message.h"
#include "testing/memory_device.h"

#include <cstring>
#include <string>

namespace
{
    const int32_t KEY[4] = {0x01234567, static_cast<int32_t>(0x89ABCDEF), 0x0F1E2D3C, 0x4B5A6978};

    // Works on its own copy of the bytes, because pack_header and decrypt_message change the
    // message while libFuzzer's input must stay untouched.
    void received(const uint8_t* data, size_t size)
    {
        NETWORK_MESSAGE message;
        auto* buffer = static_cast<uint8_t*>(HXCORE::MEMORY_LIBC::allocate(size));
        // allocate(0) may give null, which memcpy must not be handed even for zero bytes.
        if (size)
            std::memcpy(buffer, data, size);
        message.set_buffer(buffer, static_cast<int32_t>(size));
        message.set_pos(0, 0);

        uint32_t reply_callback = 0, reply_user = 0, echoed_callback = 0, echoed_user = 0;
        message.unpack_header(reply_callback, reply_user, echoed_callback, echoed_user);
        // The first pair unpacked goes back in as the last two arguments, the way a reply returns
        // its sender's tokens; the echoed pair is dropped.
        message.pack_header(0, 0, reply_callback, reply_user);
        // Cleared here so that a flag found set at the decryption test can only come from the
        // calls in between.
        message.encrypted = 0;
        if (!message.trailer_marks_encrypted())
        {
            NETWORK_WIRE::peek_id(message);
            const int32_t fields = NETWORK_WIRE::system_body_length(message);
            // The length itself is still allowed: for a message of 20, a result of 20 passes while
            // 21 or -1 fails.
            if (fields < 0 || fields > message.get_length())
                hx_fuzz::fail("system message fields beyond the message", std::to_string(fields));
            double value = 0;
            NETWORK_WIRE::read_f64(message, value);
            // Rewinds past whatever the field reads consumed, so the later steps start from the
            // beginning.
            message.set_pos(0, 0);
        }
        message.get_crc(message.get_length());
        // A refused trailer is an ordinary outcome for arbitrary bytes, so the run ends without a
        // failure.
        if (message.remove_trailer() != NETWORK_MESSAGE::TRAILER_OK)
            return;
        if (message.encrypted && message.decrypt_message(KEY))
        {
            if (message.get_length() < NETWORK_MESSAGE::HEADER_SIZE + 1)
                hx_fuzz::fail("a decrypted message without a body", std::to_string(message.get_length()));
            message.set_pos(0, 0);
        }
        uint8_t byte = 0;
        int64_t read = 0;
        // Counts successful reads only: with a length of 3, a fourth byte delivered makes the
        // count 4 and fails.
        while (message >> byte)
            if (++read > message.get_length())
                hx_fuzz::fail("a message reads past its length", std::to_string(read));
    }

    void stored(const uint8_t* data, size_t size, BYTEORDER_TYPE order)
    {
        MEMORY_DEVICE device(std::string(reinterpret_cast<const char*>(data), size), order);
        MESSAGE message;
        if (message.get_from_data_device(device) && message.get_uncompressed_size() != 0)
            message.uncompress();
    }

    void text(const uint8_t* data, size_t size)
    {
        // The copy supplies the terminator that raw input lacks. Only a pointer is passed on, so
        // the length of the input is not.
        const std::string text(reinterpret_cast<const char*>(data), size);
        MESSAGE message;
        if (message.get_from_string(text.c_str(), 1) && message.get_uncompressed_size() != 0)
            message.uncompress();
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The low two bits choose the form, so half of all byte values go to received(). For stored(),
    // bit 2 also sets the byte order: 0x02 gives big-endian, 0x06 little-endian.
    switch (data[0] & 3)
    {
    case 0:
    case 1:
        received(data + 1, size - 1);
        break;
    case 2:
        stored(data + 1, size - 1, data[0] & 4 ? BYTEORDER_LITTLE : BYTEORDER_BIG);
        break;
    default:
        text(data + 1, size - 1);
        break;
    }
    return 0;
}
