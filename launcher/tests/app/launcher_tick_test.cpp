// The launcher's ticks and worker against an engine whose passes a table
// scripts: the pages shown, the client started or not, the start gate; and
// the client start itself, down to a real program started in a child.
#include "launcher/code/error_page.h"
#include "launcher/code/launcher.h"
#include "launcher/code/launcher_seams.h"
#include "launcher/tests/app/launcher_fixture.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"
#include "testing/own_names.h"
#include "testing/said_once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using launcher_testing::INSTALL;

namespace
{
    struct SCENARIO
    {
        int32_t status = AUTOPATCH_STATUS_VALIDATED;
        int32_t error = AUTOPATCH_ERROR_NONE;
        bool validated = true;
        uint16_t download_count = 0;
        std::string version;
    };
    SCENARIO scenario;
    std::atomic<int> passes{0};
    std::atomic<int> passes_before_gate{0};
    std::string current_version_text;

    struct LAUNCHED
    {
        std::string folder;
        std::string name;
    };
    std::vector<LAUNCHED> launched;

    void scripted_pass()
    {
        ++passes;
        LAUNCHER* launcher = LAUNCHER::instance.load();
        if (!launcher->get_may_connect())
            ++passes_before_gate;
        AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
        AUTOPATCH_PROGRESS published = engine->get_progress();
        published.status = scenario.status;
        published.error_code = scenario.error;
        published.validated = scenario.validated ? 1 : 0;
        published.download_index = 0;
        published.download_count = scenario.download_count;
        engine->publish_for_tests(published);
    }

    const char* scripted_version()
    {
        return current_version_text.c_str();
    }

    void record_launch(DISK_MANAGER& folder, const char* name)
    {
        launched.push_back({folder.location, name});
    }

    std::string add_ons_folder()
    {
        DISK_MANAGER folder;
        EXPECT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
        return folder.location;
    }

    void make_client(const std::string& version, const char* exe_name, const char* config)
    {
        const std::string folder = add_ons_folder() + "/client/" + version;
        std::filesystem::create_directories(folder);
        // As the install leaves it: with its mark.
        uint16_t number = 0;
        if (install_names::client_folder_version(version.c_str(), number))
            hx_testing::mark_client_installed(folder, number);
        if (exe_name)
        {
            hx_testing::write_file(folder + "/" + exe_name, "#!/bin/sh\nexit 0\n");
            chmod((folder + "/" + exe_name).c_str(), 0755);
        }
        if (config)
            hx_testing::write_file(folder + "/autopatch.cfg", config);
    }

    // The seams in place for one launcher's life: the scenario's passes
    // and version (or the real ones), and starts recorded, not made. The
    // worker reads pass and version while a test may change them.
    struct SEAMS : LAUNCHER_SEAMS
    {
        explicit SEAMS(bool scripted)
        {
            launched.clear();
            passes = 0;
            passes_before_gate = 0;
            current_version_text = scenario.version;
            pass = scripted ? scripted_pass : nullptr;
            version = scripted ? scripted_version : nullptr;
        }
        void run_pass(AUTOPATCH_SYSTEM& engine) override
        {
            if (void (*scripted)() = pass.load())
                scripted();
            else
                LAUNCHER_SEAMS::run_pass(engine);
        }
        const char* current_version() override
        {
            const char* (*scripted)() = version.load();
            return scripted ? scripted() : LAUNCHER_SEAMS::current_version();
        }
        int32_t run_program(DISK_MANAGER& folder, const char* name, std::string&) override
        {
            record_launch(folder, name);
            return 0;
        }

        // Null: the real one.
        std::atomic<void (*)()> pass{nullptr};
        std::atomic<const char* (*)()> version{nullptr};
    };

    // Ticks until done says so or the tick budget is spent.
    template <class DONE>
    void tick(LAUNCHER& launcher, int budget, DONE done)
    {
        for (int i = 0; i < budget && !done(); ++i)
        {
            if (!launcher.monitor())
                break;
            usleep(1000);
        }
    }

    uint8_t page_of(LAUNCHER& launcher)
    {
        return launcher.get_page();
    }

    TEST(LauncherTick, PagesAndLaunchesFollowTheWorkersFindings)
    {
        enum END
        {
            LAUNCH,
            DOWNLOAD_PAGE,
            ERROR_PAGE
        };
        struct CASE
        {
            const char* name;
            SCENARIO engine;
            const char* client;  // version folder made with its program, or null
            END end;
            int32_t shown_error;
            const char* launched_from;  // folder name of the start
            // Lines in the log besides the page's cause that say why no
            // client could be started: one where another stop is the
            // page's, never one per tick, none where the page says it.
            int no_client_lines;
            // The patch error's line says the installed client is started:
            // only where it is.
            bool client_promised = false;
            // The error page's cause, "<add_ons>" for that folder: the
            // launcher's own where the engine has no error, else the
            // engine's, which a published code comes without.
            const char* cause = "";
        };
        const CASE cases[] = {
            {"nothing to download", {AUTOPATCH_STATUS_VALIDATED, 0, true, 0, "app_3"}, "app_3", LAUNCH, 0, "app_3", 0},
            {"downloads pending", {AUTOPATCH_STATUS_DOWNLOADING, 0, true, 2, "app_3"}, "app_3", DOWNLOAD_PAGE, 0,
             nullptr, 0},
            {"error without client", {AUTOPATCH_STATUS_CONNECTING, AUTOPATCH_ERROR_CONNECT, false, 0, ""}, nullptr,
             ERROR_PAGE, AUTOPATCH_ERROR_CONNECT, nullptr, 0},
            {"error with client", {AUTOPATCH_STATUS_CONNECTING, AUTOPATCH_ERROR_CONNECT, false, 0, "app_3"}, "app_3",
             LAUNCH, 0, "app_3", 0, true},
            // The worker's look, before the patch error's line: no start
            // is promised, and none is tried.
            {"error, recorded folder missing",
             {AUTOPATCH_STATUS_CONNECTING, AUTOPATCH_ERROR_CONNECT, false, 0, "app_9"}, nullptr, ERROR_PAGE,
             AUTOPATCH_ERROR_CONNECT, nullptr, 1},
            // The download that failed may be the client's own, fetched
            // again for its missing folder: looked for all the same.
            {"error with downloads pending, recorded folder missing",
             {AUTOPATCH_STATUS_DOWNLOADING, AUTOPATCH_ERROR_EXTRACT, true, 1, "app_9"}, nullptr, ERROR_PAGE,
             AUTOPATCH_ERROR_EXTRACT, nullptr, 1},
            {"recorded folder missing", {AUTOPATCH_STATUS_VALIDATED, 0, true, 0, "app_9"}, nullptr, ERROR_PAGE, 0,
             nullptr, 0, false,
             "no game client to start: the add-ons record lists client version 9, and <add_ons>/client/app_9 is "
             "missing"},
            {"nothing recorded, nothing there", {AUTOPATCH_STATUS_VALIDATED, 0, true, 0, ""}, nullptr, ERROR_PAGE, 0,
             nullptr, 0, false,
             "no game client to start: the add-ons record lists no client, and <add_ons>/client holds no version "
             "folder (app_<version>, version 1 or above)"},
            {"nothing recorded, a folder there", {AUTOPATCH_STATUS_VALIDATED, 0, true, 0, ""}, "app_5", LAUNCH, 0,
             "app_5", 0},
        };
        int n = 0;
        for (const CASE& c : cases)
        {
            scenario = c.engine;
            INSTALL install("tick_" + std::to_string(n), true);
            // A server named, as a player's settings name one: the passes
            // are the scenario's, and never reach it.
            install.write_config("CLUSTER_ID\n\ttick" + std::to_string(n++) +
                                 "\nHOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t1\n");
            SEAMS seams(true);
            LAUNCHER launcher(false, false);
            if (c.client)
                make_client(c.client, "quendale", "EXE_NAME\n\tquendale\n");
            EXPECT_EQ(AUTOPATCH_SYSTEM::get_instance()->is_download_allowed(), 0);
            tick(launcher, 3000, [&] {
                return !launched.empty() || launcher.download_page_shown || launcher.error_page_shown;
            });
            // A few more ticks: nothing else may follow.
            tick(launcher, 20, [] { return false; });

            SCOPED_TRACE(c.name);
            std::string cause = c.cause;
            if (const size_t at = cause.find("<add_ons>"); at != std::string::npos)
                cause.replace(at, 9, add_ons_folder());
            EXPECT_GT(passes.load(), 0);
            EXPECT_EQ(passes_before_gate.load(), 0);
            switch (c.end)
            {
            case LAUNCH:
                ASSERT_EQ(launched.size(), 1u);
                EXPECT_EQ(launched[0].name, "quendale");
                EXPECT_EQ(launched[0].folder, add_ons_folder() + "/client/" + c.launched_from);
                EXPECT_EQ(page_of(launcher), LAUNCHER_PAGE_SPLASH);
                EXPECT_FALSE(launcher.error_page_shown);
                EXPECT_FALSE(launcher.download_page_shown);
                break;
            case DOWNLOAD_PAGE:
                EXPECT_TRUE(launched.empty());
                EXPECT_TRUE(launcher.download_page_shown);
                EXPECT_EQ(page_of(launcher), LAUNCHER_PAGE_DOWNLOAD);
                EXPECT_EQ(AUTOPATCH_SYSTEM::get_instance()->is_download_allowed(), 1);
                EXPECT_EQ(launcher.please_wait_animation, nullptr);
                break;
            case ERROR_PAGE:
                EXPECT_TRUE(launched.empty());
                EXPECT_TRUE(launcher.error_page_shown);
                EXPECT_EQ(page_of(launcher), LAUNCHER_PAGE_ERROR);
                EXPECT_EQ(launcher.shown_error_code, c.shown_error);
                ASSERT_NE(launcher.error_page, nullptr);
                EXPECT_EQ(launcher.error_page->cause, cause);
                break;
            }

            const std::string log = hx_testing::read_file(std::string(std::getenv("XDG_STATE_HOME")) +
                                                          "/log/Halvercroft/Quendale/tick" + std::to_string(n - 1) +
                                                          "/launcher.log");
            // The page's cause in the log is not one of those lines.
            EXPECT_EQ(hx_testing::count_of(log, " no game client to start: ") -
                          hx_testing::count_of(log, " Cause: no game client to start: "),
                      c.no_client_lines)
                << log;
            EXPECT_EQ(hx_testing::count_of(log, " Cause: " + cause + ".\n"), cause.empty() ? 0 : 1) << log;
            // Said in that line alone.
            if (!cause.empty())
            {
                EXPECT_EQ(hx_testing::lines_holding(log, cause), 1) << log;
            }
            EXPECT_EQ(hx_testing::count_of(log, " (the installed client is started)\n"), c.client_promised ? 1 : 0)
                << log;
        }
    }

    // A pass with the download allowed that keeps the engine to itself, as
    // a stream received in one pass keeps autopatch_lock until its end.
    std::atomic<bool> download_pass_entered{false};
    std::atomic<bool> release_download{false};
    std::atomic<bool> download_hold_gave_up{false};

    void holding_pass()
    {
        scripted_pass();
        if (!AUTOPATCH_SYSTEM::get_instance()->is_download_allowed() || download_pass_entered.exchange(true))
            return;
        for (int i = 0; i < 10000 && !release_download.load(); ++i)
            usleep(1000);
        download_hold_gave_up = !release_download.load();
    }

    // The switch to the download page allows the download and wakes the
    // worker, and builds the page while that download runs: it waits
    // neither for another tick nor for the pass to let the engine go.
    TEST(LauncherTick, TheDownloadRunsWhileItsPageIsBuilt)
    {
        scenario = SCENARIO{AUTOPATCH_STATUS_DOWNLOADING, 0, true, 2, "app_3"};
        INSTALL install("download_overlap", true);
        SEAMS seams(true);
        seams.pass = holding_pass;
        download_pass_entered = false;
        release_download = false;
        download_hold_gave_up = false;
        LAUNCHER launcher(false, false);
        tick(launcher, 3000, [&] { return launcher.download_page_shown; });
        ASSERT_TRUE(launcher.download_page_shown);
        for (int i = 0; i < 10000 && !download_pass_entered.load(); ++i)
            usleep(1000);
        EXPECT_TRUE(download_pass_entered.load());
        EXPECT_FALSE(download_hold_gave_up.load());
        // The page goes on drawing while the pass holds the engine.
        EXPECT_TRUE(launcher.monitor());
        EXPECT_FALSE(download_hold_gave_up.load());
        release_download = true;
    }

    TEST(LauncherTick, ARecordedVersionWhoseFolderIsGoneIsForgotten)
    {
        INSTALL install("recorded_gone", true);
        install.write_config("CLUSTER_ID\n\trecordedgone\n");
        scenario = SCENARIO{};
        SEAMS seams(true);
        seams.version = nullptr;
        LAUNCHER launcher(false, false);
        ADD_ON* record = new ADD_ON();
        record->type = ADD_ON::ADD_ON_TYPE_APPLICATION;
        record->set_path("app");
        record->set_title("Quendale");
        record->version = 9;
        ADD_ONS_MANAGER::get_instance()->installed_add_ons.add(record);
        ASSERT_STREQ(AUTOPATCH_SYSTEM::get_current_version(), "app_9");
        make_client("app_5", "qnd.exe", nullptr);

        tick(launcher, 3000, [&] { return launcher.error_page_shown; });
        EXPECT_TRUE(launcher.error_page_shown);
        EXPECT_EQ(launcher.shown_error_code, 0);
        EXPECT_TRUE(launched.empty());
        EXPECT_STREQ(AUTOPATCH_SYSTEM::get_current_version(), "");

        // The next start takes the newest folder that remains.
        EXPECT_TRUE(launcher.launch_client());
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_EQ(launched[0].folder, add_ons_folder() + "/client/app_5");
    }

    // Settings that name no server cannot connect: the connection error
    // page comes up at once, instead of a splash that counts no attempt
    // and cannot be left.
    TEST(LauncherTick, WithoutAServerTheConnectionErrorPageComesUp)
    {
        struct CASE
        {
            const char* name;
            const char* config;  // null: no settings file at all
        } const cases[] = {
            {"no settings", nullptr},
            {"port 0", "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t0\n"},
            {"no host", "HOST_NAME\n\t\nPORT_NUMBER\n\t4000\n"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            INSTALL install("no_server", true);
            if (c.config)
                install.write_config(c.config);
            scenario = SCENARIO{};
            SEAMS seams(false);
            LAUNCHER launcher(false, false);
            tick(launcher, 3000, [&] { return launcher.error_page_shown; });
            EXPECT_TRUE(launcher.error_page_shown);
            EXPECT_EQ(launcher.shown_error_code, AUTOPATCH_ERROR_CONNECT);
            EXPECT_EQ(page_of(launcher), LAUNCHER_PAGE_ERROR);
            EXPECT_EQ(AUTOPATCH_SYSTEM::get_instance()->get_progress().connect_attempts, 0);
            EXPECT_TRUE(launched.empty());
        }
    }

    TEST(LauncherTick, AnExitRequestEndsTheNextTick)
    {
        INSTALL install("exit_request");
        scenario = SCENARIO{};
        SEAMS seams(false);
        LAUNCHER launcher(false, false);
        EXPECT_TRUE(launcher.monitor());
        launcher.exit_requested = 1;
        EXPECT_FALSE(launcher.monitor());
    }

    TEST(LauncherClient, VersionFolderNamesAreAppAndDigitsOnly)
    {
        struct CASE
        {
            const char* name;
            long number;
        };
        for (const CASE& c : {CASE{"app_12", 12}, CASE{"app_7", 7}, CASE{"app_0", 0}, CASE{"app_", 0},
                              CASE{"app_12.partial", 0}, CASE{"app_-3", 0}, CASE{"app_+3", 0}, CASE{"app_ 3", 0},
                              CASE{"APP_3", 0}, CASE{"misc", 0}, CASE{"app_99999999999999999999999", 0},
                              // Only the names the install writes: no leading zero, no version above
                              // what a record holds.
                              CASE{"app_0012", 0}, CASE{"app_07", 0}, CASE{"app_65535", 65535},
                              CASE{"app_65536", 0}})
            EXPECT_EQ(LAUNCHER::version_of_folder_name(c.name), c.number) << c.name;
    }

    TEST(LauncherClient, TheNewestVersionFolderStartsItsProgram)
    {
        INSTALL install("newest");
        install.write_config("CLUSTER_ID\n\tnewest\n");
        scenario = SCENARIO{};
        SEAMS seams(false);
        LAUNCHER launcher(false, false);
        EXPECT_FALSE(launcher.launch_client()) << "no client folder yet";
        make_client("app_7", "qnd.exe", nullptr);
        make_client("app_12", "qnd.exe", nullptr);
        make_client("app_12.partial", "qnd.exe", nullptr);
        make_client("app_13x", "qnd.exe", nullptr);
        make_client("misc", "qnd.exe", nullptr);
        EXPECT_TRUE(launcher.launch_client());
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_EQ(launched[0].folder, add_ons_folder() + "/client/app_12");
        EXPECT_EQ(launched[0].name, "qnd.exe");

        // A recorded version wins over the newest folder.
        seams.version = [] { return "app_7"; };
        make_client("app_7", nullptr, "EXE_NAME\n\tquendale\n");
        make_client("app_7", "quendale", nullptr);
        EXPECT_TRUE(launcher.launch_client());
        ASSERT_EQ(launched.size(), 2u);
        EXPECT_EQ(launched[1].folder, add_ons_folder() + "/client/app_7");
        EXPECT_EQ(launched[1].name, "quendale");

        seams.version = [] { return "app_8"; };
        EXPECT_FALSE(launcher.launch_client()) << "a recorded version without its folder";
    }

    // Error 0 has no patch error to name: the log gets what the start
    // looked for and why it counts as not installed, as the folders stand.
    TEST(LauncherClient, WhyNoClientCanBeStartedIsSaidAsTheFoldersStand)
    {
        INSTALL install("no_client");
        install.write_config("CLUSTER_ID\n\tnoclient\n");
        scenario = SCENARIO{};
        SEAMS seams(false);
        LAUNCHER launcher(false, false);
        const std::string client = add_ons_folder() + "/client";
        const std::string none = "the add-ons record lists no client, and ";
        const struct
        {
            const char* why;
            const char* version;               // recorded
            std::vector<const char*> folders;  // made under "client"; null: "client" is a file
            std::string said;
        } cases[] = {
            {"no client folder", "", {}, none + client + " is missing"},
            {"a file where the client folder goes", "", {nullptr}, none + client + " is a file, not a folder"},
            {"folders whose names are no version", "", {"app_0", "app_3.partial", "app_"},
             none + client + " holds no version folder (app_<version>, version 1 or above)"},
            {"the recorded version's folder missing", "app_7", {"app_5"},
             "the add-ons record lists client version 7, and " + client + "/app_7 is missing"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.why);
            std::filesystem::remove_all(client);
            for (const char* name : c.folders)
            {
                if (name)
                    std::filesystem::create_directories(client + "/" + name);
                else
                    hx_testing::write_file(client, "not a folder\n");
            }
            char version[64];
            std::snprintf(version, sizeof version, "%s", c.version);
            DISK_MANAGER folder;
            EXPECT_EQ(LAUNCHER::find_client_folder(folder, version, sizeof version), c.said);
        }
    }

    TEST(LauncherClient, TheStartWritesTheSettingsTheUserChanged)
    {
        INSTALL install("start_writes");
        install.write_config("CLUSTER_ID\n\tstartwrites\n");
        scenario = SCENARIO{};
        SEAMS seams(false);
        LAUNCHER launcher(false, false);
        make_client("app_2", "qnd.exe", nullptr);
        launcher.auto_launch = 1;
        EXPECT_TRUE(launcher.launch_client());
        // The five keys, as a quit writes them, before the process would
        // end in the started program.
        EXPECT_EQ(install.read_config(), "APPLICATION_ABBREVIATED_NAME\n\t\n"
                                         "AUTO_LAUNCH\n\t1\n"
                                         "CLUSTER_ID\n\tstartwrites\n"
                                         "HOST_NAME\n\t\n"
                                         "PORT_NUMBER\n\t0\n"
                                         "THREAD_STACK_SIZE\n\t4096\n");
        EXPECT_EQ(launched.size(), 1u);
    }

    // The real start, in a child: the launcher's status, and what the
    // started program saw.
    hx_testing::CHILD_RESULT start_in_child(const std::string& name, const std::string& exe_config,
                                            const std::string& program, const std::string& script,
                                            mode_t mode = 0755)
    {
        return hx_testing::run_in_child([&] {
            dup2(1, 2);
            INSTALL install(name);
            install.write_config("CLUSTER_ID\n\t" + name + "\n");
            LAUNCHER launcher(false, false);
            make_client("app_4", nullptr, exe_config.empty() ? nullptr : exe_config.c_str());
            if (!script.empty())
            {
                const std::string path = add_ons_folder() + "/client/app_4/" + program;
                hx_testing::write_file(path, script);
                chmod(path.c_str(), mode);
            }
            launcher.launch_client();
            std::_Exit(77);
        });
    }

    TEST(LauncherClient, ARealStartEndsTheLauncherWithStatusZero)
    {
        const std::string marker = hx_testing::make_temp_dir("real_start") + "/marker";
        const std::string script = "#!/bin/sh\n{ echo \"args:$#\"; pwd; cut -d' ' -f6 /proc/$$/stat; echo $$; "
                                   "readlink /proc/$$/fd/0; } > " +
                                   marker + ".part && mv " + marker + ".part " + marker + "\n";
        const hx_testing::CHILD_RESULT result = start_in_child("realstart", "EXE_NAME\n\tquendale\n", "quendale", script);
        EXPECT_EQ(result.status, 0) << result.output;
        for (int i = 0; i < 5000 && !hx_testing::path_exists(marker); ++i)
            usleep(2000);
        ASSERT_TRUE(hx_testing::path_exists(marker));
        std::vector<std::string> lines;
        std::string text = hx_testing::read_file(marker);
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        ASSERT_EQ(lines.size(), 5u) << text;
        EXPECT_EQ(lines[0], "args:0");
        EXPECT_NE(lines[1].find("/realstart/add_ons/client/app_4"), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2], lines[3]) << "its own session";
        EXPECT_EQ(lines[4], "/dev/null");
    }

    // A program that is not there, or is there but cannot be started: the
    // launcher ends with status 1. One that cannot be started is told to
    // the player in words (the box, here on standard error, whole on one
    // line) and in the log with its path and the system's reason. The box
    // promises a repair only where the next start's check fetches the
    // client again; where it passes the program, the start would fail the
    // same way every time.
    TEST(LauncherClient, MissingOrRefusedProgramsEndWithStatusOne)
    {
        struct CASE
        {
            const char* name;
            const char* config;
            const char* program;  // written as a file, or null
            const char* contents;
            mode_t mode;
            const char* reason;  // on standard error and in the log
            const char* box;     // null: none of the two
        };
        const char* const script = "#!/bin/sh\nexit 0\n";
        const char* const repaired = LAUNCHER::CLIENT_CANNOT_RUN_TEXT;
        const char* const not_repaired = LAUNCHER::CLIENT_NOT_RUNNABLE_TEXT;
        const CASE cases[] = {
            {"missing", "", nullptr, nullptr, 0, "/app_4/qnd.exe dos not exist, the application cannot continue.",
             nullptr},
            {"missing_named", "EXE_NAME\n\tquendale\n", "other", script, 0755,
             "/app_4/quendale dos not exist, the application cannot continue.", nullptr},
            {"parent", "EXE_NAME\n\t../quendale\n", nullptr, nullptr, 0,
             "/app_4/../quendale cannot be started: its name is not one plain file name", not_repaired},
            {"subfolder", "EXE_NAME\n\tbin/quendale\n", nullptr, nullptr, 0,
             "/app_4/bin/quendale cannot be started: its name is not one plain file name", not_repaired},
            {"absolute", "EXE_NAME\n\t/bin/sh\n", nullptr, nullptr, 0, "cannot be started: its name is not one",
             not_repaired},
            // Its execute permission gone since the start-up's check.
            {"not_executable", "EXE_NAME\n\tquendale\n", "quendale", script, 0644,
             "/app_4/quendale cannot be started: Permission denied (mode 0644)", repaired},
            // Executable, but no program the system can start.
            {"no_format", "EXE_NAME\n\tquendale\n", "quendale", "\x7f" "ELF garbage", 0755,
             "/app_4/quendale cannot be started: Exec format error", not_repaired},
            {"no_interpreter", "EXE_NAME\n\tquendale\n", "quendale", "#!/no/such/interpreter\nexit 0\n", 0755,
             "/app_4/quendale cannot be started: the interpreter its first line names, /no/such/interpreter, is "
             "missing (No such file or directory)",
             not_repaired},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            const hx_testing::CHILD_RESULT result = start_in_child(
                std::string("refused_") + c.name, c.config, c.program ? c.program : "", c.contents ? c.contents : "",
                c.mode);
            EXPECT_EQ(result.status, 1) << result.output;
            EXPECT_NE(result.output.find(c.reason), std::string::npos) << result.output;
            const bool refused = std::string(c.reason).find("cannot be started") != std::string::npos;
            // A missing program is the box's text: on standard error once.
            if (!refused)
            {
                EXPECT_EQ(hx_testing::count_of(result.output, c.reason), 1) << result.output;
            }
            // The box's text as standard error has it: its paragraph and
            // line breaks each one space.
            const struct
            {
                const char* box;
                const char* line;
            } lines[] = {
                {repaired, "Quendale Launcher: The game could not be started: its program cannot be run. Please "
                           "start the launcher again, which repairs the game where it can. If the game still does "
                           "not start, please contact support.\n"},
                {not_repaired, "Quendale Launcher: The game could not be started: its program cannot be run on "
                               "this computer. Starting the launcher again will not change this. Please contact "
                               "support.\n"},
            };
            for (const auto& line : lines)
                EXPECT_EQ(result.output.find(line.line) != std::string::npos, line.box == c.box) << result.output;
            EXPECT_EQ(result.output.find("\n\n"), std::string::npos) << result.output;
            EXPECT_EQ(result.output.find("unable to open"), std::string::npos) << result.output;
            if (refused)
            {
                // The log: the run's file in the per-user log folder.
                const std::string log = hx_testing::read_file(
                    std::string(std::getenv("XDG_STATE_HOME")) + "/log/Halvercroft/Quendale/refused_" + c.name +
                    "/launcher.log");
                EXPECT_NE(log.find(c.reason), std::string::npos) << log;
            }
        }
    }
}
