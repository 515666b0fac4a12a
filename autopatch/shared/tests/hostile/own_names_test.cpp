// The driver program with something in the way of a name it makes for
// itself: the record file and its staging copy, the installation's lock,
// the client's unpacking and set-aside folders and its version folder, and
// the folders installs go below ("client", "skins", a composite's folder).
// Each failed every run from then on: a link at the staging copy had the
// record written into the file it named, outside the installation; a
// folder at the record failed every save; anything but a regular file at
// the lock left every run without it; anything but a folder at the side
// folders or where installs go, or a locked file at the version folder,
// failed every update with error 6, and the archive was fetched again at
// every run. Now what stands there is cleared (said on the console), a
// folder at a file's name is moved aside with what it holds, a folder left
// at a side folder's name is deleted by the start-up's repair (said too),
// and the run installs.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "testing/own_names.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
    using namespace autopatch_test;
    using hx_testing::IN_THE_WAY;
    using hx_testing::OWN_USE;
    namespace fs = std::filesystem;

    constexpr uint32_t DRIVER_LIMIT_S = 120;

    TEST(OwnNames, WhatStandsAtANameTheEngineMakesIsClearedAndTheRunInstalls)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        const std::string installed = "own_names_installed";
        {
            DRIVER driver(server.port, installed, 0, DRIVER_LIMIT_S);
            ASSERT_EQ(driver.wait().exit_status, 0) << hx_testing::read_file(driver_root(installed) + ".log");
        }
        const std::string outside = hx_testing::make_temp_dir("own_names_outside");
        const std::string theirs = outside + "/theirs";

        const std::vector<IN_THE_WAY> file_and_pipe = {IN_THE_WAY::FILE, IN_THE_WAY::PIPE};
        struct NAME
        {
            const char* item;  // below the installation's folder
            OWN_USE use;
            const char* purpose;  // as the console says it
            const char* prefix;   // of the console's line
            const char* installs;  // a file the run installs below the name (besides the client's program)
            std::vector<IN_THE_WAY> kinds = hx_testing::in_the_way_kinds();
        } const names[] = {
            {"add_ons/add_ons.bin.tmp", OWN_USE::FILE, "the record file's staging copy", "DISK_MANAGER", nullptr},
            {"add_ons/add_ons.bin", OWN_USE::FILE, "the record file", "DISK_MANAGER", nullptr},
            {"installation.lock", OWN_USE::FILE, "the installation's lock file", "INSTALLATION", nullptr},
            {"add_ons/client/.app_7.staging", OWN_USE::SCRATCH, "the unpacking folder of app version 7", "DISK_MANAGER",
             nullptr},
            {"add_ons/client/.app_7.old", OWN_USE::SCRATCH, "the set-aside folder of app version 7", "DISK_MANAGER",
             nullptr},
            {"add_ons/client/app_7", OWN_USE::INSTALL, "the folder of app version 7", "DISK_MANAGER", nullptr},
            {"add_ons/client", OWN_USE::LAYOUT, "the folder of the client's versions", "DISK_MANAGER", nullptr,
             file_and_pipe},
            {"add_ons/skins", OWN_USE::LAYOUT, "the folder of the skins", "DISK_MANAGER", "skins/viredudi/skin.cfg",
             file_and_pipe},
            {"add_ons/match3d", OWN_USE::LAYOUT, "the folder of the components of match3d", "DISK_MANAGER",
             "match3d/anims/defaults.cfg", file_and_pipe},
        };
        int run = 0;
        for (const NAME& name : names)
        {
            for (const IN_THE_WAY kind : name.kinds)
            {
                SCOPED_TRACE(std::string(hx_testing::in_the_way_name(kind)) + " at " + name.item);
                const std::string cluster = "own_names" + std::to_string(++run);
                const std::string root = driver_root(cluster);
                fs::create_directories(root);
                fs::copy(driver_add_ons(installed), root + "/add_ons", fs::copy_options::recursive);
                // The client is fetched again: its program is gone.
                fs::remove(root + "/add_ons/client/app_7/quendale");
                const std::string item = root + "/" + name.item;
                hx_testing::plant_in_the_way(kind, name.use, item, theirs);

                DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
                const DRIVER_RESULT result = driver.wait();
                const std::string log = hx_testing::read_regular(root + ".log");
                EXPECT_EQ(result.exit_status, 0) << log;
                hx_testing::expect_installed(root, log);
                if (name.installs)
                {
                    EXPECT_TRUE(fs::is_regular_file(root + "/add_ons/" + name.installs)) << log;
                }
                hx_testing::expect_cleared(kind, name.use, item, name.purpose, theirs, log,
                                           std::string(name.prefix) + ": ");
            }
        }
    }
}
