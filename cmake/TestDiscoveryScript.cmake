# Lists a test executable's tests for CTest (run after it is built, with
# gtest_discover_tests' variables): CMake's own discovery writes the file,
# then the skip rule by output it gives every test is taken out again
# (cmake/TestDiscovery.cmake says why).
include("${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake")
file(READ "${CTEST_FILE}" tests)
string(REPLACE [=[ SKIP_REGULAR_EXPRESSION [==[\[  SKIPPED \]]==]]=] "" tests "${tests}")
# Another CMake may word the rule otherwise: the build stops rather than let
# a failure pass as a skip.
if(tests MATCHES "SKIP_REGULAR_EXPRESSION")
  message(FATAL_ERROR "${CTEST_FILE}: the discovery's skip rule by output is worded in a way this script does not know")
endif()
file(WRITE "${CTEST_FILE}" "${tests}")
