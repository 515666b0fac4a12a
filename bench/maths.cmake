# bench_maths: fixed-point, matrix and quaternion timings against references.
add_executable(bench_maths ${CMAKE_CURRENT_LIST_DIR}/maths_bench.cpp)
target_compile_options(bench_maths PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
target_link_libraries(bench_maths PRIVATE hxmath benchmark::benchmark)
