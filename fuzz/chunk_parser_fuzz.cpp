// The chunk parsers over any text: the quoted word parser, the base parser,
// and a character-mode parser, with the number and 'name[index]' readers of
// the same strings.
#include "fuzz/fuzz_support.h"
#include "hxlibs/hxmigration/generic/quoted_word_parser.h"
#include "hxlibs/hxmigration/generic/wrapped_string.h"

#include <string>

namespace
{
    // Commas end chunks without separating them; each character is kept.
    class CHARACTER_PARSER : public HXMIGRATION::CHUNK_PARSER
    {
    public:
        bool is_terminator(char c) override { return c == ',' || is_whitespace(c); }
        bool process_each_char() override { return true; }
        void process_char(char c) override { chunk.push_back(c); }
    };

    // Adds up the sizes of the chunks and compares the sum with the size of the text they were cut
    // from. Separators may be dropped, so a smaller sum is fine: "a b" has 3 characters and its
    // two words hold 2. A larger sum means that some character was repeated or made up. The parser
    // argument only names the culprit in the failure message.
    void check_words(const HXMIGRATION::STRING& text, const HXMIGRATION::STRING_ARRAY& words, const char* parser)
    {
        size_t letters = 0;
        for (const HXMIGRATION::STRING* word : words)
            letters += word->size();
        if (letters > text.size())
            hx_fuzz::fail("chunks hold more characters than the text", parser);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The length is passed because libFuzzer's input has no terminating zero.
    const HXMIGRATION::STRING text(reinterpret_cast<const char*>(data), size);
    {
        HXMIGRATION::STRING_ARRAY words;
        text.get_word_list(words);
        check_words(text, words, "quoted words");
    }
    {
        HXMIGRATION::CHUNK_PARSER parser;
        HXMIGRATION::STRING_ARRAY chunks;
        text.get_chunk_list(parser, chunks);
        check_words(text, chunks, "base");
        // Standing just past the last character is allowed: for a text of 5 characters, positions
        // 0 to 5 pass and 6 fails.
        if (parser.position < 0 || static_cast<size_t>(parser.position) > text.size())
            hx_fuzz::fail("the parser stands outside the text", std::to_string(parser.position));
    }
    {
        CHARACTER_PARSER parser;
        HXMIGRATION::STRING_ARRAY chunks;
        text.get_chunk_list(parser, chunks);
        check_words(text, chunks, "characters");
    }
    // The results are dropped; these calls are here only to run the readers over the text.
    text.get_value();
    text.get_real_value();
    HXMIGRATION::STRING name, index;
    text.parse_array(name, index);
    return 0;
}
