# The FM operators as they stood before their passes were scheduled when compiled, taken from git
# and compiled into their own namespace, so that the FM benchmark times the old code beside the
# new in one run. Without git history the benchmark times the new code alone.
set(fm_before_commit f9b5e7f227c999b5cdf59e00f89bb2941652d2b0)
include(${CMAKE_CURRENT_LIST_DIR}/old_source_tree.cmake)
unpack_old_source_tree(${fm_before_commit} fm_before_root engine)
if(EXISTS ${fm_before_root}/engine)
  add_library(tamberline_fm_before STATIC
              ${fm_before_root}/engine/voice/fm_operators.cpp
              ${fm_before_root}/engine/modulators/envelope.cpp
              ${fm_before_root}/engine/tables/sine_table.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/fm_before/fm_before_block.cpp)
  # The old headers come first; bench/ headers still come from this tree.
  target_include_directories(tamberline_fm_before BEFORE PRIVATE ${fm_before_root} ${CMAKE_SOURCE_DIR})
  target_compile_definitions(tamberline_fm_before PRIVATE tamberline=tamberline_fm_before)
  target_link_libraries(tamberline_bench PRIVATE tamberline_fm_before)
  target_compile_definitions(tamberline_bench PRIVATE TAMBERLINE_FM_BEFORE=1)
endif()
