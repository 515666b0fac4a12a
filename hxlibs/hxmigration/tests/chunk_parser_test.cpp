// Splitting texts into chunks: the base rules, the quoted word parser, and
// chunk mode against character mode.
#include "hxlibs/hxmigration/generic/quoted_word_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HXMIGRATION::CHUNK_PARSER;
using HXMIGRATION::QUOTED_WORD_PARSER;
using HXMIGRATION::STRING;
using HXMIGRATION::STRING_ARRAY;

namespace
{
    // Checks the splitting loop through its results: the chunks found, the position where scanning
    // stopped and the quote left open. The chunks() helper runs a caller's parser over a text and
    // copies the strings out, because the STRING_ARRAY deletes its own on return; the parser stays
    // with the caller, so its state can be examined or reused afterwards. Two small comma parsers
    // separate the idea of ending a chunk from that of separating chunks, and run the same rule in
    // both modes. The remaining tests cover state that survives reset() and starting positions
    // outside the text.
    std::vector<std::string> chunks(const STRING& text, CHUNK_PARSER& parser)
    {
        STRING_ARRAY list;
        text.get_chunk_list(parser, list);
        std::vector<std::string> out;
        for (const STRING* s : list)
            out.push_back(*s);
        return out;
    }

    // ',' ends a chunk without being a separator.
    struct COMMA_PARSER : CHUNK_PARSER
    {
        bool is_terminator(char c) override { return c == ',' || CHUNK_PARSER::is_terminator(c); }
    };

    // Character mode: each character passed is appended to the chunk.
    struct COMMA_CHAR_PARSER : COMMA_PARSER
    {
        bool process_each_char() override { return true; }
        void process_char(char c) override { chunk += c; }
    };

    // A std::string rather than a literal, so that + can join it to the literals in the tables.
    const std::string Q = "\"";
}

TEST(WordList, QuotedWordParser)
{
    struct CASE
    {
        std::string text;
        std::vector<std::string> words;
        // Where the parser must stand after the call that found nothing; it equals the text's
        // length unless a NUL stopped the scan.
        int32_t position;
        // Nonzero only for texts that end inside a quoted section. In the case with a double quote
        // between single quotes, the inner one is ordinary, since only the quote that opened a
        // section closes it.
        uint16_t open_quote;
    } cases[] = {
        {"", {}, 0, 0},
        {"   ", {}, 3, 0},
        {"  hello world  ", {"hello", "world"}, 15, 0},
        {"a(b):c", {"a", "b", "c"}, 6, 0},
        {"a::b", {"a", "b"}, 4, 0},
        {" (x) ", {"x"}, 5, 0},
        {Q + "hello world" + Q + " foo", {Q + "hello world" + Q, "foo"}, 17, 0},
        {"ab" + Q + "c d" + Q + "e f", {"ab" + Q + "c d" + Q + "e", "f"}, 10, 0},
        {Q + "(a b)" + Q, {Q + "(a b)" + Q}, 7, 0},
        {"x '" + Q + "' y", {"x", "'" + Q + "'", "y"}, 7, 0},
        {Q + Q, {Q + Q}, 2, 0},
        {Q, {Q}, 1, '"'},
        {Q + "unterminated quote", {Q + "unterminated quote"}, 19, '"'},
        {"tab\tlf\ncr\rback\\slash", {"tab", "lf", "cr", "back", "slash"}, 20, 0},
        {std::string("a\0b c", 5), {"a"}, 1, 0},  // the position stays on the NUL
        {std::string("\0a", 2), {}, 0, 0},
        {"-12 3.5", {"-12", "3.5"}, 7, 0},
    };
    for (const CASE& c : cases)
    {
        // A new parser for each case, since both position and open_quote would carry over into the
        // next text.
        QUOTED_WORD_PARSER parser;
        EXPECT_EQ(chunks(STRING(c.text), parser), c.words) << c.text;
        EXPECT_EQ(parser.position, c.position) << c.text;
        EXPECT_EQ(parser.open_quote, c.open_quote) << c.text;
    }

    STRING_ARRAY list;
    list.push_back(new STRING("kept"));
    // One element was there before and two words are added, which makes 3.
    EXPECT_EQ(STRING("one two").get_word_list(list), 3) << "the count includes earlier elements";
}

TEST(WordList, ResetKeepsAnOpenQuote)
{
    QUOTED_WORD_PARSER parser;
    // The result is not needed; the call is made to leave the parser at position 5 with the double
    // quote still open.
    chunks(STRING("\"open"), parser);
    ASSERT_EQ(parser.open_quote, '"');
    parser.reset();
    EXPECT_EQ(parser.position, 0);
    // The space after 'a' lies inside the section carried over, so it does not split. The quote
    // after 'b' closes the section, and the following space ends the word.
    EXPECT_EQ(chunks(STRING("a b\" c"), parser), (std::vector<std::string>{"a b\"", "c"}))
        << "the next text starts inside the quoted section";
}

TEST(ChunkParser, BaseRulesAndModes)
{
    enum KIND
    {
        BASE,
        COMMA_CHUNKS,
        COMMA_CHARACTERS
    };
    struct CASE
    {
        const char* why;
        KIND kind;
        std::string text;
        std::vector<std::string> chunks;
        // In chunk mode 'a,b' stays at 1, on the comma, which can neither be skipped nor start a
        // chunk. In character mode the comma becomes a chunk of its own, so scanning reaches 3.
        int32_t position;
    } cases[] = {
        {"no extra separators in the base", BASE, "a(b):c", {"a(b):c"}, 6},
        {"quotes are ordinary in the base", BASE, Q + "a b" + Q + " c", {Q + "a", "b" + Q, "c"}, 7},
        {"a terminator that is no separator ends the list", COMMA_CHUNKS, "a,b", {"a"}, 1},
        {"a terminator first gives nothing", COMMA_CHUNKS, ",a", {}, 0},
        {"character mode consumes a terminator first", COMMA_CHARACTERS, "a,b", {"a", ",", "b"}, 3},
        {"character mode passes a NUL", COMMA_CHARACTERS, std::string("a\0b", 3), {std::string("a\0b", 3)}, 3},
    };
    for (const CASE& c : cases)
    {
        CHUNK_PARSER base;
        COMMA_PARSER comma_chunks;
        COMMA_CHAR_PARSER comma_characters;
        // All three are driven through the base pointer, so the overridden virtual operations
        // alone make the difference between the kinds.
        CHUNK_PARSER* parser = c.kind == BASE ? &base : c.kind == COMMA_CHUNKS ? &comma_chunks : &comma_characters;
        // get_next_chunk directly: the list would cut a chunk at a NUL.
        std::vector<std::string> got;
        const STRING text(c.text);
        while (text.get_next_chunk(*parser))
            got.push_back(parser->chunk);
        EXPECT_EQ(got, c.chunks) << c.why;
        EXPECT_EQ(parser->position, c.position) << c.why;
    }

    // The list takes each chunk as NUL-terminated text.
    COMMA_CHAR_PARSER parser;
    EXPECT_EQ(chunks(STRING(std::string("a\0b", 3)), parser), (std::vector<std::string>{"a"}));
}

TEST(ChunkParser, PositionOutsideTheText)
{
    // Counts the calls at both ends of a chunk, to show which of them an early return still makes.
    struct TRACE : CHUNK_PARSER
    {
        int begins = 0, ends = 0;
        void begin_chunk() override
        {
            ++begins;
            // The base call does the clearing that the check on the stale chunk depends on.
            CHUNK_PARSER::begin_chunk();
        }
        void end_chunk() override { ++ends; }
    };
    // Exactly at the end of 'abc', beyond it, and negative: each fails the range check before a
    // character is read.
    for (int32_t position : {3, 4, -1})
    {
        TRACE parser;
        parser.chunk = "stale";
        parser.position = position;
        EXPECT_FALSE(STRING("abc").get_next_chunk(parser));
        EXPECT_EQ(parser.begins, 1);
        // The early return skips end_chunk, so a parser cannot count on the two calls being
        // paired.
        EXPECT_EQ(parser.ends, 0);
        EXPECT_EQ(parser.chunk, "");
        // A position outside the text is left as it was, not moved to the nearest end.
        EXPECT_EQ(parser.position, position);
    }
}
