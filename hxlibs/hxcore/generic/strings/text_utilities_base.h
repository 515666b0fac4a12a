// TEXT_UTILITIES_BASE: the portable primitives on raw 8-bit and 16-bit
// character arrays (lengths, copies, equality, the FNV-1 hash, searches)
// on which STRING and STRING_BUILDER are built. Every search exists for
// each combination of text width T and operand width U: an 8-bit operand
// is widened over 16-bit text, a 16-bit operand narrowed to its low byte
// over 8-bit text.
//
// Lengths are 32-bit counts of characters; -1 means zero-terminated. A
// forward search answers the length when nothing is found, a reverse
// search -1. Nothing here allocates.
#pragma once

#include "hxlibs/hxcore/generic/memory/memory.h"
#include "hxlibs/hxcore/generic/strings/text_modes.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace HXCORE
{
    class TEXT_UTILITIES_BASE
    {
    public:
        template <TEXT_UNIT T>
        static int32_t get_text_length(const T* text)
        {
            const T* end = text;
            while (*end)
                ++end;
            return static_cast<int32_t>(end - text);
        }
        static int32_t get_text_length(const char32_t* text)
        {
            const char32_t* end = text;
            while (*end)
                ++end;
            return static_cast<int32_t>(end - text);
        }

        template <TEXT_UNIT T>
        static void clear_text(T* buffer, int32_t count)
        {
            if (count > 0)
                MEMORY_LIBC::clear(buffer, static_cast<size_t>(count) * sizeof(T));
        }

        // count characters, converted to the destination's width; the ranges
        // may overlap. copy also writes dest[count] = 0.
        template <TEXT_UNIT T, TEXT_UNIT U>
        static void move_block(T* dest, const U* source, int32_t count)
        {
            if (count <= 0)
                return;
            if constexpr (std::is_same_v<T, U>)
                MEMORY_LIBC::copy_overlapped(dest, source, static_cast<size_t>(count) * sizeof(T));
            else if (reinterpret_cast<uintptr_t>(dest) > reinterpret_cast<uintptr_t>(source) ||
                     (sizeof(T) > sizeof(U) && static_cast<const void*>(dest) == static_cast<const void*>(source)))
            {
                // A destination above its source overtakes it going up; so
                // does a wider one at the same address (widening in place).
                for (int32_t i = count - 1; i >= 0; --i)
                    dest[i] = to_width<T>(source[i]);
            }
            else
            {
                for (int32_t i = 0; i < count; ++i)
                    dest[i] = to_width<T>(source[i]);
            }
        }
        template <TEXT_UNIT T, TEXT_UNIT U>
        static void copy(T* dest, const U* source, int32_t count)
        {
            if (count < 0)
                count = 0;
            move_block(dest, source, count);
            dest[count] = 0;
        }

        // Walks to the terminator that was there at the start, so a `to` of
        // zero cuts the text and the later characters are still replaced.
        template <TEXT_UNIT T>
        static void swap_char(T* text, std::type_identity_t<T> from, std::type_identity_t<T> to)
        {
            const int32_t length = get_text_length(text);
            for (int32_t i = 0; i < length; ++i)
                if (text[i] == from)
                    text[i] = to;
        }

        template <TEXT_UNIT T, TEXT_UNIT U>
        static bool is_equal_zero_terminated_sensitive(const T* a, const U* b)
        {
            if constexpr (std::is_same_v<T, U>)
                if (a == b)
                    return true;
            for (;; ++a, ++b)
            {
                if (unit_value(*a) != unit_value(*b))
                    return false;
                if (*a == 0)
                    return true;
            }
        }

        // 32-bit FNV-1 (multiply, then xor) over the character values, so
        // a text hashes alike in both widths.
        template <TEXT_UNIT T>
        static uint32_t get_hash(const T* text, int32_t length)
        {
            if (length == -1)
                length = get_text_length(text);
            uint32_t hash = 0x811C9DC5u;
            for (int32_t i = 0; i < length; ++i)
            {
                hash *= 16777619u;
                hash ^= unit_value(text[i]);
            }
            return hash;
        }

        template <TEXT_UNIT T, TEXT_UNIT U>
        static int32_t find_char(const T* text, int32_t length, int32_t start, U c)
        {
            if (!settle_forward(text, length, start))
                return length;
            const T wanted = to_width<T>(c);
            for (int32_t i = start; i < length; ++i)
                if (text[i] == wanted)
                    return i;
            return length;
        }

        template <TEXT_UNIT T, TEXT_UNIT U>
        static int32_t find_char_reverse(const T* text, int32_t length, int32_t start, U c)
        {
            if (!settle_reverse(text, length, start))
                return -1;
            const T wanted = to_width<T>(c);
            for (int32_t i = start; i >= 0; --i)
                if (text[i] == wanted)
                    return i;
            return -1;
        }

        // The n-th occurrence (n below 2 counts as 1), each one sought just
        // behind the previous; the length when there are fewer.
        template <TEXT_UNIT T, TEXT_UNIT U>
        static int32_t find_nth_char(const T* text, int32_t length, int32_t start, U c, int32_t n)
        {
            if (!settle_forward(text, length, start))
                return length;
            int32_t position = find_char(text, length, start, c);
            for (int32_t k = 2; k <= n; ++k)
            {
                if (position >= length - 1)
                    return length;
                position = find_char(text, length, position + 1, c);
            }
            return position;
        }

        template <TEXT_UNIT T, TEXT_UNIT U>
        static int32_t find_nth_char_reverse(const T* text, int32_t length, int32_t start, U c, int32_t n)
        {
            if (!settle_reverse(text, length, start))
                return -1;
            int32_t position = find_char_reverse(text, length, start, c);
            for (int32_t k = 2; k <= n; ++k)
            {
                if (position <= 0)
                    return -1;
                position = find_char_reverse(text, length, position - 1, c);
            }
            return position;
        }

        template <TEXT_UNIT T, TEXT_UNIT U>
        static int32_t find_chars(const T* text, int32_t length, int32_t start, const U* set, int32_t set_length)
        {
            if (!settle_forward(text, length, start))
                return length;
            return scan_forward<true>(text, length, start, set, count_length(set, set_length), length);
        }

        template <TEXT_UNIT T, TEXT_UNIT U>
        static int32_t find_chars_reverse(const T* text, int32_t length, int32_t start, const U* set,
                                          int32_t set_length)
        {
            if (!settle_reverse(text, length, start))
                return -1;
            return scan_reverse<true>(text, start, set, count_length(set, set_length));
        }

        template <TEXT_UNIT T, TEXT_UNIT U>
        static int32_t skip_chars(const T* text, int32_t length, int32_t start, const U* set, int32_t set_length)
        {
            if (!settle_forward(text, length, start))
                return length;
            set_length = count_length(set, set_length);
            if (set_length <= 0)
                return start;
            return scan_forward<false>(text, length, start, set, set_length, length);
        }

        template <TEXT_UNIT T, TEXT_UNIT U>
        static int32_t skip_chars_reverse(const T* text, int32_t length, int32_t start, const U* set,
                                          int32_t set_length)
        {
            if (!settle_reverse(text, length, start))
                return -1;
            set_length = count_length(set, set_length);
            if (set_length <= 0)
                return start;
            return scan_reverse<false>(text, start, set, set_length);
        }

        // First position at or after start where pattern occurs; the length
        // when it does not, or when the pattern is empty. With
        // CASE_INSENSITIVE both sides go through the single-unit lower-case
        // mapping (8-bit characters widened, mapped and narrowed back).
        template <TEXT_UNIT T, TEXT_UNIT U>
        static int32_t find_text(const T* text, int32_t length, int32_t start, const U* pattern,
                                 int32_t pattern_length, CASE_MODE mode)
        {
            if (length == -1)
                length = get_text_length(text);
            if (pattern_length == -1)
                pattern_length = get_text_length(pattern);
            if (pattern_length < 1)
                return length;
            // Callers never pass a negative start; searching from 0 is the
            // only reading that stays inside the text.
            if (start < 0)
                start = 0;
            const int32_t last = length - pattern_length;
            if (last < start)
                return length;
            if (mode == CASE_INSENSITIVE)
            {
                const T first = lower_in_width(to_width<T>(pattern[0]));
                for (int32_t p = start; p <= last; ++p)
                {
                    if (lower_in_width(text[p]) != first)
                        continue;
                    int32_t k = 1;
                    while (k < pattern_length && lower_in_width(text[p + k]) == lower_in_width(to_width<T>(pattern[k])))
                        ++k;
                    if (k == pattern_length)
                        return p;
                }
                return length;
            }
            const T first = to_width<T>(pattern[0]);
            for (int32_t p = start; p <= last; ++p)
            {
                if constexpr (std::is_same_v<T, char>)
                {
                    // The C library's scan for the first character is many
                    // times faster than a loop over the bytes.
                    const void* hit = std::memchr(text + p, first, static_cast<size_t>(last - p + 1));
                    if (!hit)
                        return length;
                    p = static_cast<int32_t>(static_cast<const char*>(hit) - text);
                }
                else if (text[p] != first)
                    continue;
                int32_t k = 1;
                while (k < pattern_length && text[p + k] == to_width<T>(pattern[k]))
                    ++k;
                if (k == pattern_length)
                    return p;
            }
            return length;
        }

        // "0x" followed by hexadecimal digits, read modulo 2^32 (only the
        // last 8 digits count) up to the first non-digit; 0 when the text
        // does not start that way.
        template <TEXT_UNIT T>
        static uint32_t convert_hexadecimal_to_number(const T* text, int32_t length)
        {
            if (length == -1)
                length = get_text_length(text);
            if (length < 3 || text[0] != '0' || text[1] != 'x')
                return 0;
            uint32_t value = 0;
            for (int32_t i = 2; i < length; ++i)
            {
                const int digit = hex_digit_value(unit_value(text[i]));
                if (digit < 0)
                    break;
                value = (value << 4) | static_cast<uint32_t>(digit);
            }
            return value;
        }

        // -1 for anything that is not '0'-'9', 'a'-'f' or 'A'-'F'.
        static constexpr int hex_digit_value(uint32_t c)
        {
            if (c >= '0' && c <= '9')
                return static_cast<int>(c - '0');
            if (c >= 'a' && c <= 'f')
                return static_cast<int>(c - 'a' + 10);
            if (c >= 'A' && c <= 'F')
                return static_cast<int>(c - 'A' + 10);
            return -1;
        }

        // The platform's single-unit lower-case mapping, which the
        // case-insensitive search uses.
        static char16_t lower_unit(char16_t c)
        {
            if (c < 0x80)
                return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
            return lower_unit_unicode(c);
        }

    protected:
        template <TEXT_UNIT U>
        static int32_t count_length(const U* text, int32_t length)
        {
            return length == -1 ? get_text_length(text) : length;
        }

    private:
        static char16_t lower_unit_unicode(char16_t c);

        static char lower_in_width(char c) { return static_cast<char>(lower_unit(static_cast<unsigned char>(c)) & 0xFF); }
        static char16_t lower_in_width(char16_t c) { return lower_unit(c); }

        // Forward searches: a start outside the text searches from 0; false
        // for an empty text (the answer is then the length).
        template <TEXT_UNIT T>
        static bool settle_forward(const T* text, int32_t& length, int32_t& start)
        {
            if (length == -1)
                length = get_text_length(text);
            if (length <= 0)
                return false;
            if (start < 0 || start >= length)
                start = 0;
            return true;
        }

        // Reverse searches: a start outside the text searches from the end;
        // false for an empty text (the answer is then -1).
        template <TEXT_UNIT T>
        static bool settle_reverse(const T* text, int32_t length, int32_t& start)
        {
            if (length == -1)
                length = get_text_length(text);
            if (start < 0 || start >= length)
                start = length - 1;
            return start >= 0;
        }

        // Set membership with dedicated paths for sets of one to four
        // characters, which are what the callers pass (path separators,
        // blanks); the results are the same on every path.
        template <bool WANT_MEMBER, TEXT_UNIT T, TEXT_UNIT U>
        static int32_t scan_forward(const T* text, int32_t length, int32_t start, const U* set, int32_t set_length,
                                    int32_t not_found)
        {
            if (set_length <= 0)
                return not_found;
            const auto run = [&](auto is_member) {
                for (int32_t i = start; i < length; ++i)
                    if (is_member(text[i]) == WANT_MEMBER)
                        return i;
                return not_found;
            };
            const T s0 = to_width<T>(set[0]);
            switch (set_length)
            {
            case 1:
                return run([=](T c) { return c == s0; });
            case 2:
            {
                const T s1 = to_width<T>(set[1]);
                return run([=](T c) { return c == s0 || c == s1; });
            }
            case 3:
            {
                const T s1 = to_width<T>(set[1]), s2 = to_width<T>(set[2]);
                return run([=](T c) { return c == s0 || c == s1 || c == s2; });
            }
            case 4:
            {
                const T s1 = to_width<T>(set[1]), s2 = to_width<T>(set[2]), s3 = to_width<T>(set[3]);
                return run([=](T c) { return c == s0 || c == s1 || c == s2 || c == s3; });
            }
            default:
                return run([=](T c) { return in_set(c, set, set_length); });
            }
        }

        template <bool WANT_MEMBER, TEXT_UNIT T, TEXT_UNIT U>
        static int32_t scan_reverse(const T* text, int32_t start, const U* set, int32_t set_length)
        {
            if (set_length <= 0)
                return -1;
            const auto run = [&](auto is_member) {
                for (int32_t i = start; i >= 0; --i)
                    if (is_member(text[i]) == WANT_MEMBER)
                        return i;
                return int32_t{-1};
            };
            const T s0 = to_width<T>(set[0]);
            switch (set_length)
            {
            case 1:
                return run([=](T c) { return c == s0; });
            case 2:
            {
                const T s1 = to_width<T>(set[1]);
                return run([=](T c) { return c == s0 || c == s1; });
            }
            case 3:
            {
                const T s1 = to_width<T>(set[1]), s2 = to_width<T>(set[2]);
                return run([=](T c) { return c == s0 || c == s1 || c == s2; });
            }
            case 4:
            {
                const T s1 = to_width<T>(set[1]), s2 = to_width<T>(set[2]), s3 = to_width<T>(set[3]);
                return run([=](T c) { return c == s0 || c == s1 || c == s2 || c == s3; });
            }
            default:
                return run([=](T c) { return in_set(c, set, set_length); });
            }
        }

        template <TEXT_UNIT T, TEXT_UNIT U>
        static bool in_set(T c, const U* set, int32_t set_length)
        {
            for (int32_t k = 0; k < set_length; ++k)
                if (c == to_width<T>(set[k]))
                    return true;
            return false;
        }
    };
}
