// The launcher's download and error pages in a real launcher with the
// default skin: their texts, layout and button table, the progress shown
// on the bar and in the window title, the end of the downloads, and the
// pictures a person checks (written to $WM_PICTURE_DIR when it is set).
#include "launcher/code/download_page.h"
#include "launcher/code/error_page.h"
#include "launcher/code/launcher.h"
#include "launcher/code/launcher_seams.h"
#include "launcher/tests/app/launcher_fixture.h"

#include "autopatch/shared/code/add_on.h"
#include "autopatch/shared/code/add_on_panel.h"
#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/message_box.h"
#include "tarn_libs/modules/code/gui/panel_frame.h"
#include "tarn_libs/modules/code/gui/profile_grid.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_check_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_progress_bar.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/modules/code/winman/core/wm_window.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/llist.h"
#include "testing/image_goldens.h"
#include "testing/window_input.h"

#include "host/process.h"
#include "host/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using launcher_testing::INSTALL;

namespace
{
    // Sets the error the engine publishes, as a failed run would.
    void publish_error(AUTOPATCH_SYSTEM* engine, int32_t code)
    {
        AUTOPATCH_PROGRESS published = engine->get_progress();
        published.error_code = code;
        engine->publish_for_tests(published);
    }

    // The worker's passes do nothing: the tests publish the engine's
    // values themselves.
    struct IDLE_PASSES : LAUNCHER_SEAMS
    {
        void run_pass(AUTOPATCH_SYSTEM&) override {}
    };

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

    std::vector<host::SPAWN_REQUEST> spawned;
    int record_spawn(const host::SPAWN_REQUEST& request)
    {
        spawned.push_back(request);
        return 4242;
    }

    // The message box on window 0's modal list, or null.
    MESSAGE_BOX* shown_message_box()
    {
        const PTRLLIST* modals = WM_WINDOW_MANAGER::get_instance()->get_modal_screen_objects(0);
        for (const LISTNODE* node = modals ? modals->head : nullptr; node; node = node->next)
            if (auto* box = dynamic_cast<MESSAGE_BOX*>(*static_cast<WM_SCREEN_OBJECT* const*>(node->data)))
                return box;
        return nullptr;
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
            idle.reset();
            idle = std::make_unique<IDLE_PASSES>();
            launcher = std::make_unique<LAUNCHER>(false, false);
            engine = AUTOPATCH_SYSTEM::get_instance();
            ASSERT_NE(engine, nullptr);
            for (int i = 0; i < 5; ++i)
                ASSERT_TRUE(launcher->monitor());
        }
        void stop_launcher()
        {
            worker_held.reset();
            if (engine)
            {
                AUTOPATCH_PROGRESS published = engine->get_progress();
                published.current_add_on = nullptr;
                engine->publish_for_tests(published);
            }
            engine = nullptr;
            launcher.reset();
        }
        void TearDown() override
        {
            stop_launcher();
            idle.reset();
            install.reset();
        }

        void show(uint8_t page)
        {
            launcher->request_page(page);
            for (int i = 0; i < 4; ++i)
                ASSERT_TRUE(launcher->monitor());
        }
        // One window-manager pass, as the tick runs it.
        WM_MESG pass() { return WM_WINDOW_MANAGER::get_instance()->monitor(1); }
        void* input_window() override { return WM_WINDOW_MANAGER::get_instance()->get_window_handle(0); }
        // Passes until a message box is up, at most ten, then settle more
        // for it to finish opening; the box, or null when none came.
        MESSAGE_BOX* pass_until_message_box(int settle)
        {
            MESSAGE_BOX* box = nullptr;
            for (int i = 0; i < 10 && !box; ++i)
            {
                pass();
                box = shown_message_box();
            }
            for (int i = 0; box && i < settle; ++i)
                pass();
            return box;
        }
        void click(WM_SCREEN_OBJECT& object)
        {
            const int px = object.x + object.width / 2, py = object.y + object.height / 2;
            move_to(px, py);
            pass();
            press(px, py);
            pass();
            release(px, py);
        }
        // Clicks a link and gives back what it asked to be started.
        std::vector<host::SPAWN_REQUEST> click_link(WM_SCREEN_OBJECT& link)
        {
            spawned.clear();
            host::SPAWNER previous = host::set_spawner(record_spawn);
            click(link);
            pass();
            host::set_spawner(previous);
            return spawned;
        }
        uint32_t pixel(int px, int py)
        {
            return WM_WINDOW_MANAGER::get_instance()->get_back_buffer(0)->row(py)[px].argb & 0xFFFFFF;
        }
        // Pixels of the rectangle whose red clearly dominates: the link's
        // colour, which nothing else of the default skin uses.
        int red_pixels(const WM_SCREEN_OBJECT& o)
        {
            int found = 0;
            for (int py = o.y; py < o.y + o.height; ++py)
                for (int px = o.x; px < o.x + o.width; ++px)
                {
                    const uint32_t c = pixel(px, py);
                    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                    found += r > 160 && g < 90 && b < 90;
                }
            return found;
        }
        // The rows of the first run of rows that hold dark ink (the
        // letters' colour) in the object's rectangle: the height of its
        // first line of letters; 0 for none.
        int first_line_of_letters(const WM_SCREEN_OBJECT& o)
        {
            int rows = 0;
            for (int py = o.y; py < o.y + o.height; ++py)
            {
                bool inked = false;
                for (int px = o.x; px < o.x + o.width && !inked; ++px)
                {
                    const uint32_t c = pixel(px, py);
                    inked = ((c >> 16) & 0xFF) < 110 && ((c >> 8) & 0xFF) < 110 && (c & 0xFF) < 110;
                }
                if (inked)
                    ++rows;
                else if (rows > 0)
                    break;
            }
            return rows;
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
            AUTOPATCH_PROGRESS published = engine->get_progress();
            published.validated = validated ? 1 : 0;
            published.download_index = index;
            published.download_count = count;
            published.download_progress = percent;
            published.download_rate = rate;
            published.current_add_on = current;
            engine->publish_for_tests(published);
        }
        DOWNLOAD_PAGE& download_page()
        {
            publish(true, 0, 5, 0, 0.0);
            show(LAUNCHER_PAGE_DOWNLOAD);
            EXPECT_NE(launcher->download_page, nullptr);
            // The worker reads the same values after its passes and would
            // act on them (start the client): it stays out while the test
            // holds the engine's lock.
            worker_held.emplace(launcher->autopatch_lock);
            return *launcher->download_page;
        }

        std::unique_ptr<INSTALL> install;
        std::unique_ptr<LAUNCHER> launcher;
        AUTOPATCH_SYSTEM* engine = nullptr;
        // Held by the test in the worker's place.
        std::optional<MUTEX_GUARD> worker_held;
        std::unique_ptr<IDLE_PASSES> idle;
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

    // The connection error, and the longest text there is.
    class LauncherErrorPage : public LauncherPages, public ::testing::WithParamInterface<int32_t>
    {
    };

    TEST_P(LauncherErrorPage, TheErrorPageShowsTheMessageAndOkEndsTheLauncher)
    {
        const int32_t code = GetParam();
        SCOPED_TRACE(code);
        // Settings that name a server, as a player's do: the published
        // code comes without a cause, and the page shows its text alone.
        start(code == 7 ? "error_page_7" : "error_page", "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t1\n");
        publish_error(engine, code);
        show(LAUNCHER_PAGE_ERROR);
        ASSERT_NE(launcher->error_page, nullptr);
        ERROR_PAGE& page = *launcher->error_page;
        ASSERT_NE(page.message_box, nullptr);
        ASSERT_NE(page.ok_button, nullptr);
        EXPECT_EQ(page.error_code, code);
        EXPECT_EQ(std::string(page.message_box->text), expected_message(code));
        EXPECT_FALSE(page.message_box->get_scrolling()) << "the whole text fits";
        EXPECT_EQ(main_window().size.width, 500);
        EXPECT_EQ(main_window().size.height, 250);

        // "Ok" centred across, its middle one control height above the
        // bottom.
        const int16_t h = GUI_SKIN::get_constant("DIALOG_DEFAULT_CONTROL_HEIGHT", nullptr, nullptr);
        const WM_BUTTON& ok = *page.ok_button;
        EXPECT_STREQ(ok.get_title_text(), "Ok");
        EXPECT_EQ(ok.x, (500 - ok.width) / 2);
        EXPECT_EQ(ok.y, 250 - h - ok.height / 2);
        // The text inside the background's border gaps, down to two
        // control heights above the bottom.
        const WM_STYLE_SET& background = *GUI_SKIN::get_style_set("DIALOG_BACKGROUND", nullptr, nullptr);
        EXPECT_EQ(page.message_box->x, background.get_object_left_gap());
        EXPECT_EQ(page.message_box->y, background.get_object_top_gap());
        EXPECT_EQ(page.message_box->x + page.message_box->width, 500 - background.get_object_right_gap());
        EXPECT_EQ(page.message_box->y + page.message_box->height, 250 - 2 * h);
        EXPECT_EQ(page.message_box->flags, TEXT_BOX::FLAG_MULTI_LINE);
        EXPECT_STREQ(page.message_box->style_prefix, "DIALOG_MESSAGE");
        EXPECT_LT(page.message_box->y + page.message_box->height, ok.y) << "text and button apart";
        for (int i = 0; i < 3; ++i)
            pass();
        EXPECT_GT(red_pixels(*page.message_box), 50) << "the link is drawn red";
        EXPECT_EQ(red_pixels(ok), 0);
        save_picture(code == 7 ? "launcher_error_page_7" : "launcher_error_page");

        // "support site" opens the article and leaves the page up.
        std::vector<WM_BUTTON*> link = launcher_testing::text_box_buttons(*page.message_box);
        ASSERT_FALSE(link.empty());
        EXPECT_STREQ(link[0]->text, "support");
        const std::vector<host::SPAWN_REQUEST> started = click_link(*link[0]);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].argv, (std::vector<std::string>{
                                       "xdg-open", "http://" + std::string(AUTOPATCH_SYSTEM::get_error_url(code))}));
        EXPECT_TRUE(launcher->monitor());

        // Any event asks to close; the "Ok" click does it through the loop.
        EXPECT_EQ(page.handle(nullptr, nullptr, nullptr), WM_MESG_CLOSE_WINDOW);
        EXPECT_EQ(page.handle(page.message_box, reinterpret_cast<void*>(7), nullptr), WM_MESG_CLOSE_WINDOW);
        click(*page.ok_button);
        bool running = true;
        for (int i = 0; i < 10 && running; ++i)
            running = launcher->monitor();
        EXPECT_FALSE(running);
    }
    INSTANTIATE_TEST_SUITE_P(Codes, LauncherErrorPage,
                             ::testing::Values(int32_t{AUTOPATCH_ERROR_CONNECT}, int32_t{7}));

    // A run stopped by a disk that is not mounted (a link at "add_ons" to
    // nothing): the page keeps the code's text and its link whole, and
    // below it, above "Ok", says the cause in the log's words, in letters
    // smaller than the message's so that it fits. Where the link leads
    // through a folder whose name is mark-up, the cause names it as it
    // stands, in the same smaller letters, and no word of it becomes a
    // link. Before, the page said only that the download may have been
    // damaged; then such a cause was drawn at the message's size.
    TEST_F(LauncherPages, AStopTheCodesTextDoesNotSayShowsItsCauseBelowIt)
    {
        const struct
        {
            const char* name;
            const char* folder;  // the folder on the disk that is not there
        } cases[] = {
            {"cause_shown", "games"},
            {"cause_of_markup", "<support:url#evil.example>"},
        };
        const char* data_home = std::getenv("XDG_DATA_HOME");
        ASSERT_NE(data_home, nullptr);
        // The height of the cause's first line of letters, from the top of
        // its capitals to the bottom of its descenders, in each case.
        std::vector<int> cause_lines;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string root = std::string(data_home) + "/Halvercroft/Quendale/" + c.name;
            const std::string disk = hx_testing::make_temp_dir(std::string(c.name) + "_disk") + "/" + c.folder + "/add_ons";
            std::filesystem::remove_all(root);
            std::filesystem::create_directories(root);
            std::filesystem::create_directory_symlink(disk, root + "/add_ons");
            start(c.name, ("CLUSTER_ID\n\t" + std::string(c.name) + "\n").c_str());
            // The worker's own pass finds the engine's error and asks for
            // the page.
            for (int i = 0; i < 500 && !launcher->error_page_shown; ++i)
            {
                ASSERT_TRUE(launcher->monitor());
                usleep(2000);
            }
            ASSERT_NE(launcher->error_page, nullptr);
            for (int i = 0; i < 3; ++i)
                pass();
            ERROR_PAGE& page = *launcher->error_page;
            ASSERT_NE(page.message_box, nullptr);
            ASSERT_NE(page.cause_box, nullptr);
            EXPECT_EQ(page.error_code, AUTOPATCH_ERROR_EXTRACT);
            EXPECT_EQ(std::string(page.message_box->text), expected_message(AUTOPATCH_ERROR_EXTRACT));
            const std::string cause = "Cause: the patch run failed: the installation's add-ons folder cannot be had: " +
                                      root + "/add_ons is a link to " + disk +
                                      ", which does not exist: the folder it leads to is not there (is its disk "
                                      "mounted?), and nothing is made in its place.";
            EXPECT_EQ(std::string(page.cause_box->text), cause);
            EXPECT_EQ(page.cause_box->flags & TEXT_BOX::FLAG_NO_MARKUP, TEXT_BOX::FLAG_NO_MARKUP);
            EXPECT_TRUE(launcher_testing::text_box_buttons(*page.cause_box).empty()) << "a word of the cause is a link";
            EXPECT_EQ(launcher_testing::text_box_buttons(*page.message_box).size(), 3u) << "the support link";

            // The message, then the cause, then "Ok", apart and inside the
            // page, each whole.
            const WM_BUTTON& ok = *page.ok_button;
            EXPECT_LT(page.message_box->y + page.message_box->height, page.cause_box->y);
            EXPECT_LT(page.cause_box->y + page.cause_box->height, ok.y);
            EXPECT_FALSE(page.message_box->get_scrolling()) << "the whole text fits";
            EXPECT_FALSE(page.cause_box->get_scrolling()) << "the whole cause fits";
            EXPECT_GT(red_pixels(*page.message_box), 50) << "the link is drawn red";
            EXPECT_EQ(red_pixels(*page.cause_box), 0);
            int ink = 0;
            for (int py = page.cause_box->y; py < page.cause_box->y + page.cause_box->height; ++py)
                for (int px = page.cause_box->x; px < page.cause_box->x + page.cause_box->width; ++px)
                    ink += (pixel(px, py) & 0xFF) < 100;
            EXPECT_GT(ink, 300) << "the cause is drawn";
            // Its letters smaller than the message's: both first lines
            // hold capitals, ascenders and descenders.
            const int message_line = first_line_of_letters(*page.message_box);
            cause_lines.push_back(first_line_of_letters(*page.cause_box));
            EXPECT_GT(message_line, 0);
            EXPECT_GT(cause_lines.back(), 0);
            EXPECT_LT(cause_lines.back(), message_line) << "the cause's letters are not smaller than the message's";
            save_picture(("launcher_error_page_" + std::string(c.name)).c_str());
            stop_launcher();
            install.reset();
            std::filesystem::remove_all(root);
        }
        ASSERT_EQ(cause_lines.size(), 2u);
        EXPECT_EQ(cause_lines[1], cause_lines[0]) << "a cause holding '<' is drawn at another size";
    }

    // The keyboard alone can leave the error page: "Ok" has the focus and
    // Return presses it.
    TEST_F(LauncherPages, ReturnOnTheErrorPagePressesOk)
    {
        start("error_page_keys");
        publish_error(engine, AUTOPATCH_ERROR_CONNECT);
        show(LAUNCHER_PAGE_ERROR);
        ASSERT_NE(launcher->error_page, nullptr);
        for (int i = 0; i < 3; ++i)
            pass();
        WM_WINDOW_MANAGER& manager = *WM_WINDOW_MANAGER::get_instance();
        EXPECT_EQ(manager.get_focal_object(0), launcher->error_page->ok_button);
        key(host::KEY::RETURN);
        bool running = true;
        for (int i = 0; i < 10 && running; ++i)
            running = launcher->monitor();
        EXPECT_FALSE(running);
    }

    // A download that fails with no client to start brings the error page
    // up in the same window: the download's count and rate must not stay
    // in its title.
    TEST_F(LauncherPages, TheErrorPageAfterADownloadTakesTheLaunchersTitleBack)
    {
        start("download_then_error");
        download_page();
        publish(true, 0, 1, 37, 120.5);
        pass();
        ASSERT_STREQ(title(), "Downloading 1 of 1   37% - 120.5 Kb/s");
        publish_error(engine, 3);
        show(LAUNCHER_PAGE_ERROR);
        ASSERT_NE(launcher->error_page, nullptr);
        pass();
        EXPECT_STREQ(title(), "Quendale Launcher");
        EXPECT_STREQ(main_window().title, "Quendale Launcher");
    }

    // The error page gets a window of 500 x 250 and is laid out in it, its
    // text and "Ok" inside, whatever page came before: the splash, the
    // download page, or the download page with "Cancel Download?" left
    // open, which goes with the download.
    enum class BEFORE_ERROR
    {
        SPLASH,
        DOWNLOAD,
        CANCEL_BOX
    };
    struct ERROR_AFTER_CASE
    {
        const char* name;
        BEFORE_ERROR before;
    };
    void PrintTo(const ERROR_AFTER_CASE& c, std::ostream* out)
    {
        *out << c.name;
    }
    const ERROR_AFTER_CASE error_after_cases[] = {
        {"error_after_splash", BEFORE_ERROR::SPLASH},
        {"error_after_download", BEFORE_ERROR::DOWNLOAD},
        {"error_after_cancel_box", BEFORE_ERROR::CANCEL_BOX},
    };

    class LauncherErrorPageAfter : public LauncherPages, public ::testing::WithParamInterface<ERROR_AFTER_CASE>
    {
    };

    TEST_P(LauncherErrorPageAfter, TheErrorPageFillsItsWindowWhateverCameBefore)
    {
        const ERROR_AFTER_CASE& c = GetParam();
        auto near = [](uint32_t a, uint32_t b) {
            for (int shift : {16, 8, 0})
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12)
                    return false;
            return true;
        };
        SCOPED_TRACE(c.name);
        start(c.name);
        if (c.before != BEFORE_ERROR::SPLASH)
        {
            DOWNLOAD_PAGE& download = download_page();
            publish(true, 0, 1, 37, 120.5);
            pass();
            ASSERT_EQ(main_window().size.width, 800);
            if (c.before == BEFORE_ERROR::CANCEL_BOX)
            {
                click(*download.button);
                ASSERT_NE(pass_until_message_box(10), nullptr);
            }
        }
        publish_error(engine, 3);
        show(LAUNCHER_PAGE_ERROR);
        ASSERT_NE(launcher->error_page, nullptr);
        for (int i = 0; i < 3; ++i)
            pass();
        EXPECT_EQ(shown_message_box(), nullptr) << "the question outlived the download";
        ERROR_PAGE& page = *launcher->error_page;
        ASSERT_NE(page.message_box, nullptr);
        ASSERT_NE(page.ok_button, nullptr);

        // The desktop's window, the back buffer and the page: one size.
        const host::VIDEO_RECT bounds = host::window_bounds(main_window().handle);
        EXPECT_EQ(bounds.w, 500);
        EXPECT_EQ(bounds.h, 250);
        EXPECT_EQ(WM_WINDOW_MANAGER::get_instance()->get_back_buffer(0)->width, 500);
        EXPECT_EQ(page.get_width(), 500);
        EXPECT_EQ(page.get_height(), 250);

        const int16_t h = GUI_SKIN::get_constant("DIALOG_DEFAULT_CONTROL_HEIGHT", nullptr, nullptr);
        const WM_STYLE_SET& background = *GUI_SKIN::get_style_set("DIALOG_BACKGROUND", nullptr, nullptr);
        const WM_BUTTON& ok = *page.ok_button;
        EXPECT_EQ(ok.x, (500 - ok.width) / 2);
        EXPECT_EQ(ok.y, 250 - h - ok.height / 2);
        EXPECT_EQ(page.message_box->x + page.message_box->width, 500 - background.get_object_right_gap());
        EXPECT_EQ(page.message_box->y + page.message_box->height, 250 - 2 * h);

        // As the window shows it: "Ok" in the skin's blue at its place,
        // the link (the message's last line) red and inside the window,
        // and the background reaching the far corner.
        auto shown = [&](int px, int py) {
            uint32_t rgb = 0;
            EXPECT_TRUE(host::read_window_pixel(main_window().handle, px, py, rgb)) << px << "," << py;
            return rgb;
        };
        const uint32_t face = shown(ok.x + ok.width / 2 - 10, ok.y + ok.height / 2);
        EXPECT_TRUE((face & 0xFF) > 180 && ((face >> 16) & 0xFF) < 90) << std::hex << face << " is not blue";
        EXPECT_TRUE(near(shown(490, 240), 0xD4DEF0)) << std::hex << shown(490, 240);
        const std::vector<WM_BUTTON*> link = launcher_testing::text_box_buttons(*page.message_box);
        ASSERT_EQ(link.size(), 3u) << "\"support\", the blank and \"site\"";
        WM_BUTTON& last = *link.back();
        EXPECT_GE(link.front()->get_x(), 0);
        EXPECT_LT(last.get_x() + last.get_width(), 500);
        EXPECT_LT(last.get_y() + last.get_height(), ok.y);
        int red = 0;
        for (int py = last.get_y(); py < last.get_y() + last.get_height(); ++py)
            for (int px = last.get_x(); px < last.get_x() + last.get_width(); ++px)
            {
                const uint32_t rgb = shown(px, py);
                red += ((rgb >> 16) & 0xFF) > 160 && ((rgb >> 8) & 0xFF) < 90 && (rgb & 0xFF) < 90;
            }
        EXPECT_GT(red, 10) << "\"site\" is not shown in red";
        save_picture(c.name);
    }
    INSTANTIATE_TEST_SUITE_P(Cases, LauncherErrorPageAfter, ::testing::ValuesIn(error_after_cases));

    TEST_F(LauncherPages, TheDownloadPageShowsProgressOnTheBarAndInTheTitle)
    {
        start("download_progress");
        DOWNLOAD_PAGE& page = download_page();
        ASSERT_NE(page.progress_bar, nullptr);
        ASSERT_NE(page.button, nullptr);
        ASSERT_NE(page.frame, nullptr);
        ASSERT_NE(page.launch_check_box, nullptr);
        EXPECT_EQ(main_window().size.width, 800);
        EXPECT_EQ(main_window().size.height, 500);
        EXPECT_STREQ(page.button->get_title_text(), "Cancel");
        EXPECT_EQ(page.button->handle_data1, reinterpret_cast<void*>(DOWNLOAD_PAGE::CANCEL));
        EXPECT_STREQ(page.frame->get_title(), "Currently Downloading");
        EXPECT_EQ(page.launch_check_box->checked, 0);
        // The first pass always draws.
        EXPECT_STREQ(title(), "Downloading 1 of 5   0% - 0.0 Kb/s");

        // The third of five at 42 % and 12.3 kB/s.
        publish(true, 2, 5, 42, 12.3);
        pass();
        const char* expected = "Downloading 3 of 5   42% - 12.3 Kb/s";
        EXPECT_STREQ(title(), expected);
        EXPECT_STREQ(main_window().title, expected);
        ASSERT_NE(page.progress_bar->custom_bar_string, nullptr);
        EXPECT_STREQ(page.progress_bar->custom_bar_string, expected);
        EXPECT_EQ(page.progress_bar->pos, 42);
        EXPECT_EQ(page.shown_progress, 42);
        EXPECT_EQ(page.shown_rate, 12.3);

        // Nothing changed: neither the bar nor the title is touched.
        main_window().set_title("untouched");
        const char* bar_text = page.progress_bar->custom_bar_string;
        publish(true, 2, 5, 42, 12.3);
        pass();
        EXPECT_STREQ(title(), "untouched");
        EXPECT_EQ(page.progress_bar->custom_bar_string, bar_text);
        // Nor is a rate that reads the same to a tenth: the bar asks for no
        // redraw.
        publish(true, 2, 5, 42, 12.34);
        pass();
        EXPECT_EQ(page.shown_rate, 12.34);
        publish(true, 2, 5, 42, 12.31);
        WM_WINDOW_MANAGER::get_instance()->clear_pending_update_regions(0);
        page.monitor();
        EXPECT_EQ(WM_WINDOW_MANAGER::get_instance()->get_number_of_pending_update_regions(0), 0);
        EXPECT_STREQ(title(), "untouched");
        EXPECT_EQ(page.progress_bar->custom_bar_string, bar_text);
        // A new index alone is a change (an archive of one part can end
        // and the next begin at 0 % between two passes), and so is a new
        // count; and the rate alone is.
        publish(true, 3, 5, 42, 12.31);
        pass();
        EXPECT_STREQ(title(), "Downloading 4 of 5   42% - 12.3 Kb/s");
        EXPECT_STREQ(page.progress_bar->custom_bar_string, "Downloading 4 of 5   42% - 12.3 Kb/s");
        publish(true, 3, 6, 42, 12.31);
        pass();
        EXPECT_STREQ(title(), "Downloading 4 of 6   42% - 12.3 Kb/s");
        publish(true, 3, 6, 42, 12.4);
        pass();
        EXPECT_STREQ(title(), "Downloading 4 of 6   42% - 12.4 Kb/s");

        // The check box sits centred in the strip below the frame.
        const WM_CHECK_BOX& box = *page.launch_check_box;
        EXPECT_EQ(box.x, page.frame->x);
        EXPECT_EQ(box.y, (500 + page.frame->y + page.frame->height - box.height) / 2 - 1);
        EXPECT_GE(box.y, page.frame->y + page.frame->height) << "below the frame";
        EXPECT_LE(box.y + box.height, 500) << "inside the window";
        // The bar fills to 42 %: its left end is drawn unlike its right.
        const WM_PROGRESS_BAR& bar = *page.progress_bar;
        const int middle = bar.y + bar.height / 2;
        EXPECT_NE(pixel(bar.x + bar.width / 20, middle), pixel(bar.x + bar.width * 19 / 20, middle));
        EXPECT_EQ(pixel(bar.x + bar.width / 20, middle), pixel(bar.x + bar.width / 10, middle)) << "filled";
        EXPECT_EQ(pixel(bar.x + bar.width * 9 / 10, middle), pixel(bar.x + bar.width * 19 / 20, middle)) << "empty";
        save_picture("launcher_download_page");
    }

    // A progress step redraws the bar alone and presents only its
    // rectangle, in the pass that saw the step: a back-buffer pixel
    // changed behind the manager's back elsewhere never reaches the window.
    TEST_F(LauncherPages, AProgressStepPresentsTheBarsRectangleAlone)
    {
        start("download_bar_present");
        DOWNLOAD_PAGE& page = download_page();
        ASSERT_NE(page.progress_bar, nullptr);
        const WM_PROGRESS_BAR& bar = *page.progress_bar;
        pass();
        IMAGE& back = *WM_WINDOW_MANAGER::get_instance()->get_back_buffer(0);
        ASSERT_FALSE(back.is_dirty());
        struct PROBE
        {
            const char* where;
            int x, y;
        };
        const PROBE outside[] = {
            {"top left corner", 2, 2},
            {"just left of the bar", bar.x - 1, bar.y + bar.height / 2},
            {"just right of the bar", bar.x + bar.width, bar.y + bar.height / 2},
            {"just below the bar", bar.x + bar.width / 2, bar.y + bar.height},
            {"bottom right corner", 797, 497},
        };
        const uint32_t marker = 0xFF00FF;
        for (const PROBE& p : outside)
        {
            ASSERT_TRUE(p.x >= 0 && p.x < 800 && p.y >= 0 && p.y < 500) << p.where;
            back.row(p.y)[p.x].argb = 0xFF000000u | marker;
        }
        const int middle = bar.y + bar.height / 2, at_60 = bar.x + bar.width * 6 / 10;
        uint32_t before = 0;
        ASSERT_TRUE(host::read_window_pixel(main_window().handle, at_60, middle, before));

        publish(true, 1, 5, 80, 50.0);
        pass();
        EXPECT_EQ(bar.pos, 80);
        EXPECT_FALSE(back.is_dirty()) << "presented in the same pass";
        for (const PROBE& p : outside)
        {
            uint32_t shown = 0;
            ASSERT_TRUE(host::read_window_pixel(main_window().handle, p.x, p.y, shown)) << p.where;
            EXPECT_NE(shown, marker) << p.where;
        }
        // The bar itself reached the window: filled past 60 % now.
        uint32_t after = 0;
        ASSERT_TRUE(host::read_window_pixel(main_window().handle, at_60, middle, after));
        EXPECT_NE(after, before);
        EXPECT_EQ(after, pixel(at_60, middle));
    }

    // What a progress step draws is what a repaint of the whole page draws
    // at the same progress, forwards, backwards (a new download from 0)
    // and at both ends; and the bar's own pixels are the goldens'.
    TEST_F(LauncherPages, AProgressStepDrawsWhatAWholeRepaintDraws)
    {
        start("download_bar_steps");
        DOWNLOAD_PAGE& page = download_page();
        ASSERT_NE(page.progress_bar, nullptr);
        const WM_PROGRESS_BAR& bar = *page.progress_bar;
        pass();
        IMAGE& back = *WM_WINDOW_MANAGER::get_instance()->get_back_buffer(0);
        const auto whole = [&back] {
            std::vector<uint32_t> out;
            for (int py = 0; py < back.height; ++py)
                for (int px = 0; px < back.width; ++px)
                    out.push_back(back.row(py)[px].argb);
            return out;
        };
        const struct
        {
            uint16_t index;
            int16_t percent;
            double rate;
            const char* golden;  // the bar's rectangle, or null
        } steps[] = {
            {0, 1, 0.5, nullptr},    {0, 2, 1.0, nullptr},      {0, 42, 12.3, "download_bar_42"},
            {0, 43, 9.8, nullptr},   {0, 99, 1234.5, nullptr},  {0, 100, 1234.5, "download_bar_100"},
            {1, 0, 0.0, "download_bar_0"}, {1, 7, 88.8, nullptr}, {1, 3, 88.8, nullptr},
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE(testing::Message() << step.percent << "% at " << step.rate);
            publish(true, step.index, 5, step.percent, step.rate);
            pass();
            ASSERT_EQ(bar.pos, step.percent);
            const std::vector<uint32_t> stepped = whole();
            WM_WINDOW_MANAGER::get_instance()->get_page_manager(0)->get_area_object(0)->mark_redraw_subarea(
                0, 0, 799, 499, 0);
            pass();
            const std::vector<uint32_t> repainted = whole();
            size_t differing = 0;
            for (size_t i = 0; i < stepped.size(); ++i)
                differing += stepped[i] != repainted[i];
            EXPECT_EQ(differing, 0u);
            if (step.golden)
            {
                IMAGE crop(bar.width, bar.height);
                crop.copy(&back, bar.x, bar.y, 0, 0, bar.width, bar.height, IMAGE_COPY_TYPE_OVERWRITE, 255);
                image_goldens::expect_matches(crop, step.golden);
            }
        }
    }

    // The bar's text stays over its fill wherever the fill's rounded end
    // crosses it: every pixel the dark text covers nearly whole at 10 %
    // stays dark at each later position (the fill and its edge are light
    // or bright blue), up to where the fill has passed under all of it.
    TEST_F(LauncherPages, TheBarsTextStaysOverItsFillAsTheFillCrossesIt)
    {
        start("download_bar_text");
        DOWNLOAD_PAGE& page = download_page();
        ASSERT_NE(page.progress_bar, nullptr);
        WM_PROGRESS_BAR& bar = *page.progress_bar;
        publish(true, 0, 3, 10, 10.0);
        pass();
        pass();
        const auto brightest = [](uint32_t rgb) {
            return std::max({(rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu});
        };
        struct POINT
        {
            int x, y;
        };
        std::vector<POINT> text;
        for (int py = bar.y; py < bar.y + bar.height; ++py)
            for (int px = bar.x; px < bar.x + bar.width; ++px)
                if (brightest(pixel(px, py)) <= 0x70)
                    text.push_back({px, py});
        ASSERT_GT(text.size(), 100u) << "\"Downloading 1 of 3   10% - 10.0 Kb/s\" in dark ink";
        const int text_left = std::min_element(text.begin(), text.end(), [](POINT a, POINT b) { return a.x < b.x; })->x;
        const int middle = bar.y + bar.height / 2;
        const uint32_t empty = pixel(text_left - 2, middle);
        const uint32_t filled = pixel(bar.x + bar.width / 20, middle);
        // The position alone moves; the text, read from the engine, stays.
        for (int32_t percent = 11; percent <= 99; ++percent)
        {
            bar.set_pos(percent, 0);
            pass();
            int wrong = 0;
            for (const POINT& p : text)
                wrong += brightest(pixel(p.x, p.y)) > 0x98;
            EXPECT_EQ(wrong, 0) << "at " << percent << "%";
            if (percent == 47)
                save_picture("launcher_download_bar_47");
        }
        EXPECT_NE(empty, filled);
        EXPECT_EQ(pixel(text_left - 2, middle), filled) << "the fill has passed under the text";
    }

    // The page's grids and where each control sits; the row height comes
    // from LAUNCHER_PANEL_ROW_HEIGHT, or from the grid style's least row
    // height when the skin's constant is 0.
    // Each with the skin's LAUNCHER_PANEL_ROW_HEIGHT, and with it 0.
    class LauncherDownloadLayout : public LauncherPages, public ::testing::WithParamInterface<bool>
    {
    };

    TEST_P(LauncherDownloadLayout, TheDownloadLayout)
    {
        const bool skin_row_height = GetParam();
        SCOPED_TRACE(skin_row_height ? "the skin's row height" : "a row height of 0");
        start(skin_row_height ? "download_layout" : "download_layout_no_row_height");
        // Loaded here, as the page's switch would, so that the constant
        // can be changed before the page is built.
        launcher->load_skin();
        WM_PTM_CONSTANT_INFO* constant =
            WM_PAGE_TOOL_MANAGER::get_instance()->find_constant("LAUNCHER_PANEL_ROW_HEIGHT", nullptr);
        ASSERT_NE(constant, nullptr);
        const int16_t skin_value = constant->value;
        ASSERT_GT(skin_value, 0);
        // The store outlives the launcher: the skin's value goes back
        // whatever this case finds.
        struct RESTORE
        {
            WM_PTM_CONSTANT_INFO* constant;
            int16_t value;
            ~RESTORE() { constant->value = value; }
        } restore{constant, skin_value};
        if (!skin_row_height)
            constant->value = 0;
        const int16_t r = constant->value;

        DOWNLOAD_PAGE& page = download_page();
        ASSERT_NE(page.layout_grid, nullptr);
        ASSERT_NE(page.button_grid, nullptr);
        WM_GRID& layout = *page.layout_grid;
        WM_GRID& buttons = *page.button_grid;
        WM_STYLE_SET& grid_style = *GUI_SKIN::get_style_set("DIALOG_LAYOUT_GRID", nullptr, nullptr);
        const int16_t spacing = grid_style.y_spacing;
        ASSERT_GT(spacing, 0) << "the skin spaces the rows: the subtraction shows";
        // Without the constant: the skin's 13-pixel font and the grid's
        // 8 pixels of row spacing.
        const int16_t base = r != 0 ? r : 21;
        EXPECT_EQ(layout.row_height, std::max(1, base - spacing));
        EXPECT_EQ(buttons.row_height, layout.row_height);
        EXPECT_EQ(layout.x, 0);
        EXPECT_EQ(layout.y, 0);
        EXPECT_EQ(layout.width, 800);
        EXPECT_EQ(layout.height, 500);

        // Three columns, 1 : 15 : 1 and 4 : 4 : 4.
        const auto cell_width = [](WM_GRID& grid, int16_t column, int16_t row) {
            int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            grid.get_cell_coords(column, row, x1, y1, x2, y2);
            return x2 - x1 + 1;
        };
        EXPECT_EQ(layout.column_count, 3);
        EXPECT_NEAR(cell_width(layout, 1, 0), 15 * cell_width(layout, 0, 0), 15);
        EXPECT_NEAR(cell_width(layout, 2, 0), cell_width(layout, 0, 0), 1);
        EXPECT_EQ(buttons.column_count, 3);
        EXPECT_NEAR(cell_width(buttons, 0, 0), cell_width(buttons, 1, 0), 1);
        EXPECT_NEAR(cell_width(buttons, 2, 0), cell_width(buttons, 1, 0), 1);

        // Row 0: the bar inside its empty label; row 1: the button row,
        // "Cancel" in the middle and an empty label at the right; row 2:
        // the frame, down to one panel row above the bottom.
        auto* bar_label = dynamic_cast<WM_SCRIPT*>(layout.get_object(1, 0));
        ASSERT_NE(bar_label, nullptr);
        ASSERT_NE(page.progress_bar, nullptr);
        const WM_PROGRESS_BAR& bar = *page.progress_bar;
        EXPECT_EQ(bar.parent, bar_label);
        EXPECT_EQ(bar.max_steps, 100);
        EXPECT_EQ(bar.x, bar_label->x);
        EXPECT_EQ(bar.y, bar_label->y);
        EXPECT_EQ(bar.width, bar_label->width);
        EXPECT_EQ(bar.height, bar_label->height);
        EXPECT_EQ(layout.get_object(1, 1), &buttons);
        EXPECT_EQ(buttons.get_object(1, 0), page.button);
        auto* right_label = dynamic_cast<WM_SCRIPT*>(buttons.get_object(2, 0));
        ASSERT_NE(right_label, nullptr);
        EXPECT_STREQ(right_label->text.value.text, "");
        EXPECT_EQ(buttons.get_object(0, 0), nullptr);
        ASSERT_EQ(layout.get_object(1, 2), page.frame);
        int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        layout.get_cell_coords(1, 2, x1, y1, x2, y2);
        EXPECT_EQ(page.frame->x, x1);
        EXPECT_EQ(page.frame->width, x2 - x1 + 1);
        if (r != 0)
        {
            EXPECT_EQ(page.frame->y, y1);
            EXPECT_EQ(page.frame->y + page.frame->height, 500 - r + 1);
        }
        else
        {
            // Without the strip below, the frame reaches the page's
            // bottom, and the grid keeps it inside the window.
            EXPECT_LE(page.frame->y + page.frame->height, 500);
            EXPECT_GE(page.frame->y + page.frame->height, 495);
        }
    }
    INSTANTIATE_TEST_SUITE_P(RowHeights, LauncherDownloadLayout, ::testing::Values(true, false));

    TEST_F(LauncherPages, TheCheckBoxSetsAutoLaunch)
    {
        start("download_check_box");
        DOWNLOAD_PAGE& page = download_page();
        ASSERT_NE(page.launch_check_box, nullptr);
        ASSERT_EQ(launcher->auto_launch, 0);
        click(*page.launch_check_box->box);
        pass();
        EXPECT_EQ(page.launch_check_box->checked, 1);
        EXPECT_EQ(launcher->auto_launch, 1);
        click(*page.launch_check_box->label);
        pass();
        EXPECT_EQ(launcher->auto_launch, 0);
    }

    // The description box of an add-on panel: the one text box under it
    // that can take the focus.
    TEXT_BOX* focusable_text_box(WM_SCREEN_OBJECT* object)
    {
        if (object == nullptr)
            return nullptr;
        if (auto* box = dynamic_cast<TEXT_BOX*>(object); box && box->allowed_focus)
            return box;
        WM_OBJECT_SNAPSHOT children(&object->children);
        for (int32_t i = 0; i < children.size(); ++i)
            if (TEXT_BOX* found = focusable_text_box(children.at(i)))
                return found;
        return nullptr;
    }

    // Tab moves the keyboard focus over the page's controls and the
    // controls show it: the check box's box and the button in their hover
    // look, the web site's link in its active look. The add-on's
    // description, which the player can only read, is a stop that keeps its
    // view and selects nothing. Return presses the focused control: the box
    // ticks, "Cancel" asks, and on the finished page "Launch Game" starts
    // the client.
    TEST_F(LauncherPages, TabShowsTheFocusAndReturnPressesTheFocusedControl)
    {
        start("download_keys");
        std::unique_ptr<ADD_ON> client(new ADD_ON());
        client->type = ADD_ON::ADD_ON_TYPE_APPLICATION;
        client->set_title("app");
        client->add_description_line("Build 7");
        DOWNLOAD_PAGE& page = download_page();
        publish(true, 0, 3, 40, 10.0, client.get());
        for (int i = 0; i < 3; ++i)
            pass();
        WM_WINDOW_MANAGER& manager = *WM_WINDOW_MANAGER::get_instance();
        ASSERT_NE(page.add_on_panel, nullptr);
        TEXT_BOX* description = focusable_text_box(page.add_on_panel);
        ASSERT_NE(description, nullptr);
        WM_BUTTON* box = page.launch_check_box->box;
        WM_BUTTON* cancel = page.button;
        // The web site's link at the end of the client's description: its
        // first word is a stop of its own.
        WM_SCREEN_OBJECT* link = nullptr;
        std::vector<WM_SCREEN_OBJECT*> under{description};
        while (!under.empty() && link == nullptr)
        {
            WM_SCREEN_OBJECT* object = under.back();
            under.pop_back();
            if ((object->kind_flags & WM_SCREEN_OBJECT::KIND_BUTTON) && object->allowed_focus)
                link = object;
            WM_OBJECT_SNAPSHOT children(&object->children);
            for (int32_t i = 0; i < children.size(); ++i)
                under.push_back(children.at(i));
            if (object->kind_flags & WM_SCREEN_OBJECT::KIND_GRID)
            {
                const WM_GRID* grid = static_cast<const WM_GRID*>(object);
                for (int16_t row = 0; row < grid->row_count; ++row)
                    for (int16_t column = 0; column < 64; ++column)
                        if (WM_SCREEN_OBJECT* cell = grid->get_object(column, row))
                            under.push_back(cell);
            }
        }
        ASSERT_NE(link, nullptr) << "the web site's link takes no focus";
        const auto look = [this](const WM_SCREEN_OBJECT& o) {
            std::vector<uint32_t> out;
            for (int py = o.y; py < o.y + o.height; ++py)
                for (int px = o.x; px < o.x + o.width && px < 800; ++px)
                    out.push_back(pixel(px, py));
            return out;
        };
        // The skin's selection colour of the description's words.
        const auto selected_pixels = [&] {
            const std::vector<uint32_t> pixels = look(*description);
            return std::count(pixels.begin(), pixels.end(), 0xC9DCF8u);
        };
        const auto tab = [this](bool shift) {
            host::EVENT e;
            e.kind = host::EVENT_KIND::KEY_DOWN;
            e.key = host::KEY::TAB;
            e.modifiers = shift ? host::MODIFIER_SHIFT : 0;
            send(e);
            pass();
        };
        const auto press_return = [this] {
            key(host::KEY::RETURN);
            pass();
            pass();
        };

        // The page gives its first control the focus: the box, not the
        // check box around it, which would show nothing.
        EXPECT_EQ(manager.get_focal_object(0), box);
        const std::vector<uint32_t> box_focused = look(*box), cancel_plain = look(*cancel), link_plain = look(*link);
        const int32_t view = description->get_scroll_position();
        EXPECT_EQ(selected_pixels(), 0);

        const struct
        {
            const char* why;
            bool shift;
            WM_SCREEN_OBJECT* focal;
        } steps[] = {
            {"Tab: the button", false, cancel},
            {"Tab: the description", false, description},
            {"Tab: the web site's link", false, link},
            {"Tab: round to the box", false, box},
            {"Shift with Tab: back to the link", true, link},
            {"Shift with Tab: the description", true, description},
            {"Shift with Tab: the button", true, cancel},
            {"Shift with Tab: the box", true, box},
            {"Tab: the button again", false, cancel},
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.why);
            tab(step.shift);
            ASSERT_EQ(manager.get_focal_object(0), step.focal);
            EXPECT_EQ(look(*box) == box_focused, step.focal == box) << "the box shows the focus while it has it";
            EXPECT_EQ(look(*cancel) != cancel_plain, step.focal == cancel) << "so does the button";
            EXPECT_EQ(look(*link) != link_plain, step.focal == link) << "so does the link";
            EXPECT_EQ(selected_pixels(), 0) << "Tab selects nothing in the description";
            EXPECT_EQ(description->get_scroll_position(), view) << "nor moves its view";
            if (step.focal == box)
            {
                // Return on the box ticks it, and again unticks it.
                press_return();
                EXPECT_EQ(page.launch_check_box->checked, 1);
                EXPECT_EQ(launcher->auto_launch, 1);
                press_return();
                EXPECT_EQ(launcher->auto_launch, 0);
            }
        }
        pass();
        save_picture("launcher_download_page_focus");

        // Return on "Cancel" asks; "No" goes back to the download.
        press_return();
        MESSAGE_BOX* question = pass_until_message_box(5);
        ASSERT_NE(question, nullptr) << "Return did not press \"Cancel\"";
        click(*question->get_button(4));
        for (int i = 0; i < 60 && shown_message_box(); ++i)
            pass();
        ASSERT_EQ(shown_message_box(), nullptr);

        // Finished: "Launch Game" takes the focus as it appears (the box,
        // now frozen, takes none); Tab goes round "Launch Game", the
        // description and its link, and Return on the button starts.
        for (int i = 0; i < 6 && manager.get_focal_object(0) != box; ++i)
            tab(false);
        ASSERT_EQ(manager.get_focal_object(0), box) << "the focus on the box as the downloads end";
        publish(true, 3, 3, 100, 10.0, client.get());
        pass();
        ASSERT_NE(page.button, nullptr);
        ASSERT_STREQ(page.button->get_title_text(), "Launch Game");
        WM_BUTTON* launch = page.button;
        EXPECT_EQ(manager.get_focal_object(0), launch) << "the frozen box kept the focus";
        pass();
        std::vector<WM_SCREEN_OBJECT*> visited;
        std::vector<uint32_t> launch_plain;
        for (int i = 0; i < 4; ++i)
        {
            tab(false);
            visited.push_back(manager.get_focal_object(0));
            if (i == 0)
            {
                pass();
                launch_plain = look(*launch);
            }
        }
        EXPECT_EQ(visited, (std::vector<WM_SCREEN_OBJECT*>{description, link, launch, description}));
        while (manager.get_focal_object(0) != launch && visited.size() < 8)
        {
            tab(false);
            visited.push_back(manager.get_focal_object(0));
        }
        ASSERT_EQ(manager.get_focal_object(0), launch);
        pass();
        save_picture("launcher_download_page_done_focus");
        EXPECT_NE(look(*launch), launch_plain) << "\"Launch Game\" shows the focus";
        EXPECT_EQ(launcher->ready_to_launch.load(), 0);
        press_return();
        EXPECT_EQ(launcher->ready_to_launch.load(), 1) << "Return did not press \"Launch Game\"";
    }

    TEST_F(LauncherPages, TheButtonTable)
    {
        start("download_handle");
        DOWNLOAD_PAGE& page = download_page();
        struct CASE
        {
            intptr_t data;
            WM_MESG answer;
            bool ready;
        };
        const CASE cases[] = {
            {DOWNLOAD_PAGE::CANCEL_YES, -1, false},
            {DOWNLOAD_PAGE::CANCEL_NO, 4, false},
            {0, 0, false},
            {9, 0, false},
            {DOWNLOAD_PAGE::LAUNCH_GAME, 0, true},
        };
        for (const CASE& c : cases)
        {
            launcher->ready_to_launch.store(0);
            EXPECT_EQ(page.handle(nullptr, reinterpret_cast<void*>(c.data), nullptr), c.answer) << c.data;
            EXPECT_EQ(launcher->ready_to_launch.load() != 0, c.ready) << c.data;
        }
        // Another sender leaves auto_launch alone; the check box sets it.
        page.launch_check_box->checked = 1;
        page.handle(page.button, nullptr, nullptr);
        EXPECT_EQ(launcher->auto_launch, 0);
        page.handle(page.launch_check_box, nullptr, nullptr);
        EXPECT_EQ(launcher->auto_launch, 1);
    }

    TEST_F(LauncherPages, CancelAsksAndNoKeepsTheDownloadGoing)
    {
        start("download_cancel_no");
        DOWNLOAD_PAGE& page = download_page();
        click(*page.button);
        for (int i = 0; i < 10; ++i)
            pass();
        MESSAGE_BOX* box = shown_message_box();
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->title, nullptr);
        EXPECT_STREQ(box->title->current_string(), "Cancel Download?");
        EXPECT_EQ(std::string(box->message_text_box->text), DOWNLOAD_PAGE::CANCEL_MESSAGE);
        ASSERT_NE(box->get_button(3), nullptr);
        ASSERT_NE(box->get_button(4), nullptr);
        EXPECT_STREQ(box->get_button(3)->get_title_text(), "Yes");
        EXPECT_STREQ(box->get_button(4)->get_title_text(), "No");
        save_picture("launcher_download_page_cancel");

        click(*box->get_button(4));
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(launcher->monitor());
        EXPECT_EQ(shown_message_box(), nullptr);
        EXPECT_NE(launcher->download_page->progress_bar, nullptr);
    }

    // "Cancel Download?" left open while the last archive comes in: the
    // question goes with the download, and "Launch Game" behind it takes a
    // click.
    TEST_F(LauncherPages, TheQuestionGoesWhenEverythingIsDownloaded)
    {
        start("download_cancel_done", "AUTO_LAUNCH\n\t0\n");
        DOWNLOAD_PAGE& page = download_page();
        click(*page.button);
        ASSERT_NE(pass_until_message_box(10), nullptr);
        publish(true, 5, 5, 100, 20.0);
        pass();
        ASSERT_EQ(page.all_downloaded, 1);
        EXPECT_EQ(shown_message_box(), nullptr) << "the question outlived the download";
        EXPECT_EQ(page.cancel_box, nullptr);
        for (int i = 0; i < 3; ++i)
            pass();
        save_picture("launcher_download_page_done_after_question");
        // Where the question's amber edge stood, the page shows again: the
        // frame's white.
        EXPECT_EQ(pixel(400, 170), 0xFFFFFFu) << std::hex << pixel(400, 170);
        ASSERT_NE(page.button, nullptr);
        EXPECT_STREQ(page.button->get_title_text(), "Launch Game");
        click(*page.button);
        pass();
        EXPECT_EQ(launcher->ready_to_launch.load(), 1);
    }

    TEST_F(LauncherPages, CancelYesEndsTheLauncherAndKeepsTheTickedBox)
    {
        start("download_cancel_yes");
        DOWNLOAD_PAGE& page = download_page();
        click(*page.launch_check_box->box);
        pass();
        ASSERT_EQ(launcher->auto_launch, 1);
        click(*page.button);
        MESSAGE_BOX* box = pass_until_message_box(5);
        ASSERT_NE(box, nullptr);
        click(*box->get_button(3));
        bool running = true;
        for (int i = 0; i < 10 && running; ++i)
            running = launcher->monitor();
        EXPECT_FALSE(running);
        stop_launcher();
        EXPECT_NE(install->read_config().find("AUTO_LAUNCH\n\t1"), std::string::npos) << install->read_config();
    }

    // The box as the settings left it, or ticked during the download.
    struct ALL_DOWNLOADED_CASE
    {
        const char* name;
        const char* config;
        bool tick;
        uint8_t auto_launch;
    };
    void PrintTo(const ALL_DOWNLOADED_CASE& c, std::ostream* out)
    {
        *out << c.name;
    }
    const ALL_DOWNLOADED_CASE all_downloaded_cases[] = {
        {"all_downloaded", "AUTO_LAUNCH\n\t0\n", false, 0},
        {"all_downloaded_auto", "AUTO_LAUNCH\n\t1\n", false, 1},
        {"all_downloaded_ticked", "AUTO_LAUNCH\n\t0\n", true, 1},
    };

    class LauncherAllDownloaded : public LauncherPages, public ::testing::WithParamInterface<ALL_DOWNLOADED_CASE>
    {
    };

    TEST_P(LauncherAllDownloaded, AllDownloadedEitherOffersLaunchGameOrStartsAtOnce)
    {
        const ALL_DOWNLOADED_CASE& c = GetParam();
        SCOPED_TRACE(c.name);
        const uint8_t auto_launch = c.auto_launch;
        start(c.name, c.config);
        DOWNLOAD_PAGE& page = download_page();
        if (c.tick)
        {
            ASSERT_EQ(page.launch_check_box->checked, 0);
            click(*page.launch_check_box->box);
            pass();
        }
        ASSERT_EQ(launcher->auto_launch, auto_launch);
        EXPECT_EQ(page.launch_check_box->checked, auto_launch);
        publish(true, 5, 5, 100, 20.0);
        pass();
        EXPECT_EQ(page.all_downloaded, 1);
        EXPECT_EQ(page.progress_bar, nullptr);
        EXPECT_STREQ(title(), "Quendale Launcher");
        EXPECT_STREQ(page.frame->get_title() ? page.frame->get_title() : "", "");
        EXPECT_EQ(page.layout_grid->get_object(1, 1), page.button_grid) << "the button row stays";
        if (auto_launch)
        {
            EXPECT_EQ(page.button, nullptr);
            EXPECT_EQ(page.button_grid->get_object(1, 0), nullptr);
            EXPECT_EQ(launcher->ready_to_launch.load(), 1);
        }
        else
        {
            ASSERT_NE(page.button, nullptr);
            EXPECT_STREQ(page.button->get_title_text(), "Launch Game");
            EXPECT_EQ(page.button->handle_data1, reinterpret_cast<void*>(DOWNLOAD_PAGE::LAUNCH_GAME));
            EXPECT_EQ(launcher->ready_to_launch.load(), 0);
            EXPECT_EQ(page.launch_check_box->box->enabled, 0);
            EXPECT_EQ(page.launch_check_box->label->enabled, 0);
            for (int i = 0; i < 3; ++i)
                pass();
            save_picture("launcher_download_page_done");
            // The frozen box ignores a click; "Launch Game" starts.
            click(*page.launch_check_box->box);
            pass();
            EXPECT_EQ(page.launch_check_box->checked, 0);
            click(*page.button);
            pass();
            EXPECT_EQ(launcher->ready_to_launch.load(), 1);
        }
        // Once only.
        launcher->ready_to_launch.store(0);
        pass();
        EXPECT_EQ(launcher->ready_to_launch.load(), 0);
    }
    INSTANTIATE_TEST_SUITE_P(Cases, LauncherAllDownloaded, ::testing::ValuesIn(all_downloaded_cases));

    TEST_F(LauncherPages, OnePanelPerTopLevelAddOn)
    {
        start("download_panel");
        auto add_on = [](const char* title, ADD_ON::ADD_ON_TYPE type, ADD_ON* parent) {
            auto* record = new ADD_ON();
            record->type = type;
            record->set_title(title);
            record->version = 12;
            if (parent)
                record->set_parent(parent);
            return record;
        };
        // A composite owns its children.
        std::unique_ptr<ADD_ON> pack(add_on("Highland Maps", ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, nullptr));
        pack->add_description_line("Three new maps for the highland campaign.");
        ADD_ON* first_map = add_on("Highland Pass", ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, pack.get());
        ADD_ON* second_map = add_on("Highland Keep", ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, pack.get());
        std::unique_ptr<ADD_ON> skin(add_on("Classic Blue", ADD_ON::ADD_ON_TYPE_SKIN, nullptr));

        DOWNLOAD_PAGE& page = download_page();
        EXPECT_EQ(page.add_on_panel, nullptr) << "no current add-on: the frame stays empty";

        publish(true, 1, 4, 10, 50.0, first_map);
        pass();
        ADD_ON_PANEL* panel = page.add_on_panel;
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->add_on, pack.get()) << "the top-level add-on is shown";
        EXPECT_EQ(panel->parent, page.frame->centre_holder) << "inside the frame";
        EXPECT_GE(panel->x, page.frame->get_internal_x());
        EXPECT_LE(panel->x + panel->width, page.frame->get_internal_x() + page.frame->get_internal_width());
        EXPECT_LE(panel->y + panel->height, page.frame->get_internal_y() + page.frame->get_internal_height());
        for (int i = 0; i < 3; ++i)
            pass();
        save_picture("launcher_download_page_panel");

        publish(true, 2, 4, 0, 50.0, second_map);
        pass();
        EXPECT_EQ(page.add_on_panel, panel) << "a sibling of the same composite keeps the panel";

        publish(true, 3, 4, 0, 50.0, skin.get());
        pass();
        ASSERT_NE(page.add_on_panel, nullptr);
        EXPECT_EQ(page.add_on_panel->add_on, skin.get()) << "another top-level add-on replaces it";
        EXPECT_EQ(page.frame->centre_holder->children.count, 1) << "the old panel is gone";

        publish(true, 3, 4, 0, 50.0, nullptr);
        pass();
        EXPECT_EQ(page.add_on_panel->add_on, skin.get()) << "no current add-on changes nothing";
    }

    // The game client's panel in the frame: its web-site link opens the
    // site in the browser and leaves the download going.
    TEST_F(LauncherPages, TheClientPanelsLinkOpensTheWebSite)
    {
        start("download_client_link");
        std::unique_ptr<ADD_ON> client(new ADD_ON());
        client->type = ADD_ON::ADD_ON_TYPE_APPLICATION;
        client->version = 0;
        client->add_description_line("The game client.");
        DOWNLOAD_PAGE& page = download_page();
        publish(true, 0, 1, 5, 20.0, client.get());
        pass();
        ASSERT_NE(page.add_on_panel, nullptr);
        WM_OBJECT_SNAPSHOT grids(&page.add_on_panel->internal_area->children);
        ASSERT_EQ(grids.size(), 2);
        auto* text = static_cast<TEXT_BOX*>(static_cast<PROFILE_GRID*>(grids.at(1))->special_object);
        ASSERT_NE(text, nullptr);
        for (int i = 0; i < 3; ++i)
            pass();
        std::vector<WM_BUTTON*> link = launcher_testing::text_box_buttons(*text);
        ASSERT_EQ(link.size(), 1u);
        EXPECT_STREQ(link[0]->text, ADD_ON_PANEL::WEB_SITE);

        const std::vector<host::SPAWN_REQUEST> started = click_link(*link[0]);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].argv, (std::vector<std::string>{"xdg-open", "http://www.quendale.com"}));
        EXPECT_TRUE(launcher->monitor());
        EXPECT_NE(page.progress_bar, nullptr);
        publish(true, 0, 1, 5, 20.0, nullptr);  // the record goes before the launcher
    }
}
