# Writes "<library> <source>" to HX_LAYER_OUT for every source the build
# compiles into each library of HX_LAYER_TABLE (the sources under
# HX_LAYER_ROOT that the table gives it), so that the tests can compare the
# build's reading of the table with scripts/check-layers'.
#   cmake -DHX_LAYER_TABLE=... -DHX_LAYER_ROOT=... -DHX_LAYER_OUT=... -P layer_sources.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Layers.cmake)
hx_read_layer_table()
file(WRITE ${HX_LAYER_OUT} "")
get_property(libraries GLOBAL PROPERTY HX_LAYERS)
foreach(library IN LISTS libraries)
  hx_layer_sources(${library} sources)
  foreach(source IN LISTS sources)
    file(APPEND ${HX_LAYER_OUT} "${library} ${source}\n")
  endforeach()
endforeach()
