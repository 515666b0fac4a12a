// The one door to a file by path (file_open, file_read_head and the
// readers of system files over it): only a regular file opens, and
// nothing else is waited on, read or changed. A pipe where a file was
// expected held the open, and the program, until someone wrote to it.
#include "host/debugger.h"
#include "host/files.h"
#include "host/processor.h"
#include "testing/special_files.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using hx_testing::SPECIAL;

namespace
{
    const char* mode_name(host::OPEN_MODE mode)
    {
        return mode == host::OPEN_MODE::READ ? "read" : mode == host::OPEN_MODE::READ_WRITE ? "read-write" : "write";
    }

    int32_t refusal_of(SPECIAL kind) { return kind == SPECIAL::FOLDER ? -EISDIR : -EINVAL; }
}

TEST(FileOpen, OnlyARegularFileOpensAndNothingElseIsWaitedOnOrChanged)
{
    const std::string folder = hx_testing::make_temp_dir("file_open_kinds");
    struct CASE
    {
        std::string name;
        std::optional<SPECIAL> kind;  // none: a regular file
    };
    std::vector<CASE> cases = {{"plain", std::nullopt}};
    for (const SPECIAL kind : hx_testing::special_kinds())
        cases.push_back({hx_testing::special_name(kind), kind});
    for (const CASE& c : cases)
    {
        if (c.kind)
            hx_testing::plant_special(*c.kind, folder + "/" + c.name);
        else
            hx_testing::write_file(folder + "/" + c.name, "kept");
    }

    std::string expected;
    for (const CASE& c : cases)
        for (const host::OPEN_MODE mode : {host::OPEN_MODE::READ, host::OPEN_MODE::READ_WRITE, host::OPEN_MODE::WRITE})
            expected += c.name + " " + mode_name(mode) + ": " + std::to_string(c.kind ? refusal_of(*c.kind) : 0) + "\n";
    const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([&] {
        for (const CASE& c : cases)
            for (const host::OPEN_MODE mode :
                 {host::OPEN_MODE::READ, host::OPEN_MODE::READ_WRITE, host::OPEN_MODE::WRITE})
            {
                int fd = -1;
                const int32_t result = host::file_open(folder + "/" + c.name, mode, fd);
                std::printf("%s %s: %d\n", c.name.c_str(), mode_name(mode), result);
                std::fflush(stdout);
                host::file_close(fd);
            }
    });
    ASSERT_NE(run.status, hx_testing::HELD_STATUS) << "an open waited; got so far:\n" << run.output;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, expected);

    for (const CASE& c : cases)
    {
        if (c.kind)
        {
            EXPECT_EQ(hx_testing::entry_type(folder + "/" + c.name), hx_testing::planted_type(*c.kind))
                << c.name << " was replaced";
        }
    }
    EXPECT_EQ(hx_testing::read_file(folder + "/folder/inside"), "kept");
    EXPECT_EQ(hx_testing::read_file(folder + "/plain"), "") << "write mode empties a regular file";

    // Write mode makes a missing file; the others do not.
    int fd = -1;
    EXPECT_EQ(host::file_open(folder + "/missing", host::OPEN_MODE::READ_WRITE, fd), -ENOENT);
    ASSERT_EQ(host::file_open(folder + "/made", host::OPEN_MODE::WRITE, fd), 0);
    uint64_t written = 0;
    EXPECT_EQ(host::file_write(fd, "new", 3, written), 0);
    host::file_close(fd);
    EXPECT_EQ(hx_testing::read_file(folder + "/made"), "new");
}

// Small files read whole: to their end whatever size they report (the
// kernel's files report 0), within the caller's bound, and only a regular
// file: the zero device's twin would be read for as long as the bound.
TEST(FileReadHead, ReadsToTheEndWithinTheBoundAndOnlyARegularFile)
{
    const std::string folder = hx_testing::make_temp_dir("file_read_head");
    const std::string numbers = [] {
        std::string text;
        for (int i = 0; text.size() < 200000; ++i)
            text += std::to_string(i) + "\n";
        return text;
    }();
    hx_testing::write_file(folder + "/numbers", numbers);
    hx_testing::write_file(folder + "/empty", "");
    struct CASE
    {
        const char* name;
        uint64_t limit;
        int32_t result;
        std::string bytes;
    } const cases[] = {
        {"numbers", numbers.size() + 1, 0, numbers},       // all of it, one byte asked past its end
        {"numbers", numbers.size(), 0, numbers},           // exactly
        {"numbers", 70000, 0, numbers.substr(0, 70000)},   // past one step of the growing buffer
        {"numbers", 10, 0, numbers.substr(0, 10)},
        {"numbers", 0, 0, ""},
        {"empty", 100, 0, ""},
        {"missing", 100, -ENOENT, ""},
    };
    for (const CASE& c : cases)
    {
        std::string bytes = "left over";
        EXPECT_EQ(host::file_read_head(folder + "/" + c.name, c.limit, bytes), c.result) << c.name << " " << c.limit;
        EXPECT_EQ(bytes, c.bytes) << c.name << " " << c.limit;
    }

    std::string status;
    ASSERT_EQ(host::file_read_head("/proc/self/status", 1 << 16, status), 0);
    EXPECT_NE(status.find("\nTracerPid:"), std::string::npos) << "read past the size of 0 it reports";
    EXPECT_EQ(status.back(), '\n') << "to its end";

    for (const SPECIAL kind : hx_testing::special_kinds())
        hx_testing::plant_special(kind, folder + "/" + hx_testing::special_name(kind));
    const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([&] {
        for (const SPECIAL kind : hx_testing::special_kinds())
        {
            std::string bytes = "left over";
            const int32_t result = host::file_read_head(folder + "/" + hx_testing::special_name(kind), 1 << 20, bytes);
            std::printf("%s: %d, %zu bytes\n", hx_testing::special_name(kind), result, bytes.size());
            std::fflush(stdout);
        }
    });
    ASSERT_NE(run.status, hx_testing::HELD_STATUS) << "a read waited; got so far:\n" << run.output;
    std::string expected;
    for (const SPECIAL kind : hx_testing::special_kinds())
        expected += std::string(hx_testing::special_name(kind)) + ": " + std::to_string(refusal_of(kind)) + ", 0 bytes\n";
    EXPECT_EQ(run.output, expected);
}

// The readers of the kernel's files go through the door as well: a pipe
// bound over the file they read (in a mount namespace of the test's own)
// reads as a file that is not there, where it held them for good.
TEST(FileReadHead, SystemFileReadersMeetingAPipeGoOnAsWithoutTheFile)
{
    const std::string folder = hx_testing::make_temp_dir("system_readers");
    const std::string pipe = folder + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string cpu0 = "/sys/devices/system/cpu/cpu0";
    const int32_t cores_before = host::physical_cores_configured();

    const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([&] {
        std::vector<std::pair<std::string, std::string>> covers = {
            {pipe, "/proc/" + std::to_string(getpid()) + "/status"},
            {pipe, "/proc/cpuinfo"},
        };
        for (const std::string& file : {cpu0 + "/cpufreq/cpuinfo_max_freq", cpu0 + "/topology/core_id"})
            if (hx_testing::path_exists(file))
                covers.emplace_back(pipe, file);
        if (!hx_testing::cover_in_own_namespace(covers))
            _exit(hx_testing::NO_NAMESPACE_STATUS);
        std::printf("debugger: %d\n", host::debugger_attached() ? 1 : 0);
        std::fflush(stdout);
        std::printf("frequency: %llu\n", static_cast<unsigned long long>(host::cpu_frequency_hz()));
        std::fflush(stdout);
        std::printf("cores: %d\n", host::physical_cores_configured());
    });
    if (run.status == hx_testing::NO_NAMESPACE_STATUS)
        HX_SKIP_WITHOUT_FIXTURE("no mount namespace can be made here");
    ASSERT_NE(run.status, hx_testing::HELD_STATUS) << "a reader waited; got so far:\n" << run.output;
    EXPECT_EQ(run.status, 0);
    // With cpu0's core number unreadable, cpu0 is not counted; its core may
    // be shared with another processor.
    const std::string prefix = "debugger: 0\nfrequency: 0\ncores: ";
    ASSERT_EQ(run.output.compare(0, prefix.size(), prefix), 0) << run.output;
    const int cores = std::atoi(run.output.c_str() + prefix.size());
    EXPECT_GE(cores, cores_before - 1);
    EXPECT_LE(cores, cores_before);
}
