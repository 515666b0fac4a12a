// TEXT_BOX's mark-up in a drawn box: an object tag too wide for the rest
// of its line begins the next one, a background colour tag colours its
// words, a font size tag makes its row taller.
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/tests/gui/text_box_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    constexpr uint32_t LINK = 0xFF60A0FF;
    constexpr uint32_t GREEN = 0xFF00C000;

    // Answers a plain word in the link colour.
    WM_SCREEN_OBJECT* link_hook(TEXT_BOX&, char* prefix, TEXT_BOX_TAG&, char* word, COLOUR&, char, int16_t, int16_t,
                                uint8_t enabled, char window)
    {
        static int32_t cache = -1;
        WM_STYLE_SET style = *GUI_SKIN::get_style_set("TEXT_BOX_WORD", prefix, &cache);
        style.fg_colour = COLOUR(LINK);
        auto* link = new TEXT_BOX_WORD(0, 0, -1, -1, style, word, window);
        link->enabled = enabled;
        return link;
    }

    class TextBoxTags : public TEXT_BOX_TEST
    {
    protected:
        void SetUp() override
        {
            TEXT_BOX_TEST::SetUp();
            add_text_box_skin();
        }
        // Pixels in a rectangle of the back buffer that pass a test.
        template <class TEST>
        int count(int x1, int y1, int x2, int y2, TEST test) const
        {
            int found = 0;
            for (int py = y1; py <= y2; ++py)
                for (int px = x1; px <= x2; ++px)
                    found += test(pixel(px, py));
            return found;
        }
        // The rows of a rectangle that hold ink: pixels other than the box's
        // background.
        int ink_rows(int x1, int y1, int x2, int y2) const
        {
            int first = -1, last = -2;
            for (int py = y1; py <= y2; ++py)
                if (count(x1, py, x2, py, [](uint32_t p) { return p != BOX_BACKGROUND; }) != 0)
                {
                    first = first < 0 ? py : first;
                    last = py;
                }
            return last - first + 1;
        }
        static constexpr uint32_t BOX_BACKGROUND = 0xFF102030;
    };
}

// "abc " leaves 2 of 6 columns; the 4-column object does not fit them but
// fits a line: the line breaks before it, the space run before the break
// shrinks to nothing, and the break's end cell takes the tag's indexes and
// no caret.
TEST_F(TextBoxTags, AnObjectWiderThanTheRestOfItsLineBeginsTheNext)
{
    for (const bool hooked : {false, true})
    {
        SCOPED_TRACE(hooked ? "the hook's object" : "a plain word");
        TEXT_BOX::create_tag_object_callback = hooked ? link_hook : nullptr;
        TEXT_BOX* box = make_box("abc <wxyz:url#v>", TEXT_BOX::FLAG_MULTI_LINE, 6);
        pass();
        ASSERT_EQ(box->grid->row_count, 2);
        EXPECT_EQ(row_texts(*box, 0), "abc| ||");
        EXPECT_EQ(row_widths(*box, 0), "3,0");
        EXPECT_EQ(row_texts(*box, 1), "||");
        EXPECT_EQ(row_widths(*box, 1), "4");
        const TEXT_BOX_WORD* end = cell(*box, 2, 0);
        EXPECT_EQ(end->no_caret, 1);
        EXPECT_EQ(end->start_index, 4);
        EXPECT_EQ(end->end_index, 15);
        const TEXT_BOX_WORD* holder = cell(*box, 0, 1);
        EXPECT_EQ(holder->start_index, 4);
        EXPECT_EQ(holder->end_index, 15);
        WM_OBJECT_SNAPSHOT inside(&holder->children);
        ASSERT_EQ(inside.size(), 1u);
        EXPECT_STREQ(static_cast<TEXT_BOX_WORD*>(inside.at(0))->text, "wxyz");
        // Drawn on the second line: the link's ink below the first row only.
        const int top = box->y + GAP, left = box->x + GAP, right = box->x + box->width - 1;
        // The link's glyphs are smoothed: their inner pixels are bluish.
        auto bluish = [](uint32_t p) { return (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x80; };
        EXPECT_EQ(count(left, top, right, top + SIZE - 1, bluish), 0);
        EXPECT_EQ(count(left, top + SIZE, right, top + 2 * SIZE - 1, bluish) > 0, hooked);
        if (hooked)
            save_picture("text_box_object_on_next_line");
        area(0).remove_object(box, 1, 0);
    }
}

// A background colour tag paints behind its words until a tag with 0
// gives the style's own back; a font size tag draws its words larger. The
// rows keep the grid's row height: the grid lays every row at it.
TEST_F(TextBoxTags, BackgroundColourAndFontSizeTags)
{
    const std::string text =
        "<:bg_colour#" + std::to_string(GREEN) + ">on green<:bg_colour#0> own\ntall\n<:font_y_size#8>tall";
    TEXT_BOX* box = make_box(text.c_str(), TEXT_BOX::FLAG_MULTI_LINE, 20, 6);
    pass();
    save_picture("text_box_bg_and_size_tags");
    ASSERT_EQ(box->grid->row_count, 3);
    EXPECT_EQ(row_texts(*box, 0), "on| |green| |own||");
    for (int16_t column = 0; column < 3; ++column)
        EXPECT_EQ(cell(*box, column, 0)->style.bg_colour.argb, GREEN) << column;
    EXPECT_NE(cell(*box, 4, 0)->style.bg_colour.argb, GREEN) << "own";
    EXPECT_EQ(cell(*box, 0, 1)->style.font_y_sz, SIZE);
    EXPECT_EQ(cell(*box, 0, 2)->style.font_y_sz, SIZE + 8);
    EXPECT_EQ(box->grid->rows[2]->height, box->grid->rows[1]->height);
    // Drawn: green behind "on green" (8 columns), none behind "own"; the
    // larger "tall" has taller ink than the plain one above it.
    const int top = box->y + GAP, left = box->x + GAP, bottom = box->y + box->height - 1 - GAP;
    auto green = [](uint32_t p) { return p == GREEN; };
    EXPECT_GT(count(left, top, left + 8 * advance - 1, top + SIZE - 1, green), 8 * advance * SIZE / 2);
    EXPECT_EQ(count(left + 9 * advance, top, left + 12 * advance - 1, top + SIZE - 1, green), 0);
    const int plain_ink = ink_rows(left, top + SIZE, left + 4 * advance, top + 2 * SIZE - 1);
    const int large_ink = ink_rows(left, top + 2 * SIZE, left + 6 * advance, bottom);
    EXPECT_GT(plain_ink, 0);
    EXPECT_GT(large_ink, plain_ink);
}
