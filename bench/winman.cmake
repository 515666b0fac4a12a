# Window manager: drawing skin image boxes with and without the composed
# result that the launcher keeps per box and size.
add_executable(bench_image_box ${CMAKE_CURRENT_LIST_DIR}/image_box_bench.cpp)
target_link_libraries(bench_image_box PRIVATE tarn_winman)
target_compile_options(bench_image_box PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
