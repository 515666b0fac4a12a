// The animation library's string type, its free helpers, the string array
// and the chunk-parsing loop.
#include "hxlibs/hxmigration/generic/wrapped_string.h"

#include "host/files.h"
#include "hxlibs/hxcore/generic/memory/memory.h"
#include "hxlibs/hxmigration/generic/files.h"
#include "hxlibs/hxmigration/generic/quoted_word_parser.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace HXMIGRATION
{
    // Implements the string type's number parsing, file transfer and chunk splitting, along with
    // its free helpers, the owning string array and the default parser rules. Splitting is driven
    // by STRING::get_next_chunk, which keeps its place in the parser's position and asks the
    // parser's virtual operations what to skip, where to stop and what to collect. get_chunk_list
    // repeats that until a call finds nothing and hands heap copies to a STRING_ARRAY, which
    // deletes them; get_word_list does the same with a QUOTED_WORD_PARSER. A parser therefore
    // carries state from call to call and needs reset() before it starts another text.
    const STRING STRING::empty;
    const STRING STRING::True("true");
    const STRING STRING::False("false");

    // Without a digit this returns the terminating NUL, so both number readers convert an empty
    // text and give 0.
    static const char* first_digit(const char* text)
    {
        while (*text != '\0' && (*text < '0' || *text > '9'))
            ++text;
        return text;
    }

    int32_t STRING::get_value() const
    {
        // strtol rather than atoi: a long run of digits in a file must not
        // overflow; it saturates instead.
        long value = std::strtol(first_digit(c_str()), nullptr, 10);
        // Where long is 64 bits wide, strtol can return more than an int32_t holds; where it is 32
        // bits wide, strtol has already stopped at the same maximum.
        return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
    }

    float STRING::get_real_value() const
    {
        return static_cast<float>(std::strtod(first_digit(c_str()), nullptr));
    }

    bool STRING::load(const char* path)
    {
        size_t count = 0;
        unsigned char* bytes = load_binary(path, &count);
        if (!bytes)
            return false;
        // The added NUL counts in size(), so a 3-byte file gives a text of length 4, and write()
        // would put that NUL out as well.
        resize(count + 1);
        HXCORE::MEMORY_LIBC::copy(data(), bytes, count);
        (*this)[count] = '\0';
        delete[] bytes;
        return true;
    }

    bool STRING::write(const STRING& path) const
    {
        FILE* file = nullptr;
        if (host::file_open_stream(path.c_str(), "wb", file) != 0)
            return false;
        // An empty text skips fwrite and counts as 0 of 0 bytes written, so it succeeds if the
        // close does.
        size_t written = size() > 0 ? std::fwrite(data(), 1, size(), file) : 0;
        // A failed close can lose buffered bytes: that is a short write too.
        bool closed = std::fclose(file) == 0;
        return closed && written == size();
    }

    // Example: 'items[12]' gives 'items' and '12', and 'a[]' gives an empty index. 'a]b[1]' fails
    // because its first ']' comes before the '['. The search ends at the first NUL.
    bool STRING::parse_array(STRING& name, STRING& index) const
    {
        const char* text = c_str();
        const char* open = std::strchr(text, '[');
        const char* close = std::strchr(text, ']');
        if (!open || !close || close < open)
            return false;
        name.assign(text, open);
        index.assign(open + 1, close);
        return true;
    }

    bool STRING::get_next_chunk(CHUNK_PARSER& parser) const
    {
        // This comes before the range check, so even a call that starts outside the text clears
        // the previous chunk.
        parser.begin_chunk();
        const int32_t n = size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size());
        int32_t i = parser.position;
        if (i < 0 || i >= n)
            return false;

        const char* text = data();
        while (parser.is_whitespace(text[i]))
        {
            if (++i == n)
            {
                // Only separators were left. Moving the position to the end lets the next call
                // return at the range check.
                parser.position = n;
                parser.end_chunk();
                return parser.got_chunk();
            }
        }

        const int32_t first = i;
        if (!parser.process_each_char())
        {
            // The NUL test comes first, so the parser is not asked about a NUL. is_terminator may
            // change parser state, as quotes do, so each character is offered once and in order.
            // The scan stops on the ending character without consuming it: if that is no
            // separator, the next call starts on it, finds an empty chunk and ends the list.
            while (i < n && text[i] != '\0' && !parser.is_terminator(text[i]))
                ++i;
            parser.process_chunk(*this, first, i - 1);
        }
        else
        {
            // The first character always belongs to the chunk, terminator
            // or not; a NUL is an ordinary character here.
            bool stop = parser.is_terminator(text[first]);
            parser.process_char(text[first]);
            for (i = first + 1; i < n; ++i)
            {
                // When the first character was itself a terminator, stop is already set and the
                // next character must not be offered: it starts the next chunk, and a parser with
                // state would see it twice.
                if (!stop)
                    stop = parser.is_terminator(text[i]);
                if (stop)
                    break;
                parser.process_char(text[i]);
            }
        }
        parser.position = i;
        parser.end_chunk();
        return parser.got_chunk();
    }

    int32_t STRING::get_chunk_list(CHUNK_PARSER& parser, STRING_ARRAY& list) const
    {
        // Scanning begins at the parser's current position, not at 0. Each copy is made through
        // c_str(), so a chunk holding a NUL is cut there.
        while (get_next_chunk(parser))
            list.push_back(new STRING(parser.chunk.c_str()));
        return static_cast<int32_t>(list.size());
    }

    int32_t STRING::get_word_list(STRING_ARRAY& list) const
    {
        QUOTED_WORD_PARSER parser;
        return get_chunk_list(parser, list);
    }

    // Each later byte is combined with its index shifted above it, so equal bytes at different
    // places contribute differently. Example for 'ab': 0x61 << 5 is 0xC20, and XOR with 0x162
    // (0x62 plus index 1 in bit 8) gives 0xD42.
    uint32_t get_hash(const char* text, int32_t length)
    {
        if (length <= 0)
            return 0;
        // Unsigned bytes keep values of 128 or more from being sign-extended over the index bits.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
        uint32_t hash = bytes[0];
        // Not a rotation: the fold takes bits 26-30 back to 0-4 while bit 26
        // also moves up to 31. Stored hashes depend on this exact form.
        for (int32_t i = 1; i < length; ++i)
            hash = ((hash << 5) | ((hash >> 26) & 31)) ^ (bytes[i] | (static_cast<uint32_t>(i) << 8));
        return hash;
    }

    STRING sprintf_to_string(const char* format, ...)
    {
        if (!format)
            return STRING();
        // Node names reach this through the tree dump, so the result may be
        // of any length: measure first, then format into a buffer that fits.
        va_list arguments;
        va_start(arguments, format);
        va_list again;
        // The first vsnprintf uses up its argument list, so the second pass needs a copy taken
        // beforehand.
        va_copy(again, arguments);
        char small[1024];
        int needed = std::vsnprintf(small, sizeof small, format, arguments);
        va_end(arguments);
        STRING result;
        if (needed < 0)
            result.clear();
        else if (static_cast<size_t>(needed) < sizeof small)
            result.assign(small);
        else
        {
            std::string large(static_cast<size_t>(needed) + 1, '\0');
            std::vsnprintf(large.data(), large.size(), format, again);
            result.assign(large.c_str());
        }
        va_end(again);
        return result;
    }

    STRING toupper(const std::string& text)
    {
        STRING result(text);
        for (char& c : result)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return result;
    }

    STRING tolower(const std::string& text)
    {
        STRING result(text);
        for (char& c : result)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return result;
    }

    STRING operator+(const STRING& a, const STRING& b)
    {
        // Going through c_str() drops the NUL that load() leaves at the end of a; otherwise b
        // would follow it and be hidden from C-string readers.
        STRING result(a.c_str());
        result.append(b);
        return result;
    }

    int32_t get_string_index(const char** table, int32_t count, const STRING& key)
    {
        if (!table || count < 1)
            return -1;
        const STRING wanted = toupper(key);
        // With duplicate entries the lowest index wins. Lengths count too, so a key that contains
        // a NUL matches no entry.
        for (int32_t i = 0; i < count; ++i)
            if (table[i] && toupper(std::string(table[i])) == wanted)
                return i;
        return -1;
    }

    STRING_ARRAY::~STRING_ARRAY()
    {
        for (STRING* element : *this)
            delete element;
    }

    // Compares contents, not addresses; a null element equals only another null.
    static bool same(const STRING* a, const STRING* b)
    {
        if (!a || !b)
            return a == b;
        return *a == *b;
    }

    int32_t STRING_ARRAY::find(const STRING_ARRAY& pattern, int32_t start, int32_t end) const
    {
        if (pattern.empty())
            return -1;
        const size_t count = size();
        const size_t limit = end >= 0 ? std::min(static_cast<size_t>(end), count) : count;
        for (size_t i = start > 0 ? static_cast<size_t>(start) : 0; i < limit; ++i)
        {
            if (!same((*this)[i], pattern[0]))
                continue;
            // Later starts leave even less room, so the search can end here: with 5 elements and a
            // pattern of 2, index 4 would need 6.
            if (i + pattern.size() > count)
                return -1;
            size_t k = 1;
            while (k < pattern.size() && same((*this)[i + k], pattern[k]))
                ++k;
            if (k == pattern.size())
                return static_cast<int32_t>(i);
        }
        return -1;
    }

    bool STRING_ARRAY::find_and_replace(const STRING_ARRAY& pattern, const STRING& replacement)
    {
        int32_t replaced = 0;
        int32_t start = 0;
        for (;;)
        {
            int32_t at = find(pattern, start, -1);
            if (at < 0)
                return replaced > 0;
            auto first = begin() + at;
            auto last = first + static_cast<std::ptrdiff_t>(pattern.size());
            for (auto it = first; it != last; ++it)
                delete *it;
            // erase invalidates the old iterators, so the insertion uses the one it returns.
            first = erase(first, last);
            insert(first, new STRING(replacement.c_str()));
            ++replaced;
            // Stepping past the inserted string keeps the loop finite when the replacement itself
            // matches the pattern. Example: replacing (a, b) by x in (a, b, a, b, c) gives (x, a,
            // b, c), then (x, x, c).
            start = at + 1;
        }
    }

    void CHUNK_PARSER::reset()
    {
        position = 0;
        chunk.clear();
    }

    void CHUNK_PARSER::begin_chunk()
    {
        chunk.clear();
    }

    void CHUNK_PARSER::process_chunk(const STRING& text, int32_t first, int32_t last)
    {
        // last < first is the normal result when a chunk would start on a NUL or on a terminator
        // that is no separator. The check on first also keeps assign from throwing for a start
        // beyond the text.
        if (last < first || first < 0 || static_cast<size_t>(first) >= text.size())
            chunk.clear();
        else
            chunk.assign(text, static_cast<size_t>(first), static_cast<size_t>(last - first) + 1);
    }

    // The base discards the character, so a parser in character mode must override this to collect
    // anything.
    void CHUNK_PARSER::process_char(char) {}

    void CHUNK_PARSER::end_chunk() {}

    bool CHUNK_PARSER::is_whitespace(char c)
    {
        return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '\\';
    }

    bool CHUNK_PARSER::is_terminator(char c)
    {
        // A virtual call: a subclass that only widens is_whitespace also widens what ends a chunk.
        return is_whitespace(c);
    }

    bool CHUNK_PARSER::process_each_char()
    {
        return false;
    }

    bool CHUNK_PARSER::got_chunk()
    {
        // A false result ends get_chunk_list, so by this rule an empty chunk stops the list rather
        // than being skipped.
        return !chunk.empty();
    }
}
