# Auto-patch engine: whole headless runs of the driver against the loopback
# patch server (parts, paced and unpaced; streams), against a plain loopback
# copy of the same bytes; the unpack against tar -xzf; peak memory.
add_executable(bench_autopatch ${CMAKE_CURRENT_LIST_DIR}/autopatch_bench.cpp)
target_link_libraries(bench_autopatch PRIVATE autopatch)
target_compile_definitions(bench_autopatch PRIVATE HX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                           AUTOPATCH_RUN_PATH="$<TARGET_FILE:autopatch_run>")
add_dependencies(bench_autopatch autopatch_run)
