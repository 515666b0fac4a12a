# Image benchmarks: blending and resizing (against ImageMagick's library,
# in process, when libmagickwand-dev is installed; the comparison is
# skipped otherwise).
add_executable(bench_image_scaling ${CMAKE_CURRENT_LIST_DIR}/image_scaling_bench.cpp)
target_link_libraries(bench_image_scaling PRIVATE tarn_platform)
target_compile_options(bench_image_scaling PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(HX_BENCH_MAGICKWAND QUIET IMPORTED_TARGET MagickWand)
endif()
if(HX_BENCH_MAGICKWAND_FOUND)
  target_link_libraries(bench_image_scaling PRIVATE PkgConfig::HX_BENCH_MAGICKWAND)
  target_compile_definitions(bench_image_scaling PRIVATE HX_BENCH_WITH_MAGICKWAND)
endif()

add_executable(bench_text_rendering ${CMAKE_CURRENT_LIST_DIR}/text_rendering_bench.cpp)
target_link_libraries(bench_text_rendering PRIVATE tarn_platform)
target_compile_options(bench_text_rendering PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})

add_executable(bench_image_files ${CMAKE_CURRENT_LIST_DIR}/image_files_bench.cpp)
target_link_libraries(bench_image_files PRIVATE tarn_platform)
target_compile_options(bench_image_files PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
