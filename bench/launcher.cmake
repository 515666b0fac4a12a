# The launcher's default skin: drawing its art, generating its skin.bin from
# the sources (what the build runs) and loading skin.bin (what the splash
# screen waits on), with the load's peak memory.
add_executable(bench_viredudi_skin ${CMAKE_CURRENT_LIST_DIR}/viredudi_skin_bench.cpp)
target_link_libraries(bench_viredudi_skin PRIVATE tarn_winman launcher_skin_art)
target_compile_options(bench_viredudi_skin PRIVATE ${HX_COMMON_FLAGS} ${HX_WARNING_FLAGS})
target_compile_definitions(bench_viredudi_skin PRIVATE
  VIREDUDI_SOURCES="${PROJECT_SOURCE_DIR}/launcher/data/skins/viredudi"
  FREEFONT_DIR="${HX_FREEFONT_DIR}")
