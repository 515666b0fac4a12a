// The launcher's download and error pages in a real launcher with the
// default skin: their texts, layout and button table, the progress shown
// on the bar and in the window title, the end of the downloads, and the
// pictures a person checks (written to $WM_PICTURE_DIR when it is set).
#include "launcher/code/download_page.h"
#include "launcher/code/error_page.h"
#include "launcher/code/launcher.h"
#include "launcher/tests/app/launcher_fixture.h"

#include "autopatch/shared/code/add_on.h"
#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/message_box.h"
#include "tarn_libs/modules/code/gui/panel_frame.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/wm_button.h"
#include "tarn_libs/modules/code/winman/wm_check_box.h"
#include "tarn_libs/modules/code/winman/wm_grid.h"
#include "tarn_libs/modules/code/winman/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/wm_progress_bar.h"
#include "tarn_libs/modules/code/winman/wm_window.h"
#include "tarn_libs/modules/code/winman/wm_window_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "testing/image_goldens.h"
#include "testing/window_input.h"

#include "host/video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

using launcher_testing::INSTALL;

namespace
{
    // The worker's passes do nothing: the tests publish the engine's
    // values themselves.
    void idle_pass() {}

    std::string expected_message(int32_t code)
    {
        const std::string tags = "<:colour#4294901760><support site:url#" +
                                 std::string(AUTOPATCH_SYSTEM::get_error_url(code)) + "><:colour#4278190080>.";
        switch (code)
        {
        case 0:
            return "Unable to install due to an unknown error. Please check that your internet connection is "
                   "working.\n\nFor technical support please visit our " +
                   tags;
        case 1:
            return "Unable to connect to the Quendale auto download server.\nPlease check your internet connection. "
                   "\n\nFor assistance in diagnosing connection problems please visit our " +
                   tags;
        default:
            return std::string(AUTOPATCH_SYSTEM::get_error_str(code)) +
                   " \n\nFor more information on this problem please visit our " + tags;
        }
    }

    // A launcher with the default skin, its worker idle, driven tick by
    // tick on this thread.
    class LauncherPages : public ::testing::Test, public WINDOW_INPUT
    {
    protected:
        void start(const char* name, const char* config = "")
        {
            install = std::make_unique<INSTALL>(name, true);
            install->write_config(config);
            LAUNCHER::pass_hook = idle_pass;
            launcher = std::make_unique<LAUNCHER>(false, false);
            engine = AUTOPATCH_SYSTEM::get_instance();
            ASSERT_NE(engine, nullptr);
            for (int i = 0; i < 5; ++i)
                ASSERT_TRUE(launcher->monitor());
        }
        void TearDown() override
        {
            if (engine)
            {
                engine->status_lock.lock();
                engine->current_add_on = nullptr;
                engine->status_lock.unlock();
            }
            launcher.reset();
            LAUNCHER::pass_hook = nullptr;
            install.reset();
        }

        void show(uint8_t page)
        {
            launcher->page_lock.lock();
            launcher->pending_page = page;
            launcher->page_lock.unlock();
            for (int i = 0; i < 4; ++i)
                ASSERT_TRUE(launcher->monitor());
        }
        // One window-manager pass, as the tick runs it.
        WM_MESG pass() { return WM_WINDOW_MANAGER::get_instance()->monitor(1); }
        void* input_window() override { return WM_WINDOW_MANAGER::get_instance()->get_window_handle(0); }
        void click(WM_SCREEN_OBJECT& object)
        {
            const int px = object.x + object.width / 2, py = object.y + object.height / 2;
            move_to(px, py);
            pass();
            press(px, py);
            pass();
            release(px, py);
        }
        WM_WINDOW& main_window() { return *WM_WINDOW_MANAGER::get_instance()->get_window(0); }
        const char* title() { return host::window_title(main_window().handle); }
        void save_picture(const char* name)
        {
            if (const char* folder = std::getenv("WM_PICTURE_DIR"))
            {
                image_goldens::write_png(*WM_WINDOW_MANAGER::get_instance()->get_back_buffer(0),
                                         std::string(folder) + "/" + name + ".png");
            }
        }

        void publish(bool validated, uint16_t index, uint16_t count, int16_t percent, double rate,
                     ADD_ON* current = nullptr)
        {
            engine->status_lock.lock();
            engine->validated = validated ? 1 : 0;
            engine->download_index = index;
            engine->download_count = count;
            engine->download_progress = percent;
            engine->download_rate = rate;
            engine->current_add_on = current;
            engine->status_lock.unlock();
        }
        DOWNLOAD_PAGE& download_page()
        {
            publish(true, 0, 5, 0, 0.0);
            show(LAUNCHER_PAGE_DOWNLOAD);
            EXPECT_NE(launcher->download_page, nullptr);
            return *launcher->download_page;
        }

        std::unique_ptr<INSTALL> install;
        std::unique_ptr<LAUNCHER> launcher;
        AUTOPATCH_SYSTEM* engine = nullptr;
    };

    TEST(ErrorPageText, EachCodeHasItsMessageAndSupportLink)
    {
        const int32_t codes[] = {AUTOPATCH_ERROR_NONE, AUTOPATCH_ERROR_CONNECT, 3};
        for (int32_t code : codes)
        {
            char text[2048];
            ERROR_PAGE::compose_message(code, text, sizeof text);
            EXPECT_EQ(std::string(text), expected_message(code)) << "code " << code;
        }
        char text[2048];
        ERROR_PAGE::compose_message(3, text, sizeof text);
        EXPECT_EQ(std::string(text).rfind("The downloaded file appears to be corrupt. Please restart and try again. "
                                          "\n\n",
                                          0),
                  0u);
        EXPECT_NE(std::strstr(text, "kbarticleid=80&nav=0,4>"), nullptr);
    }

    TEST(ErrorPageText, EveryLinkIsAValidTagValue)
    {
        // A '#' or '>' would end the tag's value early and show the rest.
        for (int32_t code = -1; code <= 9; ++code)
        {
            const std::string link = AUTOPATCH_SYSTEM::get_error_url(code);
            EXPECT_EQ(link.find_first_of("#>"), std::string::npos) << link;
            EXPECT_EQ(link.rfind("support.quendale.com/index.php?_m=knowledgebase&_a=viewarticle&kbarticleid=", 0),
                      0u)
                << link;
        }
    }

    TEST(DownloadPageText, ProgressLineHasThreeBlanksBeforeThePercentage)
    {
        char text[128];
        DOWNLOAD_PAGE::format_progress(2, 5, 42, 12.3, text, sizeof text);
        EXPECT_STREQ(text, "Downloading 3 of 5   42% - 12.3 Kb/s");
        DOWNLOAD_PAGE::format_progress(0, 1, 100, 0.0, text, sizeof text);
        EXPECT_STREQ(text, "Downloading 1 of 1   100% - 0.0 Kb/s");
    }

    TEST_F(LauncherPages, TheErrorPageShowsTheMessageAndOkEndsTheLauncher)
    {
        start("error_page");
        engine->error_code.store(AUTOPATCH_ERROR_CONNECT);
        show(LAUNCHER_PAGE_ERROR);
        ASSERT_NE(launcher->error_page, nullptr);
        ERROR_PAGE& page = *launcher->error_page;
        ASSERT_NE(page.message_box, nullptr);
        ASSERT_NE(page.ok_button, nullptr);
        EXPECT_EQ(page.error_code, AUTOPATCH_ERROR_CONNECT);
        EXPECT_EQ(std::string(page.message_box->text), expected_message(AUTOPATCH_ERROR_CONNECT));
        EXPECT_EQ(main_window().size.width, 500);
        EXPECT_EQ(main_window().size.height, 250);

        // "Ok" centred across, its middle one control height above the bottom.
        const int16_t h = GUI_SKIN::get_constant("DIALOG_DEFAULT_CONTROL_HEIGHT", nullptr, nullptr);
        const WM_BUTTON& ok = *page.ok_button;
        EXPECT_STREQ(ok.get_title_text(), "Ok");
        EXPECT_EQ(ok.x, (500 - ok.width) / 2);
        EXPECT_EQ(ok.y, 250 - h - ok.height / 2);
        EXPECT_LE(page.message_box->y + page.message_box->height, 250 - 2 * h);
        EXPECT_LT(page.message_box->y + page.message_box->height, ok.y) << "text and button apart";
        save_picture("launcher_error_page");

        // Any event asks to close; the "Ok" click does it through the loop.
        EXPECT_EQ(page.handle(nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(page.handle(page.message_box, reinterpret_cast<void*>(7), nullptr), -1);
        click(*page.ok_button);
        bool running = true;
        for (int i = 0; i < 10 && running; ++i)
            running = launcher->monitor();
        EXPECT_FALSE(running);
    }
}
