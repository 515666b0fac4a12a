# The launcher's default skin: drawing its art, generating its skin.bin from
# the sources (what the build runs) and loading skin.bin (what the splash
# screen waits on), with the load's peak memory.
add_executable(bench_viredudi_skin ${CMAKE_CURRENT_LIST_DIR}/viredudi_skin_bench.cpp)
target_link_libraries(bench_viredudi_skin PRIVATE tarn_skin_store launcher_skin_art)
target_compile_options(bench_viredudi_skin PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
target_compile_definitions(bench_viredudi_skin PRIVATE
  VIREDUDI_SOURCES="${PROJECT_SOURCE_DIR}/launcher/data/skins/viredudi"
  FREEFONT_DIR="${HX_FREEFONT_DIR}")

# The launcher as a whole program: start to its first splash frame against a
# minimal program on the same platform entry and a bare window on the media
# library (timed by a preloaded probe that ends each at its first presented
# frame), the idle main window's
# CPU, and a download through the launcher against the engine's driver
# alone (time and resident memory), all against the loopback patch server.
add_library(bench_first_frame_probe MODULE ${CMAKE_CURRENT_LIST_DIR}/first_frame_probe.cpp)
target_compile_options(bench_first_frame_probe PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
target_link_libraries(bench_first_frame_probe PRIVATE ${CMAKE_DL_LIBS})
add_executable(bench_minimal_window ${CMAKE_CURRENT_LIST_DIR}/minimal_window_program.cpp)
target_compile_options(bench_minimal_window PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
target_include_directories(bench_minimal_window PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_minimal_window PRIVATE tarn_platform_main)
# The second reference: a bare window on the media library alone.
find_package(SDL2 REQUIRED)
add_executable(bench_bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window_program.cpp)
target_compile_options(bench_bare_window PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
target_link_libraries(bench_bare_window PRIVATE SDL2::SDL2)
# scripts/bench runs every executable named bench_*: the probe and the
# reference programs are helpers of bench_launcher, named otherwise.
set_target_properties(bench_first_frame_probe PROPERTIES OUTPUT_NAME first_frame_probe PREFIX "")
set_target_properties(bench_minimal_window PROPERTIES OUTPUT_NAME minimal_window_program)
set_target_properties(bench_bare_window PROPERTIES OUTPUT_NAME bare_window_program)
add_executable(bench_launcher ${CMAKE_CURRENT_LIST_DIR}/launcher_run_bench.cpp)
target_compile_options(bench_launcher PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
target_include_directories(bench_launcher PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_launcher PRIVATE HX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  LAUNCHER_PATH="$<TARGET_FILE:launcher>" LAUNCHER_DATA_PATH="${LAUNCHER_DATA_DIR}"
  AUTOPATCH_RUN_PATH="$<TARGET_FILE:autopatch_run>" MINIMAL_WINDOW_PATH="$<TARGET_FILE:bench_minimal_window>"
  FIRST_FRAME_PROBE_PATH="$<TARGET_FILE:bench_first_frame_probe>" BARE_WINDOW_PATH="$<TARGET_FILE:bench_bare_window>")
add_dependencies(bench_launcher launcher launcher_data autopatch_run bench_minimal_window bench_bare_window
  bench_first_frame_probe)

# The download page's full repaint against a memcpy of its pixels, and a
# progress-bar-only repaint against the full one.
add_executable(bench_download_page ${CMAKE_CURRENT_LIST_DIR}/download_page_bench.cpp)
target_compile_options(bench_download_page PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
target_include_directories(bench_download_page PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_download_page PRIVATE launcher_hooks hx_test_main benchmark::benchmark)
target_compile_definitions(bench_download_page PRIVATE LAUNCHER_DATA_PATH="${LAUNCHER_DATA_DIR}")
add_dependencies(bench_download_page launcher launcher_data)
