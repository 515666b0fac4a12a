// The animation library's string type: the standard 8-bit string with number
// parsing, 'name[index]' splitting, whole-file load and save, word lists,
// and the free helpers around it (hash, formatting, ASCII case conversion).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace HXMIGRATION
{
    class CHUNK_PARSER;
    class STRING_ARRAY;

    class STRING : public std::string
    {
    public:
        using std::string::string;
        STRING() = default;
        STRING(const std::string& other) : std::string(other) {}
        STRING(std::string&& other) noexcept : std::string(std::move(other)) {}

        // The shared constants. `empty` hides std::string::empty(): test a
        // STRING for emptiness with size() == 0.
        static const STRING empty;
        static const STRING True;
        static const STRING False;

        // The whole number starting at the first decimal digit; everything
        // before it (a minus sign too) is passed over, so it is never
        // negative. Saturates at INT32_MAX.
        int32_t get_value() const;
        // The same walk, then a decimal number ('.75' gives 75).
        float get_real_value() const;

        // Replaces the text by the file's bytes followed by one NUL that is
        // part of the text (length n + 1). False, text kept, when the file
        // cannot be read.
        bool load(const char* path);
        // Writes every character, NULs included; true when all arrived.
        bool write(const STRING& path) const;

        // 'name[index]' by the first '[' and the first ']'; false, outputs
        // untouched, when they are missing or out of order.
        bool parse_array(STRING& name, STRING& index) const;

        // One chunk through the parser's rules; true when one was found.
        bool get_next_chunk(CHUNK_PARSER& parser) const;
        // Appends every further chunk; returns the array's size afterwards.
        int32_t get_chunk_list(CHUNK_PARSER& parser, STRING_ARRAY& list) const;
        // get_chunk_list with a fresh quoted word parser.
        int32_t get_word_list(STRING_ARRAY& list) const;
    };

    // Hash of exactly length bytes (NULs included); 0 for length <= 0.
    uint32_t get_hash(const char* text, int32_t length);

    // printf-style formatting into a new string of any length, cut at the
    // first NUL that the format produces.
    STRING sprintf_to_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // ASCII only: no locale, bytes 128-255 and NULs are copied unchanged.
    STRING toupper(const std::string& text);
    STRING tolower(const std::string& text);

    // a up to its first NUL, then the whole of b.
    STRING operator+(const STRING& a, const STRING& b);

    // Index of key among the first count entries, ignoring ASCII case; -1
    // when absent. Null entries are passed over.
    int32_t get_string_index(const char** table, int32_t count, const STRING& key);

    // An ordered list of strings on the heap. The array owns them: it
    // deletes the strings it drops and those left when it goes away, so
    // elements must be added as `new STRING` and removed through its own
    // operations, not through the vector's erase or clear.
    class STRING_ARRAY : public std::vector<STRING*>
    {
    public:
        STRING_ARRAY() = default;
        STRING_ARRAY(const STRING_ARRAY&) = delete;
        STRING_ARRAY& operator=(const STRING_ARRAY&) = delete;
        ~STRING_ARRAY();

        // Where a run equal to pattern begins, at an index from start up to
        // (not including) end, or the array's size when end is negative;
        // the run itself may reach past end. -1 when there is none or the
        // pattern is empty.
        int32_t find(const STRING_ARRAY& pattern, int32_t start, int32_t end) const;
        // Replaces every run equal to pattern by one copy of replacement
        // (taken as NUL-terminated text), resuming behind the inserted
        // string; true when at least one run was replaced.
        bool find_and_replace(const STRING_ARRAY& pattern, const STRING& replacement);
    };

    // Splits a text into chunks. The driving loop is STRING::get_next_chunk;
    // the virtual operations decide what separates, what ends and what
    // makes a chunk. The base splits at white space.
    class CHUNK_PARSER
    {
    public:
        CHUNK_PARSER() = default;
        virtual ~CHUNK_PARSER() = default;

        virtual void reset();
        virtual void begin_chunk();
        // chunk = text[first..last], empty when last < first.
        virtual void process_chunk(const STRING& text, int32_t first, int32_t last);
        virtual void process_char(char c);
        virtual void end_chunk();
        // Tab, line feed, carriage return, space and backslash.
        virtual bool is_whitespace(char c);
        virtual bool is_terminator(char c);
        // false: chunk mode (process_chunk once); true: character mode.
        virtual bool process_each_char();
        virtual bool got_chunk();

        int32_t position = 0;  // index of the next character to examine
        std::string chunk;
    };
}
