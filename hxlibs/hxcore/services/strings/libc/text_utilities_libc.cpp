// The C-library text services, made independent of the process locale.
#include "hxlibs/hxcore/services/strings/libc/text_utilities_libc.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace HXCORE
{
    namespace
    {
        // The C library's classes in the "C" locale, by ASCII value; the
        // bytes 0x80..0xFF have none. (<cctype> would follow setlocale, and
        // is undefined for negative chars.)
        enum : uint8_t
        {
            // Each class is a bit of its own, so one character can be in several and one test can
            // ask for several.
            UPPER = 1,
            LOWER = 2,
            DIGIT = 4,
            SPACE = 8,
            PRINT = 16,
        };

        // 'a' gives LOWER | PRINT = 18, and a space gives SPACE | PRINT = 24.
        constexpr uint8_t class_of(uint32_t c)
        {
            if (c >= 0x80)
                return 0;
            uint8_t bits = 0;
            if (c >= 'A' && c <= 'Z')
                bits |= UPPER;
            if (c >= 'a' && c <= 'z')
                bits |= LOWER;
            if (c >= '0' && c <= '9')
                bits |= DIGIT;
            // The range from '\t' to '\r' is 9 to 13: tab, line feed, vertical tab, form feed and
            // carriage return.
            if (c == ' ' || (c >= '\t' && c <= '\r'))
                bits |= SPACE;
            if (c >= 0x20 && c < 0x7F)
                bits |= PRINT;
            return bits;
        }

        // One matching bit is enough: for is_alpha, 'a' gives 18 & 3 = 2, which is true.
        bool has(char c, uint8_t bits) { return class_of(static_cast<unsigned char>(c)) & bits; }

        int fold_ascii(char c)
        {
            // Through unsigned char the result lies in 0..255, so bytes from 0x80 sort after
            // ASCII, as they do in strcmp.
            const unsigned char b = static_cast<unsigned char>(c);
            return (b >= 'A' && b <= 'Z') ? b + 32 : b;
        }
    }

    int32_t TEXT_UTILITIES_LIBC::compare_zero_terminated_sensitive(const char* a, const char* b, int32_t max,
                                                                  int32_t, int32_t)
    {
        // A negative max means no limit; a max of 0 compares nothing and gives 0.
        if (max < 0)
            return std::strcmp(a, b);
        return std::strncmp(a, b, static_cast<size_t>(max));
    }

    int32_t TEXT_UTILITIES_LIBC::compare_zero_terminated_insensitive(const char* a, const char* b, int32_t max,
                                                                    int32_t, int32_t)
    {
        // The 64-bit index can't overflow when a negative max lets the loop run on to the zero.
        for (int64_t i = 0; max < 0 || i < max; ++i)
        {
            const int ca = fold_ascii(a[i]), cb = fold_ascii(b[i]);
            // "abc" against "ABD" stops at the third character with 99 - 100 = -1. If one text
            // ends first, its zero differs from the other's character and returns here too.
            if (ca != cb)
                return ca - cb;
            // Both texts end here, and reading on would pass their zeros.
            if (ca == 0)
                break;
        }
        return 0;
    }

    bool TEXT_UTILITIES_LIBC::is_upper(char c) { return has(c, UPPER); }
    bool TEXT_UTILITIES_LIBC::is_lower(char c) { return has(c, LOWER); }
    bool TEXT_UTILITIES_LIBC::is_alpha(char c) { return has(c, UPPER | LOWER); }
    bool TEXT_UTILITIES_LIBC::is_digit(char c) { return has(c, DIGIT); }
    bool TEXT_UTILITIES_LIBC::is_alphanumeric(char c) { return has(c, UPPER | LOWER | DIGIT); }
    bool TEXT_UTILITIES_LIBC::is_printable(char c) { return has(c, PRINT); }
    bool TEXT_UTILITIES_LIBC::is_whitespace(char c) { return has(c, SPACE); }

    locale_t TEXT_UTILITIES_LIBC::get_c_locale()
    {
        // Made once, at the first call, and kept for the life of the process; initialising a local
        // static is safe between threads.
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
        return locale;
    }

    int64_t TEXT_UTILITIES_LIBC::read_decimal(const char* text)
    {
        // Leading whitespace is skipped and reading stops at the first character that doesn't fit,
        // so "12x" gives 12 and text without a number gives 0. Values beyond 64 bits saturate.
        return strtoll_l(text, nullptr, 10, get_c_locale());
    }

    double TEXT_UTILITIES_LIBC::read_real(const char* text)
    {
        // The decimal point is '.' even when the process locale writes a comma.
        return strtod_l(text, nullptr, get_c_locale());
    }

    int32_t TEXT_UTILITIES_LIBC::convert_to_s32(const char* text, int32_t)
    {
        // strtol was 32-bit where this was written: values beyond the range
        // saturate to it instead of being cut to their low 32 bits.
        const int64_t value = read_decimal(text);
        // "3000000000" gives 2147483647; its low 32 bits would read as -1294967296.
        if (value > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
        if (value < std::numeric_limits<int32_t>::min())
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(value);
    }

    int64_t TEXT_UTILITIES_LIBC::convert_to_s64(const char* text, int32_t length)
    {
        // A length of -1 asks for the text to be measured. The length only decides whether there
        // is anything to read; the digits are read up to the first character that doesn't fit, so
        // the text must be zero-terminated.
        if (length == -1)
            length = get_text_length(text);
        return length < 1 ? 0 : read_decimal(text);
    }

    double TEXT_UTILITIES_LIBC::convert_to_f64(const char* text, int32_t)
    {
        return read_real(text);
    }

    namespace
    {
        template <TEXT_UNIT T>
        bool zero_within_limit(const T* text)
        {
            // Reads no further than the zero, nor beyond 9,999 characters.
            for (int i = 0; i < 9999; ++i)
                if (text[i] == 0)
                    return true;
            // The zero may be at index 9998 at the latest, so the longest text accepted has 9,998
            // characters.
            return false;
        }
    }

    bool TEXT_UTILITIES_LIBC::is_zero_terminated(const char* text) { return zero_within_limit(text); }
    bool TEXT_UTILITIES_LIBC::is_zero_terminated(const char16_t* text) { return zero_within_limit(text); }
}
