// Whole auto-patch runs, headless on a worker of the thread pool as the
// launcher runs them, against the loopback patch server: installs in parts
// and in streams (also at the launcher's tick, and a stream that stalls and
// resumes), the composite walk, resuming after a drop, bad parts, and
// failures that must leave the old install as it was.
#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"
#include "autopatch/shared/code/unpack_pipe.h"
#include "autopatch/shared/tests/add_on_fixtures.h"
#include "autopatch/shared/tests/patch_server_fixture.h"
#include "autopatch/shared/tools/autopatch_runner.h"
#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "testing/tar_builder.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace autopatch_test;

    // Only for a run that hangs: a whole run under ThreadSanitizer on a
    // busy two-core machine takes well over a minute.
    constexpr uint32_t RUN_LIMIT_MS = 240000;

    // Where a shut-down falls during an unpack, seen from the unpack's own
    // checks on the worker: the check at which it was asked for and the
    // checks made after it.
    struct CANCEL_PLAN
    {
        enum PHASE
        {
            UNGZIP,
            BETWEEN_ENTRIES,
            INSIDE_DATA,
            // The last check, made on the engine's own thread once every
            // byte is unpacked, before anything is moved into place.
            AT_END,
            // The check the tar's end makes after that one, which only an
            // archive of one byte has: its byte, the first of gzip's
            // magic, is taken as a plain tar once no second byte can come.
            AFTER_THE_END,
            // The first check of a start that reads its held archive again.
            FIRST_CHECK
        } phase = UNGZIP;
        std::atomic<uint32_t> cancelled_at{0};
        std::atomic<uint32_t> last_check{0};
        uint32_t engine_checks = 0;  // made on the engine's own thread
        // add_ons.bin and the skin's settings as the unpack found them (the
        // start-up check of the installed skin may rewrite its settings).
        std::string records_before;
        std::string settings_before;
    };
    CANCEL_PLAN* cancel_plan = nullptr;
    // The engine's own thread, as its passes see it.
    std::atomic<std::thread::id> engine_thread{};
    void note_engine_thread(AUTOPATCH_SYSTEM&) { engine_thread = std::this_thread::get_id(); }

    void cancel_during_unpack(uint32_t check)
    {
        CANCEL_PLAN& plan = *cancel_plan;
        plan.last_check = check;
        if (check == 1)
        {
            plan.records_before = hx_testing::read_file(add_ons_root() + "/add_ons.bin");
            plan.settings_before = hx_testing::read_file(add_ons_root() + "/skins/viredudi/skin.cfg");
        }
        if (plan.cancelled_at != 0)
            return;
        const bool on_engine = std::this_thread::get_id() == engine_thread.load();
        if (on_engine)
            ++plan.engine_checks;
        const std::string staging = add_ons_root() + "/skins/.viredudi.staging";
        bool now = false;
        switch (plan.phase)
        {
        case CANCEL_PLAN::UNGZIP:
            now = check == 3;
            break;
        case CANCEL_PLAN::BETWEEN_ENTRIES:
            now = hx_testing::path_exists(staging);
            break;
        case CANCEL_PLAN::INSIDE_DATA:
        {
            struct stat info{};
            now = stat((staging + "/big.bin").c_str(), &info) == 0 && info.st_size >= (1 << 20);
            break;
        }
        case CANCEL_PLAN::AT_END:
            now = on_engine;
            break;
        case CANCEL_PLAN::AFTER_THE_END:
            now = on_engine && plan.engine_checks == 2;
            break;
        case CANCEL_PLAN::FIRST_CHECK:
            now = true;
            break;
        }
        if (now)
        {
            // As the launcher's main thread does when the player quits.
            AUTOPATCH_SYSTEM::internal_shutdown();
            plan.cancelled_at = check;
        }
    }

    // The size of the staging folder's big.bin at the unpack's last check
    // (-1: missing), and the skin's settings and add_ons.bin as the unpack
    // found them (the start-up check of the installed skin may rewrite
    // both).
    std::atomic<long> staged_size_at_last_check{-2};
    std::string settings_at_first_check, records_at_first_check;
    void note_staged_size(uint32_t check)
    {
        if (check == 1)
        {
            settings_at_first_check = hx_testing::read_file(add_ons_root() + "/skins/viredudi/skin.cfg");
            records_at_first_check = hx_testing::read_file(add_ons_root() + "/add_ons.bin");
        }
        struct stat info{};
        const std::string big = add_ons_root() + "/skins/.viredudi.staging/big.bin";
        staged_size_at_last_check = stat(big.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
    }

    class AutopatchRun : public SERVED_CONTENT
    {
    protected:
        void TearDown() override { AUTOPATCH_SYSTEM::set_clock_for_tests(nullptr); }

        // Runs the engine to its end; the last published values.
        // stop (when given) is the run's stop as its reader gets it.
        AUTOPATCH_RUNNER::SNAPSHOT run(const PATCH_SERVER& server, uint32_t tick_ms = 0, AUTOPATCH_STOP* stop = nullptr)
        {
            AUTOPATCH_RUNNER runner("127.0.0.1", server.port, tick_ms, true);
            EXPECT_TRUE(runner.wait(RUN_LIMIT_MS)) << "the run did not end";
            if (stop)
                *stop = runner.system->get_stop();
            return runner.snapshot();
        }

        static std::vector<std::string> requested_paths(const PATCH_SERVER& server)
        {
            std::vector<std::string> paths;
            for (const std::string& line : server.events("message", 1400))
            {
                const std::string path = field(line, "path");
                if (paths.empty() || paths.back() != path)
                    paths.push_back(path);
            }
            return paths;
        }

        // Version 2 of the skin "viredudi" installed, with a file version 3
        // no longer has.
        static void install_old_skin()
        {
            std::system(("rm -rf '" + add_ons_root() + "'").c_str());
            put_file(add_ons_root() + "/skins/viredudi/skin.cfg", "old");
            put_file(add_ons_root() + "/skins/viredudi/images/banner.bin", "old banner");
            ADD_ONS_MANAGER::startup(0);
            ADD_ONS_MANAGER::get_instance()->set_add_on(addon_fixtures::make(ADD_ON::ADD_ON_TYPE_SKIN, "viredudi", 2).get(), 0);
            ADD_ONS_MANAGER::shutdown();
        }

        // The server's script: version 3 of that skin, in parts or as a stream.
        static std::string skin_script(const std::string& archive, bool stream)
        {
            return std::string("{") + (stream ? R"("mode": "stream", )" : "") +
                   R"("validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]},
                "archives": {"viredudi": {"file": ")" + archive + R"("}}})";
        }

        // One start of the engine that shuts down as the player quits at the
        // given point of its unpack. Nothing is installed and no error set;
        // the old install and its record stay as the unpack found them.
        void start_and_shut_down(const PATCH_SERVER& server, CANCEL_PLAN::PHASE phase)
        {
            CANCEL_PLAN plan;
            plan.phase = phase;
            cancel_plan = &plan;
            AUTOPATCH_SYSTEM::set_pass_hook_for_tests(note_engine_thread);
            AUTOPATCH_SYSTEM::set_unpack_hook_for_tests(cancel_during_unpack);
            {
                AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
                EXPECT_TRUE(pump_until([&] { return plan.cancelled_at != 0; }, [] {}, RUN_LIMIT_MS));
                const uint32_t passes_at_cancel = runner.passes();
                // The pass that was unpacking returns (a liveness bound only).
                EXPECT_TRUE(pump_until([&] { return runner.passes() > passes_at_cancel; }, [] {}, 20000));
                EXPECT_EQ(runner.snapshot().error_code, AUTOPATCH_ERROR_NONE) << "a shut-down is no failure";
                EXPECT_EQ(runner.snapshot().download_index, 0);
            }
            AUTOPATCH_SYSTEM::set_unpack_hook_for_tests(nullptr);
            AUTOPATCH_SYSTEM::set_pass_hook_for_tests(nullptr);
            cancel_plan = nullptr;

            EXPECT_NE(plan.cancelled_at.load(), 0u) << "no check reached the shut-down";
            EXPECT_EQ(plan.last_check.load(), plan.cancelled_at.load()) << "checks made after the cancel";
            EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/skins/viredudi/skin.cfg"), plan.settings_before);
            EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/skins/viredudi/images/banner.bin"), "old banner");
            EXPECT_EQ(folder_names(add_ons_root() + "/skins"), std::vector<std::string>{"viredudi"});
            EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/add_ons.bin"), plan.records_before);
            EXPECT_EQ(installed_version("viredudi"), 2);
        }

        // A client archive large enough for several parts.
        static std::string big_client_archive(size_t size)
        {
            return make_archive("app", {{"autopatch.cfg", "EXE_NAME\n\tquendale\n"}, {"client.bin", random_bytes(size, 7)}});
        }
    };

    TEST_F(AutopatchRun, InstallsTheClientASkinAndAComposite)
    {
        const std::string archive = big_client_archive(60000);
        struct CASE
        {
            std::string script;
            uint32_t tick_ms = 0;
        } const cases[] = {
            {R"({"part_size": 16384, "chunk_size": 4096, "archives": {"app": {"file": ")" + archive + R"("}}})"},
            // As the launcher paces it: a pass takes many chunks and parts.
            {R"({"part_size": 16384, "chunk_size": 4096, "archives": {"app": {"file": ")" + archive + R"("}}})", 15},
            {R"({"mode": "stream", "archives": {"app": {"file": ")" + archive + R"("}}})"},
            {R"({"mode": "stream", "archives": {"app": {"file": ")" + archive + R"("}}})", 15},
            {R"({"byte_order": 0, "reply_tokens": "0102030405060708"})"},
        };
        for (const CASE& c : cases)
        {
            std::system(("rm -rf '" + add_ons_root() + "'").c_str());
            PATCH_SERVER server(content, c.script);
            ASSERT_NE(server.port, 0);
            const AUTOPATCH_RUNNER::SNAPSHOT seen = run(server, c.tick_ms);
            EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE) << c.script;
            EXPECT_EQ(seen.download_index, 3) << c.script;

            const std::string root = add_ons_root();
            for (const char* file : {"/client/app_7/autopatch.cfg", "/skins/viredudi/skin.cfg",
                                     "/match3d/anims/defaults.cfg", "/match3d/meshes_pitch/defaults.cfg",
                                     "/match3d/textures/defaults.cfg"})
                EXPECT_TRUE(hx_testing::path_exists(root + file)) << file << " " << c.script;
            for (const std::string& name : folder_names(root + "/skins"))
                EXPECT_NE(name[0], '.') << "a staging folder was left: " << name;
            EXPECT_EQ(folder_names(downloads_folder()), std::vector<std::string>{}) << c.script;
            EXPECT_EQ(installed_version("app"), 7);
            EXPECT_EQ(installed_version("viredudi"), 3);
            EXPECT_EQ(installed_version("anims"), 1);

            for (const std::string& line : server.events("message", 1400))
                EXPECT_EQ(field(line, "platform"), "4");
            EXPECT_EQ(server.events("message", 1200).size(), 1u);
        }
        struct stat info{};
        ASSERT_EQ(stat((add_ons_root() + "/client/app_7/quendale").c_str(), &info), 0);
        EXPECT_TRUE(info.st_mode & S_IXUSR) << "the client must stay executable";
    }

    // An archive made on a system without file modes gives the client's
    // program none (the tar writer here writes 0666 for every entry): the
    // program the client's own autopatch.cfg names is installed executable
    // all the same, in parts and in a stream, and the log says so. Nothing
    // else of the archive is made executable, and a name that is no plain
    // file name, or names no file of the archive, installs as it stands.
    TEST_F(AutopatchRun, TheClientsProgramIsInstalledExecutableWhateverItsArchiveSays)
    {
        struct CASE
        {
            const char* name;
            std::string settings;
            const char* program;  // the file that must end up executable, or null
            bool stream;
        } const cases[] = {
            {"named, in parts", "EXE_NAME\n\tquendale\n", "quendale", false},
            {"named, in a stream", "EXE_NAME\n\tquendale\n", "quendale", true},
            {"the default name", "VERSION\n\t7\n", "qnd.exe", false},
            {"a name outside the folder", "EXE_NAME\n\t../quendale\n", nullptr, false},
            {"a program the archive lacks", "EXE_NAME\n\tabsent\n", nullptr, false},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::system(("rm -rf '" + add_ons_root() + "'").c_str());
            const std::string archive = make_archive("app", {{"autopatch.cfg", c.settings},
                                                             {"quendale", "#!/bin/sh\nexit 0\n"},
                                                             {"qnd.exe", "#!/bin/sh\nexit 0\n"},
                                                             {"client.bin", random_bytes(3000, 5)}});
            ASSERT_FALSE(archive.empty());
            PATCH_SERVER server(content, std::string("{") + (c.stream ? R"("mode": "stream", )" : "") +
                                             R"("validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
                "archives": {"app": {"file": ")" + archive + R"("}}})");
            ASSERT_NE(server.port, 0);
            std::string log;
            BASE_APPLICATION_FRAMEWORK::set_trace_writer(add_log_line, &log);
            const AUTOPATCH_RUNNER::SNAPSHOT seen = run(server);
            BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
            EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
            EXPECT_EQ(installed_version("app"), 7);

            const std::string folder = add_ons_root() + "/client/app_7/";
            for (const char* file : {"quendale", "qnd.exe", "client.bin"})
            {
                struct stat info{};
                ASSERT_EQ(stat((folder + file).c_str(), &info), 0) << file;
                const bool executable = c.program && std::string(file) == c.program;
                EXPECT_EQ((info.st_mode & 0111) != 0, executable) << file << std::oct << " mode " << info.st_mode;
                if (executable)
                {
                    EXPECT_EQ(access((folder + file).c_str(), X_OK), 0) << file;
                    EXPECT_EQ(info.st_mode & 0111, (info.st_mode & 0444) >> 2) << "executable where readable";
                    EXPECT_EQ(hx_testing::count_of(log, std::string("its program ") + file + " came with mode "), 1)
                        << log;
                }
            }
            EXPECT_EQ(hx_testing::count_of(log, "is made executable"), c.program ? 1 : 0) << log;
        }
    }

    // The 1400 that answers a 1500 is built in it: it carries the server's
    // byte order and echoes its reply tokens.
    // Every file under a folder with its bytes, by relative path.
    std::map<std::string, std::string> tree_of(const std::string& folder)
    {
        std::map<std::string, std::string> files;
        for (auto it = std::filesystem::recursive_directory_iterator(folder);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            if (it->is_regular_file())
                files[it->path().string().substr(folder.size() + 1)] = hx_testing::read_file(it->path().string());
        return files;
    }

    // A miscellaneous add-on that the server names like the add-ons root's
    // own layout is refused with error 6 before anything is touched: the
    // client, the skins and the record file stay as they were (it used to
    // move the client or every skin aside and delete it, or turn the record
    // file into a folder).
    TEST_F(AutopatchRun, AnAddOnNamedLikeTheLayoutIsRefusedAndDestroysNothing)
    {
        {
            PATCH_SERVER server(content, "");
            ASSERT_NE(server.port, 0);
            ASSERT_EQ(run(server).error_code, AUTOPATCH_ERROR_NONE);
        }
        const std::string root = add_ons_root();
        const std::map<std::string, std::string> before = tree_of(root);
        ASSERT_TRUE(before.count("client/app_7/autopatch.cfg") && before.count("skins/viredudi/skin.cfg"));
        for (const char* name : {"client", "skins", "add_ons.bin", "add_ons.bin.tmp"})
        {
            SCOPED_TRACE(name);
            const std::string archive = make_archive(name, {{"defaults.cfg", "version\n\t1\n"}});
            PATCH_SERVER server(content, R"({"validation": {"records": [{"path": ")" + std::string(name) +
                                             R"(", "type": "misc", "version": 1}]}, "archives": {")" + name +
                                             R"(": {"file": ")" + archive + R"("}}})");
            ASSERT_NE(server.port, 0);
            EXPECT_EQ(run(server).error_code, AUTOPATCH_ERROR_EXTRACT);
            EXPECT_EQ(tree_of(root), before);
            EXPECT_EQ(folder_names(root), (std::vector<std::string>{"add_ons.bin", "client", "match3d", "skins"}));
        }
    }

    // An archive that holds devices and a pipe installs without them, and
    // the log names each with its type: the add-on's folder lacks what the
    // archive has, and support can see why.
    TEST_F(AutopatchRun, DevicesAndPipesOfAnArchiveAreLeftOutAndNamed)
    {
        using tar_builder::ENTRY;
        auto node = [](const char* name, char type) {
            ENTRY entry;
            entry.name = name;
            entry.type = type;
            return tar_builder::entry(entry);
        };
        const std::string folder = hx_testing::make_temp_dir("special_archive");
        hx_testing::write_file(folder + "/viredudi.tar.gz",
                               tar_builder::gzip(tar_builder::file("skin.cfg", "internal_version\n\t3\n") +
                                                 node("dev/null", '3') + node("dev/loop0", '4') +
                                                 node("run/pipe", '6') + tar_builder::end()));
        PATCH_SERVER server(content, R"({"validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]},
            "archives": {"viredudi": {"file": ")" + folder + R"(/viredudi.tar.gz"}}})");
        ASSERT_NE(server.port, 0);
        std::string log;
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(add_log_line, &log);
        const int32_t error = run(server).error_code;
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
        EXPECT_EQ(error, AUTOPATCH_ERROR_NONE);
        EXPECT_EQ(installed_version("viredudi"), 3);
        EXPECT_EQ(folder_names(add_ons_root() + "/skins/viredudi"),
                  (std::vector<std::string>{install_names::MARK_FILE_NAME, "skin.cfg"}));
        for (const char* said : {"dev/null, a character device", "dev/loop0, a block device", "run/pipe, a pipe (FIFO)"})
            EXPECT_EQ(hx_testing::count_of(log, "the archive of viredudi version 3 holds " + std::string(said) +
                                                    ": not unpacked\n"),
                      1)
                << said << "\n"
                << log;
    }

    // A record file that cannot be written makes the run an error, with
    // the entry in the way and the system's reason: a run that said it
    // succeeded would fetch everything again at every start. The record's
    // names are had before the archive is asked for, so the stop comes
    // then, nothing fetched. A folder in the record's place is moved aside
    // (AutopatchRun below, and the driver's own names test); here every
    // name it could go to is taken.
    TEST_F(AutopatchRun, ARecordFileThatCannotBeWrittenEndsTheRunWithAnError)
    {
        const std::string record = add_ons_root() + "/add_ons.bin";
        std::filesystem::create_directories(record);
        hx_testing::write_file(record + "/notes", "mine");
        for (int n = 1; n <= 1000; ++n)
            std::filesystem::create_directories(record + ".moved-aside" + (n == 1 ? "" : "-" + std::to_string(n)));
        PATCH_SERVER server(content, "");
        ASSERT_NE(server.port, 0);
        AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
        ASSERT_TRUE(runner.wait(RUN_LIMIT_MS)) << "the run did not end";
        const AUTOPATCH_RUNNER::SNAPSHOT seen = runner.snapshot();
        EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_EXTRACT);
        EXPECT_EQ(seen.download_index, 0) << "the first install was counted as done";
        EXPECT_EQ(runner.system->get_stop().cause,
                  "preparing the download of app version 7 failed: " + record +
                      " is a folder holding 1 item, in the way of the record file, and cannot be cleared: File exists");
        EXPECT_EQ(hx_testing::read_file(record + "/notes"), "mine");
    }

    // A folder in the record file's place (a person's, a mistaken copy) was
    // refused as a record, rightly, and then failed every save: every start
    // fetched every add-on again. It is moved aside with what it holds, and
    // the run records what it installs.
    TEST_F(AutopatchRun, AFolderInTheRecordFilesPlaceIsMovedAsideAndTheRunRecorded)
    {
        const std::string record = add_ons_root() + "/add_ons.bin";
        std::filesystem::create_directories(record);
        hx_testing::write_file(record + "/notes", "mine");
        PATCH_SERVER server(content, "");
        ASSERT_NE(server.port, 0);
        EXPECT_EQ(run(server).error_code, AUTOPATCH_ERROR_NONE);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(record)));
        EXPECT_EQ(installed_version("app"), 7);
        EXPECT_EQ(hx_testing::read_file(record + ".moved-aside/notes"), "mine");
    }

    TEST_F(AutopatchRun, RepliesEchoTheServersTokensAndOrder)
    {
        const std::string archive = big_client_archive(5000);
        PATCH_SERVER server(content, R"({"byte_order": 0, "reply_tokens": "0102030405060708", "part_size": 1024,
            "chunk_size": 512, "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
            "archives": {"app": {"file": ")" + archive + R"("}}})");
        ASSERT_NE(server.port, 0);
        EXPECT_EQ(run(server).error_code, AUTOPATCH_ERROR_NONE);
        const std::vector<std::string> requests = server.events("message", 1400);
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(field(requests[0], "tokens"), "\"00000000000000000000000000000000\"");
        EXPECT_EQ(field(requests[0], "byte_order"), "1");
        EXPECT_EQ(field(requests[1], "tokens"), "\"00000000000000000102030405060708\"");
        EXPECT_EQ(field(requests[1], "byte_order"), "0");
    }

    TEST_F(AutopatchRun, FetchesOnlyTheComponentsThatAreNotValid)
    {
        PATCH_SERVER server(content, R"({"validation": {"records": [
            {"path": "viredudi", "type": "skin", "version": 3, "invalid": 0},
            {"path": "match3d", "type": "misc", "version": 2, "children": [
                {"path": "anims", "version": 1, "invalid": 0},
                {"path": "meshes_pitch", "version": 1, "invalid": 1},
                {"path": "textures", "version": 1, "invalid": 0}]}]}})");
        ASSERT_NE(server.port, 0);
        const AUTOPATCH_RUNNER::SNAPSHOT seen = run(server);
        EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
        EXPECT_EQ(requested_paths(server), (std::vector<std::string>{"\"viredudi\"", "\"meshes_pitch\""}));
        EXPECT_TRUE(hx_testing::path_exists(add_ons_root() + "/match3d/meshes_pitch/defaults.cfg"));
        EXPECT_FALSE(hx_testing::path_exists(add_ons_root() + "/match3d/anims"));
    }

    TEST_F(AutopatchRun, ResumesAfterADroppedConnectionFromTheVerifiedParts)
    {
        const std::string archive = big_client_archive(200000);
        PATCH_SERVER server(content, R"({"part_size": 16384, "chunk_size": 4096,
            "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
            "archives": {"app": {"file": ")" + archive + R"("}},
            "faults": [{"kind": "drop_after_bytes", "bytes": 50000}]})");
        ASSERT_NE(server.port, 0);
        const AUTOPATCH_RUNNER::SNAPSHOT seen = run(server);
        EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
        EXPECT_EQ(seen.connect_attempts, 1) << "the drop counts one attempt";
        EXPECT_EQ(server.events("message", 1200).size(), 1u) << "no second validation";
        EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/client/app_7/client.bin"), random_bytes(200000, 7));

        // The first request on the new connection asks from the three parts
        // that were verified before the drop.
        std::string first_after_drop;
        for (const std::string& line : server.events("message", 1400))
            if (field(line, "conn") != "1")
            {
                first_after_drop = field(line, "offset");
                break;
            }
        EXPECT_EQ(first_after_drop, "49152");
        // The unpack begun before the drop left nothing behind.
        EXPECT_EQ(folder_names(add_ons_root() + "/client"), std::vector<std::string>{"app_7"});
        for (const std::string& name : folder_names(downloads_folder()))
            EXPECT_EQ(name.find(".tar"), std::string::npos) << name;
    }

    // Offsets of the 1400s the server saw, and the offsets one request per
    // part from the start would ask for.
    std::vector<std::string> requested_offsets(const PATCH_SERVER& server)
    {
        std::vector<std::string> offsets;
        for (const std::string& line : server.events("message", 1400))
            offsets.push_back(field(line, "offset"));
        return offsets;
    }
    std::vector<std::string> part_offsets(const std::string& archive, uint32_t part_size)
    {
        struct stat info{};
        stat(archive.c_str(), &info);
        std::vector<std::string> offsets;
        for (uint64_t offset = 0; offset < uint64_t(info.st_size); offset += part_size)
            offsets.push_back(std::to_string(offset));
        return offsets;
    }

    // At the launcher's tick a pass takes part after part, and the server
    // still sees one request per part, in order, each after the last part.
    TEST_F(AutopatchRun, PartsAreAskedForInOrderSeveralInOnePass)
    {
        const std::string archive = big_client_archive(300000);
        PATCH_SERVER server(content, R"({"part_size": 16384, "chunk_size": 4096,
            "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
            "archives": {"app": {"file": ")" + archive + R"("}}})");
        ASSERT_NE(server.port, 0);
        AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 15, true);
        ASSERT_TRUE(runner.wait(RUN_LIMIT_MS)) << "the run did not end";
        EXPECT_EQ(runner.snapshot().error_code, AUTOPATCH_ERROR_NONE);
        const std::vector<std::string> expected = part_offsets(archive, 16384);
        ASSERT_GT(expected.size(), 10u);
        EXPECT_EQ(requested_offsets(server), expected);
        std::vector<std::string> ids;
        for (const std::string& line : server.events("message"))
            if (std::atoi(field(line, "id").c_str()) < NETWORK_MANAGER::PING_ID)  // the manager's own aside
                ids.push_back(field(line, "id"));
        std::vector<std::string> expected_ids{"1200"};
        expected_ids.resize(expected.size() + 1, "1400");
        EXPECT_EQ(ids, expected_ids) << "nothing else is sent";
        EXPECT_LT(runner.passes(), expected.size()) << "one part a pass";
        EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/client/app_7/client.bin"), random_bytes(300000, 7));
        EXPECT_EQ(folder_names(downloads_folder()), std::vector<std::string>{});
    }

    // Parts are held in a 1 MB buffer while they arrive: one larger than
    // that goes on in the part file, and installs the same.
    TEST_F(AutopatchRun, PartsLargerThanTheBufferGoThroughThePartFile)
    {
        const std::string archive = big_client_archive(2600000);
        const uint32_t part_size = AUTOPATCH_SYSTEM::RECEIVE_BUFFER_SIZE + AUTOPATCH_SYSTEM::RECEIVE_BUFFER_SIZE / 2;
        PATCH_SERVER server(content, R"({"part_size": )" + std::to_string(part_size) + R"(,
            "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
            "archives": {"app": {"file": ")" + archive + R"("}}})");
        ASSERT_NE(server.port, 0);
        const AUTOPATCH_RUNNER::SNAPSHOT seen = run(server, 15);
        EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
        EXPECT_EQ(requested_offsets(server), part_offsets(archive, part_size));
        EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/client/app_7/client.bin"), random_bytes(2600000, 7));
        EXPECT_EQ(folder_names(downloads_folder()), std::vector<std::string>{});
    }

    // A part answer that stops half-way through a frame for longer than a
    // pass is finished by later passes: nothing is asked for again and the
    // archive installs whole.
    TEST_F(AutopatchRun, APartAnswerSplitAcrossPassesInstalls)
    {
        const std::string archive = big_client_archive(300000);
        PATCH_SERVER server(content, R"({"part_size": 65536, "chunk_size": 16384,
            "faults": [{"kind": "stall_part", "after": 100000, "for_ms": )" +
                                         std::to_string(3 * AUTOPATCH_SYSTEM::DOWNLOAD_PASS_LIMIT_MS) + R"(}],
            "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
            "archives": {"app": {"file": ")" + archive + R"("}}})");
        ASSERT_NE(server.port, 0);
        AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 15, true);
        ASSERT_TRUE(pump_until([&] { return !server.events("part_stalled").empty(); }, [] {}, RUN_LIMIT_MS));
        const uint32_t passes_at_stall = runner.passes();
        ASSERT_TRUE(pump_until([&] { return !server.events("part_resumed").empty(); }, [] {}, RUN_LIMIT_MS));
        EXPECT_GT(runner.passes(), passes_at_stall) << "the pass did not end at its bound";
        ASSERT_TRUE(runner.wait(RUN_LIMIT_MS)) << "the run did not end";
        EXPECT_EQ(runner.snapshot().error_code, AUTOPATCH_ERROR_NONE);
        EXPECT_EQ(requested_offsets(server), part_offsets(archive, 65536));
        EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/client/app_7/client.bin"), random_bytes(300000, 7));
        EXPECT_EQ(installed_version("app"), 7);
    }

    // A pass waiting for the rest of a part ends at a shut-down, not at
    // its time bound (the clock stands still here) nor at the traffic
    // limit, and ends as the launcher ends it: cancel flag, then pool.
    TEST_F(AutopatchRun, ShutDownEndsAPassWaitingForAPart)
    {
        fake_now = 1000;
        AUTOPATCH_SYSTEM::set_clock_for_tests(fake_clock);
        const std::string archive = big_client_archive(300000);
        PATCH_SERVER server(content, R"({"part_size": 65536, "chunk_size": 16384,
            "faults": [{"kind": "stall_part", "after": 100000}],
            "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
            "archives": {"app": {"file": ")" + archive + R"("}}})");
        ASSERT_NE(server.port, 0);
        {
            AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
            ASSERT_TRUE(pump_until([&] { return !server.events("part_stalled").empty(); }, [] {}, RUN_LIMIT_MS));
            const uint32_t passes_at_stall = runner.passes();
            tarn_sleep(3 * AUTOPATCH_SYSTEM::PART_WAIT_SLICE_MS);
            EXPECT_EQ(runner.passes(), passes_at_stall) << "the pass should still be waiting for the part";
            AUTOPATCH_SYSTEM::internal_shutdown();
            // A liveness bound only: the pass sees the flag within one wait.
            EXPECT_TRUE(pump_until([&] { return runner.passes() > passes_at_stall; }, [] {}, 20000));
            EXPECT_EQ(runner.snapshot().error_code, AUTOPATCH_ERROR_NONE) << "a shut-down is no failure";
        }
        EXPECT_EQ(installed_version("app"), -1);
        EXPECT_FALSE(hx_testing::path_exists(add_ons_root() + "/client/app_7"));
    }

    // A stream's CRC is known only at its end, when every byte has been
    // unpacked into the staging folder: a mismatch drops that folder and
    // leaves the old install, its record and the folders around it as they
    // were.
    TEST_F(AutopatchRun, ACrcFailureAtTheEndOfAStreamedUnpackLeavesTheOldInstall)
    {
        const std::string big = random_bytes(300000, 9);
        const std::string archive = make_archive("viredudi", {{"skin.cfg", "new"}, {"big.bin", big}});
        put_file(add_ons_root() + "/skins/viredudi/skin.cfg", "old");
        put_file(add_ons_root() + "/skins/viredudi/images/banner.bin", "old banner");
        ADD_ONS_MANAGER::startup(0);
        const auto installed = addon_fixtures::make(ADD_ON::ADD_ON_TYPE_SKIN, "viredudi", 2);
        ADD_ONS_MANAGER::get_instance()->set_add_on(installed.get(), 0);
        ADD_ONS_MANAGER::shutdown();
        PATCH_SERVER server(content, R"({"mode": "stream", "faults": [{"kind": "bad_archive_crc"}],
            "validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]},
            "archives": {"viredudi": {"file": ")" + archive + R"("}}})");
        ASSERT_NE(server.port, 0);
        staged_size_at_last_check = -2;
        AUTOPATCH_SYSTEM::set_unpack_hook_for_tests(note_staged_size);
        const AUTOPATCH_RUNNER::SNAPSHOT seen = run(server);
        AUTOPATCH_SYSTEM::set_unpack_hook_for_tests(nullptr);

        EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_CORRUPT_DOWNLOAD);
        EXPECT_EQ(staged_size_at_last_check.load(), static_cast<long>(big.size())) << "unpacked whole before the end";
        EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/skins/viredudi/skin.cfg"), settings_at_first_check);
        EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/skins/viredudi/images/banner.bin"), "old banner");
        EXPECT_EQ(folder_names(add_ons_root() + "/skins"), std::vector<std::string>{"viredudi"});
        EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/add_ons.bin"), records_at_first_check);
        EXPECT_EQ(installed_version("viredudi"), 2);
        for (const std::string& name : folder_names(downloads_folder()))
            EXPECT_EQ(name.find(".tar"), std::string::npos) << name;
    }

    TEST_F(AutopatchRun, BadPartsAreAskedForAgainThenGivenUp)
    {
        struct CASE
        {
            int times;
            int32_t error;
            size_t requests_at_zero;
        } const cases[] = {
            {2, AUTOPATCH_ERROR_NONE, 3},
            {-1, AUTOPATCH_ERROR_CORRUPT_DOWNLOAD, AUTOPATCH_SYSTEM::PART_RETRY_LIMIT},
        };
        for (const CASE& c : cases)
        {
            std::system(("rm -rf '" + add_ons_root() + "'").c_str());
            put_file(add_ons_root() + "/skins/viredudi/skin.cfg", "old");
            // The old install, with its mark (a person's folder is set aside
            // before the archive is asked for).
            put_file(add_ons_root() + "/skins/viredudi/.installed", "2 2 viredudi\n");
            PATCH_SERVER server(content, R"({"validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]},
                "faults": [{"kind": "bad_part_crc", "times": )" + std::to_string(c.times) + "}]}");
            ASSERT_NE(server.port, 0);
            EXPECT_EQ(run(server).error_code, c.error) << c.times;
            size_t at_zero = 0;
            for (const std::string& line : server.events("message", 1400))
                at_zero += field(line, "offset") == "0";
            EXPECT_EQ(at_zero, c.requests_at_zero) << c.times;
            if (c.error != AUTOPATCH_ERROR_NONE)
            {
                EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/skins/viredudi/skin.cfg"), "old");
            }
        }
    }

    // Every way an archive can be bad ends the run with its error and leaves
    // the installed skin, the record file and the folders around it as they
    // were.
    TEST_F(AutopatchRun, ABadArchiveLeavesTheOldInstallIntact)
    {
        const std::string skin = R"("validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]})";
        struct CASE
        {
            const char* name;
            std::string script;
            int32_t error;
        } const cases[] = {
            {"archive CRC", R"({"faults": [{"kind": "bad_archive_crc"}], )" + skin + "}", AUTOPATCH_ERROR_CORRUPT_DOWNLOAD},
            {"stream CRC", R"({"mode": "stream", "faults": [{"kind": "bad_archive_crc"}], )" + skin + "}",
             AUTOPATCH_ERROR_CORRUPT_DOWNLOAD},
            {"damaged gzip", R"({"archives": {"viredudi": {"hex": "1f8b0800000000000003ffff0000"}}, )" + skin + "}",
             AUTOPATCH_ERROR_UNZIP},
            {"gzip bomb", R"({"archives": {"viredudi": {"gzip_bomb": 1073741824}}, )" + skin + "}", AUTOPATCH_ERROR_UNZIP},
            {"no marker", R"({"archives": {"viredudi": {"tar_gz": [{"name": "colours.cfg", "text": "x"}]}}, )" + skin + "}",
             AUTOPATCH_ERROR_EXTRACT},
            {"climbing entry",
             R"({"archives": {"viredudi": {"tar_gz": [{"name": "skin.cfg", "text": "x"}, {"name": "../../escaped.txt", "text": "x"}]}}, )" +
                 skin + "}",
             AUTOPATCH_ERROR_EXTRACT},
            // Refused while the stream arrives, decided at its end.
            {"climbing entry in a stream",
             R"({"mode": "stream", "archives": {"viredudi": {"tar_gz": [{"name": "skin.cfg", "text": "x"},
                 {"name": "../../escaped.txt", "text": "x"}]}}, )" + skin + "}",
             AUTOPATCH_ERROR_EXTRACT},
            {"gzip bomb in a stream",
             R"({"mode": "stream", "archives": {"viredudi": {"gzip_bomb": 1073741824}}, )" + skin + "}",
             AUTOPATCH_ERROR_UNZIP},
        };
        for (const CASE& c : cases)
        {
            std::system(("rm -rf '" + add_ons_root() + "'").c_str());
            put_file(add_ons_root() + "/skins/viredudi/skin.cfg", "old");
            put_file(add_ons_root() + "/skins/viredudi/images/banner.bin", "old banner");
            put_file(add_ons_root() + "/skins/viredudi/.installed", "2 2 viredudi\n");
            PATCH_SERVER server(content, c.script);
            ASSERT_NE(server.port, 0);
            EXPECT_EQ(run(server).error_code, c.error) << c.name;
            EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/skins/viredudi/skin.cfg"), "old") << c.name;
            EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/skins/viredudi/images/banner.bin"), "old banner") << c.name;
            EXPECT_EQ(folder_names(add_ons_root() + "/skins"), std::vector<std::string>{"viredudi"}) << c.name;
            EXPECT_FALSE(hx_testing::path_exists(add_ons_root() + "/escaped.txt")) << c.name;
            EXPECT_FALSE(hx_testing::path_exists(add_ons_root() + "/skins/escaped.txt")) << c.name;
            EXPECT_EQ(installed_version("viredudi"), -1) << c.name;
            for (const std::string& name : folder_names(downloads_folder()))
                EXPECT_EQ(name.find(".tar"), std::string::npos) << c.name << ": " << name;
        }
    }

    TEST_F(AutopatchRun, StreamFailuresEndTheRunCleanly)
    {
        const std::string skin = R"("validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]})";
        const std::string archive = big_client_archive(100000);
        struct CASE
        {
            const char* name;
            std::string script;
            int32_t error;
        } const cases[] = {
            {"drop", R"({"mode": "stream", "faults": [{"kind": "drop_after_bytes", "bytes": 20000}],
                "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
                "archives": {"app": {"file": ")" + archive + R"("}}})",
             AUTOPATCH_ERROR_CONNECT},
            // Announced empty, so unpacked at once: its CRC cannot match.
            {"size 0", R"({"mode": "stream", "faults": [{"kind": "stream_size_zero"}], )" + skin + "}",
             AUTOPATCH_ERROR_CORRUPT_DOWNLOAD},
        };
        for (const CASE& c : cases)
        {
            PATCH_SERVER server(content, c.script);
            ASSERT_NE(server.port, 0);
            EXPECT_EQ(run(server).error_code, c.error) << c.name;
        }
    }

    TEST_F(AutopatchRun, AStalledStreamTimesOut)
    {
        fake_now = 1000;
        AUTOPATCH_SYSTEM::set_clock_for_tests(fake_clock);
        PATCH_SERVER server(content, R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 100}],
            "validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]}})");
        ASSERT_NE(server.port, 0);
        AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
        ASSERT_TRUE(pump_until([&] { return !server.events("stream_stalled").empty(); }, [] {}));
        tarn_sleep(100);
        EXPECT_FALSE(runner.snapshot().finished);
        fake_now += AUTOPATCH_SYSTEM::TRAFFIC_TIMEOUT_MS + 1;
        ASSERT_TRUE(runner.wait(RUN_LIMIT_MS));
        EXPECT_EQ(runner.snapshot().error_code, AUTOPATCH_ERROR_CONNECT);
    }

    // A stream that falls silent and then goes on is waited for, not
    // given up: the archive installs whole.
    TEST_F(AutopatchRun, AStreamThatStallsAndResumesInstalls)
    {
        const std::string archive = big_client_archive(300000);
        for (const uint32_t tick_ms : {0u, 15u})
        {
            SCOPED_TRACE(tick_ms);
            std::system(("rm -rf '" + add_ons_root() + "'").c_str());
            PATCH_SERVER server(content, R"({"mode": "stream",
                "faults": [{"kind": "stall_stream", "after": 70000, "for_ms": 300}],
                "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
                "archives": {"app": {"file": ")" + archive + R"("}}})");
            ASSERT_NE(server.port, 0);
            const AUTOPATCH_RUNNER::SNAPSHOT seen = run(server, tick_ms);
            EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
            EXPECT_EQ(server.events("stream_resumed").size(), 1u);
            EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/client/app_7/client.bin"), random_bytes(300000, 7));
            EXPECT_EQ(installed_version("app"), 7);
            EXPECT_EQ(folder_names(downloads_folder()), std::vector<std::string>{});
        }
    }

    TEST_F(AutopatchRun, ShutDownStopsAStalledStream)
    {
        PATCH_SERVER server(content, R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 100}],
            "validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]}})");
        ASSERT_NE(server.port, 0);
        uint32_t start = 0;
        {
            // Ended as the launcher ends: the cancel flag, then the pool.
            AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
            ASSERT_TRUE(pump_until([&] { return !server.events("stream_stalled").empty(); }, [] {}));
            tarn_sleep(50);
            EXPECT_FALSE(runner.snapshot().finished);
            start = get_ms_count();
        }
        // Without the check the loop would sit out the ten-minute traffic
        // time-out; a slow machine still stops well within this.
        EXPECT_LT(get_ms_count() - start, 30000u) << "the stream loop did not stop";
    }

    // A shut-down while an archive is unpacked stops the unpack at its next
    // check (no block is handled after it), and the old install, its
    // record and the folders around it stay as they were.
    TEST_F(AutopatchRun, ShutDownDuringAnUnpackLeavesTheOldInstall)
    {
        const std::string large =
            make_archive("viredudi", {{"skin.cfg", "new"}, {"big.bin", std::string(24 << 20, 'q')}});
        // The server's file cut after its first byte: a tar cut short
        // (error 6), but the tar's end asks the stop once more first.
        const std::string cut = hx_testing::make_temp_dir("cut_archive") + "/viredudi.tar.gz";
        hx_testing::write_file(cut, hx_testing::read_file(large).substr(0, 1));
        struct ROW
        {
            CANCEL_PLAN::PHASE phase;
            const std::string& archive;
            bool whole;  // every byte of it had arrived
        } const rows[] = {
            {CANCEL_PLAN::UNGZIP, large, false},
            {CANCEL_PLAN::BETWEEN_ENTRIES, large, false},
            {CANCEL_PLAN::INSIDE_DATA, large, false},
            {CANCEL_PLAN::AT_END, large, true},
            {CANCEL_PLAN::AFTER_THE_END, cut, true},
        };
        for (const ROW& row : rows)
        {
            SCOPED_TRACE(row.phase);
            install_old_skin();
            PATCH_SERVER server(content, skin_script(row.archive, false));
            ASSERT_NE(server.port, 0);
            start_and_shut_down(server, row.phase);
            // The archive stays, with what names it, for the next start.
            EXPECT_EQ(folder_names(downloads_folder()),
                      (std::vector<std::string>{"viredudi.tar.gz", "viredudi.tar.gz.id"}));
            if (row.whole)
            {
                EXPECT_EQ(hx_testing::read_file(downloads_folder() + "/viredudi.tar.gz"),
                          hx_testing::read_file(row.archive));
            }
            std::system(("rm -rf '" + downloads_folder() + "'").c_str());
        }
    }

    // A shut-down at the end of an unpack keeps the whole archive; the next
    // start is offered a stream of nothing and unpacks what it holds. A
    // shut-down during that read leaves it all as it was again, with the
    // unpack on threads of its own and without them (as when the system
    // refuses them: the held bytes are read inside the install's start
    // then), and a third start installs from the held bytes alone.
    TEST_F(AutopatchRun, AHeldWholeArchiveIsUnpackedByTheNextStart)
    {
        const std::string archive =
            make_archive("viredudi", {{"skin.cfg", "new"}, {"big.bin", std::string(24 << 20, 'q')}});
        const std::string served = hx_testing::read_file(archive);
        for (bool threads : {true, false})
        {
            SCOPED_TRACE(threads ? "unpack on its threads" : "unpack without threads");
            std::system(("rm -rf '" + downloads_folder() + "'").c_str());
            install_old_skin();
            {
                PATCH_SERVER server(content, skin_script(archive, false));
                ASSERT_NE(server.port, 0);
                start_and_shut_down(server, CANCEL_PLAN::AT_END);
            }
            ASSERT_EQ(hx_testing::read_file(downloads_folder() + "/viredudi.tar.gz"), served);

            UNPACK_PIPE::run_without_threads_for_tests(!threads);
            {
                PATCH_SERVER server(content, skin_script(archive, true));
                ASSERT_NE(server.port, 0);
                start_and_shut_down(server, CANCEL_PLAN::FIRST_CHECK);
                for (const std::string& line : server.events("stream_start"))
                    EXPECT_EQ(field(line, "size"), "0") << "bytes were asked for again: " << line;
                EXPECT_EQ(folder_names(downloads_folder()),
                          (std::vector<std::string>{"viredudi.tar.gz", "viredudi.tar.gz.id"}));
                EXPECT_EQ(hx_testing::read_file(downloads_folder() + "/viredudi.tar.gz"), served);
            }
            {
                PATCH_SERVER server(content, skin_script(archive, true));
                ASSERT_NE(server.port, 0);
                const AUTOPATCH_RUNNER::SNAPSHOT end = run(server);
                EXPECT_EQ(end.error_code, AUTOPATCH_ERROR_NONE);
                // Asked for from the held size, which is all of it.
                EXPECT_TRUE(pump_until([&] { return !server.events("stream_start").empty(); }, [] {}, 20000));
                for (const std::string& line : server.events("stream_start"))
                {
                    EXPECT_EQ(field(line, "offset"), std::to_string(served.size())) << line;
                    EXPECT_EQ(field(line, "size"), "0") << line;
                }
            }
            UNPACK_PIPE::run_without_threads_for_tests(false);
            EXPECT_EQ(installed_version("viredudi"), 3);
            struct stat big{};
            EXPECT_EQ(stat((add_ons_root() + "/skins/viredudi/big.bin").c_str(), &big), 0);
            EXPECT_EQ(big.st_size, 24 << 20);
            EXPECT_FALSE(hx_testing::path_exists(add_ons_root() + "/skins/viredudi/images/banner.bin"));
            EXPECT_TRUE(folder_names(downloads_folder()).empty());
        }
    }

    // A server whose answers do not fit the archive its own validation
    // answer gave (a larger one, the same bytes again, nothing at all, a
    // part whose chunks never bring a byte) is refused as a server fault
    // before it fills the disk or holds the run for ever: the run ends
    // after a few requests, says why, and the parts it checked are kept for
    // a resume.
    TEST_F(AutopatchRun, AnswersThatDoNotFitTheArchiveInTheListAreRefused)
    {
        const std::string archive = big_client_archive(200000);
        struct stat info{};
        ASSERT_EQ(stat(archive.c_str(), &info), 0);
        const long size = static_cast<long>(info.st_size);
        const std::string served = R"("archives": {"app": {"file": ")" + archive + R"("}})";
        auto listed_as = [&](long record_size) {
            return R"("validation": {"records": [{"path": "app", "type": "app", "version": 7, "size": )" +
                   std::to_string(record_size) + "}]}";
        };
        const std::string from_start = R"("part_size": 16384, "faults": [{"kind": "parts_from_start", "times": -1}])";
        struct CASE
        {
            const char* name;
            std::string script;
            size_t requests;  // 1400s the server saw
            long kept;        // bytes of the archive kept
            std::string said = "";  // why, in the log ("": not checked)
        } const cases[] = {
            // The second answer would make the archive larger than listed.
            {"parts from byte 0 whatever the offset", "{" + from_start + ", " + listed_as(size) + ", " + served + "}", 2,
             16384},
            // Within a looser size, its count of what remains does not fall.
            {"parts from byte 0, listed larger", "{" + from_start + ", " + listed_as(4 * size) + ", " + served + "}", 2,
             16384},
            {"parts of no bytes",
             R"({"part_size": 16384, "faults": [{"kind": "empty_parts", "times": -1}], )" + listed_as(size) + ", " +
                 served + "}",
             AUTOPATCH_SYSTEM::EMPTY_PART_LIMIT, 0,
             "5 parts in a row brought no byte while " + std::to_string(size) + " bytes remain"},
            // The first part arrives; the second never ends: chunks of no
            // bytes that say more follows, every 20 ms.
            {"a part whose chunks bring no byte",
             R"({"part_size": 16384, "faults": [{"kind": "endless_part", "times": -1}], )" + listed_as(size) + ", " +
                 served + "}",
             2, 16384,
             "16 chunks in a row of the part at byte 16384 brought no byte while " + std::to_string(size - 16384) +
                 " bytes remain"},
            {"parts of an archive larger than listed", R"({"part_size": 16384, )" + listed_as(size - 1) + ", " + served + "}",
             1, 0},
            {"a stream larger than listed", R"({"mode": "stream", )" + listed_as(size - 1) + ", " + served + "}", 1, 0},
            {"a stream without end",
             R"({"mode": "stream", "faults": [{"kind": "endless_stream", "times": -1}], )" + listed_as(size) + ", " +
                 served + "}",
             1, 0},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::system(("rm -rf '" + add_ons_root() + "' '" + downloads_folder() + "'").c_str());
            PATCH_SERVER server(content, c.script);
            ASSERT_NE(server.port, 0);
            std::string log;
            BASE_APPLICATION_FRAMEWORK::set_trace_writer(add_log_line, &log);
            AUTOPATCH_STOP stop;
            const int32_t error = run(server, 0, &stop).error_code;
            BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
            EXPECT_EQ(error, AUTOPATCH_ERROR_SERVER);
            if (!c.said.empty())
            {
                EXPECT_EQ(hx_testing::count_of(log, "downloading app version 7 failed with error 8 (" +
                                                        std::string(AUTOPATCH_SYSTEM::get_error_str(AUTOPATCH_ERROR_SERVER)) +
                                                        ")\n"),
                          1)
                    << log;
                // The stop's reader says it; no line before it does.
                EXPECT_EQ(stop.cause, "downloading app version 7 failed: the server's answer was refused: " + c.said);
                EXPECT_EQ(hx_testing::count_of(log, c.said), 0) << log;
            }
            EXPECT_EQ(server.events("message", 1400).size(), c.requests);
            EXPECT_TRUE(server.events("message", 1900).empty()) << "a refused stream was accepted";
            struct stat kept{};
            EXPECT_EQ(stat((downloads_folder() + "/app.tar.gz").c_str(), &kept), 0);
            EXPECT_EQ(static_cast<long>(kept.st_size), c.kept);
            EXPECT_FALSE(hx_testing::path_exists(add_ons_root() + "/client/app_7"));
            for (const std::string& name : folder_names(add_ons_root() + "/client"))
                EXPECT_NE(name[0], '.') << "a staging folder was left: " << name;
        }
    }

    // File parts the engine never asked for, or whose chunk claims more than
    // the message holds.
    TEST_F(AutopatchRun, UnaskedAndOversizedPartsAreRefused)
    {
        struct CASE
        {
            const char* name;
            std::string script;
            bool allow_download;
            int32_t error;
            bool downloading;
        } const cases[] = {
            {"unasked",
             R"({"validation": {"records": []}, "actions": [{"on": "after_1300", "send": {"id": 1500,
                "fields": [["u32", 0], ["u32", 2], ["hex", "6162"], ["u8", 0], ["u32", 0], ["u32", 0]]}}]})",
             false, AUTOPATCH_ERROR_NONE, false},
            {"chunk longer than the message",
             R"({"validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]},
                "actions": [{"on": "1400", "replace": true, "send": {"id": 1500,
                "fields": [["u32", 0], ["u32", 100000], ["hex", "6162"]]}}]})",
             true, AUTOPATCH_ERROR_EXTRACT, true},
        };
        for (const CASE& c : cases)
        {
            PATCH_SERVER server(content, c.script);
            ASSERT_NE(server.port, 0);
            AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, c.allow_download);
            ASSERT_TRUE(pump_until([&] { return !server.events("sent", 1500).empty(); }, [] {})) << c.name;
            runner.wait(c.allow_download ? RUN_LIMIT_MS : 500);
            EXPECT_EQ(runner.snapshot().error_code, c.error) << c.name;
            EXPECT_EQ(runner.snapshot().status == AUTOPATCH_STATUS_DOWNLOADING, c.downloading) << c.name;
        }
    }

    // The main thread's view while a paced download runs: the progress only
    // rises, within 0 to 100, and ends the archive at 100.
    TEST_F(AutopatchRun, ProgressRisesToTheEndOfEachArchive)
    {
        const std::string archive = big_client_archive(300000);
        PATCH_SERVER server(content, R"({"part_size": 32768, "chunk_size": 8192,
            "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
            "archives": {"app": {"file": ")" + archive + R"("}}})");
        ASSERT_NE(server.port, 0);
        AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 1, true);
        int16_t highest = 0;
        bool fell = false;
        ASSERT_TRUE(runner.wait(RUN_LIMIT_MS, 1, [&](const AUTOPATCH_RUNNER::SNAPSHOT& seen) {
            EXPECT_GE(seen.download_progress, 0);
            EXPECT_LE(seen.download_progress, 100);
            fell |= seen.download_index == 0 && seen.download_progress < highest;
            highest = std::max(highest, seen.download_progress);
        }));
        EXPECT_FALSE(fell);
        // Tenths are rounded down chunk by chunk, so the end may show 99.
        EXPECT_GE(highest, 99);
        EXPECT_EQ(runner.snapshot().error_code, AUTOPATCH_ERROR_NONE);
    }
}
