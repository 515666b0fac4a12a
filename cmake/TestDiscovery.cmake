# How CTest learns the tests of a GoogleTest executable and how it knows one
# skipped. CMake's discovery gives every test the skip rule "[  SKIPPED ]
# anywhere in its output", and CTest then calls a test skipped whatever its
# exit status, and a skipped test fails nothing: a test that failed while
# printing a child's skip line (a parent shows its ...Child half's output
# when that half fails) passed CI. CTest only adds to a test's skip rules,
# so the discovery's own rule is taken out of the file it writes, and a
# skip is known by the test's exit code alone: a run whose every test
# skipped ends with HX_TEST_SKIPPED_EXIT_CODE (testing/test_verdict.h).
include(GoogleTest)

set(HX_TEST_SKIPPED_EXIT_CODE 77)
set(HX_TEST_DISCOVERY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestDiscoveryScript.cmake)

# The tests of target, one CTest test each, run from working_directory.
# A suite named ...Child holds the halves a test of its own binary runs in
# a process or on a display of their own: alone they only skip, so CTest
# does not list them.
function(hx_discover_tests target)
  cmake_parse_arguments(ARG "" "LABELS;TIMEOUT;WORKING_DIRECTORY" "" ${ARGN})
  # Read by gtest_discover_tests as it is called: the build step that lists
  # the executable's tests runs this script in place of CMake's own. Set
  # here, as every include of the GoogleTest module (FindGTest's among them)
  # sets it back.
  set(_GOOGLETEST_DISCOVER_TESTS_SCRIPT ${HX_TEST_DISCOVERY_SCRIPT})
  gtest_discover_tests(${target}
    TEST_FILTER "-*Child.*"
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} COST ${ARG_TIMEOUT}
      SKIP_RETURN_CODE ${HX_TEST_SKIPPED_EXIT_CODE})
endfunction()
