// The word-list parser: extra separators and quoted sections.
#include "hxlibs/hxmigration/generic/quoted_word_parser.h"

namespace HXMIGRATION
{
    bool QUOTED_WORD_PARSER::is_whitespace(char c)
    {
        return c == '(' || c == ')' || c == ':' || CHUNK_PARSER::is_whitespace(c);
    }

    bool QUOTED_WORD_PARSER::is_terminator(char c)
    {
        // Compared as a signed char, so a byte of 128 or more never closes
        // a section; a NUL outside quotes "closes" the empty one and so is
        // never a terminator here.
        const int value = static_cast<signed char>(c);
        if (value == open_quote)
        {
            open_quote = 0;
            return false;
        }
        if (open_quote != 0)
            return false;
        if (value == '\'' || value == '"')
        {
            open_quote = static_cast<uint16_t>(value);
            return false;
        }
        return is_whitespace(c);
    }
}
