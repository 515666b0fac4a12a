// A suite that runs the Python patch server, where python3 is missing:
// skipped on a developer's machine, failed in CI, where a skip would hide
// that the whole-run checks never ran.
#include "autopatch/shared/tests/patch_server_fixture.h"

#include "testing/patch_server_required.h"

#include <gtest/gtest.h>

namespace
{
    TEST(PatchServerRequired, WithoutPythonASuiteSkipsButFailsInCi)
    {
        hx_testing::expect_skipped_without_python_but_failed_in_ci(
            "AutopatchServer.AnEmptyListCompletesInTheSameHandling");
    }
}
