// The launcher kept in a person's folder, with something that is no folder
// where the installation's "add_ons" or "temp" goes. Before, a person's
// "add_ons" above the launcher received the whole game and its record
// (even before any connection), and the start-up repair deleted its
// ".<name>.old" folders; a "temp" beside the launcher took the downloads,
// their clean-up (which deleted a person's "temp/downloads") and the lock.
// Now what stands at the installation's name is cleared by the folder
// rule, said in the log, and the client is installed and started inside
// the installation; a link to nothing at "add_ons" (a disk that is not
// mounted) is said, with where it points, and nothing is fetched.
#include "launcher/tests/e2e/e2e_fixture.h"

#include "testing/own_names.h"
#include "testing/said_once.h"

#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace launcher_e2e;

namespace
{
    class LauncherInstallationFolders : public LAUNCHER_E2E
    {
    protected:
        // Folders of a person's own above the launcher's folder and beside
        // it, named as the installation's are, and what they hold.
        void plant_persons_folders()
        {
            for (const std::string& folder :
                 {home->home() + "/add_ons/match3d", home->home() + "/add_ons/.match3d.old",
                  work + "/add_ons/client/.app_7.old", work + "/install/temp/downloads/sub"})
                fs::create_directories(folder);
            hx_testing::write_file(home->home() + "/add_ons/notes.txt", "notes");
            hx_testing::write_file(home->home() + "/add_ons/match3d/mine.txt", "mine");
            hx_testing::write_file(home->home() + "/add_ons/.match3d.old/keep.txt", "keep");
            hx_testing::write_file(work + "/add_ons/client/.app_7.old/keep.txt", "keep");
            hx_testing::write_file(work + "/install/temp/downloads/person.txt", "theirs");
            hx_testing::write_file(work + "/install/temp/downloads/sub/x", "theirs too");
            persons = persons_folders();
        }
        std::map<std::string, std::string> persons_folders() const
        {
            std::map<std::string, std::string> all;
            for (const std::string& folder : {home->home() + "/add_ons", work + "/add_ons", work + "/install/temp"})
                for (const auto& [name, what] : hx_testing::tree_snapshot(folder))
                    all[folder + name] = what;
            return all;
        }
        void expect_persons_folders_untouched(const std::string& log) const
        {
            EXPECT_EQ(persons_folders(), persons) << log;
            EXPECT_FALSE(fs::exists(fs::symlink_status(work + "/install/installation.lock")));
        }
        std::map<std::string, std::string> persons;
    };
}

TEST_F(LauncherInstallationFolders, APersonsAddOnsAboveTheLauncherIsNeverUsed)
{
    serve();
    const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
    plant_persons_folders();
    const std::string theirs = work + "/theirs.txt";
    hx_testing::write_file(theirs, "theirs");
    const struct
    {
        const char* why;
        std::function<void(const std::string& path)> plant;
        std::string said;  // "<path>" stands for the add-ons folder's
    } cases[] = {
        {"a file", [](const std::string& path) { hx_testing::write_file(path, "a note"); },
         "moved <path> aside to <path>.moved-aside: a file"},
        {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "deleted <path>: a pipe (FIFO)"},
        {"a link to a file", [&](const std::string& path) { ASSERT_EQ(symlink(theirs.c_str(), path.c_str()), 0); },
         "deleted <path>: a link to " + theirs},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(root());
        fs::remove(marker);
        fs::remove(log_path());
        fs::create_directories(root());
        c.plant(add_ons());

        const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        expect_client_started();
        const std::string log = run_log();
        std::string said = c.said;
        for (size_t at; (at = said.find("<path>")) != std::string::npos;)
            said.replace(at, 6, add_ons());
        EXPECT_EQ(hx_testing::count_of(log, " " + said + " stood where the installation's add-ons folder goes\n"), 1)
            << log;
        EXPECT_EQ(hx_testing::count_of(log, "add-ons folder " + add_ons() + "\n"), 1) << log;
        EXPECT_TRUE(fs::is_regular_file(add_ons() + "/add_ons.bin"));
        EXPECT_TRUE(fs::is_regular_file(add_ons() + "/match3d/anims/defaults.cfg"));
        expect_persons_folders_untouched(log);
        EXPECT_EQ(hx_testing::read_file(theirs), "theirs");
        if (said.starts_with("moved"))
        {
            EXPECT_EQ(hx_testing::read_file(add_ons() + ".moved-aside"), "a note");
        }
    }
}

// A link to nothing at "add_ons": the game's add-ons on a disk that is
// not mounted. The start ends on the error page with the link and where
// it points in the log, nothing is fetched, and nothing is made anywhere
// in the folder's place.
TEST_F(LauncherInstallationFolders, ALinkToNothingAtAddOnsIsSaidAndNothingIsFetched)
{
    serve();
    const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
    plant_persons_folders();
    const std::string unmounted = work + "/disk/add_ons";
    fs::create_directories(root());
    ASSERT_EQ(symlink(unmounted.c_str(), add_ons().c_str()), 0);

    const RUN_RESULT run = run_script(program, "until page error\nafter 200\nquit\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, "script: error code 6\n")) << run.out;
    const std::string log = run_log();
    const std::string why = add_ons() + " is a link to " + unmounted +
                            ", which does not exist: the folder it leads to is not there (is its disk mounted?), "
                            "and nothing is made in its place";
    EXPECT_EQ(hx_testing::count_of(log, "the patch run failed with error 6 (" ), 1) << log;
    EXPECT_EQ(hx_testing::count_of(log, " Cause: the patch run failed: the installation's add-ons folder cannot be had: " +
                                            why + ".\n"),
              1)
        << log;
    // In that line alone: the folder code's look-up and the error's line
    // said it before.
    EXPECT_EQ(hx_testing::lines_holding(log, why), 1) << log;
    EXPECT_EQ(client_archive_requests(), 0) << log;
    EXPECT_FALSE(fs::exists(marker)) << "a client was started";
    EXPECT_TRUE(fs::is_symlink(add_ons()));
    EXPECT_FALSE(fs::exists(work + "/disk"));
    expect_persons_folders_untouched(log);
}

// A link to nothing at "add_ons/client" or "add_ons/skins" on an installed
// home: the folder on a disk that is not mounted. The link was deleted and
// the whole client fetched again into the installation, giving up the
// player's set-up. Now it is said, the link and the records are kept and
// nothing is fetched: without its client the start ends on the error
// page, without its skins the installed client starts as after any failed
// run. With the disk back, the next start uses it as it was.
TEST_F(LauncherInstallationFolders, ALinkToNothingAtTheClientOrTheSkinsIsADiskNotMounted)
{
    serve();
    ASSERT_NO_FATAL_FAILURE(install_with_engine());
    const std::string installed = work + "/installed_add_ons";
    fs::copy(add_ons(), installed, fs::copy_options::recursive);
    const int fetched = client_archive_requests();
    for (const hx_testing::GAME_DATA_FOLDER& c : hx_testing::game_data_folders())
    {
        SCOPED_TRACE(std::string("a link to nothing at add_ons/") + c.folder);
        fs::remove_all(add_ons());
        fs::copy(installed, add_ons(), fs::copy_options::recursive);
        const std::string link = add_ons() + "/" + c.folder;
        const std::string disk = work + "/disk";
        const std::string away = work + "/disk.away";
        fs::remove_all(disk);
        fs::remove_all(away);
        fs::create_directories(disk);
        fs::rename(link, disk + "/" + c.folder);
        fs::create_directory_symlink(disk + "/" + c.folder, link);
        const std::string records = hx_testing::read_file(add_ons() + "/add_ons.bin");
        fs::rename(disk, away);
        fs::remove(marker);
        fs::remove(log_path());

        const bool client = std::string(c.folder) == "client";
        const RUN_RESULT run = client ? run_script(install(UNDER_SCRIPT, "127.0.0.1", 1),
                                                   "until page error\nafter 200\nquit\n")
                                      : run_once({install()});
        ASSERT_FALSE(run.timed_out) << describe(run);
        EXPECT_EQ(run.status, 0) << describe(run);
        if (client)
        {
            EXPECT_TRUE(contains(run.out, "script: error code 6\n")) << run.out;
        }
        const std::string log = run_log();
        const std::string why = hx_testing::not_mounted_words(link, disk + "/" + c.folder);
        // In one line, the stop's: the page's cause or the failed run's.
        EXPECT_EQ(hx_testing::count_of(log, "Cause: the patch run failed: " + std::string(c.purpose) + " cannot be had: " +
                                                why + "."),
                  1)
            << log;
        EXPECT_EQ(hx_testing::lines_holding(log, why), 1) << log;
        EXPECT_EQ(client_archive_requests(), fetched) << log;
        // The patch error's line promises the installed client only where
        // it starts.
        EXPECT_EQ(hx_testing::count_of(log, " the patch run ended with error 6: "), 1) << log;
        EXPECT_EQ(hx_testing::count_of(log, " (the installed client is started)\n"), client ? 0 : 1) << log;
        if (client)
        {
            EXPECT_FALSE(fs::exists(marker)) << "a client was started";
            EXPECT_EQ(hx_testing::count_of(log, "; the record is dropped"), 0) << log;
            // The engine's stop names the folder: no line of the launcher's
            // says it again.
            EXPECT_EQ(hx_testing::count_of(log, " no game client to start: "), 0) << log;
            EXPECT_EQ(hx_testing::count_of(log, " the add-ons record's client is kept; "), 1) << log;
        }
        else
            expect_client_started();
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_FALSE(fs::exists(disk)) << "something was made on the way to the disk";
        EXPECT_EQ(hx_testing::read_file(add_ons() + "/add_ons.bin"), records) << "the records changed";

        // The disk is back.
        fs::rename(away, disk);
        fs::remove(marker);
        fs::remove(log_path());
        const RUN_RESULT again = run_once({install()});
        ASSERT_EQ(again.status, 0) << describe(again);
        expect_client_started();
        const std::string second = run_log();
        EXPECT_EQ(second.find("cannot be had"), std::string::npos) << second;
        EXPECT_EQ(client_archive_requests(), fetched) << second;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::is_regular_file(disk + "/" + c.folder + "/" + c.file)) << second;
    }
}

// Something in the way of "temp" in the installation: it is cleared and
// said, and the downloads, their clean-up and the lock stay inside the
// installation; the person's "temp" beside the launcher is never touched.
TEST_F(LauncherInstallationFolders, TheDownloadsAndTheLockStayInsideTheInstallation)
{
    serve();
    const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
    plant_persons_folders();
    const std::string temp = root() + "/temp";
    for (const bool pipe : {false, true})
    {
        SCOPED_TRACE(pipe ? "a pipe" : "a file");
        fs::remove_all(root());
        fs::remove(marker);
        fs::remove(log_path());
        fs::create_directories(root());
        if (pipe)
            ASSERT_EQ(mkfifo(temp.c_str(), 0600), 0);
        else
            hx_testing::write_file(temp, "a note");

        const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        expect_client_started();
        const std::string log = run_log();
        EXPECT_EQ(hx_testing::count_of(log, std::string(" ") +
                                                (pipe ? "deleted " + temp + ": a pipe (FIFO)"
                                                      : "moved " + temp + " aside to " + temp + ".moved-aside: a file") +
                                                " stood where the installation's temporary folder goes\n"),
                  1)
            << log;
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(temp + "/downloads"))) << log;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root() + "/installation.lock"))) << log;
        EXPECT_EQ(hx_testing::count_of(log, "going on without the installation's lock"), 0) << log;
        if (!pipe)
        {
            EXPECT_EQ(hx_testing::read_file(temp + ".moved-aside"), "a note");
        }
        expect_persons_folders_untouched(log);
    }
}
