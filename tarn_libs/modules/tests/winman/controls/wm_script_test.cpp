// The text label: sizing, drawing, the hint it gives itself when its text
// is cut short, recolouring, flashing; and the hint protocol every control
// follows: the delay on the test clock across its wrap, dismissal,
// placement and the hand-over to the next control.
#include "tarn_libs/modules/tests/winman/controls/wm_control_fixture.h"

namespace
{
    using Label = CONTROL_TEST;

    // The page's colour beside a label shows that nothing was drawn past its rectangle.
    constexpr uint32_t BACKGROUND = 0xFF204060;  // the page's
    // Has to agree with the background that plain_style() sets: the ink searches take it as the
    // colour to ignore, and with another value the whole label would count as text.
    constexpr uint32_t FILL = 0xFF000080;        // plain_style's

    // A skin folder with a three-across box "strip" (middle 24 high) and a
    // nine-slice box "panel", and style sets on them.
    struct SKIN
    {
        // Declared in the helper so that the slice files exist for as long as a test keeps its
        // SKIN object.
        skin_fixture::SKIN_FOLDER folder;
        // The name endings decide the kind of box: left, mid and right make a row of three, and
        // the nine "top_left" to "bottom_right" make a grid with 6 x 6 corners. They are written
        // here so that style() can load either by its base name.
        SKIN()
        {
            folder.write("strip_left", 4, 24, 0xFF808080);
            folder.write("strip_mid", 8, 24, 0xFF808080);
            folder.write("strip_right", 4, 24, 0xFF808080);
            for (const char* part : {"top_left", "top_mid", "top_right", "mid_left", "mid_mid", "mid_right",
                                     "bottom_left", "bottom_mid", "bottom_right"})
                folder.write((std::string("panel_") + part).c_str(), 6, 6, 0xFF808080);
        }
        // Points a style at one of the two boxes and loads it. Folder and name come before the
        // load, which looks the slices up by them; the label is built afterwards from the finished
        // style.
        void style(WM_STYLE_SET& style, const char* name)
        {
            style.set_image_path(folder.relative);
            style.set_image_base_string(name);
            style.load_runtime_image_cache();
        }
    };

    // A corner of -1 asks the label to work out that side itself, from the text and the gaps or
    // from the box; a corner that is given wins over both.
    TEST_F(Label, SizeFromTextGapsFontAndBox)
    {
        SKIN skin;
        struct CASE
        {
            const char* why;
            const char* text;
            // The label starts at 10, 10 and corners are inclusive: x2 = 109 gives 109 - 10 + 1 =
            // 100, y2 = 39 gives 30, and x2 = 59 gives 50.
            int16_t x2, y2;
            int16_t font_size;  // -1: the font manager's default (18)
            int16_t gap;        // all four; -1 counts 0
            const char* box;    // style image, or null
            // Worked by hand from the row: gaps of 3 on both sides make 6, and four characters add
            // 4 x advance. For "strip" the height is the 24 of the middle slice and the gaps and
            // font do not count, while "panel" can stretch and keeps gaps plus font.
            int16_t width, height;
        } cases[] = {
            {"empty text: the gaps alone", "", -1, -1, SIZE, 3, nullptr, 6, 3 + 3 + SIZE},
            {"text width plus gaps", "abcd", -1, -1, SIZE, 3, nullptr, static_cast<int16_t>(6 + 4 * advance),
             3 + 3 + SIZE},
            {"given corners", "abcd", 109, 39, SIZE, 3, nullptr, 100, 30},
            {"defaults: font size 18, gaps 0", "ab", -1, -1, -1, -1, nullptr,
             static_cast<int16_t>(fonts->get_string_width(0, 18, 18, "ab", -1, 0)), 18},
            {"three across: the middle piece's height", "ab", 59, -1, SIZE, 3, "strip", 50, 24},
            {"nine slices: gaps and font", "ab", 59, -1, SIZE, 3, "panel", 50, 3 + 3 + SIZE},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            WM_STYLE_SET style;
            plain_style(style, c.gap);
            // Overrides the size plain_style() set, so that the row with -1 reaches the font
            // manager's default.
            style.font_x_sz = style.font_y_sz = c.font_size;
            if (c.box)
                skin.style(style, c.box);
            // A local object that is not put into an area: the size is settled by the constructor,
            // so no pass is needed.
            WM_SCRIPT label(10, 10, c.x2, c.y2, style, c.text, 0);
            EXPECT_EQ(label.width, c.width);
            EXPECT_EQ(label.height, c.height);
            EXPECT_EQ(label.kind_flags & WM_SCREEN_OBJECT::KIND_SCRIPT, WM_SCREEN_OBJECT::KIND_SCRIPT);
            EXPECT_EQ(label.can_have_focus(), 0);
            // Lets go of the box images while the style they came from still exists.
            label.clear_images();
        }
    }

    TEST_F(Label, TextStartsWhereTheAlignmentPutsIt)
    {
        struct CASE
        {
            const char* why;
            uint32_t flags;
            // For the centred text the gaps of 5 leave 190 of the 200 columns, and half of what
            // three advances do not use goes to the left.
            int expected_left;  // the text cell's left edge
        } cases[] = {
            {"left at the left gap", WM_STYLE_SET::LEFT_JUSTIFY_TEXT, 100 + 5},
            // The cell ends one pixel inside the right gap, and the platform
            // puts right-justified text at the cell's last column - width.
            {"right", WM_STYLE_SET::RIGHT_JUSTIFY_TEXT, 100 + 200 - 5 - 3 * advance - 1 - 1},
            {"centred", 0, 100 + 5 + (200 - 10 - 3 * advance) / 2},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            WM_STYLE_SET style;
            plain_style(style, 5);
            style.flags |= c.flags;
            // The corners 100, 100 and 299, 129 make 200 x 30, which leaves ample room for three
            // letters; that is also why no hint may appear.
            auto* label = new WM_SCRIPT(100, 100, 299, 129, style, "MMM", 0);
            area(0).add_object(label, 0);
            pass();
            EXPECT_EQ(pixel(100, 100), FILL) << "the fill covers the rectangle";
            EXPECT_EQ(pixel(299, 129), FILL);
            EXPECT_EQ(pixel(300, 130), BACKGROUND) << "and nothing beyond";
            const INK text = ink(100, 100, 299, 129, FILL);
            // The edges below mean something only if some ink was found, so the test stops here
            // when there is none.
            ASSERT_TRUE(text.any());
            // A glyph's ink lies inside its cell: the first M's within one
            // advance of the cell's start, the last M's before its end.
            EXPECT_GE(text.left, c.expected_left);
            EXPECT_LT(text.left, c.expected_left + advance);
            EXPECT_LT(text.right, c.expected_left + 3 * advance);
            EXPECT_EQ(label->get_hint_text(), nullptr) << "the text fits";
            save_picture(c.flags == 0 ? "label_centred" : c.flags == WM_STYLE_SET::LEFT_JUSTIFY_TEXT
                                                              ? "label_left"
                                                              : "label_right");
            // Removed and passed once more, so the next alignment starts on an empty page and not
            // on top of this label.
            area(0).remove_object(label, 1, 0);
            pass();
        }
    }

    TEST_F(Label, IconSitsInTheLeftGapAndAttachedIconsMoveTheText)
    {
        WM_STYLE_SET style;
        plain_style(style, 2);
        // Wider than the 8-pixel icon, so there is room to see where in the gap it is centred.
        style.border_left_gap = 20;
        style.flags |= WM_STYLE_SET::ICON_LEFT | WM_STYLE_SET::LEFT_JUSTIFY_TEXT;
        auto* label = new WM_SCRIPT(50, 50, 249, 79, style, "abc", 0);
        // The icon is put straight into the caption before the label joins the area, so the first
        // pass already draws it.
        label->caption.icon.reset(8, 8);
        label->caption.icon.clear(COLOUR(0xFFFF0000), 1);
        area(0).add_object(label, 0);
        pass();
        // Cell x 50..70 (the left gap), the label's height: 8 x 8 centred.
        const int ix = 50 + (20 - 8) / 2, iy = 50 + (29 - 8) / 2;
        skin_fixture::expect_probes(*back, {{ix, iy, 0xFFFF0000, "the icon's first pixel"},
                                            {ix + 7, iy + 7, 0xFFFF0000, "its last"},
                                            {ix - 1, iy, FILL, "left of it"},
                                            {ix + 8, iy + 7, FILL, "right of it"}});
        EXPECT_EQ(label->caption.icon_x1, ix);
        // The right edge of the icon's cell, 50 + 20, and not the icon's last pixel, which is at
        // 63.
        EXPECT_EQ(label->caption.icon_x2, 70);

        // Attached to left-justified text: the text moves right by the icon
        // and the spacing, the icon sits just before it.
        area(0).remove_object(label, 1, 0);
        style.flags |= WM_STYLE_SET::ICON_ATTACH_TO_TEXT;
        style.border_left_gap = 4;
        style.x_spacing = 3;
        // Built anew because the changed flags and gaps are in the style, which a label receives
        // when it is constructed.
        label = new WM_SCRIPT(50, 50, 249, 79, style, "abc", 0);
        label->caption.icon.reset(8, 8);
        label->caption.icon.clear(COLOUR(0xFFFF0000), 1);
        area(0).add_object(label, 0);
        pass();
        // 50 + 4 + 8 + 3 = 65: the label's left edge, its gap, the icon's width and the spacing.
        // The icon therefore ends at 62.
        const int tx = 50 + 4 + 8 + 3;
        EXPECT_EQ(label->caption.icon_x2, tx - 3);
        EXPECT_EQ(pixel(label->caption.icon_x1, iy), 0xFFFF0000u);
        const INK text = ink(tx, 50, 249, 79, FILL);
        ASSERT_TRUE(text.any());
        EXPECT_LT(text.left, tx + advance);
        // Columns 63 and 64 lie between the icon and the text and must show nothing but the fill.
        EXPECT_EQ(ink(label->caption.icon_x2 + 1, 50, tx - 1, 79, FILL).any(), false) << "the spacing stays clear";
    }

    TEST_F(Label, ACutShortLabelTakesItsTextAsHintOnce)
    {
        WM_STYLE_SET style;
        plain_style(style, 2);
        // About eight characters wide for a text of eighteen, so it is sure to be cut. The hint is
        // made while drawing, which is why it is looked for after the pass.
        auto* label = new WM_SCRIPT(10, 10, 10 + 8 * advance, 30, style, "a much longer text", 0);
        area(0).add_object(label, 0);
        pass();
        ASSERT_NE(label->get_hint_text(), nullptr);
        EXPECT_STREQ(label->get_hint_text(), "a much longer text");
        // Kept to compare later: a second drawing has to find this pop-up and leave it in place,
        // or each redraw would make another.
        WM_SCRIPT* first = label->hints.hint;
        EXPECT_EQ(first->owner, label);
        EXPECT_EQ(first->owned_elsewhere, 1);
        label->request_draw(0, 0);
        pass();
        EXPECT_EQ(label->hints.hint, first) << "drawn again: the same pop-up, not a new one";

        // A pop-up that is itself cut short gets no hint of its own.
        first->width = static_cast<int16_t>(2 * advance);
        area(0).add_modal_object(first, 0);
        first->request_draw(0, 0);
        pass();
        EXPECT_EQ(first->hints.hint, nullptr);
        // The pop-up was put among the modal objects by hand, so it is taken out again before the
        // label's hint is removed.
        wm_hint::take_down(*label, first);

        label->set_hint_text("");
        EXPECT_EQ(label->get_hint_text(), nullptr) << "an empty text removes the hint";
    }

    // One label goes straight to red, the other through blue first, and both must end with the
    // same pixel. If the second call recoloured the already blue box, the two would differ.
    TEST_F(Label, SetColoursAlwaysStartsFromTheSavedBox)
    {
        SKIN skin;
        WM_STYLE_SET style;
        plain_style(style);
        skin.style(style, "panel");
        WM_SCRIPT once(0, 0, 59, 29, style, "", 0), twice(0, 0, 59, 29, style, "", 0);
        // Remembered from the style's own box, for two checks: that recolouring changes the pixel
        // at all, and that it works on the label's copy and leaves the style's images alone.
        const uint32_t loaded = style.runtime_boxes[0]->mid_mid->row(0)[0].argb;
        once.set_colours(COLOUR(0xFFFF0000), COLOUR_WHITE, COLOUR_BLACK, 0);
        twice.set_colours(COLOUR(0xFF0000FF), COLOUR_WHITE, COLOUR_BLACK, 0);
        twice.set_colours(COLOUR(0xFFFF0000), COLOUR_WHITE, COLOUR_BLACK, 0);
        ASSERT_TRUE(once.is_graphical());
        const uint32_t expected = once.image_box.mid_mid->row(0)[0].argb;
        EXPECT_NE(expected, loaded) << "recoloured at all";
        EXPECT_EQ(twice.image_box.mid_mid->row(0)[0].argb, expected);
        EXPECT_EQ(twice.background_colour, COLOUR(0xFFFF0000));
        EXPECT_EQ(style.runtime_boxes[0]->mid_mid->row(0)[0].argb, loaded) << "the style's box is untouched";
        // Done by hand because these labels were not added to an area; the style and its folder
        // are still there at this point.
        once.clear_images();
        twice.clear_images();
    }

    // The two directions follow different rules. Across, a missing side is made up from the font:
    // 21 / 2 + 6 = 16 with one side set, and the font's whole width with none. Down, a missing
    // side simply counts 0, so -1 and 2 give 2.
    TEST_F(Label, InnerSpaceFromAStyleSet)
    {
        struct CASE
        {
            const char* why;
            int16_t left, right, top, bottom, font_x;
            int16_t across, down;
        } cases[] = {
            {"both sides set: their sum", 3, 4, 5, 6, 20, 7, 11},
            {"neither side: the font's width", -1, -1, -1, 2, 20, 20, 2},
            {"one side: half the font's width and that side", 6, -1, 1, -1, 21, 10 + 6, 1},
            {"the default font width when the style has none", -1, -1, -1, -1, -1, 18, 0},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            WM_STYLE_SET style;
            plain_style(style);
            style.border_left_gap = c.left;
            style.border_right_gap = c.right;
            style.border_top_gap = c.top;
            style.border_bottom_gap = c.bottom;
            style.font_x_sz = c.font_x;
            // A value that no case expects, so a function that left its result unset would be
            // noticed.
            int16_t across = -99, down = -99;
            WM_SCRIPT::calc_xgap_from_style_set(style, across);
            WM_SCRIPT::calc_ygap_from_style_set(style, down);
            EXPECT_EQ(across, c.across);
            EXPECT_EQ(down, c.down);
        }
    }

    TEST_F(Label, WrappedTextFillsLinesInsideTheGaps)
    {
        WM_STYLE_SET style;
        plain_style(style, 4);
        style.flags |= WM_STYLE_SET::WRAP_TEXT | WM_STYLE_SET::LEFT_JUSTIFY_TEXT | WM_STYLE_SET::TOP_ALIGN_TEXT;
        // Two gaps of 4 and ten advances, less one for the inclusive corner, so ten characters fit
        // on a line. "one two three" needs thirteen and has to break, which leads to at least
        // three lines.
        auto* label = new WM_SCRIPT(100, 100, static_cast<int16_t>(100 + 8 + 10 * advance - 1), 199, style,
                                    "one two three four five six", 0);
        area(0).add_object(label, 0);
        pass();
        const INK text = ink(100, 100, label->x + label->width - 1, 199, FILL);
        ASSERT_TRUE(text.any());
        EXPECT_GE(text.left, 104);
        EXPECT_LE(text.right, label->x + label->width - 1 - 4) << "inside the right gap";
        EXPECT_GE(text.top, 104);
        // Two lines of SIZE would end at 104 + 2 x SIZE; ink below that belongs to a third.
        EXPECT_GT(text.bottom, 104 + 2 * SIZE) << "at least three lines";
        EXPECT_EQ(label->get_hint_text(), nullptr) << "wrapped text never makes a hint";
        save_picture("label_wrapped");
    }

    // A label fitted to its slanted text: the top right of its last "l"
    // is drawn past the label's edge, its width still the text's advances;
    // the ink stays when the label beside it is drawn again on its own, and
    // goes with the text that drew it.
    TEST_F(Label, ASlantedLastLetterPassesAFittedLabelsEdgeAndLeavesNothingBehind)
    {
        static constexpr const char* OBLIQUE = "/usr/share/fonts/opentype/freefont/FreeSansOblique.otf";
        // Asks for slot 1 and checks that it got it, since the style names that slot below.
        ASSERT_EQ(load_font_file(*fonts, OBLIQUE, 1), 1);
        WM_STYLE_SET style;
        plain_style(style, 0);
        style.font = 1;
        style.flags |= WM_STYLE_SET::LEFT_JUSTIFY_TEXT;
        auto* label = new WM_SCRIPT(100, 100, -1, -1, style, "tell", 0);
        // With gaps of 0 the label is exactly as wide as the text's advances, so the slanted top
        // of the last letter has no room inside it.
        ASSERT_EQ(label->width, fonts->get_string_width(1, SIZE, SIZE, "tell", -1, 0));
        // Its neighbour starts where the label ends and has no fill; its
        // text starts past its left gap.
        style.bg_colour = COLOUR_INVISIBLE;
        // The gap of 8 keeps the neighbour's own text out of the three columns that are counted
        // next.
        style.border_left_gap = 8;
        auto* neighbour = new WM_SCRIPT(static_cast<int16_t>(label->x + label->width), 100, -1, -1, style, "ab", 0);
        area(0).add_object(label, 0);
        area(0).add_object(neighbour, 0);
        const int right = label->x + label->width - 1;
        // The text's ink right of the label, over its rows.
        auto past_the_edge = [&] {
            int found = 0;
            for (int py = label->y; py < label->y + label->height; ++py)
                for (int px = right + 1; px <= right + 3; ++px)
                    found += pixel(px, py) != BACKGROUND;
            return found;
        };

        pass();
        save_picture("label_slanted_last_letter");
        EXPECT_EQ(pixel(right, 100), FILL) << "the fill keeps to the label";
        EXPECT_EQ(pixel(right + 1, 100), BACKGROUND);
        const int drawn = past_the_edge();
        EXPECT_GT(drawn, 0) << "the last letter is cut at the label's edge";

        // Draws the neighbour alone. Its rectangle includes the overhanging ink, which would
        // vanish if the background under it were restored without the label's text.
        neighbour->request_draw(0, 0);
        pass();
        EXPECT_EQ(past_the_edge(), drawn) << "the neighbour's redraw took the ink away";

        // Spaces draw no ink, and the label keeps its size. The redraw therefore has to clear
        // beyond the label's own rectangle, where the old letter reached.
        label->text.set(label->text.value, "   ");
        label->request_draw(0, 0);
        pass();
        EXPECT_EQ(past_the_edge(), 0) << "the ink of the old text was left behind";
    }

    // The clock values start at a multiple of 4000 ms: up to 1999 ms into the period the flashing
    // text shows, and from 2000 the normal one. An empty flashing text stays off even in the first
    // half.
    TEST_F(Label, FlashingFollowsBitTenOfTheBlinkPhases)
    {
        WM_STYLE_SET style;
        plain_style(style);
        auto* label = new WM_SCRIPT(10, 10, 109, 39, style, "text", 0);
        area(0).add_object(label, 0);
        pass();
        struct CASE
        {
            uint64_t clock;
            const char* flashing_text;
            uint8_t on;
        } cases[] = {
            {4000 * 100 + 10, "flash", 1},
            {4000 * 100 + 1999, "flash", 1},
            {4000 * 100 + 2000, "flash", 0},
            {4000 * 100 + 10, "", 0},  // an empty flashing text never flashes
        };
        for (const CASE& c : cases)
        {
            host::set_test_clock(c.clock);
            // Cleared by hand so that a value left by the previous case cannot pass for this
            // one's; the pass has to set it again from the clock.
            label->flashing_on = 0;
            PARAMETER& flash = label->flashing_text;
            flash.set(flash.value, c.flashing_text);
            pass();
            EXPECT_EQ(label->flashing_on, c.on) << c.clock << " \"" << c.flashing_text << "\"";
            // The text the label reports must follow the flag, or it would flash without changing
            // its words.
            EXPECT_STREQ(label->current_string(), c.on ? "flash" : "text");
        }
    }

    // ---- the hint protocol

    class Hint : public CONTROL_TEST
    {
    protected:
        // Each hint test starts with a drawn label that has a hint text and no pop-up on the
        // screen. The final pass matters, as it settles the label before the pointer first moves.
        void SetUp() override
        {
            CONTROL_TEST::SetUp();
            plain_style(style);
            label = new WM_SCRIPT(100, 100, 199, 129, style, "label", 0);
            label->set_hint_text("the hint");
            area(0).add_object(label, 0);
            pass();
        }
        // The pop-up has to exist, be among the modal objects and be marked as shown. One of these
        // alone is not enough, because the object stays with its label while the hint is down.
        bool showing() const
        {
            const WM_SCRIPT* popup = label->hints.hint;
            return popup && popup->is_modal_object() && popup->shown;
        }
        // The pointer comes to rest on the label: the delay starts now.
        void rest(int px = 150, int py = 115)
        {
            // The move by itself starts nothing; the pass after it sees the pointer on the label,
            // and the clock at that pass is where the delay begins.
            move_to(px, py);
            pass();
        }

        WM_STYLE_SET style;
        // The tests and showing() both read this pointer, so a test that replaces the label has to
        // assign it anew.
        WM_SCRIPT* label = nullptr;
    };

    // The comparison is strict: with a delay of 500 the hint is still hidden after 500 ms and
    // shows at 501; with 0 it needs 1 ms.
    TEST_F(Hint, ShowsAfterTheDelayAcrossTheClockWrap)
    {
        struct CASE
        {
            const char* why;
            int16_t delay;
            uint32_t hidden_at, shown_at;  // ms after the rest; 0: never shown
        } cases[] = {
            {"500: shown after more than 500 ms", 500, 500, 501},
            {"0: the first pass at least 1 ms later", 0, 0, 1},
            {"32767: never", WM_SCREEN_OBJECT::NEVER_HINT, 100000, 0},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            // A static setting that counts for all objects at once, so it is set again for each
            // case.
            WM_SCREEN_OBJECT::hint_delay_time = c.delay;
            // The delay runs across the wrap of the 32-bit clock.
            host::set_test_clock(0xFFFFFFFFull - c.hidden_at / 2);
            // Leaves the label first, so that the rest() below begins a new delay and a hint from
            // the previous case is gone.
            move_to(10, 10);
            pass();
            rest();
            EXPECT_FALSE(showing());
            // The clock started half of this wait before the 32-bit limit, so for 500 it crosses
            // it after 250 ms. A delay found by comparing the two times directly, and not by their
            // difference, would go wrong here.
            pass_after(c.hidden_at);
            EXPECT_FALSE(showing());
            // Also keeps the unsigned subtraction below from running with a shown_at of 0, which
            // would wrap to a huge wait.
            if (c.shown_at == 0)
                continue;
            pass_after(c.shown_at - c.hidden_at);
            EXPECT_TRUE(showing());
            save_picture("hint_over_label");
        }
    }

    TEST_F(Hint, MovingInsideKeepsTheDelayAndAShownHintFollowsThePointer)
    {
        rest(150, 115);
        // 300 + 100 = 400 ms is too early, and 101 more make 501 since the first rest. If the move
        // at 300 had begun the delay again, just 201 ms would have passed.
        pass_after(300);
        move_to(160, 118);
        pass_after(100);
        EXPECT_FALSE(showing());
        pass_after(101);
        ASSERT_TRUE(showing()) << "moving inside did not restart the delay";
        // The pop-up's left edge is at the pointer's column and its bottom just above the
        // pointer's row; once it is shown, a further move takes it along on the next pass with no
        // new delay.
        const WM_SCRIPT& popup = *label->hints.hint;
        EXPECT_EQ(popup.x, 160);
        EXPECT_EQ(popup.y, 118 - popup.height) << "above the pointer";
        move_to(170, 120);
        pass();
        EXPECT_EQ(popup.x, 170);
        EXPECT_EQ(popup.y, 120 - popup.height);
    }

    TEST_F(Hint, APressHidesAndRestartsAKeyHides)
    {
        rest();
        pass_after(501);
        ASSERT_TRUE(showing());
        press(150, 115);
        pass();
        EXPECT_FALSE(showing()) << "a press hides";
        // Longer than the whole delay, and still no hint: while the button is down, each pass sets
        // the start of the delay again.
        pass_after(600);
        EXPECT_FALSE(showing()) << "not while the button is held";
        release(150, 115);
        pass_after(1);
        // 1 + 499 = 500 ms since the last pass that saw the button down, one short of what is
        // needed.
        pass_after(499);
        EXPECT_FALSE(showing()) << "the delay started again at the last pass with the button down";
        pass_after(1);
        ASSERT_TRUE(showing());

        type("q");
        pass();
        EXPECT_FALSE(showing()) << "a key hides";
        EXPECT_EQ(label->hints.hint->shown, 0);
        // The clock stands still for this pass, so 499 ms after it the delay is not over, and 2
        // more bring it to 501.
        pass();
        pass_after(499);
        EXPECT_FALSE(showing()) << "and it does not come straight back";
        pass_after(2);
        EXPECT_TRUE(showing()) << "the character still waiting does not dismiss it again";
    }

    TEST_F(Hint, PlacementStaysInsideTheWindow)
    {
        struct CASE
        {
            const char* why;
            int16_t x1, y1, x2, y2;  // the label
            int px, py;              // the pointer
            // Negative values stand for places that depend on the pop-up's size, which is known
            // only once it has been built.
            int expected_x, expected_y;  // -1: width or height from the edge; -2: above the pointer
        } cases[] = {
            {"right edge: pushed back in", 700, 200, 799, 229, 795, 210, -1, -2},
            {"top edge: clamped to 0", 300, 0, 399, 29, 310, 5, 310, 0},
            {"bottom edge: pushed back up", 300, 480, 399, 529, 310, 520, 310, -1},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            // Each case needs its label at another place, so the old one goes and the member is
            // pointed at the new one, which showing() then reads.
            area(0).remove_object(label, 1, 0);
            label = new WM_SCRIPT(c.x1, c.y1, c.x2, c.y2, style, "label", 0);
            label->set_hint_text("a rather long hint text");
            area(0).add_object(label, 0);
            // A point outside all three labels, so the pointer truly arrives at the label and the
            // delay starts there.
            move_to(0, 300);
            pass();
            rest(c.px, c.py);
            pass_after(501);
            // Must hold before the hint pointer is followed for the position.
            ASSERT_TRUE(showing());
            const WM_SCRIPT& popup = *label->hints.hint;
            // The area is 800 x 500. At the right edge the pop-up would start at 795 and is moved
            // back to 800 - width; at the bottom it would end at the pointer's row 520 and is
            // moved up to 500 - height.
            EXPECT_EQ(popup.x, c.expected_x == -1 ? 800 - popup.width : c.expected_x);
            EXPECT_EQ(popup.y, c.expected_y == -1   ? 500 - popup.height
                               : c.expected_y == -2 ? c.py - popup.height
                                                    : c.expected_y);
            if (c.expected_x == -1)
                save_picture("hint_at_right_edge");
        }
    }

    TEST_F(Hint, TheNextLabelsHintShowsWithoutANewDelay)
    {
        // Starts at 200, right beside the first label, which ends at 199, so the pointer goes from
        // one to the other without resting elsewhere.
        auto* next = new WM_SCRIPT(200, 100, 299, 129, style, "next", 0);
        next->set_hint_text("the next hint");
        area(0).add_object(next, 0);
        rest();
        pass_after(501);
        ASSERT_TRUE(showing());
        move_to(250, 115);
        pass();
        EXPECT_FALSE(showing()) << "leaving hides it";
        // -1 and 0 mark a label with no hint running; leaving has to reset both, or a later visit
        // would go on from the old start.
        EXPECT_EQ(label->hints.hint_x, -1);
        EXPECT_EQ(label->hints.hint_time, 0u);
        // Two passes are needed: the first takes the old hint down and the second, at the same
        // clock time, puts up the next one.
        pass();
        EXPECT_TRUE(next->hints.hint->is_modal_object()) << "shown at once, on the clock that has not moved";

        // From a label whose hint was not showing, nothing is handed on.
        move_to(10, 10);
        pass();
        pass();
        rest();
        // 100 ms is too short for the label's own hint, so there is no shown hint to hand over
        // when the pointer moves on.
        pass_after(100);
        move_to(250, 115);
        pass();
        // The same two passes as above, so the hint had the same chance to appear and its absence
        // means that a full delay is now required.
        pass();
        EXPECT_FALSE(next->hints.hint->is_modal_object());
    }

    TEST_F(Hint, HidingTheLabelTakesItsHintDown)
    {
        rest();
        pass_after(501);
        ASSERT_TRUE(showing());
        // The check follows without a pass: hide() itself has to take the pop-up down, or it would
        // stay on the screen with no visible label beneath it.
        label->hide(0, 0);
        EXPECT_FALSE(label->hints.hint->is_modal_object());
        EXPECT_EQ(label->hints.hint_x, -1);
        // The label and its pop-up answer differently though both are of the same class: the
        // pop-up is to go at a screen refresh and the label is to stay.
        EXPECT_EQ(label->hide_on_screen_refresh(), 0);
        EXPECT_EQ(label->hints.hint->hide_on_screen_refresh(), 1);
    }
}
