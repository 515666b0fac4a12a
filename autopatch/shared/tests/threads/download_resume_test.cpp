// Downloads resumed across starts, whole runs against the loopback patch
// server as the launcher runs them: a download cancelled at a known size is
// asked for from that size at the next start; bytes the next answer does
// not name (another version or size, an add-on no longer listed) or whose
// identity is damaged are dropped; a kept archive that fails its whole
// check is fetched once more from its first byte.
#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"
#include "autopatch/shared/code/download_resume.h"
#include "autopatch/shared/tests/patch_server_fixture.h"
#include "autopatch/shared/tools/autopatch_runner.h"
#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"

#include "testing/special_files.h"
#include "testing/test_support.h"
#include "testing/told_refusals.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace autopatch_test;
    namespace fs = std::filesystem;

    constexpr uint32_t RUN_LIMIT_MS = 240000;
    constexpr uint32_t PART_SIZE = 16384;
    constexpr size_t CLIENT_BYTES = 300000;
    // Whole parts held when the server stalls (it stalls inside the chunk
    // that passes 100000 bytes: six parts of 16384 are through).
    constexpr uint32_t PARTS_HELD = 6 * PART_SIZE;

    const std::string VALIDATION_APP_7 = R"("validation": {"records": [{"path": "app", "type": "app", "version": 7}]})";

    class DownloadResume : public SERVED_CONTENT
    {
    protected:
        void SetUp() override
        {
            SERVED_CONTENT::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            archive = make_archive("app", {{"autopatch.cfg", "EXE_NAME\n\tquendale\n"},
                                           {"client.bin", random_bytes(CLIENT_BYTES, 7)}});
            ASSERT_FALSE(archive.empty());
            archive_bytes = hx_testing::read_file(archive);
        }

        std::string script(const std::string& mode, const std::string& extra = "") const
        {
            return R"({"mode": ")" + mode + R"(", "part_size": )" + std::to_string(PART_SIZE) +
                   R"(, "chunk_size": 4096, )" + VALIDATION_APP_7 + R"(, "archives": {"app": {"file": ")" + archive +
                   R"("}})" + extra + "}";
        }

        // Starts a run, lets it stall at the fault and cancels it as the
        // launcher's "Yes" in "Cancel Download?" does.
        void run_and_cancel(const std::string& mode)
        {
            const std::string fault = mode == "stream" ? R"({"kind": "stall_stream", "after": 70000})"
                                                       : R"({"kind": "stall_part", "after": 100000})";
            const std::string stalled = mode == "stream" ? "stream_stalled" : "part_stalled";
            PATCH_SERVER server(content, script(mode, R"(, "faults": [)" + fault + "]"));
            ASSERT_NE(server.port, 0);
            AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 15, true);
            // The server has stalled, and the engine has taken in what came
            // before it (the bar counts bytes once they are kept): a cancel
            // any earlier may find nothing held yet.
            const size_t sent_before_stall = mode == "stream" ? 70000 : PARTS_HELD;
            const int16_t percent_held = static_cast<int16_t>(sent_before_stall * 100 / archive_bytes.size());
            ASSERT_TRUE(pump_until(
                [&] { return !server.events(stalled).empty() && runner.snapshot().download_progress >= percent_held; }, [] {},
                RUN_LIMIT_MS));
            // Its destructor cancels, ends the worker and the engine.
        }

        // Runs to the end; the offsets of the download requests (1400) and
        // stream accepts (1900) for "app", in order, and the first progress
        // above 0 the main thread saw.
        std::vector<std::string> run_to_end(const std::string& server_script, AUTOPATCH_RUNNER::SNAPSHOT* seen = nullptr,
                                            int16_t* first_progress = nullptr)
        {
            PATCH_SERVER server(content, server_script);
            EXPECT_NE(server.port, 0);
            AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
            int16_t first = -1;
            EXPECT_TRUE(runner.wait(RUN_LIMIT_MS, 1, [&](const AUTOPATCH_RUNNER::SNAPSHOT& now) {
                if (first < 0 && now.download_progress > 0)
                    first = now.download_progress;
            })) << "the run did not end";
            if (seen)
                *seen = runner.snapshot();
            if (first_progress)
                *first_progress = first;
            std::vector<std::string> offsets;
            for (const std::string& line : server.events("message"))
            {
                const std::string id = field(line, "id");
                if ((id == "1400" || id == "1900") && field(line, "path") == "\"app\"")
                    offsets.push_back(field(line, "offset"));
            }
            return offsets;
        }

        void expect_client_installed(const std::string& what)
        {
            EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/client/app_7/client.bin"), random_bytes(CLIENT_BYTES, 7))
                << what;
            EXPECT_EQ(installed_version("app"), 7) << what;
            EXPECT_EQ(folder_names(downloads_folder()), std::vector<std::string>{}) << what;
        }

        static long kept_size()
        {
            struct stat info{};
            return stat((downloads_folder() + "/app.tar.gz").c_str(), &info) == 0 ? static_cast<long>(info.st_size)
                                                                                     : -1;
        }

        // Puts in "downloads" what a cancelled run leaves: the first held
        // bytes of the archive and the identity of the record they belong
        // to.
        void keep_by_hand(size_t held, uint16_t version, uint32_t size)
        {
            put_file(downloads_folder() + "/app.tar.gz", archive_bytes.substr(0, held));
            download_files::IDENTITY identity;
            identity.type = ADD_ON::ADD_ON_TYPE_APPLICATION;
            identity.version = version;
            identity.size = size;
            identity.path = "app";
            put_file(downloads_folder() + "/app.tar.gz.id", download_files::encode_identity(identity));
        }

        // Runs to the end as run_to_end does, with the engine's log lines
        // (one a line) in log.
        std::vector<std::string> run_to_end_logged(const std::string& server_script, std::string& log,
                                                   AUTOPATCH_RUNNER::SNAPSHOT* seen = nullptr)
        {
            BASE_APPLICATION_FRAMEWORK::set_trace_writer(add_log_line, &log);
            const std::vector<std::string> offsets = run_to_end(server_script, seen);
            BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
            return offsets;
        }

        std::string archive;
        std::string archive_bytes;
    };

    // The download page's promise: "The download will resume next time you
    // start the application".
    TEST_F(DownloadResume, ACancelledDownloadIsAskedForFromWhatItHeldAtTheNextStart)
    {
        for (const std::string mode : {"parts", "stream"})
        {
            SCOPED_TRACE(mode);
            clear_add_ons_and_downloads();
            run_and_cancel(mode);
            const long held = kept_size();
            if (mode == "parts")
                EXPECT_EQ(held, static_cast<long>(PARTS_HELD)) << "only whole checked parts are kept";
            else
                EXPECT_TRUE(held > 0 && held <= 70000) << held;
            EXPECT_EQ(folder_names(downloads_folder()), (std::vector<std::string>{"app.tar.gz", "app.tar.gz.id"}));
            EXPECT_FALSE(fs::exists(add_ons_root() + "/client/app_7")) << "nothing half-installed";
            EXPECT_EQ(installed_version("app"), -1) << "nothing recorded";

            // Parts come slowly, so that the main thread sees the bar move.
            AUTOPATCH_RUNNER::SNAPSHOT seen;
            int16_t first_progress = -1;
            const std::vector<std::string> offsets =
                run_to_end(script(mode, mode == "parts" ? R"(, "part_delay_ms": 15)" : ""), &seen, &first_progress);
            ASSERT_FALSE(offsets.empty());
            EXPECT_EQ(offsets[0], std::to_string(held)) << "the first request asks from the bytes held";
            for (const std::string& offset : offsets)
                EXPECT_NE(offset, "0") << "nothing is asked for from the start again";
            EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
            // The bar starts from what was held, not from 0.
            if (mode == "parts")
            {
                EXPECT_GE(first_progress, static_cast<int16_t>(held * 100 / archive_bytes.size()));
            }
            expect_client_installed(mode);
        }
    }

    bool contains_text(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    // A stream cut short ends the run with the connection failure: no
    // connection attempt follows in that run, and the log must not promise
    // one. What arrived stays in "downloads", and the next start asks for
    // the rest from there.
    TEST_F(DownloadResume, AStreamCutShortEndsTheRunAndTheNextStartResumesIt)
    {
        constexpr size_t SENT = 100000;
        struct CASE
        {
            const char* why;
            std::string fault;
            bool silent;  // the stream falls silent: the clock passes the traffic limit
        } const cases[] = {
            {"the server drops the connection", R"({"kind": "drop_after_bytes", "bytes": )" + std::to_string(SENT) + "}",
             false},
            {"the stream falls silent for too long", R"({"kind": "stall_stream", "after": )" + std::to_string(SENT) + "}",
             true},
        };
        struct ENGINE_CLOCK
        {
            ENGINE_CLOCK()
            {
                fake_now = 1000;
                AUTOPATCH_SYSTEM::set_clock_for_tests(fake_clock);
            }
            ~ENGINE_CLOCK() { AUTOPATCH_SYSTEM::set_clock_for_tests(nullptr); }
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            clear_add_ons_and_downloads();
            std::string log;
            AUTOPATCH_RUNNER::SNAPSHOT seen;
            {
                const ENGINE_CLOCK clock;
                PATCH_SERVER server(content, script("stream", R"(, "faults": [)" + c.fault + "]"));
                ASSERT_NE(server.port, 0);
                BASE_APPLICATION_FRAMEWORK::set_trace_writer(add_log_line, &log);
                {
                    AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
                    if (c.silent)
                    {
                        const int16_t percent_sent = static_cast<int16_t>(SENT * 100 / archive_bytes.size());
                        EXPECT_TRUE(pump_until(
                            [&] {
                                return !server.events("stream_stalled").empty() &&
                                       runner.snapshot().download_progress >= percent_sent;
                            },
                            [] {}, RUN_LIMIT_MS));
                        fake_now += AUTOPATCH_SYSTEM::TRAFFIC_TIMEOUT_MS + 1;
                    }
                    EXPECT_TRUE(runner.wait(RUN_LIMIT_MS)) << "the run did not end";
                    seen = runner.snapshot();
                }
                BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
                EXPECT_EQ(server.events("connect").size(), 1u) << "a connection was made again";
            }
            EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_CONNECT) << log;
            EXPECT_FALSE(contains_text(log, "the next connection attempt")) << log;
            const long held = kept_size();
            if (c.silent)
            {
                EXPECT_TRUE(held > 0 && held <= static_cast<long>(SENT)) << held;
            }
            else
            {
                // Every byte sent before the drop is kept, and the log says so.
                EXPECT_EQ(held, static_cast<long>(SENT));
                EXPECT_TRUE(contains_text(log, " dropped in the middle of a stream: the run ends without another "
                                               "attempt, and the " + std::to_string(held) +
                                               " bytes held are kept for the next start to resume from\n"))
                    << log;
            }
            EXPECT_EQ(folder_names(downloads_folder()), (std::vector<std::string>{"app.tar.gz", "app.tar.gz.id"}));

            const std::vector<std::string> offsets = run_to_end(script("stream"), &seen);
            ASSERT_FALSE(offsets.empty());
            EXPECT_EQ(offsets[0], std::to_string(held)) << "the next start asks from the bytes held";
            EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
            expect_client_installed(c.why);
        }
    }

    // What the next validation answer says decides: only the same record's
    // archive (path, type, version and size) is resumed; anything else is
    // deleted and, when still wanted, fetched from its first byte.
    TEST_F(DownloadResume, KeptBytesAreDroppedUnlessTheAnswerNamesTheSameArchive)
    {
        const uint32_t size = static_cast<uint32_t>(archive_bytes.size());
        struct CASE
        {
            const char* name;
            uint16_t kept_version;
            uint32_t kept_size;
            std::string validation;
            const char* first_offset;  // "" : the archive is never asked for
            const char* installed;     // the client folder the run leaves
            const char* logged;        // why the kept bytes went, for the log ("": kept)
        } const cases[] = {
            {"the same archive", 7, size, VALIDATION_APP_7, "98304", "app_7", ""},
            {"a new version", 6, size, VALIDATION_APP_7, "0", "app_7", "the server's version or size of it has changed"},
            {"another size", 7, size + 1, VALIDATION_APP_7, "0", "app_7",
             "the server's version or size of it has changed"},
            {"no longer listed", 7, size,
             R"("validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]})", "", nullptr,
             "this run does not fetch it"},
            {"listed but valid", 7, size,
             R"("validation": {"records": [{"path": "match3d", "type": "misc", "version": 2, "children": [
                 {"path": "anims", "version": 1, "invalid": 1}]}]})", "", nullptr, "this run does not fetch it"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            clear_add_ons_and_downloads();
            keep_by_hand(PARTS_HELD, c.kept_version, c.kept_size);
            const std::string served = R"({"part_size": )" + std::to_string(PART_SIZE) + ", " + c.validation +
                                       R"(, "archives": {"app": {"file": ")" + archive + R"("}}})";
            AUTOPATCH_RUNNER::SNAPSHOT seen;
            std::string log;
            const std::vector<std::string> offsets = run_to_end_logged(served, log, &seen);
            EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
            EXPECT_EQ(offsets.empty() ? "" : offsets[0], c.first_offset);
            const std::string dropped = "the archive of app kept from an earlier start is dropped: ";
            if (c.logged[0])
                EXPECT_EQ(hx_testing::count_of(log, dropped + c.logged + "\n"), 1) << log;
            else
                EXPECT_FALSE(contains_text(log, dropped)) << log;
            if (c.installed)
                expect_client_installed(c.name);
            else
                EXPECT_EQ(folder_names(downloads_folder()), std::vector<std::string>{}) << "the kept bytes stayed";
        }
    }

    // The identity is read at the next start as outside input: anything
    // that is not exactly this archive's identity drops the bytes, and the
    // archive is fetched from its first byte.
    TEST_F(DownloadResume, ADamagedOrMissingIdentityStartsTheArchiveAgain)
    {
        const uint32_t size = static_cast<uint32_t>(archive_bytes.size());
        download_files::IDENTITY good;
        good.type = ADD_ON::ADD_ON_TYPE_APPLICATION;
        good.version = 7;
        good.size = size;
        good.path = "app";
        const std::string bytes = download_files::encode_identity(good);
        download_files::IDENTITY other = good;
        other.path = "viredudi";
        std::string flipped = bytes;
        flipped[8] ^= 1;  // inside the version; the CRC no longer matches
        const std::string id = downloads_folder() + "/app.tar.gz.id";
        const std::string held = downloads_folder() + "/app.tar.gz";
        struct CASE
        {
            const char* name;
            std::function<void()> damage;
        } const cases[] = {
            {"missing", [&] { fs::remove(id); }},
            {"empty", [&] { hx_testing::write_file(id, ""); }},
            {"cut short", [&] { hx_testing::write_file(id, bytes.substr(0, bytes.size() - 1)); }},
            {"one byte more", [&] { hx_testing::write_file(id, bytes + "x"); }},
            {"a flipped bit", [&] { hx_testing::write_file(id, flipped); }},
            {"another add-on's", [&] { hx_testing::write_file(id, download_files::encode_identity(other)); }},
            {"a folder", [&] {
                 fs::remove(id);
                 fs::create_directory(id);
             }},
            {"a link to the real one", [&] {
                 hx_testing::write_file(downloads_folder() + "/elsewhere", bytes);
                 fs::remove(id);
                 fs::create_symlink(downloads_folder() + "/elsewhere", id);
             }},
            {"archive larger than its size", [&] { hx_testing::write_file(held, archive_bytes + "x"); }},
            {"archive is a link", [&] {
                 hx_testing::write_file(downloads_folder() + "/real.tar.gz", archive_bytes.substr(0, PARTS_HELD));
                 fs::remove(held);
                 fs::create_symlink(downloads_folder() + "/real.tar.gz", held);
             }},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            clear_add_ons_and_downloads();
            keep_by_hand(PARTS_HELD, 7, size);
            c.damage();
            AUTOPATCH_RUNNER::SNAPSHOT seen;
            const std::vector<std::string> offsets = run_to_end(script("parts"), &seen);
            EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
            ASSERT_FALSE(offsets.empty());
            EXPECT_EQ(offsets[0], "0");
            expect_client_installed(c.name);
        }
    }

    // Bytes kept from an earlier start that no longer match (damaged on
    // the disk) fail the archive's whole check: the archive is fetched once
    // more from its first byte, with no error page; a second failure is
    // the corrupt download it is.
    TEST_F(DownloadResume, AKeptArchiveThatFailsItsCheckIsFetchedOnceMoreFromTheStart)
    {
        struct CASE
        {
            const char* mode;
            std::string faults;
            int32_t error;
        } const cases[] = {
            {"parts", "", AUTOPATCH_ERROR_NONE},
            {"stream", "", AUTOPATCH_ERROR_NONE},
            {"parts", R"(, "faults": [{"kind": "bad_archive_crc", "times": -1}])", AUTOPATCH_ERROR_CORRUPT_DOWNLOAD},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(std::string(c.mode) + c.faults);
            clear_add_ons_and_downloads();
            keep_by_hand(PARTS_HELD, 7, static_cast<uint32_t>(archive_bytes.size()));
            // One byte of the kept bytes damaged.
            std::string damaged = archive_bytes.substr(0, PARTS_HELD);
            damaged[PARTS_HELD / 2] ^= 0x40;
            hx_testing::write_file(downloads_folder() + "/app.tar.gz", damaged);

            AUTOPATCH_RUNNER::SNAPSHOT seen;
            const std::vector<std::string> offsets = run_to_end(script(c.mode, c.faults), &seen);
            EXPECT_EQ(seen.error_code, c.error);
            // The kept bytes are asked for on first, then the archive once
            // more from its start (a stream's accept repeats each offset).
            ASSERT_FALSE(offsets.empty());
            EXPECT_EQ(offsets[0], std::to_string(PARTS_HELD));
            size_t at_zero = 0;
            for (const std::string& offset : offsets)
                at_zero += offset == "0";
            EXPECT_EQ(at_zero, std::string(c.mode) == "stream" ? 2u : 1u) << "fetched from the start only once";
            if (c.error == AUTOPATCH_ERROR_NONE)
                expect_client_installed(c.mode);
            else
            {
                EXPECT_FALSE(fs::exists(add_ons_root() + "/client/app_7"));
                EXPECT_EQ(folder_names(downloads_folder()), std::vector<std::string>{});
            }
        }
    }

    // The server's archive was rebuilt under the same version and size:
    // the bytes kept from an earlier start are another archive's, cut at
    // any point (one byte, inside a part, at a part's end, inside the last
    // part, the whole). Every run fetches the archive once more from its
    // start and installs it, in both modes; none stalls.
    TEST_F(DownloadResume, KeptBytesOfAnotherBuildAreFetchedAgainWhereverTheyWereCut)
    {
        const std::string other = hx_testing::read_file(make_archive(
            "app", {{"autopatch.cfg", "EXE_NAME\n\tquendale\n"}, {"client.bin", random_bytes(CLIENT_BYTES, 8)}}));
        const size_t size = archive_bytes.size();
        const size_t cuts[] = {1, PART_SIZE / 2, PARTS_HELD, size - 100, std::min(size, other.size())};
        for (const std::string mode : {"parts", "stream"})
        {
            PATCH_SERVER server(content, script(mode));
            ASSERT_NE(server.port, 0);
            for (const size_t cut : cuts)
            {
                SCOPED_TRACE(mode + " cut at " + std::to_string(cut));
                clear_add_ons_and_downloads();
                keep_by_hand(0, 7, static_cast<uint32_t>(size));
                hx_testing::write_file(downloads_folder() + "/app.tar.gz", other.substr(0, cut));
                AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
                ASSERT_TRUE(runner.wait(RUN_LIMIT_MS)) << "the run stalled";
                EXPECT_EQ(runner.snapshot().error_code, AUTOPATCH_ERROR_NONE);
                EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/client/app_7/client.bin"),
                          random_bytes(CLIENT_BYTES, 7));
            }
        }
    }

    // Another build's bytes kept all but the last few: the stream that
    // resumes them is a few bytes long, and the archive fetched again
    // whole must not be read through a buffer of that size (one receive,
    // write and hand-over per byte or two).
    TEST_F(DownloadResume, AStreamFetchedAgainAfterAShortResumeIsReadInWholeBuffers)
    {
        const std::string other = hx_testing::read_file(make_archive(
            "app", {{"autopatch.cfg", "EXE_NAME\n\tquendale\n"}, {"client.bin", random_bytes(CLIENT_BYTES, 8)}}));
        const size_t size = archive_bytes.size();
        ASSERT_GE(other.size(), size);
        for (const size_t short_by : {size_t{1}, size_t{2}, size_t{100}})
        {
            SCOPED_TRACE("kept all but " + std::to_string(short_by));
            clear_add_ons_and_downloads();
            keep_by_hand(0, 7, static_cast<uint32_t>(size));
            hx_testing::write_file(downloads_folder() + "/app.tar.gz", other.substr(0, size - short_by));
            PATCH_SERVER server(content, script("stream"));
            ASSERT_NE(server.port, 0);
            AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
            ASSERT_TRUE(runner.wait(RUN_LIMIT_MS)) << "the run did not end";
            EXPECT_EQ(runner.snapshot().error_code, AUTOPATCH_ERROR_NONE);
            // The run is over: the worker no longer touches the engine.
            EXPECT_EQ(runner.system->receive_buffer_size_for_tests(),
                      std::min<uint32_t>(static_cast<uint32_t>(size), AUTOPATCH_SYSTEM::RECEIVE_BUFFER_SIZE));
            expect_client_installed("stream");
        }
    }

    // How the connection is lost to the engine at the start of the pass
    // that would ask for the kept archive, and what the pass hook saw.
    struct STRAND_PLAN
    {
        enum HOW
        {
            // The socket closed and the connection held for dead by the
            // manager, which tells no one (the server sees the peer close).
            CLOSED_UNTOLD,
            // The manager holds the connection in stream mode: it reads
            // nothing and sends nothing on it.
            PARKED_IN_STREAM_MODE,
        } how = CLOSED_UNTOLD;
        std::atomic<bool> done{false};
        // Passes that began with a download without a way on (the state a
        // pass ends in is the one the next begins with).
        std::atomic<int> stranded_passes{0};
    };
    STRAND_PLAN* strand_plan = nullptr;

    void strand_before_the_kept_archive_is_asked_for(AUTOPATCH_SYSTEM& system)
    {
        STRAND_PLAN& plan = *strand_plan;
        if (system.stranded_download())
            ++plan.stranded_passes;
        if (!plan.done && system.lose_connection_untold_for_tests(plan.how == STRAND_PLAN::CLOSED_UNTOLD))
            plan.done = true;
    }

    // The tester's hang: a resume over a connection the engine can no
    // longer use, whatever became of it, with no reconnect, no error and
    // no line in the log. A download that may go on always has a way on:
    // the pass that finds it without one says why, drops what is left of
    // the connection and the next attempt resumes the archive; the run
    // installs all three add-ons of the server's list.
    TEST_F(DownloadResume, AResumeWhoseConnectionIsLostUntoldConnectsAgain)
    {
        const std::string other = hx_testing::read_file(make_archive(
            "app", {{"autopatch.cfg", "EXE_NAME\n\tquendale\n"}, {"client.bin", random_bytes(CLIENT_BYTES, 8)}}));
        struct CASE
        {
            const char* mode;
            STRAND_PLAN::HOW how;
            const char* why;
        } const cases[] = {
            {"parts", STRAND_PLAN::CLOSED_UNTOLD, "its connection is closed"},
            {"stream", STRAND_PLAN::CLOSED_UNTOLD, "its connection is closed"},
            {"parts", STRAND_PLAN::PARKED_IN_STREAM_MODE,
             "its connection waits in stream mode with no stream under way"},
            {"stream", STRAND_PLAN::PARKED_IN_STREAM_MODE,
             "its connection waits in stream mode with no stream under way"},
        };
        // The connection made again is what is checked, not the shipped
        // wait before it.
        struct NO_RETRY_WAIT
        {
            NO_RETRY_WAIT() { AUTOPATCH_SYSTEM::set_connect_retry_longest(0); }
            ~NO_RETRY_WAIT() { AUTOPATCH_SYSTEM::set_connect_retry_longest(AUTOPATCH_SYSTEM::CONNECT_RETRY_LONGEST_MS); }
        } const no_retry_wait;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(std::string(c.mode) + ": " + c.why);
            clear_add_ons_and_downloads();
            // Another build's bytes under the same version and size.
            keep_by_hand(0, 7, static_cast<uint32_t>(archive_bytes.size()));
            hx_testing::write_file(downloads_folder() + "/app.tar.gz", other.substr(0, PARTS_HELD));
            // The server's own list: three add-ons, the client first.
            PATCH_SERVER server(content, R"({"mode": ")" + std::string(c.mode) + R"(", "part_size": )" +
                                             std::to_string(PART_SIZE) + R"(, "archives": {"app": {"file": ")" +
                                             archive + R"("}}})");
            ASSERT_NE(server.port, 0);
            STRAND_PLAN plan;
            plan.how = c.how;
            strand_plan = &plan;
            std::string log;
            BASE_APPLICATION_FRAMEWORK::set_trace_writer(add_log_line, &log);
            AUTOPATCH_SYSTEM::set_pass_hook_for_tests(strand_before_the_kept_archive_is_asked_for);
            AUTOPATCH_RUNNER::SNAPSHOT seen;
            uint32_t recoveries = 0;
            {
                AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
                EXPECT_TRUE(runner.wait(RUN_LIMIT_MS)) << "the run stood still\n" << log;
                seen = runner.snapshot();
                recoveries = runner.system->stranded_recoveries_for_tests();
            }
            AUTOPATCH_SYSTEM::set_pass_hook_for_tests(nullptr);
            BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
            strand_plan = nullptr;

            EXPECT_TRUE(plan.done);
            EXPECT_EQ(plan.stranded_passes, 0) << "a pass began with the download stranded";
            EXPECT_EQ(recoveries, 1u);
            EXPECT_EQ(hx_testing::count_of(log, "the download of app stood still: " + std::string(c.why) +
                                                    "; its connection is made again\n"),
                      1)
                << log;
            EXPECT_EQ(server.events("connect").size(), 2u) << "one connection, then one more";
            EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
            EXPECT_EQ(seen.download_count, 3);
            EXPECT_TRUE(seen.all_downloaded());
            expect_client_installed(c.mode);
        }
    }

    // Names planted in the downloads folder: a pipe would hold the start
    // (an identity) or the unpack (an archive) for good, and what is
    // written or unlocked through a hard link or a link lands on the file
    // elsewhere. The run deletes the planted entries, says each deletion
    // with what the entry was, leaves the other files as they were,
    // fetches the archive from its first byte and installs it.
    TEST_F(DownloadResume, PipesAndHardLinksInTheDownloadsFolderAreDeletedNotUsed)
    {
        const uint32_t size = static_cast<uint32_t>(archive_bytes.size());
        const std::string kept_bytes = archive_bytes.substr(0, PARTS_HELD);
        const std::string elsewhere = hx_testing::temp_home() + "/elsewhere";
        enum PLANT
        {
            PIPE,
            HARD_LINK,  // to elsewhere
            LINK,       // to elsewhere
        };
        struct CASE
        {
            const char* name;
            const char* planted;  // in downloads
            PLANT plant;
            std::string said;     // what the log calls it
        } const cases[] = {
            {"the identity a pipe", "app.tar.gz.id", PIPE, "a pipe (FIFO)"},
            {"the archive a pipe", "app.tar.gz", PIPE, "a pipe (FIFO)"},
            {"the archive a hard link", "app.tar.gz", HARD_LINK, "a file with another name elsewhere (a hard link)"},
            {"the identity a hard link", "app.tar.gz.id", HARD_LINK,
             "a file with another name elsewhere (a hard link)"},
            {"the archive a link", "app.tar.gz", LINK, "a link to " + elsewhere},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            clear_add_ons_and_downloads();
            keep_by_hand(PARTS_HELD, 7, size);
            const std::string planted = downloads_folder() + "/" + c.planted;
            const std::string theirs = std::string(c.planted) == "app.tar.gz"
                                           ? kept_bytes
                                           : hx_testing::read_file(downloads_folder() + "/app.tar.gz.id");
            fs::remove(planted);
            if (c.plant == PIPE)
                ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
            else
            {
                fs::remove(elsewhere);
                hx_testing::write_file(elsewhere, theirs);
                ASSERT_EQ(chmod(elsewhere.c_str(), 0444), 0);
                if (c.plant == HARD_LINK)
                    ASSERT_EQ(link(elsewhere.c_str(), planted.c_str()), 0);
                else
                    ASSERT_EQ(symlink(elsewhere.c_str(), planted.c_str()), 0);
            }
            AUTOPATCH_RUNNER::SNAPSHOT seen;
            std::string log;
            const std::vector<std::string> offsets = run_to_end_logged(script("parts"), log, &seen);
            EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
            ASSERT_FALSE(offsets.empty());
            EXPECT_EQ(offsets[0], "0");
            expect_client_installed(c.name);
            EXPECT_EQ(hx_testing::count_of(log, "deleted " + std::string(c.planted) + " from the downloads folder " +
                                                    downloads_folder() + ": " + c.said + "\n"),
                      1)
                << log;
            if (c.plant != PIPE)
            {
                EXPECT_EQ(hx_testing::read_file(elsewhere), theirs) << "nothing appended through the link";
                struct stat info{};
                ASSERT_EQ(stat(elsewhere.c_str(), &info), 0);
                EXPECT_EQ(info.st_mode & 0777, 0444u) << "the file elsewhere was unlocked";
                EXPECT_EQ(info.st_nlink, 1u);
                chmod(elsewhere.c_str(), 0600);
            }
        }
    }

    // What stands where the downloads folder goes may be anything but a
    // folder (another program's crash, a disk repair, a mistaken copy): a
    // pipe there held every start for good, a file made every download
    // fail unsaid. Start-up deletes it as junk in the folder is deleted (a
    // link without following it), says so, makes the folder anew, and the
    // run installs.
    TEST_F(DownloadResume, ADownloadsFolderThatIsNoFolderIsClearedAndMadeAgain)
    {
        const std::string elsewhere = hx_testing::temp_home() + "/elsewhere_folder";
        struct CASE
        {
            const char* name;
            std::function<void(const std::string&)> plant;
            std::string said;
            bool set_aside = false;  // a file that holds anything
        } const cases[] = {
            {"a file", [](const std::string& at) { hx_testing::write_file(at, "not a folder"); }, "a file", true},
            {"an empty file", [](const std::string& at) { hx_testing::write_file(at, ""); }, "a file"},
            {"a pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, "a pipe (FIFO)"},
            {"a link to a folder elsewhere",
             [&](const std::string& at) {
                 fs::create_directories(elsewhere);
                 hx_testing::write_file(elsewhere + "/theirs", "theirs");
                 ASSERT_EQ(symlink(elsewhere.c_str(), at.c_str()), 0);
             },
             "a link to " + elsewhere},
            {"a link to nothing", [](const std::string& at) { ASSERT_EQ(symlink("missing", at.c_str()), 0); },
             "a link to missing, which does not exist"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            clear_add_ons_and_downloads();
            fs::create_directories(fs::path(downloads_folder()).parent_path());
            c.plant(downloads_folder());
            AUTOPATCH_RUNNER::SNAPSHOT seen;
            std::string log;
            hx_testing::TOLD_REFUSALS told;  // where the program's log takes what is cleared
            run_to_end_logged(script("parts"), log, &seen);
            for (const std::string& line : told.take())
                log += line + "\n";
            EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE) << log;
            expect_client_installed(c.name);
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(downloads_folder())));
            const std::string aside = downloads_folder() + ".moved-aside";
            EXPECT_EQ(hx_testing::count_of(log, (c.set_aside ? "moved " + downloads_folder() + " aside to " + aside
                                                             : "deleted " + downloads_folder()) +
                                                    ": " + host::entry_words_then(c.said) +
                                                    " stood where the downloads folder goes\n"),
                      1)
                << log;
            if (c.set_aside)
            {
                EXPECT_EQ(hx_testing::read_file(aside), "not a folder");
                fs::remove(aside);
            }
            if (fs::exists(elsewhere))
            {
                EXPECT_EQ(hx_testing::read_file(elsewhere + "/theirs"), "theirs") << "the link was followed";
            }
        }
    }

    // A link put at "downloads" while the run goes on (after the start-up
    // cleared the name, before the download is allowed) was followed by
    // every later entry: the archive went into the folder it named, and
    // the clean-up deleted there. Each entry claims the name by its rule
    // now: the link goes, said, what it names stays as it is, and the run
    // installs into the folder made anew.
    TEST_F(DownloadResume, ALinkPutAtTheDownloadsFolderDuringTheRunGoesAndTheRunInstalls)
    {
        clear_add_ons_and_downloads();
        const std::string elsewhere = hx_testing::make_temp_dir("downloads_elsewhere");
        hx_testing::write_file(elsewhere + "/theirs", "theirs");
        PATCH_SERVER server(content, script("parts"));
        ASSERT_NE(server.port, 0);
        hx_testing::TOLD_REFUSALS told;
        AUTOPATCH_RUNNER::SNAPSHOT seen;
        {
            AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, false);
            EXPECT_TRUE(pump_until([&] { return runner.snapshot().validated != 0; }, [] {}, RUN_LIMIT_MS));
            fs::remove_all(downloads_folder());
            ASSERT_EQ(symlink(elsewhere.c_str(), downloads_folder().c_str()), 0);
            runner.system->set_download_allowed(true);
            EXPECT_TRUE(runner.wait(RUN_LIMIT_MS)) << "the run did not end";
            seen = runner.snapshot();
        }
        const std::vector<std::string> lines = told.take();
        EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_NONE);
        expect_client_installed("a link at downloads");
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(downloads_folder())));
        EXPECT_EQ(folder_names(elsewhere), std::vector<std::string>{"theirs"}) << "the link was followed";
        EXPECT_EQ(hx_testing::read_file(elsewhere + "/theirs"), "theirs");
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "deleted " + downloads_folder() + ": a link to " + elsewhere +
                                 " stood where the downloads folder goes"),
                  1);
    }

    // The downloads folder gone for a file while the run goes on (after
    // the validation, before the download page allows the downloads), one
    // the folder rule cannot set aside: the archive cannot be asked for,
    // and the run ends with the extracting error and the reason, where
    // each pass used to try again, without a word and without an end.
    TEST_F(DownloadResume, ADownloadsFolderLostDuringTheRunEndsItWithTheExtractingError)
    {
        clear_add_ons_and_downloads();
        PATCH_SERVER server(content, script("parts"));
        ASSERT_NE(server.port, 0);
        std::string log;
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(add_log_line, &log);
        AUTOPATCH_RUNNER::SNAPSHOT seen;
        AUTOPATCH_STOP stop;
        {
            AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, false);
            EXPECT_TRUE(pump_until([&] { return runner.snapshot().validated != 0; }, [] {}, RUN_LIMIT_MS));
            fs::remove_all(downloads_folder());
            hx_testing::plant_file_that_stays(downloads_folder());
            runner.system->set_download_allowed(true);
            EXPECT_TRUE(runner.wait(RUN_LIMIT_MS)) << "the run did not end";
            seen = runner.snapshot();
            stop = runner.system->get_stop();
        }
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
        EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_EXTRACT);
        EXPECT_EQ(hx_testing::count_of(log, "preparing the download of app version 7 failed with error 6 (Extracting "
                                            "the new files failed. This could be because the file was corrupted "
                                            "during download.)\n"),
                  1)
            << log;
        // The cause is the stop's, which its reader says.
        EXPECT_EQ(stop.cause, "preparing the download of app version 7 failed: no downloads folder: " +
                                  downloads_folder() +
                                  " is a file, in the way of the downloads folder, and cannot be cleared: File exists");
        EXPECT_TRUE(server.events("message", 1400).empty());
        fs::remove_all(fs::path(downloads_folder()).parent_path());
    }
}
