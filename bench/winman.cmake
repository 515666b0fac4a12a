# Window manager: drawing skin image boxes with and without the composed
# result that the launcher keeps per box and size.
add_executable(bench_image_box ${CMAKE_CURRENT_LIST_DIR}/image_box_bench.cpp)
target_link_libraries(bench_image_box PRIVATE tarn_skin_store)
target_compile_options(bench_image_box PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})

# Collecting dirty rectangles at their worst (a full list of separate ones,
# then merges that cascade through all of them).
add_executable(bench_winman_regions ${CMAKE_CURRENT_LIST_DIR}/winman_regions_bench.cpp)
target_link_libraries(bench_winman_regions PRIVATE tarn_winman_core)
target_compile_options(bench_winman_regions PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})

# Loading a skin of 300 images from skin.bin against building it from its
# source folders.
add_executable(bench_skin_store ${CMAKE_CURRENT_LIST_DIR}/skin_store_bench.cpp)
target_link_libraries(bench_skin_store PRIVATE tarn_skin_store)
target_compile_options(bench_skin_store PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})

# One quiet pass of the window manager over 200 controls: time and heap
# allocations per pass; then over a grid of 100 rows against 10,000.
add_executable(bench_winman_pass ${CMAKE_CURRENT_LIST_DIR}/winman_pass_bench.cpp)
target_link_libraries(bench_winman_pass PRIVATE tarn_winman_controls)
target_compile_options(bench_winman_pass PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})

# A progress bar moved through 10,000 positions with immediate redraws: the
# redraws it makes (at most its length) against drawing every position.
add_executable(bench_progress_bar ${CMAKE_CURRENT_LIST_DIR}/progress_bar_bench.cpp)
target_link_libraries(bench_progress_bar PRIVATE tarn_winman_controls)
target_compile_options(bench_progress_bar PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})

# Redrawing a 400 x 300 dialog at level 128 (two copies and one blend more
# per redraw) against the same dialog drawn straight at level 255.
add_executable(bench_dialog_redraw ${CMAKE_CURRENT_LIST_DIR}/dialog_redraw_bench.cpp)
target_link_libraries(bench_dialog_redraw PRIVATE tarn_winman_controls)
target_compile_options(bench_dialog_redraw PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
