// TEXT_UTILITIES_POSIX: the platform text services of this port (the
// original platform's layer over its string objects): printf-style
// formatting into 8-bit and UTF-16 text, the 16-bit comparisons, case
// mapping, character classes and number readings, and MacRoman decoding.
// Unicode properties come from host/unicode; nothing depends on the
// process locale.
#pragma once

#include "hxlibs/hxcore/services/strings/libc/text_utilities_libc.h"

#include <cstdarg>
#include <cstdint>

namespace HXCORE
{
    class TEXT_UTILITIES_POSIX : public TEXT_UTILITIES_LIBC
    {
    public:
        // printf-style formatting. A %s argument is zero-terminated 8-bit
        // (Latin-1) text; %lc and %ls take wint_t and wchar_t text (code
        // points); %n is not supported (it writes nothing). The buffer gets
        // at most size - 1 characters and a terminator; the result is the
        // length of the text left there (0 and nothing written for a size
        // below 1). In 8-bit output a character above U+00FF becomes ' '.
        static int32_t format_arguments(char* buffer, int32_t size, const char* format, va_list arguments);
        static int32_t format_arguments(char16_t* buffer, int32_t size, const char16_t* format, va_list arguments);
        // The whole output in a new array (release with delete[]); length is
        // its length in characters.
        static char* format_arguments_new(const char* format, va_list arguments, int32_t& length);
        static char16_t* format_arguments_new(const char16_t* format, va_list arguments, int32_t& length);

        static constexpr uint32_t COMPARE_CASE_INSENSITIVE = 1;

        // -1, 0 or 1 comparing UTF-16 unit values; with
        // COMPARE_CASE_INSENSITIVE after simple Unicode case folding of each
        // character. max other than -1 cuts both texts to max characters.
        // Lengths of -1 are counted.
        static int32_t compare_string(const char16_t* a, const char16_t* b, int32_t max, int32_t length_a,
                                      int32_t length_b, uint32_t options);

        using TEXT_UTILITIES_LIBC::compare_zero_terminated_insensitive;
        using TEXT_UTILITIES_LIBC::compare_zero_terminated_sensitive;
        static int32_t compare_zero_terminated_sensitive(const char16_t* a, const char16_t* b, int32_t max,
                                                         int32_t length_a, int32_t length_b);
        static int32_t compare_zero_terminated_insensitive(const char16_t* a, const char16_t* b, int32_t max,
                                                           int32_t length_a, int32_t length_b);

        // Simple Unicode case mapping in place (a surrogate pair is mapped
        // as one character); the length never changes. Returns text.
        static char16_t* to_lower(char16_t* text, int32_t length, bool = false);
        static char16_t* to_upper(char16_t* text, int32_t length, bool = false);
        // One unit (a lone surrogate maps to itself).
        static char16_t to_lower(char16_t c, bool = false);
        static char16_t to_upper(char16_t c, bool = false);
        static void to_lower_inplace(char16_t& c, bool = false) { c = to_lower(c); }
        static void to_upper_inplace(char16_t& c, bool = false) { c = to_upper(c); }

        using TEXT_UTILITIES_LIBC::is_alpha;
        using TEXT_UTILITIES_LIBC::is_alphanumeric;
        using TEXT_UTILITIES_LIBC::is_digit;
        using TEXT_UTILITIES_LIBC::is_lower;
        using TEXT_UTILITIES_LIBC::is_printable;
        using TEXT_UTILITIES_LIBC::is_upper;
        using TEXT_UTILITIES_LIBC::is_whitespace;
        static bool is_upper(char16_t c);         // Lu, Lt
        static bool is_lower(char16_t c);         // Ll
        static bool is_alpha(char16_t c);         // L*, M*
        static bool is_digit(char16_t c);         // Nd
        static bool is_alphanumeric(char16_t c);  // L*, M*, N*
        static bool is_printable(char16_t c);     // not Cc, Cf
        static bool is_whitespace(char16_t c);    // Zs, TAB, LF..CR, U+0085, U+2028, U+2029

        // 16-bit readings: 0 for a length below 1; otherwise the ASCII text
        // over the given length is read exactly as the 8-bit readings read
        // it (a character beyond ASCII ends the number).
        using TEXT_UTILITIES_LIBC::convert_to_f64;
        using TEXT_UTILITIES_LIBC::convert_to_s32;
        using TEXT_UTILITIES_LIBC::convert_to_s64;
        static int32_t convert_to_s32(const char16_t* text, int32_t length);
        static int64_t convert_to_s64(const char16_t* text, int32_t length);
        static double convert_to_f64(const char16_t* text, int32_t length);

        // length MacRoman bytes into at most size units; returns the number
        // written, without a terminator.
        static int32_t to_unicode(char16_t* destination, int32_t size, const char* source, int32_t length);

        // -1 for -1, 1 for 1, 0 for anything else.
        static int32_t convert_result(int32_t comparison)
        {
            return comparison == -1 ? -1 : comparison == 1 ? 1 : 0;
        }
    };
}
