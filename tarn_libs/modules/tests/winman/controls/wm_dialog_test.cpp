// The dialog: its level and position through fades, slides and drags on
// the test clock, what it draws at a partial level, how it closes (a
// child's 2, the page manager's close), the move limits, and what it
// leaves behind when it goes.
#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"
#include "tarn_libs/modules/code/winman/core/wm_area.h"
#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/modules/tests/winman/controls/wm_control_fixture.h"

#include <cstdlib>

namespace
{
    constexpr uint32_t PAGE = 0xFF204060;    // the page's background
    constexpr uint32_t FILL = 0xFFE0C020;    // the dialog's background colour
    constexpr uint32_t BUTTON = 0xFF30C030;  // a probe control inside the dialog

    // Within one step per channel: the blend rounds down.
    ::testing::AssertionResult near(uint32_t actual, uint32_t expected)
    {
        // Compares all four channels, alpha included. The casts to int let the difference go
        // negative; unsigned values would wrap to a huge number. 0x7F against 0x80 passes, 0x7E
        // against 0x80 does not.
        for (int shift : {24, 16, 8, 0})
            if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) >
                1)
                return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
        return ::testing::AssertionSuccess();
    }

    class Dialog : public CONTROL_TEST
    {
    protected:
        // The base SetUp has to come first, since it opens the window and sets up pages. The pass
        // then draws the bare page, so that a test starts with PAGE on the screen before its
        // dialog is added.
        void SetUp() override
        {
            CONTROL_TEST::SetUp();
            pages->set_background_colour(COLOUR(PAGE));
            pass();
            plain_style(background, 4);
            background.bg_colour = COLOUR(FILL);
            // These gaps inset the contents beyond the border of 4: a dialog at x 300 has its
            // contents at 300 + 4 + 2 = 306, which the layout test and the button positions build
            // on.
            background.cell_left_gap = background.cell_right_gap = background.cell_top_gap =
                background.cell_bottom_gap = 2;
            plain_style(title_style, 2);
            // drag_contents is shared by all dialogs and changed by the drag test, so its value is
            // kept here and put back in TearDown.
            saved_drag_contents = WM_DIALOG::drag_contents;
            WM_DIALOG::active_dialog = nullptr;
        }
        // The settings reset here are static members that outlive a test; left set, a darkened
        // background or an active dialog would carry over into the next one.
        void TearDown() override
        {
            CONTROL_TEST::TearDown();
            WM_DIALOG::drag_contents = saved_drag_contents;
            WM_DIALOG::darken_background = WM_DIALOG::grey_background = 0;
            WM_DIALOG::active_dialog = nullptr;
        }

        // A 200 x 120 dialog with a title, shown on the window's modal list.
        WM_DIALOG* open(const EFFECT_INFO* fx, int16_t px = 300, int16_t py = 150, const char* text = "Title")
        {
            // At the default place the dialog covers x 300 to 499 and y 150 to 269. That is why
            // the tests read (480, 250) as its body, clear of the title and the button, and (290,
            // 250) as the page beside it.
            auto* dialog = new WM_DIALOG(px, py, 200, 120, text, 0, background, title_style, title_style, fx, 0);
            area(0).add_modal_object(dialog, 0);
            return dialog;
        }
        // A control in the dialog's contents that answers what it is told.
        PROBE* add_button(WM_DIALOG& dialog)
        {
            auto* probe = new PROBE(10, 10, 40, 20, COLOUR(BUTTON));
            // add_object puts the probe into the contents and places it relative to them, so its x
            // of 10 becomes 306 + 10 = 316 on the window and its 40 pixels end at 355.
            dialog.add_object(probe, 1);
            return probe;
        }
        // Tells a dialog that is merely hidden from one taken off the window: after a child's
        // close shown is 0 but this still holds.
        bool listed(const WM_DIALOG* dialog) const
        {
            return wm_list_contains(manager->get_modal_screen_objects(0), dialog);
        }

        WM_STYLE_SET background, title_style;
        uint8_t saved_drag_contents = 1;
    };

    // With no effect given, the level is 255 from the first pass and drops to 192 for as long as
    // the body is held.
    TEST_F(Dialog, TheDefaultEffectShowsAtOnceAndDropsTo192WhileDragged)
    {
        WM_DIALOG* dialog = open(nullptr);
        EXPECT_EQ(dialog->kind_flags & WM_SCREEN_OBJECT::KIND_DIALOG, WM_SCREEN_OBJECT::KIND_DIALOG);
        pass();
        EXPECT_EQ(dialog->alpha, 255);
        EXPECT_EQ(pixel(480, 250), FILL) << "drawn whole in the first pass";
        EXPECT_EQ(pixel(290, 250), PAGE);

        // The body, away from the title and any control, is a handle.
        move_to(480, 250);
        press(480, 250);
        pass();
        EXPECT_EQ(dialog->alpha, 192);
        EXPECT_TRUE(dialog->is_dragging());
        EXPECT_TRUE(near(pixel(480, 250), COLOUR::blend(PAGE, FILL, 192)));
        release(480, 250);
        pass();
        EXPECT_EQ(dialog->alpha, 255);
        EXPECT_FALSE(dialog->is_dragging());
        // The pass before this one puts the level back to 255; the pixel is read after one more,
        // when the dialog has been drawn whole again.
        pass();
        EXPECT_EQ(pixel(480, 250), FILL);
    }

    TEST_F(Dialog, AFadeInRunsFromTheFirstUpdateAfterTheFirstDrawAndReplaysOnTheNextShow)
    {
        EFFECT_INFO fx;
        fx.flags = EFFECT_FADE_IN | EFFECT_FADE_OUT;
        fx.effect_time = 150;
        WM_DIALOG* dialog = open(&fx);
        PROBE* button = add_button(*dialog);
        pass();
        EXPECT_EQ(dialog->alpha, 0);
        EXPECT_EQ(pixel(480, 250), PAGE) << "nothing is drawn at level 0";
        struct STEP
        {
            uint32_t after_ms;
            uint8_t level;
        };
        // The fade starts at the first update after the first draw, in the
        // pass that drew it.
        const STEP opening[] = {{75, 127}, {74, 253}, {1, 255}, {100, 255}};
        // The times add up: 75 ms of 150 gives 255 * 75 / 150 = 127 rounded down, 149 ms gives
        // 253, and 150 ms reaches 255. The last step shows that the level stays there once the
        // fade has ended.
        for (const STEP& step : opening)
        {
            pass_after(step.after_ms);
            EXPECT_EQ(dialog->alpha, step.level) << "after " << step.after_ms;
        }
        EXPECT_EQ(pixel(480, 250), FILL);

        // A child's 2 closes it with its fade; it stays on the list, hidden.
        button->answer = WM_MESG_CLOSE_DIALOG;
        EXPECT_EQ(pass(), 0) << "the 2 is not passed on";
        // Cleared so that the probe asks for the close only once; otherwise it would answer with
        // the close again in later passes.
        button->answer = 0;
        EXPECT_EQ(dialog->fade_target, 0);
        // The fade out takes its start time from this update, so the 10 ms do not count. 75 ms
        // later the level is 255 - 127 = 128; counted from the close itself, 85 ms would have
        // brought it to about 110.
        pass_after(10);
        pass_after(75);
        EXPECT_EQ(dialog->alpha, 128);
        pass_after(75);
        EXPECT_EQ(dialog->shown, 0);
        EXPECT_TRUE(listed(dialog));
        pass();
        EXPECT_EQ(pixel(480, 250), PAGE);

        // Shown again, it fades in again.
        dialog->request_draw(0, 0);
        // This pass only restarts the fade at level 0. The 75 ms after it must give 127 again, the
        // same as on the first opening.
        pass();
        EXPECT_EQ(dialog->alpha, 0);
        pass_after(75);
        EXPECT_EQ(dialog->alpha, 127);
        EXPECT_TRUE(near(pixel(480, 250), COLOUR::blend(PAGE, FILL, 127)));
    }

    // With a length of 0 there is no elapsed fraction to work out, so the fade and the slide must
    // both jump to their end: full level and x back at 300. The first pass draws, the second finds
    // the effect over.
    TEST_F(Dialog, AZeroEffectTimeEndsTheFadeAtTheNextUpdate)
    {
        EFFECT_INFO fx;
        fx.flags = EFFECT_FADE_IN | EFFECT_FADE_OUT | EFFECT_SLIDE_IN | EFFECT_SIDE_LEFT;
        fx.effect_time = 0;
        WM_DIALOG* dialog = open(&fx);
        pass();
        pass();
        EXPECT_EQ(dialog->alpha, 255);
        EXPECT_EQ(dialog->x, 300);
        EXPECT_EQ(pixel(480, 250), FILL);
    }

    // Sliding left covers the dialog's width of 200 in 100 ms, so after 50 ms x is 300 - 100 =
    // 200. The dialog then spans 200 to 399, but only what overlaps its resting rectangle is seen,
    // 300 to 399, which the three probes straddle.
    TEST_F(Dialog, ASlideOutToTheLeftIsSeenInItsOwnRectangleAndEndsBackInPlace)
    {
        EFFECT_INFO fx;
        fx.flags = EFFECT_SLIDE_OUT | EFFECT_SIDE_LEFT;
        fx.effect_time = 100;
        WM_DIALOG* dialog = open(&fx);
        PROBE* button = add_button(*dialog);
        pass();
        EXPECT_EQ(dialog->x, 300) << "no slide in";
        button->answer = WM_MESG_CLOSE_DIALOG;
        pass();
        button->answer = 0;
        EXPECT_EQ(dialog->alpha, 255) << "a dialog that drops to 0 at once is made visible for its slide";
        // As with a fade, the slide is timed from this first update after the close, so the 50 ms
        // that follow are exactly half of it.
        pass_after(10);
        pass_after(50);
        EXPECT_EQ(dialog->x, 200);
        EXPECT_EQ(dialog->get_x(), 300) << "the resting place, not the place in mid-slide";
        skin_fixture::expect_probes(*back, {
                                               {250, 250, PAGE, "left of its own rectangle: not seen"},
                                               {350, 250, FILL, "the part still in its rectangle"},
                                               {450, 250, PAGE, "where it has left"},
                                           });
        save_picture("dialog_slide_out");
        // Completes the 100 ms. The dialog hides, and x returns to 300 in the same pass, so a
        // later opening does not start from the place where the slide ended.
        pass_after(50);
        EXPECT_EQ(dialog->shown, 0);
        EXPECT_EQ(dialog->x, 300) << "back at its resting place, ready to open again";
        EXPECT_EQ(dialog->y, 150);
        EXPECT_TRUE(listed(dialog)) << "a child's close keeps the dialog";
    }

    // The start is 150 - 120 = 30, one height above the resting place, and half the time brings y
    // to 90. The dialog then spans 90 to 209, of which only 150 to 209 lies in its resting
    // rectangle: row 200 is filled, while rows 140 and 250 show the page.
    TEST_F(Dialog, AnOpeningSlideAnswersTheRestingPlaceAndIsSeenOnlyThere)
    {
        EFFECT_INFO fx;
        fx.flags = EFFECT_SLIDE_IN | EFFECT_SIDE_TOP;
        fx.effect_time = 100;
        WM_DIALOG* dialog = open(&fx);
        EXPECT_EQ(dialog->get_y(), 150);
        EXPECT_EQ(dialog->y, 30) << "starts one height above";
        pass();
        pass_after(50);
        EXPECT_EQ(dialog->y, 90);
        EXPECT_EQ(dialog->get_x(), 300);
        EXPECT_EQ(dialog->get_y(), 150);
        skin_fixture::expect_probes(*back, {
                                               {400, 140, PAGE, "above its rectangle: not seen"},
                                               {400, 200, FILL, "the lower part, drawn into its rectangle"},
                                               {400, 250, PAGE, "not there yet"},
                                           });
        pass_after(50);
        EXPECT_EQ(dialog->y, 150);
        pass();
        EXPECT_EQ(pixel(400, 250), FILL);
    }

    // The corner may go from 1 up to window size - dialog size - 1: 800 - 200 - 1 = 599 across and
    // 500 - 120 - 1 = 379 down. For a width of 800 the upper limit is -1, below the lower one, and
    // the upper limit wins.
    TEST_F(Dialog, MoveKeepsTheDialogInsideTheWindow)
    {
        struct CASE
        {
            int16_t width, to_x, to_y, x, y;
            const char* why;
        } cases[] = {
            {200, 0, 0, 1, 1, "the top-left corner is (1, 1)"},
            {200, -50, 40, 1, 40, "left of the window"},
            {200, 700, 450, 599, 379, "one pixel short of the far edges"},
            {200, 599, 379, 599, 379, "already there: nothing moves"},
            {800, 100, 100, -1, 100, "as wide as the window"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            // A fresh dialog at (300, 150) for each case, removed at the end of the loop, so no
            // result depends on the case before.
            auto* dialog = new WM_DIALOG(300, 150, c.width, 120, nullptr, 0, background, title_style, title_style,
                                         nullptr, 0);
            area(0).add_modal_object(dialog, 0);
            dialog->move(c.to_x, c.to_y);
            EXPECT_EQ(dialog->x, c.x);
            EXPECT_EQ(dialog->y, c.y);
            EXPECT_EQ(dialog->get_x(), c.x);
            area(0).remove_modal_object(dialog, 1, 0);
        }
    }

    // Halfway through, x is 200 on the way from 100 to 300. Moving the resting place by 20 shifts
    // the current x by 20 as well, to 220, and the slide keeps its timing: the remaining 50 ms end
    // at 320.
    TEST_F(Dialog, AMoveInMidSlideMovesItsRestingPlace)
    {
        EFFECT_INFO fx;
        fx.flags = EFFECT_SLIDE_IN | EFFECT_SIDE_LEFT;
        fx.effect_time = 100;
        WM_DIALOG* dialog = open(&fx);
        pass();
        pass_after(50);
        EXPECT_EQ(dialog->x, 200);
        dialog->move(320, 160);
        EXPECT_EQ(dialog->get_x(), 320);
        EXPECT_EQ(dialog->x, 220) << "moved by as much as its resting place";
        pass_after(50);
        EXPECT_EQ(dialog->x, 320);
        EXPECT_EQ(dialog->y, 160);
    }

    TEST_F(Dialog, APartialLevelBlendsTheDialogOverThePage)
    {
        // A coloured page: three stripes beneath the dialog.
        area(0).add_object(new PROBE(280, 130, 80, 200, COLOUR(0xFFC02020)), 0);
        area(0).add_object(new PROBE(360, 130, 80, 200, COLOUR(0xFF20C020)), 0);
        area(0).add_object(new PROBE(440, 130, 80, 200, COLOUR(0xFF2020C0)), 0);
        EFFECT_INFO fx;
        // Only the level while dragged is set, so the dialog opens as usual and a held press gives
        // a steady half-way level. The button is never released in this test, which keeps the
        // level at 128 for all the checks.
        fx.drag_alpha = 128;
        WM_DIALOG* dialog = open(&fx);
        add_button(*dialog);
        pass();
        press(480, 250);
        pass();
        ASSERT_EQ(dialog->alpha, 128);
        save_picture("dialog_alpha_128");
        skin_fixture::expect_probes(*back, {
                                               {290, 140, 0xFFC02020, "the page outside the dialog is untouched"},
                                               {500, 250, 0xFF2020C0, "the first column right of it too"},
                                           });
        // One point over each stripe, one on the button, and (499, 269), the dialog's last pixel,
        // to catch an edge left out of the blend. Each is compared with the same blend of what
        // lies below and above it.
        struct PROBE_AT
        {
            int x, y;
            uint32_t below, above;
        } probes[] = {
            {330, 250, 0xFFC02020, FILL},
            {400, 250, 0xFF20C020, FILL},
            {480, 250, 0xFF2020C0, FILL},
            {320, 200, 0xFFC02020, BUTTON},
            {499, 269, 0xFF2020C0, FILL},
        };
        for (const PROBE_AT& p : probes)
            EXPECT_TRUE(near(pixel(p.x, p.y), COLOUR::blend(p.below, p.above, 128))) << p.x << ", " << p.y;
        // Redrawn again, the blend does not pile up.
        dialog->request_draw(0, 0);
        pass();
        // Red here goes from 0x20 to about 0x80 when FILL is blended once. Blended again over its
        // own result it would reach about 0xB0, far outside the one step that near allows.
        EXPECT_TRUE(near(pixel(400, 250), COLOUR::blend(0xFF20C020, FILL, 128)));
    }

    TEST_F(Dialog, TheBackgroundIsDarkenedOrGreyedForAModalDialog)
    {
        // Covers 20 to 119 both ways, well outside the dialog, so the pixel at (50, 50) shows only
        // what happens to the page.
        area(0).add_object(new PROBE(20, 20, 100, 100, COLOUR(0xFFC02020)), 0);
        pass();
        // Darkening turns 0xC02020 into 0x601010. Greying is checked by its property instead,
        // three equal channels, so the page value of 0 in that row is not used.
        struct CASE
        {
            uint8_t darken, grey;
            uint32_t page;
            const char* picture;
        } cases[] = {
            {1, 0, 0xFF601010, "dialog_darkened"},  // each channel halved
            {0, 1, 0, "dialog_greyed"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.picture);
            WM_DIALOG::darken_background = c.darken;
            WM_DIALOG::grey_background = c.grey;
            WM_DIALOG* dialog = open(nullptr);
            pass();
            save_picture(c.picture);
            const uint32_t red = pixel(50, 50);
            if (c.darken)
                EXPECT_TRUE(near(red, c.page));
            else
                EXPECT_TRUE(((red >> 16) & 0xFF) == ((red >> 8) & 0xFF) && ((red >> 8) & 0xFF) == (red & 0xFF))
                    << std::hex << red;
            EXPECT_EQ(pixel(480, 250), FILL) << "the dialog itself is not darkened";
            // Hidden, the whole window is drawn again as it was.
            dialog->hide(0, 0);
            pass();
            EXPECT_EQ(pixel(50, 50), 0xFFC02020u);
            area(0).remove_modal_object(dialog, 1, 0);
            // Both switches go off and the page is redrawn before the next case, so each one
            // starts from the plain colours.
            WM_DIALOG::darken_background = WM_DIALOG::grey_background = 0;
            pass();
        }
    }

    TEST_F(Dialog, ADragMovesItLiveOrByAnOutline)
    {
        // Runs the same gestures in both modes. They differ only while the button is held: live, x
        // follows the pointer; otherwise only outline_x does and x stays at 300 until the release.
        for (uint8_t live : {1, 0})
        {
            SCOPED_TRACE(live ? "live" : "outline");
            WM_DIALOG::drag_contents = live;
            WM_DIALOG* dialog = open(nullptr);
            PROBE* button = add_button(*dialog);
            pass();
            // A press on a control is the control's, not a drag.
            press(325, 190);
            pass();
            EXPECT_FALSE(dialog->is_dragging());
            release(325, 190);
            pass();
            EXPECT_GT(button->monitors, 0);

            // From (480, 250) to (530, 280) is 50 right and 30 down, so the dialog or its outline
            // should have its corner at (350, 180).
            press(480, 250);
            pass();
            move_to(530, 280);
            pass();
            if (live)
                EXPECT_EQ(dialog->x, 350);
            else
            {
                EXPECT_EQ(dialog->x, 300) << "the dialog waits for the release";
                EXPECT_EQ(dialog->outline_x, 350);
                EXPECT_NE(pixel(350, 180), FILL) << "the outline's corner";
                EXPECT_TRUE(near(pixel(300, 220), COLOUR::blend(PAGE, FILL, 192)))
                    << "no trace of an outline on the dialog's own edge";
                save_picture("dialog_drag_outline");
            }
            // Dragged back to where it started, it follows there too.
            move_to(480, 250);
            pass();
            // The place follows from the distance to the press point, not from the sum of the
            // steps: 490 - 480 = 10 puts x at 310, whatever path the pointer took.
            move_to(490, 250);
            pass();
            release(490, 250);
            pass();
            pass();
            EXPECT_EQ(dialog->x, 310);
            EXPECT_EQ(dialog->y, 150);
            EXPECT_EQ(pixel(320, 260), FILL);
            // Column 305 belonged to the dialog at 300 but lies left of it at 310, so it must show
            // the page again.
            EXPECT_EQ(pixel(305, 240), PAGE) << "nothing of the outline is left";
            area(0).remove_modal_object(dialog, 1, 0);
            pass();
        }
    }

    TEST_F(Dialog, AChildsTwoClosesTheDialogAndIsNotPassedOn)
    {
        WM_DIALOG* dialog = open(nullptr);
        PROBE* button = add_button(*dialog);
        EXPECT_EQ(button->parent, dialog->contents) << "objects go into the contents";
        EXPECT_EQ(button->x, dialog->contents->x + 10);
        pass();
        WM_DIALOG* seen = nullptr;
        // Runs while the dialog monitors its children, the only time active_dialog is expected to
        // be set; it is null again once the pass returns. The lambda refers to the local seen, so
        // it is taken off the probe below, which also ends the repeated close.
        button->on_monitor = [&seen] {
            seen = WM_DIALOG::active_dialog;
            return WM_MESG_CLOSE_DIALOG;
        };
        EXPECT_EQ(pass(), 0);
        EXPECT_EQ(seen, dialog) << "the active dialog while its children are monitored";
        EXPECT_EQ(WM_DIALOG::active_dialog, nullptr);
        button->on_monitor = nullptr;
        pass();
        EXPECT_EQ(dialog->shown, 0);
        EXPECT_TRUE(listed(dialog));
        EXPECT_EQ(pixel(480, 250), PAGE);
        // The page redrawn beneath it, with another modal object shown, does
        // not open it again.
        area(0).add_modal_object(new PROBE(10, 10, 20, 20, COLOUR(BUTTON)), 0);
        dialog->mark_entire_redraw_area();
        pass();
        pass();
        EXPECT_EQ(dialog->shown, 0);
        EXPECT_EQ(pixel(480, 250), PAGE);
    }

    // This close also removes the dialog, unlike a child's close. The first pass starts the fade,
    // 50 of 100 ms leaves 255 - 127 = 128 with the dialog still listed, and the list is empty only
    // when the fade has run out.
    TEST_F(Dialog, ClosingAWindowsDialogsFadesThemOutThenTakesThemOff)
    {
        EFFECT_INFO fx;
        fx.flags = EFFECT_FADE_OUT;
        fx.effect_time = 100;
        WM_DIALOG* dialog = open(&fx);
        pass();
        pages->close_modal_dialogs();
        pass();
        pass_after(50);
        EXPECT_EQ(dialog->alpha, 128);
        EXPECT_TRUE(listed(dialog)) << "still fading";
        EXPECT_TRUE(near(pixel(480, 250), COLOUR::blend(PAGE, FILL, 128)));
        pass_after(50);
        EXPECT_EQ(area(0).get_modal_object_count(), 0);
        EXPECT_EQ(pixel(480, 250), PAGE);
    }

    // The dialog's part in the page manager's close of the modal dialogs
    // (the core's tests use a stand-in): it starts to close, goes at the
    // next pass and takes the window's active dialog with it; a modal
    // object that is no dialog stays.
    TEST_F(Dialog, ThePageManagersCloseTakesTheDialogAndLeavesOtherModalObjects)
    {
        // Static because the local struct below cannot use the function's automatic variables. The
        // flag is set again on the next line, since a static keeps its value if the test is run
        // more than once in the same process.
        static bool dialog_gone;
        dialog_gone = false;
        static WM_STYLE_SET style;
        struct GOING : WM_DIALOG
        {
            GOING() : WM_DIALOG(100, 100, 50, 50, nullptr, 0, style, style, style, nullptr, 0) {}
            // The flag shows that the dialog object was really destroyed, which an empty place in
            // the modal list alone would not prove.
            ~GOING() override { dialog_gone = true; }
        };
        auto* dialog = new GOING;
        auto* other = new PROBE(300, 300, 10, 10, COLOUR(BUTTON));
        area(0).add_modal_object(other, 0);
        area(0).add_modal_object(dialog, 0);
        manager->set_active_dialog(0, dialog);
        pages->close_modal_dialogs();
        // close_modal_dialogs only marks the dialog; the removal waits for the pass that follows.
        EXPECT_EQ(dialog->remove_when_closed, 1);
        pass();
        EXPECT_TRUE(dialog_gone);
        EXPECT_EQ(manager->get_active_dialog(0), nullptr) << "a dialog clears the window's active dialog as it goes";
        EXPECT_EQ(area(0).get_modal_object_count(), 1);
        EXPECT_TRUE(PROBE::is_alive(other));
    }

    TEST_F(Dialog, AFadeThatSpansTheClocksWrapRunsItsWholeLength)
    {
        // The fade's end falls 150 ms later, which in 32 bits wraps to 39, a smaller number than
        // the start. A plain comparison of now with the end would finish the fade at once. The
        // expected levels are 255 * 50 / 150 = 85 and 255 * 125 / 150 = 212, the second one
        // already past the wrap.
        host::set_test_clock(0xFFFFFFFFull - 110);
        EFFECT_INFO fx;
        fx.flags = EFFECT_FADE_IN;
        fx.effect_time = 150;
        WM_DIALOG* dialog = open(&fx);
        pass();          // starts 110 ms before the wrap
        pass_after(50);  // its end lies past the wrap
        EXPECT_EQ(dialog->alpha, 85);
        pass_after(75);
        EXPECT_EQ(dialog->alpha, 212);
        pass_after(25);
        EXPECT_EQ(dialog->alpha, 255);
    }

    // The dialog is removed without being hidden or closed first, so its removal alone has to
    // clear both the window's pointer and the static one, which would otherwise go on naming an
    // object that is gone.
    TEST_F(Dialog, ItLeavesNoActiveDialogBehind)
    {
        WM_DIALOG* dialog = open(nullptr);
        manager->set_active_dialog(0, dialog);
        WM_DIALOG::active_dialog = dialog;
        area(0).remove_modal_object(dialog, 1, 0);
        EXPECT_EQ(manager->get_active_dialog(0), nullptr);
        EXPECT_EQ(WM_DIALOG::active_dialog, nullptr);
    }

    TEST_F(Dialog, ARefreshDeferredWhileActiveHappensWhenItHides)
    {
        auto* dialog = new WM_DIALOG(300, 150, 200, 120, nullptr, 1, background, title_style, title_style, nullptr, 0);
        area(0).add_modal_object(dialog, 0);
        // Being the active dialog is what makes the refresh wait: the request is kept in
        // page_refresh_pending and the area is not marked for a rebuild. hide hands it on and
        // clears it, so it happens once.
        manager->set_active_dialog(0, dialog);
        pass();
        pages->refresh_page_next_monitor(0);
        EXPECT_EQ(dialog->page_refresh_pending, 1);
        EXPECT_EQ(pages->get_area(0)->rebuild_requested, 0);
        dialog->hide(0, 0);
        EXPECT_EQ(pages->get_area(0)->rebuild_requested, 1);
        EXPECT_EQ(dialog->page_refresh_pending, 0);
    }

    TEST_F(Dialog, ConstructionTakesAPendingEscapeAndLaysOutItsParts)
    {
        // The key is pressed before the dialog exists. Constructing the dialog must consume it,
        // both the code and the key's held value, so that the same Escape is not left over for the
        // new dialog.
        key(host::KEY::ESCAPE);
        ASSERT_EQ(KEYBOARD::code, KEY_ESCAPE);
        // A position of -1 asks for centring, here (800 - 200) / 2 = 300 and (500 - 120) / 2 =
        // 190.
        WM_DIALOG* dialog = open(nullptr, -1, -1);
        EXPECT_EQ(KEYBOARD::code, KEY_NONE);
        EXPECT_EQ(KEYBOARD::key_value[KEY_ESCAPE], 0);
        EXPECT_EQ(dialog->x, 300) << "centred: (800 - 200) / 2";
        EXPECT_EQ(dialog->y, 190);
        ASSERT_NE(dialog->title, nullptr);
        EXPECT_EQ(dialog->title->x, 304);
        EXPECT_EQ(dialog->title->width, 192);
        // Taken from the title itself because it depends on the font. The contents get what is
        // left: 200 - 4 - 4 - 2 - 2 = 188 wide and 108 - title_h high.
        const int16_t title_h = dialog->title->height;
        EXPECT_EQ(dialog->get_title_height(), 4 + 2 + title_h);
        EXPECT_EQ(dialog->contents->x, 306);
        EXPECT_EQ(dialog->contents->y, 190 + 4 + 2 + title_h);
        EXPECT_EQ(dialog->contents->width, 200 - 4 - 4 - 2 - 2);
        EXPECT_EQ(dialog->contents->height, 120 - (2 + title_h + 4) - 4 - 2);
        dialog->set_title("Other");
        EXPECT_STREQ(dialog->title->text.value.text, "Other");
        EXPECT_TRUE(dialog->is_in_title_bar(310, 195));
        EXPECT_FALSE(dialog->can_have_focus());
    }
}
