// HXCORE::STRING, the core runtime's text value: one pointer that is null
// (the empty string), refers to constant 8-bit text it does not own, or
// holds one reference on a shared STRING_BUFFER of UTF-16 units. Copies
// share; an edit never writes a buffer that another holder sees
// (copy-on-write). Indices and lengths are 32-bit counts of characters.
#pragma once

#include "hxlibs/hxcore/generic/patterns/reference_counted.h"
#include "hxlibs/hxcore/generic/strings/string_buffer.h"
#include "hxlibs/hxcore/generic/strings/text_modes.h"
#include "hxlibs/hxcore/generic/strings/text_utilities_base.h"

#include <cstdarg>
#include <cstdint>

namespace HXCORE
{
    class STRING
    {
    public:
        // A view through which any string reads as zero-terminated 8-bit or
        // 16-bit text. It keeps the buffer alive, and owns the narrowed copy
        // that as_c8 makes once; the pointers stay valid while the view
        // lives (and, for referenced 8-bit text, while that text lives).
        class STRING_PROXY
        {
        public:
            explicit STRING_PROXY(const char* text) : c8(text) {}
            explicit STRING_PROXY(const REFERENCE_COUNTER<STRING_BUFFER>& buffer) : buffer(buffer), owns_c8(true) {}
            // A narrowed copy is not shared: the new view makes its own.
            STRING_PROXY(const STRING_PROXY& other);
            STRING_PROXY& operator=(const STRING_PROXY& other);
            ~STRING_PROXY();

            // 8-bit text: the referenced text, or a narrowed copy (the low
            // byte of each unit) made on the first call.
            const char* as_c8() const;
            // 16-bit text: the buffer's units, or the 8-bit text widened
            // into a buffer that the view then holds.
            const char16_t* as_c16() const;
            int32_t get_length() const;

        private:
            void drop_c8();

            mutable REFERENCE_COUNTER<STRING_BUFFER> buffer;
            mutable const char* c8 = nullptr;
            mutable bool owns_c8 = false;
        };

        constexpr STRING() noexcept = default;
        // Shares buffer (null gives the empty string).
        explicit STRING(STRING_BUFFER* buffer);
        STRING(const STRING& other);
        STRING(STRING&& other) noexcept : text(other.text) { other.text = nullptr; }
        STRING& operator=(const STRING& other) { return set(other); }
        STRING& operator=(STRING&& other) noexcept;
        ~STRING() { remove_string_buffer(); }

        void clear() { remove_string_buffer(); }

        // ---- representation and access

        // Empty stays empty, referenced text is referenced, a buffer is
        // shared.
        STRING& set(const STRING& other);
        // A null text leaves the string unchanged; length -1 means
        // zero-terminated. COPY_MODE_REFERENCE (any non-zero mode) refers to
        // the caller's zero-terminated text, which must outlive the string,
        // and ignores length; COPY_MODE_COPY copies the first length bytes
        // widened (below 1: an empty buffer).
        STRING& set(const char* text, int32_t length = -1, COPY_MODE mode = COPY_MODE_COPY);
        STRING& set(const char16_t* text, int32_t length = -1);
        STRING& set(char c);
        STRING& set(char16_t c);

        int32_t get_length() const;
        bool is_empty() const { return get_length() == 0; }
        // The character's value (a byte 0..255 or a unit); 0 outside the
        // string.
        char16_t get_char(int32_t i) const;
        char16_t get_first_char() const { return get_char(0); }
        char16_t get_last_char() const { return get_char(get_length() - 1); }

        bool is_8bit() const { return text && !holds_buffer(); }
        bool is_16bit() const { return !is_8bit(); }
        bool has_string_buffer() const { return !is_8bit(); }
        // The referenced 8-bit text, else "".
        const char* get_8bit() const { return is_8bit() ? text : ""; }
        // The buffer's units, else an empty 16-bit text.
        const char16_t* get_16bit() const;
        STRING_BUFFER* get_string_buffer() const { return holds_buffer() ? buffer() : nullptr; }

        static STRING_BUFFER* create_string_buffer(int32_t n);
        static STRING_BUFFER* create_string_buffer(const char* text, int32_t n);
        static STRING_BUFFER* create_string_buffer(const char16_t* text, int32_t n);
        void assign_string_buffer(STRING_BUFFER* new_buffer);
        // Refers to text (null: empty). Text starting with the byte 1 is
        // copied instead: held by reference it would read as a buffer.
        void assign_string(const char* new_text);
        void remove_string_buffer();

        // Makes this string the only holder of a writable buffer, and
        // returns it.
        STRING_BUFFER* copy_for_write();
        // A new buffer (no holder yet) with the text, widened if 8-bit.
        STRING_BUFFER* make_writeable_copy() const;
        void set_char(int32_t i, char16_t c);
        void set_char(int32_t i, char c) { set_char(i, to_width<char16_t>(c)); }
        // count characters from index from to destination at index to, and
        // a zero unit after them; returns count (0 and nothing written for a
        // count below 1).
        int32_t copy_string(STRING_BUFFER* destination, int32_t to, int32_t from, int32_t count) const;

        STRING_PROXY get_buffer() const;

        // ---- searches: forward ones answer the length when nothing is
        // found and search from 0 when the start is outside the string;
        // reverse ones answer -1 and search from the end.

        int32_t find_char(int32_t start, char c) const;
        int32_t find_char(int32_t start, char16_t c) const;
        int32_t find_char_reverse(int32_t start, char c) const;
        int32_t find_char_reverse(int32_t start, char16_t c) const;
        int32_t find_chars(int32_t start, const char* set) const;
        int32_t find_chars(int32_t start, const char16_t* set) const;
        int32_t find_chars(int32_t start, const STRING& set) const;
        int32_t find_chars_reverse(int32_t start, const char* set) const;
        int32_t find_chars_reverse(int32_t start, const char16_t* set) const;
        int32_t find_chars_reverse(int32_t start, const STRING& set) const;
        int32_t skip_chars(int32_t start, const char* set) const;
        int32_t skip_chars(int32_t start, const char16_t* set) const;
        int32_t skip_chars(int32_t start, const STRING& set) const;
        int32_t skip_chars_reverse(int32_t start, const char* set) const;
        int32_t skip_chars_reverse(int32_t start, const char16_t* set) const;
        int32_t skip_chars_reverse(int32_t start, const STRING& set) const;
        int32_t find_nth_char(int32_t start, char c, int32_t n) const;
        int32_t find_nth_char(int32_t start, char16_t c, int32_t n) const;
        int32_t find_nth_char_reverse(int32_t start, char c, int32_t n) const;
        int32_t find_nth_char_reverse(int32_t start, char16_t c, int32_t n) const;
        // The length when the pattern or the string is empty or start is not
        // below the length; a negative start searches from 0.
        int32_t find_string(const char* pattern, int32_t start = 0, CASE_MODE mode = CASE_SENSITIVE) const;
        int32_t find_string(const char16_t* pattern, int32_t start = 0, CASE_MODE mode = CASE_SENSITIVE) const;
        int32_t find_string(const STRING& pattern, int32_t start = 0, CASE_MODE mode = CASE_SENSITIVE) const;
        bool contains(const char* pattern, CASE_MODE mode = CASE_SENSITIVE) const;
        bool contains(const char16_t* pattern, CASE_MODE mode = CASE_SENSITIVE) const;
        bool contains(const STRING& pattern, CASE_MODE mode = CASE_SENSITIVE) const;

        // ---- counts

        int32_t get_char_count(char c) const;
        int32_t get_char_count(char16_t c) const;
        // Characters before the first one that is not Unicode white space
        // (U+00A0 counts); the length when all are.
        int32_t leading_whitespace_count() const;
        int32_t trailing_whitespace_count() const;

        // ---- comparisons

        // Case-sensitive equality of the zero-terminated texts (it ends at
        // the first zero unit of either).
        bool equals(const STRING& other) const;
        bool equals(const char* other) const;
        bool equals(const char16_t* other) const;
        // Negative, zero or positive; 16-bit texts compare by unit values
        // (-1/0/1), 8-bit ones as strcmp does.
        int32_t compare(const STRING& other, CASE_MODE mode = CASE_SENSITIVE) const;
        int32_t compare(const char* other, CASE_MODE mode = CASE_SENSITIVE) const;
        int32_t compare(const char16_t* other, CASE_MODE mode = CASE_SENSITIVE) const;
        int32_t compare(char c, CASE_MODE mode = CASE_SENSITIVE) const;
        int32_t compare(char16_t c, CASE_MODE mode = CASE_SENSITIVE) const;

        // ---- values and hash

        int32_t get_value() const;
        int64_t get_big_value() const;
        double get_real_value() const;
        bool get_boolean_value() const;
        bool is_decimal_value() const;
        bool is_hexadecimal_value() const;
        bool is_real_value() const;
        bool is_boolean_value() const;
        uint32_t get_hash() const;

        // ---- derived strings (this string is left as it is)

        STRING add(const STRING& x) const;
        STRING add(const char* x) const;
        STRING add(const char16_t* x) const;
        STRING add(char x) const;
        STRING add(char16_t x) const;
        // A negative index inserts at the start, one above the length at
        // the end.
        STRING insert(int32_t index, const STRING& x) const;
        STRING insert(int32_t index, const char* x) const;
        STRING insert(int32_t index, const char16_t* x) const;
        STRING insert(int32_t index, char x) const;
        STRING insert(int32_t index, char16_t x) const;
        // Without first..last inclusive, both clamped into the string; an
        // inverted range, or an empty string, gives an empty string.
        STRING delete_chars(int32_t first, int32_t last) const;
        STRING delete_char(int32_t i) const { return delete_chars(i, i); }
        STRING delete_first_char() const { return delete_chars(0, 0); }
        STRING delete_last_char() const { return delete_chars(get_length() - 1, get_length() - 1); }
        // first..last inclusive, last clipped; empty when first is negative,
        // above last or not below the length.
        STRING get_substring(int32_t first, int32_t last) const;
        STRING get_left(int32_t n) const { return get_substring(0, n - 1); }
        // From index i to the end (not the last i characters).
        STRING get_right(int32_t i) const { return get_substring(i, get_length() - 1); }
        STRING delete_leading_whitespace() const;
        STRING delete_trailing_whitespace() const;
        STRING delete_whitespace() const;
        // Every occurrence, left to right and not overlapping; a copy when
        // there is none.
        STRING replace_string(const STRING& find, const STRING& replacement, CASE_MODE mode = CASE_SENSITIVE) const;
        STRING replace_string(const char* find, const char* replacement, CASE_MODE mode = CASE_SENSITIVE) const;
        STRING replace_string(const char16_t* find, const char16_t* replacement,
                              CASE_MODE mode = CASE_SENSITIVE) const;
        STRING replace_chars(char from, char to) const;
        STRING replace_chars(char16_t from, char16_t to) const;
        // Simple Unicode case mapping; the length never changes.
        STRING to_lower() const;
        STRING to_upper() const;

        // ---- in place

        STRING& append(const STRING& x);
        STRING& append(const char* x);
        STRING& append(const char16_t* x);
        STRING& append(char x);
        STRING& append(char16_t x);

        // ---- formatting (printf-style; the whole output, no length limit)

        static STRING format(const char* format, ...) __attribute__((format(printf, 1, 2)));
        static STRING format(const char16_t* format, ...);
        // The 16-bit formatter when format holds a buffer or is empty, the
        // 8-bit one when it refers to 8-bit text.
        static STRING format(const STRING* format, ...);
        static STRING format_arguments(const char* format, va_list arguments);
        static STRING format_arguments(const char16_t* format, va_list arguments);
        static STRING format_arguments(const STRING& format, va_list arguments);

    private:
        bool holds_buffer() const { return text && *text == STRING_BUFFER::MARKER_BYTE; }
        STRING_BUFFER* buffer() const { return STRING_BUFFER::from_marker(text); }

        // Calls f(text, length) with the string's 8-bit or 16-bit text (the
        // empty 8-bit text when the string is empty).
        template <class F>
        decltype(auto) visit(F&& f) const;

        template <TEXT_UNIT U>
        STRING& append_text(const U* x, int32_t n);
        template <TEXT_UNIT U>
        bool equals_text(const U* other) const;
        template <TEXT_UNIT U>
        STRING insert_text(int32_t index, const U* x, int32_t n) const;
        template <TEXT_UNIT F, TEXT_UNIT R>
        STRING replace_text(const F* find, int32_t find_length, const R* replacement,
                            int32_t replacement_length, CASE_MODE mode) const;
        template <TEXT_UNIT U>
        int32_t find_pattern(const U* pattern, int32_t pattern_length, int32_t start, CASE_MODE mode) const;
        template <TEXT_UNIT U>
        int32_t compare_text(const U* other, int32_t other_length, CASE_MODE mode) const;
        template <TEXT_UNIT U>
        int32_t count_char(U c) const;
        // A new string holding characters first..first+count-1 of this one.
        STRING copy_range(int32_t first, int32_t count) const;

        // Null, referenced 8-bit text, or the marker of a held buffer.
        const char* text = nullptr;
    };

    static_assert(sizeof(STRING) == sizeof(void*));

    template <class F>
    decltype(auto) STRING::visit(F&& f) const
    {
        if (!text)
            return f(static_cast<const char*>(""), int32_t{0});
        if (holds_buffer())
        {
            const STRING_BUFFER* held = buffer();
            return f(static_cast<const char16_t*>(held->get_string()), held->get_length());
        }
        return f(text, TEXT_UTILITIES_BASE::get_text_length(text));
    }

    // The process-wide empty string.
    extern const STRING EMPTY_STRING;
}
