// The text box's mark-up reader: where a tag begins and ends, what its
// record holds, the values of the built-in types, and the cleaning of
// texts for the box.
#include "tarn_libs/modules/code/gui/text_box_markup.h"

#include <gtest/gtest.h>

#include <string>

namespace tbm = text_box_markup;

// The parser does not balance brackets. In the sample with two colons, `<a:b:url#x>`, the second
// colon ends the shown text, so `a:b` is shown and `url` is the type. A '>' counts as the close
// only once a colon and then a hash have been passed, which is why an early '>' can end up inside
// the shown text or the type.
TEST(TextBoxMarkup, TagsAreFoundByTheirLastColonAndFirstHashAndClose)
{
    struct CASE
    {
        // Each text starts with its tag at index 0, so `next` also equals the number of characters
        // the tag takes up, including a joined possessive.
        const char* text;
        bool complete;
        const char* shown;
        const char* type;
        const char* value;
        int32_t next;  // index after the tag
        const char* why;
    } const cases[] = {
        {"<a:b#c>", true, "a", "b", "c", 7, "plain"},
        {"<:colour#4294901760>Warning", true, "", "colour", "4294901760", 20, "empty shown text"},
        {"<a:b:url#x>", true, "a:b", "url", "x", 11, "two colons: the second one ends the shown text"},
        {"<a:b#c:d>", false, "", "", "", -1, "a colon in the value is taken as the tag's colon: no hash after it"},
        {"<a:b#c:d>x#y>", true, "a:b#c", "d>x", "y", 13, "... which may find a later hash and close"},
        {"<a:b#>", true, "a", "b", "", 6, "empty value"},
        {"<a:#v>", true, "a", "", "v", 6, "empty type"},
        {"<site:url#host/index.php?_m=kb&a=1>", true, "site", "url", "host/index.php?_m=kb&a=1", 35, "a link"},
        {"<a:b#c>'s more", true, "a's", "b", "c", 9, "possessive before a space joins the shown text"},
        {"<a:b#c>'s", true, "a's", "b", "c", 9, "possessive at the end"},
        {"<a:b#c>'sx", true, "a", "b", "c", 7, "'s followed by a letter stays"},
        {"<a:b#c>'", true, "a", "b", "c", 7, "a lone quote stays"},
        {"<a>b:c#d>", true, "a>b", "c", "d", 9, "the first colon may lie after a '>'"},
        {"<a:b>c#d>", true, "a", "b>c", "d", 9, "the hash may lie after the next '>'"},
        {"<abc", false, "", "", "", -1, "no colon"},
        {"<a:bc>", false, "", "", "", -1, "no hash"},
        {"<a:b#c", false, "", "", "", -1, "no close"},
        {"<", false, "", "", "", -1, "nothing after"},
    };
    for (const CASE& c : cases)
    {
        TEXT_BOX_TAG tag;
        tbm::SPAN span;
        // ASSERT stops the whole test at the first wrong result, because the fields read below
        // have no known content when parsing did not succeed.
        ASSERT_EQ(tbm::parse_tag(c.text, 0, false, tag, span), c.complete) << c.why;
        // Incomplete rows carry filler in the remaining columns; their -1 is never compared with
        // `span.next`.
        if (!c.complete)
            continue;
        EXPECT_STREQ(tag.shown, c.shown) << c.why;
        EXPECT_STREQ(tag.type, c.type) << c.why;
        EXPECT_STREQ(tag.value, c.value) << c.why;
        EXPECT_EQ(span.next, c.next) << c.why;
        // `close` stays on the '>' even when a possessive is joined. For `<a:b#c>'s` it is 6 while
        // `next` is 9, so `next` cannot be derived as `close` + 1.
        EXPECT_EQ(c.text[span.close], '>') << c.why;
    }

    // A tag further into a text.
    TEXT_BOX_TAG tag;
    tbm::SPAN span;
    // Positions count from the start of the text, not from the tag: '<' is at 3 and '>' at 9.
    ASSERT_TRUE(tbm::parse_tag("ab <x:y#z> c", 3, false, tag, span));
    EXPECT_EQ(span.open, 3);
    EXPECT_EQ(span.close, 9);
}

TEST(TextBoxMarkup, PasswordShowsStarsAndPartsAreCutAt255)
{
    TEXT_BOX_TAG tag;
    tbm::SPAN span;
    // With the third argument true, the shown text becomes one star per character, so the six
    // letters of `secret` give six stars.
    ASSERT_TRUE(tbm::parse_tag("<secret:url#v>", 0, true, tag, span));
    EXPECT_STREQ(tag.shown, "******");
    EXPECT_STREQ(tag.type, "url") << "only the shown text is hidden";

    const std::string long_part(400, 'x');
    // Each pass makes one part 400 characters long: the shown text, then the type, then the value.
    // The first pass also turns hiding on, so the cut is checked on stars too.
    for (int part = 0; part < 3; ++part)
    {
        std::string text = "<" + std::string(part == 0 ? long_part : "s") + ":" + (part == 1 ? long_part : "t") +
                           "#" + (part == 2 ? long_part : "v") + ">";
        ASSERT_TRUE(tbm::parse_tag(text.c_str(), 0, part == 0, tag, span));
        const char* field = part == 0 ? tag.shown : part == 1 ? tag.type : tag.value;
        EXPECT_EQ(std::string(field), std::string(255, part == 0 ? '*' : 'x')) << "part " << part;
        // Only the stored copy is cut. The scan still runs over all 400 characters, so the text
        // after the tag is picked up at the right place.
        EXPECT_EQ(span.next, static_cast<int32_t>(text.size()));
    }

    // The possessive joins only a shown text of at most 253 characters.
    for (const size_t length : {253u, 254u})
    {
        const std::string text = "<" + std::string(length, 'a') + ":url#v>'s";
        ASSERT_TRUE(tbm::parse_tag(text.c_str(), 0, false, tag, span));
        const bool joined = length <= 253;
        EXPECT_EQ(std::string(tag.shown).size(), joined ? length + 2 : length);
        // When the possessive is not joined it stays in the text, so `next` stops two characters
        // earlier, just after the '>'.
        EXPECT_EQ(span.next, static_cast<int32_t>(text.size()) - (joined ? 0 : 2));
    }
}

TEST(TextBoxMarkup, BuiltInTypesAndTheirValues)
{
    // Type names match as a whole and in any case, and `colour` is a second name for `fg_colour`.
    // A name that matches none, even an empty one or the near miss `colours`, gives OBJECT.
    struct KIND
    {
        const char* type;
        TEXT_BOX_TAG_KIND kind;
    } const kinds[] = {
        {"fg_colour", TEXT_BOX_TAG_KIND::FG_COLOUR}, {"COLOUR", TEXT_BOX_TAG_KIND::FG_COLOUR},
        {"Bg_Colour", TEXT_BOX_TAG_KIND::BG_COLOUR}, {"style_on", TEXT_BOX_TAG_KIND::STYLE_ON},
        {"style_off", TEXT_BOX_TAG_KIND::STYLE_OFF}, {"style", TEXT_BOX_TAG_KIND::STYLE},
        {"font_x_size", TEXT_BOX_TAG_KIND::FONT_X_SIZE}, {"FONT_Y_SIZE", TEXT_BOX_TAG_KIND::FONT_Y_SIZE},
        {"fix_indent", TEXT_BOX_TAG_KIND::FIX_INDENT}, {"unfix_indent", TEXT_BOX_TAG_KIND::UNFIX_INDENT},
        {"separator", TEXT_BOX_TAG_KIND::SEPARATOR}, {"default", TEXT_BOX_TAG_KIND::DEFAULT},
        {"url", TEXT_BOX_TAG_KIND::OBJECT}, {"callback", TEXT_BOX_TAG_KIND::OBJECT},
        {"", TEXT_BOX_TAG_KIND::OBJECT}, {"colours", TEXT_BOX_TAG_KIND::OBJECT},
    };
    for (const KIND& k : kinds)
        EXPECT_EQ(tbm::kind_of(k.type), k.kind) << k.type;

    struct COLOUR_CASE
    {
        const char* value;
        // Values are decimal. Reading stops at the first character that is not a digit, so
        // `4278190080x` still gives 0xFF000000, and text without leading digits gives 0.
        uint32_t argb;
    } const colours[] = {
        {"4294901760", 0xFFFF0000u}, {"0", 0}, {"", 0}, {"junk", 0}, {"4278190080x", 0xFF000000u},
        {"4294967296", sizeof(unsigned long) > 4 ? 0u : 0xFFFFFFFFu},  // the low 32 bits of what strtoul reads
    };
    for (const auto& c : colours)
        EXPECT_EQ(tbm::colour_value(c.value), c.argb) << c.value;

    // Each style has its own bit, so styles can be combined by adding: 3 below is bold and italic
    // together.
    EXPECT_EQ(tbm::style_bit("bold"), 1);
    EXPECT_EQ(tbm::style_bit("italic"), 2);
    EXPECT_EQ(tbm::style_bit("faded"), 4);
    EXPECT_EQ(tbm::style_bit("Bold"), 0) << "exact case";
    EXPECT_EQ(tbm::style_bit("underline"), 0);

    EXPECT_EQ(tbm::style_value("3"), 3);
    EXPECT_EQ(tbm::style_value("257"), 1) << "low 8 bits";
    EXPECT_EQ(tbm::style_value("-1"), 255);

    // Values are limited to -10 through 10. The limit has to be applied before narrowing to 16
    // bits: 99999999999 would otherwise wrap to -6145 and come out as -10.
    struct DELTA
    {
        const char* value;
        int16_t delta;
    } const deltas[] = {{"4", 4}, {"-4", -4}, {"10", 10}, {"11", 10}, {"-11", -10}, {"99999999999", 10}, {"x", 0}};
    for (const auto& d : deltas)
        EXPECT_EQ(tbm::font_delta(d.value), d.delta) << d.value;
}

TEST(TextBoxMarkup, CleaningForTheBox)
{
    struct CASE
    {
        const char* text;
        // The flags stand in the order in which `clean_text` takes them.
        bool multi_line, keep_leading, trim, markup;
        const char* left;
        const char* why;
    } const cases[] = {
        {"  a\tb\r\nc", true, false, false, true, "ab\n\nc", "multi-line keeps LF, CR becomes LF"},
        {"  a\tb\r\nc", false, false, false, true, "abc", "single-line drops every control character"},
        {"  a\tb\r\nc", true, true, false, true, "  ab\n\nc", "leading spaces kept"},
        {"\t \t a", false, false, false, true, "a", "spaces behind dropped controls still lead"},
        {"\n  a", true, false, false, true, "\n  a", "spaces after a leading LF stay"},
        {"a  ", false, false, false, true, "a  ", "trailing spaces stay unless trimmed"},
        {"a  ", false, false, true, true, "a", "trimmed"},
        {"   ", false, false, true, true, "", "only spaces"},
        {"a<:fix_indent#>b<:UnFix_Indent#1>c", false, false, false, true, "abc", "indent tags go, any case"},
        {"<:fix_indent#><:fix_indent#>x", false, false, false, true, "x", "one after another"},
        {"a<x:colour#255>b<y:url#v>", false, false, false, true, "a<x:colour#255>b<y:url#v>", "others stay"},
        {"ab<cd", false, false, false, true, "ab", "an incomplete tag ends the text"},
        {"a<b:c#d>e<f", false, false, false, true, "a<b:c#d>e", "after complete ones too"},
        {"ab<cd", false, false, false, false, "ab<cd", "no mark-up: '<' is a character"},
        {"", true, false, true, true, "", "empty"},
    };
    for (const CASE& c : cases)
    {
        // Cleaning works in place, so each row needs its own writable copy of the literal.
        std::string buffer = c.text;
        tbm::clean_text(buffer.data(), c.multi_line, c.keep_leading, c.trim, c.markup);
        // The string object keeps its old size after cleaning, so the result is compared as C text
        // up to the terminator.
        EXPECT_STREQ(buffer.c_str(), c.left) << c.why;
    }
    // A null text must be accepted. Nothing is compared here; the check is that the call returns.
    tbm::clean_text(nullptr, true, true, true, true);
}
