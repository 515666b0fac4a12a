// The text box's inline mark-up <shown:type#value>: finding a tag in a
// text, splitting it into its record, and reading the values of the
// built-in types. Kept apart from the layout so that text from outside
// (add-on descriptions sent by the patch server) can be fuzzed here.
//
// Pure functions; no state, any thread.
//
// Two readers on purpose: the layout's tag takes the LAST ':' before the
// next '>' (so a shown text may hold colons), the cleaning pass of
// remove_invalid_chars the FIRST ':' (as TAGGED_TEXT does).
#pragma once

#include <cstdint>

struct TEXT_BOX_TAG
{
    static constexpr int32_t PART_SIZE = 256;

    char shown[PART_SIZE] = {};
    char type[PART_SIZE] = {};
    char value[PART_SIZE] = {};
};

enum class TEXT_BOX_TAG_KIND : uint8_t
{
    OBJECT,  // not built in: the shown text becomes objects
    FG_COLOUR,
    BG_COLOUR,
    STYLE_ON,
    STYLE_OFF,
    STYLE,
    FONT_X_SIZE,
    FONT_Y_SIZE,
    FIX_INDENT,
    UNFIX_INDENT,
    SEPARATOR,
    DEFAULT,
};

namespace text_box_markup
{
    constexpr int32_t MAX_PART = TEXT_BOX_TAG::PART_SIZE - 1;
    constexpr uint8_t STYLE_BOLD = 1, STYLE_ITALIC = 2, STYLE_FADED = 4;
    constexpr int16_t MAX_FONT_DELTA = 10;

    // Where a layout tag's parts lie, for the '<' at text[open].
    struct SPAN
    {
        int32_t open = -1, colon = -1, hash = -1, close = -1;
        // Past the '>', and past an absorbed "'s".
        int32_t next = -1;
    };

    // The tag at text[open] ('<') as the layout reads it. False when it is
    // incomplete: the '<' is then an ordinary character. In password mode
    // the shown text is as many '*'. A "'s" directly after the tag and
    // before a space or the end joins the shown text when that has at most
    // 253 characters. Each part is cut to 255 characters.
    // Once a tag is incomplete, so is every later one in the same text
    // (each search starts at or after the failed one's), which lets a
    // reader stop looking and stay linear on hostile text.
    bool parse_tag(const char* text, int32_t open, bool password, TEXT_BOX_TAG& tag, SPAN& span);

    // The cleaning pass's view of the tag at text[open]: the first ':',
    // then the first '#', then the first '>'. False when incomplete.
    bool find_first_tag(const char* text, int32_t open, SPAN& span);

    // Cleans a text in place: control characters go (a multi-line text
    // keeps LF and takes CR as LF), spaces at the start unless kept, at the
    // end when trimmed; with mark-up, complete fix_indent and unfix_indent
    // tags go and an incomplete tag ends the text. Null: nothing.
    void clean_text(char* text, bool multi_line, bool keep_leading_spaces, bool trim_trailing_spaces, bool markup);

    // Types are compared without regard to case.
    TEXT_BOX_TAG_KIND kind_of(const char* type);

    // A decimal ARGB colour; the low 32 bits of what strtoul reads.
    uint32_t colour_value(const char* value);
    // "bold", "italic", "faded" (exact case) to their bit; 0 otherwise.
    uint8_t style_bit(const char* value);
    // The low 8 bits of a decimal number.
    uint8_t style_value(const char* value);
    // A decimal number limited to -10 .. 10.
    int16_t font_delta(const char* value);
}
