# The FM operators as they stood before their passes were scheduled when compiled, taken from git
# and compiled into their own namespace, so that the FM benchmark times the old code beside the
# new in one run. Without git history the benchmark times the new code alone.
set(fm_before_commit f9b5e7f227c999b5cdf59e00f89bb2941652d2b0)
set(fm_before_root ${CMAKE_CURRENT_BINARY_DIR}/fm_before_${fm_before_commit})
find_package(Git QUIET)
if(GIT_FOUND AND NOT EXISTS ${fm_before_root}/engine)
  file(MAKE_DIRECTORY ${fm_before_root})
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} archive --format=tar
                          -o ${fm_before_root}.tar ${fm_before_commit} engine
                  RESULT_VARIABLE archived OUTPUT_QUIET ERROR_QUIET)
  if(archived EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${fm_before_root}.tar WORKING_DIRECTORY ${fm_before_root})
  endif()
  file(REMOVE ${fm_before_root}.tar)
endif()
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
