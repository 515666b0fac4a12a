# bench_anim: loading a large ".hxa" animation file, against a direct reader.
add_executable(bench_anim ${CMAKE_CURRENT_LIST_DIR}/hxa_load_bench.cpp)
target_compile_options(bench_anim PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
target_link_libraries(bench_anim PRIVATE hxanim)
