// An archive that holds an entry at the install's mark or its staging name
// (".installed", ".installed.tmp", a folder of that name), as one packed
// from an installed folder does, unpacked into the unpacking folder that
// holds the install's mark, and the driver killed by strace at the first
// write after that entry; then a plain start. The entry used to take the
// mark's place while it unpacked: killed there, the unpacking folder held
// another install's mark and was set aside for good as a person's; a folder
// of that name failed every install. Now such an entry is passed over, and
// said, and the plain start installs the add-on whole, nothing set aside.
#include "autopatch/shared/tests/hostile/driver_fixture.h"
#include "autopatch/shared/tests/hostile/strace_fixture.h"

#include "testing/tar_builder.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

namespace
{
    using namespace autopatch_test;
    namespace fs = std::filesystem;

    constexpr uint32_t DRIVER_LIMIT_S = 120;

    struct ROW
    {
        const char* name;
        std::string entries;  // what the archive holds at the mark's names
        const char* said;     // the first of them, as the line names it
        const char* kind;
    };

    void PrintTo(const ROW& row, std::ostream* out)
    {
        *out << row.name;
    }

    const ROW rows[] = {
        // Packed from an installed folder of another version.
        {"TheMark", tar_builder::file(".installed", "0 6 app\n"), ".installed", "a file"},
        {"TheMarksStagingName", tar_builder::file(".installed.tmp", "0 6 app\n"), ".installed.tmp", "a file"},
        {"AFolderAtTheMark", tar_builder::folder(".installed/") + tar_builder::file(".installed/notes.txt", "mine"),
         ".installed/", "a folder"},
    };

    class MarkEntry : public ::testing::TestWithParam<ROW>
    {
    };

    TEST_P(MarkEntry, IsPassedOverAndAKillAfterItLeavesNothingSetAside)
    {
        HX_REQUIRE_TOOLS("python3", "strace");
        const ROW& row = GetParam();
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const std::string after = random_bytes(30000, 8);
        const std::string folder = hx_testing::make_temp_dir(std::string("mark_entry_") + row.name);
        hx_testing::write_file(folder + "/app.tar.gz",
                               tar_builder::gzip(tar_builder::file("autopatch.cfg", "EXE_NAME\n\tquendale\n") +
                                                 row.entries + tar_builder::file("after.bin", after) +
                                                 tar_builder::file("quendale", "#!/bin/sh\n", 0755) +
                                                 tar_builder::end()));
        PATCH_SERVER server(content, R"({"archives": {"app": {"file": ")" + folder + R"(/app.tar.gz"}}})");
        ASSERT_NE(server.port, 0);
        const std::string cluster = std::string("mark_entry_") + row.name;
        const std::string root = driver_root(cluster);
        const std::string add_ons = root + "/add_ons";
        const std::string staging = add_ons + "/client/.app_7.staging";

        // Killed at the first write of the file after the entry.
        {
            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S,
                          under_strace(root + ".trace", {"-P", staging + "/after.bin", "-e", "trace=write", "-e",
                                                         "inject=write:signal=SIGKILL:when=1"}));
            const DRIVER_RESULT result = driver.wait();
            ASSERT_EQ(result.signal, SIGKILL) << "status " << result.exit_status << "\n"
                                              << hx_testing::read_file(root + ".log");
        }
        ASSERT_TRUE(fs::is_directory(staging));
        EXPECT_EQ(hx_testing::read_file(staging + "/" + install_names::MARK_FILE_NAME), "0 7 app\n")
            << "the unpacking folder's mark was replaced";

        fs::remove(root + ".log");
        DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
        const DRIVER_RESULT result = driver.wait();
        const std::string log = hx_testing::read_file(root + ".log");
        ASSERT_EQ(result.exit_status, 0) << log;
        EXPECT_EQ(hx_testing::count_of(log, std::string("AUTOPATCH_SYSTEM: the archive of app version 7 holds ") +
                                                row.said + ", " + row.kind +
                                                " at a name the install keeps for its mark (.installed, "
                                                ".installed.tmp): not unpacked\n"),
                  1)
            << log;
        EXPECT_EQ(hx_testing::count_of(log, "aside"), 0) << log;
        const std::string client = add_ons + "/client";
        EXPECT_EQ(folder_names(client), std::vector<std::string>{"app_7"});
        std::set<std::string> found;
        for (const std::string& path : files_under(client + "/app_7"))
            found.insert(path.substr(client.size() + 7));
        EXPECT_EQ(found, (std::set<std::string>{".installed", "after.bin", "autopatch.cfg", "quendale"}));
        EXPECT_EQ(hx_testing::read_file(client + "/app_7/.installed"), "0 7 app\n");
        EXPECT_EQ(hx_testing::read_file(client + "/app_7/after.bin"), after);
    }

    INSTANTIATE_TEST_SUITE_P(Rows, MarkEntry, ::testing::ValuesIn(rows),
                             [](const ::testing::TestParamInfo<ROW>& info) { return std::string(info.param.name); });
}
