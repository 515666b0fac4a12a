# Image benchmarks: blending and resizing (against ImageMagick when it is
# installed).
add_executable(bench_image_scaling ${CMAKE_CURRENT_LIST_DIR}/image_scaling_bench.cpp)
target_link_libraries(bench_image_scaling PRIVATE tarn_platform)
target_compile_options(bench_image_scaling PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})

add_executable(bench_text_rendering ${CMAKE_CURRENT_LIST_DIR}/text_rendering_bench.cpp)
target_link_libraries(bench_text_rendering PRIVATE tarn_platform)
target_compile_options(bench_text_rendering PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})

add_executable(bench_image_files ${CMAKE_CURRENT_LIST_DIR}/image_files_bench.cpp)
target_link_libraries(bench_image_files PRIVATE tarn_platform)
target_compile_options(bench_image_files PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
