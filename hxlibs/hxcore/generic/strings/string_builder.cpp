// STRING_BUILDER: growth, in-place editing and the hand-over of its buffer.
#include "hxlibs/hxcore/generic/strings/string_builder.h"

#include "hxlibs/hxcore/generic/containers/dynamic_array.h"
#include "hxlibs/hxcore/generic/strings/text_utilities.h"

namespace HXCORE
{
    namespace
    {
        // Assembles text in a buffer that may have room for more than the length units in use,
        // then hands it over as a STRING. Edits that need more room replace the buffer, and edits
        // in place call make_unshared first, so strings that share the buffer keep their text.
        // Calls taking a STRING pick the 8-bit or 16-bit path from its representation, and a
        // length of -1 makes counted measure the text. create_string gives away either the buffer
        // itself or a copy, and the builder stays usable after both.
        template <TEXT_UNIT T>
        int32_t counted(const T* text, int32_t n)
        {
            return n == -1 ? TEXT_UTILITIES::get_text_length(text) : n;
        }

        // The capacity that growth picks for `need` units.
        int32_t grown_capacity(int64_t capacity, int64_t need)
        {
            // The capacity grows by one step if that covers the need, otherwise to the need plus a
            // step. From 100, a need of 101 gives 100 + GROWTH_STEP. The sums are 64-bit so that
            // checked_length sees an oversized result before it could wrap.
            return STRING_BUFFER::checked_length(need <= capacity + STRING_BUILDER::GROWTH_STEP
                                                     ? capacity + STRING_BUILDER::GROWTH_STEP
                                                     : need + STRING_BUILDER::GROWTH_STEP);
        }
    }

    STRING_BUILDER::STRING_BUILDER() : buffer(STRING::create_string_buffer(DEFAULT_CAPACITY)) {}

    // A capacity of zero or less makes set_capacity return at once, leaving the builder without a
    // buffer; the edits that add text then allocate one.
    STRING_BUILDER::STRING_BUILDER(int32_t capacity) { set_capacity(capacity); }

    STRING_BUILDER::STRING_BUILDER(const STRING& s) : STRING_BUILDER(s, s.get_length() + GROWTH_STEP) {}

    STRING_BUILDER::STRING_BUILDER(const STRING& s, int32_t capacity)
    {
        const int32_t s_length = s.get_length();
        if (s_length > capacity)
            capacity = s_length + GROWTH_STEP;
        if (capacity <= 0)
            return;
        buffer = STRING::create_string_buffer(capacity);
        length = s.copy_string(buffer, 0, 0, s_length);
    }

    void STRING_BUILDER::clear()
    {
        // A fresh buffer rather than a reset one: a string that shares the old buffer keeps its
        // text.
        buffer = STRING::create_string_buffer(DEFAULT_CAPACITY);
        length = 0;
    }

    void STRING_BUILDER::set_capacity(int32_t capacity)
    {
        if (capacity <= 0 || capacity == get_capacity())
            return;
        REFERENCE_COUNTER<STRING_BUFFER> bigger(STRING::create_string_buffer(capacity));
        // Without a buffer there is no text to keep, whatever length says.
        const int32_t kept = !buffer ? 0 : length < capacity ? length : capacity;
        // Shrinking cuts the text: length 10 and capacity 4 keep 4 units, and the terminator goes
        // into the extra unit at index 4.
        if (buffer)
            bigger->copy_string(0, buffer->get_string(), kept);
        buffer = bigger;
        length = kept;
    }

    void STRING_BUILDER::check_additional_capacity(int32_t n)
    {
        if (!buffer)
        {
            buffer = STRING::create_string_buffer(n);
            length = 0;
            return;
        }
        const int32_t capacity = get_capacity();
        if (int64_t{capacity} >= int64_t{length} + n)
            return;
        set_capacity(grown_capacity(capacity, int64_t{length} + n));
    }

    void STRING_BUILDER::assign_string_buffer(STRING_BUFFER* new_buffer)
    {
        if (new_buffer != buffer.get())
            buffer = new_buffer;
    }

    void STRING_BUILDER::make_unshared()
    {
        if (!buffer || buffer->get_reference_count() < 2)
            return;
        // Same capacity as before, so a room check made earlier still holds; only the length units
        // in use are copied.
        REFERENCE_COUNTER<STRING_BUFFER> own(STRING::create_string_buffer(get_capacity()));
        own->copy_string(0, buffer->get_string(), length);
        buffer = own;
    }

    char16_t& STRING_BUILDER::get_char_reference(int32_t i)
    {
        // The reference stays good only until the buffer is next replaced, and writing through it
        // after create_string has shared the buffer would change that string too. The buffer must
        // exist and i must lie within it.
        make_unshared();
        return buffer->get_char_reference(i);
    }

    void STRING_BUILDER::set_char(int32_t i, char16_t c)
    {
        make_unshared();
        buffer->set_char(i, c);
    }

    template <TEXT_UNIT U>
    STRING_BUILDER& STRING_BUILDER::append_text(const U* text, int32_t n)
    {
        n = counted(text, n);
        if (n < 1)
            return *this;
        // Room first: a grown buffer already has this builder as its only holder, so make_unshared
        // then copies nothing. The reverse order could copy the text twice.
        check_additional_capacity(n);
        make_unshared();
        buffer->copy_string(length, text, n);
        length += n;
        return *this;
    }

    template STRING_BUILDER& STRING_BUILDER::append_text(const char*, int32_t);
    template STRING_BUILDER& STRING_BUILDER::append_text(const char16_t*, int32_t);

    STRING_BUILDER& STRING_BUILDER::append(const STRING& s)
    {
        if (s.is_8bit())
            return append_text(s.get_8bit(), s.get_length());
        return append_text(s.get_16bit(), s.get_length());
    }

    STRING_BUILDER& STRING_BUILDER::append_format_arguments(const char* format, va_list arguments)
    {
        char scratch[FORMAT_SCRATCH_SIZE];
        int32_t n = TEXT_UTILITIES::format_arguments(scratch, FORMAT_SCRATCH_SIZE, format, arguments);
        // After -1 the scratch text is measured to its terminator, so what was written there is
        // what is appended. The array is fixed; the STRING overload formats without that limit.
        if (n == -1)
            n = TEXT_UTILITIES::get_text_length(scratch);
        return append_text(scratch, n);
    }

    STRING_BUILDER& STRING_BUILDER::append_format_arguments(const char16_t* format, va_list arguments)
    {
        char16_t scratch[FORMAT_SCRATCH_SIZE];
        int32_t n = TEXT_UTILITIES::format_arguments(scratch, FORMAT_SCRATCH_SIZE, format, arguments);
        if (n == -1)
            n = TEXT_UTILITIES::get_text_length(scratch);
        return append_text(scratch, n);
    }

    STRING_BUILDER& STRING_BUILDER::append_format_arguments(const STRING& format, va_list arguments)
    {
        return append(STRING::format_arguments(format, arguments));
    }

    STRING_BUILDER& STRING_BUILDER::append_format(const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        append_format_arguments(format, arguments);
        va_end(arguments);
        return *this;
    }

    STRING_BUILDER& STRING_BUILDER::append_format(const char16_t* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        append_format_arguments(format, arguments);
        va_end(arguments);
        return *this;
    }

    STRING_BUILDER& STRING_BUILDER::append_format(const STRING* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        // format is a pointer because va_start is undefined on a reference parameter; null stands
        // for an empty format.
        append_format_arguments(format ? *format : EMPTY_STRING, arguments);
        va_end(arguments);
        return *this;
    }

    template <TEXT_UNIT U>
    STRING_BUILDER& STRING_BUILDER::insert_text(int32_t index, const U* text, int32_t n)
    {
        n = counted(text, n);
        if (n < 1)
            return *this;
        if (!buffer)
        {
            buffer = STRING::create_string_buffer(n);
            buffer->copy_string(0, text, n);
            length = n;
            return *this;
        }
        index = index < 0 ? 0 : index > length ? length : index;
        const int32_t capacity = get_capacity();
        if (int64_t{capacity} < int64_t{length} + n)
        {
            // Building the new buffer in one pass moves the tail only once. Inserting "cd" at 2 in
            // "abef" puts "ab" at 0, "cd" at 2 and "ef" at 4.
            REFERENCE_COUNTER<STRING_BUFFER> bigger(
                STRING::create_string_buffer(grown_capacity(capacity, int64_t{length} + n)));
            bigger->set_string(0, buffer->get_string(), index);
            bigger->set_string(index, text, n);
            bigger->set_string(index + n, buffer->get_string() + index, length - index);
            buffer = bigger;
        }
        else
        {
            make_unshared();
            // The tail moves before the text is written, or the text would overwrite it; the
            // tail's old and new places may overlap, hence set_string.
            buffer->set_string(index + n, buffer->get_string() + index, length - index);
            buffer->set_string(index, text, n);
        }
        length += n;
        // set_string leaves no terminator, so it is written once the new length is known.
        buffer->set_char(length, 0);
        return *this;
    }

    template STRING_BUILDER& STRING_BUILDER::insert_text(int32_t, const char*, int32_t);
    template STRING_BUILDER& STRING_BUILDER::insert_text(int32_t, const char16_t*, int32_t);

    STRING_BUILDER& STRING_BUILDER::insert(int32_t index, const STRING& s)
    {
        if (s.is_8bit())
            return insert_text(index, s.get_8bit(), s.get_length());
        return insert_text(index, s.get_16bit(), s.get_length());
    }

    STRING_BUILDER& STRING_BUILDER::delete_chars(int32_t first, int32_t last)
    {
        if (!buffer || length == 0)
            return *this;
        const auto clamp = [&](int32_t i) { return i < 0 ? 0 : i > length - 1 ? length - 1 : i; };
        // With length 6, the range 2..3 stays and takes 2 off the length, while 10..12 becomes
        // 5..5 and removes the last unit.
        first = clamp(first);
        last = clamp(last);
        // Tested after clamping: an inverted range such as 4..1 changes nothing.
        if (first > last)
            return *this;
        make_unshared();
        buffer->copy_string(first, buffer->get_string() + last + 1, length - last - 1);
        length -= last - first + 1;
        return *this;
    }

    template <TEXT_UNIT F, TEXT_UNIT R>
    int32_t STRING_BUILDER::replace_text(const F* find, int32_t find_length, const R* replacement,
                                         int32_t replacement_length, CASE_MODE mode)
    {
        if (!buffer)
            return 0;
        find_length = counted(find, find_length);
        replacement_length = counted(replacement, replacement_length);
        DYNAMIC_ARRAY<int32_t> matches;
        for (int32_t position = 0;;)
        {
            const int32_t match =
                TEXT_UTILITIES::find_text(buffer->get_string(), length, position, find, find_length, mode);
            if (match >= length)
                break;
            // Positions are collected before anything moves, so the final length is known and the
            // choice between a new buffer and editing in place is made once.
            matches.append(match);
            // The search resumes behind the match, so "aa" is found once in "aaa".
            position = match + find_length;
        }
        if (matches.empty())
            return 0;

        const int32_t count = static_cast<int32_t>(matches.size());
        const int32_t delta = replacement_length - find_length;
        // For 10 units with 3 matches of 2 replaced by 5, delta is 3 and the new length 19. The
        // product is 64-bit, so many matches cannot wrap it.
        const int32_t new_length = STRING_BUFFER::checked_length(length + int64_t{count} * delta);
        if (get_capacity() < new_length)
        {
            REFERENCE_COUNTER<STRING_BUFFER> bigger(
                STRING::create_string_buffer(STRING_BUFFER::checked_length(int64_t{new_length} + GROWTH_STEP)));
            const char16_t* old = buffer->get_string();
            int32_t from = 0, to = 0;
            for (int32_t match : matches)
            {
                to += bigger->set_string(to, old + from, match - from);
                to += bigger->set_string(to, replacement, replacement_length);
                from = match + find_length;
            }
            bigger->set_string(to, old + from, length - from);
            buffer = bigger;
        }
        else
        {
            // Must come before units is taken, since it may replace the buffer.
            make_unshared();
            char16_t* units = buffer->get_string();
            if (delta > 0)
            {
                // Growing: from the last match back, each piece moves up
                // before the replacement is written below it.
                int32_t end = length;
                for (int32_t k = count - 1; k >= 0; --k)
                {
                    const int32_t match = matches[static_cast<size_t>(k)];
                    // The k earlier matches each shift the text by delta. Replacing "-" by "++" in
                    // "a-b-": match 3 goes to 4, match 1 stays, and "b" moves from 2 to 3, giving
                    // "a++b++".
                    const int32_t target = match + k * delta;
                    const int32_t piece = match + find_length;
                    buffer->set_string(target + replacement_length, units + piece, end - piece);
                    buffer->set_string(target, replacement, replacement_length);
                    end = match;
                }
            }
            else if (delta < 0)
            {
                // Shrinking: from the first match on, everything moves down.
                int32_t from = 0, to = 0;
                for (int32_t match : matches)
                {
                    // to never passes from, so a write reaches only units already read. Replacing
                    // "--" by "+" in "a--b" puts "+" at 1 and "b" at 2.
                    to += buffer->set_string(to, units + from, match - from);
                    to += buffer->set_string(to, replacement, replacement_length);
                    from = match + find_length;
                }
                buffer->set_string(to, units + from, length - from);
            }
            else
            {
                for (int32_t match : matches)
                    buffer->set_string(match, replacement, replacement_length);
            }
        }
        length = new_length;
        buffer->set_char(length, 0);
        return count;
    }

    int32_t STRING_BUILDER::replace_string(const char* find, const char* replacement, CASE_MODE mode)
    {
        return replace_text(find, -1, replacement, -1, mode);
    }

    int32_t STRING_BUILDER::replace_string(const char16_t* find, const char16_t* replacement, CASE_MODE mode)
    {
        return replace_text(find, -1, replacement, -1, mode);
    }

    int32_t STRING_BUILDER::replace_string(const STRING& find, const STRING& replacement, CASE_MODE mode)
    {
        // The two texts are read from views, which keep them alive even when
        // one of them shares this builder's buffer.
        const STRING::STRING_PROXY find_view = find.get_buffer();
        const STRING::STRING_PROXY replacement_view = replacement.get_buffer();
        // The replacement's width is chosen here and that of find by the two calls below, so all
        // four pairings reach replace_text. Borrowed 8-bit text is used without widening. An empty
        // replacement has length 0 and so deletes the matches.
        const auto run = [&](auto f, int32_t fn) {
            if (replacement.is_8bit())
                return replace_text(f, fn, replacement.get_8bit(), replacement.get_length(), mode);
            return replace_text(f, fn, replacement_view.as_c16(), replacement_view.get_length(), mode);
        };
        if (find.is_8bit())
            return run(find.get_8bit(), find.get_length());
        return run(find_view.as_c16(), find_view.get_length());
    }

    STRING STRING_BUILDER::create_string(COPY_MODE mode) const
    {
        if (!buffer)
            return STRING();
        if (mode == COPY_MODE_REFERENCE)
        {
            // A buffer still shared with an earlier string keeps its length
            // for that string; the hand-over then gets a copy.
            if (buffer->get_reference_count() > 1 && buffer->get_length() != length)
                return STRING(STRING::create_string_buffer(buffer->get_string(), length));
            // Cuts the buffer's length from the room it was made with to the text in use: 64 units
            // with 5 written become length 5. The builder keeps its reference, so while the new
            // string lives, the next edit in place finds two holders and works on a copy.
            buffer->set_length(length);
            return STRING(buffer.get());
        }
        return STRING(STRING::create_string_buffer(buffer->get_string(), length));
    }
}
