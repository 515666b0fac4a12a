// The launcher with something in the way of a name it makes for itself:
// its settings file's staging copy, its log, the installation's lock, the
// record file and its staging copy, the client's unpacking and set-aside
// folders and its version folder. A link at a staging copy had the
// settings or the record written into the file it named, outside the
// installation; the others failed every start from then on (a save that
// never worked, a start without the lock, an update ending with error 6
// and the old client started). Now what stands there is cleared and said
// in the log, a folder at a file's name is moved aside with what it holds,
// and the client starts updated.
#include "launcher/tests/e2e/e2e_fixture.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace launcher_e2e;

namespace
{
    using LauncherOwnNames = LAUNCHER_E2E;

    // A file's bytes; "" for anything else, which a failed run may leave
    // (a pipe would hold the reading test).
    std::string read_regular(const std::string& path)
    {
        return fs::is_regular_file(fs::symlink_status(path)) ? read_or_empty(path) : std::string();
    }

    enum class KIND
    {
        FILE,    // a regular file (mode 000 at the version folder's name)
        PIPE,
        FOLDER,  // a folder with a file in it
        LINK,    // a link to a file outside the installation
    };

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
}

TEST_F(LauncherOwnNames, WhatStandsAtANameTheLauncherMakesIsClearedAndTheUpdatedClientStarts)
{
    serve();
    {
        CHILD& engine = start({AUTOPATCH_RUN_PATH, "--host", "127.0.0.1", "--port", std::to_string(port),
                               "--cluster", CLUSTER, "--timeout-s", std::to_string(RUN_LIMIT_S)});
        const RUN_RESULT run = engine.wait();
        ASSERT_EQ(run.status, 0) << describe(run);
    }
    const std::string installed = work + "/installed_add_ons";
    fs::copy(add_ons(), installed, fs::copy_options::recursive);
    const std::string theirs = work + "/theirs";

    enum class USE
    {
        FILE,     // a file is made there: a folder is moved aside
        SCRATCH,  // a folder is made there anew: whatever stands there is deleted
        INSTALL,  // the client's version folder: a folder there is the old install
    };
    struct NAME
    {
        std::string item;
        USE use;
        const char* purpose;  // as the log says it
    } const names[] = {
        {config_path() + ".tmp", USE::FILE, "the settings file's staging copy"},
        {log_path(), USE::FILE, "the log file"},
        {root() + "/installation.lock", USE::FILE, "the installation's lock file"},
        {add_ons() + "/add_ons.bin.tmp", USE::FILE, "the record file's staging copy"},
        {add_ons() + "/add_ons.bin", USE::FILE, "the record file"},
        {add_ons() + "/client/.app_7.staging", USE::SCRATCH, "the unpacking folder of app version 7"},
        {add_ons() + "/client/.app_7.old", USE::SCRATCH, "the set-aside folder of app version 7"},
        {add_ons() + "/client/app_7", USE::INSTALL, "the folder of app version 7"},
    };
    const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
    for (const NAME& name : names)
    {
        for (const KIND kind : {KIND::FILE, KIND::PIPE, KIND::FOLDER, KIND::LINK})
        {
            SCOPED_TRACE(std::string(kind_name(kind)) + " at " + name.item);
            // Each case alone: what an earlier one left at any of the names goes.
            for (const NAME& other : names)
                fs::remove_all(other.item + ".moved-aside");
            fs::remove_all(root() + "/installation.lock");
            fs::remove_all(config_path() + ".tmp");
            fs::remove_all(add_ons());
            fs::remove(marker);
            fs::remove_all(fs::path(log_path()).parent_path());
            fs::create_directories(fs::path(log_path()).parent_path());
            fs::copy(installed, add_ons(), fs::copy_options::recursive);
            // The client is fetched again: its program is gone.
            fs::remove(add_ons() + "/client/app_7/quendale");
            write_config("127.0.0.1", 1);
            hx_testing::write_file(theirs, "theirs");

            const std::string& item = name.item;
            fs::remove_all(item);
            switch (kind)
            {
            case KIND::FILE:
                hx_testing::write_file(item, "in the way\n");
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

            const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
            ASSERT_FALSE(run.timed_out) << describe(run);
            EXPECT_EQ(run.status, 0) << describe(run);
            expect_client_started();
            const std::string log = read_regular(log_path());
            EXPECT_EQ(hx_testing::count_of(log, "see the lines before"), 0) << log;
            EXPECT_EQ(hx_testing::count_of(log, "going on without the installation's lock"), 0) << log;
            // The update is in; the record, the lock, the settings and the
            // log are files of their own.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(add_ons() + "/client/app_7/quendale")));
            for (const std::string& file : {add_ons() + "/add_ons.bin", root() + "/installation.lock", config_path(),
                                            log_path()})
            {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
                EXPECT_EQ(fs::hard_link_count(file), 1u) << file;
            }
            EXPECT_TRUE(contains(read_regular(config_path()), "HOST_NAME\n\t127.0.0.1\n"));
            // Nothing outside the name was touched.
            EXPECT_EQ(read_regular(theirs), "theirs");
            // Nothing of the install is left beside it.
            for (const char* side : {"/client/.app_7.staging", "/client/.app_7.old"})
                EXPECT_FALSE(fs::exists(fs::symlink_status(add_ons() + side))) << side;
            const std::string aside = item + ".moved-aside";
            if (kind == KIND::FOLDER && name.use == USE::FILE)
            {
                EXPECT_EQ(read_regular(aside + "/notes"), "mine");
            }
            else
            {
                EXPECT_FALSE(fs::exists(fs::symlink_status(aside)));
            }

            // What went is said once in the log. A file at a file's name is
            // one (emptied, appended to, or replaced whole); a folder at a
            // side folder's name is what the start-up's repair deletes, and
            // at the version folder's the old install: both go as before,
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
                EXPECT_EQ(hx_testing::count_of(log, " " + said), 1) << log;
            }
            else
            {
                EXPECT_EQ(hx_testing::count_of(log, " stood where "), 0) << log;
            }
        }
    }
}
