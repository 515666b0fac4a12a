// Log lines from two threads at once: every line arrives whole, and a
// framework destroyed while another thread logs is never written to after
// its stream and lock are gone (run under TSan by the thread suites).
#include "tarn_libs/modules/tests/frameworks/framework_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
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

    const std::regex line_form(R"(TRACE: GW-1 \d\d/\d\d \d\d:\d\d \d+ ([AB]) (\d{5}) payload that is long enough to tear)");
    std::map<char, int> next{{'A', 0}, {'B', 0}};
    int others = 0;
    for (const std::string& line : main_lines())
    {
        std::smatch match;
        if (!std::regex_match(line, match, line_form))
        {
            ++others;  // the memory report and the shut-down line
            ASSERT_EQ(line.rfind("TRACE: GW-1 ", 0), 0u) << "torn: " << line;
            continue;
        }
        const char who = match[1].str()[0];
        ASSERT_EQ(std::stoi(match[2].str()), next[who]) << line;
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
                BASE_APPLICATION_FRAMEWORK::output_error("f", 1, "late %d", i);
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
