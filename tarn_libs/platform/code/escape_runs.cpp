// Decoding of escape runs in 8-bit text.
#include "tarn_libs/platform/code/escape_runs.h"

namespace
{
    // The -1 for a non-digit is what ends a group in decode_escape_runs.
    int hex_value(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
}

std::u16string decode_escape_runs(std::string_view text)
{
    std::u16string units;
    // Every unit uses up at least one byte, so this reservation is enough.
    units.reserve(text.size());
    bool in_run = false;
    size_t i = 0;
    auto skip_comma = [&] {
        if (i < text.size() && text[i] == ',')
            ++i;
    };
    while (i < text.size())
    {
        if (text[i] == '\x01')
        {
            in_run = !in_run;
            ++i;
            skip_comma();
            continue;
        }
        if (!in_run)
        {
            // Without the unsigned char step, a signed char 0xE9 would widen to 0xFFE9 instead of
            // 0x00E9.
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
            ++i;
            continue;
        }
        unsigned value = 0;
        int digits = 0;
        while (digits < 4 && i + static_cast<size_t>(digits) < text.size())
        {
            const int digit = hex_value(text[i + static_cast<size_t>(digits)]);
            if (digit < 0)
                break;
            // For "20AC" value goes 0x2, 0x20, 0x20A, 0x20AC; four digits reach at most 0xFFFF,
            // which fits char16_t.
            value = value * 16 + static_cast<unsigned>(digit);
            ++digits;
        }
        // With no digits this adds nothing, so the step past the ending byte below keeps the loop
        // moving.
        i += static_cast<size_t>(digits);
        if (digits == 4)
        {
            units.push_back(static_cast<char16_t>(value));
            skip_comma();
        }
        else if (i < text.size())
            ++i;  // the byte that ended the short group goes with it
    }
    return units;
}
