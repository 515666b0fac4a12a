// The names a program makes for itself: what stands at one is cleared for
// its use, never followed, and nothing a person put there is lost; and the
// opens of such a file never write through a link or a second name.
#include "host/files.h"

#include "testing/ordinary_user.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using hx_testing::path_exists;
using hx_testing::read_file;
using hx_testing::write_file;

namespace
{
    // The kind of what stands at a path, links not followed; 0 when nothing.
    mode_t kind_at(const std::string& path)
    {
        struct stat status;
        return lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
    }

    // A socket file at path; the descriptor stays open until the test ends.
    void make_socket(const std::string& path)
    {
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
}

TEST(OwnNames, WhatStandsAtANameIsClearedForItsUseAndNothingElseIsTouched)
{
    enum class FATE
    {
        STAYS,
        DELETED,
        MOVED_ASIDE,
    };
    using host::NAME_USE;
    struct CASE
    {
        const char* why;
        // Makes the item at path; outside is a folder beside it, with a
        // file "theirs" holding "theirs".
        std::function<void(const std::string& path, const std::string& outside)> plant;
        const char* what;  // the line's words for it ("<outside>" stands for that folder)
        // Where a file, a lock, a folder (a link to one followed), the
        // folder itself and a scratch name go.
        FATE as_file, as_lock, as_folder, as_folder_itself, as_scratch;
    } const cases[] = {
        {"a file of its own", [](const std::string& path, const std::string&) { write_file(path, "old"); },
         "a file", FATE::STAYS, FATE::STAYS, FATE::MOVED_ASIDE, FATE::MOVED_ASIDE, FATE::DELETED},
        {"an empty file", [](const std::string& path, const std::string&) { write_file(path, ""); }, "a file",
         FATE::STAYS, FATE::STAYS, FATE::DELETED, FATE::DELETED, FATE::DELETED},
        {"a file with another name",
         [](const std::string& path, const std::string& outside) {
             ASSERT_EQ(link((outside + "/theirs").c_str(), path.c_str()), 0);
         },
         "a file with another name elsewhere (a hard link)", FATE::DELETED, FATE::STAYS, FATE::MOVED_ASIDE,
         FATE::MOVED_ASIDE, FATE::DELETED},
        {"a link to a file",
         [](const std::string& path, const std::string& outside) {
             ASSERT_EQ(symlink((outside + "/theirs").c_str(), path.c_str()), 0);
         },
         "a link to <outside>/theirs", FATE::DELETED, FATE::DELETED, FATE::DELETED, FATE::DELETED, FATE::DELETED},
        {"a link to a folder",
         [](const std::string& path, const std::string& outside) {
             ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
         },
         "a link to <outside>", FATE::DELETED, FATE::DELETED, FATE::STAYS, FATE::DELETED, FATE::DELETED},
        {"a link to nothing",
         [](const std::string& path, const std::string& outside) {
             ASSERT_EQ(symlink((outside + "/missing").c_str(), path.c_str()), 0);
         },
         "a link to <outside>/missing, which does not exist", FATE::DELETED, FATE::DELETED, FATE::DELETED,
         FATE::DELETED, FATE::DELETED},
        {"a link to itself",
         [](const std::string& path, const std::string&) { ASSERT_EQ(symlink(path.c_str(), path.c_str()), 0); },
         "a link to <path>, which does not exist", FATE::DELETED, FATE::DELETED, FATE::DELETED, FATE::DELETED,
         FATE::DELETED},
        {"a pipe", [](const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "a pipe (FIFO)", FATE::DELETED, FATE::DELETED, FATE::DELETED, FATE::DELETED, FATE::DELETED},
        {"a socket", [](const std::string& path, const std::string&) { make_socket(path); }, "a socket",
         FATE::DELETED, FATE::DELETED, FATE::DELETED, FATE::DELETED, FATE::DELETED},
        {"an empty folder", [](const std::string& path, const std::string&) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
         "an empty folder", FATE::DELETED, FATE::DELETED, FATE::STAYS, FATE::STAYS, FATE::DELETED},
        {"a folder that holds a file",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             write_file(path + "/notes", "mine");
         },
         "a folder holding 1 item", FATE::MOVED_ASIDE, FATE::MOVED_ASIDE, FATE::STAYS, FATE::STAYS, FATE::DELETED},
    };
    const struct
    {
        NAME_USE use;
        FATE CASE::*fate;
        const char* where;
    } uses[] = {
        {NAME_USE::FILE, &CASE::as_file, " where a file goes"},
        {NAME_USE::LOCK, &CASE::as_lock, " where a lock goes"},
        {NAME_USE::FOLDER, &CASE::as_folder, " where a folder goes"},
        {NAME_USE::FOLDER_ITSELF, &CASE::as_folder_itself, " where the folder itself goes"},
        {NAME_USE::SCRATCH, &CASE::as_scratch, " at a scratch name"},
    };
    int run = 0;
    for (const CASE& c : cases)
    {
        for (const auto& u : uses)
        {
            const FATE fate = c.*u.fate;
            SCOPED_TRACE(std::string(c.why) + u.where);
            const std::string folder = hx_testing::make_temp_dir("own_names/" + std::to_string(++run));
            const std::string outside = folder + "/outside";
            ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
            write_file(outside + "/theirs", "theirs");
            const std::string path = folder + "/record.bin";
            c.plant(path, outside);
            if (::testing::Test::HasFatalFailure())
                return;
            const mode_t before = kind_at(path);
            const std::string bytes_before = S_ISREG(before) ? read_file(path) : std::string();

            host::NAME_CLEARED cleared;
            ASSERT_EQ(host::file_claim_name(path, u.use, cleared), 0);
            std::string what = c.what;
            if (what.find("<outside>") != std::string::npos)
                what.replace(what.find("<outside>"), 9, outside);
            if (what.find("<path>") != std::string::npos)
                what.replace(what.find("<path>"), 6, path);
            switch (fate)
            {
            case FATE::STAYS:
                EXPECT_EQ(kind_at(path), before);
                EXPECT_EQ(cleared.what, "");
                EXPECT_EQ(cleared.line(path, "the record file"), "");
                break;
            case FATE::DELETED:
                EXPECT_EQ(kind_at(path), 0u);
                EXPECT_EQ(cleared.what, what);
                EXPECT_EQ(cleared.moved_to, "");
                EXPECT_EQ(cleared.line(path, "the record file"),
                          "deleted " + path + ": " + host::entry_words_then(what) + " stood where the record file goes");
                break;
            case FATE::MOVED_ASIDE:
                EXPECT_EQ(kind_at(path), 0u);
                EXPECT_EQ(cleared.moved_to, path + ".moved-aside");
                // What it held is kept whole under the new name.
                if (S_ISDIR(before))
                    EXPECT_EQ(read_file(path + ".moved-aside/notes"), "mine");
                else
                    EXPECT_EQ(read_file(path + ".moved-aside"), bytes_before);
                EXPECT_EQ(cleared.line(path, "the record file"), "moved " + path + " aside to " + path +
                                                                     ".moved-aside: " + what +
                                                                     " stood where the record file goes");
                break;
            }
            // What a link or a second name led to is as it was.
            EXPECT_EQ(read_file(outside + "/theirs"), "theirs");
            EXPECT_TRUE(S_ISDIR(kind_at(outside)));
        }
    }

    // Nothing there: nothing to say.
    const std::string folder = hx_testing::make_temp_dir("own_names/missing");
    host::NAME_CLEARED cleared;
    EXPECT_EQ(host::file_claim_name(folder + "/record.bin", NAME_USE::FILE, cleared), 0);
    EXPECT_EQ(cleared.what, "");
}

// A folder set aside earlier keeps its name: the next one takes the next.
TEST(OwnNames, AFolderMovedAsideNeverTakesTheNameOfOneMovedBefore)
{
    const std::string folder = hx_testing::make_temp_dir("own_names_aside");
    const std::string path = folder + "/launcher.cfg.tmp";
    for (int round = 1; round <= 3; ++round)
    {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        write_file(path + "/kept", std::to_string(round));
        host::NAME_CLEARED cleared;
        ASSERT_EQ(host::file_claim_name(path, host::NAME_USE::FILE, cleared), 0);
        const std::string expected = path + ".moved-aside" + (round == 1 ? "" : "-" + std::to_string(round));
        EXPECT_EQ(cleared.moved_to, expected);
        EXPECT_EQ(read_file(expected + "/kept"), std::to_string(round));
    }
    EXPECT_FALSE(path_exists(path));
}

// A file opened only when the name is its alone (the "sole" policy, for
// folders where others may plant names), in an fopen mode: never through a
// link or a second name, and nothing refused is emptied.
TEST(SoleFiles, ASoleFileOpensInItsModeButNeverThroughALinkOrASecondName)
{
    const std::string folder = hx_testing::make_temp_dir("sole_files_open");
    const std::string theirs = folder + "/theirs";
    struct CASE
    {
        const char* mode;
        const char* plant;  // "file", "link", "hard link" or "" (nothing)
        int32_t result;
        const char* after;  // what the file holds after "new" was written; null when refused
    } const cases[] = {
        {"w", "", 0, "new"},         {"wb", "file", 0, "new"},        {"a", "file", 0, "oldnew"},
        {"a+", "", 0, "new"},        {"r+b", "file", 0, "new"},       {"r+", "", -ENOENT, nullptr},
        {"w", "link", -ELOOP, nullptr}, {"a", "link", -ELOOP, nullptr}, {"r+b", "link", -ELOOP, nullptr},
        {"w", "hard link", -EMLINK, nullptr}, {"a", "hard link", -EMLINK, nullptr},
        {"x", "file", -EINVAL, nullptr}, {"", "file", -EINVAL, nullptr},
    };
    int run = 0;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode) + " on " + (*c.plant ? c.plant : "nothing"));
        write_file(theirs, "theirs");
        const std::string path = folder + "/own" + std::to_string(++run);
        const std::string plant = c.plant;
        if (plant == "file")
        {
            write_file(path, "old");
        }
        else if (plant == "link")
        {
            ASSERT_EQ(symlink(theirs.c_str(), path.c_str()), 0);
        }
        else if (plant == "hard link")
        {
            ASSERT_EQ(link(theirs.c_str(), path.c_str()), 0);
        }
        FILE* stream = nullptr;
        EXPECT_EQ(host::file_open_sole(path, c.mode, stream), c.result);
        EXPECT_EQ(stream != nullptr, c.result == 0);
        if (stream)
        {
            // An open that should have been refused writes too: what it
            // reached is then checked below, not read as a null text.
            EXPECT_EQ(std::fwrite("new", 1, 3, stream), 3u);
            EXPECT_EQ(std::fclose(stream), 0);
            if (c.after)
            {
                EXPECT_EQ(read_file(path), c.after);
            }
        }
        EXPECT_EQ(read_file(theirs), "theirs");
    }
}

// A regular file that the process may not open for writing (another user's,
// as a run under sudo leaves it; one whose mode was taken away) failed every
// write at a file's name for good: there it goes, as an ordinary user can
// delete it in a folder of its own, and the line names its owner and mode.
// A lock keeps it (another user's lock may be held on it); a scratch name
// loses it as any file. Where it cannot be deleted either, the refusal
// comes back with the same words.
TEST(OwnNames, AFileThisUserMayNotWriteGoesWhereAFileGoesAndItsOwnerAndModeAreSaid)
{
    using host::NAME_USE;
    struct CASE
    {
        const char* why;
        mode_t mode;
        bool others;      // another user's file (root: see other_owner)
        bool read_only;   // its folder may not be written either
        const char* use;  // "file", "lock", "folder" or "scratch"
        int32_t result;
        const char* what;  // "<owner>" stands for the owner and mode words; "" when it stays
    } const cases[] = {
        {"mode 0000", 0000, true, false, "file", 0, "a file <owner>, that cannot be opened for writing"},
        {"read-only", 0444, true, false, "file", 0, "a file <owner>, that cannot be opened for writing"},
        {"the user's own, writable", 0600, false, false, "file", 0, ""},
        {"mode 0000 at a lock", 0000, true, false, "lock", 0, ""},
        {"mode 0000 at a scratch name", 0000, true, false, "scratch", 0, "a file"},
        // Where a folder goes it holds what someone wrote: set aside, whose
        // ever it is.
        {"mode 0000 where a folder goes", 0000, true, false, "folder", 0, "a file"},
        {"mode 0000 in a read-only folder", 0000, true, true, "file", -EACCES,
         "a file <owner>, that cannot be opened for writing"},
    };
    const std::string root = hx_testing::make_temp_dir("own_names_unwritable");
    std::string expected;
    int run = 0;
    for (const CASE& c : cases)
    {
        const std::string folder = root + "/" + std::to_string(++run);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/add_ons.bin.tmp";
        if (c.others)
            hx_testing::plant_others_file(path, "theirs", c.mode);
        else
            hx_testing::write_file(path, "mine");
        std::string what = c.what;
        if (what.find("<owner>") != std::string::npos)
            what.replace(what.find("<owner>"), 7, hx_testing::others_file_words(c.mode));
        expected += std::string(c.why) + ": " + std::to_string(c.result) + " [" + what + "] " +
                    (c.result == 0 && !what.empty() ? "gone" : "stays") + "\n";
        if (std::string(c.use) == "folder")
            expected += "  kept at the moved-aside name\n";
    }
    for (int i = 0; i < run; ++i)
    {
        if (cases[i].read_only)
        {
            ASSERT_EQ(chmod((root + "/" + std::to_string(i + 1)).c_str(), 0500), 0);
        }
    }

    const hx_testing::CHILD_RESULT child = hx_testing::run_as_ordinary_user([&] {
        int at = 0;
        for (const CASE& c : cases)
        {
            const std::string path = root + "/" + std::to_string(++at) + "/add_ons.bin.tmp";
            const std::string use = c.use;
            host::NAME_CLEARED cleared;
            const int32_t result = host::file_claim_name(path,
                                                         use == "file"     ? NAME_USE::FILE
                                                         : use == "lock"   ? NAME_USE::LOCK
                                                         : use == "folder" ? NAME_USE::FOLDER
                                                                           : NAME_USE::SCRATCH,
                                                         cleared);
            std::printf("%s: %d [%s] %s\n", c.why, result, cleared.what.c_str(), path_exists(path) ? "stays" : "gone");
            if (!cleared.moved_to.empty())
                std::printf("  kept at %s\n", cleared.moved_to == path + ".moved-aside" ? "the moved-aside name"
                                                                                       : cleared.moved_to.c_str());
        }
    });
    for (int i = 0; i < run; ++i)
        chmod((root + "/" + std::to_string(i + 1)).c_str(), 0700);
    if (hx_testing::passed_over_without_namespace(child, "a file's mode"))
        return;
    ASSERT_EQ(child.status, 0) << child.output;
    EXPECT_EQ(child.output, expected);
}
