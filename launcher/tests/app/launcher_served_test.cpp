// The splash's list of add-ons to install and the download page's count,
// from the loopback patch server's own answers: a launcher of this process
// talks to tools/patch_server over 127.0.0.1. Its engine's passes are run
// by its worker, or, where the test must choose when the page looks, on
// this thread between two ticks.
#include "launcher/code/download_page.h"
#include "launcher/code/launcher.h"
#include "launcher/code/launcher_seams.h"
#include "launcher/tests/app/launcher_fixture.h"

#include "autopatch/shared/code/add_on.h"
#include "autopatch/shared/code/add_on_panel.h"
#include "autopatch/shared/code/autopatch_system.h"
#include "tarn_libs/modules/code/threading/thread_pool.h"
#include "tarn_libs/modules/code/winman/controls/wm_progress_bar.h"
#include "tarn_libs/modules/code/winman/core/wm_window.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "testing/image_goldens.h"
#include "testing/patch_server_process.h"

#include "host/video.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using launcher_testing::INSTALL;

namespace
{
    // Far beyond what a busy machine needs: it only ends a failed run.
    constexpr auto WAIT_LIMIT = std::chrono::seconds(120);

    // A status box row: its number, and whether it is a right-aligned
    // value.
    struct ROW
    {
        int row;
        std::string text;
        bool value;
        bool operator==(const ROW& other) const
        {
            return row == other.row && text == other.text && value == other.value;
        }
    };
    std::ostream& operator<<(std::ostream& out, const ROW& row)
    {
        return out << "{" << row.row << ", \"" << row.text << "\", " << (row.value ? "value" : "label") << "}";
    }

    // The worker's passes, real or none (while this thread runs them);
    // the texts of the status box while recording; starts counted, never
    // made.
    struct SEAMS : LAUNCHER_SEAMS
    {
        void run_pass(AUTOPATCH_SYSTEM& engine) override
        {
            if (!idle.load())
                LAUNCHER_SEAMS::run_pass(engine);
        }
        int32_t run_program(DISK_MANAGER&, const char*, std::string&) override
        {
            ++started;
            return 0;
        }
        void status_text(int row, const char* text, int16_t x, COLOUR) override
        {
            std::lock_guard<std::mutex> guard(lock);
            if (recording)
                rows.push_back({row, text, x != LAUNCHER::BOX_LEFT});
        }
        std::vector<ROW> take_rows()
        {
            std::lock_guard<std::mutex> guard(lock);
            return std::exchange(rows, {});
        }
        std::atomic<bool> idle{false};
        std::atomic<int> started{0};
        bool recording = false;
        std::mutex lock;
        std::vector<ROW> rows;
    };

    class LauncherServed : public ::testing::Test
    {
    protected:
        void SetUp() override { HX_REQUIRE_TOOLS("python3"); }

        // An installation of its own (its CLUSTER_ID the name, so that what
        // it installs stays its own) and the server serving
        // scenario_content.py's folder with these options.
        void serve(const std::string& name, const std::string& content_options, const std::string& script = "{}")
        {
            install = std::make_unique<INSTALL>(name, true);
            const std::string folder = install->base + "/..";
            const std::string content = folder + "/content";
            const std::string command = "'" + hx_testing::python() + "' -B -S " + hx_testing::source_root() +
                                        "/launcher/tests/e2e/scenario_content.py " + content + " " +
                                        content_options + " >" + folder + "/content.log 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << hx_testing::read_file(folder + "/content.log");
            hx_testing::write_file(folder + "/script.json", script);
            server = std::make_unique<PATCH_SERVER_PROCESS>(hx_testing::source_root() +
                                                                "/tools/patch_server/patch_server.py",
                                                            content, folder + "/script.json", "",
                                                            folder + "/server.log", 0, hx_testing::python());
            ASSERT_NE(server->port, 0) << hx_testing::read_file(folder + "/server.log");
            install->write_config("HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t" + std::to_string(server->port) +
                                  "\nCLUSTER_ID\n\t" + name + "\n");
        }
        void TearDown() override
        {
            server.reset();
            install.reset();
        }

        // The splash built and its first status drawn (the start gate
        // open); then the worker's real passes, woken without a tick, so
        // that the splash stays while the validation answer arrives.
        void run_until_validated_on_the_splash(LAUNCHER& launcher)
        {
            ASSERT_TRUE(launcher.monitor());
            const auto end = std::chrono::steady_clock::now() + WAIT_LIMIT;
            while (launcher.get_patch_status() < AUTOPATCH_STATUS_VALIDATED && std::chrono::steady_clock::now() < end)
            {
                THREAD_POOL::wake(LAUNCHER::QUEUE_KEY, -1);
                usleep(2000);
            }
            ASSERT_GE(launcher.get_patch_status(), AUTOPATCH_STATUS_VALIDATED)
                << "error " << LAUNCHER::engine_progress().error_code;
            ASSERT_EQ(launcher.get_page(), LAUNCHER_PAGE_SPLASH);
        }

        // The status box drawn now, row by row.
        std::vector<ROW> draw_box(LAUNCHER& launcher)
        {
            seams.take_rows();
            seams.recording = true;
            launcher.drawn_patch_status = 0;  // drawn whatever was drawn before
            launcher.draw_splash_screen_status_box();
            seams.recording = false;
            return seams.take_rows();
        }

        // The rows from "Add ons to be installed:" on.
        static std::vector<ROW> rows_to_install(const std::vector<ROW>& rows)
        {
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].text == "Add ons to be installed:")
                    return std::vector<ROW>(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end());
            return {};
        }

        // The splash window's back buffer, for a person to look at.
        static void save_splash(const char* name)
        {
            if (const char* folder = std::getenv("WM_PICTURE_DIR"))
                image_goldens::write_png(*WM_WINDOW_MANAGER::get_instance()->get_back_buffer(
                                             WM_WINDOW_MANAGER::BORDERLESS_WINDOW),
                                         std::string(folder) + "/" + name + ".png");
        }

        SEAMS seams;
        std::unique_ptr<INSTALL> install;
        std::unique_ptr<PATCH_SERVER_PROCESS> server;
    };

    // A fresh installation: the server's validation answer requires the
    // client, the skin and the composite with its three components, and
    // the box lists each of them with its version, in the answer's order
    // (the server's: components by name), components after their composite; "Starting download..." follows
    // after an empty row. The rows above are those of a validated run with
    // nothing installed.
    TEST_F(LauncherServed, TheSplashListsEveryAddOnTheServersAnswerRequires)
    {
        serve("served_list", "");
        LAUNCHER launcher(false, false);
        run_until_validated_on_the_splash(launcher);
        const std::vector<ROW> rows = draw_box(launcher);
        save_splash("splash_served_to_install");
        const std::vector<ROW> expected{
            {7, "Add ons to be installed:", false},
            {8, "Application", false},
            {8, "7", true},
            {9, "Viredudi", false},
            {9, "3", true},
            {10, "3D Match View", false},
            {10, "2", true},
            {11, "anims", false},
            {11, "1", true},
            {12, "meshes_pitch", false},
            {12, "1", true},
            {13, "textures", false},
            {13, "1", true},
            {15, "Starting download...", false},
        };
        EXPECT_EQ(rows_to_install(rows), expected);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[1], (ROW{1, "None installed", true}));
    }

    // The page looks at the engine once a tick. Here each pass on this
    // thread fetches one whole archive of one part (its request, its part,
    // its install) and the page looks between two passes: from one look to
    // the next the percentage stays at 100 and the rate mostly reads the
    // same, while the engine has moved on by one download, as it does in
    // the launcher whenever an archive ends and the next begins between two
    // looks. At every look the bar and the title name the download the
    // engine is at, and the panel shows the add-on it fetches. Then the
    // next start's splash finds nothing to install: "None required".
    TEST_F(LauncherServed, TheDownloadCountFollowsTheEngineAtEveryLookAndThenNoneIsRequired)
    {
        // Five records: the client, the skin, the composite with one
        // component, and two add-ons of one archive each.
        serve("served_count", "--components 1 --extra-add-ons 2");
        {
            seams.idle = true;
            LAUNCHER launcher(false, false);
            AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
            ASSERT_NE(engine, nullptr);
            auto pass = [&] {
                MUTEX_GUARD hold(launcher.autopatch_lock);
                engine->monitor();
            };
            const auto end = std::chrono::steady_clock::now() + WAIT_LIMIT;
            // The worker publishes the validation, the tick shows the page
            // and allows the download.
            while (!launcher.download_page_shown && std::chrono::steady_clock::now() < end)
            {
                pass();
                ASSERT_TRUE(launcher.monitor());
            }
            ASSERT_TRUE(launcher.download_page_shown) << "error " << LAUNCHER::engine_progress().error_code;
            ASSERT_NE(launcher.download_page, nullptr);
            DOWNLOAD_PAGE& page = *launcher.download_page;
            WM_WINDOW& window = *WM_WINDOW_MANAGER::get_instance()->get_window(WM_WINDOW_MANAGER::MAIN_WINDOW);
            // The page's first look, before any archive: the page manager
            // takes the page on a tick of its own.
            while ((!page.progress_bar || !page.progress_bar->custom_bar_string) &&
                   std::chrono::steady_clock::now() < end)
                ASSERT_TRUE(launcher.monitor());
            ASSERT_EQ(std::string(host::window_title(window.handle)).rfind("Downloading 1 of 5   0% - ", 0), 0u)
                << host::window_title(window.handle);

            std::vector<int> indices_seen;
            while (!page.all_downloaded && LAUNCHER::engine_progress().error_code == AUTOPATCH_ERROR_NONE &&
                   std::chrono::steady_clock::now() < end)
            {
                pass();
                ASSERT_TRUE(launcher.monitor());  // the page's look
                const AUTOPATCH_PROGRESS progress = LAUNCHER::engine_progress();
                if (!page.progress_bar)
                    continue;
                const std::string named = "Downloading " + std::to_string(progress.download_index + 1) + " of " +
                                          std::to_string(progress.download_count) + "   ";
                const std::string title = host::window_title(window.handle);
                EXPECT_EQ(title.rfind(named, 0), 0u) << "the engine is at download "
                                                     << progress.download_index + 1 << ": " << title;
                ASSERT_NE(page.progress_bar->custom_bar_string, nullptr);
                EXPECT_EQ(title, page.progress_bar->custom_bar_string);
                if (progress.current_add_on)
                {
                    ASSERT_NE(page.add_on_panel, nullptr);
                    EXPECT_EQ(page.add_on_panel->add_on, progress.current_add_on->get_top_level_parent());
                }
                if (indices_seen.empty() || indices_seen.back() != progress.download_index)
                    indices_seen.push_back(progress.download_index);
            }
            EXPECT_EQ(LAUNCHER::engine_progress().error_code, AUTOPATCH_ERROR_NONE);
            ASSERT_EQ(page.all_downloaded, 1);
            EXPECT_EQ(LAUNCHER::engine_progress().download_count, 5);
            // Not a test of nothing: the bar was there at several indices.
            EXPECT_GE(indices_seen.size(), 3u);
            EXPECT_EQ(seams.started.load(), 0) << "AUTO_LAUNCH 0 and no click";
        }

        seams.idle = false;
        LAUNCHER again(false, false);
        run_until_validated_on_the_splash(again);
        const std::vector<ROW> rows = draw_box(again);
        save_splash("splash_served_none_required");
        // Installed now: the client, the skin, the composite and the two
        // add-ons, from row 1; the list to install is empty.
        const std::vector<ROW> expected{
            {11, "Add ons to be installed:", false},
            {12, "None required", true},
            {14, "Starting download...", false},
        };
        EXPECT_EQ(rows_to_install(rows), expected);
    }
}
