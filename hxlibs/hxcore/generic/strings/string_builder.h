// HXCORE::STRING_BUILDER: assembles UTF-16 text in place in one
// STRING_BUFFER with spare capacity (the buffer's stored length is the
// capacity), then hands the buffer to a STRING without copying, or copies
// the text out. It grows in steps of 1024 units.
#pragma once

#include "hxlibs/hxcore/generic/patterns/reference_counted.h"
#include "hxlibs/hxcore/generic/strings/string.h"

#include <cstdarg>
#include <cstdint>

namespace HXCORE
{
    class STRING_BUILDER
    {
    public:
        static constexpr int32_t DEFAULT_CAPACITY = 1024;
        static constexpr int32_t GROWTH_STEP = 1024;
        // The 8-bit and 16-bit append_format forms keep at most 4095
        // characters of their output.
        static constexpr int32_t FORMAT_SCRATCH_SIZE = 4096;

        STRING_BUILDER();
        // A capacity of 0 or less leaves the builder without a buffer.
        explicit STRING_BUILDER(int32_t capacity);
        // The text of s, with capacity length + 1024.
        explicit STRING_BUILDER(const STRING& s);
        // The text of s; capacity length + 1024 when the length exceeds
        // capacity, otherwise capacity.
        STRING_BUILDER(const STRING& s, int32_t capacity);
        ~STRING_BUILDER() = default;
        STRING_BUILDER(const STRING_BUILDER&) = delete;
        STRING_BUILDER& operator=(const STRING_BUILDER&) = delete;

        // A fresh buffer of the default capacity, length 0.
        void clear();
        int32_t get_length() const { return length; }
        bool is_empty() const { return length == 0; }
        int32_t get_capacity() const { return buffer ? buffer->get_length() : 0; }
        int32_t get_buffer_length() const { return get_capacity(); }
        // A new buffer of that capacity; a smaller one cuts the text. 0 or
        // less, or the current capacity, changes nothing.
        void set_capacity(int32_t capacity);
        // Room for n more units: a buffer of exactly n when there is none,
        // else capacity + 1024 when that is enough, else need + 1024.
        void check_additional_capacity(int32_t n);
        STRING_BUFFER* create_string_buffer(int32_t n) const { return STRING::create_string_buffer(n); }
        void assign_string_buffer(STRING_BUFFER* new_buffer);
        // Drops the buffer; the next growth starts over with length 0.
        void remove_string_buffer() { buffer = nullptr; }

        // No index checks: the caller keeps 0 <= i < length.
        char16_t get_char(int32_t i) const { return buffer->get_char(i); }
        char16_t& get_char_reference(int32_t i);
        void set_char(int32_t i, char16_t c);

        // n -1 means zero-terminated; n below 1, or an empty string, adds
        // nothing. Bytes are widened.
        STRING_BUILDER& append(char c) { return append_text(&c, 1); }
        STRING_BUILDER& append(char16_t c) { return append_text(&c, 1); }
        STRING_BUILDER& append(const char* text, int32_t n = -1) { return append_text(text, n); }
        STRING_BUILDER& append(const char16_t* text, int32_t n = -1) { return append_text(text, n); }
        STRING_BUILDER& append(const STRING& s);

        // printf-style through a 4096-place scratch buffer (output beyond
        // 4095 characters is cut).
        STRING_BUILDER& append_format(const char* format, ...) __attribute__((format(printf, 2, 3)));
        STRING_BUILDER& append_format(const char16_t* format, ...);
        // Through STRING::format_arguments: no length limit.
        STRING_BUILDER& append_format(const STRING* format, ...);
        STRING_BUILDER& append_format_arguments(const char* format, va_list arguments);
        STRING_BUILDER& append_format_arguments(const char16_t* format, va_list arguments);
        STRING_BUILDER& append_format_arguments(const STRING& format, va_list arguments);

        // Before index, clamped into 0..length.
        STRING_BUILDER& insert(int32_t index, char c) { return insert_text(index, &c, 1); }
        STRING_BUILDER& insert(int32_t index, char16_t c) { return insert_text(index, &c, 1); }
        STRING_BUILDER& insert(int32_t index, const char* text, int32_t n = -1) { return insert_text(index, text, n); }
        STRING_BUILDER& insert(int32_t index, const char16_t* text, int32_t n = -1)
        {
            return insert_text(index, text, n);
        }
        STRING_BUILDER& insert(int32_t index, const STRING& s);

        // first..last inclusive, clamped into the text; an inverted range
        // changes nothing.
        STRING_BUILDER& delete_chars(int32_t first, int32_t last);
        STRING_BUILDER& delete_char(int32_t i) { return delete_chars(i, i); }

        // Every occurrence, left to right, not overlapping; returns the
        // number replaced.
        int32_t replace_string(const char* find, const char* replacement, CASE_MODE mode = CASE_SENSITIVE);
        int32_t replace_string(const char16_t* find, const char16_t* replacement, CASE_MODE mode = CASE_SENSITIVE);
        int32_t replace_string(const STRING& find, const STRING& replacement, CASE_MODE mode = CASE_SENSITIVE);

        // COPY_MODE_REFERENCE (exactly): the string shares the buffer, whose
        // capacity becomes the length, so the builder's next growth moves
        // to a new buffer. Any edit of a buffer that a string shares first
        // copies it, so the string never changes. Other modes copy.
        STRING create_string(COPY_MODE mode) const;

    private:
        // Before an edit in place: a buffer that a string still shares is
        // copied first.
        void make_unshared();

        template <TEXT_UNIT U>
        STRING_BUILDER& append_text(const U* text, int32_t n);
        template <TEXT_UNIT U>
        STRING_BUILDER& insert_text(int32_t index, const U* text, int32_t n);
        template <TEXT_UNIT F, TEXT_UNIT R>
        int32_t replace_text(const F* find, int32_t find_length, const R* replacement, int32_t replacement_length,
                             CASE_MODE mode);

        REFERENCE_COUNTER<STRING_BUFFER> buffer;
        int32_t length = 0;
    };
}
