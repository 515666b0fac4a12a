// TEXT_UTILITIES: the text layer that the rest of the core runtime calls.
// On top of the platform layers it decides whether a text is a decimal,
// "0x" hexadecimal, real or boolean value (ASCII grammars: no blanks, no
// '+', no exponent), converts texts to numbers and booleans, compares a
// 16-bit with an 8-bit text, and formats printf-style into a caller's
// buffer or a new array.
#pragma once

#include "hxlibs/hxcore/services/strings/posix/text_utilities_posix.h"

#include <cstdint>

namespace HXCORE
{
    class TEXT_UTILITIES : public TEXT_UTILITIES_POSIX
    {
    public:
        // One or more digits, with an optional leading '-'.
        static bool is_decimal_value(const char* text, int32_t length);
        static bool is_decimal_value(const char16_t* text, int32_t length);
        // "0x" (lower-case x) and one or more hexadecimal digits.
        static bool is_hexadecimal_value(const char* text, int32_t length);
        static bool is_hexadecimal_value(const char16_t* text, int32_t length);
        // Digits with at most one '.', and an optional leading '-' (no digit
        // is required: "." and "-." are real values).
        static bool is_real_value(const char* text, int32_t length);
        static bool is_real_value(const char16_t* text, int32_t length);
        // A decimal value, or yes/no/true/false/ok/on/off in any case.
        static bool is_boolean_value(const char* text, int32_t length);
        static bool is_boolean_value(const char16_t* text, int32_t length);

        // "0x" texts are read as a 32-bit pattern (convert_hexadecimal_to_number)
        // taken as signed; anything else by the platform's decimal reading.
        static int32_t convert_to_s32(const char* text, int32_t length);
        static int32_t convert_to_s32(const char16_t* text, int32_t length);
        static int64_t convert_to_s64(const char* text, int32_t length);
        static int64_t convert_to_s64(const char16_t* text, int32_t length);
        static double convert_to_f64(const char* text, int32_t length);
        static double convert_to_f64(const char16_t* text, int32_t length);
        // True for a non-zero decimal reading, or yes/true/ok/on in any case.
        static bool convert_to_bool8(const char* text, int32_t length);
        static bool convert_to_bool8(const char16_t* text, int32_t length);

        // A 16-bit text against an 8-bit one (widened): -1, 0 or 1. The
        // forms with the 8-bit text first give the negated result.
        using TEXT_UTILITIES_POSIX::compare_zero_terminated_insensitive;
        using TEXT_UTILITIES_POSIX::compare_zero_terminated_sensitive;
        static int32_t compare_zero_terminated_sensitive(const char16_t* a, const char* b, int32_t max,
                                                         int32_t length_a, int32_t length_b);
        static int32_t compare_zero_terminated_sensitive(const char* a, const char16_t* b, int32_t max,
                                                         int32_t length_a, int32_t length_b);
        static int32_t compare_zero_terminated_insensitive(const char16_t* a, const char* b, int32_t max,
                                                           int32_t length_a, int32_t length_b);
        static int32_t compare_zero_terminated_insensitive(const char* a, const char16_t* b, int32_t max,
                                                           int32_t length_a, int32_t length_b);

        // printf-style into buffer: at most size - 1 characters and a
        // terminator; returns the length left there. The 8-bit format into a
        // 16-bit buffer takes at most the format's first 4,096 characters.
        static int32_t format(char* buffer, int32_t size, const char* format, ...)
            __attribute__((format(printf, 3, 4)));
        static int32_t format(char16_t* buffer, int32_t size, const char16_t* format, ...);
        static int32_t format(char16_t* buffer, int32_t size, const char* format, ...)
            __attribute__((format(printf, 3, 4)));
        // The whole output in a new array (release with delete[]) and its
        // length; null and -1 when it cannot be made.
        static char* format_new(int32_t& length, const char* format, ...) __attribute__((format(printf, 2, 3)));
        static char16_t* format_new(int32_t& length, const char16_t* format, ...);

    private:
        static int32_t compare_mixed(const char16_t* a, const char* b, int32_t max, int32_t length_a,
                                     int32_t length_b, uint32_t options);
    };
}
