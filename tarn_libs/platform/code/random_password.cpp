// Random passwords from kernel randomness; apart from the generator, since
// a password may go to the desktop's clipboard and a headless program
// that draws random numbers must not link the desktop.
#include "tarn_libs/platform/code/random.h"

#include "host/entropy.h"
#include "tarn_libs/platform/code/platform.h"

#include <cctype>
#include <cstdint>

namespace
{
    // 0 .. n - 1 without bias, from kernel randomness; false when none.
    bool secure_below(uint32_t n, uint32_t& value)
    {
        const uint32_t limit = UINT32_MAX - UINT32_MAX % n;  // reject the uneven tail
        for (;;)
        {
            uint32_t word = 0;
            if (!host::fill_random_bytes(&word, sizeof word))
                return false;
            if (word < limit)
            {
                value = word % n;
                return true;
            }
        }
    }

    // ASCII classes, whatever the locale.
    int is_lower(int code) { return code >= 'a' && code <= 'z'; }
    int is_upper(int code) { return code >= 'A' && code <= 'Z'; }
    int is_digit(int code) { return code >= '0' && code <= '9'; }

    bool allowed(int code, uint8_t flags)
    {
        if (is_lower(code))
            return true;
        if (is_upper(code))
            return (flags & PASSWORD_UPPER_ALLOWED) != 0;
        if (is_digit(code))
            return (flags & PASSWORD_DIGITS_ALLOWED) != 0;
        return false;
    }

    bool fill_password(char* text, int length, uint8_t flags)
    {
        int filled = 0;
        while (filled < length)
        {
            uint32_t pick = 0;
            if (!secure_below(95, pick))
                return false;
            const int code = 32 + static_cast<int>(pick);
            if (allowed(code, flags))
                text[filled++] = static_cast<char>(code);
        }
        return true;
    }

    bool has(const char* text, int length, int (*test)(int))
    {
        for (int i = 0; i < length; ++i)
            if (test(static_cast<unsigned char>(text[i])))
                return true;
        return false;
    }
}

char* generate_random_password(int16_t min_length, int16_t max_length, uint8_t flags, char* target)
{
    static thread_local char buffer[260];

    if (min_length <= 3 || min_length > max_length)
        return nullptr;
    if ((flags & PASSWORD_UPPER_REQUIRED) && !(flags & PASSWORD_UPPER_ALLOWED))
        return nullptr;
    if ((flags & PASSWORD_DIGITS_REQUIRED) && !(flags & PASSWORD_DIGITS_ALLOWED))
        return nullptr;
    if (max_length > 256)
        max_length = 256;
    if (min_length > max_length)
        return nullptr;
    char* text = target ? target : buffer;

    uint32_t extra = 0;
    if (!secure_below(static_cast<uint32_t>(max_length - min_length + 1), extra))
        return nullptr;
    const int length = min_length + static_cast<int>(extra);
    for (;;)
    {
        if (!fill_password(text, length, flags))
            return nullptr;
        const bool digit_missing = (flags & PASSWORD_DIGITS_REQUIRED) && !has(text, length, is_digit);
        const bool upper_missing = (flags & PASSWORD_UPPER_REQUIRED) && !has(text, length, is_upper);
        if (!digit_missing && !upper_missing)
            break;
    }
    text[length] = 0;
    // Only on request: a secret left on the clipboard outlives the program.
    if (flags & PASSWORD_TO_CLIPBOARD)
        set_clipboard_text(text);
    return text;
}
