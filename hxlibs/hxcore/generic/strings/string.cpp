// STRING's representation: the shared buffer, construction, assignment,
// access, copy-on-write and the 8-bit/16-bit view.
#include "hxlibs/hxcore/generic/strings/string.h"

#include "host/atomics.h"
#include "hxlibs/hxcore/generic/memory/memory.h"

#include <cstdint>

namespace HXCORE
{
    // Implements a one-pointer text value whose state is read from the pointer alone: null is
    // empty, a first byte of 1 means the marker inside a shared buffer, and other text is
    // borrowed. Changes of state go through assign_string_buffer, assign_string or
    // remove_string_buffer, which keep the buffer's reference count in step, while a move hands
    // its reference over uncounted. Writers call copy_for_write first, so other holders keep their
    // text. Readers that need a particular width take a view, which converts on demand and keeps
    // the result.
    constinit const STRING EMPTY_STRING;

    // ---- STRING_BUFFER

    void* STRING_BUFFER::operator new(size_t size, int32_t length)
    {
        // Widened to size_t before the 1 is added, so no int32_t length can overflow here. Length
        // 5 gives 6 units, 12 bytes beyond the header.
        const size_t units = static_cast<size_t>(length < 0 ? 0 : length) + 1;
        return MEMORY_LIBC::allocate(size + units * sizeof(char16_t));
    }

    void STRING_BUFFER::operator delete(void* block) { MEMORY_LIBC::free(block); }
    void STRING_BUFFER::operator delete(void* block, int32_t) { MEMORY_LIBC::free(block); }

    STRING_BUFFER::STRING_BUFFER(int32_t length) : length(length < 0 ? 0 : length) { get_string()[0] = 0; }

    STRING_BUFFER::STRING_BUFFER(const char* text, int32_t n) : length(n < 0 ? 0 : n)
    {
        // Uses the clamped member, not n: a negative n was allocated as 0 characters and must copy
        // none.
        TEXT_UTILITIES_BASE::copy(get_string(), text, length);
    }

    STRING_BUFFER::STRING_BUFFER(const char16_t* text, int32_t n) : length(n < 0 ? 0 : n)
    {
        TEXT_UTILITIES_BASE::copy(get_string(), text, length);
    }

    int32_t STRING_BUFFER::checked_length(int64_t length)
    {
        if (length > INT32_MAX - 1)
            MEMORY_BASE::memory_handler_failed(static_cast<size_t>(length) * sizeof(char16_t));
        return static_cast<int32_t>(length < 0 ? 0 : length);
    }

    void STRING_BUFFER::add_reference() const { host::increment_atomic(reference_count); }

    uint32_t STRING_BUFFER::remove_reference() const
    {
        // The count after this decrement, kept in a local because the object may be gone by the
        // return.
        const uint32_t count = host::decrement_atomic(reference_count) - 1;
        if (count == 0)
            delete this;
        return count;
    }

    int32_t STRING_BUFFER::copy_string(int32_t index, const char* text, int32_t n)
    {
        // index + n may be at most the allocated length, since the zero unit lands at index + n.
        TEXT_UTILITIES_BASE::copy(get_string() + index, text, n);
        return n;
    }

    int32_t STRING_BUFFER::copy_string(int32_t index, const char16_t* text, int32_t n)
    {
        TEXT_UTILITIES_BASE::copy(get_string() + index, text, n);
        return n;
    }

    int32_t STRING_BUFFER::set_string(int32_t index, const char* text, int32_t n)
    {
        TEXT_UTILITIES_BASE::move_block(get_string() + index, text, n);
        return n;
    }

    int32_t STRING_BUFFER::set_string(int32_t index, const char16_t* text, int32_t n)
    {
        TEXT_UTILITIES_BASE::move_block(get_string() + index, text, n);
        return n;
    }

    // ---- STRING: construction and assignment

    STRING::STRING(STRING_BUFFER* new_buffer) { assign_string_buffer(new_buffer); }

    STRING::STRING(const STRING& other) { set(other); }

    STRING& STRING::operator=(STRING&& other) noexcept
    {
        // Moving a string onto itself would otherwise release its buffer and then leave it empty.
        if (this != &other)
        {
            remove_string_buffer();
            text = other.text;
            other.text = nullptr;
        }
        return *this;
    }

    STRING& STRING::set(const STRING& other)
    {
        // Setting a string to itself works in each case: a buffer gains its new reference before
        // losing the old one, and borrowed text is passed by value before the field is cleared.
        if (other.holds_buffer())
            assign_string_buffer(other.buffer());
        else if (other.text)
            assign_string(other.text);
        else
            remove_string_buffer();
        return *this;
    }

    STRING& STRING::set(const char* new_text, int32_t length, COPY_MODE mode)
    {
        if (!new_text)
            return *this;
        if (mode != COPY_MODE_COPY)
            assign_string(new_text);
        else
        {
            if (length == -1)
                length = TEXT_UTILITIES_BASE::get_text_length(new_text);
            assign_string_buffer(create_string_buffer(new_text, length));
        }
        return *this;
    }

    STRING& STRING::set(const char16_t* new_text, int32_t length)
    {
        if (!new_text)
            return *this;
        if (length == -1)
            length = TEXT_UTILITIES_BASE::get_text_length(new_text);
        // The copy is complete before the old buffer is released, so new_text may point into this
        // string's own units.
        assign_string_buffer(create_string_buffer(new_text, length));
        return *this;
    }

    STRING& STRING::set(char c) { return set(to_width<char16_t>(c)); }

    STRING& STRING::set(char16_t c)
    {
        assign_string_buffer(create_string_buffer(&c, 1));
        return *this;
    }

    // n is used twice: operator new sizes the trailing units with it and the constructor records
    // it. The buffer starts with no reference, so the caller must hand it to a holder for it ever
    // to be freed.
    STRING_BUFFER* STRING::create_string_buffer(int32_t n) { return new (n) STRING_BUFFER(n); }

    STRING_BUFFER* STRING::create_string_buffer(const char* source, int32_t n)
    {
        return new (n) STRING_BUFFER(source, n);
    }

    STRING_BUFFER* STRING::create_string_buffer(const char16_t* source, int32_t n)
    {
        return new (n) STRING_BUFFER(source, n);
    }

    void STRING::assign_string_buffer(STRING_BUFFER* new_buffer)
    {
        // The new reference first: assigning the buffer this string already
        // holds must not free it on the way.
        if (new_buffer)
            new_buffer->add_reference();
        remove_string_buffer();
        text = new_buffer ? new_buffer->get_marker() : nullptr;
    }

    void STRING::assign_string(const char* new_text)
    {
        // A leading byte 1 becomes an ordinary first unit of the copy, where the marker test no
        // longer sees it.
        if (new_text && *new_text == STRING_BUFFER::MARKER_BYTE)
        {
            assign_string_buffer(create_string_buffer(new_text, TEXT_UTILITIES_BASE::get_text_length(new_text)));
            return;
        }
        remove_string_buffer();
        text = new_text;
    }

    void STRING::remove_string_buffer()
    {
        const char* old = text;
        text = nullptr;
        // Reads the first byte even of borrowed text, so that text must still be readable when the
        // string is reassigned or destroyed. Only a buffer has a reference to give back.
        if (old && *old == STRING_BUFFER::MARKER_BYTE)
            STRING_BUFFER::from_marker(old)->remove_reference();
    }

    // ---- access

    int32_t STRING::get_length() const
    {
        if (!text)
            return 0;
        if (holds_buffer())
            return buffer()->get_length();
        // Borrowed text is measured anew on each call, so the cost grows with the text; a buffer
        // answers from its field.
        return TEXT_UTILITIES_BASE::get_text_length(text);
    }

    char16_t STRING::get_char(int32_t i) const
    {
        if (!text || i < 0)
            return 0;
        if (holds_buffer())
        {
            const STRING_BUFFER* held = buffer();
            return i < held->get_length() ? held->get_char(i) : 0;
        }
        // Stops at the terminator, so an index beyond the text reads 0
        // without measuring the whole text first.
        for (int32_t k = 0; k < i; ++k)
            if (text[k] == 0)
                return 0;
        // For "ab", index 2 passes the loop and reads the terminator, 0; index 5 already stops at
        // k = 2.
        return to_width<char16_t>(text[i]);
    }

    const char16_t* STRING::get_16bit() const
    {
        static const char16_t empty[1] = {0};
        return holds_buffer() ? buffer()->get_string() : empty;
    }

    // ---- copy-on-write

    STRING_BUFFER* STRING::copy_for_write()
    {
        // A live view holds a reference too, so it forces a copy and its pointers keep showing the
        // old text.
        if (holds_buffer() && buffer()->get_reference_count() < 2)
            return buffer();
        assign_string_buffer(make_writeable_copy());
        return buffer();
    }

    STRING_BUFFER* STRING::make_writeable_copy() const
    {
        // The type of source picks the create_string_buffer overload, so 8-bit text is widened and
        // an empty string gives an empty buffer.
        return visit([](auto source, int32_t length) { return create_string_buffer(source, length); });
    }

    void STRING::set_char(int32_t i, char16_t c)
    {
        if (i < 0 || i >= get_length())
            return;
        copy_for_write()->set_char(i, c);
    }

    int32_t STRING::copy_string(STRING_BUFFER* destination, int32_t to, int32_t from, int32_t count) const
    {
        if (count < 1)
            return 0;
        // Neither from + count nor the room in destination is checked here; the caller keeps both
        // within bounds.
        return visit([&](auto source, int32_t) { return destination->copy_string(to, source + from, count); });
    }

    // ---- the view

    STRING::STRING_PROXY STRING::get_buffer() const
    {
        if (holds_buffer())
            return STRING_PROXY(REFERENCE_COUNTER<STRING_BUFFER>(buffer()));
        if (!text)
            return STRING_PROXY(REFERENCE_COUNTER<STRING_BUFFER>());  // as_c8 makes its own ""
        return STRING_PROXY(text);
    }

    // owns_c8 may be true while c8 is still null: it then means that any narrowed text will be the
    // view's own. Such a copy shares the buffer and narrows again when asked; a borrowed pointer
    // is copied as it is.
    STRING::STRING_PROXY::STRING_PROXY(const STRING_PROXY& other)
        : buffer(other.buffer), c8(other.owns_c8 ? nullptr : other.c8), owns_c8(other.owns_c8)
    {
    }

    STRING::STRING_PROXY& STRING::STRING_PROXY::operator=(const STRING_PROXY& other)
    {
        if (this == &other)
            return *this;
        buffer = other.buffer;
        // Must run before owns_c8 is overwritten, since it decides by the old flag whether c8 is
        // to be deleted.
        drop_c8();
        c8 = other.owns_c8 ? nullptr : other.c8;
        owns_c8 = other.owns_c8;
        return *this;
    }

    STRING::STRING_PROXY::~STRING_PROXY() { drop_c8(); }

    void STRING::STRING_PROXY::drop_c8()
    {
        if (owns_c8)
            delete[] c8;
        c8 = nullptr;
    }

    const char* STRING::STRING_PROXY::as_c8() const
    {
        if (c8)
            return c8;
        const int32_t length = buffer ? buffer->get_length() : 0;
        char* narrowed = new char[static_cast<size_t>(length) + 1];
        if (buffer)
            TEXT_UTILITIES_BASE::copy(narrowed, buffer->get_string(), length);
        else
            narrowed[0] = 0;
        c8 = narrowed;
        owns_c8 = true;
        return c8;
    }

    const char16_t* STRING::STRING_PROXY::as_c16() const
    {
        static const char16_t empty[1] = {0};
        if (buffer)
            return buffer->get_string();
        if (!c8)
            return empty;
        // c8 stays set, so as_c8 goes on returning the original text after the widening.
        buffer = STRING::create_string_buffer(c8, TEXT_UTILITIES_BASE::get_text_length(c8));
        return buffer->get_string();
    }

    int32_t STRING::STRING_PROXY::get_length() const
    {
        if (buffer)
            return buffer->get_length();
        return c8 ? TEXT_UTILITIES_BASE::get_text_length(c8) : 0;
    }
}
