// What the headless driver prints is read by a person: the run in words,
// each add-on by name with its own progress, the result, and where the
// engine's files and messages are; and it loads no desktop libraries.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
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
    // characters (here the start of a colour sequence) reaches it.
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
            {"C.UTF-8", "Ligue \xC3\x89lite ?[1m (viredudi)"},
            {"C", "Ligue ?lite ?[1m (viredudi)"},
        };
        int run = 0;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.locale);
            const std::string cluster = "titles" + std::to_string(++run);
            PATCH_SERVER server(content, R"({"validation": {"records": [{"path": "viredudi", "type": "skin",
                                             "version": 3, "title": "Ligue \u00c9lite \u001b[1m"}]}})");
            ASSERT_NE(server.port, 0);
            DRIVER driver(server.port, cluster, 0, 300, {"env", std::string("LC_ALL=") + c.locale});
            EXPECT_EQ(driver.wait().exit_status, 0);
            const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            for (const std::string& line : {"  1. " + c.shown + ", skin, version 3\n",
                                            "[1/1] " + c.shown + ": installed.\n"})
                EXPECT_NE(log.find(line), std::string::npos) << line << "\nnot in:\n" << log;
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
        for (const char* cluster : {"../../evil", "..", "a/b"})
        {
            SCOPED_TRACE(cluster);
            // A port nobody serves: a run that was not refused ends after
            // its attempts.
            const std::string command = "'" + program + "' --host 127.0.0.1 --port 1 --retry-ms 0 --cluster '" +
                                        cluster + "' >'" + folder + "/out' 2>'" + folder + "/err'";
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 2);
            EXPECT_NE(hx_testing::read_file(folder + "/err")
                          .find("autopatch_run: --cluster \"" + std::string(cluster) + "\" is not a plain file name\n"),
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
