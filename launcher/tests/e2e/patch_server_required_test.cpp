// A suite that runs the Python patch server, where python3 is missing:
// skipped on a developer's machine, failed in CI, where a skip would hide
// that the launcher's whole runs never ran.
#include "testing/patch_server_required.h"

#include <gtest/gtest.h>

namespace
{
    TEST(PatchServerRequired, WithoutPythonASuiteSkipsButFailsInCi)
    {
        hx_testing::expect_skipped_without_python_but_failed_in_ci(
            "LauncherEndToEnd.UpToDateClientStartsFromTheSplash");
    }
}
