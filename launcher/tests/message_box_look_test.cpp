// The message box drawn in the default skin for a person to look at (into
// $WM_PICTURE_DIR when it is set): the "Cancel Download?" question and an
// alert. The probes check that the skin's dialog looks reached the boxes.
#include "launcher/tests/skin_data_fixture.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/message_box.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_animation.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "testing/image_goldens.h"
#include "testing/main_window_test.h"
#include "testing/winman_test_app.h"

#include "host/shell.h"
#include "host/video.h"

#include <cstdlib>
#include <memory>

namespace
{
    // One drawn 800 x 500 window over the test application, the skin's
    // store filled from the staged default skin.
    class MessageBoxLook : public MAIN_WINDOW_TEST
    {
    protected:
        void SetUp() override
        {
            MAIN_WINDOW_TEST::SetUp();
            // A fatal assertion in the base SetUp only returns from that function, so without this
            // check the skin would still be built after a failed start.
            if (HasFatalFailure())
                return;
            appdata = std::make_unique<skin_data::APPDATA>(skin_data::staged_data());
            skin_data::build_from_sources(skin_data::APPDATA::skin_folder());
            MESSAGE_BOX::please_wait_animation_frame_ltv = 1;
        }
        void TearDown() override
        {
            // The reverse of SetUp: the window and application go first, while the data folder
            // they were drawn from still exists.
            MAIN_WINDOW_TEST::TearDown();
            appdata.reset();
        }

        // A handler for boxes whose buttons are never pressed here; it does nothing and returns 0.
        static WM_MESG ignore(WM_SCREEN_OBJECT*, void*, void*) { return 0; }
        // Makes the box modal in area 0 and runs three passes of 300 each, 900 in all, so that it
        // has been drawn before a picture is saved or a probe reads it. Returns the same pointer,
        // so a test can create and show a box in one expression.
        MESSAGE_BOX* show(MESSAGE_BOX* box)
        {
            area(0).add_modal_object(box, 0);
            for (int i = 0; i < 3; ++i)
                pass_after(300);
            return box;
        }
        std::unique_ptr<skin_data::APPDATA> appdata;
    };

    TEST_F(MessageBoxLook, CancelDownloadQuestion)
    {
        const char* text = "Are you sure you want to cancel the download? The files downloaded so far are kept.";
        // The 3 after "Yes" and the 4 after "No" are the numbers get_button takes below.
        MESSAGE_BOX* box = show(new MESSAGE_BOX("Cancel Download?", text, 0, 2, "Yes", nullptr, nullptr, 3, "No",
                                                nullptr, nullptr, 4, ignore, 0));
        save_picture("message_box_cancel_download_skin");
        // Compared with the skin's own constant, so a skin with another width needs no change
        // here.
        EXPECT_EQ(box->width, GUI_SKIN::get_constant("MESSAGE_BOX_WIDTH", nullptr, nullptr));
        EXPECT_TRUE(box->is_graphical()) << "the confirm background's slices loaded";
        EXPECT_TRUE(box->get_button(3)->is_graphical());
        EXPECT_TRUE(box->get_button(4)->is_graphical());
        // "No" stands to the left of "Yes", although "Yes" is passed first.
        EXPECT_LT(box->get_button(4)->x, box->get_button(3)->x);
        EXPECT_FALSE(box->message_text_box->get_scrolling());
    }

    TEST_F(MessageBoxLook, AlertAndPleaseWait)
    {
        const char* text = "The patch server could not be reached. Check your connection and try again.";
        MESSAGE_BOX* alert = show(new MESSAGE_BOX("Error", text, 1, 4, "OK", nullptr, nullptr, 1, ignore, 0));
        save_picture("message_box_alert_skin");
        EXPECT_TRUE(alert->is_graphical());
        EXPECT_TRUE(alert->get_button(1)->is_graphical());
        // Taken down first, so that the next picture shows the waiting box alone; alert is not
        // used after this.
        area(0).remove_modal_object(alert, 1, 0);
        MESSAGE_BOX* wait = show(new MESSAGE_BOX("Please Wait", "Checking the installed add-ons...", 2, 1, 0));
        save_picture("message_box_please_wait_skin");
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(wait->please_wait_animation, nullptr);
        EXPECT_GT(wait->please_wait_animation->width, 0);
    }
}
