// Writing inside a folder by descriptor: links planted in the tree never
// redirect a write, names never leave the folder.
#include "host/files.h"
#include "host/folder_handles.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A folder "root" with a file, a folder, and links to an outside folder
    // and an outside file.
    struct TREE
    {
        std::string root, outside;
        int fd = -1;

        TREE()
        {
            const std::string base = hx_testing::make_temp_dir("handles");
            root = base + "/root";
            outside = base + "/outside";
            EXPECT_EQ(host::folder_create(root), 0);
            EXPECT_EQ(host::folder_create(outside), 0);
            EXPECT_EQ(host::folder_create(root + "/sub"), 0);
            hx_testing::write_file(root + "/file", "old");
            hx_testing::write_file(outside + "/victim", "keep");
            EXPECT_EQ(symlink(outside.c_str(), (root + "/to_outside").c_str()), 0);
            EXPECT_EQ(symlink((outside + "/victim").c_str(), (root + "/to_victim").c_str()), 0);
            EXPECT_EQ(host::folder_open(root, fd), 0);
        }
        ~TREE() { host::file_close(fd); }
    };
}

TEST(HostFolderHandles, NamesThatAreNotOnePlainNameAreRefused)
{
    TREE tree;
    for (const char* name : {"", ".", "..", "a/b", "/etc", "sub/"})
    {
        SCOPED_TRACE(name);
        int fd = -1;
        EXPECT_EQ(host::folder_open_in(tree.fd, name, true, fd), -EINVAL);
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(host::file_create_in(tree.fd, name, 0644, fd), -EINVAL);
        EXPECT_EQ(host::file_remove_in(tree.fd, name), -EINVAL);
    }
    int fd = -1;
    EXPECT_EQ(host::folder_open_in(tree.fd, nullptr, true, fd), -EINVAL);
}

TEST(HostFolderHandles, LinksAreNeverFollowed)
{
    TREE tree;
    int fd = -1;
    // A link to a folder is not entered, created over or written through.
    EXPECT_LT(host::folder_open_in(tree.fd, "to_outside", false, fd), 0);
    EXPECT_LT(host::folder_open_in(tree.fd, "to_outside", true, fd), 0);
    EXPECT_EQ(host::file_create_in(tree.fd, "to_victim", 0644, fd), -EEXIST);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(hx_testing::read_file(tree.outside + "/victim"), "keep");

    // Removing a link removes the link, not what it points at.
    EXPECT_EQ(host::file_remove_in(tree.fd, "to_victim"), 0);
    EXPECT_FALSE(hx_testing::path_exists(tree.root + "/to_victim"));
    EXPECT_EQ(hx_testing::read_file(tree.outside + "/victim"), "keep");
    std::vector<std::string> names;
    ASSERT_EQ(host::folder_list(tree.outside, names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"victim"});
}

TEST(HostFolderHandles, CreatesFoldersAndFilesButReplacesNothing)
{
    TREE tree;
    int sub = -1, made = -1, file = -1;
    EXPECT_EQ(host::folder_open_in(tree.fd, "missing", false, made), -ENOENT);
    EXPECT_EQ(host::folder_open_in(tree.fd, "sub", false, sub), 0);
    EXPECT_EQ(host::folder_open_in(sub, "made", true, made), 0);
    EXPECT_EQ(host::folder_open_in(tree.fd, "file", true, file), -ENOTDIR);

    ASSERT_EQ(host::file_create_in(made, "new", 0644, file), 0);
    uint64_t done = 0;
    EXPECT_EQ(host::file_write(file, "bytes", 5, done), 0);
    host::file_close(file);
    EXPECT_EQ(hx_testing::read_file(tree.root + "/sub/made/new"), "bytes");

    EXPECT_EQ(host::file_create_in(made, "new", 0644, file), -EEXIST);
    EXPECT_EQ(host::file_create_in(tree.fd, "sub", 0644, file), -EEXIST);
    EXPECT_EQ(host::file_remove_in(tree.fd, "sub"), -EISDIR);
    EXPECT_EQ(host::file_remove_in(tree.fd, "file"), 0);
    EXPECT_EQ(host::file_remove_in(tree.fd, "file"), -ENOENT);
    host::file_close(made);
    host::file_close(sub);
}

TEST(HostFolderHandles, ModeOfAnOpenFileIgnoresTheUmask)
{
    TREE tree;
    const mode_t old_mask = umask(077);
    int file = -1;
    ASSERT_EQ(host::file_create_in(tree.fd, "tool", 0666, file), 0);
    umask(old_mask);
    struct stat status;
    ASSERT_EQ(fstat(file, &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(host::descriptor_set_mode(file, 0755), 0);
    ASSERT_EQ(fstat(file, &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    host::file_close(file);
}

// A program made executable: the execute bit wherever the file may be
// read, and the owner's; set-id bits go. A link, a folder, a file with
// other names and a missing one keep their modes, and what a link points
// at is never touched.
TEST(HostFolderHandles, MakingAFileExecutableFollowsNoLinkAndTouchesOnlyThatFile)
{
    TREE tree;
    struct CASE
    {
        const char* name;
        uint32_t before;  // the file's mode first (0: made otherwise)
        int32_t result;
        uint32_t after;
    } const cases[] = {
        {"plain", 0644, 0, 0755},
        {"owner_only", 0600, 0, 0700},
        {"group_reads", 0640, 0, 0750},
        {"read_only", 0444, 0, 0555},
        {"already", 0755, 0, 0755},
        {"set_id", 04644, 0, 0755},
        {"to_victim", 0, -ELOOP, 0},
        {"sub", 0, -EINVAL, 0},
        {"missing", 0, -ENOENT, 0},
        {"a/b", 0, -EINVAL, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tree.root + "/" + c.name;
        if (c.before)
        {
            hx_testing::write_file(path, "#!/bin/sh\n");
            ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        }
        uint32_t old_mode = 1, new_mode = 1;
        EXPECT_EQ(host::file_make_executable_in(tree.fd, c.name, old_mode, new_mode), c.result);
        if (c.result != 0)
            continue;
        EXPECT_EQ(old_mode, c.before);
        EXPECT_EQ(new_mode, c.after);
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after);
    }
    struct stat victim;
    ASSERT_EQ(chmod((tree.outside + "/victim").c_str(), 0644), 0);
    uint32_t old_mode = 0, new_mode = 0;
    EXPECT_EQ(host::file_make_executable_in(tree.fd, "to_victim", old_mode, new_mode), -ELOOP);
    ASSERT_EQ(stat((tree.outside + "/victim").c_str(), &victim), 0);
    EXPECT_EQ(victim.st_mode & 07777, 0644u);

    // A second name of the same file: its mode is shared, so it stays.
    ASSERT_EQ(chmod((tree.root + "/file").c_str(), 0644), 0);
    ASSERT_EQ(link((tree.root + "/file").c_str(), (tree.root + "/second_name").c_str()), 0);
    EXPECT_EQ(host::file_make_executable_in(tree.fd, "second_name", old_mode, new_mode), -EMLINK);
    struct stat shared;
    ASSERT_EQ(stat((tree.root + "/file").c_str(), &shared), 0);
    EXPECT_EQ(shared.st_mode & 07777, 0644u);
}
