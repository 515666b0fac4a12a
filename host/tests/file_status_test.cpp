// What a path is: a file, a folder, a link to either, a broken link or
// nothing, with its size, mode and times.
#include "host/files.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

TEST(HostFileStatus, KindsOfPaths)
{
    const std::string folder = hx_testing::make_temp_dir("status");
    hx_testing::write_file(folder + "/file", "12345");
    chmod((folder + "/file").c_str(), 0640);
    mkdir((folder + "/folder").c_str(), 0750);
    symlink("file", (folder + "/to_file").c_str());
    symlink("folder", (folder + "/to_folder").c_str());
    symlink("missing", (folder + "/broken").c_str());
    const timespec dated[2] = {{1000000000, 0}, {4102444800, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/file").c_str(), dated, 0), 0);

    struct CASE
    {
        const char* name;
        int32_t result;
        host::FILE_KIND kind;
        bool is_link;
        uint64_t size;
        uint32_t mode;  // 0: not checked
    } cases[] = {
        {"file", 0, host::FILE_KIND::FILE, false, 5, 0640},
        {"folder", 0, host::FILE_KIND::DIRECTORY, false, 0, 0750},
        {"to_file", 0, host::FILE_KIND::FILE, true, 5, 0640},  // the target's values
        {"to_folder", 0, host::FILE_KIND::DIRECTORY, true, 0, 0750},
        {"broken", 0, host::FILE_KIND::FILE, true, 7, 0},  // the link itself ("missing")
        {"nothing", -ENOENT, host::FILE_KIND::FILE, false, 0, 0},
    };
    for (const CASE& c : cases)
    {
        host::FILE_STATUS status;
        ASSERT_EQ(host::file_status(folder + "/" + c.name, status), c.result) << c.name;
        if (c.result != 0)
            continue;
        EXPECT_EQ(status.kind, c.kind) << c.name;
        EXPECT_EQ(status.is_link, c.is_link) << c.name;
        EXPECT_EQ(status.size, c.size) << c.name;
        if (c.mode)
        {
            EXPECT_EQ(status.mode, c.mode) << c.name;
        }
    }

    host::FILE_STATUS status;
    ASSERT_EQ(host::file_status(folder + "/to_file", status), 0);
    EXPECT_EQ(status.modified.tv_sec, 4102444800);
    EXPECT_EQ(status.modified.tv_nsec, 5);
    // Birth time where the file system keeps one (never after the change
    // of the modification time into the future), else the modification time.
    EXPECT_GT(status.created.tv_sec, 0);
    EXPECT_LE(status.created.tv_sec, 4102444800);
}

// What a path that is neither a regular file nor a folder is, so that what
// is deleted as junk can be named; a link answers for its target.
TEST(HostFileStatus, PipesSocketsAndDevicesAreTold)
{
    const std::string folder = hx_testing::make_temp_dir("special");
    hx_testing::write_file(folder + "/file", "x");
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
    symlink("pipe", (folder + "/to_pipe").c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = folder + "/socket";
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(listener);

    using host::SPECIAL_FILE;
    const struct
    {
        std::string path;
        SPECIAL_FILE special;
    } cases[] = {
        {folder + "/file", SPECIAL_FILE::NONE},
        {folder, SPECIAL_FILE::NONE},
        {folder + "/pipe", SPECIAL_FILE::PIPE},
        {folder + "/to_pipe", SPECIAL_FILE::PIPE},
        {socket_path, SPECIAL_FILE::SOCKET},
        {"/dev/null", SPECIAL_FILE::CHARACTER_DEVICE},
    };
    for (const auto& c : cases)
    {
        host::FILE_STATUS status;
        ASSERT_EQ(host::file_status(c.path, status), 0) << c.path;
        EXPECT_EQ(status.special, c.special) << c.path;
        EXPECT_EQ(status.regular, c.path == folder + "/file") << c.path;
    }
}

// The room left on a file system: a file written there takes it, two
// folders of one file system share its number and /proc has another.
TEST(HostFileStatus, RoomLeftOnAFileSystem)
{
    const std::string folder = hx_testing::make_temp_dir("space");
    mkdir((folder + "/sub").c_str(), 0700);
    host::FILE_SYSTEM_SPACE here;
    host::FILE_SYSTEM_SPACE sub;
    host::FILE_SYSTEM_SPACE proc;
    ASSERT_EQ(host::file_system_space(folder, here), 0);
    ASSERT_EQ(host::file_system_space(folder + "/sub", sub), 0);
    ASSERT_EQ(host::file_system_space("/proc", proc), 0);
    EXPECT_GT(here.available, 0u);
    EXPECT_EQ(here.id, sub.id);
    EXPECT_NE(here.id, proc.id);
    EXPECT_EQ(proc.available, 0u);
    host::FILE_SYSTEM_SPACE missing;
    EXPECT_EQ(host::file_system_space(folder + "/missing", missing), -ENOENT);
}
