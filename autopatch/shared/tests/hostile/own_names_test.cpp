// The driver program with something in the way of a name it makes for
// itself: the record file and its staging copy, the installation's lock,
// the client's unpacking and set-aside folders and its version folder.
// Each failed every run from then on: a link at the staging copy had the
// record written into the file it named, outside the installation; a
// folder at the record failed every save; anything but a regular file at
// the lock left every run without it; anything but a folder at the side
// folders, or a locked file at the version folder, failed every update with
// error 6. Now what stands there is cleared (said on the console), a folder
// at a file's name is moved aside with what it holds, and the run installs.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using namespace autopatch_test;
    namespace fs = std::filesystem;

    constexpr uint32_t DRIVER_LIMIT_S = 120;

    enum class KIND
    {
        FILE,    // a regular file (mode 000 at the version folder's name)
        PIPE,
        FOLDER,  // a folder with a file in it
        LINK,    // a link to a file outside the installation
    };

    std::string read_or_empty(const std::string& path)
    {
        return hx_testing::path_exists(path) ? hx_testing::read_file(path) : std::string();
    }

    const char* kind_name(KIND kind)
    {
        switch (kind)
        {
        case KIND::FILE:
            return "a file";
        case KIND::PIPE:
            return "a pipe";
        case KIND::FOLDER:
            return "a folder with a file in it";
        case KIND::LINK:
            return "a link";
        }
        return "";
    }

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

        enum class USE
        {
            FILE,     // a file is made there: a folder is moved aside
            SCRATCH,  // a folder is made there anew: whatever stands there is deleted
            INSTALL,  // the client's version folder: a folder there is the old install
        };
        struct NAME
        {
            const char* item;  // below the installation's folder
            USE use;
            const char* purpose;  // as the console says it
            const char* prefix;   // of the console's line
        } const names[] = {
            {"add_ons/add_ons.bin.tmp", USE::FILE, "the record file's staging copy", "DISK_MANAGER"},
            {"add_ons/add_ons.bin", USE::FILE, "the record file", "DISK_MANAGER"},
            {"installation.lock", USE::FILE, "the installation's lock file", "INSTALLATION"},
            {"add_ons/client/.app_7.staging", USE::SCRATCH, "the unpacking folder of app version 7", "DISK_MANAGER"},
            {"add_ons/client/.app_7.old", USE::SCRATCH, "the set-aside folder of app version 7", "DISK_MANAGER"},
            {"add_ons/client/app_7", USE::INSTALL, "the folder of app version 7", "DISK_MANAGER"},
        };
        int run = 0;
        for (const NAME& name : names)
        {
            for (const KIND kind : {KIND::FILE, KIND::PIPE, KIND::FOLDER, KIND::LINK})
            {
                SCOPED_TRACE(std::string(kind_name(kind)) + " at " + name.item);
                const std::string cluster = "own_names" + std::to_string(++run);
                const std::string root = driver_root(cluster);
                fs::create_directories(root);
                fs::copy(driver_add_ons(installed), root + "/add_ons", fs::copy_options::recursive);
                // The client is fetched again: its program is gone.
                fs::remove(root + "/add_ons/client/app_7/quendale");
                hx_testing::write_file(theirs, "theirs");

                const std::string item = root + "/" + name.item;
                fs::remove_all(item);
                switch (kind)
                {
                case KIND::FILE:
                    hx_testing::write_file(item, "in the way");
                    if (name.use == USE::INSTALL)
                    {
                        ASSERT_EQ(chmod(item.c_str(), 0), 0);
                    }
                    break;
                case KIND::PIPE:
                    ASSERT_EQ(mkfifo(item.c_str(), 0600), 0);
                    break;
                case KIND::FOLDER:
                    fs::create_directories(item);
                    hx_testing::write_file(item + "/notes", "mine");
                    break;
                case KIND::LINK:
                    ASSERT_EQ(symlink(theirs.c_str(), item.c_str()), 0);
                    break;
                }

                DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
                const DRIVER_RESULT result = driver.wait();
                const std::string log = read_or_empty(root + ".log");
                EXPECT_EQ(result.exit_status, 0) << log;
                EXPECT_EQ(hx_testing::count_of(log, "see the lines before"), 0) << log;
                // The update is in, and the record and the lock are files.
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root + "/add_ons/client/app_7/quendale"))) << log;
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root + "/add_ons/add_ons.bin")));
                EXPECT_EQ(fs::hard_link_count(root + "/add_ons/add_ons.bin"), 1u);
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root + "/installation.lock")));
                // Nothing outside the name was touched.
                EXPECT_EQ(read_or_empty(theirs), "theirs");
                // Nothing of the install is left beside it.
                for (const char* side : {"/add_ons/client/.app_7.staging", "/add_ons/client/.app_7.old"})
                    EXPECT_FALSE(fs::exists(fs::symlink_status(root + side))) << side;
                const std::string aside = item + ".moved-aside";
                if (kind == KIND::FOLDER && name.use == USE::FILE)
                {
                    EXPECT_EQ(read_or_empty(aside + "/notes"), "mine");
                }
                else
                {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(aside)));
                }

                // What went is said once. A file at a file's name is one
                // (emptied, or replaced whole); a folder at a side folder's
                // name is what the start-up's repair deletes, and at the
                // version folder's the old install: both go as before,
                // unsaid.
                const std::string where = " stood where " + std::string(name.purpose) + " goes\n";
                std::string said;
                if (kind == KIND::PIPE)
                    said = "deleted " + item + ": a pipe (FIFO)" + where;
                else if (kind == KIND::LINK)
                    said = "deleted " + item + ": a link to " + theirs + where;
                else if (kind == KIND::FILE && name.use != USE::FILE)
                    said = "deleted " + item + ": a file" + where;
                else if (kind == KIND::FOLDER && name.use == USE::FILE)
                    said = "moved " + item + " aside to " + aside + ": a folder holding 1 item" + where;
                if (!said.empty())
                {
                    EXPECT_EQ(hx_testing::count_of(log, std::string(name.prefix) + ": " + said), 1) << log;
                }
                else
                {
                    EXPECT_EQ(hx_testing::count_of(log, " stood where "), 0) << log;
                }
            }
        }
    }
}
