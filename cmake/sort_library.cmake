# The sort's compiled part. Most of it is made once for each number type and order, so
# that a program linking the static library takes in the objects of what it calls and no
# others: one object library a type and order, of every source in MERGE_SORT_UNIT_SOURCES,
# compiled with that type's place in NumberTypes (include/merge_sort/detail/config.h) and
# the order (src/kernels/unit.h reads them), its objects put into the library.
#
# merge_sort_add_sort_library(<name> [STATIC|SHARED] [UNITY]) makes the library <name>
# and its object libraries <name>_unit_<type>_<order>; merge_sort_sort_library_targets(<name>
# <out>) lists them all in <out>; merge_sort_compile_options(<name> <option>...) gives them
# all compile options.
#
# A unit's sequential files (the number entries and the three kernels) are compiled as one
# file, a unity build, where MERGE_SORT_UNITY_LIBRARY is on: they include the same headers
# and instantiate the same merges and networks, which apart cost each file the parse and
# the code again, about half a copy of the sort's compile time (14 CPU-seconds a unit
# against 28 in Release, GCC 12). The parallel entries stay an object of their own, so
# that a program that sorts on one thread links none of the threads' code. UNITY asks for
# it whatever the option (a copy that no analysis reads).

# The count of NumberTypes; src/kernels/unit.h checks it against the list.
set(MERGE_SORT_NUMBER_TYPES 6)
set(MERGE_SORT_SOURCES
  src/merge_sort.cpp
  src/float_mode.cpp
  src/path_choice.cpp
  src/kernels/copy.cpp
  src/kernels/scalar.cpp)
set(MERGE_SORT_UNIT_SOURCES
  src/number_entries.cpp
  src/parallel_entries.cpp
  src/kernels/neon.cpp
  src/kernels/avx2.cpp
  src/kernels/avx512.cpp)

# Off by default in a build of the tests, whose clang-tidy gate reads every source's own
# compile command; on in the other builds, and in the tests' own builds of other
# configurations (tests/, cmake/quality_gates.cmake), which no analysis reads.
if(MERGE_SORT_BUILD_TESTS)
  set(unity_default OFF)
else()
  set(unity_default ON)
endif()
option(MERGE_SORT_UNITY_LIBRARY "Compile each number type and order's sequential sources as one file"
  ${unity_default})
set_source_files_properties(src/number_entries.cpp src/kernels/neon.cpp src/kernels/avx2.cpp
  src/kernels/avx512.cpp PROPERTIES UNITY_GROUP sequential)

function(merge_sort_add_sort_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "UNITY" "" "")
  set(unity OFF)
  if(MERGE_SORT_UNITY_LIBRARY OR arg_UNITY)
    set(unity ON)
  endif()
  add_library(${name} ${arg_UNPARSED_ARGUMENTS} ${MERGE_SORT_SOURCES})
  get_target_property(pic ${name} POSITION_INDEPENDENT_CODE)
  get_target_property(type ${name} TYPE)
  math(EXPR last_type "${MERGE_SORT_NUMBER_TYPES} - 1")
  foreach(number_type RANGE ${last_type})
    foreach(order 0 1)
      set(unit ${name}_unit_${number_type}_${order})
      add_library(${unit} OBJECT ${MERGE_SORT_UNIT_SOURCES})
      target_compile_definitions(${unit} PRIVATE MERGE_SORT_UNIT_TYPE=${number_type}
        MERGE_SORT_UNIT_ORDER=${order} MERGE_SORT_UNIT_TYPES=${MERGE_SORT_NUMBER_TYPES})
      target_include_directories(${unit} PRIVATE ${MERGE_SORT_INCLUDE_DIR})
      target_compile_features(${unit} PRIVATE cxx_std_17)
      set_target_properties(${unit} PROPERTIES UNITY_BUILD ${unity} UNITY_BUILD_MODE GROUP)
      if(pic OR type STREQUAL "SHARED_LIBRARY")
        set_target_properties(${unit} PROPERTIES POSITION_INDEPENDENT_CODE ON)
      endif()
      target_sources(${name} PRIVATE $<TARGET_OBJECTS:${unit}>)
    endforeach()
  endforeach()
endfunction()

function(merge_sort_sort_library_targets name out)
  set(targets ${name})
  math(EXPR last_type "${MERGE_SORT_NUMBER_TYPES} - 1")
  foreach(number_type RANGE ${last_type})
    foreach(order 0 1)
      list(APPEND targets ${name}_unit_${number_type}_${order})
    endforeach()
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(merge_sort_compile_options name)
  merge_sort_sort_library_targets(${name} targets)
  foreach(target IN LISTS targets)
    target_compile_options(${target} PRIVATE ${ARGN})
  endforeach()
endfunction()
