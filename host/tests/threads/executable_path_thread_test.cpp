// The program's path asked for by several threads at once, the first ask
// among them: each gets the whole path.
#include "host/files.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(HostExecutablePathThreads, FirstAskFromSeveralThreadsAtOnce)
{
    std::vector<std::string> paths(4);
    std::vector<int32_t> results(4, -1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < paths.size(); ++t)
        threads.emplace_back([t, &paths, &results] { results[t] = host::executable_path(paths[t]); });
    for (auto& thread : threads)
        thread.join();
    for (size_t t = 0; t < paths.size(); ++t)
    {
        EXPECT_EQ(results[t], 0);
        EXPECT_FALSE(paths[t].empty());
        EXPECT_EQ(paths[t], paths[0]);
    }
}
