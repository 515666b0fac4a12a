// Checks that need process-wide state as it is before anything started (the
// application thread, the static log channels) run in a new copy of the test
// program: gtest's "threadsafe" death tests re-execute the program. check
// returns "" when it passes, else what went wrong, which gtest shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace hxcore_tests
{
    [[noreturn]] inline void exit_with_check(const std::function<std::string()>& check)
    {
        const std::string failure = check();
        std::fflush(stdout);
        if (!failure.empty())
            std::fputs(failure.c_str(), stderr);
        std::_Exit(failure.empty() ? 0 : 1);
    }
}

#define EXPECT_IN_FRESH_PROCESS(...) \
    EXPECT_EXIT((::hxcore_tests::exit_with_check(__VA_ARGS__)), ::testing::ExitedWithCode(0), "")
