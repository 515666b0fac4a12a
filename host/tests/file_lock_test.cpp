// The installation's lock: one holder at a time, let go when the holder
// closes it or its process ends however it ends, never a link followed.
#include "host/file_lock.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(HostFileLock, OneHolderAtATimeUntilItLetsGoOrItsProcessEnds)
{
    const std::string folder = hx_testing::make_temp_dir("file_lock");
    const std::string path = folder + "/installation.lock";
    int first = -1;
    ASSERT_EQ(host::file_lock_try(path, first), 0);
    struct stat info{};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second opening, in this process as in another, finds it held.
    int second = -1;
    EXPECT_EQ(host::file_lock_try(path, second), -EWOULDBLOCK);
    EXPECT_EQ(second, -1);
    host::file_lock_release(first);
    ASSERT_EQ(host::file_lock_try(path, second), 0);
    host::file_lock_release(second);

    // A holder killed without warning: the kernel lets the lock go, and
    // the file it leaves blocks nothing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        int held = -1;
        const char answer = host::file_lock_try(path, held) == 0 ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');
    int third = -1;
    EXPECT_EQ(host::file_lock_try(path, third), -EWOULDBLOCK);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(host::file_lock_try(path, third), 0);
    host::file_lock_release(third);
    EXPECT_TRUE(hx_testing::path_exists(path));
}

// Anything but a regular file in the lock's place was no lock, and every
// later start went on without one: it is cleared as the installation's
// own name and the lock taken, never through a link, and a folder that
// holds anything is moved aside. A regular file there is the lock, whatever
// other name it has (its content is never read or written).
TEST(HostFileLock, WhatStandsInItsPlaceIsClearedAndTheLockTaken)
{
    struct CASE
    {
        const char* why;
        const char* what;  // the words of the line; "" when nothing goes
        bool moved_aside;
    } const cases[] = {
        {"a link to a file", "a link to ", false},
        {"a link to nothing", "a link to ", false},
        {"an empty folder", "an empty folder", false},
        {"a folder with a file in it", "a folder holding 1 item", true},
        {"a pipe", "a pipe (FIFO)", false},
        {"a file with another name", "", false},
    };
    int run = 0;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string folder = hx_testing::make_temp_dir("file_lock_cleared/" + std::to_string(++run));
        const std::string theirs = folder + "/theirs";
        const std::string path = folder + "/installation.lock";
        hx_testing::write_file(theirs, "keep");
        const std::string why = c.why;
        if (why == "a link to a file")
        {
            ASSERT_EQ(symlink(theirs.c_str(), path.c_str()), 0);
        }
        else if (why == "a link to nothing")
        {
            ASSERT_EQ(symlink((folder + "/missing").c_str(), path.c_str()), 0);
        }
        else if (why == "a pipe")
        {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        else if (why == "a file with another name")
        {
            ASSERT_EQ(link(theirs.c_str(), path.c_str()), 0);
        }
        else
        {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            if (c.moved_aside)
                hx_testing::write_file(path + "/notes", "mine");
        }

        int fd = -1;
        host::NAME_CLEARED cleared;
        ASSERT_EQ(host::file_lock_try(path, fd, &cleared), 0);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(cleared.what.substr(0, std::string(c.what).size()), c.what);
        EXPECT_EQ(cleared.what.empty(), std::string(c.what).empty());
        struct stat status;
        ASSERT_EQ(lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // A second opening is refused: the lock is held on the file there.
        int second = -1;
        EXPECT_EQ(host::file_lock_try(path, second), -EWOULDBLOCK);
        host::file_lock_release(fd);
        EXPECT_EQ(hx_testing::read_file(theirs), "keep");
        if (c.moved_aside)
        {
            EXPECT_EQ(cleared.moved_to, path + ".moved-aside");
            EXPECT_EQ(hx_testing::read_file(path + ".moved-aside/notes"), "mine");
        }
    }
}
