// The main of every test executable. Before any test runs it points HOME,
// the XDG base folders and TMPDIR into a fresh temporary folder, so no test
// touches the real home and test processes can run side by side. Death-test
// children inherit the folder of the process that made it.
#include "testing/test_support.h"

#include <gtest/gtest.h>

// Sanitizer builds: tests of the allocator's failure path ask for more memory
// than exists and must see the null that the C heap gives.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

int main(int argc, char** argv)
{
    hx_testing::set_up_temp_home();
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
