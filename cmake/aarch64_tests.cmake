# The sort and its tests cross-built for 64-bit ARM Linux, then run under qemu's user
# mode: the NEON kernel and, beside it, the scalar one, as they run on ARM. Included from
# tests/CMakeLists.txt. Needs Debian's g++-aarch64-linux-gnu, qemu-user and
# libgtest-dev:arm64; without one of them the tests report themselves skipped.
#
# The ARM build is a build of this same tree with cmake/aarch64-linux-gnu.cmake, without
# sanitizers (they do not run under qemu's user mode), warnings as errors as here, and
# only the sort's GoogleTest programs built.

if(CMAKE_CROSSCOMPILING)
  return()
endif()

# The GoogleTest programs that test the sort; a new one goes here too.
set(aarch64_sort_tests merge_sort_test merge_kernel_test sort_numbers_test stable_sort_test
    stable_sort_faults_test stable_sort_integers_test float_mode_test parallel_sort_test
    key_sort_test)
# Each fuzz target's replay: the test's name, the program, the folder of its seeds.
set(aarch64_replays fuzz_corpus_replay:merge_sort_fuzz_replay:corpus
    stable_sort_fuzz_corpus_replay:stable_sort_fuzz_replay:stable_sort_corpus)

set(aarch64_sysroot /usr/aarch64-linux-gnu)
find_program(AARCH64_CXX aarch64-linux-gnu-g++)
find_program(QEMU_AARCH64 qemu-aarch64)
find_file(AARCH64_GTEST_CONFIG GTestConfig.cmake
  PATHS /usr/lib/aarch64-linux-gnu/cmake/GTest NO_DEFAULT_PATH)

set(aarch64_missing "")
if(NOT AARCH64_CXX)
  list(APPEND aarch64_missing "aarch64-linux-gnu-g++ (g++-aarch64-linux-gnu)")
endif()
if(NOT AARCH64_GTEST_CONFIG)
  list(APPEND aarch64_missing "GoogleTest for arm64 (libgtest-dev:arm64)")
endif()

# The build needs the compiler and GoogleTest; running it needs qemu as well.
if(aarch64_missing STREQUAL "")
  include(ExternalProject)
  set(aarch64_build_dir ${CMAKE_BINARY_DIR}/aarch64)
  set(aarch64_programs "")
  foreach(test_name IN LISTS aarch64_sort_tests)
    list(APPEND aarch64_programs ${aarch64_build_dir}/tests/${test_name})
  endforeach()
  list(APPEND aarch64_programs ${aarch64_build_dir}/tests/merge_sort_fuzz_replay
       ${aarch64_build_dir}/tests/stable_sort_fuzz_replay)
  ExternalProject_Add(aarch64_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${aarch64_build_dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${MERGE_SORT_LINE_TABLES_FLAGS}"
      -DMERGE_SORT_BUILD_TESTS=ON
      -DMERGE_SORT_BUILD_BENCHMARKS=OFF
      -DMERGE_SORT_SANITIZE=OFF
      -DMERGE_SORT_WARNINGS_AS_ERRORS=${MERGE_SORT_WARNINGS_AS_ERRORS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${aarch64_build_dir}
                  --target ${aarch64_sort_tests} merge_sort_fuzz_replay stable_sort_fuzz_replay
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${aarch64_programs}
    INSTALL_COMMAND "")
endif()
if(NOT QEMU_AARCH64)
  list(APPEND aarch64_missing "qemu-aarch64 (qemu-user)")
endif()

# The two that take minutes under qemu run in four processes each (GoogleTest's shards,
# every test in one of them: aarch64_<test>_<shard>), so that they spread over the cores.
set(aarch64_sharded_tests sort_numbers_test parallel_sort_test)
foreach(test_name IN LISTS aarch64_sort_tests)
  set(shards whole)
  if(test_name IN_LIST aarch64_sharded_tests)
    set(shards 0 1 2 3)
  endif()
  # The parallel table's slowest rows (strings, unique_ptr, deque) run on the same
  # NEON-free template merges as on x86-64, and only cost time under qemu: left to the
  # native builds.
  set(filter "")
  if(test_name STREQUAL "parallel_sort_test")
    set(filter "--gtest_filter=-EveryType/5.*:EveryType/6.*:EveryType/7.*")
  endif()
  foreach(shard IN LISTS shards)
    set(name aarch64_${test_name})
    set(shard_env "")
    if(NOT shard STREQUAL "whole")
      set(name ${name}_${shard})
      set(shard_env GTEST_TOTAL_SHARDS=4 GTEST_SHARD_INDEX=${shard})
    endif()
    if(aarch64_missing STREQUAL "")
      add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -E env ${shard_env}
                ${QEMU_AARCH64} -L ${aarch64_sysroot} ${aarch64_build_dir}/tests/${test_name}
                --gtest_brief=1 ${filter})
    else()
      list(JOIN aarch64_missing ", " reason)
      add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: not found: ${reason}")
      set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS aarch64 TIMEOUT 2400 COST 100)
  endforeach()
endforeach()
# The fuzz targets' seeds, on every vector path of the ARM build.
foreach(replay IN LISTS aarch64_replays)
  string(REPLACE ":" ";" replay ${replay})
  list(GET replay 0 replay_test)
  list(GET replay 1 program)
  list(GET replay 2 corpus)
  if(aarch64_missing STREQUAL "")
    add_test(NAME aarch64_${replay_test}
      COMMAND ${QEMU_AARCH64} -L ${aarch64_sysroot} ${aarch64_build_dir}/tests/${program}
              ${PROJECT_SOURCE_DIR}/tests/fuzz/${corpus})
  else()
    list(JOIN aarch64_missing ", " reason)
    add_test(NAME aarch64_${replay_test}
      COMMAND ${CMAKE_COMMAND} -E echo "skipped: not found: ${reason}")
    set_tests_properties(aarch64_${replay_test} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
  endif()
  set_tests_properties(aarch64_${replay_test} PROPERTIES LABELS aarch64 TIMEOUT 600)
endforeach()

if(NOT aarch64_missing STREQUAL "")
  list(JOIN aarch64_missing ", " reason)
  message(STATUS "Not found: ${reason}: the AArch64 tests will be skipped")
endif()

# The NEON kernel is compiled only for AArch64, so the clang-tidy gate over this build
# sees none of it: clang-tidy checks it on its own, with clang's AArch64 target (as
# Apple's clang compiles it too) and the warnings of this build. clang finds the
# AArch64 C++ headers of the cross compiler's packages.
find_program(CLANG_TIDY_FOR_AARCH64 clang-tidy)
get_directory_property(aarch64_tidy_options COMPILE_OPTIONS)
if(CLANG_TIDY_FOR_AARCH64 AND AARCH64_CXX)
  # Once for each number type, as the build compiles the file once for each type and order
  # (the two orders share every line): a script of one analysis a type, each checked.
  set(script ${CMAKE_BINARY_DIR}/clang_tidy_aarch64.cmake)
  list(JOIN aarch64_tidy_options " " options)
  set(body "")
  math(EXPR last_type "${MERGE_SORT_NUMBER_TYPES} - 1")
  foreach(number_type RANGE ${last_type})
    string(APPEND body "execute_process(COMMAND \"${CLANG_TIDY_FOR_AARCH64}\" --quiet "
           "\"${PROJECT_SOURCE_DIR}/src/kernels/neon.cpp\" -- --target=aarch64-linux-gnu -std=c++17 "
           "\"-I${PROJECT_SOURCE_DIR}/include\" -DMERGE_SORT_UNIT_TYPE=${number_type} "
           "-DMERGE_SORT_UNIT_ORDER=0 -DMERGE_SORT_UNIT_TYPES=${MERGE_SORT_NUMBER_TYPES} ${options} "
           "RESULT_VARIABLE result)\n"
           "if(NOT result EQUAL 0)\n"
           "  message(FATAL_ERROR \"clang-tidy: neon.cpp, type ${number_type} of the number list\")\n"
           "endif()\n")
  endforeach()
  file(WRITE ${script} "${body}")
  add_test(NAME clang_tidy_aarch64 COMMAND ${CMAKE_COMMAND} -P ${script})
  set_tests_properties(clang_tidy_aarch64 PROPERTIES LABELS "gate;aarch64" TIMEOUT 600 COST 60)
else()
  add_test(NAME clang_tidy_aarch64
    COMMAND ${CMAKE_COMMAND} -E echo "skipped: clang-tidy or aarch64-linux-gnu-g++ not found")
  set_tests_properties(clang_tidy_aarch64 PROPERTIES LABELS "gate;aarch64"
    SKIP_REGULAR_EXPRESSION "skipped:")
endif()
