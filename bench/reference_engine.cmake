# The engine (with the parameter and host modules that build its sounds) as it stood before the
# voice was made cheaper, taken from git and compiled into its own namespace, so that every
# engine benchmark times the old code beside the new in one run. Without git history the
# benchmarks time the new code alone.
set(reference_commit 3cd1203fffdb6f579273242b53f9988b7afbd21c)
include(${CMAKE_CURRENT_LIST_DIR}/old_source_tree.cmake)
unpack_old_source_tree(${reference_commit} reference_root engine params host)
if(EXISTS ${reference_root}/engine)
  file(GLOB_RECURSE reference_sources ${reference_root}/engine/*.cpp ${reference_root}/params/*.cpp
       ${reference_root}/host/*.cpp)
  list(FILTER reference_sources EXCLUDE REGEX "/tests/")
  find_package(Threads REQUIRED)
  find_package(nlohmann_json 3.11 REQUIRED)
  add_library(tamberline_reference_engine STATIC ${reference_sources}
              ${CMAKE_CURRENT_SOURCE_DIR}/reference/reference_render.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/reference/reference_stack.cpp)
  # The old headers come first; bench/ headers still come from this tree.
  target_include_directories(tamberline_reference_engine BEFORE PRIVATE ${reference_root} ${CMAKE_SOURCE_DIR})
  target_compile_definitions(tamberline_reference_engine PRIVATE tamberline=tamberline_reference)
  target_link_libraries(tamberline_reference_engine PRIVATE nlohmann_json::nlohmann_json Threads::Threads)
  target_link_libraries(tamberline_bench PRIVATE tamberline_reference_engine)
  target_compile_definitions(tamberline_bench PRIVATE TAMBERLINE_REFERENCE_ENGINE=1)
endif()
