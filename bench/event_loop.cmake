# Windows and the event loop: presenting a whole launcher frame, the cost of
# an idle tick, and the ticks' regularity, on the off-screen driver.
add_executable(bench_event_loop ${CMAKE_CURRENT_LIST_DIR}/event_loop_bench.cpp)
target_link_libraries(bench_event_loop PRIVATE tarn_platform)
target_compile_options(bench_event_loop PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
