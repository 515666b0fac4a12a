// The driver program with something that is no file where it opens one at
// start-up (a pipe left by another program's crash, a disk repair or a
// mistaken copy; a device node): the record file, its staging copy, a
// client's, a skin's or a component's settings file. Opening a pipe waited
// for a writer for good, and the run stood still past its own time-out.
// Now the item is refused and named on the console, and counts as a file
// that is not there: the record is made again, the add-on fetched again.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using namespace autopatch_test;
    namespace fs = std::filesystem;

    // A whole run takes a second or two; the driver's own limit ends a run
    // that waits on the network, the test's own (longer) one a driver that
    // is held where its own limit cannot reach it.
    constexpr uint32_t DRIVER_LIMIT_S = 120;
    constexpr int WAIT_LIMIT_S = 240;

    struct BOUNDED_RESULT
    {
        DRIVER_RESULT run;
        bool killed = false;  // still running at the test's limit
    };

    BOUNDED_RESULT wait_at_most(DRIVER& driver, int limit_s)
    {
        BOUNDED_RESULT result;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
        while (!driver.ended(result.run))
        {
            if (std::chrono::steady_clock::now() > end)
            {
                result.killed = true;
                result.run = driver.kill_now();
                break;
            }
            usleep(2000);
        }
        return result;
    }

    TEST(NotAFileAtStartUp, IsRefusedNamedAndCountsAsMissing)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);

        // One whole install, copied for each case that needs one.
        const std::string installed = "not_a_file_installed";
        {
            DRIVER driver(server.port, installed, 0, DRIVER_LIMIT_S);
            const BOUNDED_RESULT result = wait_at_most(driver, WAIT_LIMIT_S);
            ASSERT_EQ(result.run.exit_status, 0) << hx_testing::read_file(driver_root(installed) + ".log");
        }
        const char* const markers[] = {"client/app_7/autopatch.cfg", "skins/viredudi/skin.cfg",
                                       "match3d/anims/defaults.cfg", "match3d/textures/defaults.cfg"};

        enum class ITEM
        {
            PIPE,
            DEVICE,  // a character device node (a link to /dev/null without root)
        };
        struct CASE
        {
            const char* why;
            const char* item;  // below the add-ons folder
            ITEM kind;
            bool installed;  // in an installation, or in an empty add-ons folder
            bool told;       // opened, so refused on the console (the staging copy is deleted unopened)
        } const cases[] = {
            {"the record file a pipe", "add_ons.bin", ITEM::PIPE, true, true},
            {"the record file a device", "add_ons.bin", ITEM::DEVICE, true, true},
            {"the record file's staging copy a pipe", "add_ons.bin.tmp", ITEM::PIPE, false, false},
            {"a client's settings file a pipe", "client/app_7/autopatch.cfg", ITEM::PIPE, true, true},
            {"a skin's settings file a pipe", "skins/viredudi/skin.cfg", ITEM::PIPE, true, true},
            {"a component's settings file a pipe", "match3d/anims/defaults.cfg", ITEM::PIPE, true, true},
        };
        // A device node, the null device's twin, needs root; a link to one
        // is opened as the device.
        struct stat null_device{};
        ASSERT_EQ(stat("/dev/null", &null_device), 0);
        int run = 0;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            const std::string cluster = "not_a_file" + std::to_string(++run);
            const std::string add_ons = driver_add_ons(cluster);
            fs::create_directories(add_ons);
            if (c.installed)
                fs::copy(driver_add_ons(installed), add_ons, fs::copy_options::recursive);
            const std::string item = add_ons + "/" + c.item;
            fs::remove(item);
            if (c.kind == ITEM::PIPE)
                ASSERT_EQ(mkfifo(item.c_str(), 0600), 0);
            else if (geteuid() == 0)
                ASSERT_EQ(mknod(item.c_str(), S_IFCHR | 0600, null_device.st_rdev), 0);
            else
                ASSERT_EQ(symlink("/dev/null", item.c_str()), 0);

            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
            const BOUNDED_RESULT result = wait_at_most(driver, WAIT_LIMIT_S);
            const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            // One run held where it opens a file holds every other too.
            ASSERT_FALSE(result.killed) << "the run stood still\n" << log;
            EXPECT_EQ(result.run.exit_status, 0) << log;
            const std::string refused = "DISK_MANAGER: refused " + item + ": it is " +
                                        (c.kind == ITEM::PIPE ? "a pipe (FIFO)" : "a character device") +
                                        ", not a regular file\n";
            if (c.told)
            {
                EXPECT_EQ(hx_testing::count_of(log, refused), 1) << log;
            }
            // Made again, fetched again, or gone (the staging copy).
            const fs::file_status left = fs::symlink_status(item);
            if (std::string(c.item) == "add_ons.bin.tmp")
            {
                EXPECT_FALSE(fs::exists(left)) << "the staging copy's pipe stayed";
            }
            else
            {
                EXPECT_TRUE(fs::is_regular_file(left)) << c.item << " was not made again";
            }
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(add_ons + "/add_ons.bin")));
            for (const char* marker : markers)
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(add_ons + "/" + marker))) << marker;
        }
    }
}
