// The durable replace: what it publishes, and what a failure leaves.
#include "host/files.h"

#include "testing/special_files.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
