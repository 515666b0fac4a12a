// The message box: its size and place, the check box or the please-wait
// animation under the message (and which wins), the frame carried from box
// to box, growth for a long message, and the "Cancel Download?" question;
// with pictures of a question and an alert for a person to look at.
#include "tarn_libs/modules/code/gui/message_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_animation.h"
#include "tarn_libs/modules/code/winman/controls/wm_check_box.h"
#include "tarn_libs/modules/tests/gui/dialog_fixture.h"

namespace
{
    // Builds message boxes on the dialog fixture's page and checks their layout, their optional
    // controls and their answers. A test makes a box directly or through notice, show adds it as a
    // modal object and runs a pass, and the test then reads the box's controls, the drawn pixels
    // or the names in presses. close takes the box away again, which also stores the animation's
    // frame in the static please_wait_animation_frame_ltv. That value outlives the box, so the
    // order of closing one box and constructing the next matters.
    class MessageBox : public DIALOG_TEST
    {
    protected:
        // Returns the box it was given, so a test can construct and show it in one expression. The
        // pass follows the add, so callers see a box that has been through one.
        MESSAGE_BOX* show(MESSAGE_BOX* box)
        {
            area(0).add_modal_object(box, 0);
            pass_after(20);
            return box;
        }
        // The 1 just before record_press is the button's id, the number that get_button takes.
        // Flags go straight to the box: 1 asks for the check box, 2 for the animation.
        MESSAGE_BOX* notice(const char* message, char flags)
        {
            return show(new MESSAGE_BOX("Notice", message, flags, 1, "OK", name("OK"), nullptr, 1, record_press, 0));
        }
        // Tests read what they need from the box before calling this and do not touch the pointer
        // afterwards.
        void close(MESSAGE_BOX* box)
        {
            area(0).remove_modal_object(box, 1, 0);
            pass_after(20);
        }
    };

    TEST_F(MessageBox, TakesTheSkinsSizeCentred)
    {
        MESSAGE_BOX* box = notice("Short.", 0);
        EXPECT_EQ(box->width, BOX_W);
        EXPECT_EQ(box->height, BOX_H);
        // The page is 800 by 500. The division is in whole numbers, so an odd remainder loses its
        // half pixel.
        EXPECT_EQ(box->x, (800 - BOX_W) / 2);
        EXPECT_EQ(box->y, (500 - BOX_H) / 2);
        ASSERT_NE(box->message_text_box, nullptr);
        EXPECT_EQ(box->message_text_box->parent, box->object_area);
        EXPECT_EQ(box->message_text_box->width, box->object_area->width) << "the message spans the contents";
        EXPECT_EQ(box->message_text_box->height, box->object_area->height) << "with nothing beneath it";
        EXPECT_EQ(box->message_text_box->flags, 0x201);
        EXPECT_STREQ(box->message_text_box->style_prefix, "DIALOG_MESSAGE");
    }

    TEST_F(MessageBox, FlagsChooseTheCheckBoxOrTheAnimation)
    {
        struct CASE
        {
            char flags;
            bool check, animation;
            // Measured as the contents' height less the message's. Two of the six spacings lie
            // between the message and the control; the other four are further room in the
            // contents.
            int16_t beneath;  // the room below the message
            const char* why;
        } cases[] = {
            {0, false, false, 0, "neither"},
            {1, true, false, 6 * SPACING_Y + CONTROL_H, "the check box"},
            {2, false, true, 6 * SPACING_Y + FRAME_H, "the animation"},
            {3, true, false, 6 * SPACING_Y + CONTROL_H, "the check box wins"},
        };
        for (const CASE& c : cases)
        {
            MESSAGE_BOX* box = notice("Short.", c.flags);
            EXPECT_EQ(box->do_not_show_check_box != nullptr, c.check) << c.why;
            EXPECT_EQ(box->please_wait_animation != nullptr, c.animation) << c.why;
            EXPECT_EQ(box->object_area->height - box->message_text_box->height, c.beneath) << c.why;
            // Worked out from the message's own bottom edge, so it holds for either control. The
            // sum is an int and is cast back to the 16-bit type of the coordinates.
            const int16_t below = static_cast<int16_t>(box->message_text_box->y + box->message_text_box->height +
                                                       2 * SPACING_Y);
            // Whether the control should exist was checked above; this test only guards the
            // pointer.
            if (WM_CHECK_BOX* check = box->do_not_show_check_box)
            {
                EXPECT_EQ(check->parent, box->object_area);
                EXPECT_EQ(check->width, CONTROL_W);
                EXPECT_EQ(check->height, CONTROL_H);
                // Positions are on the page, so the area's x is taken off before comparing with
                // the centred offset.
                EXPECT_EQ(check->x - box->object_area->x, (box->object_area->width - CONTROL_W) / 2);
                EXPECT_EQ(check->y, below);
            }
            if (WM_ANIMATION* animation = box->please_wait_animation)
            {
                EXPECT_EQ(animation->parent, box->object_area);
                // One frame's width, not that of the whole strip.
                EXPECT_EQ(animation->width, FRAME_W);
                EXPECT_EQ(animation->x - box->object_area->x, (box->object_area->width - FRAME_W) / 2);
                EXPECT_EQ(animation->y, below);
            }
            // Closed inside the loop so that the next case does not open over this box.
            close(box);
        }
    }

    TEST_F(MessageBox, DoNotShowThisAgainReadsTheTick)
    {
        MESSAGE_BOX* plain = notice("Short.", 0);
        // Without flag 1 there is no check box to ask, and the answer is a plain 0.
        EXPECT_EQ(plain->get_do_not_show_this_again(), 0);
        close(plain);
        MESSAGE_BOX* box = notice("Short.", 1);
        EXPECT_EQ(box->get_do_not_show_this_again(), 0);
        // The first click takes the answer from 0 to 1, and the one on the label takes it back to
        // 0, so both parts act on the same tick.
        click(*box->do_not_show_check_box->box);
        EXPECT_EQ(box->get_do_not_show_this_again(), 1);
        click(*box->do_not_show_check_box->label);
        EXPECT_EQ(box->get_do_not_show_this_again(), 0) << "the label toggles too";
    }

    TEST_F(MessageBox, ThePleaseWaitFrameCarriesOverToTheNextBox)
    {
        // Each box's starting frame is read before its first frame step.
        auto* first = new MESSAGE_BOX("Wait", "Please wait.", 2, 1, 0);
        ASSERT_NE(first->please_wait_animation, nullptr);
        EXPECT_EQ(first->please_wait_animation->sprite.frame, 1) << "the first box of the run starts at frame 1";
        EXPECT_EQ(first->please_wait_animation->sprite.frame_count, FRAMES);
        show(first);
        // One more than FRAME_MS, so that the wait is longer than a frame lasts.
        for (int i = 0; i < 4; ++i)
            pass_after(FRAME_MS + 1);
        // Read back rather than predicted, so the test does not depend on how many steps were
        // taken. It must come before close, which hands the frame over.
        const int16_t reached = first->please_wait_animation->sprite.frame;
        close(first);
        EXPECT_EQ(MESSAGE_BOX::please_wait_animation_frame_ltv, reached);
        for (int16_t start : {reached, int16_t(3)})
        {
            // Set by hand on both rounds, because closing the box of the round before stored that
            // box's own frame. The 3 shows that the constructor follows the static value and not
            // the earlier animation.
            MESSAGE_BOX::please_wait_animation_frame_ltv = start;
            auto* next = new MESSAGE_BOX("Wait", "Still waiting.", 2, 1, 0);
            EXPECT_EQ(next->please_wait_animation->sprite.frame, start);
            show(next);
            close(next);
        }

        // Closing the last box left a frame here; -1 stands for no frame to carry over, so the
        // constructor does not apply it.
        MESSAGE_BOX::please_wait_animation_frame_ltv = -1;
        auto* own = new MESSAGE_BOX("Wait", "Again.", 2, 1, 0);
        EXPECT_EQ(own->please_wait_animation->sprite.frame, 1) << "at -1 the animation keeps its own frame";
        show(own);
    }

    TEST_F(MessageBox, AZeroFrameCountIsOneFrame)
    {
        // Set before the box is built, since the animation is laid out from it. The strip is
        // FRAMES * FRAME_W wide: the usual count gives FRAME_W for a frame, while a single frame
        // takes the full width.
        set_constant("MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_COUNT", 0);
        MESSAGE_BOX* box = notice("Please wait.", 2);
        ASSERT_NE(box->please_wait_animation, nullptr);
        EXPECT_EQ(box->please_wait_animation->sprite.frame_count, 1);
        EXPECT_EQ(box->please_wait_animation->width, FRAMES * FRAME_W) << "the whole strip";
    }

    TEST_F(MessageBox, ALongMessageGrowsTheBoxAndCentresItAgain)
    {
        // Ten words of 9 characters and seventy of 10, spaces included, make 790 characters, too
        // many for the skin's normal box.
        std::string text;
        for (int i = 0; i < 80; ++i)
            text += "message" + std::to_string(i) + " ";
        MESSAGE_BOX* box = notice(text.c_str(), 1);
        EXPECT_GT(box->width, BOX_W);
        EXPECT_GT(box->height, BOX_H);
        // A step adds 4 to the width and 2 to the height, so ten steps would add 40 and 20, and
        // the extra width stays twice the extra height.
        EXPECT_EQ((box->width - BOX_W), 2 * (box->height - BOX_H)) << "in the skin's 4 by 2 steps";
        EXPECT_EQ(box->x, (800 - box->width) / 2);
        EXPECT_EQ(box->y, (500 - box->height) / 2);
        EXPECT_TRUE(box->message_text_box->get_valid());
        EXPECT_FALSE(box->message_text_box->get_scrolling()) << "the whole message shows";
        // Flag 1 was passed to show that the control is placed after the growth, not left where
        // the small box had it.
        const WM_CHECK_BOX& check = *box->do_not_show_check_box;
        EXPECT_EQ(check.y, box->message_text_box->y + box->message_text_box->height + 2 * SPACING_Y)
            << "the check box sits under the grown message";
        EXPECT_EQ(check.x - box->object_area->x, (box->object_area->width - CONTROL_W) / 2);
    }

    TEST_F(MessageBox, CancelDownloadAsksNoThenYes)
    {
        // Yes is passed first with id 3 and No second with id 4, yet the row runs the other way,
        // with No on the left.
        MESSAGE_BOX* box = show(new MESSAGE_BOX("Cancel Download?", "Do you really want to cancel the download?", 0,
                                                2, "Yes", name("Yes"), nullptr, 3, "No", name("No"), nullptr, 4,
                                                record_press, 0));
        pass_after(20);
        EXPECT_EQ(row_order(*box), "No,Yes");
        EXPECT_LT(box->get_button(4)->x, box->get_button(3)->x);
        EXPECT_EQ(manager->get_focal_object(0), box->get_button(3)) << "Yes has the focus";
        save_picture("message_box_cancel_download");
        press_key(host::KEY::ESCAPE);
        EXPECT_TRUE(presses.empty()) << "Escape answers nothing";
        // This click is recorded after the Escape, so the key neither answered nor closed the
        // question.
        click(*box->get_button(4));
        EXPECT_EQ(presses, std::vector<std::string>{"No"});
    }

    TEST_F(MessageBox, AnAlertWithOneButton)
    {
        MESSAGE_BOX* box =
            show(new MESSAGE_BOX("Error", "The patch server could not be reached. Check your connection and try again.",
                                 0, 4, "OK", name("OK"), nullptr, 1, record_press, 0));
        pass_after(20);
        save_picture("message_box_alert");
        // The 4 passed after the message selects this fill.
        EXPECT_EQ(box->style_set.bg_colour.argb, FILL_ERROR);
        // The fill shows around the message, and the button is centred.
        EXPECT_EQ(pixel(box->x + 2, box->y + box->height - 2), FILL_ERROR);
        WM_BUTTON& ok = *box->get_button(1);
        // Two pixels in from the button's left edge at half its height, to meet its fill rather
        // than its caption.
        EXPECT_EQ(pixel(ok.x + 2, ok.y + ok.height / 2), 0xFF208020u);
        EXPECT_EQ(ok.x + ok.width / 2, box->x + box->width / 2) << "centred, give or take the rounding";
        // Unlike the two-button question above, a box with a single button takes Escape as that
        // button's press.
        press_key(host::KEY::ESCAPE);
        EXPECT_EQ(presses, std::vector<std::string>{"OK"}) << "Escape acknowledges";
    }
}
