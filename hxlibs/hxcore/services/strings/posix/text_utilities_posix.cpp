// The platform text services other than formatting: 16-bit comparisons,
// case mapping, classes and number readings over host/unicode, and the
// MacRoman table.
#include "hxlibs/hxcore/services/strings/posix/text_utilities_posix.h"

#include "host/unicode.h"

#include <vector>

namespace HXCORE
{
    namespace
    {
        bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
        bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

        // Reads one character (a surrogate pair or a single unit) and hands
        // out the UTF-16 units of its simple case folding, one at a time.
        class FOLDED_UNITS
        {
        public:
            // length must already be counted: -1 would read as the end, and a zero unit inside the
            // length does not end the text.
            FOLDED_UNITS(const char16_t* text, int32_t length) : text(text), length(length) {}

            // False at the end of the text.
            bool next(char16_t& unit)
            {
                if (pending_count == 0)
                {
                    if (index >= length)
                        return false;
                    char32_t c = text[index++];
                    // Pairs are joined before folding, because a half has no case of its own:
                    // 0xD801 0xDC00 gives 0x10000 + 0x400 = 0x10400. A high half at the end, or
                    // without a low half after it, is folded as a single unit.
                    if (is_high(static_cast<char16_t>(c)) && index < length && is_low(text[index]))
                        c = 0x10000 + ((c - 0xD800) << 10) + (text[index++] - 0xDC00);
                    c = host::unicode_fold_case(c);
                    if (c >= 0x10000)
                    {
                        c -= 0x10000;
                        // The low half goes in first because units are handed out from the end of
                        // the array. A folded 0x10428 is stored as 0xDC28, 0xD801 and leaves as
                        // 0xD801, 0xDC28.
                        pending[0] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
                        pending[1] = static_cast<char16_t>(0xD800 + (c >> 10));
                        pending_count = 2;
                    }
                    else
                    {
                        pending[0] = static_cast<char16_t>(c);
                        pending_count = 1;
                    }
                }
                unit = pending[--pending_count];
                return true;
            }

        private:
            const char16_t* text;
            int32_t length;
            int32_t index = 0;
            char16_t pending[2] = {};  // in reverse order
            int pending_count = 0;
        };

        // Maps every character in place with map, keeping a pair a pair:
        // a mapping that would change the number of units is not applied.
        template <class MAP>
        char16_t* map_in_place(char16_t* text, int32_t length, MAP map)
        {
            // Only -1 asks for counting; with any other length below 1 the loop does not run and
            // the text is returned as it was.
            if (length == -1)
                length = TEXT_UTILITIES_BASE::get_text_length(text);
            for (int32_t i = 0; i < length; ++i)
            {
                if (is_high(text[i]) && i + 1 < length && is_low(text[i + 1]))
                {
                    const char32_t c = 0x10000 + ((char32_t{text[i]} - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                    const char32_t mapped = map(c);
                    // A result that fits one unit would leave a gap in the text, so the pair then
                    // stays as it is.
                    if (mapped >= 0x10000 && mapped <= 0x10FFFF)
                    {
                        text[i] = static_cast<char16_t>(0xD800 + ((mapped - 0x10000) >> 10));
                        text[i + 1] = static_cast<char16_t>(0xDC00 + ((mapped - 0x10000) & 0x3FF));
                    }
                    // Steps over the low half whether or not the pair changed, so it is not mapped
                    // a second time as a single unit.
                    ++i;
                    continue;
                }
                const char32_t mapped = map(text[i]);
                if (mapped < 0x10000)
                    text[i] = static_cast<char16_t>(mapped);
            }
            return text;
        }

        // The 16-bit readings take the ASCII text up to the given length
        // and read it like 8-bit text; the first unit beyond ASCII ends it,
        // as it would end any number.
        template <class READ>
        auto read_ascii(const char16_t* text, int32_t length, READ read)
        {
            // Lengths up to 127 need no allocation. At 128 the terminator might no longer fit, so
            // the vector takes over with length + 1 bytes.
            char small[128];
            std::vector<char> large;
            char* ascii = small;
            if (length >= static_cast<int32_t>(sizeof small))
            {
                large.resize(static_cast<size_t>(length) + 1);
                ascii = large.data();
            }
            int32_t n = 0;
            // The length is tested before the unit is read. Stopping at 0x80 matters because a
            // cast to char would keep only the low byte: U+0131 would turn into 0x31, the digit 1.
            while (n < length && text[n] != 0 && text[n] < 0x80)
            {
                ascii[n] = static_cast<char>(text[n]);
                ++n;
            }
            ascii[n] = 0;
            // The buffer is gone when this returns, so read must give back a value and not a
            // pointer into the text.
            return read(ascii);
        }

        // Indexed by the byte less 0x80, so the order of the 128 entries is the mapping itself.
        // Each entry is a single UTF-16 unit, which lets to_unicode write one unit for one byte.
        constexpr char16_t MAC_ROMAN_HIGH[128] = {
            0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
            0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
            0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
            0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
            0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
            0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
            0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
            0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
            0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
            0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
            0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
            0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
            0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
            0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
            0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
            0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
        };
    }

    int32_t TEXT_UTILITIES_POSIX::compare_string(const char16_t* a, const char16_t* b, int32_t max,
                                                 int32_t length_a, int32_t length_b, uint32_t options)
    {
        if (length_a == -1)
            length_a = get_text_length(a);
        if (length_b == -1)
            length_b = get_text_length(b);
        // The cut is made in UTF-16 units and before folding, so it can part a surrogate pair,
        // whose high half is then compared alone. A max below -1 acts as 0 and makes the texts
        // equal.
        if (max != -1)
        {
            if (max < 0)
                max = 0;
            length_a = length_a < max ? length_a : max;
            length_b = length_b < max ? length_b : max;
        }
        if (options & COMPARE_CASE_INSENSITIVE)
        {
            FOLDED_UNITS ua(a, length_a), ub(b, length_b);
            for (;;)
            {
                char16_t ca, cb;
                // Both readers advance before either result is tested, which keeps them in step.
                // If one text ends first it is the smaller, and if both end together the result is
                // 0.
                const bool more_a = ua.next(ca), more_b = ub.next(cb);
                if (!more_a || !more_b)
                    return more_a ? 1 : more_b ? -1 : 0;
                if (ca != cb)
                    return ca < cb ? -1 : 1;
            }
        }
        // Unit order differs from code point order: U+1F600 starts with 0xD83D and so sorts before
        // U+FF21. If the common part is equal the shorter text is smaller, "ab" before "abc".
        const int32_t common = length_a < length_b ? length_a : length_b;
        for (int32_t i = 0; i < common; ++i)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        return length_a == length_b ? 0 : length_a < length_b ? -1 : 1;
    }

    int32_t TEXT_UTILITIES_POSIX::compare_zero_terminated_sensitive(const char16_t* a, const char16_t* b,
                                                                    int32_t max, int32_t length_a, int32_t length_b)
    {
        // A zero unit ends a text only where its length is given as -1; with a counted length,
        // zeros inside it are compared like other units.
        return compare_string(a, b, max, length_a, length_b, 0);
    }

    int32_t TEXT_UTILITIES_POSIX::compare_zero_terminated_insensitive(const char16_t* a, const char16_t* b,
                                                                      int32_t max, int32_t length_a,
                                                                      int32_t length_b)
    {
        return compare_string(a, b, max, length_a, length_b, COMPARE_CASE_INSENSITIVE);
    }

    char16_t* TEXT_UTILITIES_POSIX::to_lower(char16_t* text, int32_t length, bool)
    {
        return map_in_place(text, length, host::unicode_to_lower);
    }

    char16_t* TEXT_UTILITIES_POSIX::to_upper(char16_t* text, int32_t length, bool)
    {
        return map_in_place(text, length, host::unicode_to_upper);
    }

    char16_t TEXT_UTILITIES_POSIX::to_lower(char16_t c, bool)
    {
        const char32_t mapped = host::unicode_to_lower(c);
        // A result that needs two units cannot be returned here, so the character comes back
        // unchanged.
        return mapped < 0x10000 ? static_cast<char16_t>(mapped) : c;
    }

    char16_t TEXT_UTILITIES_POSIX::to_upper(char16_t c, bool)
    {
        const char32_t mapped = host::unicode_to_upper(c);
        return mapped < 0x10000 ? static_cast<char16_t>(mapped) : c;
    }

    // These tests see one unit, so half of a surrogate pair is looked up by its own value and not
    // as the character the pair stands for.
    bool TEXT_UTILITIES_POSIX::is_upper(char16_t c) { return host::unicode_is(c, host::UNICODE_CLASS::UPPER); }
    bool TEXT_UTILITIES_POSIX::is_lower(char16_t c) { return host::unicode_is(c, host::UNICODE_CLASS::LOWER); }
    bool TEXT_UTILITIES_POSIX::is_alpha(char16_t c) { return host::unicode_is(c, host::UNICODE_CLASS::ALPHA); }
    bool TEXT_UTILITIES_POSIX::is_digit(char16_t c) { return host::unicode_is(c, host::UNICODE_CLASS::DIGIT); }
    bool TEXT_UTILITIES_POSIX::is_alphanumeric(char16_t c)
    {
        return host::unicode_is(c, host::UNICODE_CLASS::ALPHANUMERIC);
    }
    bool TEXT_UTILITIES_POSIX::is_printable(char16_t c)
    {
        return host::unicode_is(c, host::UNICODE_CLASS::PRINTABLE);
    }
    bool TEXT_UTILITIES_POSIX::is_whitespace(char16_t c)
    {
        // The common blanks without a trip through the property tables.
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            return true;
        // Within ASCII the test above is the whole answer, so 0x1C..0x1F are not whitespace here
        // whatever the property tables hold.
        if (c < 0x80)
            return false;
        return host::unicode_is(c, host::UNICODE_CLASS::WHITESPACE);
    }

    int32_t TEXT_UTILITIES_POSIX::convert_to_s32(const char16_t* text, int32_t length)
    {
        if (length == -1)
            length = get_text_length(text);
        if (length < 1)
            return 0;
        // The copy is zero-terminated and the 8-bit reading does not look at its length, so -1
        // only fills the parameter.
        return read_ascii(text, length, [](const char* ascii) { return TEXT_UTILITIES_LIBC::convert_to_s32(ascii, -1); });
    }

    int64_t TEXT_UTILITIES_POSIX::convert_to_s64(const char16_t* text, int32_t length)
    {
        if (length == -1)
            length = get_text_length(text);
        if (length < 1)
            return 0;
        // Calls read_decimal and not the 8-bit convert_to_s64, which would give 0 for a length of
        // -1.
        return read_ascii(text, length, [](const char* ascii) { return read_decimal(ascii); });
    }

    double TEXT_UTILITIES_POSIX::convert_to_f64(const char16_t* text, int32_t length)
    {
        if (length == -1)
            length = get_text_length(text);
        if (length < 1)
            return 0.0;
        return read_ascii(text, length, [](const char* ascii) { return read_real(ascii); });
    }

    int32_t TEXT_UTILITIES_POSIX::to_unicode(char16_t* destination, int32_t size, const char* source, int32_t length)
    {
        if (length == -1)
            length = get_text_length(source);
        int32_t n = 0;
        // One byte gives one unit, so n serves both arrays and the result is the smaller of length
        // and size, or 0 if either is below 1. With a given length, zero bytes are converted too.
        for (; n < length && n < size; ++n)
        {
            // Without the cast a byte from 0x80 up would be negative where char is signed; it
            // would pass the test for ASCII and miss the table.
            const unsigned char b = static_cast<unsigned char>(source[n]);
            destination[n] = b < 0x80 ? b : MAC_ROMAN_HIGH[b - 0x80];
        }
        return n;
    }
}
