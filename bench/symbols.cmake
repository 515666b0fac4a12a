# Interning and looking up symbols in the fixed 15393-bucket table.
add_executable(bench_symbols ${CMAKE_CURRENT_LIST_DIR}/symbols_bench.cpp)
target_link_libraries(bench_symbols PRIVATE hxcore benchmark::benchmark)
