// A suite that runs the Python patch server, where python3 is missing:
// skipped on a developer's machine, failed in CI, where a skip would hide
// that the whole-run checks never ran.
#include "autopatch/shared/tests/patch_server_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
    // An environment variable set (or unset) for the life of the object.
    class SET_VARIABLE
    {
    public:
        SET_VARIABLE(const char* name, const char* value) : name(name)
        {
            if (const char* old = std::getenv(name))
                saved = old;
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        ~SET_VARIABLE()
        {
            if (saved)
                setenv(name, saved->c_str(), 1);
            else
                unsetenv(name);
        }
        SET_VARIABLE(const SET_VARIABLE&) = delete;
        SET_VARIABLE& operator=(const SET_VARIABLE&) = delete;

    private:
        const char* name;
        std::optional<std::string> saved;
    };

    TEST(PatchServerRequired, WithoutPythonASuiteSkipsButFailsInCi)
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
            SET_VARIABLE path("PATH", "/nonexistent");
            SET_VARIABLE ci("CI", c.ci);
            const hx_testing::CHILD_RESULT result =
                hx_testing::run_test_in_new_process("AutopatchServer.AnEmptyListCompletesInTheSameHandling");
            EXPECT_EQ(result.status != 0, c.fails) << result.output;
            EXPECT_NE(result.output.find("not installed: python3"), std::string::npos) << result.output;
        }
    }
}
