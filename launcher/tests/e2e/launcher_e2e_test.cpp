// The launcher end to end against the loopback patch server: each test one
// user's story, from the launcher's start to the game client's or to the
// launcher's own end, read from what the client reports, the launcher's
// exit status and what it left on disk.
#include "launcher/tests/e2e/e2e_fixture.h"

#include "host/events.h"
#include "testing/ordinary_user.h"
#include "testing/said_once.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <tuple>
#include <utility>

using namespace launcher_e2e;

namespace
{
    // Where the pages' buttons are in window 0, as the default skin lays
    // them out: "Cancel" and, in its place, "Launch Game" on the 800 x 500
    // download page, "Yes" and "No" of "Cancel Download?", and "Ok" on the
    // 500 x 250 error page. The scripts wait until the button holds the
    // point before they click it.
    constexpr const char* CANCEL_AT = "399 66";
    constexpr const char* LAUNCH_AT = "399 66";
    constexpr const char* YES_AT = "533 304";
    constexpr const char* NO_AT = "478 304";
    constexpr const char* OK_AT = "250 218";
    // The text of "Launch the game when the download is complete", below
    // the frame.
    constexpr const char* CHECK_TEXT_AT = "150 476";

    // The lines of a script, with the click points put in.
    std::string script_of(std::initializer_list<std::string> lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }

    std::vector<std::string> split_lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The starter's own lines of a standard error it hands on to the launcher
    // it starts: all it says comes before it starts the launcher, whose
    // lines ("launcher: ...") may follow before the starter's end is seen,
    // or not yet. Every other line is the starter's; a last line still
    // being written is the launcher's when it begins as the launcher's do.
    std::string starter_said(const std::string& err)
    {
        const std::string launchers = "launcher: ";
        std::string said;
        for (size_t at = 0; at < err.size();)
        {
            const size_t end = err.find('\n', at);
            const std::string line = err.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
            const bool written = end != std::string::npos;
            if (!(line.rfind(launchers, 0) == 0 || (!written && launchers.rfind(line, 0) == 0)))
                said += line;
            at += line.size();
        }
        return said;
    }

    // Ends, when it goes, every process still running the program at path:
    // a launcher the starter started is no child of the test, and one that
    // waits on an error page (a run without a display) would outlive it.
    class END_RUNS_OF
    {
    public:
        explicit END_RUNS_OF(std::string path) : program(std::move(path)) {}
        END_RUNS_OF(const END_RUNS_OF&) = delete;
        END_RUNS_OF& operator=(const END_RUNS_OF&) = delete;
        ~END_RUNS_OF()
        {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator("/proc", error))
            {
                const std::string name = entry.path().filename().string();
                if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                std::error_code unread;
                const fs::path running = fs::read_symlink(entry.path() / "exe", unread);
                if (!unread && running.string() == program)
                    kill(std::atoi(name.c_str()), SIGTERM);
            }
        }

    private:
        std::string program;
    };

    class LauncherEndToEnd : public LAUNCHER_E2E
    {
    protected:
        // Written back at a clean end: the launcher's five keys and the
        // cluster id, each once, in sorted order.
        void expect_settings_written_back() const
        {
            std::vector<std::string> keys;
            for (const auto& [key, value] : settings_entries(read_or_empty(config_path())))
                keys.push_back(key);
            EXPECT_EQ(keys, (std::vector<std::string>{"APPLICATION_ABBREVIATED_NAME", "AUTO_LAUNCH", "CLUSTER_ID",
                                                      "HOST_NAME", "PORT_NUMBER", "THREAD_STACK_SIZE"}))
                << read_or_empty(config_path());
        }

        // The launcher under script installed and run until it offers
        // "Launch Game", which it then clicks.
        RUN_RESULT install_and_launch()
        {
            const std::string program = install(UNDER_SCRIPT);
            return run_script(program, script_of({"until button 4 at " + std::string(LAUNCH_AT),
                                                  "click 0 " + std::string(LAUNCH_AT)}));
        }

        bool add_ons_lists_client() const
        {
            return contains(read_or_empty(add_ons() + "/add_ons.bin"), std::string("\x03" "app\0", 5));
        }

        // The game folder as shipped: the starter, and the launcher with
        // its data under data/launcher, whose launcher.cfg names the
        // server (game_settings_text); the starter's program.
        std::string stage_game(int auto_launch)
        {
            const std::string game = work + "/game";
            fs::create_directories(game + "/data/config");
            fs::copy_file(HX_STARTER_PROGRAM, game + "/starter");
            const std::string staged = game + "/data/launcher";
            fs::create_directories(staged);
            fs::copy_file(HX_LAUNCHER_PROGRAM, staged + "/launcher");
            fs::copy(LAUNCHER_DATA_PATH, staged + "/data", fs::copy_options::recursive);
            fs::remove_all(staged + "/data/config");
            fs::create_directories(staged + "/data/config");
            hx_testing::write_file(game_settings_path(), game_settings_text(auto_launch));
            hx_testing::write_file(game + "/data/config/starter.cfg",
                                   std::string("BINARY_NAME\n\tlauncher\nCLUSTER_ID\n\t") + CLUSTER + "\n");
            return game + "/starter";
        }
        std::string game_settings_path() const { return work + "/game/data/launcher/data/config/launcher.cfg"; }
        std::string game_settings_text(int auto_launch) const
        {
            return "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t" + std::to_string(port) + "\nCLUSTER_ID\n\t" + CLUSTER +
                   "\nAUTO_LAUNCH\n\t" + std::to_string(auto_launch) + "\n";
        }
    };
}

TEST_F(LauncherEndToEnd, UpToDateClientStartsFromTheSplash)
{
    serve();
    install_with_engine();
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(program, "until page splash\nuntil page download\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
    EXPECT_TRUE(contains(run.out, reached(1, "page splash"))) << run.out;
    EXPECT_FALSE(contains(run.out, reached(2, "page download"))) << "the main window was shown:\n" << run.out;
    EXPECT_FALSE(contains(run.out, "ended with status")) << "the process ends in the client's start";
}

// The shipped program with its shipped waits between the connection
// attempts: the one whole-program run that spends the ten attempts' half
// minute; every other scenario of a server that is not there runs
// launcher_under_script without the waits.
TEST_F(LauncherEndToEnd, ServerDownStartsTheInstalledClient)
{
    serve();
    install_with_engine();
    stop_server();
    const std::string program = install();
    const RUN_RESULT run = run_once({program});
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
    // Support can tell from the log that the client started is the one
    // installed before, and why.
    const std::string log = run_log();
    // All ten attempts were made, spaced as shipped.
    EXPECT_TRUE(contains(log, ", attempt 10 of 10\n")) << log;
    for (const char* wait : {"500", "1000", "2000", "4000"})
        EXPECT_TRUE(contains(log, std::string(" the next connection attempt in ") + wait + " ms\n")) << log;
    EXPECT_TRUE(contains(log, " the patch run ended with error 1: Unable to connect to the Quendale auto download "
                              "server. Cause: the patch run failed: giving up: 10 connection attempts failed. (the "
                              "installed client is started)\n"))
        << log;
    // In that line alone: the error's own line said it too.
    EXPECT_EQ(hx_testing::lines_holding(log, "giving up: 10 connection attempts failed"), 1) << log;
    EXPECT_TRUE(contains(log, " starting the game client " + add_ons() + "/client/app_7/quendale")) << log;
}

// A stopped server's port stays held until the test ends. Another test's
// server given that port would answer the launcher in its place: with the
// same content the launcher starts the client at its first attempt, with a
// newer client it installs that one and waits for "Launch Game". While the
// port is held, nothing else can bind it (with SO_REUSEADDR, which the
// patch server uses, or without), a patch server asked for it does not
// start, and the launcher's ten attempts are all refused.
TEST_F(LauncherEndToEnd, AStoppedServersPortIsHeldUntilTheTestEnds)
{
    serve();
    install_with_engine();
    stop_server();
    const uint16_t stopped = port;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(stopped);
    // The errno of the first step that failed; 0 when all were done.
    const auto take = [&](bool reuse, bool listen_too) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        int failed = 0;
        if (reuse && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
            failed = errno;
        else if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            failed = errno;
        else if (listen_too && listen(fd, 1) != 0)
            failed = errno;
        close(fd);
        return failed;
    };
    const struct
    {
        const char* how;
        bool reuse, listen_too;
    } takers[] = {{"bind", false, false}, {"bind with SO_REUSEADDR", true, false},
                  {"bind and listen with SO_REUSEADDR", true, true}};
    for (const auto& t : takers)
        EXPECT_EQ(take(t.reuse, t.listen_too), EADDRINUSE) << t.how;
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int connected = connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int connect_error = errno;
    close(client);
    EXPECT_EQ(connected, -1);
    EXPECT_EQ(connect_error, ECONNREFUSED);

    write_content("--app-version 8");
    const PATCH_SERVER_PROCESS contender(source_path("tools/patch_server/patch_server.py"), content,
                                         work + "/server_script.json", "", work + "/contender.log", stopped,
                                         hx_testing::python());
    EXPECT_EQ(contender.port, 0) << "another server listens on the stopped server's port";
    EXPECT_TRUE(contains(read_or_empty(work + "/contender.log"), "address already in use"))
        << read_or_empty(work + "/contender.log");

    const RUN_RESULT run = run_script(install(UNDER_SCRIPT), "");
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
    const std::string log = run_log();
    EXPECT_TRUE(contains(log, ", attempt 10 of 10\n")) << log;
    EXPECT_FALSE(contains(log, "connected to")) << log;
    EXPECT_FALSE(fs::exists(add_ons() + "/client/app_8"));

    // Let go with the fixture, the port is free again.
    held.clear();
    EXPECT_EQ(take(true, true), 0);
}

TEST_F(LauncherEndToEnd, MissingVersionFolderShowsErrorZeroAndDropsTheRecord)
{
    serve();
    install_with_engine();
    ASSERT_TRUE(add_ons_lists_client());
    fs::remove_all(add_ons() + "/client/app_7");
    // The server has nothing to send (an empty list): the launcher finds
    // the recorded version gone, without a patch error.
    serve("", R"({"validation": {"records": []}})");
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(program, "until error 0\nquit\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, reached(1, "error 0"))) << run.out;
    EXPECT_FALSE(fs::exists(add_ons() + "/client/app_7"));
    EXPECT_FALSE(add_ons_lists_client()) << "the record of the missing version is left";
    EXPECT_FALSE(fs::exists(marker));
    const std::string log = run_log();
    EXPECT_TRUE(contains(log, " the add-ons record's client is dropped; the error page says why it does not start\n"))
        << log;
    // The page gives the cause below the code's text, and the log says it
    // in the page's line alone.
    const std::string cause = "no game client to start: the add-ons record lists client version 7, and " + add_ons() +
                              "/client/app_7 is missing";
    EXPECT_TRUE(contains(run.out, ", text: Cause: " + cause + ".\n")) << run.out;
    EXPECT_TRUE(contains(log, " Cause: " + cause + ".\n")) << log;
    EXPECT_EQ(hx_testing::lines_holding(log, cause), 1) << log;
}

// Error 0 has no patch error to name: the log says what the start looked
// for after the patch run and why it counts as not installed. A client of
// version 65536 is left out of the server's list (it cannot be sent in 16
// bits), so there is no client at all.
TEST_F(LauncherEndToEnd, NoClientAfterThePatchRunShowsErrorZeroAndTheLogSaysWhy)
{
    const struct
    {
        const char* why;
        const char* content;
        const char* script;
        const char* recorded;  // what the line says of the add-ons record
        int client_requests;
        const char* server_says;  // on its standard error at start, or null
    } cases[] = {
        {"the server's client has version 65536", "--app-version 65536", "{}", "lists no client", 0,
         "/content/app/defaults.cfg line 2: version \"65536\" cannot be sent"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(root());
        fs::remove(log_path());
        fs::remove(work + "/server_events.jsonl");
        serve(c.content, c.script);
        if (c.server_says)
        {
            EXPECT_TRUE(contains(read_or_empty(work + "/server.log"), c.server_says))
                << read_or_empty(work + "/server.log");
        }
        const RUN_RESULT run = run_script(install(UNDER_SCRIPT), "until error 0\nquit\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_TRUE(contains(run.out, reached(1, "error 0"))) << run.out;
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_EQ(client_archive_requests(), c.client_requests);
        const std::string log = run_log();
        const std::string cause = std::string("no game client to start: the add-ons record ") + c.recorded + ", and " +
                                  add_ons() + "/client holds no version folder (app_<version>, version 1 or above)";
        const size_t page = log.find(" error page, error code 0: Unable to install due to an unknown error.\n");
        EXPECT_NE(page, std::string::npos) << log;
        // The page says it below the code's text, and the log after the
        // page's line, once: a line of its own said it first.
        EXPECT_TRUE(contains(run.out, ", text: Cause: " + cause + ".\n")) << run.out;
        const size_t shown = log.find(" Cause: " + cause + ".\n");
        EXPECT_NE(shown, std::string::npos) << log;
        EXPECT_GT(shown, page) << log;
        EXPECT_EQ(hx_testing::lines_holding(log, cause), 1) << log;
    }
}

// A server that offers the client at version 0 (not ours: it leaves such a
// client out of its list) is refused before the client's archive is asked
// for, at every start: the client's folder name cannot carry that version.
// With nothing installed the error page says why; with version 7 installed
// that client is started, as after any failed run. The client used to be
// fetched and installed as "app_0" at every start, which the launcher takes
// for no version folder (error 0).
TEST_F(LauncherEndToEnd, AClientOfferedAtVersionZeroIsRefusedBeforeItsArchiveIsAskedFor)
{
    const std::string cause = "preparing the download of app version 0 failed: the client's folder name cannot "
                              "carry version 0: app_0 is no version folder (versions start at 1), and no client "
                              "would be started from it";
    write_content();
    for (const bool installed : {false, true})
    {
        SCOPED_TRACE(installed ? "version 7 installed" : "nothing installed");
        fs::remove_all(root());
        if (installed)
        {
            start_server();
            ASSERT_NO_FATAL_FAILURE(install_with_engine());
            stop_server();
        }
        ASSERT_NO_FATAL_FAILURE(
            start_server(R"({"validation": {"records": [{"path": "app", "type": "app", "version": 0}]}})"));
        for (int start = 1; start <= 2; ++start)
        {
            SCOPED_TRACE("start " + std::to_string(start));
            fs::remove(log_path());
            fs::remove(marker);
            const int asked_before = client_archive_requests();
            const RUN_RESULT run = run_script(install(UNDER_SCRIPT), installed ? "" : "until error 6\nquit\n");
            ASSERT_EQ(run.status, 0) << describe(run);
            const std::string log = run_log();
            EXPECT_TRUE(contains(log, " preparing the download of app version 0 failed with error 6 (Extracting "
                                      "the new files failed. This could be because the file was corrupted during "
                                      "download.)\n"))
                << log;
            // The cause in one line, the page's or the failed run's.
            EXPECT_EQ(hx_testing::lines_holding(log, hx_testing::cause_words(cause)), 1) << log;
            if (installed)
            {
                expect_client_started();
                EXPECT_TRUE(contains(log, "(the installed client is started)")) << log;
            }
            else
            {
                EXPECT_TRUE(contains(run.out, reached(1, "error 6"))) << run.out;
                EXPECT_TRUE(contains(run.out, ", text: Cause: " + cause + ".\n")) << run.out;
                EXPECT_FALSE(fs::exists(marker));
            }
            EXPECT_EQ(client_archive_requests(), asked_before) << "the client's archive was asked for";
            EXPECT_FALSE(fs::exists(add_ons() + "/client/app_0"));
        }
        stop_server();
    }
}

// A validation answer the launcher refuses costs one of the ten attempts,
// and each attempt is a connection of its own (each refusal cost two: the
// server saw five connections). The page's cause names what was refused
// last: it said only that ten attempts had failed, which reads as a fault
// of the network.
TEST_F(LauncherEndToEnd, ARefusedValidationAnswerCostsOneAttemptAndTheCauseNamesIt)
{
    const struct
    {
        const char* why;
        const char* fields;
        const char* refusal;
    } cases[] = {
        {"a record count below zero", R"([["i32", -1]])", "its record count is -1, below zero"},
        {"a path of 100,000 bytes",
         R"([["u32", 1], ["u16", 0], ["u16", 1], ["u16", 1], ["u8", 1], ["u32", 100000], ["hex", "6162"]])",
         "record 1 of 1: path length 100000 is outside 1 to 127"},
    };
    write_content();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(root());
        fs::remove(log_path());
        ASSERT_NO_FATAL_FAILURE(start_server(std::string(R"({"validation": {"fields": )") + c.fields + "}}"));
        const auto connects = [&] {
            int count = 0;
            std::istringstream lines(read_or_empty(work + "/server_events.jsonl"));
            for (std::string line; std::getline(lines, line);)
                count += server_event_field(line, "event") == "\"connect\"";
            return count;
        };
        const int connects_before = connects();
        const RUN_RESULT run = run_script(install(UNDER_SCRIPT), "until error 1\nquit\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        stop_server();
        const std::string refused = "the server's validation answer was refused: " + std::string(c.refusal);
        EXPECT_TRUE(contains(run.out, "script: error page 1, attempts 10, text: ")) << run.out;
        EXPECT_TRUE(contains(run.out, ", text: Cause: the patch run failed: giving up: 10 connection attempts "
                                      "failed; the last: " + refused + ".\n"))
            << run.out;
        EXPECT_EQ(connects() - connects_before, 10);
        const std::string log = run_log();
        EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: the validation answer was refused: " +
                                                std::string(c.refusal) + "\n"),
                  10)
            << log;
        EXPECT_TRUE(contains(log, ", attempt 10 of 10\n")) << log;
        EXPECT_FALSE(contains(log, "attempt 11")) << log;
    }
}

TEST_F(LauncherEndToEnd, BrokenDownloadFallsBackToTheOldClientOrTheErrorPage)
{
    struct CASE
    {
        const char* why;
        const char* content;  // options for version 8
        const char* script;
        bool old_client;
    } cases[] = {
        {"every part of the client fails its CRC, version 7 installed", "--app-version 8",
         R"({"faults": [{"kind": "bad_part_crc", "times": -1, "path": "app"}]})", true},
        {"the client archive is cut short, version 7 installed", "--app-version 8 --truncate-client", "{}", true},
        {"every part of the client fails its CRC, nothing installed", "--app-version 8",
         R"({"faults": [{"kind": "bad_part_crc", "times": -1, "path": "app"}]})", false},
        {"the client archive is cut short, nothing installed", "--app-version 8 --truncate-client", "{}", false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(root());
        fs::remove(marker);
        if (c.old_client)
        {
            serve();
            install_with_engine();
        }
        serve(c.content, c.script);
        const std::string program = install(UNDER_SCRIPT);
        // The codes a broken download may end with: a part that fails its
        // check again and again, an archive that fails its CRC, one that
        // cannot be unpacked.
        const RUN_RESULT run =
            run_script(program, c.old_client ? "until page error\n" : "until page error\nafter 200\nquit\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        if (c.old_client)
        {
            expect_client_started("app_7");
            EXPECT_FALSE(contains(run.out, reached(1, "page error"))) << run.out;
        }
        else
        {
            EXPECT_TRUE(contains(run.out, reached(1, "page error"))) << run.out;
            EXPECT_TRUE(contains(run.out, "script: error code 3\n") || contains(run.out, "script: error code 4\n") ||
                        contains(run.out, "script: error code 6\n"))
                << run.out;
            EXPECT_FALSE(fs::exists(marker));
        }
        EXPECT_FALSE(fs::exists(add_ons() + "/client/app_8")) << "a broken version was installed";
        const std::string events = read_or_empty(work + "/server_events.jsonl");
        EXPECT_TRUE(contains(events, "\"id\": 1400")) << "the client was never asked for";
    }
}

TEST_F(LauncherEndToEnd, DownloadsCompleteInStreamAndPartMode)
{
    for (const char* script : {R"({"mode": "parts", "part_size": 4096, "chunk_size": 1024})",
                               R"({"mode": "stream"})"})
    {
        SCOPED_TRACE(script);
        fs::remove_all(root());
        serve("--client-bytes 40000", script);
        const std::string program = install(UNDER_SCRIPT);
        const RUN_RESULT run = run_script(program, "until page download\nuntil worker finished\nquit\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_TRUE(contains(run.out, reached(2, "worker finished"))) << run.out;
        EXPECT_EQ(read_or_empty(add_ons() + "/client/app_7/data/large.bin").size(), 40000u);
        for (const char* file : {"client/app_7/quendale", "skins/viredudi/skin.cfg", "match3d/anims/anims/part.bin",
                                 "match3d/textures/textures/part.bin", "match3d/meshes_pitch/meshes_pitch/part.bin"})
            EXPECT_TRUE(fs::exists(add_ons() + "/" + file)) << file;
        EXPECT_TRUE(add_ons_lists_client());
    }
}

TEST_F(LauncherEndToEnd, DisconnectMidStreamEndsWithErrorOne)
{
    serve("--client-bytes 40000",
          R"({"mode": "stream", "faults": [{"kind": "drop_after_bytes", "bytes": 5000, "times": -1}]})");
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(program, "until error 1\nquit\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, reached(1, "error 1"))) << run.out;
    // A stream is not asked for again in the same run: the engine ends the
    // run at the drop rather than connecting again (the next start resumes
    // it from the bytes kept).
    EXPECT_TRUE(contains(read_or_empty(work + "/server_events.jsonl"), "\"dropped\"")) << "no drop happened";
    EXPECT_FALSE(fs::exists(add_ons() + "/client/app_7"));
}

TEST_F(LauncherEndToEnd, ClientNameFromTheArchive)
{
    struct CASE
    {
        const char* why;
        const char* content;
        int status;
        const char* error;  // on stderr
    } cases[] = {
        {"no EXE_NAME: the default name", "--no-exe-name", 0, ""},
        {"EXE_NAME outside the version folder", "--exe-name ../x", 1,
         "/client/app_7/../x cannot be started: its name is not one plain file name"},
        // Counted as not installed: fetched again, then started at the
        // download's end.
        {"the named executable is missing", "--no-exe", 1, "dos not exist"},
        // A name of 255 bytes, its field, is started. A longer one is
        // refused whole, though the archive holds a program of its first
        // 255 bytes, which a cut read of the name would start.
        {"EXE_NAME that fits its field exactly", "--long-exe-name 255", 0, ""},
        {"EXE_NAME one byte too long", "--long-exe-name 256", 1,
         "/client/app_7 cannot be started: EXE_NAME in autopatch.cfg is longer than 255 bytes; it is not a plain "
         "file name"},
        {"EXE_NAME far too long", "--long-exe-name 1048576", 1,
         "/client/app_7 cannot be started: EXE_NAME in autopatch.cfg is longer than 255 bytes; it is not a plain "
         "file name"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(root());
        fs::remove(marker);
        serve(c.content);
        install_with_engine();
        const bool fetched_again = std::string(c.content) == "--no-exe";
        const std::string program = fetched_again ? install(UNDER_SCRIPT, "127.0.0.1", 1) : install();
        const RUN_RESULT run = fetched_again ? run_script(program, "until page download\nuntil button 4\n")
                                             : run_once({program});
        EXPECT_EQ(run.status, c.status) << describe(run);
        if (c.status == 0)
            expect_client_started();
        else
        {
            EXPECT_TRUE(contains(run.err, c.error)) << run.err;
            EXPECT_FALSE(fs::exists(marker));
        }
    }
}

// A client program without its execute permission: given none by its
// archive (made on a system without file modes), or a chmod -x of the
// installed one. The first is installed executable (the log says so); the
// second counts as not installed at the next start, is said in the log
// and fetched again. Either way the client then starts.
TEST_F(LauncherEndToEnd, AClientProgramWithoutItsExecutePermissionIsInstalledExecutable)
{
    const mode_t mask = umask(0);
    umask(mask);
    const unsigned came_with = 0666 & ~mask;  // as the unpack creates files
    char made[128];
    std::snprintf(made, sizeof made, "its program quendale came with mode %04o and is made executable (%04o)",
                  came_with, came_with | ((came_with & 0444) >> 2) | 0100);
    struct CASE
    {
        const char* why;
        const char* content;
        bool chmod_installed;
        std::string logged;
    } const cases[] = {
        {"the archive gives it mode 0644", "--exe-mode 644", false, made},
        {"chmod -x after the install", "", true,
         "the installed client app version 7 in " + add_ons() + "/client/app_7 counts as not installed and is "
         "fetched again: its program " + add_ons() + "/client/app_7/quendale cannot be run: Permission denied "
         "(mode 0644)"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(root());
        fs::remove(marker);
        stop_server();
        fs::remove(work + "/server_events.jsonl");
        serve(c.content);
        if (c.chmod_installed)
        {
            install_with_engine();
            ASSERT_EQ(chmod((add_ons() + "/client/app_7/quendale").c_str(), 0644), 0);
        }
        const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
        const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
        EXPECT_EQ(run.status, 0) << describe(run);
        expect_client_started();
        EXPECT_EQ(access((add_ons() + "/client/app_7/quendale").c_str(), X_OK), 0);
        EXPECT_TRUE(contains(run_log(), c.logged)) << run_log();
        // The launcher asked for the client's archive (the engine's run
        // before it did too, in the second case: the events count both).
        int asked = 0;
        std::istringstream events(read_or_empty(work + "/server_events.jsonl"));
        for (std::string line; std::getline(events, line);)
            asked += server_event_field(line, "id") == "1400" && server_event_field(line, "path") == "\"app\"";
        EXPECT_GE(asked, c.chmod_installed ? 2 : 1) << "the client was not fetched";
    }
}

TEST_F(LauncherEndToEnd, ArchiveEntriesOutsideTheAddOnsAreNotWritten)
{
    serve("--escape");
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(program, "until worker finished\nafter 200\nquit\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    for (const std::string& file : files_outside_work())
        EXPECT_TRUE(file.rfind(add_ons() + "/", 0) == 0 || file.rfind(root() + "/temp/", 0) == 0 ||
                    file.find("/.") != std::string::npos)
            << file << " was written outside the add-ons folder";
    for (const std::string& file : files_outside_work())
        EXPECT_EQ(file.find("escaped_"), std::string::npos) << file;
    EXPECT_FALSE(fs::exists(marker));
}

// Settings that name no server (no host, or port 0) cannot connect: the
// player gets the connection error page at once, not a borderless splash
// that says "Connect attempt 1 of 10..." for ever, and "Ok" ends the
// launcher through its loop, writing its settings back.
TEST_F(LauncherEndToEnd, NoServerNameShowsTheConnectionErrorAndOkEnds)
{
    serve();
    struct CASE
    {
        const char* name;
        std::string host;
        bool port_zero;
    } const cases[] = {{"no host", "", false}, {"port 0", "127.0.0.1", true}};
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(log_path());
        const uint16_t served = port;
        if (c.port_zero)
            port = 0;
        const std::string program = install(UNDER_SCRIPT, c.host);
        port = served;
        const RUN_RESULT run = run_script(program, script_of({"until page splash", "until error 1",
                                                              "until label Ok at " + std::string(OK_AT),
                                                              "click 0 " + std::string(OK_AT)}));
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_TRUE(contains(run.out, reached(3, "label Ok at " + std::string(OK_AT)))) << run.out;
        EXPECT_TRUE(contains(run.out, "script: error page 1, attempts 0, text: Unable to connect to the Quendale "
                                      "auto download server."))
            << run.out;
        EXPECT_TRUE(contains(run.out, "script: ended with status 0")) << "it did not end through its loop";
        EXPECT_FALSE(contains(read_or_empty(work + "/server_events.jsonl"), "\"connect\"")) << "it reached the server";
        // Why, in the page's cause alone.
        const std::string cause =
            "no connection is attempted: " + fs::weakly_canonical(config_path()).string() + " names no server: ";
        EXPECT_TRUE(contains(run_log(), " Cause: the patch run failed: " + cause)) << run_log();
        EXPECT_EQ(hx_testing::lines_holding(run_log(), "no connection is attempted"), 1) << run_log();
        expect_settings_written_back();
        EXPECT_FALSE(fs::exists(marker));
    }
}

// A server that never answers the validation keeps the splash up; SIGTERM
// ends the launcher cleanly, its settings written back.
TEST_F(LauncherEndToEnd, TerminatedOnTheSplashWritesItsSettingsBack)
{
    serve("", R"({"actions": [{"on": "1200", "delay_ms": 600000, "replace": true,
                                "send": {"id": 1300, "fields": [["u32", 0]]}}]})");
    const std::string program = install(UNDER_SCRIPT);
    CHILD& child = start_script(program, "until page splash\nafter 1500\nnote waited\nuntil page download\n");
    ASSERT_TRUE(child.wait_for_output("note waited done")) << read_or_empty(work + "/run1.out");
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    const RUN_RESULT run = child.wait();
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_FALSE(contains(run.out, reached(4, "page download"))) << run.out;
    EXPECT_FALSE(contains(run.out, "script: error page")) << run.out;
    expect_settings_written_back();
    EXPECT_FALSE(fs::exists(marker));
}

// A launcher that finds no display and was not asked to run headless
// would wait for ever on a window nobody sees: it says so and ends with a
// failure, before it has connected to anything.
TEST_F(LauncherEndToEnd, WithoutADisplayItSaysSoAndEndsBeforeConnecting)
{
    const struct
    {
        const char* why;
        const char* display;  // DISPLAY; null: unset
        const char* driver;   // SDL_VIDEODRIVER; null: unset
        const char* said;
    } cases[] = {
        {"no display named", nullptr, nullptr, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a display that does not answer", ":987", nullptr, "DISPLAY :987"},
        {"SDL's dummy driver named instead of a headless run", ":987", "dummy", "SDL_VIDEODRIVER=dummy"},
    };
    serve();
    const std::string program = install(UNDER_SCRIPT);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        RUN_RESULT run;
        {
            const SCOPED_ENVIRONMENT environment{{"TARN_HEADLESS", nullptr},
                                                 {"DISPLAY", c.display},
                                                 {"WAYLAND_DISPLAY", nullptr},
                                                 {"SDL_VIDEODRIVER", c.driver}};
            run = run_script(program, "until page splash\nnote shown\n");
        }
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_TRUE(contains(run.err, "video: no display could be opened")) << run.err;
        EXPECT_TRUE(contains(run.err, c.said)) << run.err;
        EXPECT_TRUE(contains(run_log(), "ending: no display could be opened (" + std::string(c.said)))
            << "not in the log:\n" << run_log();
        EXPECT_TRUE(contains(run.err, "set TARN_HEADLESS=1 to run without one")) << run.err;
        EXPECT_FALSE(contains(run.out, "note shown")) << "it went on to its splash:\n" << run.out;
    }
    stop_server();
    EXPECT_FALSE(contains(read_or_empty(work + "/server_events.jsonl"), "\"connect\"")) << "it reached the server";
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LauncherEndToEnd, DataGenerationOpensNoWindowAndNoSocket)
{
    serve();
    // A developer tree beside the installation: the launcher's base is
    // <work>/install, the tree's root <work>.
    fs::create_directories(work + "/ostra/shared/code/europe/main");
    fs::create_directories(work + "/ostra/client/add_ons/skins/viredudi");
    fs::create_directories(work + "/add_ons");
    hx_testing::write_file(work + "/ostra/shared/code/europe/main/version.h", "#define BUILD_NUMBER 812\n");
    hx_testing::write_file(work + "/ostra/client/add_ons/skins/viredudi/skin.cfg", "internal_version\n\t3\n");
    const std::string program = install(UNDER_SCRIPT);
    fs::remove(work + "/install/data/skins/viredudi/skin.bin");
    hx_testing::write_file(config_path(), "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t" + std::to_string(port) + "\n");
    const std::string script = work + "/gendata_script.txt";
    hx_testing::write_file(script, "until window 0\nuntil window 4\n");
    // Without a display, and not asked to be headless: the mode opens no
    // window, so it needs none.
    const SCOPED_ENVIRONMENT no_display{
        {"TARN_HEADLESS", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}};
    const RUN_RESULT run = run_once({program, "--script", script, "--gendata"});
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_FALSE(contains(run.out, "done")) << "a window was opened:\n" << run.out;
    EXPECT_TRUE(fs::exists(work + "/install/data/skins/viredudi/skin.bin"));
    EXPECT_TRUE(fs::exists(work + "/add_ons/add_ons.bin"));
    EXPECT_TRUE(fs::exists(work + "/add_ons/client"));
    const std::string settings = read_or_empty(config_path());
    EXPECT_TRUE(contains(settings, "viredudi\n\t")) << settings;
    EXPECT_FALSE(contains(settings, "AUTO_LAUNCH")) << settings;
    stop_server();
    EXPECT_FALSE(contains(read_or_empty(work + "/server_events.jsonl"), "\"connect\"")) << "it reached the server";
}

// An operator remakes skin.bin in the launcher's folder of an installation
// (the program and its data, as the starter installs them): the run makes
// it, byte for byte the build's, and says where; then the add-ons'
// generation, which needs a developer's source tree, ends the run with
// status 1, naming the folder it looked for and what it did not make, and
// nothing else is made. Before, the run ended on "Failed to get to
// shared/main folder" alone, as if nothing had been done. The add-ons
// folder it lacks is said once (it was said again as "no client folder was
// made: ...").
TEST_F(LauncherEndToEnd, DataGenerationInAnInstalledLauncherSaysWhatItMadeAndWhatItLacks)
{
    const std::string program = install(HX_LAUNCHER_PROGRAM);
    const std::string base = fs::canonical(work + "/install").string();
    const std::string skin = base + "/data/skins/viredudi/skin.bin";
    fs::remove(skin);
    const SCOPED_ENVIRONMENT no_display{
        {"TARN_HEADLESS", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}};
    const RUN_RESULT run = run_once({program, "--gendata"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(read_or_empty(skin), read_or_empty(std::string(LAUNCHER_DATA_PATH) + "/skins/viredudi/skin.bin"))
        << "skin.bin is not the build's";
    const std::string made = "launcher: skin.bin made at " + skin + "\n";
    const std::string lacked = "Failed to get to shared/main folder\nadd_ons.bin is made from a developer's source "
                               "tree (a folder \"ostra\" at or above the program's folder, with "
                               "shared/code/europe/main in it): there is none at or above " +
                               base + ", and add_ons.bin is not written\n";
    EXPECT_EQ(hx_testing::count_of(run.err, made), 1) << run.err;
    EXPECT_EQ(hx_testing::count_of(run.err, lacked), 1) << run.err;
    // The add-ons folder that is not there, said once as it is looked up.
    EXPECT_EQ(hx_testing::count_of(run.err, "the installation's add-ons folder cannot be had: " +
                                                fs::path(base).parent_path().string() + "/add_ons is missing\n"),
              1)
        << run.err;
    EXPECT_EQ(hx_testing::count_of(run.err, "add_ons is missing"), 1) << run.err;
    EXPECT_LT(run.err.find(made), run.err.find(lacked)) << run.err;
    EXPECT_FALSE(fs::exists(work + "/add_ons")) << "an add-ons folder was made beside the installation";
}

TEST_F(LauncherEndToEnd, StarterInstallsTheLauncherWhichStartsTheClient)
{
    serve();
    install_with_engine();
    const std::string starter = stage_game(0);

    const RUN_RESULT run = run_once({starter});
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(fs::exists(root() + "/launcher"));
    EXPECT_TRUE(fs::exists(root() + "/data/skins/viredudi/skin.bin"));
    expect_client_started();
}

// The players move to another server: the operator names it in the game
// folder's launcher.cfg and has the installed one deleted. The next start
// copies the game folder's, and the launcher it starts reaches that server
// and installs its newer client; later starts keep the settings that stand,
// whatever the game folder's say, while they name a server: settings that
// name none (a port typed on its key's line, the launcher's own write-back
// of a key in lower case) are kept aside and the game folder's copied.
// Before, the starter copied nothing: the launcher named no server, showed
// the connection error at once or started the installed client, and wrote
// the settings back with PORT_NUMBER 0, which every later start kept. Run
// as an ordinary user, as a player runs it.
TEST_F(LauncherEndToEnd, StarterCopiesTheGameFoldersSettingsWhereNoneStand)
{
    if (geteuid() == 0)
        HX_REQUIRE_TOOLS("setpriv");
    serve();
    const std::string starter = stage_game(1);
    const END_RUNS_OF launchers(fs::weakly_canonical(root() + "/launcher").string());
    const std::string installed = root() + "/data/config/launcher.cfg";
    const auto run_starter = [&] {
        fs::remove(marker);
        EXPECT_TRUE(hx_testing::hand_to_ordinary_user(fs::path(home->home()).parent_path().string()));
        std::vector<std::string> argv = hx_testing::ordinary_user_command();
        argv.push_back(starter);
        return run_once(argv);
    };
    RUN_RESULT run = run_starter();
    ASSERT_EQ(run.status, 0) << describe(run);
    ASSERT_NO_FATAL_FAILURE(expect_client_started("app_7"));

    // Another server, with a newer client.
    stop_server();
    ASSERT_NO_FATAL_FAILURE(serve("--app-version 8"));
    const std::string moved = game_settings_text(1);
    hx_testing::write_file(game_settings_path(), moved);
    ASSERT_TRUE(fs::remove(installed));
    run = run_starter();
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(starter_said(run.err),
              "starter: copied the game folder's settings to " + fs::weakly_canonical(installed).string() +
                  ": it was missing\n")
        << run.err;
    ASSERT_NO_FATAL_FAILURE(expect_client_started("app_8"));
    // The launcher wrote them back as it started the client: sorted, each
    // of the game folder's keys as it was.
    const auto entries = settings_entries(read_or_empty(installed));
    for (const auto& entry : settings_entries(moved))
        EXPECT_NE(std::find(entries.begin(), entries.end(), entry), entries.end())
            << entry.first << "\n" << read_or_empty(installed);

    // Keys written one to a line, as other programs' files have them, read
    // as one entry of an id the launcher does not read: no server. They
    // are kept aside and the game folder's copied, and the launcher
    // reaches the server. Before, the file was kept as the player's, and
    // the launcher waited on its connection error for good.
    const std::string other_form = "HOST_NAME=127.0.0.1\nPORT_NUMBER=" + std::to_string(port) + "\n";
    hx_testing::write_file(installed, other_form);
    run = run_starter();
    ASSERT_EQ(run.status, 0) << describe(run);
    const std::string path = fs::weakly_canonical(installed).string();
    EXPECT_EQ(starter_said(run.err), "starter: moved " + path + " aside to " + path +
                                         ".moved-aside: a file that holds no setting stood where the game "
                                         "folder's settings go\nstarter: copied the game folder's settings to " +
                                         path + ": it held no setting\n")
        << run.err;
    ASSERT_NO_FATAL_FAILURE(expect_client_started("app_8"));
    EXPECT_EQ(read_or_empty(installed + ".moved-aside"), other_form);

    // The game folder's settings change again; those that stand are kept.
    const std::string games = read_or_empty(game_settings_path());
    hx_testing::write_file(game_settings_path(),
                           "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t" + std::to_string(closed_port()) + "\n");
    const std::string kept = read_or_empty(installed);
    run = run_starter();
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(starter_said(run.err), "") << run.err;
    ASSERT_NO_FATAL_FAILURE(expect_client_started("app_8"));
    EXPECT_EQ(read_or_empty(installed), kept);
    hx_testing::write_file(game_settings_path(), games);

    // The player types the port on its key's line: settings that name no
    // server. They are kept aside and the game folder's copied, said with
    // what they held. Before, they were kept: every start connected to
    // nothing and started the installed client without a word.
    const std::string typed = "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER = " + std::to_string(port) + "\nCLUSTER_ID\n\t" +
                              CLUSTER + "\n";
    hx_testing::write_file(installed, typed);
    fs::remove(installed + ".moved-aside");
    run = run_starter();
    ASSERT_EQ(run.status, 0) << describe(run);
    const std::string set_aside = "starter: moved " + path + " aside to " + path +
                                  ".moved-aside: a file that names no server stood where the game folder's "
                                  "settings go\nstarter: copied the game folder's settings to " +
                                  path + ": it named no server (it held ";
    EXPECT_EQ(starter_said(run.err),
              set_aside + "the line \"PORT_NUMBER = " + std::to_string(port) + "\", which is no key)\n")
        << run.err;
    ASSERT_NO_FATAL_FAILURE(expect_client_started("app_8"));
    EXPECT_EQ(read_or_empty(installed + ".moved-aside"), typed);

    // The launcher started on its own with the key in lower case reaches no
    // server: it starts the installed client and writes the settings back
    // with the player's key as it stands, and no PORT_NUMBER beside it.
    // Before, it added PORT_NUMBER 0, which every later start kept as the
    // player's, and a newer client never came; now the next start keeps
    // the file aside, saying what it held, and the launcher installs the
    // newer one.
    stop_server();
    ASSERT_NO_FATAL_FAILURE(serve("--app-version 9"));
    hx_testing::write_file(game_settings_path(), game_settings_text(1));
    hx_testing::write_file(installed, "HOST_NAME\n\t127.0.0.1\nport_number\n\t" + std::to_string(port) +
                                          "\nCLUSTER_ID\n\t" + CLUSTER + "\nAUTO_LAUNCH\n\t1\n");
    fs::remove(installed + ".moved-aside");
    fs::remove(marker);
    std::vector<std::string> argv = hx_testing::ordinary_user_command();
    argv.push_back(root() + "/launcher");
    run = run_once(argv);
    ASSERT_EQ(run.status, 0) << describe(run);
    ASSERT_NO_FATAL_FAILURE(expect_client_started("app_8"));
    const std::string written = read_or_empty(installed);
    const auto written_entries = settings_entries(written);
    EXPECT_NE(std::find(written_entries.begin(), written_entries.end(),
                        std::pair<std::string, std::string>{"port_number", std::to_string(port)}),
              written_entries.end())
        << written;
    EXPECT_FALSE(contains(written, "PORT_NUMBER")) << written;
    run = run_starter();
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(starter_said(run.err), set_aside + "the key \"port_number\", which is PORT_NUMBER in another case)\n")
        << run.err;
    ASSERT_NO_FATAL_FAILURE(expect_client_started("app_9"));
    EXPECT_EQ(read_or_empty(installed + ".moved-aside"), written);
}

TEST_F(LauncherEndToEnd, FreshInstallStartsTheClientWhenLaunchGameIsClicked)
{
    serve("", R"({"mode": "parts", "part_size": 4096})");
    const RUN_RESULT run = install_and_launch();
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
    EXPECT_TRUE(add_ons_lists_client());
    // A left-over in the downloads folder is gone after the next start
    // (the server down, the client installed).
    const std::string downloads = root() + "/temp/downloads";
    fs::create_directories(downloads);
    hx_testing::write_file(downloads + "/app.tar.gz", "left over");
    stop_server();
    fs::remove(marker);
    const RUN_RESULT again = run_script(install(UNDER_SCRIPT), "");
    ASSERT_EQ(again.status, 0) << describe(again);
    expect_client_started();
    EXPECT_FALSE(fs::exists(downloads + "/app.tar.gz"));
}

TEST_F(LauncherEndToEnd, AutoLaunchStartsTheClientWithoutAClick)
{
    serve();
    const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
    const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
    EXPECT_TRUE(contains(run.out, reached(1, "page download"))) << run.out;
    EXPECT_FALSE(contains(run.out, reached(2, "button 4"))) << "Launch Game was offered:\n" << run.out;
    EXPECT_TRUE(add_ons_lists_client());
}

TEST_F(LauncherEndToEnd, ServerDownShowsTheConnectionErrorAndOkEnds)
{
    port = closed_port();
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(program, script_of({"until error 1", "until label Ok at " + std::string(OK_AT),
                                                          "click 0 " + std::string(OK_AT)}));
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, reached(2, "label Ok at " + std::string(OK_AT)))) << run.out;
    EXPECT_TRUE(contains(run.out, "script: error page 1, attempts 10, text: Unable to connect to the Quendale auto "
                                  "download server.\\nPlease check your internet connection. \\n\\nFor assistance in "
                                  "diagnosing connection problems please visit our <:colour#4294901760><support "
                                  "site:url#"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "script: ended with status 0")) << "it did not end through its loop";
    expect_settings_written_back();
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LauncherEndToEnd, CancelAnsweredNoGoesOnAndYesEnds)
{
    // A client of many small parts whose download outlasts the clicks: it
    // holds still after 40000 bytes until "No" has been answered (the test
    // then lets it go on), and after 300000 (a fifth) until the next start,
    // so that "Yes" ends it part way. On a loaded machine "Yes" can come
    // before the 300000th byte: the hold then meets the next start, which
    // it lets through.
    const std::string answered = work + "/answered_no", next_start = work + "/next_start";
    serve("--client-bytes 1500000",
          R"({"mode": "parts", "part_size": 4096, "chunk_size": 4096, "faults": [)"
          R"({"kind": "stall_part", "after": 40000, "until_file": ")" + answered + R"("},)"
          R"({"kind": "stall_part", "after": 300000, "until_file": ")" + next_start + R"("}]})");
    const std::string program = install(UNDER_SCRIPT);
    const std::string cancel(CANCEL_AT), yes(YES_AT), no(NO_AT);
    CHILD& child = start_script(
        program, script_of({"until button 1 at " + cancel, "until percent 1", "click 0 " + cancel,
                            "until label No at " + no, "click 0 " + no, "until no dialog",
                            "note answered no", "until percent 10", "until button 1 at " + cancel,
                            "click 0 " + cancel, "until label Yes at " + yes, "click 0 " + yes}));
    ASSERT_TRUE(child.wait_for_output("note answered no done")) << read_or_empty(work + "/run1.out");
    hx_testing::write_file(answered, "");
    const RUN_RESULT run = child.wait();
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, reached(8, "percent 10"))) << "the download stopped after No:\n" << run.out;
    EXPECT_TRUE(contains(run.out, "script: ended with status 0")) << run.out;
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(add_ons() + "/client/app_7")) << "the cancelled client was installed";
    const auto entries = settings_entries(read_or_empty(config_path()));
    bool auto_launch_written = false;
    for (const auto& [key, value] : entries)
        auto_launch_written |= key == "AUTO_LAUNCH" && value == "0";
    EXPECT_TRUE(auto_launch_written) << read_or_empty(config_path());
    EXPECT_EQ(entries.size(), 6u) << read_or_empty(config_path());

    // The box promised that the download resumes at the next start: the
    // checked parts are kept, and the next start asks for the rest.
    const std::string downloads = root() + "/temp/downloads";
    std::error_code error;
    const uintmax_t held = fs::file_size(downloads + "/app.tar.gz", error);
    ASSERT_FALSE(error) << "the cancelled download kept nothing";
    EXPECT_GT(held, 0u);
    EXPECT_EQ(held % 4096, 0u) << "only whole checked parts are kept";
    hx_testing::write_file(next_start, "");
    const RUN_RESULT again = run_script(program, "until page download\nuntil worker finished\nquit\n");
    ASSERT_EQ(again.status, 0) << describe(again);
    EXPECT_EQ(read_or_empty(add_ons() + "/client/app_7/data/large.bin").size(), 1500000u);
    EXPECT_TRUE(add_ons_lists_client());
    EXPECT_TRUE(fs::is_empty(downloads, error)) << "the finished archive was left";

    // The second launcher's first request for the client asked from the
    // bytes kept, not from 0.
    std::string first_connection, resumed_offset;
    for (const std::string& line : split_lines(read_or_empty(work + "/server_events.jsonl")))
    {
        if (!contains(line, "\"id\": 1400") || !contains(line, "\"path\": \"app\""))
            continue;
        const std::string connection = server_event_field(line, "conn");
        if (first_connection.empty())
            first_connection = connection;
        else if (connection != first_connection)
        {
            resumed_offset = server_event_field(line, "offset");
            break;
        }
    }
    EXPECT_EQ(resumed_offset, std::to_string(held));
}

// Presses and releases handed over together, as a tool's click or a
// touchpad's tap comes, between two ticks of a page at rest (the download
// held still, so nothing is drawn and the ticks are 15 ms apart): a click
// on the box's text ticks it, a double click toggles it twice (counted:
// ticks may follow one another without a wait between them), and a click
// on "Cancel" brings the question up once ("No" leaves no other behind
// it).
TEST_F(LauncherEndToEnd, QuickClicksAndADoubleClickAreEachSeen)
{
    serve("", R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 3000, "for_ms": 60000,
                  "times": -1}]})");
    const std::string program = install(UNDER_SCRIPT);
    const std::string check(CHECK_TEXT_AT), cancel(CANCEL_AT), yes(YES_AT), no(NO_AT);
    const std::string quick_check = "down 0 " + check + "\nup 0 " + check;
    const std::string quick_cancel = "down 0 " + cancel + "\nup 0 " + cancel;
    const RUN_RESULT run = run_script(
        program,
        script_of({"until button 1 at " + cancel, "until label Launch the game when the download is complete at " + check,
                   "until percent 40", "until checked 0", "after 307", quick_check, "until toggled 1",
                   "until checked 1", "after 307", quick_check, quick_check, "until toggled 3", "until checked 1",
                   "note double clicked", "after 307", quick_cancel, "until label No at " + no, "click 0 " + no,
                   "until no dialog", "note answered no", "until button 1 at " + cancel, "click 0 " + cancel,
                   "until label Yes at " + yes, "click 0 " + yes}));
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, "note double clicked")) << run.out;
    EXPECT_TRUE(contains(run.out, "note answered no")) << run.out;
    EXPECT_TRUE(contains(run.out, "script: ended with status 0")) << run.out;
    EXPECT_FALSE(fs::exists(marker)) << "the client started";
    bool ticked = false;
    for (const auto& [key, value] : settings_entries(read_or_empty(config_path())))
        ticked |= key == "AUTO_LAUNCH" && value == "1";
    EXPECT_TRUE(ticked) << "three clicks leave the box ticked:\n" << read_or_empty(config_path());
}

// The keyboard on the download page: the page gives its box the focus,
// Tab moves it to "Cancel" and Return asks "Cancel Download?".
TEST_F(LauncherEndToEnd, TabThenReturnOnCancelAsks)
{
    serve("", R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 3000, "for_ms": 60000,
                  "times": -1}]})");
    const std::string program = install(UNDER_SCRIPT);
    const std::string tab = "key " + std::to_string(host::KEY::TAB);
    const std::string enter = "key " + std::to_string(host::KEY::RETURN);
    const RUN_RESULT run = run_script(
        program, script_of({"until button 1 at " + std::string(CANCEL_AT), "until percent 40", "until focus box",
                            tab, "until focus Cancel", enter, "until label Yes at " + std::string(YES_AT),
                            "click 0 " + std::string(YES_AT)}));
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, "script: ended with status 0")) << run.out;
    EXPECT_FALSE(fs::exists(marker)) << "the client started";
}

// The keyboard on the finished page: "Launch Game" has the focus as it
// appears (not the check box it replaces as the page's stop, now frozen)
// and Return presses it.
TEST_F(LauncherEndToEnd, ReturnOnTheFinishedPageStartsTheClient)
{
    serve("", R"({"mode": "parts", "part_size": 4096})");
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(
        program, script_of({"until button 4 at " + std::string(LAUNCH_AT), "until focus Launch Game",
                            "key " + std::to_string(host::KEY::RETURN)}));
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
}

// "Cancel Download?" left open while the download ends: the question goes
// with it, whether everything came in ("Launch Game" then starts the
// client) or the archive failed its check (the error page's "Ok" ends the
// launcher).
TEST_F(LauncherEndToEnd, AQuestionLeftOpenGoesWhenTheDownloadEnds)
{
    const std::string cancel(CANCEL_AT), no(NO_AT), launch(LAUNCH_AT), ok(OK_AT);
    const struct
    {
        const char* why;
        const char* faults;  // beside the hold
        std::vector<std::string> then;
        bool client_starts;
    } cases[] = {
        {"everything downloaded", "", {"until button 4 at " + launch, "until no dialog", "click 0 " + launch}, true},
        {"the archive fails its check",
         R"(, {"kind": "bad_archive_crc", "times": -1, "path": "app"})",
         {"until page error", "until no dialog", "until label Ok at " + ok, "click 0 " + ok},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(root());
        fs::remove(marker);
        // Many small parts, held still after 100000 bytes until the
        // question is up (the test then lets them go on), so that the
        // question is up well before the last one.
        const std::string question_up = work + "/question_up";
        fs::remove(question_up);
        serve("--client-bytes 1500000",
              std::string(R"({"mode": "parts", "part_size": 4096, "chunk_size": 4096, "faults": [)") +
                  R"({"kind": "stall_part", "after": 100000, "until_file": ")" + question_up + "\"}" + c.faults +
                  "]}");
        const std::string program = install(UNDER_SCRIPT);
        std::string script = script_of({"until button 1 at " + cancel, "until percent 1", "click 0 " + cancel,
                                        "until label No at " + no, "note question up"});
        for (const std::string& line : c.then)
            script += line + "\n";
        CHILD& child = start_script(program, script);
        ASSERT_TRUE(child.wait_for_output("note question up done"))
            << read_or_empty(work + "/run" + std::to_string(runs) + ".out");
        hx_testing::write_file(question_up, "");
        const RUN_RESULT run = child.wait();
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_TRUE(contains(run.out, "note question up done")) << run.out;
        EXPECT_TRUE(contains(run.out, reached(7, "no dialog"))) << "the question outlived the download:\n" << run.out;
        if (c.client_starts)
            expect_client_started();
        else
        {
            EXPECT_TRUE(contains(run.out, "script: error code 3\n")) << run.out;
            EXPECT_TRUE(contains(run.out, "script: ended with status 0")) << run.out;
            EXPECT_FALSE(fs::exists(marker));
        }
    }
}

// Any patch server can send an add-on description whose object tag has an
// empty shown text: the download page's panel lays it out and the download
// goes on to the client's start (a sanitised launcher stopped there).
TEST_F(LauncherEndToEnd, AnEmptyObjectTagInADescriptionIsShown)
{
    // The composite's first component is held part way until its panel is
    // seen: on a loaded machine everything could arrive before the page's
    // first tick.
    const std::string go = work + "/anims_go";
    serve("--match-description 'Watch <:url#y> matches x<:url#y> <:#> <a:#>'",
          R"({"mode": "parts", "part_size": 512, "chunk_size": 512, "faults": [{"kind": "stall_part", )"
          R"("path": "anims", "after": 512, "until_file": ")" +
              go + "\"}]}");
    const std::string program = install(UNDER_SCRIPT);
    CHILD& child = start_script(
        program, script_of({"until button 4 at " + std::string(LAUNCH_AT), "click 0 " + std::string(LAUNCH_AT)}));
    ASSERT_TRUE(child.wait_for_output("script: panel match3d"))
        << "the panel never showed the description:\n" << read_or_empty(work + "/run" + std::to_string(runs) + ".out");
    hx_testing::write_file(go, "");
    const RUN_RESULT run = child.wait();
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
}

TEST_F(LauncherEndToEnd, TitleCountsTheDownloadsAndThePanelFollowsTheTopLevelAddOn)
{
    // Small parts, and each top-level add-on's first archive held part way
    // until the test has seen its panel: the download starts before the
    // page is built, and on a loaded machine a whole archive could arrive
    // before the page's first tick. The second component comes unheld.
    const std::string client_go = work + "/client_go", skin_go = work + "/skin_go", anims_go = work + "/anims_go";
    std::string faults;
    for (const auto& [path, after, go] :
         {std::tuple{"app", 4096, client_go}, {"viredudi", 512, skin_go}, {"anims", 512, anims_go}})
        faults += std::string(faults.empty() ? "" : ", ") + R"({"kind": "stall_part", "path": ")" + path +
                  R"(", "after": )" + std::to_string(after) + R"(, "until_file": ")" + go + "\"}";
    serve("--components 2 --client-bytes 20000",
          R"({"mode": "parts", "part_size": 512, "chunk_size": 512, "faults": [)" + faults + "]}");
    const std::string program = install(UNDER_SCRIPT);
    CHILD& child = start_script(program, script_of({"until percent 1", "note client part way",
                                                    "until button 4 at " + std::string(LAUNCH_AT),
                                                    "click 0 " + std::string(LAUNCH_AT)}));
    for (const auto& [seen, go] : {std::pair{"note client part way done", client_go},
                                   {"script: panel viredudi", skin_go}, {"script: panel match3d", anims_go}})
    {
        ASSERT_TRUE(child.wait_for_output(seen))
            << seen << ":\n" << read_or_empty(work + "/run" + std::to_string(runs) + ".out");
        hx_testing::write_file(go, "");
    }
    const RUN_RESULT run = child.wait();
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();

    std::vector<int> indexes;
    std::vector<std::string> panels;
    bool client_part_way = false;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
    {
        int index = 0, count = 0;
        if (std::sscanf(line.c_str(), "script: title Downloading %d of %d", &index, &count) == 2)
        {
            EXPECT_EQ(count, 3) << line << ": the client, the skin and the composite";
            int percent = -1;
            const size_t gap = line.find("   ");
            if (index == 1 && gap != std::string::npos && std::sscanf(line.c_str() + gap, " %d%%", &percent) == 1)
                client_part_way |= percent > 0 && percent < 100;
            if (indexes.empty() || indexes.back() != index)
                indexes.push_back(index);
        }
        if (line.rfind("script: panel ", 0) == 0 && line.size() > 14)
            panels.push_back(line.substr(14));
    }
    EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3})) << run.out;
    // Every part is a single chunk here: the progress moves part by part.
    EXPECT_TRUE(client_part_way) << "the client's progress never moved between 0 and 100:\n" << run.out;
    EXPECT_EQ(panels, (std::vector<std::string>{"app", "viredudi", "match3d"}))
        << "the panel changes once per top-level add-on, not per component:\n" << run.out;
    for (const char* file : {"match3d/anims/anims/part.bin", "match3d/textures/textures/part.bin"})
        EXPECT_TRUE(fs::exists(add_ons() + "/" + file)) << file;
}

// A client version whose program has gone is not installed: the next
// start fetches the client again and starts it, where it used to end at
// once, at every start, with no window.
TEST_F(LauncherEndToEnd, AClientWhoseProgramIsMissingIsFetchedAgainAndStarted)
{
    serve();
    install_with_engine();
    const std::string client_program = add_ons() + "/client/app_7/quendale";
    ASSERT_TRUE(fs::remove(client_program));
    const int asked_before = client_archive_requests();
    const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
    const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, reached(1, "page download"))) << run.out;
    expect_client_started();
    EXPECT_TRUE(fs::exists(client_program));
    EXPECT_GT(client_archive_requests(), asked_before) << "the client was not asked for";
}
