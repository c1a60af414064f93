# The engine (with the parameter and host modules that build its sounds) as it stood before the
# render of moving sounds was made cheaper, taken from git and compiled into its own namespace, so
# that the engine benchmarks time it beside the new code in one run. Without git history the
# benchmarks time the new code alone.
set(speed_before_commit 2a163629df5059a889bf037d0c0fb63ad827ae80)
include(${CMAKE_CURRENT_LIST_DIR}/old_source_tree.cmake)
unpack_old_source_tree(${speed_before_commit} speed_before_root engine params host)
if(EXISTS ${speed_before_root}/engine)
  file(GLOB_RECURSE speed_before_sources ${speed_before_root}/engine/*.cpp ${speed_before_root}/params/*.cpp
       ${speed_before_root}/host/*.cpp)
  list(FILTER speed_before_sources EXCLUDE REGEX "/tests/")
  find_package(Threads REQUIRED)
  find_package(nlohmann_json 3.11 REQUIRED)
  add_library(tamberline_speed_before STATIC ${speed_before_sources}
              ${CMAKE_CURRENT_SOURCE_DIR}/speed_before/speed_before_render.cpp)
  # The old headers come first; bench/ headers still come from this tree.
  target_include_directories(tamberline_speed_before BEFORE PRIVATE ${speed_before_root} ${CMAKE_SOURCE_DIR})
  target_compile_definitions(tamberline_speed_before PRIVATE tamberline=tamberline_speed_before)
  target_link_libraries(tamberline_speed_before PRIVATE nlohmann_json::nlohmann_json Threads::Threads)
  target_link_libraries(tamberline_bench PRIVATE tamberline_speed_before)
  target_compile_definitions(tamberline_bench PRIVATE TAMBERLINE_SPEED_BEFORE=1)
endif()
