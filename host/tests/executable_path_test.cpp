// The running program's path: every folder look-up starts from it, so it is
// read once; it names the file the program started from for the whole run.
#include "host/files.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks host::executable_path against what the kernel says is running, and again across a rename
// of the program file. The second test plays two parts: the parent starts this same program
// through a hard link in a temporary folder, and an environment variable tells the child to rename
// itself and write a report for the parent to compare.
TEST(HostExecutablePath, NamesTheRunningProgram)
{
    std::string path;
    ASSERT_EQ(host::executable_path(path), 0);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    struct stat named{}, running{};
    ASSERT_EQ(stat(path.c_str(), &named), 0) << path;
    ASSERT_EQ(stat("/proc/self/exe", &running), 0);
    // An inode number is unique only within one file system, so the device must match too.
    EXPECT_EQ(named.st_ino, running.st_ino);
    EXPECT_EQ(named.st_dev, running.st_dev);
    std::string again;
    ASSERT_EQ(host::executable_path(again), 0);
    EXPECT_EQ(again, path);
}

TEST(HostExecutablePath, StaysTheSameWhenTheProgramFileIsRenamed)
{
    // The child: a link to this test program, which renames its own file
    // between two asks and writes down both answers.
    if (const char* report = std::getenv("HX_EXECUTABLE_PATH_REPORT"))
    {
        std::string before, after;
        const int32_t first = host::executable_path(before);
        const bool renamed = std::rename(before.c_str(), (before + ".moved").c_str()) == 0;
        const int32_t second = host::executable_path(after);
        hx_testing::write_file(report, std::to_string(first) + " " + std::to_string(renamed) + " " +
                                           std::to_string(second) + "\n" + before + "\n" + after + "\n");
        // Going on from here would make the child start a child of its own.
        return;
    }

    const std::string folder = hx_testing::make_temp_dir("exe");
    const std::string program = folder + "/program";
    const std::string report = folder + "/report";
    std::string self;
    ASSERT_EQ(host::executable_path(self), 0);
    // A symbolic link would not do: the kernel resolves it, so the child would rename the real
    // test program.
    if (link(self.c_str(), program.c_str()) != 0)
        HX_SKIP_WITHOUT_FIXTURE("no hard link of the test program can be made in " + folder + ": " +
                                std::strerror(errno));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        setenv("HX_EXECUTABLE_PATH_REPORT", report.c_str(), 1);
        // The filter repeats this test's name; if the two differ, the child writes no report.
        execl(program.c_str(), program.c_str(), "--gtest_filter=HostExecutablePath.StaysTheSameWhenTheProgramFileIsRenamed",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Both asks returned 0 and the rename succeeded (1); a fresh look at /proc/self/exe after it
    // would give the name ending in ".moved".
    EXPECT_EQ(hx_testing::read_file(report), "0 1 0\n" + program + "\n" + program + "\n");
    EXPECT_TRUE(hx_testing::path_exists(program + ".moved"));
}
