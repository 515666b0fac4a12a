// Where this machine cannot make a fixture a hostile case needs (chattr +i
// refused, as in a container without the right to it; no tmpfs can be
// mounted), the case is passed over on a developer's machine but fails in
// CI (CI=true), where every such fixture can be made: rows passed over
// there let the checks they carry pass unrun. A stand-in for the tool,
// first on PATH, refuses the fixture.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "testing/test_support.h"
#include "testing/test_verdict.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{
    TEST(FixtureRequired, AFixtureThatCannotBeMadeIsPassedOverButFailsInCi)
    {
        HX_REQUIRE_TOOLS("python3", "chattr", "unshare");
        const struct
        {
            const char* test;
            const char* tool;  // refused by its stand-in
            const char* said;
            // Outside CI: the test's end, a pass with a row passed over or
            // a skip (CTest's verdict by the exit code).
            int passed_over;
        } cases[] = {
            // One row passed over after another.
            {"InstallationFolders.NothingIsFetchedThatCannotBePutInPlaceAndRecorded", "chattr",
             "held_client: chattr +i is refused here", 0},
            // The whole test.
            {"DownloadsFolderInTheWay.WhereItCannotBeDeletedTheRunEndsWithTheExtractingError", "unshare",
             "no tmpfs can be mounted here", hx_testing::SKIPPED_EXIT_CODE},
        };
        const char* path = std::getenv("PATH");
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.test);
            const std::string stand_ins = hx_testing::make_temp_dir("refusing");
            const std::string stand_in = stand_ins + "/" + c.tool;
            hx_testing::write_file(stand_in, "#!/bin/sh\nexit 1\n");
            ASSERT_EQ(chmod(stand_in.c_str(), 0755), 0);
            const std::string refusing_path = stand_ins + ":" + (path ? path : "/usr/bin:/bin");
            for (const char* ci : {static_cast<const char*>(nullptr), "true"})
            {
                SCOPED_TRACE(ci ? ci : "CI unset");
                const hx_testing::SCOPED_ENVIRONMENT environment{{"PATH", refusing_path.c_str()}, {"CI", ci}};
                const hx_testing::CHILD_RESULT result = hx_testing::run_test_in_new_process(c.test);
                const bool in_ci = ci && std::string(ci) == "true";
                EXPECT_EQ(result.status, in_ci ? 1 : c.passed_over) << result.output;
                EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
                EXPECT_EQ(result.output.find("in CI it must be") != std::string::npos, in_ci) << result.output;
            }
        }
    }
}
