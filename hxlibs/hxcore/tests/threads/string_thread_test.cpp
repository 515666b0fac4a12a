// Strings and views that share one buffer, copied and dropped on several
// threads at once: the counts must stay exact and the text intact.
#include "hxlibs/hxcore/generic/strings/string.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using HXCORE::STRING;

TEST(StringThreads, SharedBufferCopiedAndDroppedOnFourThreads)
{
    STRING original;
    original.set("shared text", -1, HXCORE::COPY_MODE_COPY);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&original] {
            for (int i = 0; i < 20000; ++i)
            {
                STRING copy = original;
                STRING another;
                another = copy;
                const STRING::STRING_PROXY view = another.get_buffer();
                if (i % 1000 == 0)
                {
                    ASSERT_STREQ(view.as_c8(), "shared text");
                }
                // A private edit must not disturb the other threads.
                another.set_char(0, u'S');
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(original.get_string_buffer()->get_reference_count(), 1u);
    EXPECT_STREQ(original.get_buffer().as_c8(), "shared text");
}

TEST(StringThreads, ViewOutlivesTheStringOnAnotherThread)
{
    // A log message carries a view from a worker to the application
    // thread; the worker's string is gone by the time it is read.
    std::vector<STRING::STRING_PROXY> views;
    std::thread worker([&views] {
        for (int i = 0; i < 100; ++i)
            views.push_back(STRING::format("message %d", i).get_buffer());
    });
    worker.join();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(std::string(views[static_cast<size_t>(i)].as_c8()), "message " + std::to_string(i));
}
