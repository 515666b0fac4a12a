// The UTF-8 bridge of STRING over the codec of host/unicode.
#include "hxlibs/hxcore/generic/strings/utf8_strings.h"

#include "host/unicode.h"

#include <limits>

namespace HXCORE
{
    // 8-bit text is encoded here byte by byte; 16-bit text goes through the host codec, which runs
    // twice: once to measure, once to write.
    std::string to_utf8(const STRING& text)
    {
        if (text.is_8bit())
        {
            // Latin-1: a byte above 0x7F is the character of that value.
            std::string bytes;
            const char* narrow = text.get_8bit();
            // The walk ends at the terminating zero; the length is not consulted on this path.
            for (; *narrow; ++narrow)
            {
                const unsigned char b = static_cast<unsigned char>(*narrow);
                if (b < 0x80)
                    bytes += static_cast<char>(b);
                else
                {
                    // Two bytes cover the whole upper half of Latin-1: 0xE9 gives 0xC0 | 3 = 0xC3,
                    // then 0x80 | 0x29 = 0xA9.
                    bytes += static_cast<char>(0xC0 | (b >> 6));
                    bytes += static_cast<char>(0x80 | (b & 0x3F));
                }
            }
            return bytes;
        }
        const size_t length = static_cast<size_t>(text.get_length());
        std::string bytes(host::utf16_to_utf8(text.get_16bit(), length, nullptr), '\0');
        host::utf16_to_utf8(text.get_16bit(), length, bytes.data());
        return bytes;
    }

    STRING from_utf8(std::string_view bytes)
    {
        if (bytes.empty())
            return STRING();
        const size_t units = host::utf8_to_utf16(bytes, nullptr);
        // The buffer's length is an int32_t, so a larger count must be refused before the casts
        // below.
        if (units > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            return STRING();
        STRING_BUFFER* buffer = STRING::create_string_buffer(static_cast<int32_t>(units));
        host::utf8_to_utf16(bytes, buffer->get_string());
        // Index units is one past the last character written, where the terminator belongs.
        buffer->set_char(static_cast<int32_t>(units), 0);
        return STRING(buffer);
    }
}
