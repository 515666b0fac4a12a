// The launcher's two threads under the thread sanitizer: folder look-ups
// (which ask the hooks for their names) against the settings being
// written, and whole runs of ticks against a worker whose passes take
// random times.
#include "launcher/code/launcher.h"
#include "launcher/code/launcher_seams.h"

#include "autopatch/shared/code/autopatch_system.h"
#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
    struct INSTALL
    {
        explicit INSTALL(const std::string& name)
        {
            base = hx_testing::make_temp_dir(name + "/launcher");
            data = base + "/data";
            std::filesystem::create_directories(data + "/config");
            for (const char* file : {"splash_screen.jpg", "please_wait_animation.png"})
                hx_testing::write_file(data + "/" + file,
                                       hx_testing::read_file(std::string(LAUNCHER_DATA_PATH) + "/" + file));
            std::filesystem::copy(std::string(LAUNCHER_DATA_PATH) + "/skins", data + "/skins",
                                  std::filesystem::copy_options::recursive);
            DISK_MANAGER::set_base_folder_for_tests(base.c_str());
        }
        ~INSTALL() { DISK_MANAGER::set_base_folder_for_tests(nullptr); }
        std::string base;
        std::string data;
    };

    TEST(LauncherThreads, FolderLookUpsWhileTheSettingsAreWritten)
    {
        INSTALL install("lookups");
        hx_testing::write_file(install.data + "/config/launcher.cfg",
                               "APPLICATION_NAME\n\tTarnish\nCLUSTER_ID\n\tabc\n");
        LAUNCHER launcher(false, false);
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0};
        std::thread worker([&] {
            while (!stop.load())
            {
                DISK_MANAGER folder;
                if (!folder.goto_path(FOLDER_ADD_ONS) ||
                    !std::string(folder.location).ends_with("/Halvercroft/Tarnish/abc/add_ons"))
                    ++wrong;
            }
        });
        for (int i = 0; i < 200; ++i)
        {
            launcher.auto_launch = static_cast<uint8_t>(i & 1);
            launcher.write_settings();
        }
        stop = true;
        worker.join();
        EXPECT_EQ(wrong.load(), 0);
    }

    // A pass still running when the player quits on the splash: it ends
    // only after the quit has begun, and then still finds what it works
    // with (the engine, the splash window, the render manager), because
    // the worker is joined before any of them goes.
    std::atomic<bool> pass_entered{false};
    std::atomic<bool> quitting{false};
    std::atomic<int> gone_under_the_pass{0};
    void pass_until_quit()
    {
        pass_entered = true;
        AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
        for (int i = 0; i < 10000 && !quitting.load(); ++i)
            usleep(1000);
        // On for a second after the quit began, as a blocked connect runs
        // until its next cancel check: whatever a shutdown that does not
        // wait for this thread takes away shows here.
        for (int i = 0; i < 1000 && gone_under_the_pass.load() == 0; ++i)
        {
            WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
            if (AUTOPATCH_SYSTEM::get_instance() != engine || !manager ||
                !manager->get_window(WM_WINDOW_MANAGER::BORDERLESS_WINDOW) || !TARN_3D::RENDER_MANAGER_BASE::singleton)
                ++gone_under_the_pass;
            usleep(1000);
        }
    }

    // Passes that run the given function; nothing else stands in.
    struct PASSES : LAUNCHER_SEAMS
    {
        explicit PASSES(void (*pass)()) : pass(pass) {}
        void run_pass(AUTOPATCH_SYSTEM&) override { pass(); }
        void (*const pass)();
    };

    TEST(LauncherThreads, QuitOnTheSplashJoinsTheWorkerBeforeAnythingGoes)
    {
        INSTALL install("quit_on_splash");
        pass_entered = false;
        quitting = false;
        gone_under_the_pass = 0;
        {
            PASSES seams(pass_until_quit);
            LAUNCHER launcher(false, false);
            for (int i = 0; i < 10000 && !pass_entered.load(); ++i)
            {
                ASSERT_TRUE(launcher.monitor());
                usleep(1000);
            }
            ASSERT_TRUE(pass_entered.load());
            ASSERT_EQ(launcher.get_page(), LAUNCHER_PAGE_SPLASH);
            quitting = true;
        }
        EXPECT_EQ(gone_under_the_pass.load(), 0);
        EXPECT_EQ(WM_WINDOW_MANAGER::get_instance(), nullptr);
        EXPECT_EQ(AUTOPATCH_SYSTEM::get_instance(), nullptr);
        EXPECT_EQ(LAUNCHER::instance.load(), nullptr);
    }

    std::atomic<uint32_t> seed{1};
    std::atomic<int> pass_count{0};
    void slow_pass()
    {
        thread_local std::minstd_rand random(seed.fetch_add(1));
        usleep(random() % 3000);
        AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
        if (++pass_count >= 5)
        {
            AUTOPATCH_PROGRESS published = engine->get_progress();
            published.status = AUTOPATCH_STATUS_VALIDATED;
            published.validated = 1;
            published.download_index = 0;
            published.download_count = (pass_count.load() & 1) ? 1 : 0;
            engine->publish_for_tests(published);
        }
        else
        {
            AUTOPATCH_PROGRESS published = engine->get_progress();
            published.status = static_cast<int32_t>(1 + pass_count.load() % 3);
            engine->publish_for_tests(published);
        }
    }

    // Slow passes, no installed version, and a client start that starts
    // nothing.
    struct SLOW_RUN : LAUNCHER_SEAMS
    {
        void run_pass(AUTOPATCH_SYSTEM&) override { slow_pass(); }
        const char* current_version() override { return ""; }
        void run_program(DISK_MANAGER&, const char*) override {}
    };

    TEST(LauncherThreads, TicksAgainstAWorkerOfRandomLatencies)
    {
        for (int run = 0; run < 4; ++run)
        {
            INSTALL install("random_" + std::to_string(run));
            pass_count = 0;
            {
                SLOW_RUN seams;
                LAUNCHER launcher(false, false);
                for (int i = 0; i < 400 && launcher.monitor(); ++i)
                {
                    if (launcher.download_page_shown || launcher.error_page_shown)
                        break;
                    usleep(500);
                }
                // Quitting with the worker possibly mid-pass.
            }
        }
    }
}
