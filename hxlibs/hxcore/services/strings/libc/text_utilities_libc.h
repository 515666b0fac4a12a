// TEXT_UTILITIES_LIBC: the text services written over the C library, kept
// for 8-bit text: comparisons, character classes and decimal readings.
// They behave as the C library does in the "C" locale whatever locale the
// process runs in: only ASCII characters have a class or a case, and a
// real is read with '.' as its decimal point.
#pragma once

#include "hxlibs/hxcore/generic/strings/text_utilities_base.h"

#include <cstdint>
#include <locale.h>

namespace HXCORE
{
    class TEXT_UTILITIES_LIBC : public TEXT_UTILITIES_BASE
    {
    public:
        // strcmp / strncmp (max -1: the whole texts): negative, 0 or
        // positive. The lengths are not used; both texts must be
        // zero-terminated.
        static int32_t compare_zero_terminated_sensitive(const char* a, const char* b, int32_t max, int32_t length_a,
                                                         int32_t length_b);
        // The same with the ASCII letters folded (strcasecmp); bytes
        // 0x80..0xFF compare by value.
        static int32_t compare_zero_terminated_insensitive(const char* a, const char* b, int32_t max,
                                                           int32_t length_a, int32_t length_b);

        static bool is_upper(char c);
        static bool is_lower(char c);
        static bool is_alpha(char c);
        static bool is_digit(char c);
        static bool is_alphanumeric(char c);
        static bool is_printable(char c);
        static bool is_whitespace(char c);

        // strtol / strtoll / strtod in base 10 over the zero-terminated text:
        // leading blanks and a sign are accepted, reading stops at the first
        // character that does not fit, no number gives 0, and out-of-range
        // values saturate (to the 32-bit range for convert_to_s32, also on
        // a 64-bit host; to an infinity for reals). Only convert_to_s64 looks
        // at the length: below 1 gives 0.
        static int32_t convert_to_s32(const char* text, int32_t length);
        static int64_t convert_to_s64(const char* text, int32_t length);
        static double convert_to_f64(const char* text, int32_t length);

        // A zero among the first 9,999 characters.
        static bool is_zero_terminated(const char* text);
        static bool is_zero_terminated(const char16_t* text);

    protected:
        // The "C" locale, for the C-library calls whose results would
        // otherwise follow setlocale (decimal point, classes).
        static locale_t get_c_locale();

        // strtoll and strtod of a zero-terminated text in the "C" locale.
        static int64_t read_decimal(const char* text);
        static double read_real(const char* text);
    };
}
