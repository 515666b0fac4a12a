// The main of every test executable. Before any test runs it points HOME,
// the XDG base folders and TMPDIR into a fresh temporary folder, so no test
// touches the real home and test processes can run side by side. Death-test
// children inherit the folder of the process that made it.
#include "testing/test_support.h"
#include "testing/test_verdict.h"

#include <gtest/gtest.h>

// Sanitizer builds: tests of the allocator's failure path ask for more memory
// than exists and must see the null that the C heap gives. A pointer kept
// to a local of a returned frame (a fixture reaching into a test body's
// stack) is found only with the frames kept apart, which clang 14 does
// only when asked at run time.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:detect_stack_use_after_return=1";
}

int main(int argc, char** argv)
{
    hx_testing::set_up_temp_home();
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return hx_testing::run_verdict(RUN_ALL_TESTS());
}
