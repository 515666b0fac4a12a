# Core text layer and strings: searches and hashing over 1 MB, log-line
# assembly with the builder, copying shared strings.
add_executable(bench_text ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp)
target_link_libraries(bench_text PRIVATE hxcore benchmark::benchmark)
