// The driver program kept in a person's folder, with something that is no
// folder where the installation's "add_ons" or "temp" goes. Before, the
// add-ons folder was looked for up from the program's folder: a person's
// "add_ons" above it received the client, the skin, the composite and the
// record, and the start-up repair deleted its ".<name>.old" folders; and
// "temp" was made beside the program, so the downloads' clean-up deleted a
// person's "temp/downloads" at every run. Now what stands at the
// installation's name is cleared by the folder rule (said), the run
// installs inside the installation, and a link there to nothing (a disk
// that is not mounted) is said and nothing is fetched.
#include "autopatch/shared/tests/hostile/driver_fixture.h"
#include "autopatch/shared/tests/hostile/strace_fixture.h"

#include "testing/ordinary_user.h"
#include "testing/own_names.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace autopatch_test;
    namespace fs = std::filesystem;

    constexpr uint32_t DRIVER_LIMIT_S = 120;

    // A person's home with the driver kept in "games/bin", and folders of
    // their own above and beside it named as the installation's are.
    struct PERSONS_HOME
    {
        PERSONS_HOME()
        {
            home = fs::canonical(hx_testing::make_temp_dir("persons_home")).string();
            fs::create_directories(home + "/games/bin");
            program = home + "/games/bin/autopatch_run";
            fs::copy_file(AUTOPATCH_RUN_PATH, program);
            for (const char* folder : {"/add_ons/match3d", "/add_ons/.match3d.old", "/add_ons/client/.app_7.old",
                                       "/games/add_ons", "/games/bin/temp/downloads/sub"})
                fs::create_directories(home + folder);
            hx_testing::write_file(home + "/add_ons/notes.txt", "notes");
            hx_testing::write_file(home + "/add_ons/match3d/mine.txt", "mine");
            hx_testing::write_file(home + "/add_ons/.match3d.old/keep.txt", "keep");
            hx_testing::write_file(home + "/add_ons/client/.app_7.old/keep.txt", "keep");
            hx_testing::write_file(home + "/games/add_ons/notes.txt", "notes");
            hx_testing::write_file(home + "/games/bin/temp/downloads/person.txt", "theirs");
            hx_testing::write_file(home + "/games/bin/temp/downloads/sub/x", "theirs too");
            before = persons_folders();
        }
        // The person's folders named as the installation's are: everything
        // in them, with what each file holds.
        std::map<std::string, std::string> persons_folders() const
        {
            std::map<std::string, std::string> all;
            for (const std::string& folder : {home + "/add_ons", home + "/games/add_ons", home + "/games/bin/temp"})
                for (const auto& [name, what] : hx_testing::tree_snapshot(folder))
                    all[folder + name] = what;
            return all;
        }
        // Nothing the person had is changed, and nothing was added there
        // or beside the driver.
        void expect_untouched(const std::string& log) const
        {
            EXPECT_EQ(persons_folders(), before) << log;
            std::vector<std::string> beside;
            for (const auto& entry : fs::directory_iterator(home + "/games/bin"))
                beside.push_back(entry.path().filename().string());
            std::sort(beside.begin(), beside.end());
            EXPECT_EQ(beside, (std::vector<std::string>{"autopatch_run", "temp"})) << log;
        }
        std::string home, program;
        std::map<std::string, std::string> before;
    };

    // The installation as a run that installed everything leaves it.
    void expect_installed_inside(const std::string& root, const std::string& log)
    {
        for (const char* file : {"/add_ons/client/app_7/quendale", "/add_ons/skins/viredudi/skin.cfg",
                                 "/add_ons/match3d/anims/defaults.cfg", "/add_ons/add_ons.bin", "/installation.lock"})
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root + file))) << file << "\n" << log;
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(root + "/temp/downloads"))) << log;
    }

    TEST(InstallationFolders, NothingStandsInForTheAddOnsFolderAndThePersonsAboveIsNeverUsed)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const PERSONS_HOME person;
        const std::string theirs = hx_testing::make_temp_dir("theirs") + "/theirs.txt";
        hx_testing::write_file(theirs, "theirs");
        const struct
        {
            const char* why;
            std::function<void(const std::string& path)> plant;
            std::string said;  // after "DISK_MANAGER: ", "<path>" standing for the add-ons folder's
        } cases[] = {
            {"a file", [](const std::string& path) { hx_testing::write_file(path, "a note"); },
             "moved <path> aside to <path>.moved-aside: a file stood where the installation's add-ons folder goes"},
            {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
             "deleted <path>: a pipe (FIFO) stood where the installation's add-ons folder goes"},
            {"a link to a file",
             [&](const std::string& path) { ASSERT_EQ(symlink(theirs.c_str(), path.c_str()), 0); },
             "deleted <path>: a link to " + theirs + " stood where the installation's add-ons folder goes"},
        };
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        int run = 0;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.why);
            const std::string cluster = "add_ons_" + std::to_string(++run);
            const std::string root = driver_root(cluster);
            const std::string add_ons = root + "/add_ons";
            fs::create_directories(root);
            c.plant(add_ons);

            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S, {}, person.program);
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(root + ".log");
            EXPECT_EQ(result.exit_status, 0) << log;
            expect_installed_inside(root, log);
            std::string said = c.said;
            for (size_t at; (at = said.find("<path>")) != std::string::npos;)
                said.replace(at, 6, add_ons);
            EXPECT_EQ(hx_testing::count_of(log, "DISK_MANAGER: " + said + "\n"), 1) << log;
            EXPECT_NE(log.find("Add-ons folder: " + add_ons + "\n"), std::string::npos) << log;
            person.expect_untouched(log);
            EXPECT_EQ(hx_testing::read_file(theirs), "theirs");
            if (said.starts_with("moved"))
            {
                EXPECT_EQ(hx_testing::read_file(add_ons + ".moved-aside"), "a note");
            }
        }

        // A link to nothing: the game's add-ons on a disk that is not
        // mounted. Said with where it points; nothing is fetched, made or
        // found elsewhere, and the link stays for the disk's return.
        const std::string cluster = "add_ons_unmounted";
        const std::string root = driver_root(cluster);
        const std::string unmounted = person.home + "/games/disk/add_ons";
        fs::create_directories(root);
        ASSERT_EQ(symlink(unmounted.c_str(), (root + "/add_ons").c_str()), 0);
        PATCH_SERVER quiet_server(content, "{}");
        ASSERT_NE(quiet_server.port, 0);
        DRIVER driver(quiet_server.port, cluster, 0, DRIVER_LIMIT_S, {}, person.program);
        const DRIVER_RESULT result = driver.wait();
        const std::string log = hx_testing::read_file(root + ".log");
        EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
        EXPECT_TRUE(cause_said_once(log));
        const std::string why = root + "/add_ons is a link to " + unmounted +
                                ", which does not exist: the folder it leads to is not there (is its disk "
                                "mounted?), and nothing is made in its place";
        EXPECT_NE(log.find("the installation's add-ons folder cannot be had: " + why + "\n"), std::string::npos)
            << log;
        EXPECT_NE(log.find("Result: Extracting the new files failed."), std::string::npos) << log;
        EXPECT_TRUE(quiet_server.events("message", 1400).empty()) << "an archive was asked for";
        EXPECT_TRUE(fs::is_symlink(root + "/add_ons"));
        EXPECT_FALSE(fs::exists(person.home + "/games/disk"));
        person.expect_untouched(log);
    }

    TEST(InstallationFolders, TheDownloadsAndTheLockStayInsideTheInstallation)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const PERSONS_HOME person;
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        const struct
        {
            const char* why;
            bool pipe;
        } cases[] = {{"a file", false}, {"a pipe", true}};
        int run = 0;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.why);
            const std::string cluster = "temp_" + std::to_string(++run);
            const std::string root = driver_root(cluster);
            const std::string temp = root + "/temp";
            fs::create_directories(root);
            if (c.pipe)
                ASSERT_EQ(mkfifo(temp.c_str(), 0600), 0);
            else
                hx_testing::write_file(temp, "a note");

            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S, {}, person.program);
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(root + ".log");
            EXPECT_EQ(result.exit_status, 0) << log;
            expect_installed_inside(root, log);
            EXPECT_EQ(hx_testing::count_of(log, "DISK_MANAGER: " +
                                                    (c.pipe ? "deleted " + temp + ": a pipe (FIFO)"
                                                            : "moved " + temp + " aside to " + temp +
                                                                  ".moved-aside: a file") +
                                                    " stood where the installation's temporary folder goes\n"),
                      1)
                << log;
            EXPECT_NE(log.find("Downloads folder (a download cut short resumes from here at the next start): " +
                               temp + "/downloads\n"),
                      std::string::npos)
                << log;
            if (!c.pipe)
            {
                EXPECT_EQ(hx_testing::read_file(temp + ".moved-aside"), "a note");
            }
            person.expect_untouched(log);
        }
    }

    // No "temp" can be had inside the installation (a read-only disk with
    // a file at its name): the run says why and fetches nothing, and
    // nothing beside the program stands in for it.
    TEST(InstallationFolders, WithoutATemporaryFolderInsideTheRunSaysWhyAndFetchesNothing)
    {
        HX_REQUIRE_TOOLS("python3", "unshare");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const std::string cluster = "temp_read_only";
        const std::string root = driver_root(cluster);
        const std::vector<std::string> wrapper =
            on_a_read_only_disk(root, "mkdir \"$0/add_ons\" && printf 'a note' > \"$0/temp\"");
        if (wrapper.empty())
            HX_SKIP_WITHOUT_FIXTURE("no tmpfs can be mounted here (neither root nor a user namespace)");
        const PERSONS_HOME person;

        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S, wrapper, person.program);
        const DRIVER_RESULT result = driver.wait();
        const std::string log = hx_testing::read_file(root + ".log");
        EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
        EXPECT_TRUE(cause_said_once(log));
        const std::string why = root + "/temp is a file, in the way of the installation's temporary folder, and "
                                       "cannot be cleared: Read-only file system";
        // Said once, as the result's cause.
        EXPECT_EQ(hx_testing::count_of(log, why), 1) << log;
        EXPECT_NE(log.find("Cause: the patch run failed: the installation's temporary folder cannot be had: " + why +
                           "\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("Result: Extracting the new files failed."), std::string::npos) << log;
        EXPECT_TRUE(server.events("message", 1400).empty()) << "an archive was asked for";
        person.expect_untouched(log);
    }

    // The client's folders cannot be had, met by an ordinary user on a fresh
    // install: a file at "add_ons/client" in an add-ons folder the player
    // may not write into, or a "client" the player may not write into. The
    // install's folders were made only once the archive's first part had
    // arrived: the whole client was fetched to be thrown away (error 6),
    // its empty archive kept and fetched again at every start. Now the run
    // stops before the archive is asked for, with the cause, and leaves
    // nothing in the downloads; so does the next start.
    TEST(InstallationFolders, NothingIsFetchedWhereTheClientsFoldersCannotBeHad)
    {
        HX_REQUIRE_TOOLS("python3");
        if (geteuid() == 0)
            HX_REQUIRE_TOOLS("setpriv");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        const struct
        {
            const char* cluster;
            const char* not_writable;  // below the installation's folder, mode 555
            bool file_at_client;
            std::string cause;  // "<add_ons>" standing for the add-ons folder
        } cases[] = {
            {"client_cannot_be_cleared", "add_ons", true,
             "<add_ons>/client is a file, in the way of the folder of the client's versions, and cannot be cleared: "
             "Permission denied"},
            {"client_not_writable", "add_ons/client", false,
             "the folder <add_ons>/client, where app version 7 is installed, cannot take its install: Permission "
             "denied"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.cluster);
            const std::string root = driver_root(c.cluster);
            const std::string add_ons = root + "/add_ons";
            fs::create_directories(add_ons + (c.file_at_client ? "" : "/client"));
            if (c.file_at_client)
                hx_testing::write_file(add_ons + "/client", "a note");
            ASSERT_TRUE(hx_testing::hand_to_ordinary_user(root));
            const std::string not_writable = root + "/" + c.not_writable;
            ASSERT_EQ(chmod(not_writable.c_str(), 0555), 0);
            std::string cause = c.cause;
            cause.replace(cause.find("<add_ons>"), 9, add_ons);
            for (int start = 1; start <= 2; ++start)
            {
                SCOPED_TRACE("start " + std::to_string(start));
                fs::remove(root + ".log");
                DRIVER driver(server.port, c.cluster, 0, DRIVER_LIMIT_S, hx_testing::ordinary_user_command());
                const DRIVER_RESULT result = driver.wait();
                const std::string log = hx_testing::read_file(root + ".log");
                EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
                EXPECT_TRUE(cause_said_once(log));
                EXPECT_NE(log.find("Result: " + std::string(AUTOPATCH_SYSTEM::get_error_str(AUTOPATCH_ERROR_EXTRACT)) +
                                   "\nCause: preparing the download of app version 7 failed: " + cause + "\n"),
                          std::string::npos)
                    << log;
                EXPECT_TRUE(server.events("message", 1400).empty()) << "an archive was asked for\n" << log;
                EXPECT_TRUE(files_under(root + "/temp/downloads").empty()) << "a download was left\n" << log;
                // Said once, as the result's cause: the start-up's line of
                // the client's folder is held for the client's install,
                // which says it.
                EXPECT_EQ(hx_testing::count_of(log, cause), 1) << log;
                EXPECT_EQ(hx_testing::count_of(log, "older versions"), 0) << log;
            }
            chmod(not_writable.c_str(), 0755);
        }
    }

    // An installation the engine installed whole, copied for each case.
    std::string installed_cluster(uint16_t port)
    {
        const std::string cluster = "client_installed";
        if (!fs::exists(driver_add_ons(cluster) + "/client/app_7/quendale"))
        {
            DRIVER driver(port, cluster, 0, DRIVER_LIMIT_S);
            EXPECT_EQ(driver.wait().exit_status, 0) << hx_testing::read_file(driver_root(cluster) + ".log");
        }
        return cluster;
    }

    // A fresh installation for cluster, as installed_cluster left it; with
    // a disk, its "add_ons/<linked>" moved there and linked. The folder
    // that holds it now.
    std::string copy_installation(const std::string& installed, const std::string& cluster,
                                  const std::string& linked = "", const std::string& disk = "")
    {
        const std::string root = driver_root(cluster);
        fs::remove_all(root);
        fs::remove(root + ".log");
        fs::create_directories(root);
        fs::copy(driver_add_ons(installed), root + "/add_ons", fs::copy_options::recursive);
        if (linked.empty())
            return root + "/add_ons";
        const std::string at = root + "/add_ons/" + linked;
        fs::remove_all(disk);
        fs::create_directories(fs::path(disk).parent_path());
        fs::copy(at, disk, fs::copy_options::recursive);
        fs::remove_all(at);
        fs::create_directory_symlink(disk, at);
        return root + "/add_ons";
    }

    // The client kept on a person's disk (a link at "add_ons/client"), or
    // in the installation's own "client", with the person's folders in it:
    // names with and without "_", numbers above and below the client's,
    // and folders and links at versions' names. The start-up's clean-up
    // deleted every folder with a "_" but the two that sorted last, without
    // a line ("holiday_2021" above the installed "app_7", which went and was
    // fetched again); later, a person's "app_1" was deleted as an older
    // version, a link "app_60" counted as the newest (the real "app_5"
    // went), and a person's "app_8" was replaced whole, unsaid, by the
    // update to 8. Copies of the installed version's files (its
    // "autopatch.cfg", not its hidden mark) passed for versions: at "app_62"
    // and "app_63" they were the two newest, and every start deleted the
    // installed "app_7" and fetched it again; at "app_8" the update
    // replaced the copy whole, unsaid. Now only the versions the install
    // wrote count (its mark, or the record's version from before the
    // mark): of "app_3", "app_5" and "app_7" the oldest is deleted and
    // said; the update to 8 sets the person's copy at "app_8" aside, said;
    // the start after it deletes "app_5" and keeps the person's copy of
    // "app_8" made as "app_2" (it holds version 8's mark); the person's
    // folders, copies and links stay, each said once a start.
    TEST(InstallationFolders, OnlyTheVersionsTheInstallWroteAreTheClientsOverAnUpdate)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        const std::string content_8 = make_content("--app-version 8");
        ASSERT_FALSE(content.empty() || content_8.empty());
        PATCH_SERVER server(content, "{}");
        PATCH_SERVER server_8(content_8, "{}");
        ASSERT_NE(server.port, 0);
        ASSERT_NE(server_8.port, 0);
        const std::string installed = installed_cluster(server.port);
        const std::string persons = hx_testing::make_temp_dir("persons_disk");
        const std::string disk = persons + "/games/client";
        const std::string linked_to = persons + "/linked";
        for (const bool linked : {false, true})
        {
            SCOPED_TRACE(linked ? "behind a link at add_ons/client" : "in the installation's own client");
            const std::string cluster = linked ? "client_linked" : "client_own";
            copy_installation(installed, cluster, linked ? "client" : "", disk);
            const std::string client = linked ? disk : driver_add_ons(cluster) + "/client";
            fs::remove_all(linked_to);
            hx_testing::plant_persons_client_folders(client, linked_to);
            const size_t archives = server.events("message", 1400).size();

            struct START
            {
                const char* what;
                uint16_t port;
                std::vector<int> installed, gone, deleted_now;
                bool copy_8_as_2;  // the person copies the installed app_8 whole as app_2 first
            } const starts[] = {
                {"a start", server.port, {5, 7}, {3}, {3}, false},
                {"the update to 8", server_8.port, {5, 7, 8}, {3}, {}, false},
                {"the start after it", server_8.port, {7, 8}, {3, 5}, {5}, true},
            };
            for (const START& start : starts)
            {
                SCOPED_TRACE(start.what);
                const bool update = start.deleted_now.empty();
                // A person's copy of the installed version's files at the
                // name of the version being installed: it was replaced
                // whole, unsaid.
                if (update)
                    hx_testing::plant_persons_copy(client + "/app_7", client + "/app_8");
                if (start.copy_8_as_2)
                    fs::copy(client + "/app_8", client + "/app_2", fs::copy_options::recursive);
                fs::remove(driver_root(cluster) + ".log");
                DRIVER driver(start.port, cluster, 0, DRIVER_LIMIT_S);
                const DRIVER_RESULT result = driver.wait();
                const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
                EXPECT_EQ(result.exit_status, 0) << log;
                hx_testing::expect_persons_client_folders_kept(client, linked_to, log, "AUTOPATCH_SYSTEM: ",
                                                               start.installed, start.gone, start.deleted_now,
                                                               start.copy_8_as_2 ? 1 : 0);
                // The person's copy at "app_8" has one line, the install's,
                // that says where it went: the start's clean-up, which met
                // it first, leaves it to the install.
                EXPECT_EQ(hx_testing::count_of(log, client + "/app_8 is "), 0) << log;
                // A copy of a version the install wrote holds that
                // version's mark: at another version's name it is the
                // person's, kept whole and said, never the oldest version.
                if (start.copy_8_as_2)
                {
                    EXPECT_TRUE(fs::is_regular_file(client + "/app_2/quendale")) << log;
                    const auto items = std::distance(fs::directory_iterator(client + "/app_2"), fs::directory_iterator());
                    EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: " + client + "/app_2 is a folder holding " +
                                                            std::to_string(items) +
                                                            " items that the install did not put there as app version "
                                                            "2 (it holds the mark of app version 8: a copy of another "
                                                            "install): it is no version of the client, and is left as "
                                                            "it is\n"),
                              1)
                        << log;
                }
                EXPECT_TRUE(fs::is_regular_file(client + "/app_" + (start.port == server.port ? "7" : "8") +
                                                "/quendale"))
                    << log;
                // The person's "app_8", in the way of the update, is set
                // aside whole with a line that says where, and stays so.
                EXPECT_EQ(hx_testing::read_regular(client + "/app_8.moved-aside/mine.txt"),
                          start.port == server_8.port ? "app_8" : "")
                    << log;
                if (start.port == server_8.port)
                {
                    EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: moved " + client + "/app_8 aside to " +
                                                            client + "/app_8.moved-aside: " +
                                                            hx_testing::folder_holding(client + "/app_8.moved-aside") +
                                                            " that the install did not put there stood where the "
                                                            "folder of app version 8 goes\n"),
                              update ? 1 : 0)
                        << log;
                }
                EXPECT_EQ(fs::is_symlink(driver_add_ons(cluster) + "/client"), linked);
            }
            EXPECT_EQ(server.events("message", 1400).size(), archives) << "an archive was fetched again";
            EXPECT_EQ(server_8.events("message", 1400).size(), linked ? 2u : 1u) << "the update was fetched again";
        }
    }

    // A fresh install into a client folder that already holds a person's
    // copy of a client's files at the version's name ("app_7" copied from
    // another installation, in the installation's own "client" or on the
    // person's disk behind a link): with no record and no mark it is no
    // install, and the install sets it aside, said, where it replaced it
    // whole, unsaid. The next start finds the version installed.
    TEST(InstallationFolders, APersonsCopyOfTheClientIsSetAsideByAFreshInstall)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        const std::string installed = installed_cluster(server.port);
        const std::string disk = hx_testing::make_temp_dir("fresh_copy_disk") + "/games/client";
        for (const bool linked : {false, true})
        {
            SCOPED_TRACE(linked ? "behind a link at add_ons/client" : "in the installation's own client");
            const std::string cluster = linked ? "fresh_copy_linked" : "fresh_copy_own";
            const std::string root = driver_root(cluster);
            fs::remove_all(root);
            fs::remove(root + ".log");
            const std::string client = linked ? disk : root + "/add_ons/client";
            fs::remove_all(client);
            hx_testing::plant_persons_copy(driver_add_ons(installed) + "/client/app_7", client + "/app_7");
            if (linked)
            {
                fs::create_directories(root + "/add_ons");
                fs::create_directory_symlink(disk, root + "/add_ons/client");
            }
            size_t archives = 0;
            for (int start = 1; start <= 2; ++start)
            {
                SCOPED_TRACE("start " + std::to_string(start));
                if (start == 2)
                    archives = server.events("message", 1400).size();
                fs::remove(root + ".log");
                DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
                const DRIVER_RESULT result = driver.wait();
                const std::string log = hx_testing::read_file(root + ".log");
                EXPECT_EQ(result.exit_status, 0) << log;
                EXPECT_TRUE(fs::is_regular_file(client + "/app_7/.installed")) << log;
                EXPECT_FALSE(fs::exists(client + "/app_7/mine.txt")) << log;
                EXPECT_EQ(hx_testing::read_regular(client + "/app_7.moved-aside/mine.txt"), "app_7") << log;
                EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: moved " + client + "/app_7 aside to " + client +
                                                        "/app_7.moved-aside: " +
                                                        hx_testing::folder_holding(client + "/app_7.moved-aside") +
                                                        " that the install did not put there stood where the folder "
                                                        "of app version 7 goes\n"),
                          start == 1 ? 1 : 0)
                    << log;
                EXPECT_EQ(fs::is_symlink(root + "/add_ons/client"), linked);
            }
            EXPECT_EQ(server.events("message", 1400).size(), archives) << "fetched again by the second start";
        }
    }

    // A person's folders, a file and a link at names of the install's
    // scratch form (".<name>.staging", ".<name>.old", ".<name>.leftover")
    // in "client" and "skins", here and behind links, and in a folder of
    // the person's below "add_ons" that no record names: the start's repair
    // took each for an install's, deleted the folders with their files
    // and renamed ".photos.old" to "photos". Now only what holds the
    // install's mark, in the form the install writes there, is repaired:
    // everything else stays as it is, and a name of the install's form is
    // said once.
    TEST(InstallationFolders, APersonsDotNamedFoldersStayWhereverTheyLie)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        const std::string installed = installed_cluster(server.port);
        struct PLANTED
        {
            const char* folder;  // below add_ons
            const char* name;
            const char* said;  // what the line says it is no of, or null where the name is not the install's form
        } const planted[] = {
            {"client", ".notes.staging", nullptr},
            {"client", ".music.leftover", nullptr},
            {"client", ".photos.old", nullptr},
            {"client", ".app_8.staging", "unpacking folder of app version 8"},
            {"client", ".app_7.old", "set-aside folder of app version 7"},
            {"client", ".app_3.leftover", "leftover of app version 3"},
            {"skins", ".viredudi.old", "set-aside folder of viredudi"},
            {"skins", ".sketches.staging", "unpacking folder of sketches"},
            {"mystuff", ".draft.staging", nullptr},
            {"mystuff", ".book.old", nullptr},
        };
        for (const bool linked : {false, true})
        {
            SCOPED_TRACE(linked ? "client, skins and mystuff behind links" : "in the installation's own folders");
            const std::string cluster = linked ? "dot_named_linked" : "dot_named_own";
            const std::string disk = hx_testing::make_temp_dir("dot_named_disk");
            const std::string add_ons = copy_installation(installed, cluster);
            auto folder_of = [&](const std::string& folder) {
                return linked ? disk + "/" + folder : add_ons + "/" + folder;
            };
            for (const char* folder : {"client", "skins", "mystuff"})
            {
                if (!linked)
                    continue;
                if (fs::exists(add_ons + "/" + folder))
                    fs::rename(add_ons + "/" + folder, folder_of(folder));
                else
                    fs::create_directories(folder_of(folder));
                fs::create_directory_symlink(folder_of(folder), add_ons + "/" + folder);
            }
            for (const PLANTED& p : planted)
                hx_testing::plant_persons_folder(folder_of(p.folder) + "/" + p.name);
            // A copy of an installed version named as its swap names it,
            // and a file and a link at the install's scratch names.
            fs::copy(folder_of("client") + "/app_7", folder_of("client") + "/.app_9.old",
                     fs::copy_options::recursive);
            hx_testing::write_file(folder_of("client") + "/.app_9.old/mine.txt", "copy");
            hx_testing::write_file(folder_of("skins") + "/.viredudi.staging", "a file of mine");
            fs::create_directory_symlink(folder_of("mystuff"), folder_of("skins") + "/.linked.leftover");
            const std::map<std::string, std::string> before = hx_testing::tree_snapshot(linked ? disk : add_ons);
            const size_t archives = server.events("message", 1400).size();

            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            EXPECT_EQ(result.exit_status, 0) << log;
            for (const PLANTED& p : planted)
            {
                const std::string at = folder_of(p.folder) + "/" + p.name;
                EXPECT_EQ(hx_testing::count_of(log, at),
                          p.said ? 1 : 0)
                    << at << "\n" << log;
                if (p.said)
                {
                    EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: " + at + " is a folder holding 1 item (it "
                                                        "holds no mark of the install): it is no " +
                                                            p.said + ", and is left as it is\n"),
                              1)
                        << log;
                }
            }
            const std::string copy = folder_of("client") + "/.app_9.old";
            EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: " + copy + " is " + hx_testing::folder_holding(copy) +
                                                    " (it holds the mark of app version 7: a copy of another "
                                                    "install): it is no set-aside folder of app "
                                                    "version 9, and is left as it is\n"),
                      1)
                << log;
            // Nothing in the installation's folders or on the disk changed.
            EXPECT_EQ(hx_testing::tree_snapshot(linked ? disk : add_ons), before) << log;
            EXPECT_EQ(server.events("message", 1400).size(), archives) << "an archive was fetched\n" << log;
        }
    }

    // A link to nothing at "add_ons/client" or "add_ons/skins" on an
    // installed home: the folder on a disk that is not mounted. It was
    // deleted, and the whole client fetched again into the installation,
    // giving up the player's set-up. Now the run ends with error 6 and the
    // cause that says so, the link and the records are kept, nothing is
    // fetched; with the disk back, the next run uses it as it was.
    TEST(InstallationFolders, ALinkToNothingAtTheClientOrTheSkinsIsADiskNotMounted)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        const std::string installed = installed_cluster(server.port);
        for (const hx_testing::GAME_DATA_FOLDER& c : hx_testing::game_data_folders())
        {
            SCOPED_TRACE(std::string("a link to nothing at add_ons/") + c.folder);
            const std::string cluster = std::string("unmounted_") + c.folder;
            const std::string disk = hx_testing::make_temp_dir("unmounted_disk") + "/games/" + c.folder;
            const std::string add_ons = copy_installation(installed, cluster, c.folder, disk);
            const std::string link = add_ons + "/" + c.folder;
            const std::string records = hx_testing::read_file(add_ons + "/add_ons.bin");
            // The disk goes away.
            fs::rename(fs::path(disk).parent_path(), fs::path(disk).parent_path().string() + ".away");
            const size_t archives = server.events("message", 1400).size();

            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
            const DRIVER_RESULT result = driver.wait();
            std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
            EXPECT_TRUE(cause_said_once(log));
            const std::string why = hx_testing::not_mounted_words(link, disk);
            // Said once: the console's result, the code's text whole and
            // beside it the cause in the log's words.
            EXPECT_EQ(hx_testing::count_of(log, why), 1) << log;
            EXPECT_NE(log.find("Result: " + std::string(AUTOPATCH_SYSTEM::get_error_str(AUTOPATCH_ERROR_EXTRACT)) +
                               "\nCause: the patch run failed: " + c.purpose + " cannot be had: " + why + "\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(server.events("message", 1400).size(), archives) << "an archive was asked for";
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_FALSE(fs::exists(fs::path(disk).parent_path())) << "something was made on the way to the disk";
            EXPECT_EQ(hx_testing::read_file(add_ons + "/add_ons.bin"), records) << "the records changed";

            // The disk is back.
            fs::rename(fs::path(disk).parent_path().string() + ".away", fs::path(disk).parent_path());
            fs::remove(driver_root(cluster) + ".log");
            DRIVER again(server.port, cluster, 0, DRIVER_LIMIT_S);
            const DRIVER_RESULT second = again.wait();
            log = hx_testing::read_file(driver_root(cluster) + ".log");
            EXPECT_EQ(second.exit_status, 0) << log;
            EXPECT_EQ(log.find("cannot be had"), std::string::npos) << log;
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_TRUE(fs::is_regular_file(disk + "/" + c.file)) << log;
            EXPECT_EQ(server.events("message", 1400).size(), archives) << "an archive was fetched again";
        }
    }

    // A swap cut short: the installed folder set aside as ".<name>.old"
    // and the process gone before the new one took its place, with a file
    // of the player's inside. In the installation's own "client" the start
    // put it back; behind a link ("client" or "skins" on another disk) the
    // repair passed the folder by, and the next install deleted the set-
    // aside folder, the player's file with it, and fetched the add-on
    // again. Now the repair enters each folder by its own rule: the folder
    // comes back wherever it lies, said, and nothing is fetched.
    TEST(InstallationFolders, ASwapCutShortComesBackWhereverTheFolderLies)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        const std::string installed = installed_cluster(server.port);
        struct CASE
        {
            const char* folder;  // below add_ons
            const char* name;    // the installed folder in it
            bool linked;
        } const cases[] = {
            {"client", "app_7", false},
            {"client", "app_7", true},
            {"skins", "viredudi", true},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(std::string(c.folder) + "/" + c.name + (c.linked ? " behind a link" : ""));
            const std::string cluster = std::string("cut_short_") + c.folder + (c.linked ? "_linked" : "");
            const std::string disk = hx_testing::make_temp_dir("cut_short_disk") + "/games/" + c.folder;
            const std::string add_ons = copy_installation(installed, cluster, c.linked ? c.folder : "", disk);
            const std::string folder = c.linked ? disk : add_ons + "/" + c.folder;
            const std::string at = folder + "/" + c.name;
            const std::string aside = folder + "/." + c.name + ".old";
            hx_testing::write_file(at + "/mine.txt", "the player's");
            fs::rename(at, aside);
            const size_t archives = server.events("message", 1400).size();

            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            EXPECT_EQ(result.exit_status, 0) << log;
            EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: put " + aside + " back as " + at +
                                                    ": the install that set it aside was cut short\n"),
                      1)
                << log;
            EXPECT_EQ(hx_testing::read_regular(at + "/mine.txt"), "the player's") << log;
            EXPECT_FALSE(fs::exists(fs::symlink_status(aside))) << log;
            EXPECT_EQ(server.events("message", 1400).size(), archives) << "an archive was fetched again\n" << log;
            EXPECT_EQ(fs::is_symlink(add_ons + "/" + c.folder), c.linked);
        }
    }

    // What an install cut short left that the player may not delete whole
    // (a folder of mode 000 inside it, as a crash of a client run under
    // another user's rights may leave): the start passed over it without a
    // line and said all was well, and every update of that add-on then
    // ended with error 6 on it. Now the start says it with why, sets it
    // aside under a leftover name, and the update goes on; each later start
    // tries again to delete it and says why it cannot. So for a folder in
    // the downloads that cannot be deleted: it was said as deleted, and at
    // the update's own archive name it ended every start with error 6 ("Is
    // a directory"), the client held at its old version; and for an older
    // version of the client, whose rest would have passed for a person's
    // folder once the deletion had taken its marker file. As an ordinary
    // user: modes do not bite for root.
    TEST(InstallationFolders, ALeftoverThatCannotBeDeletedIsSaidAndTheUpdateGoesOn)
    {
        HX_REQUIRE_TOOLS("python3");
        if (geteuid() == 0)
            HX_REQUIRE_TOOLS("setpriv");
        const std::string content = make_content();
        const std::string content_8 = make_content("--app-version 8");
        ASSERT_FALSE(content.empty() || content_8.empty());
        PATCH_SERVER server(content, "{}");
        PATCH_SERVER server_8(content_8, "{}");
        ASSERT_TRUE(server.port != 0 && server_8.port != 0);
        const std::string installed = installed_cluster(server.port);
        const std::string cluster = "leftover";
        const std::string client = copy_installation(installed, cluster) + "/client";
        // The unpacking folder of the update, and the set-aside folder of
        // the installed version (the swap's end cut short).
        struct SIDE
        {
            const char* name;
            const char* purpose;
            const char* leftover;
            unsigned version;
        } const sides[] = {
            {".app_8.staging", "the unpacking folder of app version 8", ".app_8.leftover", 8},
            {".app_7.old", "the set-aside folder of app version 7", ".app_7.leftover", 7},
        };
        // And a folder in the downloads that is no download, as the clean-up
        // of the downloads meets it, and one at each of the update's own
        // download names.
        const std::string downloads = driver_temp(cluster) + "/downloads";
        // Both are the install's: they hold its mark, which it writes
        // into its unpacking folder first.
        std::vector<std::string> locked = {downloads + "/cache/locked"};
        const char* const download_names[] = {"app.tar.gz", "app.tar.gz.part", "app.tar.gz.id", "app.tar.gz.id.tmp"};
        for (const char* name : download_names)
            locked.push_back(downloads + "/" + name + "/locked");
        for (const SIDE& side : sides)
        {
            locked.push_back(client + "/" + side.name + "/locked");
            fs::create_directories(client + "/" + side.name);
            hx_testing::mark_client_installed(client + "/" + side.name, side.version);
        }
        // And an older version of the client that the clean-up after the
        // update cannot delete whole.
        fs::create_directories(client + "/app_5");
        hx_testing::write_file(client + "/app_5/autopatch.cfg", "app_5");
        hx_testing::mark_client_installed(client + "/app_5", 5);
        locked.push_back(client + "/app_5/locked");
        for (const std::string& folder : locked)
        {
            fs::create_directories(folder);
            hx_testing::write_file(folder + "/f", "locked");
        }
        ASSERT_TRUE(hx_testing::hand_to_ordinary_user(driver_root(cluster)));
        for (const std::string& folder : locked)
            ASSERT_EQ(chmod(folder.c_str(), 0), 0);

        const std::string why = ", and cannot be cleared: Permission denied; ";
        const std::string old_leftover = client + "/.app_5.leftover";
        for (int start = 1; start <= 3; ++start)
        {
            SCOPED_TRACE("start " + std::to_string(start));
            fs::remove(driver_root(cluster) + ".log");
            DRIVER driver(server_8.port, cluster, 0, DRIVER_LIMIT_S, hx_testing::ordinary_user_command());
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            EXPECT_EQ(result.exit_status, 0) << log;
            EXPECT_TRUE(fs::is_regular_file(client + "/app_8/quendale")) << log;
            EXPECT_NE(log.find("Result: Everything is working as expected."), std::string::npos) << log;
            for (const SIDE& side : sides)
            {
                const std::string leftover = client + "/" + side.leftover;
                EXPECT_FALSE(fs::exists(fs::symlink_status(client + "/" + side.name))) << log;
                EXPECT_TRUE(fs::is_directory(fs::symlink_status(leftover))) << log;
                const std::string said =
                    start == 1 ? client + "/" + side.name + " is a folder holding 2 items, in the way of " +
                                     side.purpose + why + "set aside as " + leftover +
                                     ", which each start tries again to delete\n"
                               : leftover + ", what was left of app version " + std::to_string(side.version) +
                                     " when it could not be deleted whole (a folder holding 2 items), still cannot "
                                     "be deleted: Permission denied; the next start tries again\n";
                EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: " + said), 1) << said << "\n" << log;
            }
            EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: the folder cache could not be deleted from the "
                                                "downloads folder " +
                                                    downloads + ": Permission denied; the next start tries again\n"),
                      1)
                << log;
            EXPECT_EQ(hx_testing::count_of(log, "deleted the folder cache"), 0) << log;
            // At a download's own name it is set aside by the start's
            // clean-up, in one line, and the update fetched; each later
            // start tries again to delete it.
            for (const std::string name : download_names)
            {
                const std::string leftover = downloads + "/" + name + ".leftover";
                EXPECT_FALSE(fs::exists(fs::symlink_status(downloads + "/" + name))) << log;
                EXPECT_TRUE(fs::is_directory(fs::symlink_status(leftover))) << log;
                EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: the folder " + name +
                                                        " could not be deleted from the downloads folder " + downloads +
                                                        ": Permission denied; set aside as " + leftover +
                                                        ", which each start tries again to delete\n"),
                          start == 1 ? 1 : 0)
                    << name << "\n" << log;
                EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: the folder " + name +
                                                        ".leftover could not be deleted from the downloads folder " +
                                                        downloads + ": Permission denied; the next start tries again\n"),
                          start == 1 ? 0 : 1)
                    << name << "\n" << log;
                // One line for the thing at each start.
                EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: " + downloads + "/" + name + " "), 0) << log;
                EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: the folder " + name + " "), start == 1 ? 1 : 0)
                    << log;
            }
            // The older version: kept by the first start (two versions),
            // then what of it cannot be deleted is said and set aside, and
            // never passes for a person's folder at a version's name.
            EXPECT_EQ(fs::exists(fs::symlink_status(client + "/app_5")), start == 1) << log;
            EXPECT_EQ(fs::is_directory(fs::symlink_status(old_leftover)), start > 1) << log;
            EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: " + client +
                                                    "/app_5 could not be deleted whole (app version 5 is older than "
                                                    "the two newest versions of the client, which are kept): "
                                                    "Permission denied; set aside as " +
                                                    old_leftover + ", which each start tries again to delete\n"),
                      start == 2 ? 1 : 0)
                << log;
            EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: " + old_leftover +
                                                    ", what was left of app version 5 when it could not be deleted "
                                                    "whole (a folder holding 2 items), still cannot be deleted: "
                                                    "Permission denied; the next start tries again\n"),
                      start == 3 ? 1 : 0)
                << log;
            EXPECT_EQ(hx_testing::count_of(log, old_leftover), start == 2 || start == 3 ? 1 : 0) << log;
            EXPECT_EQ(hx_testing::count_of(log, "it is no version of the client"), 0) << log;
        }
        EXPECT_EQ(server_8.events("message", 1400).size(), 1u) << "the update was fetched again";
        for (const SIDE& side : sides)
            chmod((client + "/" + side.leftover + "/locked").c_str(), 0700);
        chmod(locked[0].c_str(), 0700);
        for (const std::string name : download_names)
            chmod((downloads + "/" + name + ".leftover/locked").c_str(), 0700);
        chmod((old_leftover + "/locked").c_str(), 0700);
    }
}

namespace
{
    using namespace autopatch_test;
    namespace fs = std::filesystem;

    // Makes path immutable (chattr +i) for as long as it lives, and makes
    // it mutable again however the test ends. held is false where the
    // file system or the user cannot (not root, a file system without the
    // flag).
    // A file or folder made immutable (chattr +i) or, with flag 'a',
    // append-only (a folder: entries can be made in it, none renamed or
    // removed), for the test's life.
    struct IMMUTABLE
    {
        explicit IMMUTABLE(const std::string& path, char flag = 'i') : path(path), flag(flag)
        {
            held = std::system(("chattr +" + std::string(1, flag) + " '" + path + "' 2>/dev/null").c_str()) == 0;
        }
        ~IMMUTABLE()
        {
            if (held)
                std::system(("chattr -" + std::string(1, flag) + " '" + path + "' 2>/dev/null").c_str());
        }
        IMMUTABLE(const IMMUTABLE&) = delete;
        IMMUTABLE& operator=(const IMMUTABLE&) = delete;
        std::string path;
        char flag;
        bool held = false;
    };

    // Where a name an add-on's install will write cannot be had (its own
    // folder's name, held by a person's folder or file nothing can move,
    // or the add-ons record's names), the run stops before that add-on's
    // archive is asked for, with the cause, and the next start does the
    // same: before, the whole archive was fetched and thrown away at every
    // start, or, with the record's staging name held, the client was
    // installed at every start and never recorded. Each start says it once,
    // as the cause: a folder at the record's staging name was said by the
    // start's save, by the record's look before the archive, then by the
    // cause.
    TEST(InstallationFolders, NothingIsFetchedThatCannotBePutInPlaceAndRecorded)
    {
        HX_REQUIRE_TOOLS("python3", "chattr");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        enum class PLANT
        {
            FOLDER,  // a person's folder holding a file
            FILE,    // a person's file
        };
        const struct
        {
            const char* cluster;
            const char* at;         // below the add-ons folder
            PLANT plant;
            const char* add_on;     // whose archive is never asked for
            const char* stopped;    // the stop's "preparing the download of ... failed" add-on
            const char* cause;      // "<at>" standing for the path
        } cases[] = {
            {"held_client", "client/app_7", PLANT::FOLDER, "app", "app version 7",
             "<at> is a folder holding 1 item that the install did not put there as app version 7 (it holds no mark "
             "of the install, and the add-ons record names no such install), in the way of the folder of app version "
             "7, and cannot be set aside: Operation not permitted"},
            {"held_skin", "skins/viredudi", PLANT::FILE, "viredudi", "viredudi version 3",
             "<at> is a file, in the way of the folder of viredudi version 3, and cannot be cleared: Operation not "
             "permitted"},
            {"held_component", "match3d/anims", PLANT::FOLDER, "anims", "anims version 1",
             "<at> is a folder holding 1 item that the install did not put there as anims (it holds no mark of the "
             "install, and the add-ons record names no such install), in the way of the folder of anims version 1, "
             "and cannot be set aside: Operation not permitted"},
            {"held_record", "add_ons.bin.tmp", PLANT::FILE, "", "app version 7",
             "<at>: Operation not permitted, so the add-ons record cannot name the install"},
            {"held_record_folder", "add_ons.bin.tmp", PLANT::FOLDER, "", "app version 7",
             "<at> is a folder holding 1 item, in the way of the record file's staging copy, and cannot be cleared: "
             "Operation not permitted"},
            {"held_record_file", "add_ons.bin", PLANT::FILE, "", "app version 7",
             "the add-ons record <at> cannot be replaced: it is immutable or append-only"},
            {"held_record_file_folder", "add_ons.bin", PLANT::FOLDER, "", "app version 7",
             "<at> is a folder holding 1 item, in the way of the record file, and cannot be cleared: Operation not "
             "permitted"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.cluster);
            PATCH_SERVER server(content, "{}");
            ASSERT_NE(server.port, 0);
            const std::string root = driver_root(c.cluster);
            const std::string at = root + "/add_ons/" + c.at;
            fs::create_directories(c.plant == PLANT::FOLDER ? fs::path(at) : fs::path(at).parent_path());
            if (c.plant == PLANT::FOLDER)
                hx_testing::write_file(at + "/mine.txt", "mine");
            else
                hx_testing::write_file(at, "mine");
            IMMUTABLE held(at);
            if (!held.held)
            {
                HX_ROW_WITHOUT_FIXTURE(c.cluster, "chattr +i is refused here");
                continue;
            }
            for (int start = 1; start <= 2; ++start)
            {
                SCOPED_TRACE("start " + std::to_string(start));
                fs::remove(root + ".log");
                DRIVER driver(server.port, c.cluster, 0, DRIVER_LIMIT_S);
                const DRIVER_RESULT result = driver.wait();
                const std::string log = hx_testing::read_file(root + ".log");
                EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
                EXPECT_TRUE(cause_said_once(log));
                std::string cause = c.cause;
                cause.replace(cause.find("<at>"), 4, at);
                EXPECT_NE(log.find("\nCause: preparing the download of " + std::string(c.stopped) + " failed: " +
                                   cause + "\n"),
                          std::string::npos)
                    << log;
                // The server's own record: the archive was never asked for
                // (with the record held, none was).
                for (const std::string& request : server.events("message", 1400))
                    EXPECT_TRUE(*c.add_on && field(request, "path") != "\"" + std::string(c.add_on) + "\"")
                        << request << "\n" << log;
                EXPECT_EQ(c.plant == PLANT::FOLDER ? hx_testing::read_file(at + "/mine.txt")
                                                   : hx_testing::read_file(at),
                          "mine");
                EXPECT_EQ(hx_testing::count_of(log, "moved-aside"), 0) << log;
            }
        }
    }

    // The record's look before an archive is asked for makes a file at
    // the staging copy's name and removes it again, as a save after the
    // install must: a disk that refuses that removal where the folder's
    // flags allow it (here an error injected into the unlink) stops the run
    // before the archive, the cause said once, and the next start, the
    // disk whole again, installs.
    TEST(InstallationFolders, TheRecordsLookStopsOnARemovalTheDiskRefuses)
    {
        HX_REQUIRE_TOOLS("python3", "strace");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        const std::string cluster = "probe_removal";
        const std::string root = driver_root(cluster);
        const std::string staging = root + "/add_ons/add_ons.bin.tmp";
        {
            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S,
                          under_strace(root + ".trace", {"-P", staging, "-e", "trace=unlink,unlinkat", "-e",
                                                         "inject=unlink,unlinkat:error=EIO"}));
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(root + ".log");
            EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
            EXPECT_TRUE(cause_said_once(log));
            EXPECT_NE(log.find("\nCause: preparing the download of app version 7 failed: the record file's staging "
                               "copy " + staging + " cannot be removed: Input/output error, so the add-ons record "
                               "cannot name the install\n"),
                      std::string::npos)
                << log;
            EXPECT_TRUE(server.events("message", 1400).empty()) << log;
            // The injection met the look's removal.
            EXPECT_NE(hx_testing::read_file(root + ".trace").find("(INJECTED)"), std::string::npos);
        }
        fs::remove(root + ".log");
        DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
        const DRIVER_RESULT result = driver.wait();
        const std::string log = hx_testing::read_file(root + ".log");
        EXPECT_EQ(result.exit_status, 0) << log;
        hx_testing::expect_installed(root, log);
        EXPECT_FALSE(fs::exists(fs::symlink_status(staging))) << log;
    }

    // An append-only folder lets the install make its names in it but
    // never rename or remove them: the unpacking folder, the swap, the
    // record's rename and a download's files would each fail half done.
    // Where a folder the install of an add-on works in is append-only (the
    // add-ons folder, which holds the record; "client"; "skins"; a
    // composite's folder; the downloads folder), the run stops before that
    // archive is asked for, the cause naming the folder and why, at every
    // start, and leaves nothing behind. Before, the archive was fetched and thrown away,
    // leaving an unpacking folder nothing could remove, or the client was
    // installed and never recorded.
    TEST(InstallationFolders, AnAppendOnlyFolderStopsTheRunBeforeTheArchiveIsAskedFor)
    {
        HX_REQUIRE_TOOLS("python3", "chattr");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const char* const APPEND_ONLY = ": it is append-only: entries can be made in it, but none renamed or removed";
        const struct
        {
            const char* cluster;
            const char* folder;   // below the installation's folder
            const char* add_on;   // whose archive is never asked for ("": none is)
            const char* stopped;  // the stop's "downloading ... failed" add-on
            std::string cause;    // after the folder's path
        } cases[] = {
            {"append_add_ons", "add_ons", "", "app version 7",
             ", which holds the add-ons record, cannot take its new record" + std::string(APPEND_ONLY)},
            {"append_client", "add_ons/client", "app", "app version 7",
             ", where app version 7 is installed, cannot take its install" + std::string(APPEND_ONLY)},
            {"append_skins", "add_ons/skins", "viredudi", "viredudi version 3",
             ", where viredudi version 3 is installed, cannot take its install" + std::string(APPEND_ONLY)},
            {"append_match3d", "add_ons/match3d", "anims", "anims version 1",
             ", where anims version 1 is installed, cannot take its install" + std::string(APPEND_ONLY)},
            {"append_downloads", "temp/downloads", "", "app version 7",
             " cannot hold the archive of app version 7" + std::string(APPEND_ONLY)},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.cluster);
            PATCH_SERVER server(content, "{}");
            ASSERT_NE(server.port, 0);
            const std::string root = driver_root(c.cluster);
            const std::string folder = root + "/" + c.folder;
            fs::create_directories(folder);
            IMMUTABLE held(folder, 'a');
            if (!held.held)
            {
                HX_ROW_WITHOUT_FIXTURE(c.cluster, "chattr +a is refused here");
                continue;
            }
            const bool downloads = std::string(c.folder) == "temp/downloads";
            const std::string cause = (downloads ? "the downloads folder " : std::string(c.folder) == "add_ons"
                                                                                  ? "the add-ons folder "
                                                                                  : "the folder ") +
                                      folder + c.cause;
            for (int start = 1; start <= 2; ++start)
            {
                SCOPED_TRACE("start " + std::to_string(start));
                fs::remove(root + ".log");
                DRIVER driver(server.port, c.cluster, 0, DRIVER_LIMIT_S);
                const DRIVER_RESULT result = driver.wait();
                const std::string log = hx_testing::read_file(root + ".log");
                EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
                EXPECT_TRUE(cause_said_once(log));
                EXPECT_EQ(hx_testing::count_of(log, "\nCause: preparing the download of " + std::string(c.stopped) + " failed: " +
                                                        cause + "\n"),
                          1)
                    << log;
                for (const std::string& request : server.events("message", 1400))
                    EXPECT_TRUE(*c.add_on && field(request, "path") != "\"" + std::string(c.add_on) + "\"")
                        << request << "\n" << log;
                // Nothing made that the folder would keep for good.
                std::error_code error;
                for (auto it = fs::recursive_directory_iterator(root + "/add_ons", error);
                     !error && it != fs::recursive_directory_iterator(); it.increment(error))
                {
                    const std::string name = it->path().filename().string();
                    EXPECT_TRUE(name.find(".staging") == std::string::npos && name.find(".tmp") == std::string::npos &&
                                name.find("moved-aside") == std::string::npos)
                        << it->path() << "\n" << log;
                }
                if (downloads)
                {
                    EXPECT_TRUE(files_under(folder).empty()) << log;
                }
            }
        }
    }

    // A person's folder at the name of a client version that the start
    // was to install is said once at every start, whatever becomes of that
    // install. Where it never comes to the folder (an add-on before it
    // fails), the line the start-up held for it is handed back: before, it
    // was dropped on the promise that the install would say its own, and
    // no line ever named the folder. Where the client's own archive fails
    // its check, its install set the folder aside before the archive was
    // asked for, said then; the next start finds nothing at the name.
    TEST(InstallationFolders, APersonsFolderAtTheNameOfAnInstallThatFailsIsSaidOnceEachStart)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const std::string skin_then_client =
            R"("validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3},
                {"path": "app", "type": "app", "version": 7}]})";
        const struct
        {
            const char* cluster;
            std::string script;
            const char* fetched;     // the one archive asked for
            bool set_aside;          // by the client's install at the first start
        } cases[] = {
            {"install_never_comes",
             "{" + skin_then_client + R"(, "faults": [{"kind": "bad_archive_crc", "path": "viredudi", "times": -1}]})",
             "viredudi", false},
            {"install_fails",
             R"({"validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
                 "faults": [{"kind": "bad_archive_crc", "path": "app", "times": -1}]})",
             "app", true},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.cluster);
            PATCH_SERVER server(content, c.script);
            ASSERT_NE(server.port, 0);
            const std::string folder = driver_add_ons(c.cluster) + "/client/app_7";
            fs::create_directories(folder);
            hx_testing::write_file(folder + "/notes.txt", "mine");
            const std::string words = folder + " is a folder holding 1 item that the install did not put there as "
                                               "app version 7 (it holds no mark of the install, and the add-ons "
                                               "record names no such install)";
            for (int start = 1; start <= 2; ++start)
            {
                SCOPED_TRACE("start " + std::to_string(start));
                fs::remove(driver_root(c.cluster) + ".log");
                DRIVER driver(server.port, c.cluster, 0, DRIVER_LIMIT_S);
                const DRIVER_RESULT result = driver.wait();
                const std::string log = hx_testing::read_file(driver_root(c.cluster) + ".log");
                EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_CORRUPT_DOWNLOAD) << log;
                EXPECT_TRUE(cause_said_once(log));
                const std::string said =
                    c.set_aside ? "moved " + folder + " aside to " + folder +
                                      ".moved-aside: a folder holding 1 item that the install did not put there "
                                      "stood where the folder of app version 7 goes"
                                : words + ": it is no version of the client, and is left as it is";
                const bool there = !c.set_aside || start == 1;
                EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: " + said + "\n"), there ? 1 : 0) << log;
                EXPECT_EQ(hx_testing::count_of(log, folder + " "), there ? 1 : 0) << log;
                EXPECT_EQ(hx_testing::read_file(folder + (c.set_aside ? ".moved-aside" : "") + "/notes.txt"), "mine");
            }
            for (const std::string& request : server.events("message", 1400))
                EXPECT_EQ(field(request, "path"), "\"" + std::string(c.fetched) + "\"") << request;
        }
    }
}

namespace
{
    using namespace autopatch_test;
    namespace fs = std::filesystem;

    // An update whose folder name nothing can move: the installed skin's
    // folder made immutable (the swap renames it aside), or a disk
    // mounted where the client's new version goes. Each start stops with
    // the cause before the archive is asked for.
    TEST(InstallationFolders, AnUpdateWhoseFolderCannotMoveStopsBeforeItsArchive)
    {
        HX_REQUIRE_TOOLS("python3", "chattr");
        const std::string content = make_content();
        const std::string content_8 = make_content("--app-version 8");
        ASSERT_FALSE(content.empty() || content_8.empty());
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        const std::string installed = installed_cluster(server.port);
        const struct
        {
            const char* cluster;
            const char* at;       // below the add-ons folder
            const char* script;   // the updating server's
            bool content_8;
            const char* add_on;
            const char* stopped;
            const char* cause;    // after the path
        } cases[] = {
            {"installed_skin_held", "skins/viredudi",
             R"({"validation": {"records": [{"path": "viredudi", "type": "skin", "version": 4}]}})", false,
             "viredudi", "viredudi version 4", ""},
            {"disk_at_app_8", "client/app_8", "{}", true, "app", "app version 8", ""},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.cluster);
            PATCH_SERVER update(c.content_8 ? content_8 : content, c.script);
            ASSERT_NE(update.port, 0);
            copy_installation(installed, c.cluster);
            const std::string at = driver_add_ons(c.cluster) + "/" + c.at;
            std::vector<std::string> wrapper;
            std::unique_ptr<IMMUTABLE> held;
            std::string cause;
            if (c.content_8)
            {
                wrapper = mount_namespace();
                if (wrapper.empty())
                {
                    HX_ROW_WITHOUT_FIXTURE(c.cluster, "no mount namespace here");
                    continue;
                }
                fs::create_directories(at);
                for (const std::string word : {"sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 125; exec \"$@\""})
                    wrapper.push_back(word);
                wrapper.push_back(at);
                cause = at + " is an empty folder that the install did not put there as app version 8 (it holds no "
                             "mark of the install, and the add-ons record names no such install), in the way of the "
                             "folder of app version 8, and cannot be set aside: Device or resource busy";
            }
            else
            {
                held = std::make_unique<IMMUTABLE>(at);
                if (!held->held)
                {
                    HX_ROW_WITHOUT_FIXTURE(c.cluster, "chattr +i is refused here");
                    continue;
                }
                cause = "the installed folder " + at + " of viredudi version 4 cannot be set aside for its update: it "
                        "is immutable or append-only";
            }
            for (int start = 1; start <= 2; ++start)
            {
                SCOPED_TRACE("start " + std::to_string(start));
                fs::remove(driver_root(c.cluster) + ".log");
                DRIVER driver(update.port, c.cluster, 0, DRIVER_LIMIT_S, wrapper);
                const DRIVER_RESULT result = driver.wait();
                const std::string log = hx_testing::read_file(driver_root(c.cluster) + ".log");
                EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
                EXPECT_TRUE(cause_said_once(log));
                EXPECT_NE(log.find("\nCause: preparing the download of " + std::string(c.stopped) + " failed: " +
                                   cause + "\n"),
                          std::string::npos)
                    << log;
                EXPECT_EQ(hx_testing::count_of(log, "moved-aside"), 0) << log;
            }
            for (const std::string& request : update.events("message", 1400))
                EXPECT_NE(field(request, "path"), "\"" + std::string(c.add_on) + "\"") << request;
            EXPECT_TRUE(fs::is_directory(at));
        }
    }
}
