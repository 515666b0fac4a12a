# Data files, folder listings and settings files: DATA_FILE against plain
# write(2) / read(2) in the same process on 100 MB, listing a 5000-entry
# folder against a bare readdir, uncached against cached settings reads.
add_executable(bench_files ${CMAKE_CURRENT_LIST_DIR}/files_bench.cpp)
target_link_libraries(bench_files PRIVATE tarn_platform)
target_compile_options(bench_files PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
