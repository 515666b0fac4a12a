// Log lines from two threads at once: every line arrives whole, and a
// framework destroyed while another thread logs is never written to after
// its stream and lock are gone (run under TSan by the thread suites).
// output_error is left out of the latter: its hook is a call on the
// application object itself, which no call may overlap the destruction of.
#include "tarn_libs/modules/tests/frameworks/framework_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

using framework_testing::FrameworkFolders;
using framework_testing::TEST_FRAMEWORK;

TEST_F(FrameworkFolders, TwoThreadsLinesArriveWhole)
{
    constexpr int LINES = 10000;
    enable_main_file({"write_to_file", "keep_file_open"});
    {
        TEST_FRAMEWORK framework;
        auto writer = [](char who) {
            for (int i = 0; i < LINES; ++i)
                BASE_APPLICATION_FRAMEWORK::output_trace("%c %05d %s", who, i, "payload that is long enough to tear");
        };
        std::thread a(writer, 'A');
        std::thread b(writer, 'B');
        a.join();
        b.join();
    }

    const std::string payload = "payload that is long enough to tear";
    std::map<char, int> next{{'A', 0}, {'B', 0}};
    int others = 0;
    for (const std::string& line : main_lines())
    {
        int day = 0, month = 0, hour = 0, minute = 0, number = -1, rest = -1;
        unsigned long thread = 0;
        char who = 0;
        const int fields = std::sscanf(line.c_str(), "TRACE: GW-1 %2d/%2d %2d:%2d %lu %c %5d %n", &day, &month, &hour,
                                       &minute, &thread, &who, &number, &rest);
        if (fields < 7 || (who != 'A' && who != 'B'))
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
    EXPECT_EQ(others, 8);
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
