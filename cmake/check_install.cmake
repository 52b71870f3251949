# Installs a build of this project into a fresh prefix, then builds and runs, against
# that prefix only, a small C++17 project that uses the sort: once through find_package,
# once through pkg-config (when there is one), and header-only, where its programs with a
# merge_sort of their own must keep it (and, read by nm, define no other global name
# than the library's). The same project configured from source with no build type must
# have the library compiled optimised. Then the same project twice more, taking
# this project's source in with add_subdirectory and with FetchContent: there only the
# library is built, and installing the consumer installs nothing of this project's. The
# consumer is built with the same compiler and
# configuration as the build under test and none of its flags, so a sanitizer or a
# warning option that leaked into the installed library or its package fails here.
#
# Usage: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCONFIG=...
#              -DGENERATOR=... [-DGENERATOR_PLATFORM=...] -DCXX_COMPILER=...
#              [-DPKG_CONFIG=...] -DDEMO_NAME=... -P check_install.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --config "${CONFIG}" --prefix "${prefix}")

# Every header of the source's include/ is installed (install(DIRECTORY)), under
# include/merge_sort/ where it meets no other merge_sort.h; the licence goes with them,
# under the package's name.
file(GLOB_RECURSE headers RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/include/*.h")
foreach(installed "bin/${DEMO_NAME}" ${headers} share/doc/merge_sort/LICENSE)
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
# The library's sources go with them, for the header-only mode (include/merge_sort/src/);
# the tests' seams into it stay in the test tree.
if(NOT EXISTS "${prefix}/include/merge_sort/src/header_only.h")
  message(FATAL_ERROR "not installed: include/merge_sort/src/header_only.h")
endif()
file(GLOB_RECURSE seams RELATIVE "${prefix}" "${prefix}/*seams*")
if(seams)
  message(FATAL_ERROR "the tests' seams installed: ${seams}")
endif()
file(GLOB_RECURSE package_files "${prefix}/*.cmake" "${prefix}/*.pc")
foreach(file IN LISTS package_files)
  file(READ "${file}" text)
  if(text MATCHES "sanitize|-Werror|-Wall|/WX|/W4")
    message(FATAL_ERROR "${file} hands this project's flags to its users: ${CMAKE_MATCH_0}")
  endif()
  foreach(tree "${SOURCE_DIR}" "${BUILD_DIR}")
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} points into ${tree}")
    endif()
  endforeach()
endforeach()

set(consumer_options -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_PREFIX_PATH=${prefix})
if(GENERATOR_PLATFORM)
  list(APPEND consumer_options -A "${GENERATOR_PLATFORM}")
endif()
if(PKG_CONFIG)
  list(APPEND consumer_options -DPKG_CONFIG_EXECUTABLE=${PKG_CONFIG} -DCONSUMER_WITH_PKG_CONFIG=ON)
  # pkg-config must find the installed file, and nothing of the same name elsewhere.
  set(ENV{PKG_CONFIG_LIBDIR} "")
  file(GLOB_RECURSE pc_files "${prefix}/*/merge_sort.pc")
  if(NOT pc_files)
    message(FATAL_ERROR "not installed: merge_sort.pc")
  endif()
  list(GET pc_files 0 pc_file)
  get_filename_component(pc_dir "${pc_file}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
endif()
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/consumer" -B "${WORK_DIR}/consumer" ${consumer_options})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/consumer" --config "${CONFIG}")
# The consumer's own tests run what it built, wherever the generator put it.
run(${CMAKE_COMMAND} -E chdir "${WORK_DIR}/consumer"
    ${CMAKE_CTEST_COMMAND} -C "${CONFIG}" --output-on-failure --no-tests=error)

# Taken in by a project that sets no build type, with a generator of one configuration:
# the library is compiled optimised all the same, the project's own files as they were.
# Configured only: the commands say it.
if(NOT GENERATOR MATCHES "Visual Studio|Xcode|Multi-Config")
  set(no_type_dir "${WORK_DIR}/consumer_no_build_type")
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/consumer" -B "${no_type_dir}" -G "${GENERATOR}"
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE= -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
      -DCONSUMER_FROM_SOURCE=${SOURCE_DIR})
  file(READ "${no_type_dir}/compile_commands.json" commands)
  string(REGEX MATCHALL "\"command\": \"[^\n]*" commands "${commands}")
  set(library_commands 0)
  foreach(command IN LISTS commands)
    string(REGEX MATCH "[-/]O2( |$)" optimised "${command}")
    # The library's: its sources, and the files that compile each unit's sequential
    # sources as one (unity_*.cxx, made in its object library's build folder).
    string(FIND "${command}" "${SOURCE_DIR}/src/" library_source)
    string(FIND "${command}" "/CMakeFiles/merge_sort_unit_" library_unit)
    if(NOT library_source EQUAL -1 OR NOT library_unit EQUAL -1)
      math(EXPR library_commands "${library_commands} + 1")
      if(NOT optimised)
        message(FATAL_ERROR "no build type, and the library compiled unoptimised: ${command}")
      endif()
    elseif(optimised)
      message(FATAL_ERROR "no build type, and the consumer's own file given -O2: ${command}")
    endif()
  endforeach()
  if(library_commands EQUAL 0)
    message(FATAL_ERROR "no command for the library's sources in ${no_type_dir}/compile_commands.json")
  endif()
endif()

# Taken in from source: only the library is built (no program, test or benchmark of this
# project's), only the consumer's own two tests are registered, and installing the consumer
# installs its program alone.
list(FILTER consumer_options EXCLUDE REGEX "PKG_CONFIG|CMAKE_PREFIX_PATH")
foreach(way IN ITEMS add_subdirectory FetchContent)
  set(consumer_dir "${WORK_DIR}/consumer_${way}")
  set(way_options -DCONSUMER_FROM_SOURCE=${SOURCE_DIR})
  if(way STREQUAL "FetchContent")
    list(APPEND way_options -DCONSUMER_WITH_FETCHCONTENT=ON)
  endif()
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/consumer" -B "${consumer_dir}" ${consumer_options}
      ${way_options})
  run(${CMAKE_COMMAND} --build "${consumer_dir}" --config "${CONFIG}")
  run(${CMAKE_COMMAND} -E chdir "${consumer_dir}"
      ${CMAKE_CTEST_COMMAND} -C "${CONFIG}" --output-on-failure --no-tests=error)
  file(GLOB_RECURSE built RELATIVE "${consumer_dir}" "${consumer_dir}/*${DEMO_NAME}"
       "${consumer_dir}/*_test" "${consumer_dir}/*_test.exe" "${consumer_dir}/*_bench"
       "${consumer_dir}/*_bench.exe")
  if(built)
    message(FATAL_ERROR "taken in with ${way}, more than the library was built: ${built}")
  endif()
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -N -C "${CONFIG}" WORKING_DIRECTORY "${consumer_dir}"
                  OUTPUT_VARIABLE listed)
  if(NOT listed MATCHES "Total Tests: 2\n")
    message(FATAL_ERROR "taken in with ${way}, this project's tests were registered:\n${listed}")
  endif()
  set(consumer_prefix "${WORK_DIR}/prefix_${way}")
  run(${CMAKE_COMMAND} --install "${consumer_dir}" --config "${CONFIG}" --prefix "${consumer_prefix}")
  file(GLOB_RECURSE installed RELATIVE "${consumer_prefix}" "${consumer_prefix}/*")
  list(FILTER installed EXCLUDE REGEX "^bin/consumer(\\.exe)?$")
  if(installed)
    message(FATAL_ERROR "taken in with ${way}, installing the consumer installed: ${installed}")
  endif()
endforeach()
