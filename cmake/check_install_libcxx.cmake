# The package and LLVM's standard library (libc++), with clang:
#  1. the library built and installed with clang -stdlib=libc++, and the consumer project
#     (tests/consumer) built with the same against it, and run;
#  2. the build under test's install (of its own standard library, libstdc++ with GCC)
#     refused by find_package to a libc++ consumer, with the package's message, and the
#     libc++ install refused to a consumer of the build's compiler;
#  3. the same libc++ consumer taking that install header-only (COMPONENTS header_only),
#     built and run.
# Skipped, saying so, where clang++ cannot build and run a program with libc++.
#
# Usage: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCONFIG=... -DGENERATOR=...
#              -DCXX_COMPILER=... -DCLANG_CXX=... -P check_install_libcxx.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(libcxx_flags "-stdlib=libc++")
if(NOT CLANG_CXX)
  message("skipped: no clang++")
  return()
endif()
set(probe "${WORK_DIR}/probe.cpp")
file(WRITE "${probe}" "#include <thread>\n#include <vector>\nint main() { std::vector<int> v(1); std::thread t([&] { v[0] = 0; }); t.join(); return v[0]; }\n")
execute_process(COMMAND ${CLANG_CXX} ${libcxx_flags} -pthread ${probe} -o ${WORK_DIR}/probe
                RESULT_VARIABLE probe_result OUTPUT_VARIABLE probe_output ERROR_VARIABLE probe_output)
if(probe_result EQUAL 0)
  execute_process(COMMAND ${WORK_DIR}/probe RESULT_VARIABLE probe_result)
endif()
if(NOT probe_result EQUAL 0)
  message("skipped: ${CLANG_CXX} ${libcxx_flags} does not build and run a program (on Debian, "
          "libc++-N-dev and libc++abi-N-dev for clang N; tools/install-deps test installs them):\n"
          "${probe_output}")
  return()
endif()

# What a package's config says its library was built against; its pkg-config file must
# say the same.
function(installed_standard_library prefix result)
  file(GLOB_RECURSE config "${prefix}/*/merge_sort-config.cmake")
  file(READ "${config}" text)
  if(NOT text MATCHES "set\\(merge_sort_STANDARD_LIBRARY \"([^\"]*)\"\\)")
    message(FATAL_ERROR "${config} does not name its standard library")
  endif()
  set(library "${CMAKE_MATCH_1}")
  file(GLOB_RECURSE pc "${prefix}/*/merge_sort.pc")
  file(STRINGS "${pc}" pc_says REGEX "^standard_library=")
  if(NOT pc_says STREQUAL "standard_library=${library}")
    message(FATAL_ERROR "${config} says ${library}, ${pc} \"${pc_says}\"")
  endif()
  set(${result} "${library}" PARENT_SCOPE)
endfunction()

# consumer(<name> <compiler> <flags> <prefix> <extra options>...): configures the consumer
# project; its result and output in <name>_result and <name>_output.
macro(consumer name compiler flags prefix)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/consumer" -B "${WORK_DIR}/${name}"
            -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${compiler} "-DCMAKE_CXX_FLAGS=${flags}"
            -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_PREFIX_PATH=${prefix} ${ARGN}
    RESULT_VARIABLE ${name}_result OUTPUT_VARIABLE ${name}_output ERROR_VARIABLE ${name}_output)
endmacro()
function(build_and_run name)
  run(${CMAKE_COMMAND} --build "${WORK_DIR}/${name}" --config "${CONFIG}")
  run(${CMAKE_COMMAND} -E chdir "${WORK_DIR}/${name}"
      ${CMAKE_CTEST_COMMAND} -C "${CONFIG}" --output-on-failure --no-tests=error)
endfunction()
function(expect_refused name library yours)
  if(${name}_result EQUAL 0)
    message(FATAL_ERROR "a ${yours} consumer took the ${library} library:\n${${name}_output}")
  endif()
  # CMake wraps the message: its words, one space apart. The library's names hold '+',
  # so they are looked for as they are, not as regular expressions.
  string(REGEX REPLACE "[ \n]+" " " said "${${name}_output}")
  string(FIND "${said}" "was built with the C++ standard library ${library}, but" built_with)
  string(FIND "${said}" "uses ${yours}: the program would not link" uses)
  if(built_with EQUAL -1 OR uses EQUAL -1)
    message(FATAL_ERROR "${name}: refused, but not as the package says it:\n${${name}_output}")
  endif()
  message(STATUS "${name}: refused, as it should be")
endfunction()

# 1. Built with libc++, used with libc++.
set(libcxx_build "${WORK_DIR}/library")
set(libcxx_prefix "${WORK_DIR}/prefix_libcxx")
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${libcxx_build}" -G "${GENERATOR}"
    -DCMAKE_CXX_COMPILER=${CLANG_CXX} "-DCMAKE_CXX_FLAGS=${libcxx_flags}"
    -DCMAKE_BUILD_TYPE=${CONFIG} -DMERGE_SORT_BUILD_DEMO=OFF -DMERGE_SORT_BUILD_TESTS=OFF
    -DMERGE_SORT_BUILD_BENCHMARKS=OFF -DMERGE_SORT_INSTALL=ON)
run(${CMAKE_COMMAND} --build "${libcxx_build}" --config "${CONFIG}")
run(${CMAKE_COMMAND} --install "${libcxx_build}" --config "${CONFIG}" --prefix "${libcxx_prefix}")
installed_standard_library("${libcxx_prefix}" libcxx_says)
if(NOT libcxx_says STREQUAL "libc++")
  message(FATAL_ERROR "built with ${libcxx_flags}, the package says ${libcxx_says}")
endif()
consumer(with_libcxx ${CLANG_CXX} "${libcxx_flags}" "${libcxx_prefix}")
if(NOT with_libcxx_result EQUAL 0)
  message(FATAL_ERROR "a libc++ consumer refused the libc++ library:\n${with_libcxx_output}")
endif()
build_and_run(with_libcxx)

# 2. The build under test's own install, of another standard library: refused both ways.
set(build_prefix "${WORK_DIR}/prefix_build")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --config "${CONFIG}" --prefix "${build_prefix}")
installed_standard_library("${build_prefix}" build_says)
if(build_says STREQUAL "libc++")
  message(STATUS "the build under test is itself built against libc++: no mismatch to refuse")
  return()
endif()
consumer(libcxx_on_build ${CLANG_CXX} "${libcxx_flags}" "${build_prefix}")
expect_refused(libcxx_on_build "${build_says}" libc++)
consumer(build_on_libcxx ${CXX_COMPILER} "" "${libcxx_prefix}")
expect_refused(build_on_libcxx libc++ "${build_says}")

# 3. Header-only, the standard library is the program's own.
consumer(header_only_libcxx ${CLANG_CXX} "${libcxx_flags}" "${build_prefix}" -DCONSUMER_HEADER_ONLY=ON)
if(NOT header_only_libcxx_result EQUAL 0)
  message(FATAL_ERROR "header-only, a libc++ consumer was refused:\n${header_only_libcxx_output}")
endif()
build_and_run(header_only_libcxx)
