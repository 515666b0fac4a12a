// Opening programs and web pages: what reaches the process starter.
#include "tarn_libs/platform/code/platform.h"

#include "tarn_libs/platform/code/disk_manager.h"

#include "host/process.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    std::vector<host::SPAWN_REQUEST> started;

    int record(const host::SPAWN_REQUEST& request)
    {
        started.push_back(request);
        return -1;
    }
}

TEST(OpenUrl, OnlyWebAddressesPassUnchanged)
{
    struct CASE
    {
        const char* url;
        const char* opened;
    } cases[] = {
        {"www.example.com/help", "http://www.example.com/help"},
        {"http://example.com", "http://example.com"},
        {"https://example.com/a?b=c", "https://example.com/a?b=c"},
        {"HTTP://example.com", "http://HTTP://example.com"},
        {"httpx:payload", "http://httpx:payload"},
        {"file:///etc/passwd", "http://file:///etc/passwd"},
        {"--help", "http://--help"},
    };
    const host::SPAWNER previous = host::set_spawner(record);
    for (const CASE& c : cases)
    {
        started.clear();
        open_url_in_default_browser(c.url);
        ASSERT_EQ(started.size(), 1u) << c.url;
        EXPECT_EQ(started[0].program, "xdg-open");
        EXPECT_TRUE(started[0].search_path);
        EXPECT_EQ(started[0].argv, (std::vector<std::string>{"xdg-open", c.opened}));
    }
    started.clear();
    open_url_in_default_browser(nullptr);
    open_url_in_default_browser(std::string(2041, 'a').c_str());  // 2048 with "http://"
    EXPECT_TRUE(started.empty());
    open_url_in_default_browser(std::string(2040, 'a').c_str());
    EXPECT_EQ(started.size(), 1u);
    open_file_with_default_app("/tmp/x");
    EXPECT_EQ(started.size(), 1u);
    host::set_spawner(previous);
}

namespace
{
    // In the child that run_program ends: the request, as text.
    int print_request(const host::SPAWN_REQUEST& request)
    {
        std::printf("program=%s search=%d session=%d cwd=%s argv=", request.program.c_str(), request.search_path,
                    request.new_session, request.working_folder.c_str());
        for (const std::string& argument : request.argv)
            std::printf("[%s]", argument.c_str());
        std::printf("\n");
        return 4321;
    }
}

TEST(RunProgram, StartsTheFileAndEndsTheProcess)
{
    char resolved[4096];
    const std::string made = hx_testing::make_temp_dir("run_program");
    const std::string folder_path = realpath(made.c_str(), resolved);
    hx_testing::write_file(folder_path + "/client", "#!/bin/sh\n");
    chmod((folder_path + "/client").c_str(), 0755);
    hx_testing::write_file(folder_path + "/readme.txt", "text");
    DISK_MANAGER::set_base_folder_for_tests(folder_path.c_str());

    struct CASE
    {
        const char* name;
        std::string output;
    } cases[] = {
        {"client", "program=" + folder_path + "/client search=0 session=1 cwd=" + folder_path + " argv=[" +
                       folder_path + "/client]\n"},
        {"readme.txt", "program=xdg-open search=1 session=1 cwd=" + folder_path + " argv=[xdg-open][" + folder_path +
                           "/readme.txt]\n"},
        {"missing", "Error: run_program() - unable to open " + folder_path + "/missing\n"},
        {"../run_program/client", "Error: run_program() - unable to open " + folder_path + "/../run_program/client\n"},
    };
    for (const CASE& c : cases)
    {
        const auto child = hx_testing::run_in_child([&] {
            dup2(1, 2);
            host::set_spawner(print_request);
            DISK_MANAGER folder;
            folder.goto_path(FOLDER_BASE);
            run_program(folder, c.name);
        });
        EXPECT_EQ(child.status, 0) << c.name;
        EXPECT_EQ(child.output, c.output) << c.name;
    }
    DISK_MANAGER::set_base_folder_for_tests(nullptr);
}
