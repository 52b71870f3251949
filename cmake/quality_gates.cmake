# Checks that run with the tests: formatting, clang-tidy, a short fuzzing run and an
# install used by another project. A gate whose tool is missing reports itself skipped.
# The longest carry a COST (about their seconds on a quiet machine), so that ctest starts
# them first even where it has no timings of an earlier run (a fresh build tree), and the
# short tests fill the cores around them. Their TIMEOUTs only catch a hang: they are sized
# for a machine of two cores, where the clang-tidy gate alone takes some 20 minutes of wall
# time and every long gate runs beside seven other tests.

function(add_skipped_gate name reason)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(${name} PROPERTIES LABELS gate SKIP_REGULAR_EXPRESSION "skipped:")
endfunction()

find_program(CLANG_FORMAT clang-format)
if(CLANG_FORMAT)
  add_test(NAME format
    COMMAND ${CMAKE_COMMAND} -DCLANG_FORMAT=${CLANG_FORMAT} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_format.cmake)
  set_tests_properties(format PROPERTIES LABELS gate)
else()
  add_skipped_gate(format "clang-format not found")
endif()

# Every source of this build, against its compile commands, with the rules of .clang-tidy.
# run-clang-tidy is taken of the same version as clang-tidy, which Debian names both
# with and without the version.
find_program(CLANG_TIDY clang-tidy)
if(CLANG_TIDY)
  execute_process(COMMAND ${CLANG_TIDY} --version OUTPUT_VARIABLE tidy_version ERROR_QUIET)
  string(REGEX MATCH "LLVM version ([0-9]+)" tidy_version "${tidy_version}")
  find_program(RUN_CLANG_TIDY NAMES run-clang-tidy-${CMAKE_MATCH_1} run-clang-tidy)
endif()
# The source directory goes into a regular expression of run-clang-tidy's: escaped, as
# it may hold '+', '.' or brackets.
string(REGEX REPLACE "([][+.*?()^$|{}\\])" "\\\\\\1" source_dir_regex "${PROJECT_SOURCE_DIR}")
if(RUN_CLANG_TIDY AND CLANG_TIDY)
  add_test(NAME clang_tidy
    COMMAND ${RUN_CLANG_TIDY} -quiet -p ${CMAKE_BINARY_DIR} -clang-tidy-binary ${CLANG_TIDY}
            "^${source_dir_regex}/(src|demo|tests|bench)/")
  set_tests_properties(clang_tidy PROPERTIES LABELS gate TIMEOUT 3600 COST 1000)
else()
  add_skipped_gate(clang_tidy "clang-tidy or run-clang-tidy not found")
endif()

# The fuzz target needs clang's libFuzzer: a build of its own, with clang.
find_program(CLANG_CXX clang++)
set(fuzzer_works FALSE)
if(CLANG_CXX)
  set(probe ${CMAKE_BINARY_DIR}/fuzzer_probe.cpp)
  file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${CLANG_CXX} -fsanitize=fuzzer,address,undefined ${probe}
                          -o ${CMAKE_BINARY_DIR}/fuzzer_probe
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(fuzzer_works TRUE)
  endif()
endif()
if(fuzzer_works)
  include(ExternalProject)
  set(fuzz_build_dir ${CMAKE_BINARY_DIR}/fuzz)
  ExternalProject_Add(fuzz_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${fuzz_build_dir}
    CMAKE_ARGS
      -DCMAKE_CXX_COMPILER=${CLANG_CXX}
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${MERGE_SORT_LINE_TABLES_FLAGS}"
      -DMERGE_SORT_BUILD_FUZZER=ON
      -DMERGE_SORT_BUILD_TESTS=OFF
      -DMERGE_SORT_BUILD_BENCHMARKS=OFF
      -DMERGE_SORT_WARNINGS_AS_ERRORS=${MERGE_SORT_WARNINGS_AS_ERRORS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${fuzz_build_dir} --target merge_sort_fuzz stable_sort_fuzz
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${fuzz_build_dir}/merge_sort_fuzz ${fuzz_build_dir}/stable_sort_fuzz
    INSTALL_COMMAND "")
  # New inputs go to a corpus of the build's own; the checked-in seeds are only read.
  # fuzz: the int32 sort on every vector path; fuzz_stable_sort: the template sort with
  # a comparator the fuzzer drives.
  foreach(target IN ITEMS merge_sort_fuzz stable_sort_fuzz)
    if(target STREQUAL "merge_sort_fuzz")
      set(test_name fuzz)
      set(seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus)
    else()
      set(test_name fuzz_stable_sort)
      set(seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/stable_sort_corpus)
    endif()
    set(fuzz_corpus ${CMAKE_BINARY_DIR}/${test_name}-corpus)
    file(MAKE_DIRECTORY ${fuzz_corpus})
    add_test(NAME ${test_name}
      COMMAND ${fuzz_build_dir}/${target} -max_total_time=30 -seed=1 -max_len=40000
              -print_final_stats=1 ${fuzz_corpus} ${seeds})
    set_tests_properties(${test_name} PROPERTIES LABELS gate TIMEOUT 300 COST 40)
  endforeach()
  if(RUN_CLANG_TIDY AND CLANG_TIDY)
    add_test(NAME clang_tidy_fuzz
      COMMAND ${RUN_CLANG_TIDY} -quiet -p ${fuzz_build_dir} -clang-tidy-binary ${CLANG_TIDY}
              "^${source_dir_regex}/tests/fuzz/")
    set_tests_properties(clang_tidy_fuzz PROPERTIES LABELS gate TIMEOUT 600 COST 60)
  else()
    add_skipped_gate(clang_tidy_fuzz "clang-tidy or run-clang-tidy not found")
  endif()
else()
  add_skipped_gate(fuzz "clang++ with libFuzzer not found")
  add_skipped_gate(fuzz_stable_sort "clang++ with libFuzzer not found")
  add_skipped_gate(clang_tidy_fuzz "no fuzz build: clang++ with libFuzzer not found")
endif()

# Installs this very build (sanitized or not) into a fresh prefix, then builds another
# project against it, with the same compiler and configuration but none of this
# project's flags, through find_package and through pkg-config.
find_program(PKG_CONFIG pkg-config)
if(MERGE_SORT_INSTALL)
  add_test(NAME install
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DWORK_DIR=${CMAKE_BINARY_DIR}/install-check -DCONFIG=$<CONFIG>
            -DGENERATOR=${CMAKE_GENERATOR} -DGENERATOR_PLATFORM=${CMAKE_GENERATOR_PLATFORM}
            -DCXX_COMPILER=${CMAKE_CXX_COMPILER} -DPKG_CONFIG=${PKG_CONFIG}
            -DDEMO_NAME=$<TARGET_FILE_NAME:merge_sort_demo>
            -P ${PROJECT_SOURCE_DIR}/cmake/check_install.cmake)
  set_tests_properties(install PROPERTIES LABELS gate TIMEOUT 2400 COST 300)
  # The same with LLVM's standard library, where clang has it: the library built with
  # clang -stdlib=libc++ and used so, the two libraries' packages each refused to the
  # other's programs, and header-only taken by either.
  add_test(NAME install_libcxx
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DWORK_DIR=${CMAKE_BINARY_DIR}/install-libcxx-check -DCONFIG=$<CONFIG>
            -DGENERATOR=${CMAKE_GENERATOR} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
            -DCLANG_CXX=${CLANG_CXX} -P ${PROJECT_SOURCE_DIR}/cmake/check_install_libcxx.cmake)
  set_tests_properties(install_libcxx PROPERTIES LABELS gate TIMEOUT 2400 COST 200
    SKIP_REGULAR_EXPRESSION "skipped:")
else()
  add_skipped_gate(install "MERGE_SORT_INSTALL is off: nothing to install")
  add_skipped_gate(install_libcxx "MERGE_SORT_INSTALL is off: nothing to install")
endif()

# The parallel sort's tests under ThreadSanitizer, which cannot share the AddressSanitizer
# build: a build of its own of this tree, with this build's compiler, optimised a little
# (ThreadSanitizer slows a program down several times), building only those tests.
if(NOT MERGE_SORT_SANITIZE_THREAD AND NOT CMAKE_CROSSCOMPILING AND NOT MSVC)
  set(tsan_probe ${CMAKE_BINARY_DIR}/tsan_probe.cpp)
  file(WRITE ${tsan_probe} "#include <thread>\nint main() { int x = 0; std::thread t([&] { x = 1; }); t.join(); return x - 1; }\n")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -fsanitize=thread ${tsan_probe}
                          -o ${CMAKE_BINARY_DIR}/tsan_probe
                  RESULT_VARIABLE tsan_probe_result OUTPUT_QUIET ERROR_QUIET)
  if(tsan_probe_result EQUAL 0)
    # Built, but the runtime may still refuse this kernel's memory layout.
    execute_process(COMMAND ${CMAKE_BINARY_DIR}/tsan_probe
                    RESULT_VARIABLE tsan_probe_result OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(tsan_probe_result EQUAL 0)
    include(ExternalProject)
    set(tsan_build_dir ${CMAKE_BINARY_DIR}/tsan)
    ExternalProject_Add(tsan_build
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${tsan_build_dir}
      CMAKE_ARGS
        -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${MERGE_SORT_LINE_TABLES_FLAGS}"
        -DMERGE_SORT_SANITIZE_THREAD=ON
        -DMERGE_SORT_BUILD_TESTS=ON
        -DMERGE_SORT_BUILD_BENCHMARKS=OFF
        -DMERGE_SORT_WARNINGS_AS_ERRORS=${MERGE_SORT_WARNINGS_AS_ERRORS}
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${tsan_build_dir} --target parallel_sort_test
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${tsan_build_dir}/tests/parallel_sort_test
      INSTALL_COMMAND "")
    # The table's slowest rows (strings, unique_ptr, deque) add no other synchronisation
    # to watch, only time: left to the sanitized build. The rest in four processes
    # (GoogleTest's shards, every test in one of them), so that the 8 minutes that one
    # process takes on one core spread over four where there are cores.
    foreach(shard RANGE 3)
      add_test(NAME parallel_sort_tsan_${shard}
        COMMAND ${CMAKE_COMMAND} -E env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
                GTEST_TOTAL_SHARDS=4 GTEST_SHARD_INDEX=${shard}
                ${tsan_build_dir}/tests/parallel_sort_test --gtest_brief=1
                "--gtest_filter=-EveryType/5.*:EveryType/6.*:EveryType/7.*")
      set_tests_properties(parallel_sort_tsan_${shard} PROPERTIES LABELS "gate;tsan" TIMEOUT 2400
        COST 150)
    endforeach()
  else()
    add_skipped_gate(parallel_sort_tsan "${CMAKE_CXX_COMPILER} cannot build and run with -fsanitize=thread")
  endif()
endif()

# The floating-point mode tests again, optimised, with this build's compiler and with
# clang: an optimiser is what could turn a selection of the smaller element into a min
# instruction, which the Debug build never shows. A build of its own for each, of only
# that test.
if(NOT CMAKE_CROSSCOMPILING AND NOT MSVC AND NOT MERGE_SORT_SANITIZE_THREAD
   AND NOT MERGE_SORT_OPTIMISED_CHECK)
  include(ExternalProject)
  set(optimised_compilers "this:${CMAKE_CXX_COMPILER}")
  if(CLANG_CXX AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND optimised_compilers "clang:${CLANG_CXX}")
  endif()
  foreach(entry IN LISTS optimised_compilers)
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 label)
    list(GET entry 1 compiler)
    set(optimised_dir ${CMAKE_BINARY_DIR}/optimised-${label})
    ExternalProject_Add(optimised_${label}_build
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${optimised_dir}
      CMAKE_ARGS
        -DCMAKE_CXX_COMPILER=${compiler}
        -DCMAKE_BUILD_TYPE=Release
        -DMERGE_SORT_BUILD_TESTS=ON
        -DMERGE_SORT_BUILD_BENCHMARKS=OFF
        -DMERGE_SORT_OPTIMISED_CHECK=ON
        -DMERGE_SORT_WARNINGS_AS_ERRORS=${MERGE_SORT_WARNINGS_AS_ERRORS}
      # The demo too, so that the tree installs: the sizes gate measures this Release
      # build of the library (below) rather than compiling another copy of it.
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${optimised_dir} --target float_mode_test merge_sort_demo
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${optimised_dir}/tests/float_mode_test
      INSTALL_COMMAND "")
    add_test(NAME float_mode_optimised_${label}
      COMMAND ${optimised_dir}/tests/float_mode_test --gtest_brief=1)
    set_tests_properties(float_mode_optimised_${label} PROPERTIES LABELS gate TIMEOUT 300)
  endforeach()
endif()

# What the sort costs a program in size (cmake/check_sizes.cmake): a Release build of the
# library of its own, programs that sort one type, every form, and the header-only mode.
# The library is the optimised build's above where there is one (Release, this compiler:
# the same objects as a build of the library alone; the warning options it adds change no
# code), else a build of the gate's own.
find_program(SIZE_TOOL NAMES size llvm-size)
if(SIZE_TOOL AND NOT CMAKE_CROSSCOMPILING AND NOT MSVC)
  set(sizes_library_dir "")
  if(TARGET optimised_this_build)
    set(sizes_library_dir ${CMAKE_BINARY_DIR}/optimised-this)
  endif()
  add_test(NAME sizes
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${CMAKE_BINARY_DIR}/sizes
            -DGENERATOR=${CMAKE_GENERATOR} -DCXX_COMPILER=${CMAKE_CXX_COMPILER} -DSIZE=${SIZE_TOOL}
            -DLIBRARY_BUILD_DIR=${sizes_library_dir}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_sizes.cmake)
  set_tests_properties(sizes PROPERTIES LABELS gate TIMEOUT 1800 COST 300)
else()
  add_skipped_gate(sizes "no size tool, or a cross or MSVC build")
endif()
