// What the headless driver prints is read by a person: the run in words as
// the engine tells it (each connection, each refusal once, an error undone),
// each add-on by name with its own progress, the result, and where the
// engine's files and messages are, every line under the log's rule for
// control characters; and it loads no desktop libraries.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{
    using namespace autopatch_test;

    struct CASE
    {
        const char* name;
        std::string script;
        int exit_status;
        std::vector<std::string> said;  // in this order
        uint32_t timeout_s = 300;       // the driver's own limit
        std::vector<std::string> unsaid = {};
    };

    // The downloads folder keeps what a cut-short run received, for the next
    // start to resume: the driver must not say it is emptied.
    const char* const DOWNLOADS_LINE = "Downloads folder (a download cut short resumes from here at the next start): ";
    const char* const ENGINE_LINE = "The engine's own messages, when it has any, are the lines above that start with "
                                    "AUTOPATCH_SYSTEM, NETWORK_MANAGER or DISK_MANAGER.";

    // The driver's lines but those of a download's progress, which it says
    // as it looks, not as the engine tells.
    std::vector<std::string> told_lines(const std::string& output)
    {
        std::vector<std::string> lines;
        std::istringstream in(output);
        std::string line;
        while (std::getline(in, line))
            if (line.find("% at ") == std::string::npos)
                lines.push_back(line);
        return lines;
    }

    // The lines that end every run of the cluster's.
    std::vector<std::string> closing_lines(const std::string& cluster)
    {
        return {"Add-ons folder: " + driver_add_ons(cluster), DOWNLOADS_LINE + driver_temp(cluster) + "/downloads",
                ENGINE_LINE};
    }

    // Where the first control character stands that is not a line's end
    // (the rule's: C0 but TAB, DEL, a C1 control in its UTF-8 form).
    size_t first_control_character(const std::string& text)
    {
        for (size_t i = 0; i < text.size(); ++i)
        {
            const unsigned char byte = static_cast<unsigned char>(text[i]);
            const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F ||
                (byte == 0xC2 && next >= 0x80 && next <= 0x9F))
                return i;
        }
        return std::string::npos;
    }

    std::string joined(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }

    TEST(DriverOutput, TellsThePersonWhatHappened)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());

        const CASE cases[] = {
            {"everything installed", "", 0,
             {"Connecting to 127.0.0.1:", "Connected", "3 add-ons to download", "app", "installed", "viredudi",
              "installed", "match3d", "installed", "Everything is working as expected.", "Add-ons folder: ",
              DOWNLOADS_LINE}},
            // A stream that pauses on the way: its progress is told while
            // it arrives, as a part's is.
            {"a stream's progress",
             R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 100, "for_ms": 1500}],
                 "validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]}})",
             0,
             {"1 add-on to download", "[1/1] viredudi: ", "% at ", "[1/1] viredudi: installed.",
              "Everything is working as expected."}},
            // The time-out names the phase the run was in.
            {"a stream that never ends",
             R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 100}],
                 "validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]}})",
             124,
             {"1 add-on to download", "Gave up after 3 s while downloading; the run had not ended."},
             3},
            // Each error with the cause the launcher's log gives.
            {"a corrupt archive",
             R"({"faults": [{"kind": "bad_archive_crc"}], "validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]}})",
             AUTOPATCH_ERROR_CORRUPT_DOWNLOAD,
             {"1 add-on to download", "viredudi", "The downloaded file appears to be corrupt.",
              "\nCause: installing viredudi version 3 failed: the archive's CRC-32 is ", ", the server's ",
              "kbarticleid=80", "Add-ons folder: ", DOWNLOADS_LINE}},
            {"a gzip bomb",
             R"({"validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]},
                 "archives": {"viredudi": {"gzip_bomb": 1073741824}}})",
             AUTOPATCH_ERROR_UNZIP,
             {"Result: Unzipping the new version failed.",
              "\nCause: installing viredudi version 3 failed: it unpacks to more than ", "kbarticleid=75"}},
            {"an entry that climbs out",
             R"({"validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]},
                 "archives": {"viredudi": {"tar_gz": [{"name": "skin.cfg", "text": "internal_version\n\t3\n"},
                                                     {"name": "../../../../escaped.txt", "text": "escaped"}]}}})",
             AUTOPATCH_ERROR_EXTRACT,
             {"Result: Extracting the new files failed.",
              "\nCause: installing viredudi version 3 failed: refuses entry ../../../../escaped.txt: ",
              "kbarticleid=77"}},
            // No attempt follows a stream cut short: none is said.
            {"a stream cut short",
             R"({"mode": "stream", "faults": [{"kind": "drop_after_bytes", "bytes": 2000}],
                 "validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]}})",
             AUTOPATCH_ERROR_CONNECT,
             {"1 add-on to download", "Result: Unable to connect",
              "\nCause: downloading viredudi version 3 failed: the connection dropped with ",
              " bytes of the stream still to come\n", DOWNLOADS_LINE},
             300,
             {"No connection to the patch server"}},
        };
        int run = 0;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string cluster = "output" + std::to_string(++run);
            PATCH_SERVER server(content, c.script);
            ASSERT_NE(server.port, 0);
            DRIVER driver(server.port, cluster, 0, c.timeout_s);
            EXPECT_EQ(driver.wait().exit_status, c.exit_status);
            const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            if (c.exit_status != 0 && c.exit_status != 124)
            {
                EXPECT_TRUE(cause_said_once(log));
            }

            size_t at = 0;
            for (const std::string& words : c.said)
            {
                const size_t found = log.find(words, at);
                EXPECT_NE(found, std::string::npos) << "\"" << words << "\" not found in order in:\n" << log;
                if (found != std::string::npos)
                    at = found + words.size();
            }
            EXPECT_NE(log.find(driver_add_ons(cluster)), std::string::npos) << log;
            for (const std::string& words : c.unsaid)
                EXPECT_EQ(log.find(words), std::string::npos) << "\"" << words << "\" said in:\n" << log;
            // Numbers without words: "status 4", "passes 120", "error 0".
            std::istringstream lines(log);
            std::string line;
            while (std::getline(lines, line))
                for (const char* bare : {"status ", "passes ", "error "})
                {
                    const size_t length = std::strlen(bare);
                    EXPECT_FALSE(line.compare(0, length, bare) == 0 && line.size() > length &&
                                 (std::isdigit(static_cast<unsigned char>(line[length])) || line[length] == '-'))
                        << line;
                }
        }
    }

    // The server sends titles in ISO 8859-1; the driver prints them in the
    // character set of the terminal's locale, and none of their control
    // characters (here the start of a colour sequence) reaches it. A path
    // names a folder: it is shown in the letters the disk has it in, its
    // UTF-8 as it stands, whatever the locale, as the causes show it (it
    // was read as ISO 8859-1 too: "virÃ©dudi").
    TEST(DriverOutput, TitlesAreShownInTheTerminalsCharacterSet)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        struct CASE
        {
            const char* locale;
            std::string shown;
        } const cases[] = {
            {"C.UTF-8", "Ligue \xC3\x89lite ?[1m (vir\xC3\xA9" "dudi)"},
            {"C", "Ligue ?lite ?[1m (vir\xC3\xA9" "dudi)"},
        };
        int run = 0;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.locale);
            const std::string cluster = "titles" + std::to_string(++run);
            PATCH_SERVER server(content, R"({"validation": {"records": [{"path": "vir\u00e9dudi", "type": "skin",
                                             "version": 3, "title": "Ligue \u00c9lite \u001b[1m"}]},
                                             "archives": {"vir\u00e9dudi": {"tar_gz": [{"name": "skin.cfg",
                                             "text": "internal_version\n\t3\n"}]}}})");
            ASSERT_NE(server.port, 0);
            DRIVER driver(server.port, cluster, 0, 300, {"env", std::string("LC_ALL=") + c.locale});
            EXPECT_EQ(driver.wait().exit_status, 0);
            const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            for (const std::string& line : {"  1. " + c.shown + ", skin, version 3\n",
                                            "[1/1] " + c.shown + ": installed.\n"})
                EXPECT_NE(log.find(line), std::string::npos) << line << "\nnot in:\n" << log;
        }
    }

    // A server that refuses each validation answer: each of the ten
    // attempts connects, asks and is refused. Each connection is said (a
    // look at the status every 50 ms said 1 or 3 of them), and each refusal
    // once, in the engine's lines, which count the attempt (the driver said
    // it again as "Attempt N of 10 failed: ..."). The run's cause names the
    // last refusal.
    TEST(DriverOutput, EachConnectionAndEachRefusalIsSaidOnce)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const std::string cluster = "refused";
        PATCH_SERVER server(content, R"({"validation": {"fields": [["i32", -1]]}})");
        ASSERT_NE(server.port, 0);
        DRIVER driver(server.port, cluster);
        EXPECT_EQ(driver.wait().exit_status, AUTOPATCH_ERROR_CONNECT);
        const std::string reason = "its record count is -1, below zero";
        const std::string refusal = "the validation answer was refused: " + reason;

        std::vector<std::string> expected = {"Connecting to 127.0.0.1:" + std::to_string(server.port) + "..."};
        for (int attempt = 1; attempt <= AUTOPATCH_SYSTEM::MAX_CONNECT_ATTEMPTS; ++attempt)
            for (const std::string& line :
                 {"Connected (attempt " + std::to_string(attempt) + " of 10).",
                  std::string("Asked the server which add-ons this installation needs."), "AUTOPATCH_SYSTEM: " + refusal,
                  "AUTOPATCH_SYSTEM: the connection ended before the add-on list was validated; connection attempts "
                  "used: " + std::to_string(attempt) + " of 10"})
                expected.push_back(line);
        for (const std::string& line :
             {"Result: " + std::string(AUTOPATCH_SYSTEM::get_error_str(AUTOPATCH_ERROR_CONNECT)),
              "Cause: the patch run failed: giving up: 10 connection attempts failed; the last: the server's "
              "validation answer was refused: " + reason,
              "Help on this error: " + std::string(AUTOPATCH_SYSTEM::get_error_url(AUTOPATCH_ERROR_CONNECT))})
            expected.push_back(line);
        for (const std::string& line : closing_lines(cluster))
            expected.push_back(line);
        EXPECT_EQ(joined(told_lines(hx_testing::read_file(driver_root(cluster) + ".log"))), joined(expected));
        EXPECT_EQ(server.events("connect").size(), size_t{AUTOPATCH_SYSTEM::MAX_CONNECT_ATTEMPTS});
    }

    // A message no request asks for (1600) between an archive's request and
    // its last part sets error 8 and costs an attempt; the last part, read
    // in the same pass, undoes the error and the run installs. The driver
    // says the attempt, then that the error is undone in the log's words;
    // it said the attempt, then "Everything is working as expected" as if
    // nothing had been. The server holds the 1600 until the request is in,
    // and the driver is stopped while the message and the part leave, so
    // that one pass reads both: the engine decides between passes whether
    // an error ends the run. Should the pass's time for receiving run out
    // between the two all the same (a machine far too busy), the error ends
    // the run, its lines are checked for that, and the run is made again.
    TEST(DriverOutput, AnErrorTheLastPartUndoesIsSaidUndone)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const std::string text = AUTOPATCH_SYSTEM::get_error_str(AUTOPATCH_ERROR_SERVER);
        const std::string message = "the server sent message 1600, which no request asks for";
        const std::string cause = "downloading viredudi version 3 failed: " + message;
        bool undone = false;
        for (int run = 1; run <= 3 && !undone; ++run)
        {
            SCOPED_TRACE("run " + std::to_string(run));
            const std::string cluster = "undone" + std::to_string(run);
            const std::string go = hx_testing::temp_home() + "/send_1600_" + std::to_string(run);
            PATCH_SERVER server(content, R"({"validation": {"records": [{"path": "viredudi", "type": "skin",
                                             "version": 3}]}, "actions": [{"on": "1400", "until_file": ")" +
                                             go + R"(", "send": {"id": 1600}}]})");
            ASSERT_NE(server.port, 0);
            DRIVER driver(server.port, cluster);
            ASSERT_TRUE(pump_until([&] { return !server.events("action_waiting").empty(); }, [] {}));
            ASSERT_EQ(kill(driver.pid, SIGSTOP), 0);
            hx_testing::write_file(go, "");
            const bool sent = pump_until(
                [&] {
                    for (const std::string& part : server.events("sent", 1500))
                        if (field(part, "remaining") == "0")
                            return true;
                    return false;
                },
                [] {});
            ASSERT_EQ(kill(driver.pid, SIGCONT), 0);
            ASSERT_TRUE(sent);
            const int status = driver.wait().exit_status;
            undone = status == AUTOPATCH_ERROR_NONE;

            std::vector<std::string> expected = {"Connecting to 127.0.0.1:" + std::to_string(server.port) + "...",
                                                 "Connected (attempt 1 of 10).",
                                                 "Asked the server which add-ons this installation needs.",
                                                 "1 add-on to download:", "  1. viredudi, skin, version 3",
                                                 "Attempt 1 of 10 failed: " + message + "."};
            if (undone)
                for (const std::string& line :
                     {"Error 8 (" + text + ") is undone, the run goes on: the last part of viredudi version 3 has "
                                           "arrived since and passed its check; it was: " + cause + ".",
                      std::string("[1/1] viredudi: installed."),
                      "Result: " + std::string(AUTOPATCH_SYSTEM::get_error_str(AUTOPATCH_ERROR_NONE))})
                    expected.push_back(line);
            else
            {
                EXPECT_EQ(status, AUTOPATCH_ERROR_SERVER);
                for (const std::string& line : {"Result: " + text, "Cause: " + cause,
                                                "Help on this error: " +
                                                    std::string(AUTOPATCH_SYSTEM::get_error_url(AUTOPATCH_ERROR_SERVER))})
                    expected.push_back(line);
            }
            for (const std::string& line : closing_lines(cluster))
                expected.push_back(line);
            EXPECT_EQ(joined(told_lines(hx_testing::read_file(driver_root(cluster) + ".log"))), joined(expected));
        }
        EXPECT_TRUE(undone) << "the last part never came in the pass that read the 1600";
    }

    // A home below a folder named with control characters (ESC, BEL, CR, a
    // line break, and CSI as a C1 control in its UTF-8 form), or with
    // letters beyond ASCII. Every line the driver writes passes the log's
    // rule: no control character reaches the terminal, none breaks a line;
    // a path is shown in the letters the disk has, its UTF-8 as it stands,
    // in the cause as well (which showed "/JÃ¼rgen/", read as ISO 8859-1).
    // The lines that name the home: what stood at the lock's name (a pipe),
    // the cause (add_ons/client a link to a disk that is not there), and
    // the add-ons and downloads folders.
    TEST(DriverOutput, AHomesFolderNamesAreShownAsTheDiskHasThemUnderTheRule)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        struct CASE
        {
            const char* name;
            std::string folder;
            std::string shown;
        } const cases[] = {
            {"control characters", "esc\x1b[31m bel\x07 cr\r lf\n csi\xC2\x9B" "end", "esc?[31m bel? cr? lf? csi?end"},
            {"UTF-8 letters", "J\xC3\xBCrgen \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE6\x97\xA5\xE6\x9C\xAC",
             "J\xC3\xBCrgen \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE6\x97\xA5\xE6\x9C\xAC"},
        };
        PATCH_SERVER server(content, "");
        ASSERT_NE(server.port, 0);
        const std::string base = hx_testing::make_temp_dir("home_names");
        int run = 0;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string folder = base + "/" + c.folder;
            const std::string shown = base + "/" + c.shown;
            const std::string cluster = "named" + std::to_string(++run);
            const std::string tail = "/home/.local/share/Halvercroft/Quendale/" + cluster;
            std::filesystem::create_directories(folder + tail + "/add_ons");
            std::filesystem::create_directory_symlink(folder + "/disk/client", folder + tail + "/add_ons/client");
            ASSERT_EQ(mkfifo((folder + tail + "/" + AUTOPATCH_SYSTEM::LOCK_FILE_NAME).c_str(), 0600), 0);
            // Its output goes to this test's own data home, as in every run.
            DRIVER driver(server.port, cluster, 0, 300,
                          {"env", "-u", "XDG_DATA_HOME", "-u", "XDG_CACHE_HOME", "-u", "XDG_CONFIG_HOME", "-u",
                           "XDG_STATE_HOME", "HOME=" + folder + "/home", "LC_ALL=C.UTF-8"});
            EXPECT_EQ(driver.wait().exit_status, AUTOPATCH_ERROR_EXTRACT);
            const std::string output = hx_testing::read_file(driver_root(cluster) + ".log");

            EXPECT_EQ(first_control_character(output), std::string::npos) << output;
            for (const std::string& line :
                 {"INSTALLATION: deleted " + shown + tail + "/" + AUTOPATCH_SYSTEM::LOCK_FILE_NAME +
                      ": a pipe (FIFO) stood where the installation's lock file goes\n",
                  "\nCause: the patch run failed: the folder of the client's versions cannot be had: " + shown + tail +
                      "/add_ons/client is a link to " + shown + "/disk/client, which does not exist: ",
                  "\nAdd-ons folder: " + shown + tail + "/add_ons\n",
                  "\n" + std::string(DOWNLOADS_LINE) + shown + tail + "/temp/downloads\n"})
                EXPECT_EQ(hx_testing::count_of(output, line), 1) << line << "\nnot once in:\n" << output;
        }
    }

    // --cluster names a folder of the per-user folders. A value that is not
    // one plain name is a bad command line, refused before anything is
    // made: the driver would otherwise put its lock and its downloads
    // beside itself.
    TEST(DriverOutput, AClusterThatIsNotAPlainNameIsRefused)
    {
        hx_testing::FRESH_HOME home;
        const std::string folder = hx_testing::make_temp_dir("cluster_refused");
        const std::string program = folder + "/autopatch_run";
        std::filesystem::copy_file(AUTOPATCH_RUN_PATH, program);
        // The value as the refusal shows it: its control characters as the
        // log shows them, so that none reaches the terminal.
        const struct
        {
            const char* cluster;
            const char* shown;
        } cases[] = {
            {"../../evil", "../../evil"},
            {"..", ".."},
            {"a/b", "a/b"},
            {"a/\x1b]0;title\x07\nb", "a/?]0;title??b"},
        };
        for (const auto& [cluster, shown] : cases)
        {
            SCOPED_TRACE(shown);
            // A port nobody serves: a run that was not refused ends after
            // its attempts.
            const std::string command = "'" + program + "' --host 127.0.0.1 --port 1 --retry-ms 0 --cluster '" +
                                        cluster + "' >'" + folder + "/out' 2>'" + folder + "/err'";
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 2);
            EXPECT_NE(hx_testing::read_file(folder + "/err")
                          .find("autopatch_run: --cluster \"" + std::string(shown) + "\" is not a plain file name\n"),
                      std::string::npos)
                << hx_testing::read_file(folder + "/err");
            EXPECT_EQ(hx_testing::read_file(folder + "/out"), "");
            EXPECT_FALSE(hx_testing::path_exists(folder + "/installation.lock"));
            EXPECT_FALSE(hx_testing::path_exists(folder + "/temp"));
            EXPECT_FALSE(hx_testing::path_exists(home.home() + "/.local/share/Halvercroft"));
        }
    }

    // The driver is headless: it must not load the desktop's libraries
    // (SDL and all it brings), which cost its start several milliseconds.
    TEST(DriverOutput, LoadsNoDesktopLibraries)
    {
        HX_REQUIRE_TOOLS("ldd");
        FILE* pipe = popen("ldd '" AUTOPATCH_RUN_PATH "' 2>/dev/null", "r");
        ASSERT_NE(pipe, nullptr);
        std::string listed;
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
            listed += line;
        const int status = pclose(pipe);
        if (status != 0 || listed.empty())
            HX_SKIP_WITHOUT_FIXTURE("ldd lists no library of the driver");
        EXPECT_EQ(listed.find("libSDL2"), std::string::npos) << listed;
        EXPECT_EQ(listed.find("libX11"), std::string::npos) << listed;
    }
}
