# The sort's compiled part. Most of it is made once for each number type and order, so
# that a program linking the static library takes in the objects of what it calls and no
# others: one object library a type and order, of every source in MERGE_SORT_UNIT_SOURCES,
# compiled with that type's place in NumberTypes (include/merge_sort/detail/config.h) and
# the order (src/kernels/unit.h reads them), its objects put into the library.
#
# merge_sort_add_sort_library(<name> [STATIC|SHARED]) makes the library <name> and its
# object libraries <name>_unit_<type>_<order>; merge_sort_sort_library_targets(<name> <out>)
# lists them all in <out>; merge_sort_compile_options(<name> <option>...) gives them all
# compile options.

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

function(merge_sort_add_sort_library name)
  add_library(${name} ${ARGN} ${MERGE_SORT_SOURCES})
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
