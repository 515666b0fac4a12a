// The installation's claim and the order of the client's version folders,
// without an engine. The clean-ups themselves run at the engine's start-up
// and are tested there (autopatch_system_test.cpp).
#include "autopatch/shared/code/installation.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/ordinary_user.h"
#include "testing/test_support.h"

#include "host/file_lock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{
    // The claim holds its lock for the rest of the process: it is taken in
    // a child, never in the test process. Another open of the lock file,
    // even in the same process, stands for another launcher.
    TEST(Installation, ClaimIsRefusedWhileAnotherHoldsTheLock)
    {
        DISK_MANAGER folder;
        ASSERT_TRUE(folder.goto_path(FOLDER_TEMPORARY));
        ASSERT_TRUE(folder.move_up());
        const std::string path = folder.get_path_string(INSTALLATION::LOCK_FILE_NAME);
        const hx_testing::CHILD_RESULT child = hx_testing::run_in_child([&] {
            auto say = [](INSTALLATION::CLAIM claim, const std::string& problem) {
                std::printf("%d %s\n", static_cast<int>(claim), problem.c_str());
            };
            int other = -1;
            if (host::file_lock_try(path, other) != 0)
            {
                std::printf("the lock file cannot be locked\n");
                return;
            }
            std::string problem, cleared;
            say(INSTALLATION::claim(problem, cleared), problem);
            host::file_lock_release(other);
            problem.clear();
            say(INSTALLATION::claim(problem, cleared), problem);
            // Held now: a second call answers the same, and so does another
            // open of the file, which cannot take the lock.
            say(INSTALLATION::claim(problem, cleared), problem);
            say(host::file_lock_try(path, other) == 0 ? INSTALLATION::CLAIM::NO_LOCK
                                                      : INSTALLATION::CLAIM::HELD_ELSEWHERE,
                "");
        });
        ASSERT_EQ(child.status, 0);
        const auto line = [](INSTALLATION::CLAIM claim, const std::string& problem) {
            return std::to_string(static_cast<int>(claim)) + " " + problem + "\n";
        };
        EXPECT_EQ(child.output, line(INSTALLATION::CLAIM::HELD_ELSEWHERE, "another process holds " + path) +
                                    line(INSTALLATION::CLAIM::TAKEN, "") + line(INSTALLATION::CLAIM::TAKEN, "") +
                                    line(INSTALLATION::CLAIM::HELD_ELSEWHERE, ""));
        EXPECT_TRUE(hx_testing::path_exists(path)) << "the lock file stays";
    }

    // Another user's lock file (as a run under sudo leaves it) stays where
    // it is, as another holder's lock may be on it: the start goes on
    // without the lock, and the line says whose the file is.
    TEST(Installation, AnotherUsersLockStaysAndTheClaimSaysWhoseItIs)
    {
        DISK_MANAGER folder;
        ASSERT_TRUE(folder.goto_path(FOLDER_TEMPORARY));
        ASSERT_TRUE(folder.move_up());
        const std::string path = folder.get_path_string(INSTALLATION::LOCK_FILE_NAME);
        hx_testing::plant_others_file(path, "", 0600);
        const hx_testing::CHILD_RESULT child = hx_testing::run_as_ordinary_user([] {
            std::string problem, cleared;
            const INSTALLATION::CLAIM claim = INSTALLATION::claim(problem, cleared);
            std::printf("%d %s [%s]\n", static_cast<int>(claim), problem.c_str(), cleared.c_str());
        });
        struct stat status{};
        const bool kept = lstat(path.c_str(), &status) == 0;
        std::remove(path.c_str());
        if (hx_testing::passed_over_without_namespace(child, "a file's mode"))
            return;
        ASSERT_EQ(child.status, 0) << child.output;
        EXPECT_EQ(child.output, std::to_string(static_cast<int>(INSTALLATION::CLAIM::NO_LOCK)) + " cannot lock " + path +
                                    " (a file " + hx_testing::others_file_words(0600) +
                                    ", stands there): Permission denied []\n");
        ASSERT_TRUE(kept) << "the lock file stays";
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, hx_testing::others_mode(0600));
        EXPECT_EQ(status.st_uid, hx_testing::other_owner());
    }

    TEST(Installation, VersionFoldersSortByTheirNumber)
    {
        auto entry = [](const char* name) {
            DM_FILE_INFO info{};
            std::snprintf(info.name, sizeof info.name, "%s", name);
            return info;
        };
        struct CASE
        {
            const char* a;  // null: no entry
            const char* b;
            int order;
        } const cases[] = {
            {"app_2", "app_10", -1},      // as numbers, not as text
            {"app_40000", "app_2", 1},    // far apart: no difference cut to 16 bits
            {"app_4294967295", "app_0", 1},
            {"app_7", "app_7", 0},
            {"readme", "app_1", 0},       // no underscore: equal to anything
            {nullptr, "app_1", 1},        // no entry sorts after one
            {"app_1", nullptr, -1},
            {nullptr, nullptr, 0},
        };
        for (const CASE& c : cases)
        {
            const DM_FILE_INFO a = entry(c.a ? c.a : "");
            const DM_FILE_INFO b = entry(c.b ? c.b : "");
            EXPECT_EQ(INSTALLATION::path_sort_func(c.a ? &a : nullptr, c.b ? &b : nullptr), c.order)
                << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
        }
    }
}
