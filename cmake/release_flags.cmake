# The stock release build (CMake's own -O3 for CMAKE_BUILD_TYPE=Release) must pass with warnings
# as errors, whatever flags this build uses: a probe of the code that once failed there is
# compiled that way as a test.
add_test(NAME release_flags_compile
  COMMAND ${CMAKE_CXX_COMPILER} -std=c++23 -O3 -DNDEBUG -Wall -Wextra -Wpedantic -Werror -ffp-contract=off
    -fno-fast-math -I${CMAKE_SOURCE_DIR} -c ${CMAKE_SOURCE_DIR}/cmake/release_flags_probe.cpp
    -o ${CMAKE_BINARY_DIR}/release_flags_probe.o)
set_tests_properties(release_flags_compile PROPERTIES TIMEOUT 900)
