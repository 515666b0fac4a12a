// The durable replace: what it publishes, and what a failure leaves.
#include "host/files.h"

#include "testing/ordinary_user.h"
#include "testing/special_files.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>

using hx_testing::path_exists;
using hx_testing::read_file;
using hx_testing::write_file;

TEST(FileReplace, PublishesTheStagingFileOrLeavesTheTargetAsItWas)
{
    struct CASE
    {
        const char* why;
        std::function<void(const std::string& staging, const std::string& target)> prepare;
        int32_t result;
        const char* target_after;  // null: no target file (or not a file)
    } cases[] = {
        {"an old target is replaced",
         [](const std::string& staging, const std::string& target) {
             write_file(staging, "new");
             write_file(target, "old");
         },
         0, "new"},
        {"a missing target is made",
         [](const std::string& staging, const std::string&) { write_file(staging, "new"); }, 0, "new"},
        {"an empty staging file empties the target",
         [](const std::string& staging, const std::string& target) {
             write_file(staging, "");
             write_file(target, "old");
         },
         0, ""},
        {"no staging file", [](const std::string&, const std::string& target) { write_file(target, "old"); },
         -ENOENT, "old"},
        {"a staging link is not followed",
         [](const std::string& staging, const std::string& target) {
             write_file(target + ".elsewhere", "planted");
             ASSERT_EQ(symlink((target + ".elsewhere").c_str(), staging.c_str()), 0);
             write_file(target, "old");
         },
         -ELOOP, "old"},
        {"a staging folder is no file",
         [](const std::string& staging, const std::string& target) {
             ASSERT_EQ(mkdir(staging.c_str(), 0755), 0);
             write_file(target, "old");
         },
         -EISDIR, "old"},
        {"a folder in the target's place stays",
         [](const std::string& staging, const std::string& target) {
             write_file(staging, "new");
             ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
         },
         -EISDIR, nullptr},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string folder = hx_testing::make_temp_dir("replace");
        const std::string staging = folder + "/record.bin.tmp", target = folder + "/record.bin";
        c.prepare(staging, target);
        EXPECT_EQ(host::file_replace_durably(staging, target), c.result);
        host::FILE_STATUS status;
        if (c.target_after)
            EXPECT_EQ(read_file(target), c.target_after);
        else
            EXPECT_TRUE(host::file_status(target, status) == 0 && status.kind == host::FILE_KIND::DIRECTORY);
        const bool staging_is_folder =
            host::file_status(staging, status) == 0 && status.kind == host::FILE_KIND::DIRECTORY;
        EXPECT_TRUE(!path_exists(staging) || staging_is_folder) << "the staging file is gone, published or removed";
    }
}

// Anything but a file at the staging name (a pipe or a device put there
// between the write and the publish) is refused without a wait: the open
// that checks it held the publish, and the program with it, on a pipe
// that nobody writes.
TEST(FileReplace, WhatIsNoFileAtTheStagingNameIsRefusedWithoutAWait)
{
    for (const hx_testing::SPECIAL kind : hx_testing::special_kinds())
    {
        SCOPED_TRACE(hx_testing::special_name(kind));
        const std::string folder = hx_testing::make_temp_dir("replace_special");
        const std::string staging = folder + "/record.bin.tmp", target = folder + "/record.bin";
        write_file(target, "old");
        hx_testing::plant_special(kind, staging);
        const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([&] {
            std::printf("result %d\n", static_cast<int>(host::file_replace_durably(staging, target)));
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(run.status, 0) << "held by what stands at the staging name";
        EXPECT_EQ(run.output.find("result 0\n"), std::string::npos) << run.output;
        EXPECT_EQ(read_file(target), "old");
    }
}

// The file published keeps the permission bits of the one it replaces
// (never its set-id bits), and as root its owner and group too: a player's
// 600 or 640 stays as it was. Before, every replace left the staging
// file's mode (644 under the usual umask) and, as root, root's ownership.
// A new file, and one put where a link stood (the link's target is not
// the file replaced), keep the staging file's mode.
TEST(FileReplace, TheReplacedFilesModeAndOwnerAreKept)
{
    constexpr mode_t STAGING_MODE = 0644;
    struct CASE
    {
        const char* why;
        std::optional<mode_t> mode;  // of the file replaced; none: no file there
        mode_t published;
        bool link = false;  // a link to a file of that mode stands there
    } const cases[] = {
        {"the owner's alone", 0600, 0600},
        {"the owner's group may read it", 0640, 0640},
        {"no one may read or write it", 0000, 0000},
        {"read-only", 0444, 0444},
        {"the set-id bits are not copied", 06755, 0755},
        {"a new file", std::nullopt, STAGING_MODE},
        {"a link to a file of the owner's alone", 0600, STAGING_MODE, true},
    };
    // As root the file replaced is another user's; otherwise this user's.
    const uid_t owner = geteuid() == 0 ? hx_testing::ORDINARY_USER : geteuid();
    const gid_t group = geteuid() == 0 ? hx_testing::ORDINARY_USER : getegid();
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string folder = hx_testing::make_temp_dir("replace_mode");
        const std::string staging = folder + "/settings.cfg.tmp", target = folder + "/settings.cfg";
        const std::string replaced = c.link ? folder + "/elsewhere.cfg" : target;
        write_file(staging, "new");
        ASSERT_EQ(chmod(staging.c_str(), STAGING_MODE), 0);
        if (c.mode)
        {
            write_file(replaced, "old");
            ASSERT_EQ(chown(replaced.c_str(), owner, group), 0);
            ASSERT_EQ(chmod(replaced.c_str(), *c.mode), 0);
        }
        if (c.link)
        {
            ASSERT_EQ(symlink(replaced.c_str(), target.c_str()), 0);
        }

        ASSERT_EQ(host::file_replace_durably(staging, target), 0);
        struct stat status{};
        ASSERT_EQ(lstat(target.c_str(), &status), 0);
        ASSERT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, c.published);
        if (c.mode && !c.link)
        {
            EXPECT_EQ(status.st_uid, owner);
            EXPECT_EQ(status.st_gid, group);
        }
        else
        {
            EXPECT_EQ(status.st_uid, geteuid());
        }
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        EXPECT_EQ(read_file(target), "new");
        if (c.link)
        {
            EXPECT_EQ(read_file(replaced), "old") << "what the link named is left as it was";
        }
    }
}

// A process that may not give the new file the old one's group (an
// ordinary user outside that group) grants the group it can give no more
// than everyone else: a 640 file of the group "root" becomes 600, never
// readable by the user's own group.
TEST(FileReplace, AGroupThatCannotBeKeptIsGrantedWhatEveryoneIs)
{
    if (geteuid() != 0)
        HX_SKIP_WITHOUT_FIXTURE("only root can give a file to a group its user is not in");
    const std::string folder = hx_testing::make_temp_dir("replace_group");
    const std::string staging = folder + "/settings.cfg.tmp", target = folder + "/settings.cfg";
    ASSERT_TRUE(hx_testing::hand_to_ordinary_user(folder));
    write_file(target, "old");
    ASSERT_EQ(chown(target.c_str(), hx_testing::ORDINARY_USER, 0), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const hx_testing::CHILD_RESULT child = hx_testing::run_bounded([&] {
        if (!hx_testing::become_ordinary_user())
            std::_Exit(2);
        write_file(staging, "new");
        std::_Exit(host::file_replace_durably(staging, target) == 0 ? 0 : 3);
    });
    ASSERT_EQ(child.status, 0) << child.output;
    struct stat status{};
    ASSERT_EQ(lstat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, hx_testing::ORDINARY_USER);
    EXPECT_EQ(status.st_gid, hx_testing::ORDINARY_USER);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(target), "new");
}
