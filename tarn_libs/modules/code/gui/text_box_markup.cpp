// Reading the text box's mark-up tags.
#include "tarn_libs/modules/code/gui/text_box_markup.h"

#include "tarn_libs/platform/code/tarn_utils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
    // Copies text[from, to) into part, cut to the part's size.
    void copy_part(char* part, const char* text, int32_t from, int32_t to)
    {
        // Counts bytes. At most 255 are copied, so with the terminator a part of PART_SIZE (256)
        // chars is exactly filled. An equal from and to give an empty string.
        int32_t length = to - from;
        if (length > text_box_markup::MAX_PART)
            length = text_box_markup::MAX_PART;
        if (length > 0)
            std::memcpy(part, text + from, static_cast<size_t>(length));
        part[length > 0 ? length : 0] = '\0';
    }

    // The offset returned counts from the start of text, not from where the search began, and is
    // -1 when nothing is found. from may point at the terminator but not past it.
    int32_t find(const char* text, int32_t from, char wanted)
    {
        const char* found = std::strchr(text + from, wanted);
        return found != nullptr ? static_cast<int32_t>(found - text) : -1;
    }
}

bool text_box_markup::parse_tag(const char* text, int32_t open, bool password, TEXT_BOX_TAG& tag, SPAN& span)
{
    // Cleared first, so a failed parse leaves only open set. tag is written only after all the
    // separators are found, so failure leaves it untouched.
    span = SPAN{};
    span.open = open;
    const int32_t first_colon = find(text, open + 1, ':');
    if (first_colon < 0)
        return false;
    // The last ':' before the next '>' (or the end of the text).
    const int32_t limit = find(text, first_colon + 1, '>');
    // In "<a:b:colour#5>" the first ':' is at 2 and the '>' at 13, so the scan settles on the ':'
    // at 4: shown is "a:b", type "colour", value "5". With a single ':' the first one stands.
    int32_t colon = first_colon;
    for (int32_t i = first_colon + 1; text[i] != '\0' && (limit < 0 || i < limit); ++i)
        if (text[i] == ':')
            colon = i;
    // Searched from the chosen ':' on, so a '#' inside the shown text does not split the tag.
    const int32_t hash = find(text, colon + 1, '#');
    if (hash < 0)
        return false;
    const int32_t close = find(text, hash + 1, '>');
    if (close < 0)
        return false;
    span.colon = colon;
    span.hash = hash;
    span.close = close;
    span.next = close + 1;

    if (password)
    {
        // One '*' per byte of the shown text, not per character; "<abc:t#v>" gives "***".
        int32_t length = colon - open - 1;
        if (length > MAX_PART)
            length = MAX_PART;
        std::memset(tag.shown, '*', static_cast<size_t>(length));
        tag.shown[length] = '\0';
    }
    else
        copy_part(tag.shown, text, open + 1, colon);
    copy_part(tag.type, text, colon + 1, hash);
    copy_part(tag.value, text, hash + 1, close);

    const char* after = text + close + 1;
    // The checks stop at the first mismatch, so nothing past the terminator is read. 253
    // characters plus "'s" make 255, which leaves room for the terminator. The space after the
    // "'s" is not consumed.
    if (after[0] == '\'' && after[1] == 's' && (after[2] == ' ' || after[2] == '\0') &&
        std::strlen(tag.shown) <= static_cast<size_t>(MAX_PART - 2))
    {
        std::strcat(tag.shown, "'s");
        span.next += 2;
    }
    return true;
}

// Unlike parse_tag, a failure here can leave colon or hash already set in span, so only the return
// value tells whether the tag is complete.
bool text_box_markup::find_first_tag(const char* text, int32_t open, SPAN& span)
{
    span = SPAN{};
    span.open = open;
    span.colon = find(text, open + 1, ':');
    if (span.colon < 0)
        return false;
    span.hash = find(text, span.colon + 1, '#');
    if (span.hash < 0)
        return false;
    span.close = find(text, span.hash + 1, '>');
    if (span.close < 0)
        return false;
    span.next = span.close + 1;
    return true;
}

// "colour" and "fg_colour" are two names for one kind. A type that matches no entry, the empty one
// included, is an OBJECT.
TEXT_BOX_TAG_KIND text_box_markup::kind_of(const char* type)
{
    static const struct
    {
        const char* name;
        TEXT_BOX_TAG_KIND kind;
    } built_in[] = {
        {"fg_colour", TEXT_BOX_TAG_KIND::FG_COLOUR},     {"colour", TEXT_BOX_TAG_KIND::FG_COLOUR},
        {"bg_colour", TEXT_BOX_TAG_KIND::BG_COLOUR},     {"style_on", TEXT_BOX_TAG_KIND::STYLE_ON},
        {"style_off", TEXT_BOX_TAG_KIND::STYLE_OFF},     {"style", TEXT_BOX_TAG_KIND::STYLE},
        {"font_x_size", TEXT_BOX_TAG_KIND::FONT_X_SIZE}, {"font_y_size", TEXT_BOX_TAG_KIND::FONT_Y_SIZE},
        {"fix_indent", TEXT_BOX_TAG_KIND::FIX_INDENT},   {"unfix_indent", TEXT_BOX_TAG_KIND::UNFIX_INDENT},
        {"separator", TEXT_BOX_TAG_KIND::SEPARATOR},     {"default", TEXT_BOX_TAG_KIND::DEFAULT},
    };
    for (const auto& entry : built_in)
        if (strcmpi(type, entry.name) == 0)
            return entry.kind;
    return TEXT_BOX_TAG_KIND::OBJECT;
}

// Text that does not start with a number reads as 0; "4278190080" gives 0xFF000000, opaque black.
uint32_t text_box_markup::colour_value(const char* value)
{
    return static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
}

uint8_t text_box_markup::style_bit(const char* value)
{
    if (std::strcmp(value, "bold") == 0)
        return STYLE_BOLD;
    if (std::strcmp(value, "italic") == 0)
        return STYLE_ITALIC;
    if (std::strcmp(value, "faded") == 0)
        return STYLE_FADED;
    return 0;
}

// Takes several style bits at once: "3" is bold and italic, and "257" wraps to 1.
uint8_t text_box_markup::style_value(const char* value)
{
    return static_cast<uint8_t>(std::strtol(value, nullptr, 10) & 0xFF);
}

int16_t text_box_markup::font_delta(const char* value)
{
    const long number = std::strtol(value, nullptr, 10);
    // Limited while still a long: "70000" becomes 10, where narrowing to 16 bits first would have
    // given 4464.
    if (number < -MAX_FONT_DELTA)
        return -MAX_FONT_DELTA;
    if (number > MAX_FONT_DELTA)
        return MAX_FONT_DELTA;
    return static_cast<int16_t>(number);
}

void text_box_markup::clean_text(char* target, bool multi_line, bool keep_leading_spaces, bool trim_trailing_spaces,
                                 bool markup)
{
    if (target == nullptr)
        return;
    // Control characters, and spaces at the start.
    char* out = target;
    // out never passes in, so the text can be rewritten in its own buffer.
    for (const char* in = target; *in != '\0'; ++in)
    {
        char c = *in;
        if (c >= 1 && c <= 31)
        {
            if (!multi_line || (c != '\n' && c != '\r'))
                continue;
            c = '\n';
        }
        // Tests what was written, not what was read, so a space behind a dropped control character
        // still counts as leading. A kept line feed ends the leading run.
        if (c == ' ' && out == target && !keep_leading_spaces)
            continue;
        *out++ = c;
    }
    *out = '\0';

    if (trim_trailing_spaces)
        while (out > target && out[-1] == ' ')
            *--out = '\0';

    if (!markup)
        return;
    // Indent tags never survive cleaning; an incomplete tag ends the text.
    for (int32_t at = 0; target[at] != '\0';)
    {
        if (target[at] != '<')
        {
            ++at;
            continue;
        }
        SPAN span;
        if (!find_first_tag(target, at, span))
        {
            target[at] = '\0';
            break;
        }
        char type[TEXT_BOX_TAG::PART_SIZE];
        // Cut to 255 so that the type and its terminator fit the buffer.
        const int32_t type_length = std::min<int32_t>(span.hash - span.colon - 1, MAX_PART);
        std::memcpy(type, target + span.colon + 1, static_cast<size_t>(type_length));
        type[type_length] = '\0';
        // The ranges overlap, hence memmove, and the + 1 carries the terminator along. at stays
        // put because the following text, perhaps another tag, has moved there.
        if (strcmpi(type, "fix_indent") == 0 || strcmpi(type, "unfix_indent") == 0)
            std::memmove(target + at, target + span.next, std::strlen(target + span.next) + 1);
        else
            at = span.next;
    }
}
