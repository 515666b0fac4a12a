// Log lines from two threads at once: every line arrives whole (in the
// "main" stream's file, and in the log file across the moment it is set
// aside at its limit), and a framework destroyed while another thread logs
// is never written to after its stream and lock are gone (run under TSan by
// the thread suites).
// output_error is left out of the latter: its hook is a call on the
// application object itself, which no call may overlap the destruction of.
#include "tarn_libs/modules/tests/frameworks/base/framework_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using framework_testing::FrameworkFolders;
using framework_testing::TEST_FRAMEWORK;
using framework_testing::lines_of;

namespace
{
    constexpr int LINES = 10000;
    const char* const PAYLOAD = "payload that is long enough to tear";

    void write_from_two_threads()
    {
        auto writer = [](char who) {
            for (int i = 0; i < LINES; ++i)
                BASE_APPLICATION_FRAMEWORK::output_trace("%c %05d %s", who, i, PAYLOAD);
        };
        std::thread a(writer, 'A');
        std::thread b(writer, 'B');
        a.join();
        b.join();
    }

    // Each writer's lines whole and in order, and how many other lines
    // there were.
    void expect_whole_lines(const std::vector<std::string>& lines, int others_expected)
    {
        const std::string payload = PAYLOAD;
        std::map<char, int> next{{'A', 0}, {'B', 0}};
        int others = 0;
        for (const std::string& line : lines)
        {
            int day = 0, month = 0, hour = 0, minute = 0, second = 0, milli = 0, number = -1, rest = -1;
            unsigned long thread = 0;
            char who = 0;
            const int fields = std::sscanf(line.c_str(), "TRACE: GW-1 %2d/%2d %2d:%2d:%2d.%3d %lu %c %5d %n",
                                           &day, &month, &hour, &minute, &second, &milli, &thread, &who, &number, &rest);
            if (fields < 9 || (who != 'A' && who != 'B'))
            {
                ++others;  // the memory report and the shut-down line
                ASSERT_EQ(line.rfind("TRACE: GW-1 ", 0), 0u) << "torn: " << line;
                continue;
            }
            ASSERT_GE(rest, 0) << line;
            ASSERT_EQ(line.substr(static_cast<size_t>(rest)), payload) << line;
            ASSERT_EQ(number, next[who]) << line;
            ++next[who];
        }
        EXPECT_EQ(next['A'], LINES);
        EXPECT_EQ(next['B'], LINES);
        EXPECT_EQ(others, others_expected);
    }
}

TEST_F(FrameworkFolders, TwoThreadsLinesArriveWhole)
{
    enable_main_file({"write_to_file", "keep_file_open"});
    {
        TEST_FRAMEWORK framework;
        write_from_two_threads();
    }
    expect_whole_lines(main_lines(), 8);
}

// About 1.6 MB of lines: the file passes its limit once on the way, and
// the file set aside and the new one hold every line between them.
TEST_F(FrameworkFolders, TwoThreadsLinesArriveWholeInTheLogFile)
{
    std::string path;
    {
        TEST_FRAMEWORK framework;
        // A file of an earlier run in this process is not counted.
        std::remove((BASE_APPLICATION_FRAMEWORK::get_log_folder() + "/threads.log").c_str());
        std::remove((BASE_APPLICATION_FRAMEWORK::get_log_folder() + "/threads.log.1").c_str());
        std::string problem;
        ASSERT_TRUE(framework.open_log_file("threads.log", problem)) << problem;
        path = framework.get_log_file_path();
        write_from_two_threads();
    }
    ASSERT_TRUE(hx_testing::path_exists(path + ".1")) << "the file never passed its limit";
    expect_whole_lines(lines_of(hx_testing::read_file(path + ".1") + hx_testing::read_file(path)), 8);
}

TEST_F(FrameworkFolders, LoggingWhileTheFrameworkIsDestroyed)
{
    enable_main_file({"write_to_file", "keep_file_open"});
    for (int round = 0; round < 20; ++round)
    {
        auto framework = std::make_unique<TEST_FRAMEWORK>();
        std::atomic<bool> started{false}, stop{false};
        std::thread logger([&] {
            for (int i = 0; !stop.load(); ++i)
            {
                BASE_APPLICATION_FRAMEWORK::output_trace("late %d", i);
                BASE_APPLICATION_FRAMEWORK::output_warning("late %d", i);
                BASE_APPLICATION_FRAMEWORK::write_to_debug_stream("late");
                started.store(true);
            }
        });
        while (!started.load())
            std::this_thread::yield();
        framework.reset();
        stop.store(true);
        logger.join();
    }
    const std::string text = main_text();
    EXPECT_NE(text.find("late"), std::string::npos);
    EXPECT_NE(text.find("application shut down"), std::string::npos);
}
