// A chunk parser for word lists: '(' ')' ':' also separate words, and a
// section between single or double quotes stays inside one word, quotes
// included.
#pragma once

#include "hxlibs/hxmigration/generic/wrapped_string.h"

#include <cstdint>

namespace HXMIGRATION
{
    class QUOTED_WORD_PARSER : public CHUNK_PARSER
    {
    public:
        QUOTED_WORD_PARSER() = default;
        ~QUOTED_WORD_PARSER() override = default;

        bool is_whitespace(char c) override;
        bool is_terminator(char c) override;

        // The quote (39 or 34) of the section being scanned, 0 outside one.
        // reset() keeps it, so a parser reset inside an unterminated quote
        // starts the next text inside that section.
        uint16_t open_quote = 0;
    };
}
