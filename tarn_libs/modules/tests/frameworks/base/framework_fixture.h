// A program folder of its own per test (<root>/bin, application data in
// <root>/data), a smallest framework, and the "main" stream's file.
#pragma once

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace framework_testing
{
    // The lines of text without their line ends; an unfinished last line
    // is a line too, so that a torn end is seen.
    inline std::vector<std::string> lines_of(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        if (start < text.size())
            lines.push_back(text.substr(start));
        return lines;
    }

    class TEST_FRAMEWORK : public BASE_APPLICATION_FRAMEWORK
    {
    public:
        bool monitor() override { return false; }
        long get_build_number() const override { return 1; }
        void initialise() override {}
        void destroy() override {}
        void startup_manual_singletons() override {}
        void shutdown_manual_singletons() override {}
    };

    class FrameworkFolders : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char resolved[4096];
            const std::string made = hx_testing::make_temp_dir(
                "fw_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
            root = realpath(made.c_str(), resolved);
            mkdir((root + "/bin").c_str(), 0755);
            mkdir((root + "/data").c_str(), 0755);
            debug = root + "/data/debug";
            DISK_MANAGER::set_base_folder_for_tests((root + "/bin").c_str());
        }
        void TearDown() override
        {
            TARN_APPLICATION::shutdown();
            BASE_APPLICATION_FRAMEWORK::set_clock(nullptr);
            DISK_MANAGER::set_base_folder_for_tests(nullptr);
        }

        // "main" writes to "$APPDATA/debug/main.txt" (options: the file's
        // keys, each set to 1).
        void enable_main_file(const std::vector<std::string>& keys = {"write_to_file"})
        {
            mkdir(debug.c_str(), 0755);
            std::string content;
            for (const std::string& key : keys)
                content += key + "\n\t1\n";
            hx_testing::write_file(debug + "/main_release.cfg", content);
        }

        std::string main_text() const
        {
            const std::string path = debug + "/main.txt";
            return hx_testing::path_exists(path) ? hx_testing::read_file(path) : std::string();
        }

        std::vector<std::string> main_lines() const { return lines_of(main_text()); }

        std::string root, debug;
    };
}
