// Reports from several threads at once reach one recorder whole.
#include "tarn_libs/platform/code/problem_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

TEST(ProblemReportThreads, ConcurrentReportsAreAllRecorded)
{
    // Made before the threads start, since the reports do not name a recorder and this one has to
    // be in place to collect them.
    PROBLEM_RECORDER recorder;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                report_problem_format("%d:%d", t, i);
        });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::string> reports = recorder.reports();
    ASSERT_EQ(reports.size(), 400u);
    // Each thread's own reports keep their order.
    for (int t = 0; t < 4; ++t)
    {
        const std::string prefix = std::to_string(t) + ":";
        int next = 0;
        for (const std::string& text : reports)
        {
            // Threads may interleave, so 2:0, 0:0, 2:1 is a valid order. Only the numbers behind
            // the same prefix must rise one by one.
            if (text.rfind(prefix, 0) == 0)
            {
                EXPECT_EQ(text, prefix + std::to_string(next));
                ++next;
            }
        }
        // Four times 100 accounts for all 400 reports, which leaves no room for a garbled one.
        EXPECT_EQ(next, 100);
    }
}
