// The scrollbar: its track and slider geometry, what presses, drags, held
// buttons, the wheel and keys do to the bound value on the test clock, the
// one report of each change, bars with no room for their slider, its fatal
// set-up errors, and which box or colour each part is drawn in.
#include "tarn_libs/modules/code/winman/controls/wm_scrollbar.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/tests/winman/controls/wm_control_fixture.h"

#include <cstring>

namespace
{
    // Kept at file scope because the callback is a plain function that is handed no fixture. The
    // count outlives a test, so both SetUp() and make() set it back to 0.
    int calls = 0;  // handle callbacks heard
    WM_MESG heard(WM_SCREEN_OBJECT*, void*, void*)
    {
        ++calls;
        return 0;
    }

    // Fills in a whole long parameter without checking it, so a test can also build one that
    // set-up refuses, such as 5 .. 5. When the parameter is already bound to a bar, the call acts
    // as a change made by the bar's owner.
    void set_long(PARAMETER& p, int32_t low, int32_t high, int32_t value)
    {
        p.type = PARAMETER::TYPE_LONG;
        p.minimum.l = low;
        p.maximum.l = high;
        p.value.l = value;
    }

    // Each test drives a real bar through simulated input and reads the result from the bound
    // parameter. Input calls such as press() and move_to() are followed by pass() or pass_after()
    // before anything is checked, and the latter also moves the test clock on.
    class Scrollbar : public CONTROL_TEST
    {
    protected:
        void SetUp() override
        {
            CONTROL_TEST::SetUp();
            pass();
            calls = 0;
            // plain_style() comes first so that the colours and sizes set below are the ones that
            // stay. With a 10-pixel slider and 15-pixel buttons, every position in the tests can
            // be worked out by hand.
            plain_style(style);
            style.bg_colour = COLOUR(0xFF404040);
            style.active_colour = COLOUR(0xFFE0E000);
            style.fg_colour = COLOUR(0xFFC0C0C0);
            style.scrollbar_slider_width = 10;
            style.scrollbar_button_width = 15;
            style.flags = 0;
            // The value starts at its maximum. On a vertical bar that puts the slider at the top
            // of its track, and on a horizontal one at the right end.
            set_long(value, 0, 90, 90);
        }

        // Type 3 (vertical, buttons) at (100, 100), 16 x 100, unless told.
        WM_SCROLLBAR* make(uint32_t type_flags = WM_STYLE_SET::SB_WITH_BUTTONS, int16_t x2 = 115, int16_t y2 = 199)
        {
            // The flags must be in the style before the bar is built, since the constructor takes
            // its type from them. The corners are inclusive: 100 .. 115 is 16 pixels wide and 100
            // .. 199 is 100 high.
            style.flags = type_flags;
            auto* bar = new WM_SCROLLBAR(100, 100, x2, y2, &value, style, heard, nullptr, nullptr, 0);
            area(0).add_object(bar, 0);
            pass();
            // Cleared after the first pass, so a test counts only the callbacks its own actions
            // bring about.
            calls = 0;
            return bar;
        }
        // Reads the bound parameter and not the bar, so a check here proves that the bar wrote its
        // result back to the owner.
        int32_t now() const { return value.value.l; }
        // The bars' corner of the window, three times its size, for a
        // person to look at (WM_PICTURE_DIR).
        void save_bars(const char* name) const
        {
            // Without the variable nothing is written, so ordinary runs leave no files behind and
            // no check depends on the pictures.
            const char* folder = std::getenv("WM_PICTURE_DIR");
            if (folder == nullptr)
                return;
            // The crop covers columns 90 .. 309 and rows 90 .. 209. The longest bar used here ends
            // at column 299, so there is a 10-pixel margin around it.
            IMAGE crop(220, 120);
            crop.copy(back, 90, 90, 0, 0, 220, 120, IMAGE_COPY_TYPE_OVERWRITE, 255);
            crop.resize(660, 360, 0);
            image_goldens::write_png(crop, std::string(folder) + "/" + name + ".png");
        }

        WM_STYLE_SET style;
        PARAMETER value;
    };

    TEST_F(Scrollbar, TheTrackOfEachType)
    {
        // The track is the bar less its buttons, and travel is that less the slider: 200 - 2 * 15
        // = 170 is the maximum travel, and 170 - 10 leaves 160. A horizontal track starts one
        // slider length in, at 100 + 15 + 10 = 125, because its position marks the slider's far
        // edge. A vertical one marks the top row, so it starts at 100 + 15 = 115.
        struct CASE
        {
            uint32_t flags;
            int16_t x2, y2;
            SCROLLBAR_TYPE type;
            int32_t travel_start, travel, max_travel;
        } cases[] = {
            {WM_STYLE_SET::SB_HORIZONTAL, 299, 115, SCROLLBAR_HORIZONTAL, 110, 190, 200},
            {WM_STYLE_SET::SB_HORIZONTAL | WM_STYLE_SET::SB_WITH_BUTTONS, 299, 115, SCROLLBAR_HORIZONTAL_BUTTONS, 125,
             160, 170},
            {0, 115, 199, SCROLLBAR_VERTICAL, 100, 90, 100},
            {WM_STYLE_SET::SB_WITH_BUTTONS, 115, 199, SCROLLBAR_VERTICAL_BUTTONS, 115, 60, 70},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.type);
            WM_SCROLLBAR* bar = make(c.flags, c.x2, c.y2);
            EXPECT_EQ(bar->scrollbar_type, c.type);
            EXPECT_EQ(bar->travel_start, c.travel_start);
            EXPECT_EQ(bar->travel, c.travel);
            EXPECT_EQ(bar->get_max_travel(), c.max_travel);
            // Masked before comparing, so other kind bits may be set as well.
            EXPECT_EQ(bar->kind_flags & WM_SCREEN_OBJECT::KIND_SCROLLBAR, WM_SCREEN_OBJECT::KIND_SCROLLBAR);
            // Each bar is taken out before the next is made at the same corner, otherwise two bars
            // would share the pointer and the one bound value.
            area(0).remove_object(bar, 1, 0);
        }
        // Corners in any order; sides of at least 7.
        auto* bar = new WM_SCROLLBAR(50, 40, 48, 10, &value, style, nullptr, nullptr, nullptr, 0);
        // The corners given are (50, 40) and (48, 10). Columns 48 .. 50 are only 3 wide and are
        // raised to 7, while rows 10 .. 40 already give 31.
        EXPECT_EQ(bar->x, 48);
        EXPECT_EQ(bar->y, 10);
        EXPECT_EQ(bar->width, 7);
        EXPECT_EQ(bar->height, 31);
        // This bar was never added to an area, so the test frees it itself.
        delete bar;
    }

    TEST_F(Scrollbar, APageStepRepeatsAfter500ThenEvery60AndPausesOffTheBar)
    {
        // Starts 300 ms before the clock wraps.
        host::set_test_clock(0xFFFFFFFFull - 300);
        WM_SCROLLBAR* bar = make();
        bar->page_step = 10;
        EXPECT_EQ(bar->slider_position(90, true), 115) << "the slider covers rows y + 15 to y + 24";
        move_to(108, 150);
        press(108, 150);
        pass();
        EXPECT_EQ(now(), 80) << "a press below the slider pages down";
        EXPECT_EQ(bar->held, SCROLLBAR_PAGE_LESS);
        EXPECT_EQ(calls, 1);
        // The waits add up from the press: still 80 at 500 ms, 70 at 501, still 70 at 561, 60 at
        // 562 and 50 at 623. Each limit is tried on the exact millisecond and one past it, so
        // "more than" cannot turn into "at least" unnoticed.
        struct STEP
        {
            uint32_t after_ms;
            int32_t value;
            const char* why;
        } steps[] = {
            {500, 80, "not before more than 500 ms"},
            {1, 70, "the first repeat"},
            {60, 70, "then not before more than 60 ms"},
            {1, 60, "the second, across the clock's wrap"},
            {61, 50, "and on"},
        };
        for (const STEP& s : steps)
        {
            pass_after(s.after_ms);
            EXPECT_EQ(now(), s.value) << s.why;
        }
        move_to(300, 300);
        pass_after(200);
        EXPECT_EQ(now(), 50) << "paused while the pointer is off the bar";
        move_to(108, 150);
        pass();
        // The 200 ms spent off the bar count towards the 60 ms wait, so a step is due immediately.
        // Only one is taken, from 50 to 40; the repeats missed meanwhile are not made up for.
        EXPECT_EQ(now(), 40) << "due at once on coming back";
        release(108, 150);
        pass_after(500);
        EXPECT_EQ(now(), 40);
        EXPECT_EQ(bar->held, SCROLLBAR_STEP_NONE);
    }

    TEST_F(Scrollbar, TheEndButtonsStepALine)
    {
        WM_SCROLLBAR* bar = make();
        // Moved off the maximum, so that there is room to step both ways. The pass that follows
        // lets the bar take in the new value before the first press.
        set_long(value, 0, 90, 45);
        pass();
        // The buttons cover rows 100 .. 114 and 185 .. 199. On a vertical bar the value grows
        // upwards, so the bottom button takes 45 to 44 and the top one brings it back to 45.
        press(108, 195);  // the "less" button at the bottom
        pass();
        EXPECT_EQ(now(), 44);
        EXPECT_EQ(bar->held, SCROLLBAR_LINE_LESS);
        release(108, 195);
        pass();
        press(108, 105);  // "more" at the top
        pass();
        EXPECT_EQ(now(), 45);
        release(108, 105);
        pass();
    }

    TEST_F(Scrollbar, APressElsewhereBlocksTheBarUntilReleased)
    {
        WM_SCROLLBAR* bar = make();
        bar->page_step = 10;
        // The button goes down off the bar and is still down when the pointer arrives. Row 150
        // lies below the slider, so a press that began there would page down; here 1000 ms pass,
        // well beyond the first repeat time, and the value stays at 90.
        press(300, 300);
        pass();
        move_to(108, 150);
        pass_after(1000);
        EXPECT_EQ(now(), 90);
        EXPECT_EQ(bar->pressed_outside, 1);
        release(108, 150);
        pass();
        // A fresh press at the same place does page, from 90 to 80, which shows that the release
        // lifted the block.
        press(108, 150);
        pass();
        EXPECT_EQ(now(), 80);
    }

    TEST_F(Scrollbar, APressOnTheSliderHoldsItWhereItWasPressed)
    {
        // Horizontal: the slider covers P - 10 .. P - 1. Vertical: P .. P + 9.
        struct CASE
        {
            uint32_t flags;
            int16_t x2, y2;
            int32_t start;
            int along;  // where the press lands along the bar
            int32_t after_press;
            uint8_t dragging;
            int32_t after_moving_10;  // towards the right or down
            const char* why;
        } cases[] = {
            // Range 0 .. 190 over a travel of 190: P = 110 + value.
            {WM_STYLE_SET::SB_HORIZONTAL, 299, 115, 90, 190, 90, 1, 100, "first column of the slider"},
            {WM_STYLE_SET::SB_HORIZONTAL, 299, 115, 90, 195, 90, 1, 100, "inside the slider"},
            {WM_STYLE_SET::SB_HORIZONTAL, 299, 115, 90, 199, 90, 1, 100, "last column of the slider"},
            {WM_STYLE_SET::SB_HORIZONTAL, 299, 115, 90, 200, 100, 0, 100, "just right of it: a page"},
            {WM_STYLE_SET::SB_HORIZONTAL, 299, 115, 90, 189, 80, 0, 80, "just left of it: a page"},
            // Range 0 .. 90 over a travel of 90: P = 100 + 90 - value.
            {0, 115, 199, 45, 145, 45, 1, 35, "top row of the slider"},
            {0, 115, 199, 45, 154, 45, 1, 35, "bottom row of the slider"},
            {0, 115, 199, 45, 155, 35, 0, 35, "one row below: a page down"},
            {0, 115, 199, 45, 144, 55, 0, 55, "one row above: a page up"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            const bool across = c.flags & WM_STYLE_SET::SB_HORIZONTAL;
            // The range is made equal to the travel, so one pixel of movement is one unit of value
            // and the table needs no rounding.
            set_long(value, 0, across ? 190 : 90, c.start);
            WM_SCROLLBAR* bar = make(c.flags, c.x2, c.y2);
            bar->page_step = 10;
            const int px = across ? c.along : 108, py = across ? 108 : c.along;
            move_to(px, py);
            press(px, py);
            pass();
            EXPECT_EQ(now(), c.after_press);
            EXPECT_EQ(bar->dragging, c.dragging);
            // A dragged slider follows these 10 pixels: +10 across, -10 down the bar. After a page
            // press the same movement changes nothing, since no drag was started and no time has
            // passed for a repeat.
            move_to(across ? px + 10 : px, across ? py : py + 10);
            pass();
            EXPECT_EQ(now(), c.after_moving_10);
            release(px, py);
            pass();
            area(0).remove_object(bar, 1, 0);
        }
    }

    TEST_F(Scrollbar, ADragSnapsWithinTwoPixelsOfEitherEnd)
    {
        set_long(value, 0, 90, 45);
        WM_SCROLLBAR* bar = make(0);  // travel 90 from y 100; the slider on rows 145 .. 154
        press(108, 150);
        pass();
        // The press at 150 holds the slider 5 rows below its top, so its top is at y - 5. At 107
        // the top is 102, two pixels from the end, and the value is 88; at 106 it is 101 and 89
        // snaps to 90. At the other end 193 gives 2, and 194 would give 1 but snaps to 0.
        // Positions beyond the track stay at its ends.
        struct STEP
        {
            int y;
            int32_t value;
        } steps[] = {{160, 35}, {107, 88}, {106, 90}, {193, 2}, {194, 0}, {400, 0}, {0, 90}};
        for (const STEP& s : steps)
        {
            move_to(108, s.y);
            pass();
            EXPECT_EQ(now(), s.value) << "pointer at " << s.y;
        }
        EXPECT_TRUE(bar->dragging) << "a drag goes on off the bar";
        release(108, 0);
        pass();
        EXPECT_FALSE(bar->dragging);
    }

    TEST_F(Scrollbar, TheWheelMovesOnlyTheBarWithItsFocus)
    {
        // The value changes by step times notches: 45 + 3 * 2 = 51, and 45 - 3 = 42. Only the low
        // 16 bits of the wheel count, so 0x10002 is 2 notches and gives 47. A step of 100 would
        // reach 145 and is held at 90.
        struct CASE
        {
            bool focus;
            int16_t step;
            int32_t wheel;
            int32_t value, wheel_left;
            const char* why;
        } cases[] = {
            {true, 3, 2, 51, 0, "two notches up"},
            {true, 3, -1, 42, 0, "one down"},
            {false, 3, 2, 45, 2, "focus elsewhere: ignored, left for others"},
            {true, 0, 2, 45, 2, "a step of 0: ignored and not consumed"},
            {true, 1, 0x10002, 47, 0, "read as a 16-bit number"},
            {true, 100, 1, 90, 0, "kept within the limits"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            set_long(value, 0, 90, 45);
            WM_SCROLLBAR* bar = make(0);
            bar->wheel_step = c.step;
            manager->set_mouse_wheel_focus(0, c.focus ? bar : nullptr);
            // Set after make(), whose own pass would otherwise use up the notches before the step
            // and the focus are in place.
            MOUSE::wheel_pos = c.wheel;
            pass();
            EXPECT_EQ(now(), c.value);
            EXPECT_EQ(MOUSE::wheel_pos, c.wheel_left);
            // The wheel position is shared by the whole program, and the rows that are ignored
            // leave 2 behind. It is cleared so that the next bar does not receive it.
            MOUSE::wheel_pos = 0;
            area(0).remove_object(bar, 1, 0);
        }
    }

    TEST_F(Scrollbar, KeysWhileItHasTheFocus)
    {
        // A line is 1 and a page is 10 from the value 45. Control turns a line into a page on the
        // arrow keys, and on a vertical bar Home and End work only with it. "Top" is the maximum
        // on a vertical bar, while Home on a horizontal one goes to the minimum.
        struct CASE
        {
            bool across;
            int32_t key;
            bool control;
            int32_t value;
            const char* why;
        } cases[] = {
            {false, host::KEY::HOME, false, 45, "Home without Control: nothing"},
            {false, host::KEY::HOME, true, 90, "Control+Home: the top"},
            {false, host::KEY::END, true, 0, "Control+End: the bottom"},
            {false, host::KEY::PAGE_UP, false, 55, "Page Up"},
            {false, host::KEY::PAGE_DOWN, false, 35, "Page Down"},
            {false, host::KEY::UP, false, 46, "Up: a line"},
            {false, host::KEY::DOWN, true, 35, "Control+Down: a page"},
            {false, host::KEY::LEFT, false, 45, "Left on a vertical bar: nothing"},
            {true, host::KEY::HOME, false, 0, "Home across: the minimum"},
            {true, host::KEY::END, false, 90, "End across: the maximum"},
            {true, host::KEY::RIGHT, false, 46, "Right: a line"},
            {true, host::KEY::LEFT, true, 35, "Control+Left: a page"},
            {true, host::KEY::PAGE_UP, false, 45, "Page Up across: nothing"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            set_long(value, 0, 90, 45);
            WM_SCROLLBAR* bar = make(c.across ? uint32_t{WM_STYLE_SET::SB_HORIZONTAL} : 0u, c.across ? 299 : 115,
                                     c.across ? 115 : 199);
            bar->page_step = 10;
            bar->allowed_focus = 1;
            bar->take_focus(0);
            // Without the focus the rows that expect no change would pass for the wrong reason, so
            // the test stops here if it was not taken.
            ASSERT_TRUE(bar->has_focus());
            host::EVENT e;
            e.kind = host::EVENT_KIND::KEY_DOWN;
            e.key = c.key;
            e.modifiers = c.control ? host::MODIFIER_CONTROL : 0;
            send(e);
            pass();
            EXPECT_EQ(now(), c.value);
            // Checked for every row, so a key that does nothing to this type of bar is used up as
            // well.
            EXPECT_EQ(KEYBOARD::code, KEY_NONE) << "the key is consumed";
            // The modifiers are global state and would carry Control over into the next row.
            KEYBOARD::set_modifiers(0);
            area(0).remove_object(bar, 1, 0);
        }
    }

    TEST_F(Scrollbar, AChangeByTheOwnerIsReportedOnce)
    {
        make(0);
        value.value.l = 30;
        pass();
        EXPECT_EQ(calls, 1);
        pass();
        pass();
        EXPECT_EQ(calls, 1);
        // The bar compares values and does not notice writes, so storing 30 over 30 brings no
        // callback.
        value.value.l = 30;
        pass();
        EXPECT_EQ(calls, 1) << "the same value again is no change";
    }

    TEST_F(Scrollbar, NoRoomForTheSliderOrLimitsThatMetDivideNothing)
    {
        // Both rows would make a division by zero or by a negative length possible: 30 - 2 * 15 -
        // 10 = -10 for the travel, and 0 - 0 = 0 for the range. In either case the slider is
        // placed at the start of its track.
        struct CASE
        {
            int16_t y2;
            int32_t high;
            const char* why;
        } cases[] = {
            {129, 90, "30 high, two 15-pixel buttons and a 10-pixel slider: travel -10"},
            {199, 0, "the owner's limits met after set-up"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            set_long(value, 0, 90, 45);
            WM_SCROLLBAR* bar = make(WM_STYLE_SET::SB_WITH_BUTTONS, 115, c.y2);
            // The limits are narrowed only after the bar exists, because set-up ends the program
            // when the minimum equals the maximum. The value is brought down with them so that it
            // stays in range.
            value.maximum.l = c.high;
            value.value.l = std::min(45, c.high);
            pass();
            EXPECT_EQ(bar->slider_position(now(), true), bar->travel_start);
            const int32_t before = now();
            press(108, 117);
            pass();
            move_to(108, 121);
            pass();
            move_to(108, 126);
            pass();
            release(108, 126);
            pass();
            EXPECT_FALSE(bar->dragging && now() != before) << "no drag changes the value";
            area(0).remove_object(bar, 1, 0);
        }
    }

    TEST_F(Scrollbar, ASliderShorterThanSixIsMadeSix)
    {
        style.scrollbar_slider_width = 2;
        WM_SCROLLBAR* bar = make(0);
        EXPECT_EQ(bar->slider_length, 6);
        // A grid sets its own length, then the track.
        bar->slider_length = 3;
        // set_travel() applies the minimum again, so a length written straight into the field is
        // corrected before the travel is worked out from it.
        bar->set_travel();
        EXPECT_EQ(bar->slider_length, 6);
        EXPECT_EQ(bar->travel, 100 - 6);
    }

    TEST_F(Scrollbar, SetUpRefusesABadSlewVarOrType)
    {
        PARAMETER pointer;
        pointer.type = PARAMETER::TYPE_POINTER;
        // A range of 5 .. 5 has no width for the slider to travel over, and set-up treats it as
        // invalid.
        PARAMETER crossed;
        set_long(crossed, 5, 5, 5);
        // A refused set-up ends the process with code 1. EXPECT_EXIT runs the statement in a child
        // process and matches the message on its error output, so the test run itself goes on.
        EXPECT_EXIT(WM_SCROLLBAR(0, 0, 10, 100, nullptr, style, nullptr, nullptr, nullptr, 0),
                    ::testing::ExitedWithCode(1), "WM_SCROLLBAR::setup\\(\\) - slew var invalid");
        EXPECT_EXIT(WM_SCROLLBAR(0, 0, 10, 100, &pointer, style, nullptr, nullptr, nullptr, 0),
                    ::testing::ExitedWithCode(1), "WM_SCROLLBAR::setup\\(\\) - slew var invalid type");
        EXPECT_EXIT(WM_SCROLLBAR(0, 0, 10, 100, &crossed, style, nullptr, nullptr, nullptr, 0),
                    ::testing::ExitedWithCode(1), "WM_SCROLLBAR::setup\\(\\) - slew var invalid");
        // The bar is first built from a good value, then given a type outside the four that exist.
        // This reaches the check in set_travel() itself, which construction had already passed.
        EXPECT_EXIT(
            {
                WM_SCROLLBAR bar(0, 0, 10, 100, &value, style, nullptr, nullptr, nullptr, 0);
                bar.scrollbar_type = static_cast<SCROLLBAR_TYPE>(7);
                bar.set_travel();
            },
            ::testing::ExitedWithCode(1), "WM_SCROLLBAR::set_travel\\(\\) - slew var invalid");
    }

    TEST_F(Scrollbar, ThePointerKind)
    {
        WM_SCROLLBAR* bar = make();
        bar->page_step = 10;
        // At value 90 the slider covers rows 115 .. 124, so 119 is on it and 160 is on the bar
        // below.
        move_to(108, 119);
        pass();
        EXPECT_EQ(manager->mouse_icon, 3) << "over the slider";
        move_to(108, 160);
        pass();
        EXPECT_EQ(manager->mouse_icon, 1) << "over the bar";
        press(108, 160);
        pass();
        EXPECT_EQ(manager->mouse_icon, 2) << "a held page step";
        release(108, 160);
        // The held page step moved the value from 90 to 80 and the slider down with it. Putting 90
        // back returns the slider to rows 115 .. 124, under the pointer at 119.
        value.value.l = 90;
        move_to(108, 119);
        pass();
        pass();
        EXPECT_EQ(manager->mouse_icon, 3) << "released, over the slider again";
        press(108, 119);
        pass();
        EXPECT_EQ(manager->mouse_icon, 4) << "dragging";
        EXPECT_TRUE(bar->dragging);
        release(108, 119);
        move_to(400, 400);
        pass();
        EXPECT_EQ(manager->mouse_icon, 0) << "off the bar, left alone";
    }

    TEST_F(Scrollbar, ItsHintShowsAfterThePointerRestsAndGoesWhenItHides)
    {
        WM_SCROLLBAR* bar = make(0);
        bar->set_hint_text("Scroll");
        ASSERT_NE(bar->hint, nullptr);
        move_to(108, 180);
        pass();
        // Two waits around the limit: 400 ms is too soon, and 101 more makes 501, just over the
        // 500 needed.
        pass_after(400);
        EXPECT_FALSE(bar->hint->is_modal_object());
        pass_after(101);
        EXPECT_TRUE(bar->hint->is_modal_object()) << "after more than 500 ms at rest";
        EXPECT_EQ(bar->hint->y, 180 - bar->hint->height) << "above the pointer";
        // Hiding the bar has to take the hint down too, since it would otherwise stay on screen
        // with no bar behind it. A hint_x of -1 marks that no resting place is remembered.
        bar->hide(0, 0);
        EXPECT_FALSE(bar->hint->is_modal_object());
        EXPECT_EQ(bar->hint_x, -1);
        bar->set_hint_text(nullptr);
        EXPECT_EQ(bar->hint, nullptr);
    }

    // The bar hands no running hint on: the button the pointer moves to
    // waits its own delay before its hint shows.
    TEST_F(Scrollbar, LeavingItsShownHintForAButtonHandsNoTimerOn)
    {
        WM_SCROLLBAR* bar = make(0);
        bar->set_hint_text("Scroll");
        WM_STYLE_SET button_style;
        plain_style(button_style);
        // The button starts at column 120, clear of the bar's last column 115, so the pointer goes
        // from one control to the other without both being under it.
        auto* button = new WM_BUTTON(120, 100, 219, 129, button_style, "OK", "button hint", nullptr, nullptr,
                                     nullptr, 2, 0, 1, 0);
        area(0).add_object(button, 0);
        ASSERT_NE(button->hints.hint, nullptr);
        move_to(108, 115);
        pass();
        pass_after(501);
        ASSERT_TRUE(bar->hint->is_modal_object());

        move_to(170, 115);
        pass();
        pass();
        EXPECT_FALSE(bar->hint->is_modal_object());
        EXPECT_FALSE(button->hints.hint->is_modal_object()) << "no hint at once";
        // 499 ms is just short of the button's own delay, and the 2 ms after it make 501. Had the
        // bar's finished wait been handed on, the hint would have shown already.
        pass_after(499);
        EXPECT_FALSE(button->hints.hint->is_modal_object()) << "499 ms after the pointer came";
        pass_after(2);
        EXPECT_TRUE(button->hints.hint->is_modal_object()) << "after its own 500 ms";
        save_bars("scrollbar_hint_left_for_button");
    }

    // Each box one colour (channels 0 or 255 survive the loader's gamma).
    TEST_F(Scrollbar, EachPartIsDrawnInTheFirstBoxThatApplies)
    {
        skin_fixture::SKIN_FOLDER skin;
        // There is deliberately no box for a disabled or pointed-at "more" button, nor for a
        // disabled "less" one. Those states must fall back to the "_up" box.
        struct BOX_FILE
        {
            const char* suffix;
            uint32_t colour;
        } files[] = {
            {"_bar", 0xFF000000},        {"_bar_over", 0xFF0000FF},      {"_bar_disabled", 0xFFFFFFFF},
            {"_slider_up", 0xFFFF0000},  {"_slider_down", 0xFF00FF00},   {"_slider_over", 0xFFFF00FF},
            {"_slider_disabled", 0xFF00FFFF},
            {"_less_up", 0xFFFFFF00},    {"_less_down", 0xFF00FF00},     {"_less_over", 0xFFFF00FF},
            {"_more_up", 0xFFFFFF00},    {"_more_down", 0xFF00FF00},
        };
        // Three slices down: white ends two pixels high around the box's
        // colour, as a skin draws a bar with rounded ends.
        for (const BOX_FILE& f : files)
        {
            const std::string name = std::string("sb") + f.suffix;
            skin.write((name + "_top").c_str(), 16, 2, 0xFFFFFFFF);
            skin.write((name + "_mid").c_str(), 16, 4, f.colour);
            skin.write((name + "_bottom").c_str(), 16, 2, 0xFFFFFFFF);
        }
        style.set_image_path(skin.relative);
        style.set_image_base_string("sb");
        // The path and the base name must be set before the images are loaded, and the images
        // loaded before make(), so that the bar finds its boxes and counts as graphical.
        style.load_runtime_image_cache();
        WM_SCROLLBAR* bar = make();
        ASSERT_TRUE(bar->is_graphical());
        save_bars("scrollbar_skinned");

        // Several states are set at once to show which one wins. Disabled beats pointed at,
        // dragging beats pointed at on the slider, and a held "less" button shows its down box
        // although less_over is also set.
        struct CASE
        {
            const char* why;
            uint8_t enabled, dragging, slider_over, bar_over, less_over;
            SCROLLBAR_BUTTON_DOWN_TYPE held;
            uint32_t slider, bar_colour, less, more;
        } cases[] = {
            {"at rest", 1, 0, 0, 0, 0, SCROLLBAR_STEP_NONE, 0xFFFF0000, 0xFF000000, 0xFFFFFF00, 0xFFFFFF00},
            {"pointed at", 1, 0, 1, 1, 1, SCROLLBAR_STEP_NONE, 0xFFFF00FF, 0xFF0000FF, 0xFFFF00FF, 0xFFFFFF00},
            {"dragged, pressed less", 1, 1, 1, 0, 1, SCROLLBAR_LINE_LESS, 0xFF00FF00, 0xFF000000, 0xFF00FF00,
             0xFFFFFF00},
            {"more held, no more over box", 1, 0, 0, 0, 0, SCROLLBAR_LINE_MORE, 0xFFFF0000, 0xFF000000, 0xFFFFFF00,
             0xFF00FF00},
            {"disabled, no less disabled box", 0, 0, 1, 1, 0, SCROLLBAR_STEP_NONE, 0xFF00FFFF, 0xFFFFFFFF, 0xFFFFFF00,
             0xFFFFFF00},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            bar->enabled = c.enabled;
            bar->dragging = c.dragging;
            bar->slider_over = c.slider_over;
            bar->bar_over = c.bar_over;
            bar->less_over = c.less_over;
            bar->held = c.held;
            // The state fields are written directly and the bar is drawn at once with no pass in
            // between, so nothing works them out again from the real pointer.
            bar->force_draw_object();
            // The probes sit well inside each part, away from the white ends, so they read the
            // box's own colour. The last one is a column left of the bar and catches drawing
            // outside it.
            skin_fixture::expect_probes(*back, {
                                                   {108, 120, c.slider, "the slider, rows 115 .. 124"},
                                                   {108, 150, c.bar_colour, "the bar"},
                                                   {108, 190, c.less, "the less button at the bottom"},
                                                   {108, 105, c.more, "the more button at the top"},
                                                   {99, 150, 0xFF204060, "nothing left of it"},
                                               });
            if (c.dragging)
                save_bars("scrollbar_skinned_pressed");
            else if (c.slider_over && c.enabled)
                save_bars("scrollbar_skinned_over");
        }
        // The bar is put back to rest and removed before the cached images are cleared, so it
        // cannot draw from them afterwards.
        bar->enabled = 1;
        bar->dragging = bar->slider_over = bar->bar_over = bar->less_over = 0;
        bar->held = SCROLLBAR_STEP_NONE;
        area(0).remove_object(bar, 1, 0);
        style.clear_runtime_cache();
    }

    TEST_F(Scrollbar, PlainColoursShowTheBarTheSliderAndTheButtons)
    {
        // The value is 90, so each slider is at its far end: columns 290 .. 299 or, with buttons,
        // 275 .. 284 across, and rows 100 .. 109 or 115 .. 124 down. The slider pixels lie inside
        // these ranges and the bar pixels outside.
        struct CASE
        {
            uint32_t flags;
            int16_t x2, y2;
            int sx, sy;      // a pixel of the slider
            int bx, by;      // a pixel of the bar away from the slider
            const char* picture;
        } cases[] = {
            {WM_STYLE_SET::SB_HORIZONTAL, 299, 115, 295, 108, 150, 108, "scrollbar_plain_0"},
            {WM_STYLE_SET::SB_HORIZONTAL | WM_STYLE_SET::SB_WITH_BUTTONS, 299, 115, 280, 108, 150, 108,
             "scrollbar_plain_1"},
            {0, 115, 199, 108, 105, 108, 150, "scrollbar_plain_2"},
            {WM_STYLE_SET::SB_WITH_BUTTONS, 115, 199, 108, 120, 108, 150, "scrollbar_plain_3"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.picture);
            WM_SCROLLBAR* bar = make(c.flags, c.x2, c.y2);
            save_bars(c.picture);
            EXPECT_EQ(pixel(c.sx, c.sy), 0xFFC0C0C0u) << "the slider";
            EXPECT_EQ(pixel(c.bx, c.by), 0xFF404040u) << "the bar";
            // Pressed on the slider: the active colour.
            move_to(c.sx, c.sy);
            // The pointer does not move while the button is down, so the slider stays under the
            // probed pixel and only its colour changes.
            press(c.sx, c.sy);
            pass();
            EXPECT_EQ(pixel(c.sx, c.sy), 0xFFE0E000u) << "the dragged slider";
            std::string pressed = std::string(c.picture) + "_pressed";
            save_bars(pressed.c_str());
            release(c.sx, c.sy);
            pass();
            // The active colour serves for pointing as well as dragging, so letting go changes
            // nothing until the pointer leaves.
            EXPECT_EQ(pixel(c.sx, c.sy), 0xFFE0E000u) << "pointed at";
            std::string over = std::string(c.picture) + "_over";
            save_bars(over.c_str());
            move_to(400, 400);
            pass();
            EXPECT_EQ(pixel(c.sx, c.sy), 0xFFC0C0C0u) << "left alone again";
            area(0).remove_object(bar, 1, 0);
            pass();
        }
    }
}
