"""CTest's verdict on a test comes from the test's result: a test that fails
is a failure whatever its output quotes ("[  SKIPPED ]" from a child whose
output a failing parent prints), and a skip is known by the run's exit code.
A small project of GoogleTest cases is discovered by the project's own rules
(cmake/TestDiscovery.cmake) with the tests' own verdict (testing/
test_verdict.h), built, and run under CTest."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.abspath(os.path.join(HERE, "..", ".."))

PROJECT = r"""
cmake_minimum_required(VERSION 3.25)
project(skip_verdict CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
find_package(GTest REQUIRED)
enable_testing()
include(@REPOSITORY@/cmake/TestDiscovery.cmake)
add_executable(verdict verdict_test.cpp)
target_include_directories(verdict PRIVATE @REPOSITORY@)
target_link_libraries(verdict PRIVATE GTest::gtest)
hx_discover_tests(verdict LABELS verdict TIMEOUT 60 WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
"""

# Each test, and CTest's verdict on it: why, in its comment.
SOURCE = r"""
#include "testing/test_verdict.h"

#include <cstdio>
#include <cstdlib>

// Passes.
TEST(Verdict, Passes) {}
// A fixture that cannot be made outside CI.
TEST(Verdict, Skips) { GTEST_SKIP() << "no fixture here"; }
// A parent that prints its child's output as it fails.
TEST(Verdict, FailsQuotingASkip)
{
    std::printf("[  SKIPPED ] VerdictChild.Half (0 ms)\n");
    ADD_FAILURE() << "the child failed";
}
// A failure, then a skip: still a failure.
TEST(Verdict, FailsThenSkips)
{
    ADD_FAILURE() << "failed first";
    GTEST_SKIP() << "then skipped";
}
// A crash after a skip line.
TEST(Verdict, CrashesAfterASkipLine)
{
    std::printf("[  SKIPPED ] VerdictChild.Half (0 ms)\n");
    std::fflush(stdout);
    std::abort();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return hx_testing::run_verdict(RUN_ALL_TESTS());
}
"""

EXPECTED = {
    "Verdict.Passes": "Passed",
    "Verdict.Skips": "Skipped",
    "Verdict.FailsQuotingASkip": "Failed",
    "Verdict.FailsThenSkips": "Failed",
    "Verdict.CrashesAfterASkipLine": "Failed",
}


def tools():
    cmake = os.environ.get("HX_CMAKE") or shutil.which("cmake")
    ninja = os.environ.get("HX_NINJA") or shutil.which("ninja")
    ctest = os.path.join(os.path.dirname(cmake), "ctest") if cmake else None
    return cmake, ninja, ctest


class SkipVerdict(unittest.TestCase):
    def require(self, *found):
        if all(found):
            return
        if os.environ.get("CI") == "true":
            self.fail("not installed: cmake, ctest or ninja (scripts/install-deps installs them)")
        self.skipTest("no cmake, ctest or ninja")

    def test_ctest_takes_each_tests_verdict_from_its_result(self):
        cmake, ninja, ctest = tools()
        self.require(cmake, ninja, ctest and os.path.exists(ctest))
        with tempfile.TemporaryDirectory() as scratch:
            tree = os.path.join(scratch, "tree")
            build = os.path.join(scratch, "build")
            os.makedirs(tree)
            with open(os.path.join(tree, "CMakeLists.txt"), "w", encoding="utf-8") as out:
                out.write(PROJECT.replace("@REPOSITORY@", REPOSITORY))
            with open(os.path.join(tree, "verdict_test.cpp"), "w", encoding="utf-8") as out:
                out.write(SOURCE)
            command = [cmake, "-S", tree, "-B", build, "-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={ninja}"]
            if os.environ.get("HX_CXX"):
                command.append(f"-DCMAKE_CXX_COMPILER={os.environ['HX_CXX']}")
            for step in (command, [cmake, "--build", build]):
                done = subprocess.run(step, capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

            # CTest's own environment would make the tests' CI rule apply to
            # nothing here; the verdicts do not depend on it.
            ran = subprocess.run([ctest, "--test-dir", build], capture_output=True, text=True)
            # "Passed", "***Skipped", "***Failed", "Subprocess aborted***Exception".
            verdicts = {name: re.sub(r"^Exception$", "Failed", verdict) for name, verdict in
                        re.findall(r"Test +#\d+: (\S+) [ .]*[^*]*?\**(Passed|Skipped|Failed|Exception)", ran.stdout)}
            self.assertEqual(verdicts, EXPECTED, ran.stdout)
            self.assertNotEqual(ran.returncode, 0, "CTest passed a run with failed tests:\n" + ran.stdout)

            # The whole executable, a skip beside a pass: a pass, not a skip.
            both = subprocess.run([os.path.join(build, "verdict"), "--gtest_filter=Verdict.Passes:Verdict.Skips"],
                                  capture_output=True, text=True)
            self.assertEqual(both.returncode, 0, both.stdout)


if __name__ == "__main__":
    unittest.main()
