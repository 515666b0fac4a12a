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

TEST(HostFileLock, ALinkOrAFolderInItsPlaceIsNoLock)
{
    const std::string folder = hx_testing::make_temp_dir("file_lock_links");
    const std::string target = folder + "/target";
    hx_testing::write_file(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), (folder + "/link.lock").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "/folder.lock").c_str(), 0700), 0);
    int fd = -1;
    EXPECT_EQ(host::file_lock_try(folder + "/link.lock", fd), -ELOOP);
    EXPECT_EQ(fd, -1);
    EXPECT_LT(host::file_lock_try(folder + "/folder.lock", fd), 0);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(hx_testing::read_file(target), "keep");
}
