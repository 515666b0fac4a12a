// STRING's operations: searches, counts, comparisons, values, derived
// strings, appending and formatting. Most dispatch to the text utilities
// with the string's own text in its own width; what is added here are the
// not-found answers, the clamping of indices, and which operations build
// new buffers (all but append leave the string alone).
#include "hxlibs/hxcore/generic/containers/dynamic_array.h"
#include "hxlibs/hxcore/generic/strings/string.h"
#include "hxlibs/hxcore/generic/strings/text_utilities.h"

namespace HXCORE
{
    namespace
    {
        // Turns a length of -1 into the real one by scanning the text to its terminating zero. Any
        // other value passes through unchanged, so zero and other negatives reach the callers,
        // which treat a length below 1 as nothing to do.
        template <TEXT_UNIT T>
        int32_t counted(const T* text, int32_t length)
        {
            return length == -1 ? TEXT_UTILITIES::get_text_length(text) : length;
        }
    }

    // ---- searches

    int32_t STRING::find_char(int32_t start, char c) const
    {
        // visit calls the generic lambda with the text in its stored width and its length, so one
        // line serves 8-bit and 16-bit strings. start goes on unclamped; only find_pattern
        // corrects it on this side.
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_char(t, n, start, c); });
    }
    int32_t STRING::find_char(int32_t start, char16_t c) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_char(t, n, start, c); });
    }
    int32_t STRING::find_char_reverse(int32_t start, char c) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_char_reverse(t, n, start, c); });
    }
    int32_t STRING::find_char_reverse(int32_t start, char16_t c) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_char_reverse(t, n, start, c); });
    }

    int32_t STRING::find_chars(int32_t start, const char* set) const
    {
        // A plain pointer carries no length, so -1 stands where the STRING form passes the set's
        // known length.
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_chars(t, n, start, set, -1); });
    }
    int32_t STRING::find_chars(int32_t start, const char16_t* set) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_chars(t, n, start, set, -1); });
    }
    int32_t STRING::find_chars(int32_t start, const STRING& set) const
    {
        // Two nested visits settle both widths: the outer one picks the set's, the inner one the
        // searched text's. The lambda bodies must therefore compile for all four pairings. The
        // set's own length sn is passed, so it need not be measured.
        return set.visit([&](auto s, int32_t sn) {
            return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_chars(t, n, start, s, sn); });
        });
    }
    int32_t STRING::find_chars_reverse(int32_t start, const char* set) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_chars_reverse(t, n, start, set, -1); });
    }
    int32_t STRING::find_chars_reverse(int32_t start, const char16_t* set) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_chars_reverse(t, n, start, set, -1); });
    }
    int32_t STRING::find_chars_reverse(int32_t start, const STRING& set) const
    {
        return set.visit([&](auto s, int32_t sn) {
            return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_chars_reverse(t, n, start, s, sn); });
        });
    }
    int32_t STRING::skip_chars(int32_t start, const char* set) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::skip_chars(t, n, start, set, -1); });
    }
    int32_t STRING::skip_chars(int32_t start, const char16_t* set) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::skip_chars(t, n, start, set, -1); });
    }
    int32_t STRING::skip_chars(int32_t start, const STRING& set) const
    {
        return set.visit([&](auto s, int32_t sn) {
            return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::skip_chars(t, n, start, s, sn); });
        });
    }
    int32_t STRING::skip_chars_reverse(int32_t start, const char* set) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::skip_chars_reverse(t, n, start, set, -1); });
    }
    int32_t STRING::skip_chars_reverse(int32_t start, const char16_t* set) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::skip_chars_reverse(t, n, start, set, -1); });
    }
    int32_t STRING::skip_chars_reverse(int32_t start, const STRING& set) const
    {
        return set.visit([&](auto s, int32_t sn) {
            return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::skip_chars_reverse(t, n, start, s, sn); });
        });
    }

    int32_t STRING::find_nth_char(int32_t start, char c, int32_t count) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_nth_char(t, n, start, c, count); });
    }
    int32_t STRING::find_nth_char(int32_t start, char16_t c, int32_t count) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_nth_char(t, n, start, c, count); });
    }
    int32_t STRING::find_nth_char_reverse(int32_t start, char c, int32_t count) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_nth_char_reverse(t, n, start, c, count); });
    }
    int32_t STRING::find_nth_char_reverse(int32_t start, char16_t c, int32_t count) const
    {
        return visit([&](auto t, int32_t n) { return TEXT_UTILITIES::find_nth_char_reverse(t, n, start, c, count); });
    }

    // Shared by the find_string forms and by replace_text. The not-found answer is the text's
    // length n, not -1, and contains and replace_text depend on that.
    template <TEXT_UNIT U>
    int32_t STRING::find_pattern(const U* pattern, int32_t pattern_length, int32_t start, CASE_MODE mode) const
    {
        return visit([&](auto t, int32_t n) {
            // The -1 of the plain-pointer forms is resolved here, before the length test below;
            // otherwise every such search would look like one for an empty pattern.
            pattern_length = counted(pattern, pattern_length);
            // An empty pattern counts as not found: searching "abc" for "" gives 3. A start at or
            // past the end gives n as well, which lets replace_text continue from a position equal
            // to the length. A negative start is raised to 0 in the call below.
            if (pattern_length < 1 || n == 0 || start >= n)
                return n;
            return TEXT_UTILITIES::find_text(t, n, start < 0 ? 0 : start, pattern, pattern_length, mode);
        });
    }

    int32_t STRING::find_string(const char* pattern, int32_t start, CASE_MODE mode) const
    {
        return find_pattern(pattern, -1, start, mode);
    }
    int32_t STRING::find_string(const char16_t* pattern, int32_t start, CASE_MODE mode) const
    {
        return find_pattern(pattern, -1, start, mode);
    }
    int32_t STRING::find_string(const STRING& pattern, int32_t start, CASE_MODE mode) const
    {
        return pattern.visit([&](auto p, int32_t pn) { return find_pattern(p, pn, start, mode); });
    }

    bool STRING::contains(const char* pattern, CASE_MODE mode) const
    {
        // A match is at least one unit long and so begins before the length, which means the
        // length can only stand for not found. An empty pattern is therefore never contained, not
        // even in an empty string.
        return find_string(pattern, 0, mode) != get_length();
    }
    bool STRING::contains(const char16_t* pattern, CASE_MODE mode) const
    {
        return find_string(pattern, 0, mode) != get_length();
    }
    bool STRING::contains(const STRING& pattern, CASE_MODE mode) const
    {
        return find_string(pattern, 0, mode) != get_length();
    }

    // ---- counts

    template <TEXT_UNIT U>
    int32_t STRING::count_char(U c) const
    {
        // A full 32-bit count: a 16-bit one would wrap above 32,767.
        return visit([&](auto t, int32_t n) {
            // The wanted unit is converted once, before the loop, to the type the text is stored
            // in, so that like is compared with like. remove_cvref_t strips the const and the
            // reference that decltype(*t) brings along.
            const auto wanted = to_width<std::remove_cvref_t<decltype(*t)>>(c);
            int32_t count = 0;
            for (int32_t i = 0; i < n; ++i)
                count += t[i] == wanted;
            return count;
        });
    }

    int32_t STRING::get_char_count(char c) const { return count_char(c); }
    int32_t STRING::get_char_count(char16_t c) const { return count_char(c); }

    // Each unit is widened before the whitespace test, so both widths use the same test. The index
    // bound is checked first, so an empty string gives 0 without a read, and a string of nothing
    // but whitespace gives its full length.
    int32_t STRING::leading_whitespace_count() const
    {
        return visit([](auto t, int32_t n) {
            int32_t i = 0;
            while (i < n && TEXT_UTILITIES::is_whitespace(to_width<char16_t>(t[i])))
                ++i;
            return i;
        });
    }

    int32_t STRING::trailing_whitespace_count() const
    {
        return visit([](auto t, int32_t n) {
            // i is one past the last unit still kept, which is why t[i - 1] is tested and i > 0
            // comes first. For "ab" followed by two spaces, n is 4, i stops at 2 and the result is
            // 2.
            int32_t i = n;
            while (i > 0 && TEXT_UTILITIES::is_whitespace(to_width<char16_t>(t[i - 1])))
                --i;
            return n - i;
        });
    }

    // ---- comparisons

    template <TEXT_UNIT U>
    bool STRING::equals_text(const U* other) const
    {
        // Only the two pointers are passed on, not the length visit supplies, so the end of each
        // text has to be found from its terminating zero.
        return visit([&](auto a, int32_t) { return TEXT_UTILITIES::is_equal_zero_terminated_sensitive(a, other); });
    }

    bool STRING::equals(const STRING& other) const
    {
        // A string compared with itself is answered without reading the text.
        if (this == &other)
            return true;
        return other.visit([&](auto b, int32_t) { return equals_text(b); });
    }
    bool STRING::equals(const char* other) const { return equals_text(other); }
    bool STRING::equals(const char16_t* other) const { return equals_text(other); }

    // Both lengths go along in the same order as the texts. other_length is -1 when the other side
    // is a plain pointer of unknown length, and the exact length when it comes from a STRING or a
    // single character.
    template <TEXT_UNIT U>
    int32_t STRING::compare_text(const U* other, int32_t other_length, CASE_MODE mode) const
    {
        return visit([&](auto a, int32_t n) {
            return mode == CASE_SENSITIVE
                       ? TEXT_UTILITIES::compare_zero_terminated_sensitive(a, other, -1, n, other_length)
                       : TEXT_UTILITIES::compare_zero_terminated_insensitive(a, other, -1, n, other_length);
        });
    }

    int32_t STRING::compare(const STRING& other, CASE_MODE mode) const
    {
        return other.visit([&](auto b, int32_t n) { return compare_text(b, n, mode); });
    }
    int32_t STRING::compare(const char* other, CASE_MODE mode) const { return compare_text(other, -1, mode); }
    int32_t STRING::compare(const char16_t* other, CASE_MODE mode) const { return compare_text(other, -1, mode); }
    int32_t STRING::compare(char c, CASE_MODE mode) const
    {
        // The character is put into a two-place array because the comparison expects
        // zero-terminated text; the address of c alone would have no zero after it.
        const char one[2] = {c, 0};
        return compare_text(one, 1, mode);
    }
    int32_t STRING::compare(char16_t c, CASE_MODE mode) const
    {
        const char16_t one[2] = {c, 0};
        return compare_text(one, 1, mode);
    }

    // ---- values and hash

    int32_t STRING::get_value() const
    {
        return visit([](auto t, int32_t n) { return TEXT_UTILITIES::convert_to_s32(t, n); });
    }
    int64_t STRING::get_big_value() const
    {
        return visit([](auto t, int32_t n) { return TEXT_UTILITIES::convert_to_s64(t, n); });
    }
    double STRING::get_real_value() const
    {
        return visit([](auto t, int32_t n) { return TEXT_UTILITIES::convert_to_f64(t, n); });
    }
    bool STRING::get_boolean_value() const
    {
        return visit([](auto t, int32_t n) { return TEXT_UTILITIES::convert_to_bool8(t, n); });
    }
    bool STRING::is_decimal_value() const
    {
        return visit([](auto t, int32_t n) { return TEXT_UTILITIES::is_decimal_value(t, n); });
    }
    bool STRING::is_hexadecimal_value() const
    {
        return visit([](auto t, int32_t n) { return TEXT_UTILITIES::is_hexadecimal_value(t, n); });
    }
    bool STRING::is_real_value() const
    {
        return visit([](auto t, int32_t n) { return TEXT_UTILITIES::is_real_value(t, n); });
    }
    bool STRING::is_boolean_value() const
    {
        return visit([](auto t, int32_t n) { return TEXT_UTILITIES::is_boolean_value(t, n); });
    }
    uint32_t STRING::get_hash() const
    {
        return visit([](auto t, int32_t n) { return TEXT_UTILITIES::get_hash(t, n); });
    }

    // ---- derived strings

    STRING STRING::copy_range(int32_t first, int32_t count) const
    {
        STRING_BUFFER* result = create_string_buffer(count);
        copy_string(result, 0, first, count);
        return STRING(result);
    }

    STRING STRING::add(const STRING& x) const
    {
        // The copy may share this string's buffer at first. append then builds a new buffer and
        // assigns it to result alone, so this string keeps its text. With an empty x, append
        // returns early and the result is simply the copy.
        STRING result(*this);
        result.append(x);
        return result;
    }
    STRING STRING::add(const char* x) const
    {
        STRING result(*this);
        result.append(x);
        return result;
    }
    STRING STRING::add(const char16_t* x) const
    {
        STRING result(*this);
        result.append(x);
        return result;
    }
    STRING STRING::add(char x) const
    {
        STRING result(*this);
        result.append(x);
        return result;
    }
    STRING STRING::add(char16_t x) const
    {
        STRING result(*this);
        result.append(x);
        return result;
    }

    template <TEXT_UNIT U>
    STRING STRING::insert_text(int32_t index, const U* x, int32_t n) const
    {
        n = counted(x, n);
        // With nothing to insert, the string itself is returned and no buffer is built.
        if (n < 1)
            return *this;
        const int32_t length = get_length();
        // An index outside the text is moved to the nearer end. With length 5, index -2 inserts at
        // the front and index 9 at the end.
        const int32_t head = index < 0 ? 0 : index > length ? length : index;
        // The sum is formed in 64 bits, so it cannot wrap before checked_length sees it.
        STRING_BUFFER* result = create_string_buffer(STRING_BUFFER::checked_length(int64_t{length} + n));
        // The result is built from three pieces and a terminator. Inserting "XY" at 2 in "hello"
        // puts "he" at 0, "XY" at 2 and "llo" at 4, then the zero at 7. The pieces must add up to
        // length + n, because the buffer was sized for exactly that.
        copy_string(result, 0, 0, head);
        result->copy_string(head, x, n);
        copy_string(result, head + n, head, length - head);
        result->set_char(length + n, 0);
        return STRING(result);
    }

    STRING STRING::insert(int32_t index, const STRING& x) const
    {
        return x.visit([&](auto t, int32_t n) { return insert_text(index, t, n); });
    }
    STRING STRING::insert(int32_t index, const char* x) const { return insert_text(index, x, -1); }
    STRING STRING::insert(int32_t index, const char16_t* x) const { return insert_text(index, x, -1); }
    // The address of the parameter is enough here: with an explicit length of 1 nothing scans for
    // a terminator, and a zero character is inserted like any other.
    STRING STRING::insert(int32_t index, char x) const { return insert_text(index, &x, 1); }
    STRING STRING::insert(int32_t index, char16_t x) const { return insert_text(index, &x, 1); }

    STRING STRING::delete_chars(int32_t first, int32_t last) const
    {
        const int32_t length = get_length();
        // This has to come before the clamping, which would turn both indices into -1 on an empty
        // string.
        if (length == 0)
            return STRING();
        // Limits an index to 0..length - 1, the last valid position, since both ends are
        // inclusive. With length 5, deleting 3..99 becomes 3..4.
        const auto clamp = [&](int32_t i) { return i < 0 ? 0 : i > length - 1 ? length - 1 : i; };
        first = clamp(first);
        last = clamp(last);
        if (first > last)
            return STRING();
        // The number of units after the deleted range. Deleting 1..2 from "hello" leaves first = 1
        // and tail = 2: "h" is copied to 0, "lo" from position 3 to 1, and the zero goes to 3.
        const int32_t tail = length - last - 1;
        STRING_BUFFER* result = create_string_buffer(first + tail);
        copy_string(result, 0, 0, first);
        copy_string(result, first, last + 1, tail);
        result->set_char(first + tail, 0);
        return STRING(result);
    }

    STRING STRING::get_substring(int32_t first, int32_t last) const
    {
        const int32_t length = get_length();
        // Only last is pulled back into the text; a first outside it gives an empty string
        // instead. On an empty string last becomes -1, so the test below rejects every range.
        // Since last is inclusive, 1..3 of "hello" copies 3 units.
        if (last > length - 1)
            last = length - 1;
        if (first < 0 || first > last || first >= length)
            return STRING();
        return copy_range(first, last - first + 1);
    }

    STRING STRING::delete_leading_whitespace() const
    {
        const int32_t count = leading_whitespace_count();
        // The test for 0 is essential: delete_chars(0, -1) would clamp -1 up to 0 and remove the
        // first character of a string that has no leading whitespace.
        return count == 0 ? *this : delete_chars(0, count - 1);
    }

    STRING STRING::delete_trailing_whitespace() const
    {
        const int32_t count = trailing_whitespace_count();
        const int32_t length = get_length();
        // Here too a count of 0 must not reach delete_chars: its range length..length - 1 would
        // clamp to the last position at both ends and remove the final character.
        return count == 0 ? *this : delete_chars(length - count, length - 1);
    }

    STRING STRING::delete_whitespace() const
    {
        const int32_t length = get_length();
        const int32_t leading = leading_whitespace_count();
        // Covers empty strings and those of only whitespace. In the latter both counts equal the
        // length, so the subtraction at the end would go negative. Past this point the two runs
        // cannot overlap: with 1 leading and 2 trailing units in a length of 5, copy_range(1, 2)
        // keeps the middle.
        if (leading == length)
            return EMPTY_STRING;
        const int32_t trailing = trailing_whitespace_count();
        if (leading == 0 && trailing == 0)
            return *this;
        return copy_range(leading, length - leading - trailing);
    }

    // Works in two passes: the first records where each match starts, the second builds the result
    // in one buffer whose exact size is then known. Without a match the string itself is returned
    // and no buffer is built.
    template <TEXT_UNIT F, TEXT_UNIT R>
    STRING STRING::replace_text(const F* find, int32_t find_length, const R* replacement,
                                int32_t replacement_length, CASE_MODE mode) const
    {
        // Both lengths must be real before the loop, because the search position, the new length
        // and the copying all calculate with them; a -1 would move the position backwards.
        find_length = counted(find, find_length);
        replacement_length = counted(replacement, replacement_length);
        const int32_t length = get_length();
        DYNAMIC_ARRAY<int32_t> matches;
        for (int32_t position = 0;;)
        {
            // An empty find text gives the length at once, so the loop ends rather than matching
            // in place forever.
            const int32_t match = find_pattern(find, find_length, position, mode);
            if (match >= length)
                break;
            matches.append(match);
            // Continuing after the whole match keeps matches from overlapping: "aa" in "aaaa" is
            // found at 0 and 2, and in "aaa" only at 0.
            position = match + find_length;
        }
        if (matches.empty())
            return *this;

        const int32_t count = static_cast<int32_t>(matches.size());
        // Each match changes the length by the difference of the two texts, which is negative for
        // a shorter replacement. Length 10 with 3 matches of 2 units replaced by 5 gives 10 + 3 *
        // 3 = 19. The 64-bit count keeps the product from wrapping before checked_length.
        const int32_t new_length =
            STRING_BUFFER::checked_length(length + int64_t{count} * (replacement_length - find_length));
        STRING_BUFFER* result = create_string_buffer(new_length);
        // from is the first source unit not yet handled, to the next free place in the result.
        // Replacing "-" by "--" in "a-b-c" gives matches 1 and 3 and length 7: "a" goes to 0, "--"
        // to 1, "b" to 3, "--" to 4, and the rest, "c", to 6.
        int32_t from = 0, to = 0;
        for (int32_t match : matches)
        {
            // Copies the text between the previous match and this one, which is empty when two
            // matches touch. to advances by the returned counts, so these must equal the units
            // written.
            to += copy_string(result, to, from, match - from);
            to += result->set_string(to, replacement, replacement_length);
            from = match + find_length;
        }
        to += copy_string(result, to, from, length - from);
        result->set_char(to, 0);
        return STRING(result);
    }

    STRING STRING::replace_string(const STRING& find, const STRING& replacement, CASE_MODE mode) const
    {
        // As in the set searches, the nested visits resolve the widths of find and replacement
        // separately, so the two need not agree with each other or with this string.
        return find.visit([&](auto f, int32_t fn) {
            return replacement.visit([&](auto r, int32_t rn) { return replace_text(f, fn, r, rn, mode); });
        });
    }
    STRING STRING::replace_string(const char* find, const char* replacement, CASE_MODE mode) const
    {
        return replace_text(find, -1, replacement, -1, mode);
    }
    STRING STRING::replace_string(const char16_t* find, const char16_t* replacement, CASE_MODE mode) const
    {
        return replace_text(find, -1, replacement, -1, mode);
    }

    STRING STRING::replace_chars(char from, char to) const
    {
        // Both characters are widened so that the 16-bit form does the work for either width.
        return replace_chars(to_width<char16_t>(from), to_width<char16_t>(to));
    }

    STRING STRING::replace_chars(char16_t from, char16_t to) const
    {
        // The swap edits in place, so it needs a buffer no other string sees. swap_char gets no
        // length and has only the copy's terminating zero to stop at.
        STRING_BUFFER* result = make_writeable_copy();
        TEXT_UTILITIES::swap_char(result->get_string(), from, to);
        return STRING(result);
    }

    STRING STRING::to_lower() const
    {
        // The conversion runs in place on a private copy, so this string and those sharing its
        // buffer keep their case. The length stays that of the copy, one unit out for each unit
        // in.
        STRING_BUFFER* result = make_writeable_copy();
        TEXT_UTILITIES::to_lower(result->get_string(), result->get_length());
        return STRING(result);
    }

    STRING STRING::to_upper() const
    {
        STRING_BUFFER* result = make_writeable_copy();
        TEXT_UTILITIES::to_upper(result->get_string(), result->get_length());
        return STRING(result);
    }

    // ---- appending: always into a new buffer of the combined length, so
    // strings that shared the old one keep their text, and a string can be
    // appended to itself.

    template <TEXT_UNIT U>
    STRING& STRING::append_text(const U* x, int32_t n)
    {
        n = counted(x, n);
        if (n < 1)
            return *this;
        const int32_t length = get_length();
        STRING_BUFFER* result = create_string_buffer(STRING_BUFFER::checked_length(int64_t{length} + n));
        copy_string(result, 0, 0, length);
        result->copy_string(length, x, n);
        // The new buffer is assigned only after both copies. x may point into the current buffer,
        // as when a string is appended to itself, and letting go of that buffer earlier could free
        // the text still to be read.
        assign_string_buffer(result);
        return *this;
    }

    STRING& STRING::append(const STRING& x)
    {
        // The explicit return type matters: without it the lambda would return a STRING by value,
        // a copy instead of a reference to this string.
        return x.visit([&](auto t, int32_t n) -> STRING& { return append_text(t, n); });
    }
    STRING& STRING::append(const char* x) { return append_text(x, -1); }
    STRING& STRING::append(const char16_t* x) { return append_text(x, -1); }
    STRING& STRING::append(char x) { return append_text(&x, 1); }
    STRING& STRING::append(char16_t x) { return append_text(&x, 1); }

    // ---- formatting

    STRING STRING::format_arguments(const char* format, va_list arguments)
    {
        // Starts at -1 so that a length left unset counts as no output. Missing or empty output
        // leaves the result an empty string.
        int32_t length = -1;
        char* output = TEXT_UTILITIES::format_arguments_new(format, arguments, length);
        STRING result;
        if (output && length > 0)
            result.assign_string_buffer(create_string_buffer(output, length));
        // The output array belongs to this method and is freed on both paths, after the string
        // buffer has been made from it. delete[] on a null pointer does nothing.
        delete[] output;
        return result;
    }

    STRING STRING::format_arguments(const char16_t* format, va_list arguments)
    {
        int32_t length = -1;
        char16_t* output = TEXT_UTILITIES::format_arguments_new(format, arguments, length);
        STRING result;
        if (output && length > 0)
            result.assign_string_buffer(create_string_buffer(output, length));
        delete[] output;
        return result;
    }

    STRING STRING::format_arguments(const STRING& format, va_list arguments)
    {
        // The width of the format string selects the form. Exactly one branch uses the argument
        // list, which matters because a va_list cannot be read through a second time once it has
        // been consumed.
        if (format.is_8bit())
            return format_arguments(format.get_8bit(), arguments);
        return format_arguments(format.get_16bit(), arguments);
    }

    STRING STRING::format(const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        // The result is held in a local so that va_end runs before the return, as every va_start
        // requires within the same function.
        STRING result = format_arguments(format, arguments);
        va_end(arguments);
        return result;
    }

    STRING STRING::format(const char16_t* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        STRING result = format_arguments(format, arguments);
        va_end(arguments);
        return result;
    }

    // The format comes as a pointer because va_start may not be used on a parameter of reference
    // type. A null pointer is treated as an empty format.
    STRING STRING::format(const STRING* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        STRING result = format_arguments(format ? *format : EMPTY_STRING, arguments);
        va_end(arguments);
        return result;
    }
}
