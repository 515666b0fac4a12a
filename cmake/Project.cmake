# Build rules shared by every library: warnings, floating point, sanitizers,
# and the helpers that make one static library and its tests per folder.
include_guard(GLOBAL)

set(HX_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (ASan+UBSan) or 'thread' (TSan)")
option(HX_WERROR "Treat warnings in our code as errors" OFF)
option(HX_BUILD_BENCH "Build the benchmarks in bench/" OFF)
option(HX_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)
option(HX_QUICK_TESTS "Compile test code without optimisation, with line tables only" ON)
option(HX_TEST_PCH "Parse GoogleTest once for every test executable (a precompiled header)" ON)
option(HX_LINE_TABLES "Libraries' debug information: line tables only" ON)
option(HX_STD_PCH "Parse the standard library's headers once per set of flags for the code that is not a test suite"
       ON)

# Exact floating point: the maths and image code give bit-exact results.
set(HX_COMMON_FLAGS -ffp-contract=off -fno-fast-math)
set(HX_WARNING_FLAGS -Wall -Wextra)
if(HX_WERROR)
  list(APPEND HX_WARNING_FLAGS -Werror)
endif()

if(HX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(HX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT HX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HX_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(HX_FUZZ)
  # Every library is instrumented for the fuzzer and checked by ASan and
  # UBSan while it runs; only fuzz/ links libFuzzer itself.
  if(HX_SANITIZE STREQUAL "thread")
    message(FATAL_ERROR "HX_FUZZ runs under AddressSanitizer: leave HX_SANITIZE empty or 'address'")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A coverage build (GCC): every object counts its lines, branches and
# calls (.gcda files beside the objects; scripts/coverage reads them).
# Early inlining is off so that a small function inlined into its callers
# still counts as called. Processes that end through _exit or _Exit
# (run_program, exit_app, forked test children) skip the exit handlers that
# write the counts; every executable is linked with a wrapper that writes
# them first (testing/coverage_exit.c, added by hx_coverage_link_exit below).
option(HX_COVERAGE "Coverage build (GCC --coverage; see scripts/coverage)" OFF)
if(HX_COVERAGE)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR HX_SANITIZE OR HX_FUZZ)
    message(FATAL_ERROR "HX_COVERAGE needs GCC and no sanitizer or fuzzer build")
  endif()
  add_compile_options(--coverage -fno-early-inlining)
  add_link_options(--coverage -Wl,--wrap=_exit -Wl,--wrap=_Exit)
  # The libraries compile without optimisation, as the test code does: the
  # counts are the same and the build takes about half the time.
  list(APPEND HX_COMMON_FLAGS -O0)
  # Without optimisation GCC warns of truncations that the optimiser rules
  # out (snprintf into a shorter field); the warnings stay, not as errors.
  list(REMOVE_ITEM HX_WARNING_FLAGS -Werror)
endif()

# The normal build (RelWithDebInfo) optimises as the Release build that
# scripts/run makes does, -O3 where CMake's default is -O2: GCC warns of
# some things only there (-Wrestrict on a concatenation it inlines at
# -O3), and the normal build, warnings as errors in CI, then fails on a
# warning before the Release build shows it; the code under test is also
# the code that ships. The sanitizer builds keep -O2: clang's warnings do
# not depend on it, and it is their compile time.
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" AND NOT HX_SANITIZE AND NOT HX_FUZZ AND NOT HX_COVERAGE)
  list(APPEND HX_COMMON_FLAGS -O3)
endif()

# Debug information is for stack traces and sanitizer reports, which need
# no more than line tables; the full tables cost a fifth of GCC's compile
# of the libraries and make every link read more.
set(HX_LIBRARY_DEBUG_FLAGS)
if(HX_LINE_TABLES)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(HX_LIBRARY_DEBUG_FLAGS -gline-tables-only)
  else()
    set(HX_LIBRARY_DEBUG_FLAGS -g1)
  endif()
endif()

# lld links in about a third of the time of the default linker, and a build
# links every test executable.
find_program(HX_LLD ld.lld)
if(HX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Imported targets are seen from every folder, so that the precompiled
# headers (StdPch.cmake), grouped once the whole project is read, see what
# each one brings to the compile of the targets that link it.
set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)

find_program(HX_CCACHE ccache)
if(HX_CCACHE)
  # The test executables' precompiled header is cacheable only with these:
  # no test uses __DATE__ or __TIME__, and the header comes by -include.
  set(launcher /usr/bin/env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${HX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HX_LAYER_TABLE})
hx_read_layer_table()

# Every library of the table is a target once the whole project is read: a
# name that the table keeps after the build dropped it is caught here.
function(hx_check_layer_targets)
  get_property(libraries GLOBAL PROPERTY HX_LAYERS)
  foreach(library IN LISTS libraries)
    if(NOT TARGET ${library})
      message(FATAL_ERROR "${HX_LAYER_TABLE} lists ${library}, which the build does not make")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hx_check_layer_targets)

include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)

# Coverage builds: the _exit wrapper goes into every executable of the
# project once the whole project is read.
function(hx_coverage_link_exit)
  add_library(hx_coverage_exit OBJECT ${PROJECT_SOURCE_DIR}/testing/coverage_exit.c)
  hx_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE hx_coverage_exit)
    endif()
  endforeach()
endfunction()
if(HX_COVERAGE)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hx_coverage_link_exit)
endif()

# hx_library(<library> [EXCLUDE <globs>] [PUBLIC_LIBS <libs>])
# One static library of the sources that cmake/layers.txt gives to library
# (hx_layer_sources), less what an EXCLUDE glob names (the programs among
# them), linked with what the table says it is built on. Includes are
# written from the repository root; which library may include which is
# checked by scripts/check-layers, not by include paths.
function(hx_library target)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;PUBLIC_LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "hx_library(${target}): unexpected ${ARG_UNPARSED_ARGUMENTS}; a library's sources and "
                        "what it is built on are in ${HX_LAYER_TABLE}")
  endif()
  hx_layer_built_on(${target} deps)
  hx_layer_sources(${target} sources)
  list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    file(GLOB found ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    if(NOT found)
      message(FATAL_ERROR "hx_library(${target}): EXCLUDE ${pattern} names no file")
    endif()
    list(REMOVE_ITEM sources ${found})
  endforeach()
  if(NOT sources)
    # Not written yet: an empty target that others can already link.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${deps} ${ARG_PUBLIC_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS} ${HX_LIBRARY_DEBUG_FLAGS})
  target_link_libraries(${target} PUBLIC ${deps} ${ARG_PUBLIC_LIBS})
endfunction()

# hx_tests(<name> LABELS <labels> SOURCES <files or globs> DEPS <targets> [TIMEOUT <seconds>])
# One GoogleTest executable; each test becomes its own CTest test, run in a
# fresh temporary HOME by the shared test main (testing/). TIMEOUT (default
# 300) is each test's limit: suites of whole runs need more room on a slow,
# busy machine, and start first so that they do not hold up the end.
# Test code is most of what a build compiles, and optimising it buys
# nothing: it compiles without optimisation and with line tables only
# (enough for stack traces), while the code under test keeps the build's
# own flags.
function(hx_quick_test_code target)
  if(HX_QUICK_TESTS)
    target_compile_options(${target} PRIVATE -O0 -g1)
    set_target_properties(${target} PROPERTIES HX_SAME_IN_EVERY_TYPE ON)
  endif()
endfunction()

# The test executables' precompiled header: GoogleTest, which every test
# file parses first, and which was most of its compile (not GoogleMock,
# which no test uses and whose ACTION macro would clash with HXANIM's). One
# holder program makes it with the test code's own flags, and every
# hx_tests executable reuses it; CMake's -Winvalid-pch, under -Werror, turns
# a header that a test could not use (different flags) into an error rather
# than a silent slow parse. Only this one: the rest a test file includes
# itself. GCC only: clang's header records the build folder, so the
# compiler cache could no longer match a test file compiled in another
# clone (GCC's matches), and a warm cache saves far more than the header.
# The fuzzers' coverage is for the libraries they link; in test code it
# only made the compile a third slower.
function(hx_test_code_sanitizers target)
  if(HX_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

function(hx_make_test_pch)
  if(NOT HX_TEST_PCH OR TARGET hx_test_pch)
    return()
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/hx_test_pch.cpp "int main() { return 0; }\n")
  add_executable(hx_test_pch ${PROJECT_BINARY_DIR}/hx_test_pch.cpp)
  target_precompile_headers(hx_test_pch PRIVATE <gtest/gtest.h>)
  target_compile_options(hx_test_pch PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
  hx_quick_test_code(hx_test_pch)
  hx_test_code_sanitizers(hx_test_pch)
  target_link_libraries(hx_test_pch PRIVATE GTest::gtest)
endfunction()

function(hx_tests name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(sources)
  foreach(pattern IN LISTS ARG_SOURCES)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    file(GLOB found ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    if(found)
      list(REMOVE_ITEM sources ${found})
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
  hx_quick_test_code(${name})
  hx_test_code_sanitizers(${name})
  # testing/, the first folder of the build, made the holder (or chose not to).
  if(TARGET hx_test_pch)
    target_precompile_headers(${name} REUSE_FROM hx_test_pch)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} hx_test_main GTest::gtest GTest::gmock)
  # Routine names in call stacks need the executable's symbols exported.
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(hx_thread_tests ${name})
  endif()
  # One label, the list joined with '-': the generated test script splits
  # lists, and `ctest -L` matches a regular expression, so "hxcore-threads"
  # answers to both -L hxcore and -L threads.
  string(REPLACE ";" "-" labels "${ARG_LABELS}")
  # Tests find the checkout through hx_testing::source_root(); they run
  # from the build root all the same, where a __FILE__ that ccache made
  # relative (CCACHE_BASEDIR) still holds.
  hx_discover_tests(${name} LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT} WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TestDiscovery.cmake)

# The suites labelled "threads": what the ThreadSanitizer build compiles.
add_custom_target(hx_thread_tests)

# Everything whose compile the build type changes: the libraries, programs,
# benchmarks and test helpers, not the test suites (compiled at -O0 in every
# type). GCC warns of some things at some optimisation levels only (a cut
# in a formatted copy at -O0 and -Os, not at -O3): scripts/test builds this
# in Debug too, with warnings as errors (MinSizeRel by hand: docs/testing.md).
add_custom_target(hx_all_but_tests)
# Everything the build makes by default but the benchmarks, which no test
# runs: scripts/test builds this before the tests and the benchmarks behind
# them.
add_custom_target(hx_all_but_benchmarks)

# Fills the two sets above once every folder has made its targets.
function(hx_collect_build_sets)
  hx_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(same ${target} HX_SAME_IN_EVERY_TYPE)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    get_target_property(folder ${target} SOURCE_DIR)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" AND NOT same)
      add_dependencies(hx_all_but_tests ${target})
    endif()
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|UTILITY)$" AND NOT excluded AND
       NOT folder STREQUAL "${PROJECT_SOURCE_DIR}/bench")
      add_dependencies(hx_all_but_benchmarks ${target})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hx_collect_build_sets)

# The standard library's headers, precompiled once for each set of flags.
include(${CMAKE_CURRENT_LIST_DIR}/StdPch.cmake)
