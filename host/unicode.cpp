// Unicode properties from ICU, and the UTF-8 codec with surrogate escapes.
#include "host/unicode.h"

#include <unicode/uchar.h>

namespace host
{
    namespace
    {
        // Answers class and case questions about code points from ICU's data, and converts text
        // between UTF-8, UTF-16 and Latin-1. One strict decoder reads UTF-8 for both the UTF-16
        // and the Latin-1 conversion; where it finds no sequence, the former writes an escape and
        // the latter a '?', and each moves on by one byte. The UTF-16 conversions with an output
        // pointer only count when it is null, so the string overloads call them twice, to size the
        // result and then to fill it.
        constexpr char32_t MAX_CODE_POINT = 0x10FFFF;
        constexpr char32_t REPLACEMENT = 0xFFFD;
        // A byte that is not valid UTF-8 travels as U+DC00 + byte; only
        // bytes 0x80..0xFF can be invalid, so only U+DC80..U+DCFF are used
        // and an escape never turns back into an ASCII byte such as '/'.
        constexpr char16_t ESCAPE_BASE = 0xDC00;

        bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
        bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
        bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

        // Length of the well-formed sequence at bytes[i] (Unicode table
        // "well-formed UTF-8 byte sequences"), with its code point; 0 when
        // the bytes there do not form one.
        size_t decode_one(std::string_view bytes, size_t i, char32_t& code_point)
        {
            const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
            const size_t left = bytes.size() - i;
            // The first byte is read before any length check, so i must be below bytes.size().
            const unsigned char b0 = at(0);
            if (b0 < 0x80)
            {
                code_point = b0;
                return 1;
            }
            size_t need;
            unsigned char low = 0x80, high = 0xBF;  // range of the second byte
            // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
            // They end in the last else, with stray continuation bytes and everything from 0xF5
            // up.
            if (b0 >= 0xC2 && b0 <= 0xDF)
                need = 2;
            else if (b0 >= 0xE0 && b0 <= 0xEF)
            {
                // Narrowing the second byte is enough to set the limits: E0 A0 80 is U+0800, the
                // lowest value that needs three bytes, and ED 9F BF is U+D7FF, the last before the
                // surrogates.
                need = 3;
                if (b0 == 0xE0)
                    low = 0xA0;  // overlong
                else if (b0 == 0xED)
                    high = 0x9F;  // surrogates
            }
            else if (b0 >= 0xF0 && b0 <= 0xF4)
            {
                // In the same way F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF.
                need = 4;
                if (b0 == 0xF0)
                    low = 0x90;  // overlong
                else if (b0 == 0xF4)
                    high = 0x8F;  // above U+10FFFF
            }
            else
                return 0;
            // The length is tested first, so neither at(1) nor the loops below read past the end.
            if (left < need || at(1) < low || at(1) > high)
                return 0;
            for (size_t k = 2; k < need; ++k)
                if (!is_continuation(at(k)))
                    return 0;
            // The lead byte keeps 5, 4 or 3 bits and each later byte adds six: E2 82 AC gives 0x2,
            // then 0x82, then 0x20AC.
            char32_t c = b0 & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
            for (size_t k = 1; k < need; ++k)
                c = (c << 6) | (at(k) & 0x3F);
            // Written only on success, so callers must look at the returned length before they use
            // the code point.
            code_point = c;
            return need;
        }
    }

    char32_t unicode_to_lower(char32_t c)
    {
        // UChar32 is signed, so a large value could turn negative in the cast; the range check
        // returns it unchanged before that.
        return c > MAX_CODE_POINT ? c : static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    }

    char32_t unicode_to_upper(char32_t c)
    {
        return c > MAX_CODE_POINT ? c : static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
    }

    char32_t unicode_fold_case(char32_t c)
    {
        return c > MAX_CODE_POINT ? c : static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    }

    bool unicode_is(char32_t c, UNICODE_CLASS which)
    {
        if (c > MAX_CODE_POINT)
            return false;
        // The category number becomes a single bit, so a class made of several categories is
        // tested with one AND.
        const uint32_t mask = U_MASK(u_charType(static_cast<UChar32>(c)));
        switch (which)
        {
        case UNICODE_CLASS::UPPER:
            return mask & (U_GC_LU_MASK | U_GC_LT_MASK);
        case UNICODE_CLASS::LOWER:
            return mask & U_GC_LL_MASK;
        case UNICODE_CLASS::ALPHA:
            return mask & (U_GC_L_MASK | U_GC_M_MASK);
        case UNICODE_CLASS::DIGIT:
            return mask & U_GC_ND_MASK;
        case UNICODE_CLASS::ALPHANUMERIC:
            return mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK);
        case UNICODE_CLASS::PRINTABLE:
            // Unassigned code points, surrogates and the separators U+2028 and U+2029 therefore
            // count as printable.
            return !(mask & (U_GC_CC_MASK | U_GC_CF_MASK));
        case UNICODE_CLASS::WHITESPACE:
            // Not the C library's iswspace: it leaves out U+00A0 and the
            // other no-break spaces, which are Zs.
            return (mask & U_GC_ZS_MASK) || c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 ||
                   c == 0x2029;
        }
        return false;
    }

    // Returns the number of units and writes no terminator. A buffer of bytes.size() units is
    // large enough, since a sequence never gives more units than it has bytes.
    size_t utf8_to_utf16(std::string_view bytes, char16_t* out)
    {
        size_t units = 0;
        const auto put = [&](char16_t unit) {
            if (out)
                out[units] = unit;
            ++units;
        };
        for (size_t i = 0; i < bytes.size();)
        {
            char32_t c;
            const size_t n = decode_one(bytes, i, c);
            if (n == 0)
            {
                // An escape is a low surrogate, and this function writes a high one only with its
                // own low half right after it. The way back can therefore never join an escape to
                // a preceding unit.
                put(static_cast<char16_t>(ESCAPE_BASE + static_cast<unsigned char>(bytes[i])));
                ++i;
                continue;
            }
            if (c >= 0x10000)
            {
                // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give U+D83D and the lower ten,
                // 0x200, give U+DE00.
                c -= 0x10000;
                put(static_cast<char16_t>(0xD800 + (c >> 10)));
                put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            }
            else
                put(static_cast<char16_t>(c));
            i += n;
        }
        return units;
    }

    std::u16string utf8_to_utf16(std::string_view bytes)
    {
        std::u16string text(utf8_to_utf16(bytes, nullptr), u'\0');
        utf8_to_utf16(bytes, text.data());
        return text;
    }

    // The length is in units and zeros are converted like other characters. One unit gives at most
    // three bytes.
    size_t utf16_to_utf8(const char16_t* text, size_t length, char* out)
    {
        size_t count = 0;
        const auto put = [&](char32_t byte) {
            if (out)
                out[count] = static_cast<char>(byte);
            ++count;
        };
        for (size_t i = 0; i < length; ++i)
        {
            char32_t c = text[i];
            // Pairs must be tried before escapes, because a low half can lie in the escape range:
            // U+1F480 is D83D DC80, and its second unit read alone would become the byte 0x80.
            if (is_high_surrogate(c) && i + 1 < length && is_low_surrogate(text[i + 1]))
            {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            }
            else if (c >= ESCAPE_BASE + 0x80 && c <= ESCAPE_BASE + 0xFF)
            {
                // The byte goes out raw, so neighbouring escapes can form a valid sequence: U+DCC3
                // U+DCA9 comes out as C3 A9.
                put(c - ESCAPE_BASE);
                continue;
            }
            else if (is_high_surrogate(c) || is_low_surrogate(c))
                c = REPLACEMENT;

            if (c < 0x80)
                put(c);
            else if (c < 0x800)
            {
                put(0xC0 | (c >> 6));
                put(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                put(0xE0 | (c >> 12));
                put(0x80 | ((c >> 6) & 0x3F));
                put(0x80 | (c & 0x3F));
            }
            else
            {
                put(0xF0 | (c >> 18));
                put(0x80 | ((c >> 12) & 0x3F));
                put(0x80 | ((c >> 6) & 0x3F));
                put(0x80 | (c & 0x3F));
            }
        }
        return count;
    }

    std::string utf16_to_utf8(std::u16string_view text)
    {
        std::string bytes(utf16_to_utf8(text.data(), text.size(), nullptr), '\0');
        utf16_to_utf8(text.data(), text.size(), bytes.data());
        return bytes;
    }

    std::string utf8_to_latin1(std::string_view bytes)
    {
        std::string text;
        // Each step adds one character and uses at least one byte, so the result never outgrows
        // this reservation.
        text.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size();)
        {
            char32_t c = 0;
            const size_t n = decode_one(bytes, i, c);
            // U+0080..U+009F are marked although they would fit in a byte, while ASCII control
            // characters pass through unchanged.
            text += n != 0 && (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) ? static_cast<char>(c) : '?';
            i += n != 0 ? n : 1;
        }
        return text;
    }
}
