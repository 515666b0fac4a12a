// DISK_MANAGER over a temporary tree: root folders and their fall-backs,
// per-user folders, macro paths, the saved form, listings, single items and
// trees, and names that try to leave their folder.
#include "tarn_libs/platform/code/disk_manager.h"

#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/text_file.h"
#include "testing/fake_application.h"
#include "testing/memory_device.h"
#include "testing/ordinary_user.h"
#include "testing/special_files.h"
#include "testing/test_support.h"
#include "testing/told_refusals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

using hx_testing::hex_bytes;
using hx_testing::make_temp_dir;
using hx_testing::path_exists;
using hx_testing::read_file;
using hx_testing::to_hex;
using hx_testing::write_file;

namespace
{
    // The program lives in <root>/install/bin; the per-user folders are
    // under the test's temporary home.
    class DiskManager : public ::testing::Test
    {
    protected:
        // Tests make, remove and block the per-user folders; each starts
        // with a home of its own, whatever ran before it in the process.
        hx_testing::FRESH_HOME home;

        void SetUp() override
        {
            root = canonical(make_temp_dir("dm_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
            base = root + "/install/bin";
            mkdir((root + "/install").c_str(), 0755);
            mkdir(base.c_str(), 0755);
            DISK_MANAGER::set_base_folder_for_tests(base.c_str());
            DISK_MANAGER::use_local_add_ons_path = 0;
            fake_application::application_name = "Quendale";
            fake_application::unique_data_folder = "c1";
            data_home = std::string(std::getenv("XDG_DATA_HOME"));
        }

        void TearDown() override
        {
            DISK_MANAGER::set_base_folder_for_tests(nullptr);
            DISK_MANAGER::use_local_add_ons_path = 0;
            fake_application::unique_data_folder = nullptr;
        }

        static std::string canonical(const std::string& path)
        {
            char resolved[4096];
            return realpath(path.c_str(), resolved) ? resolved : path;
        }

        static std::string relative(const DISK_MANAGER& folder)
        {
            char text[DISK_MANAGER::LOCATION_SIZE];
            folder.get_relative_path(text);
            return text;
        }

        std::vector<std::string> names(DISK_MANAGER& folder, uint8_t folders, uint8_t hidden, const char* suffix = nullptr)
        {
            DM_FILE_INFO* list = nullptr;
            int32_t count = 0;
            folder.get_dir_list(folders, hidden, 0, list, count, suffix, nullptr, nullptr);
            std::vector<std::string> all;
            for (int32_t i = 0; i < count; ++i)
                all.emplace_back(list[i].name);
            DISK_MANAGER::free_list(list);
            return all;
        }

        // The names in a folder, sorted.
        static std::vector<std::string> names_in(const std::string& folder)
        {
            std::vector<std::string> found;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                found.push_back(entry.path().filename().string());
            std::sort(found.begin(), found.end());
            return found;
        }

        std::string root, base, data_home;
    };
}

TEST_F(DiskManager, RootFoldersAndTheirFallBacks)
{
    DISK_MANAGER folder;
    EXPECT_TRUE(folder.goto_path(FOLDER_BASE));
    EXPECT_STREQ(folder.location, base.c_str());

    // No "data" at or above the base folder.
    EXPECT_FALSE(folder.goto_path(FOLDER_APPLICATION_DATA));
    EXPECT_STREQ(folder.location, base.c_str());
    // The first "data" on the way up.
    mkdir((root + "/data").c_str(), 0755);
    EXPECT_TRUE(folder.goto_path(FOLDER_APPLICATION_DATA));
    EXPECT_EQ(folder.location, root + "/data");
    mkdir((base + "/data").c_str(), 0755);
    EXPECT_TRUE(folder.goto_path(FOLDER_APPLICATION_DATA));
    EXPECT_EQ(folder.location, base + "/data");

    // Per-user folders are made under the data home.
    EXPECT_TRUE(folder.goto_path(FOLDER_TEMPORARY));
    EXPECT_EQ(folder.location, data_home + "/Halvercroft/Quendale/c1/temp");
    EXPECT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
    EXPECT_EQ(folder.location, data_home + "/Halvercroft/Quendale/c1/add_ons");

    // With the local flag, "add_ons" beside the base folder wins.
    mkdir((root + "/install/add_ons").c_str(), 0755);
    DISK_MANAGER::use_local_add_ons_path = 1;
    EXPECT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
    EXPECT_EQ(folder.location, root + "/install/add_ons");
}

// Where the per-user folders cannot be had, nothing takes their place: no
// "temp" or "user_data" made beside the program, no "add_ons" found above
// it (a person's, which received the game and lost its files to the
// start-up repair). The look-up fails, says why, and makes nothing.
TEST_F(DiskManager, NoFolderOutsideTheInstallationStandsInForAPerUserFolder)
{
    // The data home lies below a file, so no per-user folder can be made.
    write_file(root + "/not_a_folder", "x");
    const std::string saved = data_home;
    setenv("XDG_DATA_HOME", (root + "/not_a_folder/share").c_str(), 1);
    // The documents folder is never made, so a missing one is not there.
    setenv("XDG_DOCUMENTS_DIR", (root + "/no_documents").c_str(), 1);
    // A person's folders above the program, and one beside it.
    for (const char* folder : {"/add_ons", "/install/add_ons", "/install/bin/add_ons"})
    {
        mkdir((root + folder).c_str(), 0755);
        write_file(root + folder + "/notes.txt", "theirs");
    }

    const struct
    {
        FOLDER_ID id;
        std::string why;
    } cases[] = {
        {FOLDER_TEMPORARY, root + "/not_a_folder/share cannot be made: Not a directory"},
        {FOLDER_USER_DATA, root + "/no_documents is missing"},
        {FOLDER_ADD_ONS, root + "/not_a_folder/share cannot be made: Not a directory"},
    };
    hx_testing::TOLD_REFUSALS told;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        DISK_MANAGER folder;
        EXPECT_FALSE(folder.goto_path(c.id));
        EXPECT_EQ(folder.location, base);
        EXPECT_EQ(DISK_MANAGER::root_problem(c.id), c.why);
    }
    // Said once each for the installation's folders; the documents folder
    // is a root no run needs.
    EXPECT_EQ(told.take(),
              (std::vector<std::string>{"the installation's temporary folder cannot be had: " + cases[0].why,
                                        "the installation's add-ons folder cannot be had: " + cases[2].why}));
    EXPECT_FALSE(path_exists(base + "/temp"));
    EXPECT_FALSE(path_exists(base + "/user_data"));
    for (const char* folder : {"/add_ons", "/install/add_ons", "/install/bin/add_ons"})
        EXPECT_EQ(names_in(root + folder), std::vector<std::string>{"notes.txt"}) << folder;

    // Found again, the folder's problem is gone.
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    DISK_MANAGER folder;
    EXPECT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
    EXPECT_EQ(DISK_MANAGER::root_problem(FOLDER_ADD_ONS), "");

    // The data generation's "add_ons" is the one beside the program's
    // folder, and only that one: never made, never one higher up.
    DISK_MANAGER::use_local_add_ons_path = 1;
    EXPECT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
    EXPECT_EQ(folder.location, root + "/install/add_ons");
    ASSERT_EQ(std::system(("rm -rf '" + root + "/install/add_ons'").c_str()), 0);
    EXPECT_FALSE(folder.goto_path(FOLDER_ADD_ONS));
    EXPECT_EQ(folder.location, base);
    EXPECT_EQ(DISK_MANAGER::root_problem(FOLDER_ADD_ONS), root + "/install/add_ons is missing");
    EXPECT_FALSE(path_exists(root + "/install/add_ons"));
    EXPECT_EQ(names_in(root + "/add_ons"), std::vector<std::string>{"notes.txt"});
}

// Every part of the per-user path below the data home is a name the
// program makes for itself: what is no folder there is cleared by the one
// folder rule (a file that holds anything set aside, never deleted), said,
// and the folder made inside the installation; a link to a folder is
// followed but at "temp"; a link to nothing (a disk not mounted) is said
// and nothing is made in its place.
TEST_F(DiskManager, WhatStandsAtThePerUserFoldersNamesIsClearedByTheFolderRule)
{
    const std::string installation = data_home + "/Halvercroft/Quendale/c1";
    const std::string elsewhere = root + "/elsewhere";
    enum class FATE
    {
        DELETED,
        MOVED_ASIDE,
        FOLLOWED,
        REFUSED,  // the look-up fails and nothing changes
    };
    const struct
    {
        const char* why;
        std::function<void(const std::string& path)> plant;
        std::string what;  // the words for it
        FATE fate;
    } kinds[] = {
        {"a file with bytes", [](const std::string& path) { write_file(path, "theirs"); }, "a file",
         FATE::MOVED_ASIDE},
        {"an empty file", [](const std::string& path) { write_file(path, ""); }, "a file", FATE::DELETED},
        {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "a pipe (FIFO)",
         FATE::DELETED},
        {"a link to a file",
         [&](const std::string& path) { ASSERT_EQ(symlink((root + "/a_file").c_str(), path.c_str()), 0); },
         "a link to " + root + "/a_file", FATE::DELETED},
        {"a link to itself",
         [&](const std::string& path) { ASSERT_EQ(symlink(path.c_str(), path.c_str()), 0); },
         "", FATE::DELETED},
        {"a link to a folder",
         [&](const std::string& path) { ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0); },
         "a link to " + elsewhere, FATE::FOLLOWED},
        {"a link to nothing",
         [&](const std::string& path) { ASSERT_EQ(symlink((root + "/unmounted").c_str(), path.c_str()), 0); },
         "a link to " + root + "/unmounted, which does not exist", FATE::REFUSED},
    };
    const struct
    {
        const char* part;  // below the data home
        FOLDER_ID id;
        const char* purpose;
    } parts[] = {
        {"/Halvercroft/Quendale/c1/add_ons", FOLDER_ADD_ONS, "the installation's add-ons folder"},
        {"/Halvercroft/Quendale/c1/temp", FOLDER_TEMPORARY, "the installation's temporary folder"},
        {"/Halvercroft/Quendale/c1", FOLDER_ADD_ONS, "the per-user installation's folder"},
        {"/Halvercroft/Quendale", FOLDER_TEMPORARY, "the per-user installation's folder"},
    };
    write_file(root + "/a_file", "theirs");
    for (const auto& part : parts)
        for (const auto& kind : kinds)
        {
            const std::string path = data_home + part.part;
            const bool temp = std::string(part.part).ends_with("/temp");
            // "temp" is never entered through a link: a link there goes,
            // whatever it leads to.
            const FATE fate = temp && (kind.fate == FATE::FOLLOWED || kind.fate == FATE::REFUSED) ? FATE::DELETED
                                                                                                   : kind.fate;
            SCOPED_TRACE(std::string(kind.why) + " at " + part.part);
            ASSERT_EQ(std::system(("rm -rf '" + data_home + "/Halvercroft' '" + elsewhere + "' && mkdir -p '" +
                                   path.substr(0, path.rfind('/')) + "' '" + elsewhere + "'")
                                      .c_str()),
                      0);
            kind.plant(path);
            std::string what = kind.what;
            if (what.empty())
                what = "a link to " + path + ", which does not exist";
            const std::string expected = std::string(part.id == FOLDER_ADD_ONS ? installation + "/add_ons"
                                                                               : installation + "/temp");
            hx_testing::TOLD_REFUSALS told;
            DISK_MANAGER folder;
            const bool found = folder.goto_path(part.id);
            EXPECT_EQ(found, fate != FATE::REFUSED);
            const std::string goes = " stood where " + std::string(part.purpose) + " goes";
            switch (fate)
            {
            case FATE::DELETED:
                EXPECT_EQ(folder.location, expected);
                EXPECT_EQ(told.take(), std::vector<std::string>{"deleted " + path + ": " + host::entry_words_then(what) + goes});
                break;
            case FATE::MOVED_ASIDE:
                EXPECT_EQ(folder.location, expected);
                EXPECT_EQ(read_file(path + ".moved-aside"), "theirs");
                EXPECT_EQ(told.take(), std::vector<std::string>{"moved " + path + " aside to " + path +
                                                                ".moved-aside: " + what + goes});
                break;
            case FATE::FOLLOWED:
                EXPECT_EQ(folder.location, elsewhere + expected.substr(path.size()));
                EXPECT_EQ(told.take(), std::vector<std::string>{});
                break;
            case FATE::REFUSED:
            {
                const std::string why = path + " is " + what +
                                        ": the folder it leads to is not there (is its disk mounted?), and "
                                        "nothing is made in its place";
                EXPECT_EQ(folder.location, base);
                EXPECT_EQ(DISK_MANAGER::root_problem(part.id), why);
                EXPECT_EQ(told.take(), std::vector<std::string>{std::string(part.id == FOLDER_ADD_ONS
                                                                                ? "the installation's add-ons folder"
                                                                                : "the installation's temporary folder") +
                                                                " cannot be had: " + why});
                struct stat status{};
                EXPECT_EQ(lstat(path.c_str(), &status), 0);
                EXPECT_TRUE(S_ISLNK(status.st_mode));
                break;
            }
            }
            // Nothing outside the installation was made or taken.
            EXPECT_EQ(read_file(root + "/a_file"), "theirs");
            EXPECT_FALSE(path_exists(base + "/temp"));
            EXPECT_FALSE(path_exists(root + "/unmounted"));
        }
}

TEST_F(DiskManager, PerUserFolderNames)
{
    const std::string documents = std::string(std::getenv("HOME")) + "/Documents";
    struct CASE
    {
        const char* application;
        const char* cluster;
        FOLDER_ID id;
        std::string expected;  // below the data home, or a path of its own
    } cases[] = {
        {"Quendale", "c1", FOLDER_TEMPORARY, "/Halvercroft/Quendale/c1/temp"},
        {"Quendale", nullptr, FOLDER_ADD_ONS, "/Halvercroft/Quendale/add_ons"},
        {"Quendale", "", FOLDER_TEMPORARY, "/Halvercroft/Quendale/temp"},
        {nullptr, "c2", FOLDER_ADD_ONS, "/Halvercroft/c2/add_ons"},
        {"", nullptr, FOLDER_TEMPORARY, "/Halvercroft/temp"},
    };
    for (const CASE& c : cases)
    {
        fake_application::application_name = c.application;
        fake_application::unique_data_folder = c.cluster;
        DISK_MANAGER folder;
        EXPECT_TRUE(folder.goto_os_path(c.id)) << c.expected;
        EXPECT_EQ(folder.location, data_home + c.expected);
    }

    // The documents folder itself is never made, nor anything in its
    // place; below it the application's folders are.
    fake_application::application_name = "Quendale";
    DISK_MANAGER user;
    EXPECT_FALSE(user.goto_os_path(FOLDER_USER_DATA));
    EXPECT_STREQ(user.location, base.c_str());
    EXPECT_FALSE(user.goto_path(FOLDER_USER_DATA));
    EXPECT_STREQ(user.location, base.c_str());
    EXPECT_FALSE(path_exists(base + "/user_data"));
    mkdir(documents.c_str(), 0700);
    EXPECT_TRUE(user.goto_path(FOLDER_USER_DATA));
    EXPECT_EQ(user.location, documents + "/Halvercroft/Quendale");
}

TEST_F(DiskManager, NamesFromSettingsCannotLeaveTheirFolder)
{
    for (const char* cluster : {"..", "../../escape", "a/../../b"})
    {
        fake_application::unique_data_folder = cluster;
        DISK_MANAGER folder;
        EXPECT_FALSE(folder.goto_os_path(FOLDER_ADD_ONS)) << cluster;
        EXPECT_STREQ(folder.location, base.c_str()) << cluster;
    }
    EXPECT_FALSE(path_exists(data_home + "/escape"));
    EXPECT_FALSE(path_exists(data_home + "/Halvercroft/escape"));

    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    for (const char* name : {"", ".", "..", "a/b", "/etc", "../install"})
    {
        EXPECT_FALSE(folder.move_down(name, 1, 0)) << name;
        EXPECT_FALSE(folder.remove(name, 1)) << name;
        EXPECT_FALSE(DISK_MANAGER::file_exists(folder, name)) << name;
    }
    EXPECT_STREQ(folder.location, base.c_str());
    EXPECT_FALSE(folder.move_down(nullptr, 1, 0));
}

TEST_F(DiskManager, EnteringFolders)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    write_file(base + "/temp", "a file");
    EXPECT_FALSE(folder.move_down("temp", 1, 0));
    EXPECT_EQ(read_file(base + "/temp"), "a file");
    EXPECT_FALSE(folder.move_down("missing", 0, 0));
    EXPECT_TRUE(folder.move_down("made", 1, 0));
    EXPECT_EQ(folder.location, base + "/made");
    EXPECT_TRUE(folder.move_up());
    EXPECT_STREQ(folder.location, base.c_str());

    // A link to a folder is entered at its target.
    mkdir((root + "/elsewhere").c_str(), 0755);
    symlink((root + "/elsewhere").c_str(), (base + "/alias").c_str());
    EXPECT_TRUE(folder.move_down("alias", 0, 0));
    EXPECT_EQ(folder.location, root + "/elsewhere");

    EXPECT_TRUE(folder.move_down((base + "/made").c_str(), 0, 1));
    EXPECT_EQ(folder.location, base + "/made");
    EXPECT_EQ(std::string(folder.get_directory_name()), "made");
    EXPECT_EQ(std::string(folder.get_path_string("x.cfg")), base + "/made/x.cfg");

    folder.move_to_top();
    EXPECT_STREQ(folder.location, "/");
    EXPECT_FALSE(folder.move_up());
    EXPECT_EQ(std::string(folder.get_path_string("etc")), "/etc");
    EXPECT_EQ(relative(folder), "$ROOT0");
}

// A folder deeper than a manager holds (2047 bytes) is never entered nor
// made, nor its path cut to fit: the refusal is kept ("File name too long")
// and told once, and the words that name a folder not entered say it is too
// long, where they said "an empty folder, not a folder". The paths of the
// files of a folder near the limit are whole: cut to 2047 bytes, they named
// other files ("FreeSansBold.ot").
TEST_F(DiskManager, AFolderTooDeepToHoldIsNeverEnteredMadeOrCut)
{
    hx_testing::TOLD_REFUSALS told;
    // A folder of 2040 bytes, in names of up to 200.
    std::string deep = root + "/deep";
    while (2040 - deep.size() > 201)
        deep += "/" + std::string(200, 'd');
    deep += "/" + std::string(2040 - deep.size() - 1, 'e');
    std::filesystem::create_directories(deep);
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.move_down(deep.c_str(), 0, 1));
    ASSERT_EQ(folder.location, deep);

    EXPECT_EQ(std::string(folder.get_path_string("FreeSansBold.otf")), deep + "/FreeSansBold.otf") << "whole";
    EXPECT_EQ(std::string(folder.get_path_string("abcdefg")), deep + "/abcdefg") << "2048 bytes, whole";
    EXPECT_TRUE(folder.move_down("abcdef", 1, 0)) << "2047 bytes: held";
    EXPECT_TRUE(folder.move_up());

    const std::string made = deep + "/a-folder-to-make";
    const std::string said = made + " is too long to use: 2057 bytes, more than 2047";
    DISK_MANAGER::clear_last_failure();
    EXPECT_FALSE(folder.move_down("a-folder-to-make", 1, 0));
    EXPECT_FALSE(path_exists(made)) << "made where it cannot be entered";
    std::string failed;
    EXPECT_EQ(DISK_MANAGER::get_last_failure(failed), -ENAMETOOLONG);
    EXPECT_EQ(failed, made);
    EXPECT_EQ(folder.location, deep) << "the manager stays where it stood";
    std::string problem;
    EXPECT_FALSE(folder.claim_own_folder(OWN_FOLDER::PATH, "a-folder-to-make", &problem));
    EXPECT_EQ(problem, said);
    EXPECT_FALSE(path_exists(made));

    // One that is there is not entered, and named the same way.
    std::filesystem::create_directories(made);
    EXPECT_FALSE(folder.move_down("a-folder-to-make", 0, 0));
    EXPECT_FALSE(folder.enter_own_folder(OWN_FOLDER::PATH, "a-folder-to-make", &problem));
    EXPECT_EQ(problem, said);
    EXPECT_EQ(DISK_MANAGER::not_a_folder_words(made), said);
    write_file(deep + "/file", "a file");
    EXPECT_EQ(DISK_MANAGER::not_a_folder_words(deep + "/file"), deep + "/file is a file, not a folder");
    // A missing one that is only looked for is no news.
    EXPECT_FALSE(folder.move_down("not-there-at-all", 0, 0));
    EXPECT_EQ(told.take(), std::vector<std::string>{said}) << "told once";
}

// The last refusal of the system is kept with its path, for messages
// that name the reason; a plain miss (no create) is no refusal.
TEST_F(DiskManager, TheLastRefusalOfTheSystemIsKeptWithItsPath)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    write_file(base + "/file", "a file");
    struct CASE
    {
        const char* why;
        bool (*operation)(DISK_MANAGER& folder);
        int32_t error;
        const char* name;  // in the base folder
    } cases[] = {
        {"a file where a folder is made", [](DISK_MANAGER& f) { return f.move_down("file", 1, 0); }, -ENOTDIR, "file"},
        {"a file opened for reading that is not there",
         [](DISK_MANAGER& f) {
             char name[] = "missing.bin";
             return f.open_file(name, "rb") != nullptr;
         },
         0, ""},
        {"a move of a file that is not there",
         [](DISK_MANAGER& f) { return f.move("missing", f, "other"); }, -ENOENT, "missing"},
        {"a folder looked for, not made", [](DISK_MANAGER& f) { return f.move_down("missing", 0, 0); }, 0, ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        DISK_MANAGER::clear_last_failure();
        EXPECT_FALSE(c.operation(folder));
        std::string path = "unchanged";
        EXPECT_EQ(DISK_MANAGER::get_last_failure(path), c.error);
        EXPECT_EQ(path, c.error ? base + "/" + c.name : std::string());
    }
}

TEST_F(DiskManager, MacroPaths)
{
    mkdir((root + "/data").c_str(), 0755);
    mkdir((root + "/data/debug").c_str(), 0755);
    struct CASE
    {
        const char* path;
        uint8_t create;
        bool result;
        std::string ends_in;
    } cases[] = {
        {"$TEMP", 0, true, data_home + "/Halvercroft/Quendale/c1/temp"},
        {"$APPDATA/debug", 0, true, root + "/data/debug"},
        {"$APPDATA//debug", 0, false, root + "/data/debug"},     // the empty name fails, the walk goes on
        {"$APPDATA/debug/", 0, true, root + "/data/debug"},      // a trailing '/' adds nothing
        {"debug", 0, false, base},                                // no macro: the base folder
        {"$APPDATA/new/deeper", 1, true, root + "/data/new/deeper"},
        {"$APPDATA/none/debug", 0, false, root + "/data/debug"},
        {"$TEMPX/a", 1, true, data_home + "/Halvercroft/Quendale/c1/temp/X/a"},
        {"$APPDATA/../install", 0, false, root + "/data"},
        {"$ROOT0" , 0, true, "/"},
    };
    for (const CASE& c : cases)
    {
        DISK_MANAGER folder;
        folder.goto_path(FOLDER_BASE);
        EXPECT_EQ(folder.set_relative_path(c.path, c.create), c.result) << c.path;
        EXPECT_EQ(folder.location, c.ends_in) << c.path;
    }

    // And back: each folder is named from the first root that holds it.
    DISK_MANAGER folder;
    folder.set_relative_path("$APPDATA/skins/viredudi", 1);
    EXPECT_EQ(relative(folder), "$APPDATA/skins/viredudi");
    folder.goto_path(FOLDER_ADD_ONS);
    EXPECT_EQ(relative(folder), "$ADD_ONS");
    folder.set_relative_path("$ADD_ONS/match3d/anims", 1);
    EXPECT_EQ(relative(folder), "$ADD_ONS/match3d/anims");
    folder.goto_path(FOLDER_BASE);
    EXPECT_EQ(relative(folder), "$BASE");
    folder.move_up();
    EXPECT_EQ(relative(folder), "$ROOT0" + root + "/install");
}

// Naming a folder looks the root folders up and makes none of them: a
// skin's font folder named during the data generation made the
// installation's "temp" and its documents folder, which that run never
// uses. Roots that stand name their folders as before.
TEST_F(DiskManager, NamingAFolderMakesNoRootFolder)
{
    std::filesystem::create_directories(root + "/data/skins");
    std::filesystem::create_directories(home.home() + "/Documents");
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.set_relative_path("$APPDATA/skins", 0));
    EXPECT_EQ(relative(folder), "$APPDATA/skins");
    folder.goto_path(FOLDER_BASE);
    folder.move_up();
    EXPECT_EQ(relative(folder), "$ROOT0" + root + "/install");
    EXPECT_FALSE(hx_testing::path_exists(data_home + "/Halvercroft"));
    EXPECT_FALSE(hx_testing::path_exists(home.home() + "/Documents/Halvercroft"));

    ASSERT_TRUE(folder.set_relative_path("$TEMP/logs", 1));
    EXPECT_EQ(relative(folder), "$TEMP/logs");
    ASSERT_TRUE(folder.goto_path(FOLDER_USER_DATA));
    EXPECT_EQ(relative(folder), "$USERDATA");
    ASSERT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
    EXPECT_EQ(relative(folder), "$ADD_ONS");
}

// A macro path whose root cannot be had fails at once with the root's
// reason: the cursor stands in the program's folder then, and the rest of
// the path was entered there, and made when asked to create (a developer's
// "debug" folder beside the program). Nothing of it is entered or made now.
TEST_F(DiskManager, AMacroPathWhoseRootCannotBeHadEntersAndMakesNothing)
{
    const std::string installation = data_home + "/Halvercroft/Quendale/c1";
    const struct
    {
        const char* why;
        const char* path;
        FOLDER_ID root_id;
        std::function<void()> block;
        std::string reason;  // root_problem's words
        bool ordinary_user;  // modes bite
    } cases[] = {
        {"a link to nothing at add_ons", "$ADD_ONS/match3d/anims", FOLDER_ADD_ONS,
         [&] {
             std::filesystem::create_directories(installation);
             ASSERT_EQ(symlink((root + "/unmounted").c_str(), (installation + "/add_ons").c_str()), 0);
         },
         installation + "/add_ons is a link to " + root +
             "/unmounted, which does not exist: the folder it leads to is not there (is its disk mounted?), and "
             "nothing is made in its place",
         false},
        {"a read-only installation without temp", "$TEMP/debug", FOLDER_TEMPORARY,
         [&] {
             std::filesystem::create_directories(installation);
             ASSERT_TRUE(hx_testing::hand_to_ordinary_user(root));
             ASSERT_TRUE(hx_testing::hand_to_ordinary_user(data_home));
             ASSERT_EQ(chmod(installation.c_str(), 0555), 0);
         },
         "the folder " + installation + "/temp cannot be made: Permission denied", true},
        {"no data folder", "$APPDATA/debug", FOLDER_APPLICATION_DATA, [] {},
         "no data folder was found at or above " + base +
             ": looked for \"data\" in it and in each folder above it, up to /",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(std::system(("rm -rf '" + data_home + "/Halvercroft' '" + root + "/data'").c_str()), 0);
        c.block();
        const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([&] {
            if (c.ordinary_user && !hx_testing::become_ordinary_user())
                std::exit(2);
            DISK_MANAGER folder;
            folder.goto_path(FOLDER_BASE);
            const bool entered = folder.set_relative_path(c.path, 1);
            std::printf("%d %s\n%s", entered ? 1 : 0, folder.location, DISK_MANAGER::root_problem(c.root_id).c_str());
        });
        // The installation's roots say why once (the console, with no
        // teller); the data folder's is for its caller to say.
        const std::string told = c.root_id == FOLDER_ADD_ONS ? "the installation's add-ons folder"
                                 : c.root_id == FOLDER_TEMPORARY ? "the installation's temporary folder"
                                                                 : "";
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, (told.empty() ? "" : "DISK_MANAGER: " + told + " cannot be had: " + c.reason + "\n") +
                                  "0 " + base + "\n" + c.reason);
        EXPECT_EQ(names_in(base), std::vector<std::string>{}) << "nothing made beside the program";
        EXPECT_FALSE(path_exists(root + "/install/debug"));
        chmod(installation.c_str(), 0755);
    }

    // Made on request, a folder of the path is the program's own: a file
    // that holds anything at its name is set aside, and said.
    mkdir((root + "/data").c_str(), 0755);
    write_file(root + "/data/debug", "someone's notes");
    hx_testing::TOLD_REFUSALS told;
    DISK_MANAGER folder;
    EXPECT_TRUE(folder.set_relative_path("$APPDATA/debug/streams", 1));
    EXPECT_EQ(folder.location, root + "/data/debug/streams");
    EXPECT_EQ(read_file(root + "/data/debug.moved-aside"), "someone's notes");
    EXPECT_EQ(told.take(), std::vector<std::string>{"moved " + root + "/data/debug aside to " + root +
                                                    "/data/debug.moved-aside: a file stood where a folder of a path "
                                                    "this program uses goes"});

    // So is one made on a walk from where the manager stands.
    write_file(root + "/data/debug/more", "more notes");
    char relative[] = "../more:deeper";
    EXPECT_TRUE(folder.navigate_to_relative_path(relative, 1));
    EXPECT_EQ(folder.location, root + "/data/debug/more/deeper");
    EXPECT_EQ(read_file(root + "/data/debug/more.moved-aside"), "more notes");
    EXPECT_EQ(told.take(), std::vector<std::string>{"moved " + root + "/data/debug/more aside to " + root +
                                                    "/data/debug/more.moved-aside: a file stood where a folder of a "
                                                    "path this program uses goes"});
}

TEST_F(DiskManager, SavedFormRoundTrip)
{
    mkdir((root + "/data").c_str(), 0755);
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.set_relative_path("$APPDATA/skins/viredudi", 1));
    MEMORY_DEVICE device;
    EXPECT_TRUE(folder.put_to_data_device(device));
    ASSERT_EQ(device.bytes.size(), 2049u);
    EXPECT_EQ(to_hex(device.bytes.substr(0, 1)), "ff");
    EXPECT_EQ(device.bytes.substr(1, 24), std::string("$APPDATA/skins/viredudi") + '\0');
    EXPECT_EQ(device.bytes.substr(25), std::string(2049 - 25, '\0'));

    device.set_pos(0, 0);
    DISK_MANAGER read;
    EXPECT_TRUE(read.get_from_data_device(device));
    EXPECT_TRUE(read == folder);

    // A folder deleted since reads back as the base folder, successfully.
    ASSERT_EQ(::rmdir((root + "/data/skins/viredudi").c_str()), 0);
    device.set_pos(0, 0);
    EXPECT_TRUE(read.get_from_data_device(device));
    EXPECT_STREQ(read.location, base.c_str());

    // The original's native form (volume and folder numbers), or any raw
    // location, is not taken.
    for (const char* marker : {"02", "00"})
    {
        std::string native = hex_bytes(marker) + hex_bytes("ffff 00001234");
        native.resize(2049, '\0');
        MEMORY_DEVICE mac(native);
        DISK_MANAGER old;
        EXPECT_TRUE(old.get_from_data_device(mac));
        EXPECT_STREQ(old.location, base.c_str());
        std::string raw = hex_bytes(marker) + "/etc";
        raw.resize(2049, '\0');
        MEMORY_DEVICE path(raw);
        EXPECT_TRUE(old.get_from_data_device(path));
        EXPECT_STREQ(old.location, base.c_str());
    }

    MEMORY_DEVICE cut(std::string("\xFF$BASE", 6));
    EXPECT_FALSE(read.get_from_data_device(cut));
    EXPECT_EQ(cut.error, 1);
}

TEST_F(DiskManager, SavedFoldersReadInsideARootStayInsideIt)
{
    // A skin's files and the image cache name folders in this form; the
    // files come from downloads, so a record must not move the handle
    // anywhere else on the disk.
    const std::string skins = root + "/data/skins";
    for (const std::string& made : {root + "/data", skins, skins + "/viredudi", skins + "/viredudi/images",
                                    skins + "/viredudiX", skins + "/other", root + "/elsewhere"})
        ASSERT_EQ(mkdir(made.c_str(), 0755), 0) << made;
    ASSERT_EQ(symlink((root + "/elsewhere").c_str(), (skins + "/viredudi/escape").c_str()), 0);
    ASSERT_EQ(symlink("images", (skins + "/viredudi/inner").c_str()), 0);
    DISK_MANAGER skin;
    ASSERT_TRUE(skin.set_relative_path("$APPDATA/skins/viredudi", 0));
    DISK_MANAGER app_data;
    ASSERT_TRUE(app_data.goto_path(FOLDER_APPLICATION_DATA));

    auto saved = [](const std::string& marker_and_text) {
        std::string bytes = marker_and_text;
        bytes.resize(2049, '\0');
        return bytes;
    };
    struct CASE
    {
        const char* why;
        std::string bytes;
        const DISK_MANAGER* root;
        const char* lands;  // below the test root; null: refused
    } cases[] = {
        {"a folder inside the skin", saved("\xFF$APPDATA/skins/viredudi/images"), &skin, "/data/skins/viredudi/images"},
        {"the skin's own folder", saved("\xFF$APPDATA/skins/viredudi"), &skin, "/data/skins/viredudi"},
        {"a link that stays inside", saved("\xFF$APPDATA/skins/viredudi/inner"), &skin, "/data/skins/viredudi/images"},
        {"another skin under $APPDATA", saved("\xFF$APPDATA/skins/other"), &app_data, "/data/skins/other"},
        {"any absolute folder", saved("\xFF$ROOT0/etc"), &skin, nullptr},
        {"the top of the disk", saved("\xFF$ROOT0"), &app_data, nullptr},
        {"another skin", saved("\xFF$APPDATA/skins/other"), &skin, nullptr},
        {"a name the root's name starts", saved("\xFF$APPDATA/skins/viredudiX"), &skin, nullptr},
        {"a link leading out", saved("\xFF$APPDATA/skins/viredudi/escape"), &skin, nullptr},
        {"a folder deleted since", saved("\xFF$APPDATA/skins/viredudi/gone"), &skin, nullptr},
        {"the base folder", saved("\xFF$BASE"), &app_data, nullptr},
        {"the native form", saved(hex_bytes("02 ffff 00001234")), &skin, nullptr},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        MEMORY_DEVICE device(c.bytes);
        DISK_MANAGER read(*c.root);
        read.move_up();  // somewhere else than the answer
        const DISK_MANAGER before(read);
        EXPECT_EQ(read.get_from_data_device_inside(device, *c.root), c.lands != nullptr);
        if (c.lands)
        {
            EXPECT_STREQ(read.location, (root + c.lands).c_str());
            EXPECT_EQ(device.error, 0);
        }
        else
        {
            EXPECT_TRUE(read == before) << "a refused record leaves the handle where it was: " << read.location;
            EXPECT_EQ(device.error, 1) << "refused as unreadable";
        }
    }

    MEMORY_DEVICE cut(std::string("\xFF$APPDATA", 9));
    DISK_MANAGER read(skin);
    EXPECT_FALSE(read.get_from_data_device_inside(cut, skin));
    EXPECT_EQ(cut.error, 1);
    EXPECT_TRUE(read == skin);
}

TEST_F(DiskManager, ListingsAreFilteredAndSortedByName)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    for (const char* file : {"b.txt", "A.txt", "a.png", ".hidden.txt", "C.TXT", "txt"})
        write_file(base + "/" + file, "12345");
    for (const char* sub : {"zdir", "Bdir", ".git"})
        mkdir((base + "/" + sub).c_str(), 0755);

    EXPECT_EQ(names(folder, 0, 0), (std::vector<std::string>{"a.png", "A.txt", "b.txt", "C.TXT", "txt"}));
    EXPECT_EQ(names(folder, 0, 1, ".txt"), (std::vector<std::string>{".hidden.txt", "A.txt", "b.txt"}));
    EXPECT_EQ(names(folder, 1, 1), (std::vector<std::string>{".git", "Bdir", "zdir"}));

    // Appending continues behind the caller's entries; the first new entry
    // grows the array, and so does every 50th after it.
    DM_FILE_INFO* list = nullptr;
    int32_t count = 0;
    int growths = 0;
    folder.get_dir_list(1, 0, 0, list, count, nullptr, nullptr, nullptr);
    ASSERT_EQ(count, 2);
    folder.get_dir_list(0, 0, 1, list, count, ".txt", [](void* data) { ++*static_cast<int*>(data); }, &growths);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(growths, 1);
    EXPECT_STREQ(list[1].name, "zdir");
    EXPECT_STREQ(list[2].name, "A.txt");
    EXPECT_EQ(list[2].size, 5u);
    EXPECT_EQ(list[2].is_folder, 0);
    EXPECT_EQ(list[0].is_folder, 1);
    EXPECT_TRUE(list[2].folder == folder);
    DISK_MANAGER::free_list(list);
    EXPECT_EQ(list, nullptr);

    for (int i = 0; i < 120; ++i)
        write_file(base + "/many" + std::to_string(i), "");
    folder.get_dir_list(0, 0, 0, list, count, nullptr, [](void* data) { ++*static_cast<int*>(data); }, &growths);
    EXPECT_EQ(count, 125);
    EXPECT_EQ(growths, 1 + 3);
    DISK_MANAGER::free_list(list);
}

TEST_F(DiskManager, FileDates)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    write_file(base + "/dated", "x");
    write_file(base + "/xdated", "x");
    const timespec times[2] = {{4102444800, 0}, {4102444800, 0}};  // 2100: beyond 32 bits
    utimensat(AT_FDCWD, (base + "/dated").c_str(), times, 0);
    EXPECT_EQ(DISK_MANAGER::get_file_date(folder, "dated"), 4102444800u);
    EXPECT_EQ(DISK_MANAGER::get_file_date(folder, "missing"), 0u);
    mkdir((base + "/adir").c_str(), 0755);
    EXPECT_EQ(DISK_MANAGER::get_file_date(folder, "adir"), 0u);
}

TEST_F(DiskManager, SizeTexts)
{
    struct CASE
    {
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "0.0 b"},          {1024, "1024.0 b"},        {1025, "1.0 kb"},
                 {1048576, "1024.0 kb"}, {1572864, "1.5 Mb"},      {1073741825, "1.0 Gb"},
                 {5368709120, "5.0 Gb"}};
    for (const CASE& c : cases)
        EXPECT_STREQ(DM_FILE_INFO::get_size_string(c.bytes), c.text) << c.bytes;
}

TEST_F(DiskManager, OpeningFilesCreatesOnlyWhereTheModeSays)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    struct CASE
    {
        const char* mode;
        bool opens_missing;
    } cases[] = {{"r", false}, {"rb", false}, {"a+", false}, {"w", true}, {"wb", true}, {"r+b", true}};
    for (const CASE& c : cases)
    {
        char name[32];
        std::snprintf(name, sizeof name, "new_%s", c.mode);
        FILE* file = folder.open_file(name, c.mode);
        EXPECT_EQ(file != nullptr, c.opens_missing) << c.mode;
        EXPECT_EQ(path_exists(base + "/" + name), c.opens_missing) << c.mode;
        if (file)
            std::fclose(file);
    }
    char odd[] = "a:b?c*.txt";
    FILE* file = folder.open_file(odd, "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_STREQ(odd, "a_b_c_.txt");
    EXPECT_TRUE(path_exists(base + "/a_b_c_.txt"));
    char slash[] = "../escape";
    file = folder.open_file(slash, "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(path_exists(base + "/.._escape"));
}

namespace
{

    // open_file on a thread of its own, waited for at most a generous
    // while: an open that waits for a pipe's other end is let go by
    // opening that end (read and write: it never waits itself), and waited
    // is set.
    FILE* open_bounded(DISK_MANAGER& folder, const std::string& name, const char* mode, const std::string& pipe,
                       bool& waited)
    {
        auto opening = std::async(std::launch::async, [&folder, name, mode] {
            char changeable[256];
            std::snprintf(changeable, sizeof changeable, "%s", name.c_str());
            return folder.open_file(changeable, mode);
        });
        waited = opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready;
        if (waited)
        {
            const int other_end = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
            FILE* file = opening.get();
            if (other_end >= 0)
                close(other_end);
            return file;
        }
        return opening.get();
    }
}

// Anything but a regular file where a file is read (a pipe another
// program left, a socket, a device, a folder) is refused at once, told once
// with what it is, and left as it was. A pipe that nobody writes held the
// open, and the program, for good. (Where a file is written, see
// WritingClearsTheNameAndNeverFollowsALink.)
TEST_F(DiskManager, OnlyARegularFileOpensAndNothingElseIsWaitedOn)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    write_file(base + "/plain", "kept");
    ASSERT_EQ(mkfifo((base + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe", (base + "/to_pipe").c_str()), 0);
    ASSERT_EQ(mkdir((base + "/folder").c_str(), 0700), 0);
    // A device node (the null device's twin) needs root; a link to one
    // opens it as well.
    struct stat null_device{};
    ASSERT_EQ(stat("/dev/null", &null_device), 0);
    if (geteuid() == 0)
        ASSERT_EQ(mknod((base + "/device").c_str(), S_IFCHR | 0600, null_device.st_rdev), 0);
    else
        ASSERT_EQ(symlink("/dev/null", (base + "/device").c_str()), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT((base + "/socket").size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (base + "/socket").c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    hx_testing::TOLD_REFUSALS told;
    struct CASE
    {
        const char* name;
        const char* what;  // null: a regular file, which opens
        mode_t type;
    } const cases[] = {
        {"plain", nullptr, S_IFREG},
        {"pipe", "a pipe (FIFO)", S_IFIFO},
        {"to_pipe", "a pipe (FIFO)", S_IFLNK},
        {"socket", "a socket", S_IFSOCK},
        {"device", "a character device", static_cast<mode_t>(geteuid() == 0 ? S_IFCHR : S_IFLNK)},
        {"folder", "an empty folder", S_IFDIR},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const char* mode : {"r", "rb"})
        {
            bool waited = false;
            FILE* file = open_bounded(folder, c.name, mode, base + "/pipe", waited);
            ASSERT_FALSE(waited) << "opening " << c.name << " \"" << mode << "\" waited";
            EXPECT_EQ(file != nullptr, c.what == nullptr) << mode;
            if (file)
                std::fclose(file);
        }
        // Once, though each mode was refused: a settings file is opened
        // again for every key read.
        const std::vector<std::string> lines = told.take();
        if (c.what)
        {
            EXPECT_EQ(lines, std::vector<std::string>{"refused " + base + "/" + c.name + ": it is " + c.what +
                                                      ", not a regular file"});
        }
        else
        {
            EXPECT_TRUE(lines.empty());
        }
        struct stat info{};
        ASSERT_EQ(lstat((base + "/" + c.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.type) << "the item was replaced";
    }
    close(listener);

    // The text and data files over it, as the settings and the records
    // read them: a pipe reads as a file that is not there.
    told.listen_again();
    char name[] = "pipe";
    EXPECT_EQ(folder.open_text_file(name, FILE_MODE_READ, 0), nullptr);
    EXPECT_EQ(folder.open_data_file(name, FILE_MODE_READ, BYTEORDER_FROM_FILE), nullptr);
    EXPECT_EQ(told.take().size(), 1u);
}

// A name the program writes is its own: what stands there but a regular
// file of its own goes first and is told, and the file is made anew in its
// place, never written through a link or a second name. A link at the
// record's or the settings' staging name had the record or the settings
// written into the file it named, outside the installation; a folder
// there failed every save.
TEST_F(DiskManager, WritingClearsTheNameAndNeverFollowsALink)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    const std::string elsewhere = root + "/elsewhere";
    struct stat null_device{};
    ASSERT_EQ(stat("/dev/null", &null_device), 0);
    struct CASE
    {
        const char* why;
        std::function<void(const std::string& path)> plant;
        std::string what;  // the told words; "" when nothing is told
        bool moved_aside;
    } const cases[] = {
        {"a file of its own", [](const std::string& path) { write_file(path, "old"); }, "", false},
        {"a link to a file",
         [&](const std::string& path) { ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0); },
         "a link to " + elsewhere, false},
        {"a file with another name",
         [&](const std::string& path) { ASSERT_EQ(link(elsewhere.c_str(), path.c_str()), 0); },
         "a file with another name elsewhere (a hard link)", false},
        {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "a pipe (FIFO)", false},
        {"a device (or a link to one without root)",
         [&](const std::string& path) {
             if (geteuid() == 0)
             {
                 ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0600, null_device.st_rdev), 0);
             }
             else
             {
                 ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
             }
         },
         geteuid() == 0 ? "a character device" : "a link to /dev/null", false},
        {"an empty folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
         "an empty folder", false},
        {"a folder with a file in it",
         [](const std::string& path) {
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             write_file(path + "/notes", "mine");
         },
         "a folder holding 1 item", true},
    };
    hx_testing::TOLD_REFUSALS told;
    int run = 0;
    for (const CASE& c : cases)
    {
        for (const char* mode : {"w", "wb", "r+b"})
        {
            SCOPED_TRACE(std::string(c.why) + ", mode " + mode);
            write_file(elsewhere, "someone else's");
            const std::string name = "record" + std::to_string(++run) + ".tmp";
            const std::string path = base + "/" + name;
            c.plant(path);
            bool waited = false;
            FILE* file = open_bounded(folder, name, mode, path, waited);
            ASSERT_FALSE(waited);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(std::fwrite("new", 1, 3, file), 3u);
            EXPECT_EQ(std::fclose(file), 0);
            EXPECT_EQ(read_file(path), "new");
            struct stat info{};
            ASSERT_EQ(lstat(path.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_nlink, 1u);
            EXPECT_EQ(read_file(elsewhere), "someone else's") << "written through a link or a second name";
            const std::string said = c.moved_aside ? "moved " + path + " aside to " + path + ".moved-aside: "
                                                   : "deleted " + path + ": ";
            const std::vector<std::string> lines = told.take();
            if (c.what.empty())
            {
                EXPECT_TRUE(lines.empty());
            }
            else
            {
                EXPECT_EQ(lines, std::vector<std::string>{said + c.what +
                                                          " stood where a file of this program's own goes"});
            }
            if (c.moved_aside)
            {
                EXPECT_EQ(read_file(path + ".moved-aside/notes"), "mine");
            }
        }
    }

    // The text and data files over it, as the settings and the records
    // write them.
    write_file(elsewhere, "someone else's");
    ASSERT_EQ(symlink(elsewhere.c_str(), (base + "/settings.cfg.tmp").c_str()), 0);
    char text_name[] = "settings.cfg.tmp";
    TEXT_FILE* text = folder.open_text_file(text_name, FILE_MODE_WRITE, 0);
    ASSERT_NE(text, nullptr);
    DISK_MANAGER::close(text);
    ASSERT_EQ(symlink(elsewhere.c_str(), (base + "/add_ons.bin.tmp").c_str()), 0);
    char data_name[] = "add_ons.bin.tmp";
    DATA_FILE* data = folder.open_data_file(data_name, FILE_MODE_WRITE, BYTEORDER_FROM_FILE);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(DISK_MANAGER::close(data));
    EXPECT_EQ(read_file(elsewhere), "someone else's");
    EXPECT_EQ(told.take().size(), 2u);
}

// The name of a folder the program keeps (the settings' "config"): only a
// folder of its own stays. A file there is moved aside, never deleted: it
// may hold what someone wrote (a second one goes to the next free name).
// A link goes and what it names stays as it is, as do a link to nothing
// and a pipe. What went is told each time.
TEST_F(DiskManager, WhereAFolderGoesOnlyAFolderStaysAndAFileIsMovedAside)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    const std::string path = base + "/config";
    const std::string theirs = root + "/theirs";
    mkdir(theirs.c_str(), 0755);
    write_file(theirs + "/notes", "theirs");
    const std::string goes = " stood where the settings folder goes";
    struct CASE
    {
        const char* why;
        std::function<void()> plant;
        std::string told;  // "" when nothing is
        bool stays;        // a folder of its own, with what it holds
    } const cases[] = {
        {"nothing", [] {}, "", false},
        {"a folder",
         [&] {
             ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
             write_file(path + "/launcher.cfg", "kept");
         },
         "", true},
        {"a link to a folder", [&] { ASSERT_EQ(symlink(theirs.c_str(), path.c_str()), 0); },
         "deleted " + path + ": a link to " + theirs + goes, false},
        {"a link to nothing", [&] { ASSERT_EQ(symlink((root + "/none").c_str(), path.c_str()), 0); },
         "deleted " + path + ": a link to " + root + "/none, which does not exist," + goes, false},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "deleted " + path + ": a pipe (FIFO)" + goes,
         false},
        {"a file", [&] { write_file(path, "mine"); },
         "moved " + path + " aside to " + path + ".moved-aside: a file" + goes, false},
        {"a second file", [&] { write_file(path, "mine too"); },
         "moved " + path + " aside to " + path + ".moved-aside-2: a file" + goes, false},
    };
    hx_testing::TOLD_REFUSALS told;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        c.plant();
        EXPECT_TRUE(folder.claim_name("config", host::NAME_USE::FOLDER_ITSELF, "the settings folder"));
        EXPECT_EQ(told.take(), c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
        struct stat info{};
        if (c.stays)
        {
            ASSERT_EQ(lstat(path.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(read_file(path + "/launcher.cfg"), "kept");
            std::filesystem::remove_all(path);
        }
        EXPECT_NE(lstat(path.c_str(), &info), 0) << "still there";
        EXPECT_EQ(read_file(theirs + "/notes"), "theirs");
    }
    EXPECT_EQ(read_file(path + ".moved-aside"), "mine");
    EXPECT_EQ(read_file(path + ".moved-aside-2"), "mine too");
}

// What a link at a folder's name means is its row's to say, and the
// table's calls hold to it: a look (enter_own_folder) enters a link only
// where the row follows links; a link to nothing where the row keeps the
// game's data is a disk not mounted, said and kept by every call, while
// elsewhere a claim clears it and makes the folder. A look never clears.
TEST_F(DiskManager, TheTableSaysWhatALinkAtAFoldersNameMeans)
{
    const std::string elsewhere = root + "/elsewhere";
    const std::string unmounted = root + "/disk/client";
    enum class ROW_KIND
    {
        ITSELF,       // never follows a link
        FOLLOWS,      // follows a link; a link to nothing goes
        NOT_MOUNTED,  // follows a link; a link to nothing is a disk not mounted
    };
    const struct
    {
        OWN_FOLDER which;
        const char* name;  // given to the calls; null: the row's own
        const char* at;    // the name in the folder
        ROW_KIND kind;
        const char* purpose;
    } rows[] = {
        {OWN_FOLDER::SETTINGS, nullptr, "config", ROW_KIND::ITSELF, "the settings folder"},
        {OWN_FOLDER::COPY, "data", "data", ROW_KIND::ITSELF, "a folder this program copies"},
        {OWN_FOLDER::COMPONENTS, "match3d", "match3d", ROW_KIND::FOLLOWS, "the folder of the components of match3d"},
        {OWN_FOLDER::LOG, "Quendale", "Quendale", ROW_KIND::FOLLOWS, "the log's folder"},
        {OWN_FOLDER::CLIENT_VERSIONS, nullptr, "client", ROW_KIND::NOT_MOUNTED, "the folder of the client's versions"},
        {OWN_FOLDER::SKINS, nullptr, "skins", ROW_KIND::NOT_MOUNTED, "the folder of the skins"},
    };
    enum class STANDS
    {
        FOLDER,
        LINK_TO_A_FOLDER,
        LINK_TO_NOTHING,
    };
    const STANDS kinds[] = {STANDS::FOLDER, STANDS::LINK_TO_A_FOLDER, STANDS::LINK_TO_NOTHING};
    const char* kind_names[] = {"a folder", "a link to a folder", "a link to nothing"};
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    write_file(elsewhere + "/notes", "theirs");
    for (const auto& row : rows)
        for (const STANDS stands : kinds)
        {
            SCOPED_TRACE(std::string(kind_names[static_cast<int>(stands)]) + " at " + row.at);
            const std::string path = base + "/" + row.at;
            std::filesystem::remove_all(path);
            if (stands == STANDS::FOLDER)
                ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            else
                ASSERT_EQ(symlink((stands == STANDS::LINK_TO_NOTHING ? unmounted : elsewhere).c_str(), path.c_str()),
                          0);
            const bool is_link = stands != STANDS::FOLDER;
            const std::string waits = path + " is a link to " + unmounted +
                                      ", which does not exist: the folder it leads to is not there (is its disk "
                                      "mounted?), and nothing is made in its place";
            hx_testing::TOLD_REFUSALS told;

            // The look.
            DISK_MANAGER look;
            look.goto_path(FOLDER_BASE);
            std::string problem;
            const bool entered = look.enter_own_folder(row.which, row.name, &problem);
            const bool should_enter =
                stands == STANDS::FOLDER || (stands == STANDS::LINK_TO_A_FOLDER && row.kind != ROW_KIND::ITSELF);
            EXPECT_EQ(entered, should_enter);
            EXPECT_EQ(look.location, !should_enter ? base : stands == STANDS::FOLDER ? path : elsewhere);
            if (!should_enter)
            {
                EXPECT_EQ(problem, stands == STANDS::LINK_TO_NOTHING && row.kind == ROW_KIND::NOT_MOUNTED
                                       ? waits
                                       : host::not_a_folder_words(path));
            }
            EXPECT_EQ(look.own_folder_unmounted(row.which, row.name),
                      stands == STANDS::LINK_TO_NOTHING && row.kind == ROW_KIND::NOT_MOUNTED);
            EXPECT_EQ(std::filesystem::is_symlink(path), is_link) << "a look clears nothing";
            EXPECT_EQ(told.take(), std::vector<std::string>{});

            // The claim.
            DISK_MANAGER claim;
            claim.goto_path(FOLDER_BASE);
            problem.clear();
            const bool waiting = stands == STANDS::LINK_TO_NOTHING && row.kind == ROW_KIND::NOT_MOUNTED;
            EXPECT_EQ(claim.claim_own_folder(row.which, row.name, &problem), !waiting);
            if (waiting)
            {
                EXPECT_EQ(problem, waits);
                EXPECT_EQ(claim.location, base);
                EXPECT_TRUE(std::filesystem::is_symlink(path)) << "the link is kept for the disk's return";
                EXPECT_EQ(told.take(), std::vector<std::string>{});
                // So is the name claimed for a folder that takes its place.
                EXPECT_FALSE(claim.claim_own_name(row.which, row.name, &problem));
                EXPECT_TRUE(std::filesystem::is_symlink(path));
            }
            else if (stands == STANDS::FOLDER || (stands == STANDS::LINK_TO_A_FOLDER && row.kind != ROW_KIND::ITSELF))
            {
                EXPECT_EQ(claim.location, stands == STANDS::FOLDER ? path : elsewhere);
                EXPECT_EQ(told.take(), std::vector<std::string>{});
            }
            else
            {
                EXPECT_EQ(claim.location, path);
                EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(path)));
                EXPECT_EQ(told.take(),
                          std::vector<std::string>{"deleted " + path + ": a link to " +
                                                   (stands == STANDS::LINK_TO_NOTHING
                                                        ? unmounted + ", which does not exist,"
                                                        : elsewhere) +
                                                   " stood where " + row.purpose + " goes"});
            }
            EXPECT_EQ(read_file(elsewhere + "/notes"), "theirs");
            EXPECT_FALSE(path_exists(root + "/disk"));
        }
}

// Files of a folder where others may plant names: only a regular file
// with no other name opens, a pipe is never waited on, and nothing that is
// refused is emptied or written.
TEST_F(DiskManager, SoleDataFilesAreRegularFilesWithNoOtherName)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    const std::string elsewhere = root + "/elsewhere";
    write_file(elsewhere, "someone else's");
    write_file(base + "/plain", "kept");
    ASSERT_EQ(link(elsewhere.c_str(), (base + "/hard").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (base + "/soft").c_str()), 0);
    ASSERT_EQ(mkfifo((base + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((base + "/folder").c_str(), 0700), 0);
    struct CASE
    {
        const char* name;
        bool own;
    } const cases[] = {{"plain", true}, {"hard", false}, {"soft", false}, {"pipe", false}, {"folder", false}};
    const FILE_MODE modes[] = {FILE_MODE_READ, FILE_MODE_APPEND, FILE_MODE_WRITE};
    std::string expected;
    for (const CASE& c : cases)
    {
        EXPECT_EQ(DISK_MANAGER::is_sole_file(folder, c.name), c.own) << c.name;
        for (const FILE_MODE mode : modes)
            expected += std::string(c.name) + " " + std::to_string(static_cast<int>(mode)) + (c.own ? ": opened\n" : ": refused\n");
    }
    // The opens in a child under a bound: one that waited for the pipe's
    // other end would hold the test for good.
    const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([&] {
        for (const CASE& c : cases)
            for (const FILE_MODE mode : modes)
            {
                char name[32];
                std::snprintf(name, sizeof name, "%s", c.name);
                DATA_FILE* file = folder.open_sole_data_file(name, mode, BYTEORDER_BIG);
                std::printf("%s %d: %s\n", c.name, static_cast<int>(mode), file ? "opened" : "refused");
                std::fflush(stdout);
                DISK_MANAGER::close(file);
            }
    });
    ASSERT_NE(run.status, hx_testing::HELD_STATUS) << "an open waited; got so far:\n" << run.output;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(read_file(elsewhere), "someone else's") << "nothing written or emptied through a link";
    EXPECT_EQ(read_file(base + "/plain"), "") << "a file of its own is emptied for writing";

    // Write mode makes a missing file, like open_data_file.
    char fresh[] = "fresh";
    DATA_FILE* file = folder.open_sole_data_file(fresh, FILE_MODE_WRITE, BYTEORDER_BIG);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->write_data_block(reinterpret_cast<const uint8_t*>("new"), 3), 3);
    EXPECT_TRUE(DISK_MANAGER::close(file));
    EXPECT_EQ(read_file(base + "/fresh"), "new");
}

// The forced remove of a locked file that has another name removes the
// name alone: the file elsewhere keeps its mode.
TEST_F(DiskManager, AForcedRemoveNeverUnlocksAFileSharedWithAnotherName)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    const std::string elsewhere = root + "/elsewhere";
    write_file(elsewhere, "theirs");
    ASSERT_EQ(chmod(elsewhere.c_str(), 0444), 0);
    ASSERT_EQ(link(elsewhere.c_str(), (base + "/hard").c_str()), 0);
    EXPECT_TRUE(folder.remove("hard", 1));
    EXPECT_FALSE(path_exists(base + "/hard"));
    struct stat info{};
    ASSERT_EQ(stat(elsewhere.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    EXPECT_EQ(read_file(elsewhere), "theirs");
}

TEST_F(DiskManager, LockedFilesAndReplacingCopies)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    DISK_MANAGER other(folder);
    ASSERT_TRUE(other.move_down("other", 1, 0));

    write_file(base + "/locked", "x");
    EXPECT_TRUE(DISK_MANAGER::set_is_read_only(folder, "locked", 1));
    EXPECT_TRUE(folder.is_read_only(folder, "locked"));
    EXPECT_FALSE(folder.remove("locked", 0));
    EXPECT_TRUE(path_exists(base + "/locked"));
    EXPECT_TRUE(folder.remove("locked", 1));
    EXPECT_FALSE(path_exists(base + "/locked"));

    write_file(base + "/tool", "new tool");
    chmod((base + "/tool").c_str(), 0755);
    write_file(base + "/other/tool", "old");
    EXPECT_TRUE(folder.copy("tool", other, "tool"));
    EXPECT_EQ(read_file(base + "/other/tool"), "new tool");
    struct stat info{};
    stat((base + "/other/tool").c_str(), &info);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    EXPECT_EQ(names(other, 0, 1), (std::vector<std::string>{"tool"}));  // no staging left behind
    EXPECT_FALSE(folder.copy("missing", other, "tool"));
    EXPECT_EQ(read_file(base + "/other/tool"), "new tool");

    // Moving never replaces.
    write_file(base + "/moved", "m");
    EXPECT_FALSE(folder.move("moved", other, "tool"));
    EXPECT_EQ(read_file(base + "/other/tool"), "new tool");
    EXPECT_TRUE(folder.move("moved", other, "moved2"));
    EXPECT_EQ(read_file(base + "/other/moved2"), "m");
    EXPECT_FALSE(folder.move("tool", other, "../x"));

    // A locked item is not moved until it is unlocked.
    write_file(base + "/kept", "k");
    DISK_MANAGER::set_is_read_only(folder, "kept", 1);
    EXPECT_FALSE(folder.move("kept", other, "kept"));
    EXPECT_TRUE(path_exists(base + "/kept"));
    DISK_MANAGER::set_is_read_only(folder, "kept", 0);
    EXPECT_TRUE(folder.move("kept", other, "kept"));
    EXPECT_EQ(read_file(base + "/other/kept"), "k");
}

TEST_F(DiskManager, ReplacingARecordFileTakesPlainNamesOfItsFolder)
{
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.goto_path(FOLDER_BASE));
    write_file(base + "/add_ons.bin", "old");
    write_file(base + "/add_ons.bin.tmp", "new");
    EXPECT_TRUE(folder.replace_file("add_ons.bin.tmp", "add_ons.bin"));
    EXPECT_EQ(read_file(base + "/add_ons.bin"), "new");
    EXPECT_FALSE(path_exists(base + "/add_ons.bin.tmp"));

    // Names change as open_file changes them, so the file written as
    // "a:b.tmp" is the one published.
    write_file(base + "/a_b.tmp", "colon");
    EXPECT_TRUE(folder.replace_file("a:b.tmp", "a:b"));
    EXPECT_EQ(read_file(base + "/a_b"), "colon");

    // "../outside.tmp" is the file ".._outside.tmp" of this folder, as
    // open_file would have made it: never the one a level up.
    write_file(root + "/install/outside.tmp", "planted");
    for (const char* staging : {"../outside.tmp", "", ".", ".."})
        EXPECT_FALSE(folder.replace_file(staging, "add_ons.bin")) << staging;
    write_file(base + "/add_ons.bin.tmp", "newer");
    for (const char* target : {"", ".", ".."})
        EXPECT_FALSE(folder.replace_file("add_ons.bin.tmp", target)) << target;
    EXPECT_TRUE(folder.replace_file("add_ons.bin.tmp", "../add_ons.bin"));
    EXPECT_EQ(read_file(base + "/.._add_ons.bin"), "newer");
    EXPECT_EQ(read_file(base + "/add_ons.bin"), "new");
    EXPECT_EQ(read_file(root + "/install/outside.tmp"), "planted");

    // A link in the name's place is replaced, never written through, and
    // that is told: the file was read through it before. Before, nothing
    // said so.
    hx_testing::TOLD_REFUSALS told;
    ASSERT_EQ(std::remove((base + "/add_ons.bin").c_str()), 0);
    ASSERT_EQ(symlink((root + "/install/outside.tmp").c_str(), (base + "/add_ons.bin").c_str()), 0);
    write_file(base + "/add_ons.bin.tmp", "last");
    EXPECT_TRUE(folder.replace_file("add_ons.bin.tmp", "add_ons.bin"));
    EXPECT_EQ(read_file(base + "/add_ons.bin"), "last");
    EXPECT_EQ(read_file(root + "/install/outside.tmp"), "planted");
    EXPECT_EQ(told.take(), std::vector<std::string>{"replaced " + base + "/add_ons.bin: a link to " + root +
                                                    "/install/outside.tmp stood where the file goes; what it names is "
                                                    "left as it is"});
    // A link to nothing is said as one.
    ASSERT_EQ(std::remove((base + "/add_ons.bin").c_str()), 0);
    ASSERT_EQ(symlink((root + "/install/gone").c_str(), (base + "/add_ons.bin").c_str()), 0);
    write_file(base + "/add_ons.bin.tmp", "last");
    EXPECT_TRUE(folder.replace_file("add_ons.bin.tmp", "add_ons.bin"));
    EXPECT_EQ(read_file(base + "/add_ons.bin"), "last");
    EXPECT_EQ(told.take(), std::vector<std::string>{"replaced " + base + "/add_ons.bin: a link to " + root +
                                                    "/install/gone, which does not exist, stood where the file "
                                                    "goes; what it names is left as it is"});
    // A file of its own is replaced without a word.
    write_file(base + "/add_ons.bin.tmp", "again");
    EXPECT_TRUE(folder.replace_file("add_ons.bin.tmp", "add_ons.bin"));
    EXPECT_TRUE(told.take().empty());
}

TEST_F(DiskManager, TreesCopyAndDeleteWithoutFollowingLinks)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    const std::string tree = base + "/tree";
    mkdir(tree.c_str(), 0755);
    mkdir((tree + "/sub").c_str(), 0755);
    mkdir((tree + "/.hidden_dir").c_str(), 0755);
    write_file(tree + "/a", "A");
    write_file(tree + "/.dot", "D");
    write_file(tree + "/sub/b", "B");
    write_file(tree + "/.hidden_dir/c", "C");
    chmod((tree + "/sub/b").c_str(), 0444);
    // Links to something outside the tree must survive its deletion.
    const std::string outside = root + "/outside";
    mkdir(outside.c_str(), 0755);
    write_file(outside + "/keep", "K");
    symlink(outside.c_str(), (tree + "/link_dir").c_str());
    symlink((outside + "/keep").c_str(), (tree + "/link_file").c_str());

    DISK_MANAGER from(folder);
    DISK_MANAGER to(folder);
    ASSERT_TRUE(from.move_down("tree", 0, 0));
    ASSERT_TRUE(to.move_down("copy", 1, 0));
    EXPECT_TRUE(DISK_MANAGER::copy_tree(from, to));
    EXPECT_EQ(read_file(base + "/copy/sub/b"), "B");
    EXPECT_EQ(read_file(base + "/copy/.dot"), "D");
    EXPECT_EQ(read_file(base + "/copy/.hidden_dir/c"), "C");
    struct stat info{};
    ASSERT_EQ(lstat((base + "/copy/link_dir").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // The caller's managers did not move.
    EXPECT_EQ(from.location, tree);

    // Copied again over a copy whose folder is now a link to one outside:
    // the link goes and is told, and nothing is copied into what it names.
    ASSERT_EQ(std::system(("rm -rf '" + base + "/copy/sub'").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (base + "/copy/sub").c_str()), 0);
    {
        hx_testing::TOLD_REFUSALS told;
        EXPECT_TRUE(DISK_MANAGER::copy_tree(from, to));
        EXPECT_EQ(told.take(), std::vector<std::string>{"deleted " + base + "/copy/sub: a link to " + outside +
                                                        " stood where a folder this program copies goes"});
    }
    EXPECT_FALSE(path_exists(outside + "/b"));
    EXPECT_EQ(read_file(base + "/copy/sub/b"), "B");
    ASSERT_EQ(lstat((base + "/copy/sub").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    EXPECT_TRUE(DISK_MANAGER::delete_tree(folder, "tree"));
    EXPECT_FALSE(path_exists(tree));
    EXPECT_EQ(read_file(outside + "/keep"), "K");
    EXPECT_FALSE(DISK_MANAGER::delete_tree(folder, "tree"));
    EXPECT_TRUE(DISK_MANAGER::delete_tree(folder, "copy"));
    EXPECT_EQ(read_file(outside + "/keep"), "K");
}

// The names a copy puts files and folders at are the program's own: what
// stands there is cleared by the rule for its use and told, never written
// through, and a folder that holds anything is moved aside. A copy deleted
// a folder with everything in it where it put a file, without a word, and
// failed on a file where it made a folder.
TEST_F(DiskManager, ACopyClearsWhatStandsAtItsNamesAndNeverDeletesAFolder)
{
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.goto_path(FOLDER_BASE));
    const std::string from_path = base + "/from";
    mkdir(from_path.c_str(), 0755);
    mkdir((from_path + "/sub").c_str(), 0755);
    write_file(from_path + "/file", "new");
    ASSERT_EQ(symlink("file", (from_path + "/link").c_str()), 0);
    write_file(from_path + "/sub/inner", "inner");
    DISK_MANAGER from(folder);
    ASSERT_TRUE(from.move_down("from", 0, 0));
    const std::string elsewhere = root + "/elsewhere";
    const std::string outside = root + "/outside";
    struct CASE
    {
        const char* why;
        const char* name;  // the item copied: "file", "link" (a link) or "sub" (a folder)
        std::function<void(const std::string& path)> plant;
        std::string what;  // the told words; "" when nothing is told
        bool moved_aside;
    } const cases[] = {
        {"a file of its own", "file", [](const std::string& path) { write_file(path, "old"); }, "", false},
        {"a file with another name", "file",
         [&](const std::string& path) { ASSERT_EQ(link(elsewhere.c_str(), path.c_str()), 0); },
         "a file with another name elsewhere (a hard link)", false},
        {"a link to a file", "file",
         [&](const std::string& path) { ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0); },
         "a link to " + elsewhere, false},
        {"a pipe", "file", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "a pipe (FIFO)",
         false},
        {"an empty folder", "file", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
         "an empty folder", false},
        {"a folder with a file in it", "file",
         [](const std::string& path) {
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             write_file(path + "/notes", "mine");
         },
         "a folder holding 1 item", true},
        {"a folder with a file in it, where a link goes", "link",
         [](const std::string& path) {
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             write_file(path + "/notes", "mine");
         },
         "a folder holding 1 item", true},
        // A file that holds anything is somebody's, where a folder goes too.
        {"a file where a folder goes", "sub", [](const std::string& path) { write_file(path, "old"); }, "a file",
         true},
        {"an empty file where a folder goes", "sub", [](const std::string& path) { write_file(path, ""); }, "a file",
         false},
        {"a file with another name where a folder goes", "sub",
         [&](const std::string& path) { ASSERT_EQ(link(elsewhere.c_str(), path.c_str()), 0); },
         "a file with another name elsewhere (a hard link)", true},
        {"a pipe where a folder goes", "sub",
         [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "a pipe (FIFO)", false},
        {"a link to a folder where a folder goes", "sub",
         [&](const std::string& path) { ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0); },
         "a link to " + outside, false},
        {"a folder where a folder goes: copied into", "sub",
         [](const std::string& path) {
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             write_file(path + "/notes", "mine");
         },
         "", false},
    };
    hx_testing::TOLD_REFUSALS told;
    int run = 0;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        write_file(elsewhere, "someone else's");
        std::filesystem::remove_all(outside);
        mkdir(outside.c_str(), 0755);
        const std::string to_name = "to" + std::to_string(++run);
        DISK_MANAGER to(folder);
        ASSERT_TRUE(to.move_down(to_name.c_str(), 1, 0));
        const std::string path = std::string(to.location) + "/" + c.name;
        c.plant(path);

        std::string problem;
        EXPECT_TRUE(DISK_MANAGER::copy_item(from, to, c.name, &problem)) << problem;
        if (std::string(c.name) == "file")
        {
            EXPECT_EQ(read_file(path), "new");
            EXPECT_EQ(std::filesystem::hard_link_count(path), 1u);
        }
        else if (std::string(c.name) == "link")
        {
            EXPECT_TRUE(std::filesystem::is_symlink(path));
        }
        else
        {
            EXPECT_EQ(read_file(path + "/inner"), "inner");
            EXPECT_FALSE(std::filesystem::is_symlink(path));
        }
        EXPECT_EQ(read_file(elsewhere), "someone else's") << "written through a link or a second name";
        EXPECT_TRUE(std::filesystem::is_empty(outside)) << "copied into the folder a link named";
        if (c.moved_aside && std::filesystem::is_directory(path + ".moved-aside"))
        {
            EXPECT_EQ(read_file(path + ".moved-aside/notes"), "mine");
        }
        else if (c.moved_aside)
        {
            EXPECT_EQ(read_file(path + ".moved-aside"), c.what == "a file" ? "old" : "someone else's");
        }
        if (std::string(c.why).find("copied into") != std::string::npos)
        {
            EXPECT_EQ(read_file(path + "/notes"), "mine");
        }
        const std::vector<std::string> lines = told.take();
        if (c.what.empty())
        {
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
        else
        {
            const std::string purpose = std::string(c.name) == "sub" ? "a folder" : "a file";
            const std::string said = c.moved_aside ? "moved " + path + " aside to " + path + ".moved-aside: "
                                                   : "deleted " + path + ": ";
            EXPECT_EQ(lines, std::vector<std::string>{said + c.what + " stood where " + purpose +
                                                      " this program copies goes"});
        }
        // Nothing of the copy's own is left beside it.
        for (const std::string& name : names(to, 0, 1))
            EXPECT_EQ(name.find(".copying-"), std::string::npos) << name;
    }
}

// A copy that fails says which item failed and why, however deep in the
// tree it lies; what was copied before it stays, and a file the caller
// keeps is left as it stands.
TEST_F(DiskManager, AFailedCopyNamesTheItemAndTheReason)
{
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.goto_path(FOLDER_BASE));
    const std::string tree = base + "/tree";
    mkdir(tree.c_str(), 0755);
    mkdir((tree + "/sub").c_str(), 0755);
    write_file(tree + "/a", "A");
    write_file(tree + "/kept.cfg", "theirs to replace");
    ASSERT_EQ(mkfifo((tree + "/sub/pipe").c_str(), 0600), 0);
    DISK_MANAGER from(folder);
    DISK_MANAGER to(folder);
    ASSERT_TRUE(from.move_down("tree", 0, 0));
    ASSERT_TRUE(to.move_down("copy", 1, 0));
    const std::string copy = to.location;
    write_file(copy + "/kept.cfg", "mine");

    std::string problem;
    const DISK_MANAGER::KEEP_FILE keep = [](DISK_MANAGER&, const char* name) {
        return std::string(name) == "kept.cfg";
    };
    EXPECT_FALSE(DISK_MANAGER::copy_tree(from, to, &problem, keep));
    EXPECT_EQ(problem, tree + "/sub/pipe cannot be copied to " + copy +
                           "/sub/pipe: it is a pipe (FIFO), which is not copied");
    EXPECT_EQ(read_file(copy + "/a"), "A");
    EXPECT_EQ(read_file(copy + "/kept.cfg"), "mine");
    EXPECT_FALSE(path_exists(copy + "/sub/pipe"));
    EXPECT_TRUE(names(to, 0, 1) == (std::vector<std::string>{"a", "kept.cfg"}));

    EXPECT_FALSE(from.copy("missing", to, "missing", &problem));
    EXPECT_EQ(problem, tree + "/missing cannot be copied to " + copy + "/missing: No such file or directory");
    EXPECT_FALSE(DISK_MANAGER::copy_item(from, to, "..", &problem));
    EXPECT_EQ(problem, "\"..\" is no plain file name");
}

// A copy is made under a name of this process's own first. One that an
// earlier process of the same number left (a crash in a copy; a sandbox
// whose programs always have the same numbers) failed that copy at every
// start: it goes, never followed, and the copy is made.
TEST_F(DiskManager, ACopyingNameAnEarlierProcessLeftIsClearedFirst)
{
    const hx_testing::CHILD_RESULT child =
        hx_testing::run_test_in_new_process("DiskManagerChild.CopyOverALeftCopyingNameInANewProcess");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("copied over a left copying name\n"), std::string::npos) << child.output;
}

// The child half: its suite name keeps it out of CTest's list.
using DiskManagerChild = DiskManager;

TEST_F(DiskManagerChild, CopyOverALeftCopyingNameInANewProcess)
{
    if (!hx_testing::in_new_test_process())
        GTEST_SKIP() << "runs in a process of its own, started by the test above";
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.goto_path(FOLDER_BASE));
    DISK_MANAGER to(folder);
    ASSERT_TRUE(to.move_down("to", 1, 0));
    write_file(base + "/a", "A");
    const std::string elsewhere = root + "/elsewhere";
    write_file(elsewhere, "theirs");
    // The first copy of a new process is made as ".copying-<pid>-0".
    const std::string left = std::string(to.location) + "/.copying-" + std::to_string(getpid()) + "-0";
    ASSERT_EQ(symlink(elsewhere.c_str(), left.c_str()), 0);
    hx_testing::TOLD_REFUSALS told;
    ASSERT_TRUE(folder.copy("a", to, "a"));
    EXPECT_EQ(read_file(std::string(to.location) + "/a"), "A");
    EXPECT_EQ(read_file(elsewhere), "theirs");
    EXPECT_EQ(told.take(), std::vector<std::string>{"deleted " + left + ": a link to " + elsewhere +
                                                    " stood where a copy being made goes"});
    if (!HasFailure())
        std::printf("copied over a left copying name\n");
    std::fflush(stdout);
}

TEST_F(DiskManager, TextFilesOpenByTheirMark)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    write_file(base + "/le.txt", hex_bytes("fffe 4100 0d00"));
    write_file(base + "/be.txt", hex_bytes("feff 0041 000d"));
    write_file(base + "/one.txt", "x");

    char name[64];
    char line[256];
    std::snprintf(name, sizeof name, "be.txt");
    TEXT_FILE* text = folder.open_text_file(name, FILE_MODE_READ, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->unicode, 1);
    EXPECT_EQ(text->swap_bytes, 1);
    EXPECT_TRUE(*text >> line);
    EXPECT_STREQ(line, "A");
    EXPECT_FALSE(*text >> line);
    DISK_MANAGER::close(text);
    EXPECT_EQ(text, nullptr);

    std::snprintf(name, sizeof name, "one.txt");
    text = folder.open_text_file(name, FILE_MODE_READ, 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->unicode, 0);
    EXPECT_TRUE(*text >> line);
    EXPECT_STREQ(line, "x");
    DISK_MANAGER::close(text);

    std::snprintf(name, sizeof name, "missing.txt");
    EXPECT_EQ(folder.open_text_file(name, FILE_MODE_READ, 0), nullptr);
    // Appending to a file in the other order is refused; to a missing
    // file, it creates it.
    std::snprintf(name, sizeof name, "be.txt");
    EXPECT_EQ(folder.open_text_file(name, FILE_MODE_APPEND, 0), nullptr);
    std::snprintf(name, sizeof name, "le.txt");
    text = folder.open_text_file(name, FILE_MODE_APPEND, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(*text << "B\n");
    DISK_MANAGER::close(text);
    EXPECT_EQ(to_hex(read_file(base + "/le.txt")), to_hex(hex_bytes("fffe 4100 0d00 4200 0d00")));
    std::snprintf(name, sizeof name, "log.txt");
    text = folder.open_text_file(name, FILE_MODE_APPEND, 0);
    ASSERT_NE(text, nullptr);
    *text << "one\n";
    DISK_MANAGER::close(text);
    text = folder.open_text_file(name, FILE_MODE_APPEND, 0);
    *text << "two\n";
    DISK_MANAGER::close(text);
    EXPECT_EQ(read_file(base + "/log.txt"), "one\ntwo\n");

    std::snprintf(name, sizeof name, "w16.txt");
    text = folder.open_text_file(name, FILE_MODE_WRITE, 1);
    *text << "A\x01,20AC\x01";
    DISK_MANAGER::close(text);
    EXPECT_EQ(to_hex(read_file(base + "/w16.txt")), to_hex(hex_bytes("fffe 4100 ac20")));
}

TEST_F(DiskManager, DataFilesWithTheByteOrderHeader)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    char name[] = "add_ons.bin";
    DATA_FILE* data = folder.open_data_file(name, FILE_MODE_WRITE, BYTEORDER_FROM_FILE);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->byte_order, BYTEORDER_BIG);
    *data << int32_t{1620};
    data->write_dynamic_text("ab");
    EXPECT_TRUE(DISK_MANAGER::close(data));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(to_hex(read_file(base + "/add_ons.bin")), to_hex(hex_bytes("01 00000654 00000002 6162")));

    data = folder.open_data_file(name, FILE_MODE_READ, BYTEORDER_FROM_FILE);
    ASSERT_NE(data, nullptr);
    data->set_pos(0, 1);
    EXPECT_EQ(data->get_pos(), 10);
    data->set_pos(0, 0);
    int32_t version = 0;
    EXPECT_TRUE(*data >> version);
    EXPECT_EQ(version, 1620);
    DISK_MANAGER::close(data);

    // Appending keeps the file's order and adds behind its data.
    data = folder.open_data_file(name, FILE_MODE_APPEND, BYTEORDER_FROM_FILE);
    ASSERT_NE(data, nullptr);
    *data << int16_t{2};
    DISK_MANAGER::close(data);
    EXPECT_EQ(to_hex(read_file(base + "/add_ons.bin")), to_hex(hex_bytes("01 00000654 00000002 6162 0002")));

    // A little-endian file written elsewhere reads in its own order.
    write_file(base + "/le.bin", hex_bytes("00 54060000"));
    char le[] = "le.bin";
    data = folder.open_data_file(le, FILE_MODE_READ, BYTEORDER_FROM_FILE);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(*data >> version);
    EXPECT_EQ(version, 1620);
    DISK_MANAGER::close(data);

    // An empty file: reading has no order to give; appending starts it.
    write_file(base + "/empty.bin", "");
    char empty[] = "empty.bin";
    data = folder.open_data_file(empty, FILE_MODE_READ, BYTEORDER_FROM_FILE);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->error, 1);
    DISK_MANAGER::close(data);
    data = folder.open_data_file(empty, FILE_MODE_APPEND, BYTEORDER_FROM_FILE);
    *data << uint8_t{7};
    DISK_MANAGER::close(data);
    EXPECT_EQ(to_hex(read_file(base + "/empty.bin")), "01 07");

    // Archives: no header, the order given.
    char archive[] = "part.tar.gz.part";
    data = folder.open_data_file(archive, FILE_MODE_APPEND, BYTEORDER_BIG);
    ASSERT_NE(data, nullptr);
    *data << uint16_t{0x1F8B};
    DISK_MANAGER::close(data);
    EXPECT_EQ(to_hex(read_file(base + "/part.tar.gz.part")), "1f 8b");

    char missing[] = "missing.bin";
    EXPECT_EQ(folder.open_data_file(missing, FILE_MODE_READ, BYTEORDER_FROM_FILE), nullptr);
}

// The header byte names one of two orders; any other value is a damaged
// file, refused for reading and appending alike and left as it was.
TEST_F(DiskManager, DataFileHeaderOtherThanZeroOrOneIsRefused)
{
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    const struct
    {
        const char* header;
        bool opens;
        int32_t version;  // the body 00000654 read in the header's order
    } cases[] = {
        {"00", true, 0x54060000},
        {"01", true, 1620},
        {"02", false, 0},
        {"ff", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.header);
        const std::string bytes = hex_bytes(std::string(c.header) + " 00000654");
        write_file(base + "/order.bin", bytes);
        char name[] = "order.bin";
        for (const FILE_MODE mode : {FILE_MODE_READ, FILE_MODE_APPEND})
        {
            DATA_FILE* data = folder.open_data_file(name, mode, BYTEORDER_FROM_FILE);
            ASSERT_EQ(data != nullptr, c.opens) << "mode " << mode;
            if (data && mode == FILE_MODE_READ)
            {
                int32_t version = 0;
                EXPECT_TRUE(*data >> version);
                EXPECT_EQ(version, c.version);
            }
            DISK_MANAGER::close(data);
        }
        EXPECT_EQ(to_hex(read_file(base + "/order.bin")), to_hex(bytes)) << "nothing written to it";
    }
}

TEST_F(DiskManager, UnknownRootEndsTheProgram)
{
    const auto child = hx_testing::run_in_child([] {
        dup2(1, 2);
        DISK_MANAGER folder;
        folder.goto_path(static_cast<FOLDER_ID>(5));
    });
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.output, "Error: DISK_MANAGER::goto_path() - unknown path\n");
}

TEST_F(DiskManager, PerUserFoldersRemovedWhileRunningAreMadeAgain)
{
    // Each look-up after the first reuses the folder found; one removed
    // since, or a whole tree above it, is made again where it was.
    const std::string add_ons = data_home + "/Halvercroft/Quendale/c1/add_ons";
    const std::string temp = data_home + "/Halvercroft/Quendale/c1/temp";
    struct CASE
    {
        const char* remove;  // below the data home
        FOLDER_ID id;
        std::string expected;
    } cases[] = {
        {"/Halvercroft/Quendale/c1/add_ons", FOLDER_ADD_ONS, add_ons},
        {"/Halvercroft/Quendale/c1/temp", FOLDER_TEMPORARY, temp},
        {"/Halvercroft", FOLDER_ADD_ONS, add_ons},
        {"", FOLDER_TEMPORARY, temp},  // the data home itself
    };
    for (const CASE& c : cases)
    {
        DISK_MANAGER folder;
        ASSERT_TRUE(folder.goto_path(c.id)) << c.remove;
        write_file(c.expected + "/kept", "x");
        ASSERT_TRUE(folder.goto_path(c.id));  // found again as it is
        EXPECT_TRUE(path_exists(c.expected + "/kept"));
        ASSERT_EQ(std::system(("rm -rf '" + data_home + c.remove + "'").c_str()), 0);
        EXPECT_TRUE(folder.goto_path(c.id)) << c.remove;
        EXPECT_EQ(folder.location, c.expected) << c.remove;
        EXPECT_TRUE(path_exists(c.expected)) << c.remove;
        EXPECT_FALSE(path_exists(c.expected + "/kept")) << c.remove;
    }

    // A file put where the folder was is set aside, never deleted, and
    // the folder made again where it was; nothing is made beside the
    // program.
    ASSERT_EQ(std::system(("rm -rf '" + temp + "'").c_str()), 0);
    write_file(temp, "not a folder");
    DISK_MANAGER folder;
    EXPECT_TRUE(folder.goto_path(FOLDER_TEMPORARY));
    EXPECT_EQ(folder.location, temp);
    EXPECT_EQ(read_file(temp + ".moved-aside"), "not a folder");
    EXPECT_FALSE(path_exists(base + "/temp"));
}

TEST_F(DiskManager, ALinkAtTheTemporaryFolderIsRemovedNeverFollowed)
{
    // What goes into "temp" is deleted again by the programs (the downloads
    // clean-up): a link there, put before the first look-up or since, goes
    // and is told, and what it names stays as it was. A link at "add_ons"
    // is a person's folder elsewhere and is followed.
    const std::string installation = data_home + "/Halvercroft/Quendale/c1";
    const std::string temp = installation + "/temp";
    const std::string elsewhere = root + "/elsewhere";
    mkdir(elsewhere.c_str(), 0755);
    mkdir((elsewhere + "/downloads").c_str(), 0755);
    write_file(elsewhere + "/downloads/person.txt", "theirs");
    write_file(root + "/a_file", "theirs");
    const struct
    {
        const char* name;
        std::string target;
        bool looked_up_before;  // the folder was found once before the link came
        const char* said;       // after the target
    } cases[] = {
        {"a link to a folder", elsewhere, false, ""},
        {"a link to a folder, put after a look-up", elsewhere, true, ""},
        {"a link to a file", root + "/a_file", false, ""},
        {"a link to nothing", root + "/missing", false, ", which does not exist,"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        hx_testing::TOLD_REFUSALS told;
        DISK_MANAGER folder;
        if (c.looked_up_before)
        {
            ASSERT_TRUE(folder.goto_path(FOLDER_TEMPORARY));
        }
        ASSERT_EQ(std::system(("rm -rf '" + temp + "' && mkdir -p '" + installation + "'").c_str()), 0);
        ASSERT_EQ(symlink(c.target.c_str(), temp.c_str()), 0);
        told.take();

        ASSERT_TRUE(folder.goto_path(FOLDER_TEMPORARY));
        EXPECT_EQ(folder.location, temp);
        struct stat status{};
        ASSERT_EQ(lstat(temp.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(told.take(), std::vector<std::string>{"deleted " + temp + ": a link to " + c.target + c.said +
                                                        " stood where the installation's temporary folder goes"});
        EXPECT_EQ(read_file(elsewhere + "/downloads/person.txt"), "theirs");
        EXPECT_EQ(read_file(root + "/a_file"), "theirs");
    }

    const std::string add_ons = installation + "/add_ons";
    ASSERT_EQ(std::system(("rm -rf '" + add_ons + "'").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), add_ons.c_str()), 0);
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
    EXPECT_EQ(folder.location, elsewhere);
}

TEST_F(DiskManager, PerUserFoldersFollowTheNamesInForce)
{
    // The names come from the environment and the program's hooks on each
    // look-up: a change reaches the next one.
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
    EXPECT_EQ(folder.location, data_home + "/Halvercroft/Quendale/c1/add_ons");
    fake_application::unique_data_folder = "c2";
    ASSERT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
    EXPECT_EQ(folder.location, data_home + "/Halvercroft/Quendale/c2/add_ons");
    const std::string saved = data_home;
    setenv("XDG_DATA_HOME", (root + "/other_home").c_str(), 1);
    EXPECT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
    EXPECT_EQ(folder.location, root + "/other_home/Halvercroft/Quendale/c2/add_ons");
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
    fake_application::unique_data_folder = "c1";
    ASSERT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
    EXPECT_EQ(folder.location, data_home + "/Halvercroft/Quendale/c1/add_ons");
}
