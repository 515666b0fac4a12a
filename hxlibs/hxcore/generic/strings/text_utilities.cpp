// Value grammars, conversions, mixed-width comparisons and the buffer
// formatters of the core text layer.
#include "hxlibs/hxcore/generic/strings/text_utilities.h"

#include <cstdarg>
#include <vector>

namespace HXCORE
{
    namespace
    {
        // Turns the -1 marker into a real length and passes other values through, so a length that
        // is already settled can go through it again at no cost. With -1 the text must be non-null
        // and zero-terminated, because it is walked to its terminator.
        template <TEXT_UNIT T>
        int32_t counted(const T* text, int32_t length)
        {
            return length == -1 ? TEXT_UTILITIES_BASE::get_text_length(text) : length;
        }

        // ASCII digits only. Callers pass unit_value, so a byte above 0x7F arrives as 128 to 255
        // and not as a negative number, and digits of other scripts are refused.
        bool is_digit_unit(uint32_t c) { return c >= '0' && c <= '9'; }

        // Checks the form only, not the range: a run of digits too long for 32 or 64 bits still
        // passes.
        template <TEXT_UNIT T>
        bool decimal_grammar(const T* text, int32_t length)
        {
            length = counted(text, length);
            if (length < 1)
                return false;
            for (int32_t i = 0; i < length; ++i)
            {
                const uint32_t c = unit_value(text[i]);
                // The minus sign counts only in front and only with something behind it: "-5"
                // passes, "-" fails on length >= 2, and "5-" fails because i is 1.
                if (!(is_digit_unit(c) || (c == '-' && i == 0 && length >= 2)))
                    return false;
            }
            return true;
        }

        template <TEXT_UNIT T>
        bool hexadecimal_grammar(const T* text, int32_t length)
        {
            length = counted(text, length);
            // The length test comes first so that text[0] and text[1] are read only when they
            // exist. It also refuses a bare "0x", while "0x1F" goes on to the digit loop.
            if (length < 3 || text[0] != '0' || text[1] != 'x')
                return false;
            for (int32_t i = 2; i < length; ++i)
                if (TEXT_UTILITIES_BASE::hex_digit_value(unit_value(text[i])) < 0)
                    return false;
            return true;
        }

        // Accepts whatever decimal_grammar accepts, plus one point at any position. "-.5" passes:
        // sign at index 0, first point, digit. "1.2.3" fails at its second point, when seen_point
        // is already set.
        template <TEXT_UNIT T>
        bool real_grammar(const T* text, int32_t length)
        {
            length = counted(text, length);
            if (length < 1)
                return false;
            bool seen_point = false;
            for (int32_t i = 0; i < length; ++i)
            {
                const uint32_t c = unit_value(text[i]);
                if (is_digit_unit(c) || (c == '-' && i == 0 && length >= 2))
                    continue;
                if (c == '.' && !seen_point)
                {
                    seen_point = true;
                    continue;
                }
                return false;
            }
            return true;
        }

        // The words that convert_to_bool8 reads as true. They are a subset of the boolean words
        // below; "no", "false" and "off" are valid boolean values that match nothing here. A
        // change to one table has to be made in its twin of the other width too, or the two
        // overloads will disagree.
        const char* const TRUE_WORDS[] = {"yes", "true", "ok", "on"};
        const char16_t* const TRUE_WORDS_16[] = {u"yes", u"true", u"ok", u"on"};
        // In the order they are tried.
        const char* const BOOLEAN_WORDS[] = {"yes", "no", "true", "false", "ok", "on", "off"};
        const char16_t* const BOOLEAN_WORDS_16[] = {u"yes", u"no", u"true", u"false", u"ok", u"on", u"off"};

        // The 8-bit word test compares the whole zero-terminated text; the
        // 16-bit one the given length.
        template <size_t N>
        bool is_word(const char* text, int32_t, const char* const (&words)[N])
        {
            for (const char* word : words)
                if (TEXT_UTILITIES::compare_zero_terminated_insensitive(text, word, -1, -1, -1) == 0)
                    return true;
            return false;
        }
        // N is deduced from the table, so adding a word needs no change here. Passing the length
        // lets a 16-bit word be recognised inside a longer buffer.
        template <size_t N>
        bool is_word(const char16_t* text, int32_t length, const char16_t* const (&words)[N])
        {
            for (const char16_t* word : words)
                if (TEXT_UTILITIES::compare_zero_terminated_insensitive(text, word, -1, length, -1) == 0)
                    return true;
            return false;
        }

        // Needs a counted length, since a raw -1 would fail the test for every text. A bare "0x"
        // does match; convert_hexadecimal_to_number then gives 0 for it.
        template <TEXT_UNIT T>
        bool starts_with_0x(const T* text, int32_t length)
        {
            return length >= 2 && text[0] == '0' && text[1] == 'x';
        }

        // Reinterprets the 32 bits as signed: 0x7FFFFFFF stays 2147483647, 0xFFFFFFFF becomes -1.
        // The 64-bit and floating-point conversions go through it as well, so one "0x" text gives
        // the same number in each type.
        int32_t hexadecimal_as_s32(uint32_t value) { return static_cast<int32_t>(value); }
    }

    bool TEXT_UTILITIES::is_decimal_value(const char* text, int32_t length) { return decimal_grammar(text, length); }
    bool TEXT_UTILITIES::is_decimal_value(const char16_t* text, int32_t length) { return decimal_grammar(text, length); }
    bool TEXT_UTILITIES::is_hexadecimal_value(const char* text, int32_t length)
    {
        return hexadecimal_grammar(text, length);
    }
    bool TEXT_UTILITIES::is_hexadecimal_value(const char16_t* text, int32_t length)
    {
        return hexadecimal_grammar(text, length);
    }
    bool TEXT_UTILITIES::is_real_value(const char* text, int32_t length) { return real_grammar(text, length); }
    bool TEXT_UTILITIES::is_real_value(const char16_t* text, int32_t length) { return real_grammar(text, length); }

    bool TEXT_UTILITIES::is_boolean_value(const char* text, int32_t length)
    {
        length = counted(text, length);
        // The length test keeps empty text away from the word comparison. Any decimal value
        // counts, so "42" is boolean, but "0x1" is neither decimal nor a listed word.
        return length >= 1 && (decimal_grammar(text, length) || is_word(text, length, BOOLEAN_WORDS));
    }

    bool TEXT_UTILITIES::is_boolean_value(const char16_t* text, int32_t length)
    {
        length = counted(text, length);
        return length >= 1 && (decimal_grammar(text, length) || is_word(text, length, BOOLEAN_WORDS_16));
    }

    int32_t TEXT_UTILITIES::convert_to_s32(const char* text, int32_t length)
    {
        length = counted(text, length);
        if (starts_with_0x(text, length))
            return hexadecimal_as_s32(convert_hexadecimal_to_number(text, length));
        // The class qualifier is essential: an unqualified call would pick this same function and
        // recurse without end.
        return TEXT_UTILITIES_POSIX::convert_to_s32(text, length);
    }

    int32_t TEXT_UTILITIES::convert_to_s32(const char16_t* text, int32_t length)
    {
        length = counted(text, length);
        if (starts_with_0x(text, length))
            return hexadecimal_as_s32(convert_hexadecimal_to_number(text, length));
        return TEXT_UTILITIES_POSIX::convert_to_s32(text, length);
    }

    // Hexadecimal text is still limited to 32 bits here: "0xFFFFFFFF" gives -1, sign-extended to
    // 64 bits, and "0x100000001" gives 1 because the higher digits are shifted out.
    int64_t TEXT_UTILITIES::convert_to_s64(const char* text, int32_t length)
    {
        length = counted(text, length);
        if (starts_with_0x(text, length))
            return hexadecimal_as_s32(convert_hexadecimal_to_number(text, length));
        return TEXT_UTILITIES_POSIX::convert_to_s64(text, length);
    }

    int64_t TEXT_UTILITIES::convert_to_s64(const char16_t* text, int32_t length)
    {
        length = counted(text, length);
        if (starts_with_0x(text, length))
            return hexadecimal_as_s32(convert_hexadecimal_to_number(text, length));
        return TEXT_UTILITIES_POSIX::convert_to_s64(text, length);
    }

    // A "0x" text is an integer pattern, not a floating-point one: "0x10" gives 16.0 and
    // "0x80000000" gives -2147483648.0.
    double TEXT_UTILITIES::convert_to_f64(const char* text, int32_t length)
    {
        length = counted(text, length);
        if (starts_with_0x(text, length))
            return hexadecimal_as_s32(convert_hexadecimal_to_number(text, length));
        return TEXT_UTILITIES_POSIX::convert_to_f64(text, length);
    }

    double TEXT_UTILITIES::convert_to_f64(const char16_t* text, int32_t length)
    {
        length = counted(text, length);
        if (starts_with_0x(text, length))
            return hexadecimal_as_s32(convert_hexadecimal_to_number(text, length));
        return TEXT_UTILITIES_POSIX::convert_to_f64(text, length);
    }

    bool TEXT_UTILITIES::convert_to_bool8(const char* text, int32_t length)
    {
        length = counted(text, length);
        if (length < 1)
            return false;
        // Calls the platform reading directly, so the "0x" branch of this class's convert_to_s32
        // is not used. The words are tried only when the number read is zero.
        return TEXT_UTILITIES_POSIX::convert_to_s32(text, length) != 0 || is_word(text, length, TRUE_WORDS);
    }

    bool TEXT_UTILITIES::convert_to_bool8(const char16_t* text, int32_t length)
    {
        length = counted(text, length);
        if (length < 1)
            return false;
        return TEXT_UTILITIES_POSIX::convert_to_s32(text, length) != 0 || is_word(text, length, TRUE_WORDS_16);
    }

    // Brings both texts to 16 bits by widening b, then leaves the comparison to the 16-bit
    // compare_string. Widening keeps each byte's value, so no character of b is lost, as could
    // happen if a were narrowed.
    int32_t TEXT_UTILITIES::compare_mixed(const char16_t* a, const char* b, int32_t max, int32_t length_a,
                                          int32_t length_b, uint32_t options)
    {
        // Settled before anything else because it chooses the buffer and sets how many characters
        // are copied.
        length_b = counted(b, length_b);
        // Short texts are widened on the stack; only long ones allocate.
        char16_t small[256];
        // Declared outside the branch so that its storage is still alive when compare_string reads
        // through wide.
        std::vector<char16_t> large;
        char16_t* wide = small;
        // copy writes a terminator behind the characters, so 255 is the most that fits in small:
        // 255 + 1 = 256 units.
        if (length_b > 255)
        {
            large.resize(static_cast<size_t>(length_b) + 1);
            wide = large.data();
        }
        copy(wide, b, length_b);
        return compare_string(a, wide, max, length_a, length_b, options);
    }

    int32_t TEXT_UTILITIES::compare_zero_terminated_sensitive(const char16_t* a, const char* b, int32_t max,
                                                              int32_t length_a, int32_t length_b)
    {
        return compare_mixed(a, b, max, length_a, length_b, 0);
    }

    int32_t TEXT_UTILITIES::compare_zero_terminated_sensitive(const char* a, const char16_t* b, int32_t max,
                                                              int32_t length_a, int32_t length_b)
    {
        // The operands are swapped to suit compare_mixed, so each length must move with its text
        // and the sign must be turned back. For "a" against u"b", compare_mixed sees u"b" first
        // and gives 1, which becomes -1.
        return -compare_mixed(b, a, max, length_b, length_a, 0);
    }

    int32_t TEXT_UTILITIES::compare_zero_terminated_insensitive(const char16_t* a, const char* b, int32_t max,
                                                                int32_t length_a, int32_t length_b)
    {
        return compare_mixed(a, b, max, length_a, length_b, COMPARE_CASE_INSENSITIVE);
    }

    int32_t TEXT_UTILITIES::compare_zero_terminated_insensitive(const char* a, const char16_t* b, int32_t max,
                                                                int32_t length_a, int32_t length_b)
    {
        return -compare_mixed(b, a, max, length_b, length_a, COMPARE_CASE_INSENSITIVE);
    }

    int32_t TEXT_UTILITIES::format(char* buffer, int32_t size, const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        // A variadic list cannot be forwarded as "...", so it is handed on as a va_list. The
        // result is held in a local because va_end has to run before the return.
        const int32_t length = format_arguments(buffer, size, format, arguments);
        va_end(arguments);
        return length;
    }

    int32_t TEXT_UTILITIES::format(char16_t* buffer, int32_t size, const char16_t* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        const int32_t length = format_arguments(buffer, size, format, arguments);
        va_end(arguments);
        return length;
    }

    int32_t TEXT_UTILITIES::format(char16_t* buffer, int32_t size, const char* format, ...)
    {
        // The format is widened on the stack; a longer one is cut after
        // 4,096 characters.
        char16_t wide[4097];
        int32_t length = 0;
        // The bound is tested before the character is read, so at most 4,096 characters of the
        // format are looked at. The terminator written by copy then lands at index 4096 at the
        // latest, the last element of wide.
        while (length < 4096 && format[length])
            ++length;
        copy(wide, format, length);
        va_list arguments;
        // va_start must name the last declared parameter, which is the 8-bit format, although the
        // widened copy is what gets interpreted.
        va_start(arguments, format);
        const int32_t result = format_arguments(buffer, size, wide, arguments);
        va_end(arguments);
        return result;
    }

    // length is an output and stands before format because the variable arguments must directly
    // follow the parameter named in va_start. The returned array belongs to the caller.
    char* TEXT_UTILITIES::format_new(int32_t& length, const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        char* text = format_arguments_new(format, arguments, length);
        va_end(arguments);
        return text;
    }

    char16_t* TEXT_UTILITIES::format_new(int32_t& length, const char16_t* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        char16_t* text = format_arguments_new(format, arguments, length);
        va_end(arguments);
        return text;
    }
}
