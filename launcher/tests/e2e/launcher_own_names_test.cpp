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

#include "testing/ordinary_user.h"
#include "testing/own_names.h"

#include <string>
#include <sys/stat.h>
#include <vector>

using namespace launcher_e2e;
using hx_testing::IN_THE_WAY;
using hx_testing::OWN_USE;

namespace
{
    using LauncherOwnNames = LAUNCHER_E2E;
}

TEST_F(LauncherOwnNames, WhatStandsAtANameTheLauncherMakesIsClearedAndTheUpdatedClientStarts)
{
    serve();
    ASSERT_NO_FATAL_FAILURE(install_with_engine());
    const std::string installed = work + "/installed_add_ons";
    fs::copy(add_ons(), installed, fs::copy_options::recursive);
    const std::string theirs = work + "/theirs";

    struct NAME
    {
        std::string item;
        OWN_USE use;
        const char* purpose;  // as the log says it
    } const names[] = {
        {config_path() + ".tmp", OWN_USE::FILE, "the settings file's staging copy"},
        {log_path(), OWN_USE::FILE, "the log file"},
        {root() + "/installation.lock", OWN_USE::FILE, "the installation's lock file"},
        {add_ons() + "/add_ons.bin.tmp", OWN_USE::FILE, "the record file's staging copy"},
        {add_ons() + "/add_ons.bin", OWN_USE::FILE, "the record file"},
        {add_ons() + "/client/.app_7.staging", OWN_USE::SCRATCH, "the unpacking folder of app version 7"},
        {add_ons() + "/client/.app_7.old", OWN_USE::SCRATCH, "the set-aside folder of app version 7"},
        {add_ons() + "/client/app_7", OWN_USE::INSTALL, "the folder of app version 7"},
    };
    const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
    for (const NAME& name : names)
    {
        for (const IN_THE_WAY kind : hx_testing::in_the_way_kinds())
        {
            SCOPED_TRACE(std::string(hx_testing::in_the_way_name(kind)) + " at " + name.item);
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
            hx_testing::plant_in_the_way(kind, name.use, name.item, theirs);

            const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
            ASSERT_FALSE(run.timed_out) << describe(run);
            EXPECT_EQ(run.status, 0) << describe(run);
            expect_client_started();
            const std::string log = hx_testing::read_regular(log_path());
            EXPECT_EQ(hx_testing::count_of(log, "going on without the installation's lock"), 0) << log;
            hx_testing::expect_installed(root(), log);
            // The settings and the log are files of their own too.
            for (const std::string& file : {config_path(), log_path()})
            {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
                EXPECT_EQ(fs::hard_link_count(file), 1u) << file;
            }
            EXPECT_TRUE(contains(hx_testing::read_regular(config_path()), "HOST_NAME\n\t127.0.0.1\n"));
            hx_testing::expect_cleared(kind, name.use, name.item, name.purpose, theirs, log, " ");
        }
    }
}

// A file that holds bytes at the folder an add-on is installed into (the
// skin's, a component's, a plain add-on's, fresh and as an update) was
// deleted by the install ("a file stood where the folder of ... goes"):
// whatever someone wrote there was lost. Now it is set aside, with its
// bytes, inside the installation, said, and the add-on is installed.
TEST_F(LauncherOwnNames, AFileAtAnAddOnsOwnFolderIsSetAsideAndTheAddOnInstalled)
{
    struct CASE
    {
        const char* installed_from;  // the content the engine installed before the start
        const char* served;          // the content the launcher meets
        const char* item;            // below the add-ons folder
        const char* purpose;         // as the log says it
        const char* installs;        // a file of the add-on, below the add-ons folder
    } const cases[] = {
        {"", "", "skins/viredudi", "the folder of viredudi version 3", "skins/viredudi/skin.cfg"},
        {"", "", "match3d/anims", "the folder of anims version 1", "match3d/anims/defaults.cfg"},
        {"", "--extra-add-ons 1", "extra1", "the folder of extra1 version 1", "extra1/defaults.cfg"},
        {"--extra-add-ons 1", "--extra-add-ons 1 --extra-version 2", "extra1", "the folder of extra1 version 2",
         "extra1/defaults.cfg"},
    };
    const std::string theirs = work + "/theirs";
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::string("a file at ") + c.item + " served " + c.served);
        fs::remove_all(add_ons());
        fs::remove_all(root() + "/installation.lock");
        fs::remove(marker);
        fs::remove_all(fs::path(log_path()).parent_path());
        serve(c.installed_from);
        ASSERT_NO_FATAL_FAILURE(install_with_engine());
        // The client is fetched again: its program is gone.
        fs::remove(add_ons() + "/client/app_7/quendale");
        serve(c.served);
        const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
        const std::string item = add_ons() + "/" + c.item;
        hx_testing::plant_in_the_way(IN_THE_WAY::FILE, OWN_USE::INSTALL, item, theirs);

        const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
        ASSERT_FALSE(run.timed_out) << describe(run);
        EXPECT_EQ(run.status, 0) << describe(run);
        expect_client_started();
        const std::string log = hx_testing::read_regular(log_path());
        hx_testing::expect_installed(root(), log);
        EXPECT_TRUE(fs::is_regular_file(add_ons() + "/" + c.installs)) << log;
        hx_testing::expect_cleared(IN_THE_WAY::FILE, OWN_USE::INSTALL, item, c.purpose, theirs, log, " ");
    }
}

// Files the player cannot open at the launcher's own names, as a run under
// sudo leaves them (another user's) or a lost mode does, met by an
// ordinary user. Before, the update ended with error 6 at every start and
// was fetched again each time (the record's staging copy), the settings
// were never saved (theirs), every start ran without a log, and a record
// that could not be read was passed over without a word. Now each goes
// and is said with its owner and mode, the record that cannot be read is
// named before the validation, and the run records, saves and logs. A lock
// of another user stays (another holder may hold it), and the start says
// whose it is. A folder the player cannot delete at the client's archive
// ended every start with error 6, the client never fetched: it is set
// aside, said, and the client fetched and started.
TEST_F(LauncherOwnNames, FilesThePlayerCannotOpenAtItsNamesAreClearedAndTheRunRecordsAndLogs)
{
    std::vector<std::string> argv;
    if (!hx_testing::ordinary_user_command(argv))
    {
        std::printf("[ note ] no user namespace can be made here: a file's mode is no obstacle to root\n");
        return;
    }
    serve();
    ASSERT_NO_FATAL_FAILURE(install_with_engine());
    // The client is fetched again: its program is gone.
    fs::remove(add_ons() + "/client/app_7/quendale");
    const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
    fs::create_directories(fs::path(log_path()).parent_path());
    struct NAME
    {
        std::string item;
        mode_t mode;
        const char* purpose;  // as the log says it
    } const names[] = {
        {log_path(), 0600, "the log file"},
        {config_path() + ".tmp", 0000, "the settings file's staging copy"},
        {add_ons() + "/add_ons.bin.tmp", 0000, "the record file's staging copy"},
        {add_ons() + "/add_ons.bin", 0000, "the record file"},
    };
    for (const NAME& name : names)
        hx_testing::plant_others_file(name.item, "theirs\n", name.mode);
    const std::string lock = root() + "/installation.lock";
    hx_testing::plant_others_file(lock, "", 0600);
    // And a folder the player cannot delete at the client's archive.
    const std::string downloads = root() + "/temp/downloads";
    fs::create_directories(downloads + "/app.tar.gz/locked");
    hx_testing::write_file(downloads + "/app.tar.gz/locked/f", "locked");
    ASSERT_EQ(chmod((downloads + "/app.tar.gz/locked").c_str(), 0), 0);

    const std::string script = work + "/script_others.txt";
    hx_testing::write_file(script, "until page download\nuntil button 4\n");
    for (const std::string& word : {program, std::string("--script"), script})
        argv.push_back(word);
    const RUN_RESULT run = run_once(argv);
    ASSERT_FALSE(run.timed_out) << describe(run);
    EXPECT_EQ(run.status, 0) << describe(run);
    expect_client_started();

    const std::string log = hx_testing::read_regular(log_path());
    for (const NAME& name : names)
    {
        EXPECT_EQ(hx_testing::count_of(log, " deleted " + name.item + ": a file " +
                                                hx_testing::others_file_words(name.mode) +
                                                ", that cannot be opened for writing stood where " + name.purpose +
                                                " goes\n"),
                  1)
            << name.item << "\n"
            << log;
    }
    const std::string unread = " refused " + add_ons() + "/add_ons.bin: it cannot be read (Permission denied)\n";
    EXPECT_EQ(hx_testing::count_of(log, unread), 1) << log;
    EXPECT_LT(log.find(unread), log.find("validation request sent")) << log;
    EXPECT_EQ(hx_testing::count_of(log, " going on without the installation's lock: cannot lock " + lock + " (a file " +
                                            hx_testing::others_file_words(0600) +
                                            ", stands there): Permission denied\n"),
              1)
        << log;
    EXPECT_EQ(fs::status(lock).permissions(), static_cast<fs::perms>(hx_testing::others_mode(0600)))
        << "another user's lock stays as it is";

    // The run recorded the update, saved the settings and logged.
    EXPECT_GT(hx_testing::read_regular(add_ons() + "/add_ons.bin").size(), 13u) << "not the empty record";
    for (const std::string& file : {add_ons() + "/add_ons.bin", log_path()})
        EXPECT_EQ(fs::hard_link_count(file), 1u) << file;
    EXPECT_FALSE(fs::exists(fs::symlink_status(add_ons() + "/add_ons.bin.tmp")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(config_path() + ".tmp")));
    EXPECT_TRUE(contains(hx_testing::read_regular(config_path()), "HOST_NAME\n\t127.0.0.1\n"));
    EXPECT_TRUE(contains(log, " launcher started ")) << log;
    EXPECT_EQ(hx_testing::count_of(log, "see the lines before"), 0) << log;
    // Set aside by the start's clean-up, in the one line said of it.
    EXPECT_EQ(hx_testing::count_of(log, " the folder app.tar.gz could not be deleted from the downloads folder " +
                                            downloads + ": Permission denied; set aside as " + downloads +
                                            "/app.tar.gz.leftover, which each start tries again to delete\n"),
              1)
        << log;
    EXPECT_EQ(hx_testing::count_of(log, "app.tar.gz "), 1) << log;
    chmod((downloads + "/app.tar.gz.leftover/locked").c_str(), 0700);
}

// The client kept on a person's disk (a link at "add_ons/client"), or in
// the installation's own "client", with the person's folders in it: names
// with and without "_", numbers above and below the client's, folders and
// links at versions' names. The engine's start-up deleted every folder with
// a "_" but the two that sorted last, without a line: "holiday_2019" and
// "work_files" at the first start, the installed "app_7" at the second
// ("holiday_2020" and "holiday_2021" sort above it), and the third fetched
// the client again. Later a person's "app_1" went as an older version, a
// link "app_60" counted as the newest, and a person's "app_8" was replaced
// whole by the update to 8. Now only the versions the install wrote count:
// the oldest of three is deleted and said, the update sets the person's
// "app_8" aside, the start after it deletes "app_5", the person's folders
// and links stay with their files, and each start starts the newest
// version the install wrote.
TEST_F(LauncherOwnNames, APersonsFoldersAndLinksAtVersionNamesStayOverAnUpdate)
{
    serve();
    ASSERT_NO_FATAL_FAILURE(install_with_engine());
    const std::string installed = work + "/installed_add_ons";
    fs::copy(add_ons(), installed, fs::copy_options::recursive);
    const std::string linked_to = work + "/linked";
    for (const bool linked : {false, true})
    {
        SCOPED_TRACE(linked ? "behind a link at add_ons/client" : "in the installation's own client");
        stop_server();
        ASSERT_NO_FATAL_FAILURE(serve());
        const std::string program = install(HX_LAUNCHER_PROGRAM, "127.0.0.1", 1);
        fs::remove_all(add_ons());
        fs::copy(installed, add_ons(), fs::copy_options::recursive);
        std::string client = add_ons() + "/client";
        if (linked)
        {
            const std::string disk = work + "/disk/client";
            fs::remove_all(disk);
            fs::create_directories(work + "/disk");
            fs::rename(client, disk);
            fs::create_directory_symlink(disk, client);
            client = disk;
        }
        fs::remove_all(linked_to);
        hx_testing::plant_persons_client_folders(client, linked_to);

        struct START
        {
            const char* what;
            bool update;
            const char* started;
            std::vector<int> installed, gone, deleted_now;
        } const starts[] = {
            {"a start", false, "app_7", {5, 7}, {3}, {3}},
            {"the update to 8", true, "app_8", {5, 7, 8}, {3}, {}},
            {"the start after it", false, "app_8", {7, 8}, {3, 5}, {5}},
        };
        for (const START& start : starts)
        {
            SCOPED_TRACE(start.what);
            if (start.update)
            {
                stop_server();
                ASSERT_NO_FATAL_FAILURE(serve("--app-version 8"));
                write_config("127.0.0.1", 1);
                // A link of the person's at the name of the version being
                // installed: removed by the install, what it names kept.
                hx_testing::plant_persons_folder(linked_to + "/their_app_8");
                fs::create_directory_symlink(linked_to + "/their_app_8", client + "/app_8");
            }
            const int fetched = client_archive_requests();
            fs::remove(marker);
            fs::remove(log_path());
            const RUN_RESULT run = run_once({program});
            ASSERT_EQ(run.status, 0) << describe(run);
            expect_client_started(start.started);
            const std::string log = run_log();
            hx_testing::expect_persons_client_folders_kept(client, linked_to, log, " ", start.installed, start.gone,
                                                           start.deleted_now, 0, start.update ? 1 : 0);
            // One line for the link, saying what was done to it: the
            // start's clean-up, which met it first, leaves it to the install.
            EXPECT_EQ(hx_testing::read_regular(linked_to + "/their_app_8/mine.txt"),
                      std::string(start.started) == "app_8" ? "their_app_8" : "")
                << log;
            EXPECT_EQ(hx_testing::count_of(log, client + "/app_8 is "), 0) << log;
            EXPECT_EQ(hx_testing::count_of(log, " deleted " + client + "/app_8: a link to " + linked_to +
                                                    "/their_app_8 stood where the folder of app version 8 goes\n"),
                      start.update ? 1 : 0)
                << log;
            EXPECT_EQ(fs::is_symlink(add_ons() + "/client"), linked);
            EXPECT_EQ(client_archive_requests(), fetched + (start.update ? 1 : 0)) << log;
        }
    }
}
