// The check that a suite which runs the Python patch server skips where
// python3 is missing on a developer's machine and fails in CI (CI=true),
// where a skip would hide that its whole runs never ran. A suite's own test
// names one of its tests that needs the server.
#pragma once

#include "testing/test_support.h"
#include "testing/test_verdict.h"

#include <gtest/gtest.h>

#include <string>

namespace hx_testing
{
    // Runs test_name in a new process without python3 on PATH, with CI
    // unset, "false" and "true": only the last fails, the others end as a
    // skip (SKIPPED_EXIT_CODE, what CTest counts as skipped), and each says
    // what is missing.
    inline void expect_skipped_without_python_but_failed_in_ci(const std::string& test_name)
    {
        struct CASE
        {
            const char* ci;
            bool fails;
        };
        const CASE cases[] = {
            {nullptr, false},  // a developer's machine without python3
            {"false", false},
            {"true", true},    // CI: scripts/install-deps installs python3, so it must be there
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.ci ? c.ci : "CI unset");
            const SCOPED_ENVIRONMENT environment{{"PATH", "/nonexistent"}, {"CI", c.ci}};
            const CHILD_RESULT result = run_test_in_new_process(test_name);
            EXPECT_EQ(result.status, c.fails ? 1 : SKIPPED_EXIT_CODE) << result.output;
            EXPECT_NE(result.output.find("not installed: python3"), std::string::npos) << result.output;
        }
    }
}
