// Platform services that the patch worker and the main thread use at the
// same time: ids, the clock, the per-thread helper buffers and the
// platform debug stream.
#include "tarn_libs/platform/code/debug_tools.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tarn_utils.h"

#include "host/shell.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(PlatformThreads, UniqueIdsAreUniqueAcrossThreads)
{
    const int32_t first = get_unique_id();
    std::vector<std::vector<int32_t>> seen(4);
    std::vector<std::thread> threads;
    for (auto& ids : seen)
        threads.emplace_back([&ids] {
            for (int i = 0; i < 1000; ++i)
                ids.push_back(get_unique_id());
        });
    for (auto& thread : threads)
        thread.join();
    std::set<int32_t> all;
    for (const auto& ids : seen)
        all.insert(ids.begin(), ids.end());
    EXPECT_EQ(all.size(), 4000u);
    EXPECT_EQ(*all.begin(), first + 1);
    EXPECT_EQ(*all.rbegin(), first + 4000);
}

TEST(PlatformThreads, HelperBuffersAndStreamAreSafeToShare)
{
    // Overlong texts make every call write to the stream; the stream's
    // options are set before the threads start and stay put.
    platform_debug_stream.options = 0;
    host::set_test_clock(0xFFFFFF00ull);
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            const std::string text(300, static_cast<char>('a' + t));
            const std::string date = "Thu, 01 Jan 1970 00:00:0" + std::to_string(t) + " GMT";
            for (int i = 0; i < 200; ++i)
            {
                const unsigned char* p = C_TO_P_STR(text.c_str());
                if (p[0] != 255 || p[1] != static_cast<unsigned char>('a' + t))
                    ++wrong[t];
                if (date != get_inet_date_string(t))
                    ++wrong[t];
                if (get_ms_count() - 0xFFFFFF00u > 0x1000u)
                    ++wrong[t];
                platform_debug_stream.printf("%d:%d", t, i);
            }
        });
    for (int i = 0; i < 100; ++i)
        host::advance_test_clock(1);
    for (auto& thread : threads)
        thread.join();
    host::clear_test_clock();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(PlatformThreads, RootFoldersLookedUpFromSeveralThreadsAtOnce)
{
    // The first look-ups make the per-user folders and remember them, and
    // read the program's path once, while other threads ask for the same.
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    ASSERT_GT(length, 0);
    program[length] = 0;
    char resolved[PATH_MAX];
    ASSERT_TRUE(realpath(program, resolved));
    const std::string base = std::string(resolved).substr(0, std::string(resolved).rfind('/'));
    const std::string data_home = std::getenv("XDG_DATA_HOME");
    const struct
    {
        FOLDER_ID id;
        std::string expected;
    } roots[] = {{FOLDER_BASE, base},
                 {FOLDER_ADD_ONS, data_home + "/Halvercroft/add_ons"},
                 {FOLDER_TEMPORARY, data_home + "/Halvercroft/temp"}};
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong, &roots] {
            for (int i = 0; i < 50; ++i)
                for (const auto& root : roots)
                {
                    DISK_MANAGER folder;
                    if (!folder.goto_path(root.id) || root.expected != folder.location)
                        ++wrong[t];
                }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
