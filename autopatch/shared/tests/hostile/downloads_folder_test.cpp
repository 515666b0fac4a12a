// The driver program with something else where its downloads folder goes (a
// file or a pipe: another program's crash, a disk repair, a mistaken copy).
// Every run used to stand still after the validation until its time-out,
// without a word; start-up now clears the entry (a file that holds anything
// is set aside), says so on the console, and makes the folder, and where it
// cannot (a read-only disk), the run
// ends at once with the extracting error and a line naming the entry and
// the system's reason.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace autopatch_test;

    const std::string SKIN_ONLY = R"({"validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]}})";
    // A run of one skin takes well under a second; the bound only ends a
    // run that stands still.
    constexpr uint32_t DRIVER_LIMIT_S = 120;

    TEST(DownloadsFolderInTheWay, AFileOrAPipeIsClearedAndTheRunInstalls)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const struct
        {
            const char* name;
            bool pipe;
            const char* said;  // what the console calls it
        } cases[] = {{"a file", false, "a file"}, {"a pipe", true, "a pipe (FIFO)"}};
        int run = 0;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string cluster = "in_the_way" + std::to_string(++run);
            const std::string downloads = driver_temp(cluster) + "/downloads";
            std::filesystem::create_directories(driver_temp(cluster));
            if (c.pipe)
                ASSERT_EQ(mkfifo(downloads.c_str(), 0600), 0);
            else
                hx_testing::write_file(downloads, "not a folder");
            PATCH_SERVER server(content, SKIN_ONLY);
            ASSERT_NE(server.port, 0);
            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            EXPECT_EQ(result.exit_status, 0) << log;
            // Something that was not the engine's is gone: the console says so.
            EXPECT_EQ(hx_testing::count_of(log, "DISK_MANAGER: " + std::string(c.pipe ? "deleted " + downloads
                                                                                      : "moved " + downloads +
                                                                                            " aside to " + downloads +
                                                                                            ".moved-aside") +
                                                    ": " + c.said + " stood where the downloads folder goes\n"),
                      1)
                << log;
            if (!c.pipe)
            {
                EXPECT_EQ(hx_testing::read_file(downloads + ".moved-aside"), "not a folder");
            }
            EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(downloads)));
            EXPECT_TRUE(hx_testing::path_exists(driver_add_ons(cluster) + "/skins/viredudi/skin.cfg")) << log;
        }
    }

    // The downloads clean-up deletes whatever no identity vouches for: a
    // link at "temp" had every start delete the files of the folder it
    // named. The link goes (said on the console), never followed, what it
    // names stays whole, and the clean-up's own lines reach the console too.
    TEST(DownloadsFolderInTheWay, ALinkAtTempIsRemovedAndWhatItNamesStays)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const std::string cluster = "temp_link";
        const std::string temp = driver_temp(cluster);
        const std::string persons = hx_testing::make_temp_dir("persons_folder");
        std::filesystem::create_directories(persons + "/downloads/sub");
        hx_testing::write_file(persons + "/downloads/person.txt", "theirs");
        hx_testing::write_file(persons + "/downloads/sub/x", "theirs too");
        std::filesystem::create_directories(driver_root(cluster));
        ASSERT_EQ(symlink(persons.c_str(), temp.c_str()), 0);

        PATCH_SERVER server(content, SKIN_ONLY);
        ASSERT_NE(server.port, 0);
        {
            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            EXPECT_EQ(result.exit_status, 0) << log;
            EXPECT_EQ(hx_testing::count_of(log, "DISK_MANAGER: deleted " + temp + ": a link to " + persons +
                                                    " stood where the installation's temporary folder goes\n"),
                      1)
                << log;
            EXPECT_EQ(hx_testing::read_file(persons + "/downloads/person.txt"), "theirs") << log;
            EXPECT_EQ(hx_testing::read_file(persons + "/downloads/sub/x"), "theirs too") << log;
            EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(temp)));
            EXPECT_TRUE(hx_testing::path_exists(driver_add_ons(cluster) + "/skins/viredudi/skin.cfg")) << log;
        }

        // A start with nothing to fetch: what is no download's in the
        // folder goes, and the console says so as the launcher's log does.
        hx_testing::write_file(temp + "/downloads/stray.txt", "stray");
        DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
        const DRIVER_RESULT result = driver.wait();
        const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
        EXPECT_EQ(result.exit_status, 0) << log;
        EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: deleted stray.txt from the downloads folder " + temp +
                                                "/downloads: no archive of a download cut short\n"),
                  1)
            << log;
        EXPECT_FALSE(hx_testing::path_exists(temp + "/downloads/stray.txt"));
    }

    TEST(DownloadsFolderInTheWay, WhereItCannotBeDeletedTheRunEndsWithTheExtractingError)
    {
        HX_REQUIRE_TOOLS("python3", "unshare");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        // The temporary folder a read-only disk that holds a pipe where the
        // downloads folder goes.
        const std::string cluster = "read_only";
        const std::string temp = driver_temp(cluster);
        const std::vector<std::string> wrapper = on_a_read_only_disk(temp, "mkfifo \"$0/downloads\"");
        if (wrapper.empty())
            HX_SKIP_WITHOUT_FIXTURE("no tmpfs can be mounted here (neither root nor a user namespace)");

        PATCH_SERVER server(content, SKIN_ONLY);
        ASSERT_NE(server.port, 0);
        DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S, wrapper);
        const DRIVER_RESULT result = driver.wait();
        const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
        EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
        EXPECT_TRUE(cause_said_once(log));
        // Said once, as the result's cause.
        const std::string why = temp + "/downloads is a pipe (FIFO), in the way of the downloads folder, and cannot "
                                       "be cleared: Read-only file system\n";
        EXPECT_EQ(hx_testing::count_of(log, why), 1) << log;
        EXPECT_EQ(hx_testing::count_of(log, "Cause: the patch run failed: " + why), 1) << log;
        EXPECT_NE(log.find("Result: Extracting the new files failed."), std::string::npos) << log;
        EXPECT_TRUE(server.events("message", 1400).empty()) << "an archive was asked for";
    }
}
