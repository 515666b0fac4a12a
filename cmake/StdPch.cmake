# The standard library's headers, precompiled once for each set of flags
# that enough sources share: the libraries, the benchmarks, the fuzz
# targets (the test suites have GoogleTest's, which brings most of them).
# Parsing them was about half of a library source's compile at -O3, more at
# -O0 (the Debug build), with GCC and clang alike. The standard library's
# only: a header of ours in it would take its warnings out of each source's
# compile, and make an edit of it a rebuild of everything.
#
# It is only ever an optimisation: a target takes a group's header only
# when every flag it compiles with is the group's, its own and those its
# linked targets bring (transitively, imported targets included: a package's
# -fopenmp or its defines). A target whose flags cannot all be known here
# (a generator expression, a target that only its own folder sees) takes
# none, and so does a source with flags of its own. So no package a user
# installs can make the compiler refuse a header, which under -Winvalid-pch
# and -Werror fails the build. A source that forgets to include one of these
# still compiles with it; -DHX_STD_PCH=OFF shows that. clang's header
# records its build folder, so with clang these targets, as the test suites
# already, no longer share the compiler cache across clones.
#
# Read by cmake/Project.cmake, and alone by the build's own test of it
# (scripts/tests/test_std_pch.py), which sets HX_STD_PCH itself.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)

set(HX_STD_PCH_HEADERS <algorithm> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio> <cstdlib>
    <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
    <string_view> <thread> <vector>)
# The target settings that give a compile flag of their own.
set(HX_STD_PCH_SETTINGS CXX_STANDARD CXX_STANDARD_REQUIRED CXX_EXTENSIONS POSITION_INDEPENDENT_CODE)
# A group of fewer sources than this spends more on its header than it saves.
set(HX_STD_PCH_MIN_SOURCES 12)

# Every target of folder and below that compiles C++ of its own and takes no
# other precompiled header, as "<kind>|<target>" (kind: exe or lib,
# position-independent in different ways, -fPIE or -fPIC).
function(hx_std_pch_candidates folder out)
  hx_targets_below(${folder} targets)
  set(found)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(kind exe)
    elseif(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$")
      set(kind lib)
    else()
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(own OR reused)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(sources)
      list(APPEND found "${kind}|${target}")
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A property's value, empty when it is not set.
function(hx_std_pch_property target property out)
  get_target_property(value ${target} ${property})
  if(value STREQUAL "value-NOTFOUND")
    set(value "")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Whether the value of the variable named var reads the same for every
# target that compiles with it: it holds no generator expression but a
# program's path ($<TARGET_FILE:name>, the benchmarks' and tests' defines),
# which no target's own settings change. Members of a group hold the same
# text, so they then compile with the same flags.
function(hx_std_pch_evaluated_alike var out)
  string(REGEX REPLACE "\\$<TARGET_FILE:[A-Za-z0-9_.+-]+>" "" rest "${${var}}")
  if(rest MATCHES "\\$<")
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# What the targets that target links bring to its compile, as CMake gathers
# it: each linked target's INTERFACE_COMPILE_OPTIONS, _DEFINITIONS and
# _FEATURES, then those of what it links in turn (INTERFACE_LINK_LIBRARIES),
# depth first. Sets <out>_options, <out>_definitions and <out>_features, and
# <out>_known to FALSE where some of it cannot be read from here: a
# generator expression (evaluated only when the build is generated), or a
# name with "::", which is a target, that this folder does not see (an
# imported target of another folder's own). What is linked only
# ($<LINK_ONLY:...>, a static library's private links) brings nothing to a
# compile; a name that is no target is a library file or a linker flag.
function(hx_std_pch_inherited target out)
  hx_std_pch_property(${target} LINK_LIBRARIES stack)
  set(seen)
  set(options)
  set(definitions)
  set(features)
  set(known TRUE)
  list(LENGTH stack left)
  while(left GREATER 0 AND known)
    list(POP_FRONT stack item)
    list(LENGTH stack left)
    # The marks around names linked from another folder's call.
    if(item MATCHES "^::@" OR item MATCHES "^\\$<LINK_ONLY:[^$<>]*>$")
      continue()
    endif()
    # A link feature's list: its targets bring what they would alone.
    if(item MATCHES "^\\$<LINK_(LIBRARY|GROUP):[A-Za-z0-9_]+,([^$<>]*)>$")
      string(REPLACE "," ";" listed "${CMAKE_MATCH_2}")
      list(PREPEND stack ${listed})
      list(LENGTH stack left)
      continue()
    endif()
    if(item MATCHES "\\$<")
      set(known FALSE)
    elseif(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        set(item ${aliased})
      endif()
      if(item IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${item})
      foreach(part options definitions features)
        string(TOUPPER ${part} property)
        hx_std_pch_property(${item} INTERFACE_COMPILE_${property} values)
        hx_std_pch_evaluated_alike(values alike)
        if(NOT alike)
          set(known FALSE)
        endif()
        list(APPEND ${part} ${values})
      endforeach()
      hx_std_pch_property(${item} INTERFACE_LINK_LIBRARIES more)
      list(PREPEND stack ${more})
      list(LENGTH stack left)
    elseif(item MATCHES "::")
      set(known FALSE)
    endif()
  endwhile()
  foreach(part options definitions features known)
    set(${out}_${part} "${${part}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Sources of target with compile flags of their own take no shared header.
function(hx_std_pch_skip_own_flags target)
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS)
      get_source_file_property(value ${source} DIRECTORY ${folder} ${property})
      if(value AND NOT value STREQUAL "NOTFOUND")
        set_source_files_properties(${source} DIRECTORY ${folder} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

# Groups the candidates by kind and every flag they compile with, and gives
# each group of enough sources a holder that makes the header with those
# flags. HX_STD_PCH_REPORT lists the groups as the project is configured.
function(hx_std_pch)
  if(NOT HX_STD_PCH)
    return()
  endif()
  hx_std_pch_candidates(${CMAKE_SOURCE_DIR} candidates)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  set(top_flags "${CMAKE_CXX_FLAGS}|${CMAKE_CXX_FLAGS_${type}}")
  set(keys)
  foreach(entry IN LISTS candidates)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 kind)
    list(GET entry 1 target)
    # The folder's own CMAKE_CXX_FLAGS would differ from the holder's, made
    # here.
    get_target_property(folder ${target} SOURCE_DIR)
    get_directory_property(cxx_flags DIRECTORY ${folder} DEFINITION CMAKE_CXX_FLAGS)
    get_directory_property(type_flags DIRECTORY ${folder} DEFINITION CMAKE_CXX_FLAGS_${type})
    hx_std_pch_inherited(${target} inherited)
    set(known ${inherited_known})
    if(NOT "${cxx_flags}|${type_flags}" STREQUAL top_flags)
      set(known FALSE)
    endif()
    set(flags "${kind}")
    foreach(part options definitions features)
      string(TOUPPER ${part} property)
      hx_std_pch_property(${target} COMPILE_${property} own)
      hx_std_pch_evaluated_alike(own alike)
      if(NOT alike)
        set(known FALSE)
      endif()
      set(${part} ${own} ${inherited_${part}})
      list(REMOVE_DUPLICATES ${part})
      string(APPEND flags "|${${part}}")
    endforeach()
    foreach(property IN LISTS HX_STD_PCH_SETTINGS)
      hx_std_pch_property(${target} ${property} ${property})
      string(APPEND flags "|${${property}}")
    endforeach()
    if(NOT known)
      if(HX_STD_PCH_REPORT)
        message(STATUS "std pch: ${target} takes no shared header (not all its flags can be read before the build is generated)")
      endif()
      continue()
    endif()
    hx_std_pch_skip_own_flags(${target})
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    string(SHA1 key "${flags}")
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
      set(kind_${key} ${kind})
      foreach(part options definitions features ${HX_STD_PCH_SETTINGS})
        set(${part}_${key} "${${part}}")
      endforeach()
      set(count_${key} 0)
      set(targets_${key})
    endif()
    math(EXPR count_${key} "${count_${key}} + ${count}")
    list(APPEND targets_${key} ${target})
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/hx_std_pch.cpp "int main() { return 0; }\n")
  set(number 0)
  foreach(key IN LISTS keys)
    if(count_${key} LESS HX_STD_PCH_MIN_SOURCES)
      if(HX_STD_PCH_REPORT)
        message(STATUS "std pch: no header for ${count_${key}} sources: ${targets_${key}}")
      endif()
      continue()
    endif()
    math(EXPR number "${number} + 1")
    set(holder hx_std_pch_${number})
    if(HX_STD_PCH_REPORT)
      message(STATUS "std pch: ${holder} for ${count_${key}} sources: ${targets_${key}}")
    endif()
    if(kind_${key} STREQUAL "exe")
      add_executable(${holder} EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/hx_std_pch.cpp)
    else()
      add_library(${holder} OBJECT EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/hx_std_pch.cpp)
    endif()
    set_target_properties(${holder} PROPERTIES COMPILE_OPTIONS "${options_${key}}"
                          COMPILE_DEFINITIONS "${definitions_${key}}" COMPILE_FEATURES "${features_${key}}")
    foreach(property IN LISTS HX_STD_PCH_SETTINGS)
      set_target_properties(${holder} PROPERTIES ${property} "${${property}_${key}}")
    endforeach()
    target_precompile_headers(${holder} PRIVATE ${HX_STD_PCH_HEADERS})
    foreach(target IN LISTS targets_${key})
      target_precompile_headers(${target} REUSE_FROM ${holder})
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hx_std_pch)
