# Unpacks the given folders of this repository as they stood at `commit` below the build folder
# and sets `out_root` to where they are; without git history nothing is unpacked, and callers
# that find no `${out_root}/engine` time the new code alone.
function(unpack_old_source_tree commit out_root)
  set(root ${CMAKE_CURRENT_BINARY_DIR}/old_${commit})
  find_package(Git QUIET)
  if(GIT_FOUND AND NOT EXISTS ${root}/engine)
    file(MAKE_DIRECTORY ${root})
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} archive --format=tar
                            -o ${root}.tar ${commit} ${ARGN}
                    RESULT_VARIABLE archived OUTPUT_QUIET ERROR_QUIET)
    if(archived EQUAL 0)
      execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${root}.tar WORKING_DIRECTORY ${root})
    endif()
    file(REMOVE ${root}.tar)
  endif()
  set(${out_root} ${root} PARENT_SCOPE)
endfunction()
