// The driver program with something in the way of a name it makes for
// itself: the record file and its staging copy, the installation's lock,
// the client's unpacking and set-aside folders, the folder each add-on is
// installed into (the client's version, the skin's, a component's, a plain
// add-on's, fresh and as an update), and the folders installs go below
// ("client", "skins", a composite's folder).
// Each failed every run from then on: a link at the staging copy had the
// record written into the file it named, outside the installation; a
// folder at the record failed every save; anything but a regular file at
// the lock left every run without it; anything but a folder at the side
// folders or where installs go, or a locked file at the version folder,
// failed every update with error 6, and the archive was fetched again at
// every run; a file at an add-on's own folder was deleted, whatever it
// held. Now what stands there is cleared (said on the console), a folder
// at a file's name is moved aside with what it holds, as is a file that
// holds anything at a folder's name or at a side folder's name (the
// install makes only folders there, with its mark), and the run installs.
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

    // The default content with a plain add-on "big" at version (a folder of
    // its own in the test's home).
    std::string content_with_big(int version)
    {
        const std::string folder = hx_testing::temp_home() + "/content_big" + std::to_string(version);
        if (!hx_testing::path_exists(folder))
        {
            const std::string command = "'" + hx_testing::python() + "' -B -S " + repository_root() + "tools/patch_server/make_content.py " +
                                        folder + " --misc big=" + std::to_string(version) + " >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0)
                return "";
        }
        return folder;
    }

    TEST(OwnNames, WhatStandsAtANameTheEngineMakesIsClearedAndTheRunInstalls)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        const std::string big1 = content_with_big(1);
        const std::string big2 = content_with_big(2);
        ASSERT_FALSE(content.empty() || big1.empty() || big2.empty());
        // The default content; "big" fresh (an installation without it);
        // "big" updated from version 1 to 2.
        enum SERVED
        {
            DEFAULT,
            BIG_FRESH,
            BIG_UPDATE
        };
        PATCH_SERVER default_server(content, "{}");
        PATCH_SERVER big1_server(big1, "{}");
        PATCH_SERVER big2_server(big2, "{}");
        ASSERT_TRUE(default_server.port != 0 && big1_server.port != 0 && big2_server.port != 0);
        const std::string installed = "own_names_installed";
        const std::string installed_big1 = "own_names_installed_big1";
        for (const auto& [cluster, port] : {std::pair{installed, default_server.port},
                                            std::pair{installed_big1, big1_server.port}})
        {
            DRIVER driver(port, cluster, 0, DRIVER_LIMIT_S);
            ASSERT_EQ(driver.wait().exit_status, 0) << hx_testing::read_file(driver_root(cluster) + ".log");
        }
        ASSERT_TRUE(fs::is_regular_file(driver_add_ons(installed_big1) + "/big/defaults.cfg"));
        const std::string outside = hx_testing::make_temp_dir("own_names_outside");
        const std::string theirs = outside + "/theirs";

        const std::vector<IN_THE_WAY> file_and_pipe = {IN_THE_WAY::FILE, IN_THE_WAY::PIPE};
        // At an add-on's own folder a folder that holds no mark of the
        // install is a person's: the rows of the client's version have it.
        const std::vector<IN_THE_WAY> no_folder = {IN_THE_WAY::FILE, IN_THE_WAY::PIPE, IN_THE_WAY::LINK};
        struct NAME
        {
            const char* item;  // below the installation's folder
            OWN_USE use;
            const char* purpose;  // as the console says it
            const char* prefix;   // of the console's line
            const char* installs;  // a file the run installs below the name (besides the client's program)
            std::vector<IN_THE_WAY> kinds = hx_testing::in_the_way_kinds();
            SERVED served = DEFAULT;
        } const names[] = {
            {"add_ons/add_ons.bin.tmp", OWN_USE::FILE, "the record file's staging copy", "AUTOPATCH_SYSTEM", nullptr},
            {"add_ons/add_ons.bin", OWN_USE::FILE, "the record file", "AUTOPATCH_SYSTEM", nullptr},
            {"installation.lock", OWN_USE::FILE, "the installation's lock file", "INSTALLATION", nullptr},
            {"add_ons/client/.app_7.staging", OWN_USE::SCRATCH, "the unpacking folder of app version 7",
             "AUTOPATCH_SYSTEM", nullptr},
            {"add_ons/client/.app_7.old", OWN_USE::SCRATCH, "the set-aside folder of app version 7",
             "AUTOPATCH_SYSTEM", nullptr},
            {"add_ons/client/app_7", OWN_USE::INSTALL, "the folder of app version 7", "AUTOPATCH_SYSTEM", nullptr},
            {"add_ons/skins/viredudi", OWN_USE::INSTALL, "the folder of viredudi version 3", "AUTOPATCH_SYSTEM",
             "skins/viredudi/skin.cfg", no_folder},
            {"add_ons/match3d/anims", OWN_USE::INSTALL, "the folder of anims version 1", "AUTOPATCH_SYSTEM",
             "match3d/anims/defaults.cfg", no_folder},
            {"add_ons/big", OWN_USE::INSTALL, "the folder of big version 1", "AUTOPATCH_SYSTEM", "big/defaults.cfg",
             no_folder, BIG_FRESH},
            {"add_ons/big", OWN_USE::INSTALL, "the folder of big version 2", "AUTOPATCH_SYSTEM", "big/defaults.cfg",
             no_folder, BIG_UPDATE},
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
                fs::copy(driver_add_ons(name.served == BIG_UPDATE ? installed_big1 : installed), root + "/add_ons",
                         fs::copy_options::recursive);
                // The client is fetched again: its program is gone.
                fs::remove(root + "/add_ons/client/app_7/quendale");
                const std::string item = root + "/" + name.item;
                hx_testing::plant_in_the_way(kind, name.use, item, theirs);

                const uint16_t port = name.served == DEFAULT     ? default_server.port
                                      : name.served == BIG_FRESH ? big1_server.port
                                                                 : big2_server.port;
                DRIVER driver(port, cluster, 0, DRIVER_LIMIT_S);
                const DRIVER_RESULT result = driver.wait();
                const std::string log = hx_testing::read_regular(root + ".log");
                EXPECT_EQ(result.exit_status, 0) << log;
                hx_testing::expect_installed(root, log);
                if (name.installs)
                {
                    EXPECT_TRUE(fs::is_regular_file(root + "/add_ons/" + name.installs)) << log;
                }
                // A person's folder at an add-on's own folder, and whatever
                // a person put at a scratch name, is set aside (or, holding
                // nothing, deleted) by the install, which says it on its
                // own line.
                const bool persons =
                    (kind == IN_THE_WAY::FOLDER && name.use == OWN_USE::INSTALL) || name.use == OWN_USE::SCRATCH;
                hx_testing::expect_cleared(kind, name.use, item, name.purpose, theirs, log,
                                           std::string(persons ? "AUTOPATCH_SYSTEM" : name.prefix) + ": ");
            }
        }
    }
}
