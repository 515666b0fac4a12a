// How a test executable's run ends: a run whose every test skipped (a
// fixture missing outside CI) ends with its own code, so that CTest knows
// a skip by the exit status (SKIP_RETURN_CODE, cmake/TestDiscovery.cmake)
// and never by text in the output, which a failing test may quote.
#pragma once

#include <gtest/gtest.h>

namespace hx_testing
{
    // HX_TEST_SKIPPED_EXIT_CODE in cmake/TestDiscovery.cmake.
    constexpr int SKIPPED_EXIT_CODE = 77;

    // RUN_ALL_TESTS()'s result, or SKIPPED_EXIT_CODE where it passed and
    // every test it ran skipped.
    inline int run_verdict(int result)
    {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        if (result == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
            return SKIPPED_EXIT_CODE;
        return result;
    }
}
