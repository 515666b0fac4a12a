// What the headless driver prints is read by a person: the run in words,
// each add-on by name with its own progress, the result, and where the
// engine's files and messages are; and it loads no desktop libraries.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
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
            {"a corrupt archive",
             R"({"faults": [{"kind": "bad_archive_crc"}], "validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]}})",
             AUTOPATCH_ERROR_CORRUPT_DOWNLOAD,
             {"1 add-on to download", "viredudi", "The downloaded file appears to be corrupt.",
              "kbarticleid=80", "Add-ons folder: ", DOWNLOADS_LINE}},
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

            size_t at = 0;
            for (const std::string& words : c.said)
            {
                const size_t found = log.find(words, at);
                EXPECT_NE(found, std::string::npos) << "\"" << words << "\" not found in order in:\n" << log;
                if (found != std::string::npos)
                    at = found + words.size();
            }
            EXPECT_NE(log.find(driver_add_ons(cluster)), std::string::npos) << log;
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

    // The driver is headless: it must not load the desktop's libraries
    // (SDL and all it brings), which cost its start several milliseconds.
    TEST(DriverOutput, LoadsNoDesktopLibraries)
    {
        FILE* pipe = popen("ldd '" AUTOPATCH_RUN_PATH "' 2>/dev/null", "r");
        ASSERT_NE(pipe, nullptr);
        std::string listed;
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
            listed += line;
        const int status = pclose(pipe);
        if (status != 0 || listed.empty())
            GTEST_SKIP() << "ldd is not available";
        EXPECT_EQ(listed.find("libSDL2"), std::string::npos) << listed;
        EXPECT_EQ(listed.find("libX11"), std::string::npos) << listed;
    }
}
