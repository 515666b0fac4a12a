// The text widths and the two small enumerations shared by the text
// utilities, STRING and STRING_BUILDER.
#pragma once

#include <concepts>
#include <cstdint>

namespace HXCORE
{
    // 8-bit text is Latin-1 (byte b is the character U+00b); 16-bit text is
    // UTF-16 code units.
    template <class T>
    concept TEXT_UNIT = std::same_as<T, char> || std::same_as<T, char16_t>;

    enum COPY_MODE : int32_t
    {
        COPY_MODE_COPY = 0,       // copy the text into a new buffer
        COPY_MODE_REFERENCE = 1,  // refer to the caller's constant text / share a builder's buffer
    };

    enum CASE_MODE : int32_t
    {
        CASE_SENSITIVE = 0,
        CASE_INSENSITIVE = 1,
    };

    // The value of a character: a byte 0..255 or a unit 0..65535.
    constexpr uint32_t unit_value(char c) { return static_cast<unsigned char>(c); }
    constexpr uint32_t unit_value(char16_t c) { return c; }

    // A character in the width T: widening keeps the value, narrowing keeps
    // the low byte.
    template <TEXT_UNIT T, TEXT_UNIT U>
    constexpr T to_width(U c)
    {
        return static_cast<T>(unit_value(c) & (sizeof(T) == 1 ? 0xFFu : 0xFFFFu));
    }
}
