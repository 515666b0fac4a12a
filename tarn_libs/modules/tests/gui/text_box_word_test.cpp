// TEXT_BOX_WORD: its size from the text, partial widths, cutting, and the
// pixels of background, selection, text and caret.
#include "tarn_libs/modules/code/gui/text_box_word.h"
#include "tarn_libs/modules/tests/gui/text_box_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    class TextBoxWord : public TEXT_BOX_TEST
    {
    protected:
        // Placed on the page, so the window manager draws it.
        TEXT_BOX_WORD* place(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const WM_STYLE_SET& style,
                             const char* text)
        {
            auto* word = new TEXT_BOX_WORD(x1, y1, x2, y2, style, text, 0);
            area(0).add_object(word, 0);
            return word;
        }
    };
}

TEST_F(TextBoxWord, SizeComesFromTheTextAndTheGapsUnlessGiven)
{
    WM_STYLE_SET style;
    plain_style(style, 3);
    // FreeMono's accented capitals rise a row above the text at SIZE: the
    // fitted cell holds them.
    const int rise = fonts->get_top_overshoot(0, SIZE, SIZE);
    ASSERT_EQ(rise, 1);
    struct CASE
    {
        int16_t x2, y2;
        const char* text;
        int width, height;
        const char* why;
    } const cases[] = {
        {-1, -1, "abcde", 5 * advance, SIZE + rise + 6, "fitted: text width, font height and rise, both gaps"},
        {-1, -1, "", 0, SIZE + rise + 6, "an empty text is 0 wide"},
        {-1, -1, nullptr, 0, SIZE + rise + 6, "null is the empty text"},
        {39, 29, "abcde", 30, 20, "given corners are inclusive"},
        {-1, 14, "ab", 2 * advance, 5, "each side on its own"},
    };
    for (const CASE& c : cases)
    {
        TEXT_BOX_WORD word(10, 10, c.x2, c.y2, style, c.text, 0);
        EXPECT_EQ(word.width, c.width) << c.why;
        EXPECT_EQ(word.height, c.height) << c.why;
        EXPECT_STREQ(word.text, c.text != nullptr ? c.text : "") << c.why;
        EXPECT_EQ(word.start_index, -1);
        EXPECT_EQ(word.caret_x, -1);
        EXPECT_EQ(word.selection_start_x, -1);
        EXPECT_EQ(word.enabled, 1);
    }

    // Negative font values mean the font manager's defaults.
    style.font = -1;
    style.font_x_sz = style.font_y_sz = -1;
    fonts->default_x_size = fonts->default_y_size = 24;
    const int big = fonts->get_string_width(0, 24, 24, "M", -1, 0);
    TEXT_BOX_WORD defaulted(0, 0, -1, -1, style, "MMM", 0);
    EXPECT_EQ(defaulted.width, 3 * big);
    EXPECT_EQ(defaulted.height, 24 + fonts->get_top_overshoot(0, 24, 24) + 6);
}

TEST_F(TextBoxWord, PartialWidthsAndCuttingStayInsideTheText)
{
    WM_STYLE_SET style;
    plain_style(style);
    TEXT_BOX_WORD word(0, 0, -1, -1, style, "abcde", 0);
    struct CASE
    {
        int32_t count;
        int32_t width;
    } const widths[] = {{-1, 0}, {0, 0}, {1, advance}, {3, 3 * advance}, {5, 5 * advance}, {6, 0}, {1000, 0}};
    for (const auto& c : widths)
        EXPECT_EQ(word.get_text_width(c.count), c.width) << "count " << c.count;
    EXPECT_STREQ(word.text, "abcde") << "measuring leaves the text whole";

    struct CUT
    {
        int32_t length;
        const char* left;
    } const cuts[] = {{-1, "abcde"}, {6, "abcde"}, {5, "abcde"}, {3, "abc"}, {0, ""}};
    for (const auto& c : cuts)
    {
        word.set_text("abcde");
        word.truncate_text(c.length);
        EXPECT_STREQ(word.text, c.left) << "length " << c.length;
    }

    word.set_text("x");
    word.append_text(nullptr);
    word.append_text("yz");
    EXPECT_STREQ(word.text, "xyz");
    EXPECT_EQ(word.width, 5 * advance) << "the size stays until the box resizes the cell";
    word.set_text(nullptr);
    EXPECT_STREQ(word.text, "");
}

TEST_F(TextBoxWord, SelectionFillsOnlyItsColumnsAndTheRestKeepsThePage)
{
    constexpr uint32_t PAGE = 0xFF204060, BG = 0xFF00A000, HIGHLIGHT = 0xFFC00000;
    WM_STYLE_SET style;
    plain_style(style);
    style.bg_colour = COLOUR(BG);
    style.highlight_colour = COLOUR(HIGHLIGHT);
    // Spaces: no ink, so every pixel is background or selection.
    TEXT_BOX_WORD* plain = place(100, 100, 139, 119, style, "    ");
    TEXT_BOX_WORD* selected = place(100, 200, 139, 219, style, "    ");
    selected->selection_start_x = 3;
    selected->selection_end_x = 10;
    pass();
    save_picture("text_box_word_selection");

    struct PROBE_AT
    {
        int x, y;
        uint32_t colour;
        const char* why;
    } const probes[] = {
        {100, 100, BG, "unselected: the whole cell in bg"},
        {139, 119, BG, "unselected: its last pixel"},
        {140, 110, PAGE, "nothing outside the cell"},
        {102, 210, PAGE, "left of the selection: not filled"},
        {103, 200, HIGHLIGHT, "first selected column, top"},
        {110, 219, HIGHLIGHT, "last selected column, bottom"},
        {111, 210, PAGE, "right of the selection: not filled"},
        {139, 210, PAGE, "the cell's end: not filled"},
    };
    for (const auto& p : probes)
        EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.why << " at " << p.x << "," << p.y;
    (void)plain;
}

TEST_F(TextBoxWord, CaretIsOnePixelOfTextColourBetweenTheGaps)
{
    constexpr uint32_t BG = 0xFF000000, FG = 0xFFFFFF00;
    WM_STYLE_SET style;
    plain_style(style, 4);
    style.bg_colour = COLOUR(BG);
    style.fg_colour = COLOUR(FG);
    TEXT_BOX_WORD* word = place(100, 100, 149, 100 + SIZE + 8 + 10 - 1, style, " ");
    word->caret_x = 7;
    pass();
    // Height SIZE + 18, gaps 4 and 4: the text starts 4 + (10 / 2) down.
    const int top = 100 + 4 + 5;
    EXPECT_EQ(pixel(107, top), FG);
    EXPECT_EQ(pixel(107, top + SIZE - 1), FG);
    EXPECT_EQ(pixel(107, top - 1), BG) << "not above the text";
    EXPECT_EQ(pixel(107, top + SIZE), BG) << "not below it";
    EXPECT_EQ(pixel(106, top + 3), BG) << "one pixel wide";
    EXPECT_EQ(pixel(108, top + 3), BG);

    // A transparent text colour draws no caret instead of ending the program.
    style.fg_colour = COLOUR(0x00FFFFFF);
    TEXT_BOX_WORD* clear = place(200, 100, 249, 130, style, " ");
    clear->caret_x = 3;
    pass();
    EXPECT_EQ(pixel(203, 115), BG);
}

TEST_F(TextBoxWord, DisabledDrawsNoCaretNoSelectionAndQuarterAlphaText)
{
    constexpr uint32_t BG = 0xFF000000, HIGHLIGHT = 0xFFC00000;
    WM_STYLE_SET style;
    plain_style(style);
    style.bg_colour = COLOUR(BG);
    style.fg_colour = COLOUR(0xFFFFFFFF);
    style.highlight_colour = COLOUR(HIGHLIGHT);
    TEXT_BOX_WORD* on = place(100, 100, -1, -1, style, "MMMM");
    TEXT_BOX_WORD* off = place(100, 200, -1, -1, style, "MMMM");
    for (TEXT_BOX_WORD* word : {on, off})
    {
        word->caret_x = 1;
        word->selection_start_x = 0;
        word->selection_end_x = 2;
    }
    off->enabled = 0;
    pass();
    save_picture("text_box_word_disabled");

    // Enabled: the selection and caret are there.
    EXPECT_EQ(pixel(100, 100), HIGHLIGHT);
    EXPECT_NE(pixel(101, 104), pixel(101 + 2 * advance, 104)) << "caret column differs from a plain one";

    // Disabled: bg all over the cell's first columns, no caret, and the
    // brightest text pixel at about a quarter of white over black.
    EXPECT_EQ(pixel(100, 200), BG);
    EXPECT_EQ(pixel(101, 201), BG) << "no caret on its top row";
    uint32_t brightest = 0;
    for (int py = 200; py < 200 + off->height; ++py)
        for (int px = 100; px < 100 + off->width; ++px)
            brightest = std::max(brightest, pixel(px, py) & 0xFF);
    EXPECT_GT(brightest, 0x20u) << "the text is drawn";
    EXPECT_LE(brightest, 0x40u) << "at a quarter of its alpha";
}

TEST_F(TextBoxWord, ProportionalFontMeasuresEachPrefix)
{
    fonts->free_font(0);
    ASSERT_EQ(load_font_file(*fonts, FREE_SANS, 0), 0);
    WM_STYLE_SET style;
    plain_style(style);
    TEXT_BOX_WORD word(0, 0, -1, -1, style, "Wil", 0);
    const int w = fonts->get_string_width(0, SIZE, SIZE, "W", -1, 0);
    const int wi = fonts->get_string_width(0, SIZE, SIZE, "Wi", -1, 0);
    EXPECT_EQ(word.get_text_width(1), w);
    EXPECT_EQ(word.get_text_width(2), wi);
    EXPECT_EQ(word.get_text_width(3), word.width);
    EXPECT_GT(w, wi - w) << "W is wider than i in a proportional font";
}

// Slanted text in a real box: a word's ink is drawn whole past its own
// cell, into the space cell beside it, on both sides (the top right of a
// last "l" or "t", the bottom left of a first "j"), and the box's own
// body still cuts a word that runs past it. The layout is the advances'
// alone, as before.
TEST_F(TextBoxWord, SlantedLettersAreDrawnWholePastTheirCellsInsideTheBox)
{
    static constexpr const char* OBLIQUE = "/usr/share/fonts/opentype/freefont/FreeSansOblique.otf";
    ASSERT_EQ(load_font_file(*fonts, OBLIQUE, 1), 1);
    add_text_box_skin();
    int32_t italic_index = -1;
    WM_STYLE_SET* italic = GUI_SKIN::get_style_set("TEXT_BOX_WORD_ITALIC", nullptr, &italic_index);
    ASSERT_NE(italic, nullptr);
    italic->font = 1;
    constexpr uint32_t BOX = 0xFF102030, PAGE = 0xFF204060;

    // Wide enough for both words on one line.
    TEXT_BOX* box = make_box("<:style_on#italic>tell jet", TEXT_BOX::FLAG_MULTI_LINE, 20, 2);
    pass();
    save_picture("text_box_slanted_words");
    ASSERT_EQ(row_texts(*box, 0), "tell| |jet||");
    const TEXT_BOX_WORD& tell = *cell(*box, 0, 0);
    const TEXT_BOX_WORD& space = *cell(*box, 1, 0);
    const TEXT_BOX_WORD& jet = *cell(*box, 2, 0);
    EXPECT_EQ(tell.width, fonts->get_string_width(1, SIZE, SIZE, "tell", -1, 0)) << "cells are their advances";
    EXPECT_EQ(space.x, tell.x + tell.width);
    EXPECT_EQ(jet.x, space.x + space.width);

    // The text's ink in the columns beside a cell, over the cell's rows.
    auto ink_in = [&](int x1, int x2, const TEXT_BOX_WORD& word) {
        int found = 0;
        for (int py = word.y; py < word.y + word.height; ++py)
            for (int px = x1; px <= x2; ++px)
                found += pixel(px, py) != BOX;
        return found;
    };
    const struct
    {
        const char* why;
        int x1, x2;
        const TEXT_BOX_WORD& word;
    } beside[] = {
        {"the last \"l\" of \"tell\" past its cell's right edge", tell.x + tell.width, tell.x + tell.width + 2, tell},
        {"the first \"j\" of \"jet\" past its cell's left edge", jet.x - 2, jet.x - 1, jet},
        {"the last \"t\" of \"jet\" past its cell's right edge", jet.x + jet.width, jet.x + jet.width + 2, jet},
    };
    for (const auto& b : beside)
        EXPECT_GT(ink_in(b.x1, b.x2, b.word), 0) << b.why;

    // A single line narrower than its text: the words beyond the body are
    // cut by the box, slanted or not.
    area(0).remove_object(box, 1, 0);
    pass();
    TEXT_BOX* narrow = make_box("<:style_on#italic>tell tell tell tell tell tell", 0, 8, 1);
    pass();
    save_picture("text_box_slanted_words_cut_by_the_box");
    const int body_right = narrow->grid->x + narrow->grid->width - 1;
    const int box_right = narrow->x + narrow->width - 1;
    ASSERT_LT(body_right, box_right);
    int outside = 0;
    for (int py = narrow->y; py < narrow->y + narrow->height; ++py)
    {
        for (int px = body_right + 1; px <= box_right; ++px)
            outside += pixel(px, py) != BOX;
        for (int px = box_right + 1; px <= box_right + 4; ++px)
            outside += pixel(px, py) != PAGE;
    }
    EXPECT_EQ(outside, 0) << "ink right of the box's body, at " << body_right;
}
