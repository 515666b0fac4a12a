// TEXT_BOX as an object: its construction rules, the properties that lay
// it out again, the hint of an overflowing single-line box, the shared
// substitutions and the word styles of the mark-up state.
#include "tarn_libs/modules/tests/gui/text_box_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
    // Gives the tests below a box skin on top of the shared fixture. Boxes on the stack are
    // checked straight after construction, while those from make_box are then driven through
    // setters, resizes or the cleaner. Checks read the box's public fields and its grid cells,
    // where a row is its word cells followed by one end cell. No pixels are compared, so layout
    // and state alone decide the results.
    class TextBox : public TEXT_BOX_TEST
    {
    protected:
        void SetUp() override
        {
            // The base set-up comes first and the skin is added to what it prepared, before a test
            // makes its box.
            TEXT_BOX_TEST::SetUp();
            add_text_box_skin();
        }
    };
}

TEST_F(TextBox, ConstructionRules)
{
    // 300 letters exceed both the 100 asked for below and the 256 used when no maximum is given.
    // The string must outlive the table, which keeps only its pointer.
    const std::string long_text(300, 'x');
    struct CASE
    {
        const char* text;
        int32_t max_length;
        int32_t flags;
        int32_t expected_max;
        uint8_t focus;
        const char* why;
    } const cases[] = {
        {"abc", 0, 1, 256, 0, "a maximum of 0 is 256"},
        {"abc", -5, 0, 256, 0, "a negative maximum is 256"},
        {"abc", 10, 0x201, 10, 0, "a maximum kept"},
        {long_text.c_str(), 100, 1, 300, 0, "a longer text raises the maximum"},
        {"abc", 0, 0x0B, 256, 1, "selectable: may take focus"},
        {"abc", 0, 0x4, 256, 1, "editable: may take focus"},
    };
    for (const CASE& c : cases)
    {
        TEXT_BOX box(0, 0, 399, 99, c.text, c.max_length, nullptr, c.flags, nullptr, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(box.max_text_length, c.expected_max) << c.why;
        EXPECT_EQ(box.allowed_focus, c.focus) << c.why;
        EXPECT_TRUE(box.kind_flags & 0x4000) << c.why;
        EXPECT_STREQ(box.text, c.text) << c.why;
        EXPECT_TRUE(box.get_valid()) << c.why;
        // A column counts cells, not letters: "abc" is one word in cell 0, so the end cell, and
        // the caret with it, is at column 1.
        EXPECT_EQ(box.cursor_column, (c.flags & TEXT_BOX::FLAG_EDITABLE) ? 1 : -1) << "the caret at the end when editable";
    }

    // set_flags never changes the focus decided at construction.
    TEXT_BOX plain(0, 0, 399, 99, "abc", 0, nullptr, 1, nullptr, nullptr, nullptr, nullptr, 0);
    // The box was built with flag 1 alone, so its focus was settled as 0. Code that makes a box
    // editable later cannot count on set_flags to let it take focus.
    plain.set_flags(1 | TEXT_BOX::FLAG_SELECTABLE | TEXT_BOX::FLAG_EDITABLE);
    EXPECT_EQ(plain.allowed_focus, 0);
}

TEST_F(TextBox, AutoSizeFitsTheTextUnlessTurnedOff)
{
    // Fitted: the widest line and all rows, plus the background's gaps.
    TEXT_BOX fitted(10, 10, -1, -1, "abc de\nfghijk", 0, nullptr, 1, nullptr, nullptr, nullptr, nullptr, 0);
    // Both lines are six characters wide, "abc de" counting its blank, hence six advances.
    EXPECT_EQ(fitted.width, 6 * advance + 2 * GAP);
    // The grid spreads spare pixels over its rows while the box is still
    // unsized, so the height is two rows' worth, give or take those.
    EXPECT_GE(fitted.height, 2 * SIZE + 2 * GAP);
    // The upper bound stays under three rows, so an extra empty row would fail here.
    EXPECT_LT(fitted.height, 3 * SIZE + 2 * GAP);
    EXPECT_EQ(fitted.auto_width, 0);
    EXPECT_EQ(fitted.auto_height, 0);
    ASSERT_TRUE(fitted.get_valid());
    EXPECT_EQ(fitted.background->width, fitted.width);

    // Without auto-size a negative corner is a size of 0: nothing laid out.
    TEXT_BOX none(0, 0, -1, -1, "abc", 0, nullptr, 1 | TEXT_BOX::FLAG_NO_AUTO_SIZE, nullptr, nullptr, nullptr,
                  nullptr, 0);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_FALSE(none.get_valid());
    // A box without a layout is neither at the top nor at the bottom, so a loop that scrolls until
    // the bottom is reached would not end on it.
    EXPECT_FALSE(none.get_scrolled_to_top());
    EXPECT_FALSE(none.get_scrolled_to_bottom());
    EXPECT_EQ(none.get_scroll_position(), 0);
    EXPECT_FALSE(none.get_scrolling());
}

TEST_F(TextBox, SetTextLaysOutAgainOnlyWhenNeededOrForced)
{
    TEXT_BOX* box = make_box("one two", 1, 20);
    // A mark on the first cell survives only while no new layout is made
    // (a new cell may reuse the old one's memory, so pointers cannot tell).
    cell(*box, 0, 0)->no_caret = 7;
    // The mark 7 is neither of the values 0 and 1 the layout gives no_caret in these tests, so
    // finding it again means the cell was left alone.
    box->set_text("one two", 0);
    EXPECT_EQ(cell(*box, 0, 0)->no_caret, 7) << "the same text again: no new layout";
    box->set_text("one two", 1);
    EXPECT_EQ(cell(*box, 0, 0)->no_caret, 0) << "forced: laid out again";
    // Null counts as an empty text, and even that is laid out: one row holding just its end cell,
    // which row_texts gives as "|".
    box->set_text(nullptr, 0);
    EXPECT_STREQ(box->text, "");
    EXPECT_EQ(row_texts(*box, 0), "|");

    box->set_text(std::string(300, 'y').c_str(), 0);
    EXPECT_EQ(box->max_text_length, 300);
    // 3 is below the 300 letters now held, so the maximum stops at 300. The shorter "ab" has to be
    // set first before the same call can bring it down to 3.
    box->set_max_text_length(3);
    EXPECT_EQ(box->max_text_length, 300) << "never below the text's length";
    box->set_text("ab", 0);
    box->set_max_text_length(3);
    EXPECT_EQ(box->max_text_length, 3);
}

TEST_F(TextBox, EditableBoxPutsTheCaretAtTheEnd)
{
    TEXT_BOX* box = make_box("ab\ncd", 1 | TEXT_BOX::FLAG_EDITABLE, 20);
    EXPECT_EQ(box->cursor_row, 1);
    // Row 1 holds "cd" in cell 0 and the end cell in cell 1; cursor_x is then the offset inside
    // that end cell, 0.
    EXPECT_EQ(box->cursor_column, 1) << "the end cell of the last row";
    EXPECT_EQ(box->cursor_x, 0);
    TEXT_BOX* shown = make_box("ab", 1, 20);
    EXPECT_EQ(shown->cursor_row, -1) << "not editable: no caret";
}

TEST_F(TextBox, CleaningFollowsTheBoxFlags)
{
    // The boxes are empty because only their flags matter here; the strings to clean are passed in
    // separately.
    TEXT_BOX* multi = make_box("", 1, 20);
    TEXT_BOX* single = make_box("", TEXT_BOX::FLAG_KEEP_LEADING_SPACE | TEXT_BOX::FLAG_TRIM_TRAILING_SPACES, 20);
    TEXT_BOX* raw = make_box("", TEXT_BOX::FLAG_NO_MARKUP, 20);
    struct CASE
    {
        TEXT_BOX* box;
        const char* text;
        const char* left;
    } const cases[] = {
        {multi, "  a\tb\r\nc", "ab\n\nc"},
        {single, "  a\tb\r\nc  ", "  abc"},
        {multi, "x<:FIX_INDENT#>y<z", "xy"},
        {raw, "x<:fix_indent#>y<z", "x<:fix_indent#>y<z"},
    };
    for (const CASE& c : cases)
    {
        // Cleaning edits the characters in place, so it needs a writable copy and not the table's
        // literal.
        std::string buffer = c.text;
        c.box->remove_invalid_chars(buffer.data());
        EXPECT_STREQ(buffer.c_str(), c.left) << c.text;
    }
    multi->remove_invalid_chars(nullptr);
}

TEST_F(TextBox, SubstitutionsAreKeyedByTheirFromText)
{
    // The array is static, shared by all boxes, so entries left by another test would upset the
    // counts. It is emptied again at the end for the same reason.
    TEXT_BOX::substitution_array.clear();
    TEXT_BOX_SUBSTITUTION first, second, other;
    std::strcpy(first.from_text, "teh");
    std::strcpy(first.to_text, "the");
    std::strcpy(second.from_text, "teh");
    std::strcpy(second.to_text, "THE");
    std::strcpy(other.from_text, "adn");
    std::strcpy(other.to_text, "and");
    TEXT_BOX::add_substitution(first);
    TEXT_BOX::add_substitution(other);
    TEXT_BOX::add_substitution(second);
    ASSERT_EQ(TEXT_BOX::substitution_array.count, 2) << "the same from_text replaces";
    // The replacement keeps the old entry's place: "teh" is still at index 0 although "adn" was
    // added in between.
    EXPECT_STREQ(static_cast<TEXT_BOX_SUBSTITUTION*>(TEXT_BOX::substitution_array[0])->to_text, "THE");

    // The entry held now has "THE" and first has "the", yet it is removed: only from_text is
    // compared.
    TEXT_BOX::delete_substitution(first);
    ASSERT_EQ(TEXT_BOX::substitution_array.count, 1);
    EXPECT_STREQ(static_cast<TEXT_BOX_SUBSTITUTION*>(TEXT_BOX::substitution_array[0])->from_text, "adn");
    TEXT_BOX::delete_substitution(first);
    EXPECT_EQ(TEXT_BOX::substitution_array.count, 1) << "deleting a missing entry does nothing";
    TEXT_BOX::substitution_array.clear();
}

TEST_F(TextBox, OverflowingSingleLineTextBecomesTheHintOnce)
{
    // The caller's text keeps its mark-up: the hint strips a copy.
    char caller[] = "a <long:url#v> text that cannot fit";
    TEXT_BOX* box = make_box(caller, 0, 8, 1);
    EXPECT_EQ(box->get_hint_text(), nullptr) << "no hint before the first resize";
    // The stripped text has 27 characters, so it still overflows at ten advances. The overflow
    // test runs in resize, not in the constructor.
    box->resize(static_cast<int16_t>(10 * advance), box->height, 0);
    ASSERT_NE(box->get_hint_text(), nullptr);
    EXPECT_STREQ(box->get_hint_text(), "a long text that cannot fit");
    EXPECT_STREQ(box->text, caller);
    EXPECT_EQ(box->overflow_tested, 1);

    // Later resizes do not test again.
    box->set_hint_text(nullptr);
    box->resize(static_cast<int16_t>(12 * advance), box->height, 0);
    EXPECT_EQ(box->get_hint_text(), nullptr);

    // A text that fits gets no hint; a multi-line box is never tested.
    TEXT_BOX* fits = make_box("short", 0, 40, 1);
    fits->resize(static_cast<int16_t>(30 * advance), fits->height, 0);
    EXPECT_EQ(fits->get_hint_text(), nullptr);
    TEXT_BOX* multi = make_box("a text that cannot fit", 1, 4, 6);
    // 22 characters do not fit five advances on one line, so only the multi-line flag can account
    // for the missing hint.
    multi->resize(static_cast<int16_t>(5 * advance), multi->height, 0);
    EXPECT_EQ(multi->get_hint_text(), nullptr);

    // Set directly, from a literal: stripped, nothing written to it.
    box->set_hint_text("see <the site:url#x>");
    EXPECT_STREQ(box->get_hint_text(), "see the site");
}

TEST_F(TextBox, WordStylesFollowTheMarkUpState)
{
    TEXT_BOX* box = make_box("", 1, 20);
    // A tag colour of 0 means none is set. The style is a set of bits, 1 for bold, 2 for italic
    // and 4 for faded, so 5 is faded bold.
    struct CASE
    {
        uint32_t fg, bg;
        char style;
        int16_t dx, dy;
        uint32_t want_fg, want_bg;
        int16_t want_x, want_y;
        const char* why;
    } const cases[] = {
        {0, 0, 0, 0, 0, 0xFFFFFFFF, 0, SIZE, SIZE, "plain: the style's own colours"},
        {0, 0, 1, 0, 0, 0xFFFFE040, 0, SIZE, SIZE, "bold"},
        {0, 0, 2, 0, 0, 0xFF80FFFF, 0, SIZE, SIZE, "italic"},
        {0, 0, 3, 0, 0, 0xFFFF80FF, 0, SIZE, SIZE, "bold italic"},
        {0xFFFF0000, 0xFF00FF00, 0, 0, 0, 0xFFFF0000, 0xFF00FF00, SIZE, SIZE, "tag colours replace"},
        {0, 0, 4, 0, 0, 0x7FFFFFFF, 0, SIZE, SIZE, "faded halves the alpha"},
        {0xFFFF0000, 0, 5, 0, 0, 0x7FFF0000, 0, SIZE, SIZE, "faded bold with a tag colour"},
        {0, 0, 0, 3, -2, 0xFFFFFFFF, 0, SIZE + 3, SIZE - 2, "font deltas"},
    };
    for (const CASE& c : cases)
    {
        COLOUR fg(c.fg), bg(c.bg);
        WM_STYLE_SET out;
        box->set_style_set(fg, bg, c.style, c.dx, c.dy, out);
        EXPECT_EQ(out.fg_colour.argb, c.want_fg) << c.why;
        EXPECT_EQ(out.bg_colour.argb, c.want_bg) << c.why;
        EXPECT_EQ(out.font_x_sz, c.want_x) << c.why;
        EXPECT_EQ(out.font_y_sz, c.want_y) << c.why;
    }
    // A style with default sizes adds the delta to the font manager's.
    add_style("FRAME_TEXT_BOX_WORD", [](WM_STYLE_SET& s) { s.font_x_sz = s.font_y_sz = -1; });
    TEXT_BOX framed(0, 0, 99, 99, "", 0, nullptr, 1, "FRAME", nullptr, nullptr, nullptr, 0);
    COLOUR none;
    WM_STYLE_SET out;
    framed.set_style_set(none, none, 0, 2, 0, out);
    EXPECT_EQ(out.font_x_sz, fonts->default_x_size + 2);
    EXPECT_EQ(out.font_y_sz, -1) << "no delta: left as it is";
}
