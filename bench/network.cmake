# Network manager: framed message throughput between two managers on
# loopback, against a plain loopback copy of the same bytes.
add_executable(bench_network ${CMAKE_CURRENT_LIST_DIR}/network_bench.cpp)
target_link_libraries(bench_network PRIVATE tarn_network benchmark::benchmark)
