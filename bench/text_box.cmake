# A rich text box laid out again over 1000 lines (64 KB) of text with
# mark-up: time and heap allocations per refresh.
add_executable(bench_text_box_refresh ${CMAKE_CURRENT_LIST_DIR}/text_box_refresh_bench.cpp)
target_link_libraries(bench_text_box_refresh PRIVATE tarn_gui)
target_compile_options(bench_text_box_refresh PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})

# 2,000 keystrokes into an editable multi-line box: time per keystroke and
# the undo history's memory (one copy of the text per keystroke).
add_executable(bench_text_box_typing ${CMAKE_CURRENT_LIST_DIR}/text_box_typing_bench.cpp)
target_link_libraries(bench_text_box_typing PRIVATE tarn_gui)
target_compile_options(bench_text_box_typing PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
