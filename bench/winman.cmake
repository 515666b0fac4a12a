# The window manager: collecting dirty rectangles at their worst (a full
# list of separate ones, then merges that cascade through all of them).
add_executable(bench_winman_regions ${CMAKE_CURRENT_LIST_DIR}/winman_regions_bench.cpp)
target_link_libraries(bench_winman_regions PRIVATE tarn_winman)
target_compile_options(bench_winman_regions PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
