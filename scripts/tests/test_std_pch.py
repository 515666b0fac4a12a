"""The standard library's precompiled headers (cmake/StdPch.cmake) are only
an optimisation: a target takes a group's header only when it compiles with
the group's flags, those its linked targets bring included. A small project
of the same rules is configured and built with warnings as errors (so a
header the compiler refuses, -Winvalid-pch, fails the build), with a package
that brings -fopenmp as ImageMagick's does; and this build's own build.ninja
is read: every source that takes a group's header compiles with exactly the
flags and defines its holder made it with."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.abspath(os.path.join(HERE, "..", ".."))

# The project's rules, a group of libraries of enough sources for a header
# and, one source each, libraries with the group's own options that differ
# from it only by what they link or define. Whether each source takes the group's
# header is in EXPECTED.
PROJECT = r"""
cmake_minimum_required(VERSION 3.25)
project(std_pch_check CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(HX_STD_PCH ON)
include(@REPOSITORY@/cmake/StdPch.cmake)
# A small header and a small group keep it quick; <algorithm> reads both
# _OPENMP and _GLIBCXX_ASSERTIONS, so GCC refuses it where they differ.
set(HX_STD_PCH_HEADERS <algorithm>)
set(HX_STD_PCH_MIN_SOURCES 4)
set(flags -Wall -Werror)

# A package that brings OpenMP to whatever links it, as ImageMagick's
# pkg-config file does, reached through a library of ours.
add_library(pkg::omp INTERFACE IMPORTED)
set_target_properties(pkg::omp PROPERTIES INTERFACE_COMPILE_OPTIONS "-fopenmp"
                      INTERFACE_COMPILE_DEFINITIONS "PKG_OMP=1")
add_library(uses_omp INTERFACE)
target_link_libraries(uses_omp INTERFACE pkg::omp)
# The same behind a generator expression, known only once generated.
add_library(genex_omp INTERFACE)
target_compile_options(genex_omp INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-fopenmp>)

add_library(group STATIC g1.cpp g2.cpp g3.cpp)
target_compile_options(group PRIVATE ${flags})

add_library(with_package STATIC with_package.cpp)
target_compile_options(with_package PRIVATE ${flags})
target_link_libraries(with_package PRIVATE group uses_omp)

add_library(with_genex STATIC with_genex.cpp)
target_compile_options(with_genex PRIVATE ${flags})
target_link_libraries(with_genex PRIVATE group genex_omp)

add_library(own_define STATIC own_define.cpp)
target_compile_options(own_define PRIVATE ${flags})
target_compile_definitions(own_define PRIVATE _GLIBCXX_ASSERTIONS)

# The package linked only (a static library's private link) brings its
# flags to the library, not to what links the library.
add_library(links_package_privately STATIC links_privately.cpp)
target_compile_options(links_package_privately PRIVATE ${flags})
target_link_libraries(links_package_privately PRIVATE pkg::omp)
add_library(above_private_link STATIC above_private_link.cpp)
target_compile_options(above_private_link PRIVATE ${flags})
target_link_libraries(above_private_link PUBLIC links_package_privately)

# A source with flags of its own in a library of the group's flags.
add_library(own_source_flags STATIC plain_source.cpp source_flags.cpp)
target_compile_options(own_source_flags PRIVATE ${flags})
set_source_files_properties(source_flags.cpp PROPERTIES COMPILE_OPTIONS -fopenmp)

add_subdirectory(sub)
"""

SUB_PROJECT = r"""
# An imported target that only this folder sees, as a package found here.
add_library(local::omp INTERFACE IMPORTED)
set_target_properties(local::omp PROPERTIES INTERFACE_COMPILE_OPTIONS "-fopenmp")
add_library(with_local_package STATIC with_local_package.cpp)
target_compile_options(with_local_package PRIVATE ${flags})
target_link_libraries(with_local_package PRIVATE group local::omp)
# The group's flags in another folder: the group's header.
add_library(elsewhere STATIC elsewhere.cpp)
target_compile_options(elsewhere PRIVATE ${flags})
"""

# Each source, and whether it takes the group's header.
EXPECTED = {
    **{f"g{n}.cpp": True for n in range(1, 4)},
    "with_package.cpp": False,
    "with_genex.cpp": False,
    "own_define.cpp": False,
    "links_privately.cpp": False,
    "above_private_link.cpp": True,
    "plain_source.cpp": True,
    "source_flags.cpp": False,
    "sub/with_local_package.cpp": False,
    "sub/elsewhere.cpp": True,
}

SOURCE = "#include <algorithm>\nint f_{name}() {{ int a[] = {{3, 1, 2}}; std::sort(a, a + 3); return a[0]; }}\n"

PCH_INCLUDE = re.compile(r"-include (\S*/(hx_std_pch_\d+)\.dir/cmake_pch\.hxx)")


def read_ninja(path):
    """Each object's build statement in build.ninja: its output, its source,
    its FLAGS and its DEFINES."""
    objects = []
    current = None
    with open(path, encoding="utf-8") as ninja:
        for line in ninja:
            line = line.rstrip("\n")
            if line.startswith("build "):
                current = None
                head = line[len("build "):]
                output, _, rest = head.partition(": ")
                words = rest.split()
                if output.endswith(".o") and len(words) >= 2 and words[0].startswith("CXX_COMPILER"):
                    current = {"output": output, "source": words[1], "FLAGS": "", "DEFINES": ""}
                    objects.append(current)
            elif current is not None and line.startswith("  "):
                name, _, value = line.strip().partition(" = ")
                if name in ("FLAGS", "DEFINES"):
                    current[name] = value
            else:
                current = None
    return objects


def group_of(statement):
    found = PCH_INCLUDE.search(statement["FLAGS"])
    return found.group(2) if found else None


def differing_from_holders(objects):
    """The objects that take a group's header with other flags or defines
    than the group's holder compiled its own source with."""
    holders = {}
    for statement in objects:
        group = group_of(statement)
        if group and f"/{group}.dir/" in "/" + statement["output"]:
            holders[group] = statement
    faults = []
    for statement in objects:
        group = group_of(statement)
        if not group:
            continue
        holder = holders.get(group)
        if holder is None:
            faults.append(f"{statement['output']}: no holder {group}")
            continue
        if statement["FLAGS"] != holder["FLAGS"]:
            faults.append(f"{statement['output']}: flags {statement['FLAGS']!r}, {group}'s {holder['FLAGS']!r}")
        if sorted(shlex.split(statement["DEFINES"])) != sorted(shlex.split(holder["DEFINES"])):
            faults.append(f"{statement['output']}: defines {statement['DEFINES']!r}, "
                          f"{group}'s {holder['DEFINES']!r}")
    return faults, holders


def tools():
    cmake = os.environ.get("HX_CMAKE") or shutil.which("cmake")
    ninja = os.environ.get("HX_NINJA") or shutil.which("ninja")
    return cmake, ninja


class StdPch(unittest.TestCase):
    def require(self, *found):
        if all(found):
            return
        if os.environ.get("CI") == "true":
            self.fail("not installed: cmake or ninja (scripts/install-deps installs them)")
        self.skipTest("no cmake or ninja")

    def test_a_package_that_brings_flags_keeps_its_target_from_the_groups_header(self):
        cmake, ninja = tools()
        self.require(cmake, ninja)
        with tempfile.TemporaryDirectory() as scratch:
            tree = os.path.join(scratch, "tree")
            build = os.path.join(scratch, "build")
            os.makedirs(os.path.join(tree, "sub"))
            with open(os.path.join(tree, "CMakeLists.txt"), "w", encoding="utf-8") as out:
                out.write(PROJECT.replace("@REPOSITORY@", REPOSITORY))
            with open(os.path.join(tree, "sub", "CMakeLists.txt"), "w", encoding="utf-8") as out:
                out.write(SUB_PROJECT)
            for source in EXPECTED:
                name = re.sub(r"\W", "_", source)
                with open(os.path.join(tree, source), "w", encoding="utf-8") as out:
                    out.write(SOURCE.format(name=name))
            command = [cmake, "-S", tree, "-B", build, "-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={ninja}"]
            if os.environ.get("HX_CXX"):
                command.append(f"-DCMAKE_CXX_COMPILER={os.environ['HX_CXX']}")
            configured = subprocess.run(command, capture_output=True, text=True)
            self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)

            objects = read_ninja(os.path.join(build, "build.ninja"))
            faults, holders = differing_from_holders(objects)
            self.assertEqual(faults, [])
            self.assertEqual(len(holders), 1, "one group: the libraries of the same flags")
            taken = {}
            for statement in objects:
                source = os.path.relpath(statement["source"], tree)
                if source in EXPECTED:
                    taken[source] = group_of(statement) is not None
            self.assertEqual(taken, EXPECTED)

            # Warnings as errors: a header the compiler refuses fails here.
            built = subprocess.run([cmake, "--build", build, "-j", "2"], capture_output=True, text=True)
            self.assertEqual(built.returncode, 0, built.stdout + built.stderr)

    def test_every_source_of_this_build_that_takes_a_groups_header_has_its_flags(self):
        build = os.environ.get("HX_BUILD_DIR")
        ninja_file = os.path.join(build, "build.ninja") if build else ""
        if not os.path.isfile(ninja_file):
            self.skipTest("not a Ninja build")
        objects = read_ninja(ninja_file)
        faults, holders = differing_from_holders(objects)
        self.assertEqual(faults, [])
        if os.environ.get("HX_STD_PCH") == "1":
            # The libraries' group at least: the header's gain is kept.
            self.assertGreaterEqual(len(holders), 1)
            self.assertGreater(sum(1 for statement in objects if group_of(statement)), 100)


if __name__ == "__main__":
    unittest.main()
