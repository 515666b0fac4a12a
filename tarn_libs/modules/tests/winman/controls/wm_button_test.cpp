// The button: what its callback hears for scripted pointer, key and clock
// input (one table), its answer to the pass, the pointer kind, and which
// box or colour it draws in each state.
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/tests/winman/controls/wm_control_fixture.h"

namespace
{
    using Button = CONTROL_TEST;

    std::string heard;  // what the callback heard: P press, A auto-repeat, R a release (2 or 8)
    // What listen returns to the button. A test sets it before the input whose pass it wants to
    // check.
    WM_MESG answer = 0;

    WM_MESG listen(WM_SCREEN_OBJECT* sender, void*, void*)
    {
        // The release flag is looked at first, so a call with both flags set is heard as R, and P
        // is what is left when neither is set.
        auto* button = static_cast<WM_BUTTON*>(sender);
        heard += button->releasing ? "R" : (button->repeating ? "A" : "P");
        return answer;
    }

    // The first point lies inside the button at 100,100 to 199,129 that the scripted tests use,
    // the second well outside it.
    constexpr int IN_X = 150, IN_Y = 115, OUT_X = 400, OUT_Y = 300;

    // The starting clock of the callback cases, except for the auto-repeat case, which sets its
    // own to place the wrap exactly.
    constexpr uint64_t NEAR_WRAP = CONTROL_TEST::NEAR_WRAP;

    // Steps: "i"/"o" move in or out, "d"/"u" left button down or up
    // where the pointer is, "k" Return goes down, "+N" the clock moves
    // N ms, "." one pass. Spaces only separate.
    struct CALLBACK_CASE
    {
        const char* why;
        // Bits that choose which events call back. In the cases below 1 is the press, 2 a release
        // on the button, 4 the auto-repeat and 8 a release outside after a press on it. Mask 5
        // therefore hears presses and repeats but no release.
        uint8_t mask;
        BUTTON_TYPE type;
        // The first three are handed to the button as they are. The last decides whether the
        // button takes the focus before the steps run, or the focus is cleared before every pass.
        uint8_t release_without_press, responds, enabled, focused;
        uint64_t clock;
        const char* steps;
        const char* expected;
    };
    // The auto-repeat case traced: the press gives P, 300 ms give nothing and 1 more gives A. Then
    // 30 ms give nothing and 1 more gives A. A late 500 ms gives a single A, and the pass right
    // after it none. 100 ms off the button are silent, and coming back gives the last A at once.
    // The release is not in mask 5, so the result is "PAAAA".
    const CALLBACK_CASE callback_cases[] = {
        {"a click calls back on the release", 2, BUTTON_TYPE_PUSH, 0, 1, 1, 0, NEAR_WRAP, "i . d . u .", "R"},
        {"press and release with mask 3", 3, BUTTON_TYPE_PUSH, 0, 1, 1, 0, NEAR_WRAP, "i . d . u .", "PR"},
        {"press, move off, release: nothing", 2, BUTTON_TYPE_PUSH, 0, 1, 1, 0, NEAR_WRAP, "i . d . o . u . i .",
         ""},
        {"the same with mask 8: a release outside", 8, BUTTON_TYPE_PUSH, 0, 1, 1, 0, NEAR_WRAP,
         "i . d . o . u .", "R"},
        {"a release without a press counts when asked", 2, BUTTON_TYPE_PUSH, 1, 1, 1, 0, NEAR_WRAP,
         "o . d . i . u .", "R"},
        {"a release without a press is nothing otherwise", 2, BUTTON_TYPE_PUSH, 0, 1, 1, 0, NEAR_WRAP,
         "o . d . i . u .", ""},
        // The first repeat comes after more than 300 ms, then after
        // more than 30; one per pass however late; none off the button,
        // at once on coming back. It starts 100 ms before the wrap.
        {"auto-repeat across the clock wrap", 5, BUTTON_TYPE_PUSH, 0, 1, 1, 0, 0xFFFFFFFFull - 100,
         "i . d . +300 . +1 . +30 . +1 . +500 . . o +100 . i . u .", "PAAAA"},
        {"hover-press: arriving presses, leaving releases", 3, BUTTON_TYPE_HOVER_PRESS, 0, 1, 1, 0, NEAR_WRAP,
         "i . . o .", "PR"},
        {"hover-press is inert while really pressed", 3, BUTTON_TYPE_HOVER_PRESS, 0, 1, 1, 0, NEAR_WRAP,
         "i . d . . u . .", "P"},
        {"Return with mask 2: one call, on the next pass", 2, BUTTON_TYPE_PUSH, 0, 1, 1, 1, NEAR_WRAP,
         "o . k . . . .", "R"},
        {"Return with mask 3: a press, then a release", 3, BUTTON_TYPE_PUSH, 0, 1, 1, 1, NEAR_WRAP, "o . k . . .",
         "PR"},
        {"Return without the focus: nothing", 3, BUTTON_TYPE_PUSH, 0, 1, 1, 0, NEAR_WRAP, "o . k . . .", ""},
        {"disabled: nothing", 3, BUTTON_TYPE_PUSH, 0, 1, 0, 0, NEAR_WRAP, "i . d . u .", ""},
        {"responds 0: nothing", 3, BUTTON_TYPE_PUSH, 0, 0, 1, 0, NEAR_WRAP, "i . d . u .", ""},
    };

    // GoogleTest finds this overload by its name and argument type and uses it to name a failing
    // case by its reason; otherwise it would print the struct's raw bytes.
    void PrintTo(const CALLBACK_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class ButtonCallback : public Button, public ::testing::WithParamInterface<CALLBACK_CASE>
    {
    };

    // Builds one button from the case, runs a first pass, sets the focus, then plays the steps one
    // character at a time and compares all that the callback heard.
    TEST_P(ButtonCallback, WhatTheCallbackHears)
    {
        const CALLBACK_CASE& c = GetParam();
        SCOPED_TRACE(c.why);
        WM_STYLE_SET style;
        plain_style(style);
        // Set before the button is made, so that any time it takes from the clock already belongs
        // to the case.
        host::set_test_clock(c.clock);
        auto* button = new WM_BUTTON(100, 100, 199, 129, style, "OK", nullptr, listen, nullptr, nullptr, c.mask, 0,
                                     c.responds, 0);
        button->button_type = c.type;
        button->release_without_press = c.release_without_press;
        button->enabled = c.enabled;
        // Allowed in every case, so that in the Return cases the focus alone makes the difference.
        button->allowed_focus = 1;
        area(0).add_object(button, 0);
        pass();
        if (c.focused)
            button->take_focus(0);
        else
            manager->set_focal_object(0, nullptr);
        // The set-up pass and the focus change may not count: from here on, what is heard comes
        // from the steps.
        heard.clear();
        answer = 0;
        // The pointer's last place, kept because "d" and "u" carry no position of their own. It
        // starts off the button.
        int px = OUT_X, py = OUT_Y;
        for (const char* s = c.steps; *s != 0; ++s)
        {
            switch (*s)
            {
            // The assignments inside the call move the pointer and remember the place for the next
            // press or release.
            case 'i': move_to(px = IN_X, py = IN_Y); break;
            case 'o': move_to(px = OUT_X, py = OUT_Y); break;
            case 'd': press(px, py); break;
            case 'u': release(px, py); break;
            case 'k': key(host::KEY::RETURN); break;
            // strtoul reads the number and leaves s on the character after it. The step back puts
            // s on the last digit, since the loop's own ++s follows; without it a step written
            // directly after the number would be skipped. In "+300 ." s ends on the last 0.
            case '+': host::advance_test_clock(std::strtoul(s + 1, const_cast<char**>(&s), 10)); --s; break;
            case '.':
                // A pass without input elsewhere keeps the focus where
                // the case put it.
                if (!c.focused)
                    manager->set_focal_object(0, nullptr);
                pass();
                break;
            default: break;
            }
        }
        EXPECT_EQ(heard, c.expected);
    }
    INSTANTIATE_TEST_SUITE_P(Cases, ButtonCallback, ::testing::ValuesIn(callback_cases));

    TEST_F(Button, ACallbackAnswerOfZeroMakesThePassAnswerOne)
    {
        WM_STYLE_SET style;
        plain_style(style);
        auto* button = new WM_BUTTON(100, 100, 199, 129, style, "OK", nullptr, listen, nullptr, nullptr, 2, 0, 1, 0);
        area(0).add_object(button, 0);
        pass();
        // The callback's 0 comes back from the pass as 1. The passes in which no callback runs,
        // for hovering and for a press outside the mask, answer 0, so the two can be told apart.
        answer = 0;
        move_to(IN_X, IN_Y);
        EXPECT_EQ(pass(), 0);
        EXPECT_EQ(manager->mouse_icon, 1) << "the pointing hand over a button with a callback";
        press(IN_X, IN_Y);
        EXPECT_EQ(pass(), 0) << "the press is not in the mask";
        EXPECT_EQ(manager->mouse_icon, 2) << "pressed";
        release(IN_X, IN_Y);
        EXPECT_EQ(pass(), 1);
        move_to(OUT_X, OUT_Y);
        // The pointer kind is worked out during a pass, so moving away needs one before the icon
        // can be checked.
        pass();
        EXPECT_EQ(manager->mouse_icon, 0);
    }

    TEST_F(Button, ANullTitleIsEmptyAndALongOneBecomesTheHint)
    {
        WM_STYLE_SET style;
        plain_style(style);
        // A right and bottom edge of -1 size the button to its text. With no text the width is
        // just the two gaps of 2, while the height still has room for one line of SIZE.
        auto* empty = new WM_BUTTON(10, 10, -1, -1, style, nullptr, nullptr, nullptr, nullptr, nullptr, 2, 0, 1, 0);
        EXPECT_STREQ(empty->get_title_text(), "");
        EXPECT_EQ(empty->width, 4);
        EXPECT_EQ(empty->height, 4 + SIZE);
        // The box is eight characters and one pixel wide and the title has twenty, so it can't
        // fit. The hint argument is null, so the hint text found after the pass must come from the
        // title.
        auto* narrow =
            new WM_BUTTON(10, 50, 10 + 8 * advance, 80, style, "far too long a title", nullptr, listen, nullptr,
                          nullptr, 2, 0, 1, 0);
        area(0).add_object(empty, 0);
        area(0).add_object(narrow, 0);
        pass();
        ASSERT_NE(narrow->get_hint_text(), nullptr);
        EXPECT_STREQ(narrow->get_hint_text(), "far too long a title");
    }

    // Sized to a text wider than 16-bit window coordinates can hold, a label
    // or a button is as wide as a control at its place can be: its right
    // edge at 32767, never a negative width or edge. A text that fits keeps
    // its own width.
    TEST_F(Button, ControlsSizedToTextStopAtTheWidestAControlCanBe)
    {
        WM_STYLE_SET style;
        plain_style(style);  // gaps of 2
        // About 40000 pixels of text, well past the 32767 that a 16-bit coordinate can hold.
        const std::string wide(40000 / advance, 'M');
        // The longest run of whole characters that fits in 32767 pixels less the two gaps of 2.
        const std::string just_fits((INT16_MAX - 4) / advance, 'M');
        // The division comes first and drops the part character, so this is the real text width
        // plus the gaps. If a character were 10 wide, 3276 of them would give 32764.
        const int just_fits_width = 4 + (INT16_MAX - 4) / advance * advance;
        // A control at x greater than 0 may be 32767 - x + 1 wide, since its right edge is
        // inclusive: 32758 at 10 and 32668 at 100. At 0 that would be 32768, too large for the
        // width itself, so 32767 is the limit there and left of the window.
        const struct
        {
            const char* why;
            // A reference, so the long texts are not copied. The temporary string in the last row
            // lives as long as the array, because brace initialisation of an aggregate extends its
            // lifetime.
            const std::string& text;
            int16_t x;
            int width;
        } cases[] = {
            {"wider than 32767 px, at 0", wide, 0, INT16_MAX},
            {"wider than 32767 px, at 10", wide, 10, INT16_MAX - 9},
            {"wider than 32767 px, left of the window", wide, -50, INT16_MAX},
            {"32767 px less the gaps, at 0", just_fits, 0, just_fits_width},
            {"32767 px less the gaps, at 100", just_fits, 100, std::min(just_fits_width, INT16_MAX - 99)},
            {"a hundred characters", std::string(100, 'M'), 10, 4 + 100 * advance},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.why);
            // These three controls are local objects and are never added to an area; their widths
            // are settled by the constructor or by set_string, without a pass.
            WM_SCRIPT label(c.x, 10, -1, -1, style, c.text.c_str(), 0);
            EXPECT_EQ(label.width, c.width) << "label";
            WM_BUTTON button(c.x, 10, -1, -1, style, c.text.c_str(), nullptr, nullptr, nullptr, nullptr, 2, 0, 1, 0);
            EXPECT_EQ(button.width, c.width) << "button";
            // Starts with an empty title and a fixed width of 11, so the width checked below can
            // only come from set_string.
            WM_BUTTON fitted(c.x, 10, static_cast<int16_t>(c.x + 10), 30, style, "", nullptr, nullptr, nullptr, nullptr, 2, 0, 1, 0);
            // set_string measures in the font manager's default font.
            const int measured = fonts->get_string_width(fonts->default_font, fonts->default_x_size,
                                                         fonts->default_y_size, c.text.c_str(), -1, 0);
            ASSERT_TRUE(fitted.set_string(c.text.c_str(), 1));
            // The fitted width is the measured text plus 1, under the same two limits as above:
            // 32767 for the width, and a right edge at 32767 for an x above 0. The int conversions
            // give std::min and std::max arguments of one type.
            EXPECT_EQ(fitted.width, std::min(measured + 1, std::min(int{INT16_MAX}, INT16_MAX - std::max<int>(c.x, 0) + 1)))
                << "button fitted to a new title";
        }

        // In the window: filled from its left edge to the window's right.
        auto* label = new WM_SCRIPT(10, 10, -1, -1, style, wide.c_str(), 0);
        auto* button = new WM_BUTTON(10, 100, -1, -1, style, wide.c_str(), nullptr, nullptr, nullptr, nullptr, 2, 0,
                                     1, 0);
        area(0).add_object(label, 0);
        area(0).add_object(button, 0);
        pass();
        save_picture("label_and_button_wider_than_the_coordinates");
        // Two rows below the top of the label at 10 and of the button at 100.
        for (const int py : {12, 102})
        {
            EXPECT_EQ(pixel(5, py), 0xFF204060u) << "left of the control, row " << py;
            EXPECT_EQ(pixel(10, py), 0xFF000080u) << "its left edge, row " << py;
            EXPECT_EQ(pixel(back->width - 1, py), 0xFF000080u) << "the window's last column, row " << py;
        }
    }

    // Each state box one colour (channels 0 or 255 survive the loader's
    // gamma); the box drawn is the first of the precedence that applies.
    TEST_F(Button, StateBoxPrecedence)
    {
        skin_fixture::SKIN_FOLDER skin;
        struct BOX_FILE
        {
            const char* suffix;
            uint32_t colour;
        } files[] = {{"_up", 0xFFFF0000},        {"_down", 0xFF00FF00},      {"_over", 0xFF0000FF},
                     {"_disabled", 0xFFFFFF00},  {"_active_up", 0xFF00FFFF}, {"_active_over", 0xFFFF00FF},
                     {"_highlighted", 0xFFFFFFFF}, {"_flashing", 0xFF000000}};
        // Writes btn_up, btn_down and so on, each 8 by 8 in a colour of its own, so that a single
        // pixel of the drawn button tells which box was used.
        for (const BOX_FILE& f : files)
            skin.write((std::string("btn") + f.suffix).c_str(), 8, 8, f.colour);
        WM_STYLE_SET style;
        plain_style(style);
        // The folder and the base name must both be set before the cache is loaded, as the box
        // files are found through them.
        style.set_image_path(skin.relative);
        style.set_image_base_string("btn");
        style.load_runtime_image_cache();

        struct CASE
        {
            const char* why;
            // The states to force on the button. owner_down is used twice, as the constructor's
            // last argument and as the lowest shading bit; mouseovers goes to the switch shared by
            // all buttons.
            uint8_t hovered, pressed, enabled, activated, flashing, owner_down, mouseovers;
            uint32_t expected;
        } cases[] = {
            {"up", 0, 0, 1, 0, 0, 0, 1, 0xFFFF0000},
            {"hovered: over", 1, 0, 1, 0, 0, 0, 1, 0xFF0000FF},
            {"hovered, over boxes switched off: up", 1, 0, 1, 0, 0, 0, 0, 0xFFFF0000},
            {"pressed: highlighted before down", 0, 1, 1, 0, 0, 0, 1, 0xFFFFFFFF},
            {"shaded down by its owner: down", 0, 0, 1, 0, 0, 1, 1, 0xFF00FF00},
            {"disabled", 0, 0, 0, 0, 0, 0, 1, 0xFFFFFF00},
            {"activated: active up", 0, 0, 1, 1, 0, 0, 1, 0xFF00FFFF},
            {"activated and hovered: active over", 1, 0, 1, 1, 0, 0, 1, 0xFFFF00FF},
            {"activated, disabled, no active disabled box: active up", 0, 0, 0, 1, 0, 0, 1, 0xFF00FFFF},
            {"flashing before everything", 1, 1, 1, 1, 1, 0, 1, 0xFF000000},
        };
        pass();
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            auto* button = new WM_BUTTON(100, 100, 199, 129, style, "", nullptr, listen, nullptr, nullptr, 2, 0, 1,
                                         c.owner_down);
            ASSERT_TRUE(button->is_graphical());
            area(0).add_object(button, 0);
            // The states are written straight into the fields after the button is added, and it is
            // drawn at once. A pass in between would work out the pointer states again and could
            // overwrite them.
            button->mouse_was_over = c.hovered;
            button->pressed = c.pressed;
            button->enabled = c.enabled;
            button->activated = c.activated;
            button->flashing_on = c.flashing;
            if (c.owner_down)
                button->shading |= 1;
            WM_BUTTON::mouseovers_enabled = c.mouseovers;
            button->force_draw_object();
            EXPECT_EQ(pixel(150, 115), c.expected);
            EXPECT_EQ(pixel(99, 115), 0xFF204060u) << "nothing left of it";
            // Taken out before the next case, whose button stands at the same place.
            area(0).remove_object(button, 1, 0);
        }
        // The switch is static and outlives this test, so it is put back on for the tests that
        // follow.
        WM_BUTTON::mouseovers_enabled = 1;
        style.clear_runtime_cache();
    }

    TEST_F(Button, FillColourPrecedenceAndThePressOffset)
    {
        WM_STYLE_SET style;
        plain_style(style);
        style.mouse_over_colour = COLOUR(0xFF0000FF);
        style.active_colour = COLOUR(0xFF00FFFF);
        style.highlight_colour = COLOUR(0xFFFFFFFF);
        // Each row adds one state to those of the row before, so each expected colour has to win
        // over all the earlier ones.
        struct CASE
        {
            const char* why;
            uint8_t hovered, activated, pressed;
            uint32_t expected;
            const char* picture;
        } cases[] = {
            {"background", 0, 0, 0, 0xFF000080, "button_state_plain"},
            {"hovered", 1, 0, 0, 0xFF0000FF, "button_state_hovered"},
            {"activated over hovered", 1, 1, 0, 0xFF00FFFF, "button_state_activated"},
            {"pressed over everything", 1, 1, 1, 0xFFFFFFFF, "button_state_pressed"},
        };
        pass();
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            auto* button =
                new WM_BUTTON(100, 100, 199, 129, style, "Cancel", nullptr, listen, nullptr, nullptr, 2, 0, 1, 0);
            area(0).add_object(button, 0);
            button->mouse_was_over = c.hovered;
            button->activated = c.activated;
            button->pressed = c.pressed;
            button->force_draw_object();
            // Close to the corner, where the centred title leaves the fill colour visible.
            EXPECT_EQ(pixel(102, 102), c.expected);
            save_picture(c.picture);
            area(0).remove_object(button, 1, 0);
        }

        // Pressed text moves one pixel right and down, as the shading asks.
        style.highlight_colour = COLOUR(0xFF008000);
        // Draws a fresh button in the given state and returns the bounds of its text, which is
        // whatever differs from the fill. The fill to compare with therefore depends on the state:
        // green when pressed, the plain background otherwise.
        auto ink_of = [&](uint8_t pressed) {
            auto* button =
                new WM_BUTTON(100, 100, 199, 129, style, "Go", nullptr, listen, nullptr, nullptr, 2, 0, 1, 0);
            area(0).add_object(button, 0);
            button->pressed = pressed;
            button->force_draw_object();
            const INK text = ink(100, 100, 199, 129, pressed ? 0xFF008000 : 0xFF000080);
            save_picture(pressed ? "button_pressed" : "button_up");
            area(0).remove_object(button, 1, 0);
            return text;
        };
        const INK up = ink_of(0), down = ink_of(1);
        // Without any ink the bounds would mean nothing and the comparisons below would prove
        // nothing.
        ASSERT_TRUE(up.any());
        EXPECT_EQ(down.top, up.top + 1);
        EXPECT_EQ(down.bottom, up.bottom + 1);
    }

    // A button sized to its text, whose descenders ("gjpqy", the test font
    // at 18 pixels) reach the text's last row, as the skin's FreeSans does
    // at its sizes. Pressed by the pointer, the whole text moves one pixel
    // right and down, its last row and column with it, into the button's
    // gaps.
    TEST_F(Button, PressedTextKeepsItsLastRowAndColumn)
    {
        WM_STYLE_SET style;
        plain_style(style);  // gaps of 2
        style.font_x_sz = style.font_y_sz = 18;
        style.highlight_colour = COLOUR(0xFF008000);
        auto* button =
            new WM_BUTTON(100, 100, -1, -1, style, "gjpqy", nullptr, listen, nullptr, nullptr, 2, 0, 1, 0);
        area(0).add_object(button, 0);
        // The constructor chose the size from the text, so the inclusive edges are worked out from
        // the button itself: a width of 50 at 100 would end at 149.
        const int right = button->x + button->width - 1, bottom = button->y + button->height - 1;
        pass();
        save_picture("button_text_filled_up");
        const INK up = ink(100, 100, right, bottom, 0xFF000080);
        ASSERT_TRUE(up.any());
        // The bottom gap is 2 rows, so the text's last row is two above the button's last.
        EXPECT_EQ(up.bottom, bottom - 2) << "the descenders reach the text's last row, above the gap";

        // A real press through the pointer and a pass, so the button sets its own pressed state
        // and redraws itself, unlike the tests that write the field.
        press(102, 102);
        pass();
        save_picture("button_text_filled_pressed");
        ASSERT_EQ(button->pressed, 1);
        // The area searched is the whole button, gaps included, so text that has moved into the
        // gaps is still found. A last row cut off in drawing would leave the bottom where it was
        // and fail the check below.
        const INK down = ink(100, 100, right, bottom, 0xFF008000);
        EXPECT_EQ(down.top, up.top + 1);
        EXPECT_EQ(down.left, up.left + 1);
        EXPECT_EQ(down.right, up.right + 1);
        EXPECT_EQ(down.bottom, up.bottom + 1) << "the pressed text's last row";

        // Released: as before the press, nothing of the pressed text left.
        release(102, 102);
        pass();
        // Measured against the plain background again, so green left over from the pressed state
        // would count as ink and widen the bounds.
        const INK again = ink(100, 100, right, bottom, 0xFF000080);
        EXPECT_EQ(again.top, up.top);
        EXPECT_EQ(again.left, up.left);
        EXPECT_EQ(again.right, up.right);
        EXPECT_EQ(again.bottom, up.bottom);
    }

    // The icon in the left gap, centred in its cell, and moved with the
    // text when the button is pressed.
    TEST_F(Button, IconSitsInTheLeftGapAndMovesWhenPressed)
    {
        WM_STYLE_SET style;
        plain_style(style);
        style.border_left_gap = 20;
        // The same fill in both states, so ink can use one background colour whether the button is
        // pressed or not.
        style.highlight_colour = style.bg_colour;
        style.flags |= WM_STYLE_SET::ICON_LEFT | WM_STYLE_SET::LEFT_JUSTIFY_TEXT;
        // Draws a button with an 8 by 8 red icon in the given state, checks the position the
        // caption recorded and returns the bounds of the icon as drawn.
        auto icon_of = [&](uint8_t pressed) {
            auto* button =
                new WM_BUTTON(100, 100, 199, 129, style, "Go", nullptr, listen, nullptr, nullptr, 2, 0, 1, 0);
            // The icon image is filled in directly, so no icon file is needed.
            button->caption.icon.reset(8, 8);
            button->caption.icon.clear(COLOUR(0xFFFF0000), 1);
            area(0).add_object(button, 0);
            button->pressed = pressed;
            button->force_draw_object();
            // Only the icon draws in the left gap: the text starts after it.
            const INK icon = ink(100, 100, 119, 129, 0xFF000080);
            EXPECT_EQ(pixel(icon.left, icon.top), 0xFFFF0000u) << "the icon's first pixel";
            // The recorded left edge follows the icon when it moves, while the right edge stays at
            // 120 in both states.
            EXPECT_EQ(button->caption.icon_x1, icon.left);
            EXPECT_EQ(button->caption.icon_x2, 120) << "the cell's right edge, the end of the left gap";
            area(0).remove_object(button, 1, 0);
            return icon;
        };
        const INK up = icon_of(0);
        ASSERT_TRUE(up.any());
        // The 8 pixel icon in the 20 pixel gap leaves 6 on each side, so it starts at 106. Its
        // edges are inclusive, so 8 pixels are a difference of 7.
        EXPECT_EQ(up.left, 100 + (20 - 8) / 2);
        EXPECT_EQ(up.right - up.left, 7);
        EXPECT_EQ(up.bottom - up.top, 7);
        const INK down = icon_of(1);
        EXPECT_EQ(down.left, up.left + 1);
        EXPECT_EQ(down.top, up.top + 1);
    }

    TEST_F(Button, DisabledTextIsFaint)
    {
        WM_STYLE_SET style;
        plain_style(style);
        // On black the brightness of a pixel is just the share of white text blended in, so it can
        // be compared with a fraction of 0xFF.
        style.bg_colour = COLOUR(0xFF000000);
        auto* on = new WM_BUTTON(100, 100, 199, 129, style, "MMM", nullptr, listen, nullptr, nullptr, 2, 0, 1, 0);
        auto* off = new WM_BUTTON(100, 200, 199, 229, style, "MMM", nullptr, listen, nullptr, nullptr, 2, 0, 1, 0);
        off->enabled = 0;
        area(0).add_object(on, 0);
        area(0).add_object(off, 0);
        pass();
        save_picture("button_disabled");
        // The brightest pixel of each text: a quarter of the alpha blends a
        // quarter of the white in.
        auto brightest = [&](int top) {
            // The lowest channel is enough, because white on black gives the same value in all
            // three. The loops cover the 100 by 30 pixels of one button.
            uint32_t best = 0;
            for (int py = top; py < top + 30; ++py)
                for (int px = 100; px < 200; ++px)
                    best = std::max(best, pixel(px, py) & 0xFFu);
            return best;
        };
        EXPECT_EQ(brightest(100), 0xFFu);
        // A quarter of 0xFF is about 0x40. The limits leave room for rounding on both sides, yet
        // rule out both full-strength and missing text.
        EXPECT_GT(brightest(200), 0x30u);
        EXPECT_LT(brightest(200), 0x48u);
    }

    TEST_F(Button, TheHintHandsOverFromAButtonToALabel)
    {
        WM_STYLE_SET style;
        plain_style(style);
        auto* button = new WM_BUTTON(100, 100, 199, 129, style, "OK", "button hint", listen, nullptr, nullptr, 2, 0,
                                     1, 0);
        // Starts at column 200, right after the button's last column, so the pointer can go from
        // one control to the other with no gap between them.
        auto* label = new WM_SCRIPT(200, 100, 299, 129, style, "label", 0);
        label->set_hint_text("label hint");
        area(0).add_object(button, 0);
        area(0).add_object(label, 0);
        pass();
        move_to(IN_X, IN_Y);
        pass();
        // One millisecond more than the 500 ms a hint waits for.
        pass_after(501);
        ASSERT_TRUE(button->hints.hint->is_modal_object());
        save_picture("hint_over_button");
        move_to(250, 115);
        // As the clock stands still during these two passes, the label's hint can only show by
        // taking over from the button's, which must be gone by then.
        pass();
        pass();
        EXPECT_FALSE(button->hints.hint->is_modal_object());
        EXPECT_TRUE(label->hints.hint->is_modal_object()) << "without a new delay";
    }
}
