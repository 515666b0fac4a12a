// The launcher's two threads under the thread sanitizer: folder look-ups
// (which ask the hooks for their names) against the settings being
// written, and whole runs of ticks against a worker whose passes take
// random times.
#include "launcher/code/launcher.h"
#include "launcher/code/launcher_seams.h"

#include "autopatch/shared/code/autopatch_system.h"
#include "launcher/code/download_page.h"
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/threading/thread_pool.h"
#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/test_support.h"
#include "testing/own_names.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
            // The skins root is kept once found: each installation has its
            // own, or its skin's fonts lie outside the folders the skin may
            // read and none loads.
            GUI_SKIN::skin_path_set = 0;
        }
        ~INSTALL()
        {
            DISK_MANAGER::set_base_folder_for_tests(nullptr);
            GUI_SKIN::skin_path_set = 0;
        }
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
        int32_t run_program(DISK_MANAGER&, const char*, std::string&) override { return 0; }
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

    // The worker reads the page shown at the top of its turn, before its
    // pass. Here the main thread shows the download page, and so allows
    // downloading, between that read and the pass, and that one pass
    // fetches everything (a small archive in one stream): with AUTO_LAUNCH 0
    // the client must wait for "Launch Game", with 1 it starts. The seam at
    // that point holds the worker while the main thread ticks.
    struct RACE : LAUNCHER_SEAMS
    {
        // One download: pending until downloading is allowed, then done in
        // the pass that finds it allowed. A client is installed.
        void run_pass(AUTOPATCH_SYSTEM& engine) override
        {
            AUTOPATCH_PROGRESS published = engine.get_progress();
            published.status = AUTOPATCH_STATUS_VALIDATED;
            published.validated = 1;
            published.download_count = 1;
            published.download_index = engine.is_download_allowed() ? 1 : 0;
            engine.publish_for_tests(published);
            ++passes;
        }
        // The turn after the validation's pass: held after its page read
        // until the main thread has shown the download page.
        void before_pass() override
        {
            if (passes.load() != 1 || held.exchange(true))
                return;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!release.load() && std::chrono::steady_clock::now() < end)
                usleep(1000);
        }
        const char* current_version() override { return "app_3"; }
        int32_t run_program(DISK_MANAGER&, const char*, std::string&) override
        {
            ++started;
            return 0;
        }

        std::atomic<int> passes{0};
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        std::atomic<int> started{0};
    };

    TEST(LauncherThreads, DownloadsAllowedBetweenTheWorkersPageReadAndItsPassStartOnlyWhenAsked)
    {
        for (const int auto_launch : {0, 1})
        {
            SCOPED_TRACE(auto_launch);
            INSTALL install("page_race_" + std::to_string(auto_launch));
            hx_testing::write_file(install.data + "/config/launcher.cfg",
                                   "CLUSTER_ID\n\trace" + std::to_string(auto_launch) + "\nAUTO_LAUNCH\n\t" +
                                       std::to_string(auto_launch) + "\n");
            RACE seams;
            LAUNCHER launcher(false, false);
            {
                DISK_MANAGER add_ons;
                ASSERT_TRUE(add_ons.goto_path(FOLDER_ADD_ONS));
                const std::string client = std::string(add_ons.location) + "/client/app_3";
                std::filesystem::create_directories(client);
                hx_testing::mark_client_installed(client, 3);
                hx_testing::write_file(client + "/qnd.exe", "#!/bin/sh\nexit 0\n");
                std::filesystem::permissions(client + "/qnd.exe", std::filesystem::perms::owner_all);
            }
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            // The splash, its first status drawn: the start gate opens.
            ASSERT_TRUE(launcher.monitor());
            // The worker's passes, woken without a tick: the validation's
            // pass asks for the download page, which no tick takes yet; the
            // next turn reads the splash and is held.
            while (!seams.held.load() && std::chrono::steady_clock::now() < end)
            {
                THREAD_POOL::wake(LAUNCHER::QUEUE_KEY, -1);
                usleep(1000);
            }
            ASSERT_TRUE(seams.held.load());
            ASSERT_EQ(launcher.get_page(), LAUNCHER_PAGE_SPLASH);
            while (!launcher.download_page_shown && std::chrono::steady_clock::now() < end)
                ASSERT_TRUE(launcher.monitor());
            ASSERT_TRUE(AUTOPATCH_SYSTEM::get_instance()->is_download_allowed());
            seams.release = true;

            // The pass fetches everything; the page offers "Launch Game" or
            // the box starts the client.
            while (!launcher.is_worker_finished() && std::chrono::steady_clock::now() < end)
                ASSERT_TRUE(launcher.monitor());
            ASSERT_TRUE(launcher.is_worker_finished());
            for (int i = 0; i < 20 && seams.started.load() == 0; ++i)
                if (!launcher.monitor())
                    break;
            EXPECT_EQ(seams.started.load(), auto_launch) << "a start the player did not ask for";
            if (auto_launch == 0)
            {
                ASSERT_NE(launcher.download_page, nullptr);
                EXPECT_EQ(launcher.download_page->all_downloaded, 1);
                EXPECT_EQ(launcher.ready_to_launch.load(), 0);
            }
        }
    }
}
