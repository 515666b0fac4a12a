# bench_archives: unpacking a 100 MB ".tar.gz" as the engine does (inflated
# and unpacked on two threads into a staging folder) against GNU tar -xzf
# and bsdtar (libarchive-tools, when installed) of the same archive.
add_executable(bench_archives ${CMAKE_CURRENT_LIST_DIR}/archives_bench.cpp)
target_compile_options(bench_archives PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
target_link_libraries(bench_archives PRIVATE autopatch tarn_misc)
