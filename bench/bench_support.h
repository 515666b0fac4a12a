// Timing helpers shared by the benchmarks: best-of-n wall time and running
// an outside reference tool.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_support
{
    // The best of runs wall times of body, in seconds.
    inline double best_seconds(int runs, const std::function<void()>& body)
    {
        double best = 1e30;
        for (int i = 0; i < runs; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            body();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (took.count() < best)
                best = took.count();
        }
        return best;
    }

    // Runs a shell command quietly; true when it exited 0.
    inline bool run_quietly(const std::string& command)
    {
        const std::string quiet = command + " >/dev/null 2>&1";
        return std::system(quiet.c_str()) == 0;
    }

    inline bool tool_exists(const char* path)
    {
        return access(path, X_OK) == 0;
    }

    inline std::string temp_path(const char* name)
    {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
    }
}
