# Auto-patch engine: whole headless runs of the driver against the loopback
# patch server (stream and parts, at the 15 ms tick and unpaced) on a mixed
# archive, against curl over loopback + bsdtar on the same archive; peak
# memory; cold start with nothing to do.
add_executable(bench_autopatch ${CMAKE_CURRENT_LIST_DIR}/autopatch_bench.cpp)
target_compile_options(bench_autopatch PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
target_include_directories(bench_autopatch PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_autopatch PRIVATE HX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                           AUTOPATCH_RUN_PATH="$<TARGET_FILE:autopatch_run>")
add_dependencies(bench_autopatch autopatch_run)
