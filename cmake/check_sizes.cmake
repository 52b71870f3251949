# What the sort costs a program in size: builds the library alone in Release, installs it
# into a fresh prefix, builds tests/consumer/sizes/ against it, runs each program, and
# compares the text and data that `size` gives each with the same program built with
# std::stable_sort. A program that sorts one type in one order takes in that type and
# order's kernels only; the limits below are this project's, set above what each program
# measures so that a change that pulls in more (every type's kernels, a table of all of
# them) fails here. The header-only program, in two files, must link without the library.
#
# Usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX_COMPILER=...
#              -DSIZE=... [-DLIBRARY_BUILD_DIR=...] -P check_sizes.cmake
# LIBRARY_BUILD_DIR: a Release build of this tree with CXX_COMPILER, already built, whose
# install is measured instead of a build of the library of the gate's own.

# Bytes over the std::stable_sort program, measured at -O2 on x86-64 with GCC 12: 96 KB for
# one type and order (its AVX-512, AVX2 and scalar kernels and its entries: the merges, the
# look, the runs, the strays, the bucket pass and counting), 511 KB for every form; GCC 14
# makes some 4% more. The limits are some 10-15% above that; pulling in another type's
# kernels (some 70 KB for each type and order) fails them.
set(limit_ints 115000)
set(limit_doubles 115000)
set(limit_every_form 600000)

include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(options -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)
if(LIBRARY_BUILD_DIR)
  run(${CMAKE_COMMAND} --install "${LIBRARY_BUILD_DIR}" --prefix "${prefix}")
else()
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/library" ${options}
      -DMERGE_SORT_BUILD_DEMO=OFF -DMERGE_SORT_BUILD_TESTS=OFF -DMERGE_SORT_BUILD_BENCHMARKS=OFF
      -DMERGE_SORT_INSTALL=ON)
  run(${CMAKE_COMMAND} --build "${WORK_DIR}/library")
  run(${CMAKE_COMMAND} --install "${WORK_DIR}/library" --prefix "${prefix}")
endif()
# The library as it is shipped (Release); the programs at -O2.
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/consumer/sizes" -B "${WORK_DIR}/programs" ${options}
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/programs")

# Text plus data, from `size`'s Berkeley format: text, data, bss, dec, hex, file name.
function(size_of program out)
  set(file "${WORK_DIR}/programs/${program}${CMAKE_EXECUTABLE_SUFFIX}")
  run("${file}")
  execute_process(COMMAND "${SIZE}" "${file}" OUTPUT_VARIABLE table RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT table MATCHES "\n[ \t]*([0-9]+)[ \t]+([0-9]+)[ \t]+[0-9]+")
    message(FATAL_ERROR "${SIZE} ${file} gave no sizes:\n${table}")
  endif()
  math(EXPR bytes "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()

size_of(std_ints std_ints)
size_of(std_doubles std_doubles)
size_of(header_only header_only)
set(failed "")
foreach(row "ints;std_ints" "doubles;std_doubles" "every_form;std_ints")
  list(GET row 0 program)
  list(GET row 1 measure)
  size_of(${program} bytes)
  math(EXPR over "${bytes} - ${${measure}}")
  message(STATUS "${program}: ${bytes} bytes, ${over} over ${measure} (limit ${limit_${program}})")
  if(over GREATER limit_${program})
    string(APPEND failed " ${program}")
  endif()
endforeach()
message(STATUS "header_only (two files, no library): ${header_only} bytes")
if(failed)
  message(FATAL_ERROR "over their limits:${failed}")
endif()
