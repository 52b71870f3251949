# The sort's compiled part. Most of it is made once for each number type and order, so
# that a program linking the static library takes in the objects of what it calls and no
# others: one object library a type and order, of every source in MERGE_SORT_UNIT_SOURCES,
# compiled with that type's place in NumberTypes (include/merge_sort/detail/config.h) and
# the order (src/kernels/unit.h reads them), its objects put into the library.
#
# merge_sort_add_sort_library(<name> [STATIC|SHARED|EXCLUDE_FROM_ALL] [SEPARATE] [TEST_SEAMS])
# makes the library <name> and its object libraries <name>_unit_<type>_<order>;
# merge_sort_sort_library_targets(<name> <out>) lists them all in <out>;
# merge_sort_compile_options(<name> <option>...) gives them all compile options.
#
# A unit's sequential files (the number entries and the vector paths' kernels) are compiled
# as one file, a unity build: they include the same headers and instantiate the same merges and
# networks, which apart cost each file the parse and the code again. Measured in Release
# with GCC 12 (15 cores, load 24, CPU seconds of the whole library): 217 apart, 131 as one
# file a unit. The parallel entries stay an object of their own, so that a program that
# sorts on one thread links none of the threads' code. SEPARATE keeps every file apart:
# the copy that clang-tidy reads file by file (CMakeLists.txt), never built. TEST_SEAMS
# compiles in, with MSORT_TEST_SEAMS, what only the tests read (the record of the kernel
# each sort of numbers ran on: src/path_choice.h), and hands the definition to whatever
# links the library, for the declarations: only on the copies that the tests link, never
# on the library that is installed.

# The count of NumberTypes; src/kernels/unit.h checks it against the list.
set(MERGE_SORT_NUMBER_TYPES 6)
# The vector paths, as src/kernels/path_list.h lists them (the X(name) lines of
# MSORT_VECTOR_PATHS), in MERGE_SORT_VECTOR_PATHS, the scalar path left out; their
# operations files src/kernels/<name>.cpp in MERGE_SORT_VECTOR_PATH_SOURCES. The scalar
# path's file is compiled once (MERGE_SORT_SOURCES); every other once for each number type
# and order. src/header_only.h includes the same files, checked here.
function(merge_sort_read_vector_paths)
  get_filename_component(source_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${source_dir}/kernels/path_list.h ${source_dir}/header_only.h)
  # The macro's definition, its lines continued by a backslash, and the X(name) in it.
  file(READ ${source_dir}/kernels/path_list.h list_file)
  string(REGEX MATCH "#define MSORT_VECTOR_PATHS\\(X\\)([^\n]*\\\\\n)*[^\n]*" definition
    "${list_file}")
  string(REGEX MATCHALL "X\\([a-z0-9_]+\\)" paths "${definition}")
  list(TRANSFORM paths REPLACE "X\\(([a-z0-9_]+)\\)" "\\1")
  list(POP_FRONT paths first)
  if(NOT first STREQUAL "scalar" OR paths STREQUAL "")
    message(FATAL_ERROR "src/kernels/path_list.h: the scalar path first, then the vector "
                        "paths, one X(name) a line")
  endif()
  set(sources "")
  set(expected kernels/scalar.cpp)
  foreach(path IN LISTS paths)
    if(NOT EXISTS ${source_dir}/kernels/${path}.cpp)
      message(FATAL_ERROR "src/kernels/path_list.h lists ${path}: no src/kernels/${path}.cpp")
    endif()
    list(APPEND sources src/kernels/${path}.cpp)
    list(APPEND expected kernels/${path}.cpp)
  endforeach()
  # The paths' files that src/header_only.h includes (copy.cpp is no path's): exactly these.
  file(STRINGS ${source_dir}/header_only.h included REGEX "^#include \"kernels/[a-z0-9_]+\\.cpp\"")
  list(TRANSFORM included REPLACE "^#include \"(kernels/[a-z0-9_]+\\.cpp)\".*" "\\1")
  list(REMOVE_ITEM included kernels/copy.cpp)
  list(SORT included)
  list(SORT expected)
  if(NOT included STREQUAL expected)
    list(JOIN included ", " included)
    list(JOIN expected ", " expected)
    message(FATAL_ERROR "src/header_only.h includes the paths' files ${included}; "
                        "src/kernels/path_list.h lists ${expected}")
  endif()
  set(MERGE_SORT_VECTOR_PATHS ${paths} PARENT_SCOPE)
  set(MERGE_SORT_VECTOR_PATH_SOURCES ${sources} PARENT_SCOPE)
endfunction()
merge_sort_read_vector_paths()

set(MERGE_SORT_SOURCES
  src/merge_sort.cpp
  src/float_mode.cpp
  src/path_choice.cpp
  src/kernels/copy.cpp
  src/kernels/scalar.cpp)
set(MERGE_SORT_UNIT_SOURCES
  src/number_entries.cpp
  src/parallel_entries.cpp
  ${MERGE_SORT_VECTOR_PATH_SOURCES})

# Every unit's sequential files, as one.
set_source_files_properties(src/number_entries.cpp ${MERGE_SORT_VECTOR_PATH_SOURCES}
  PROPERTIES UNITY_GROUP sequential)

function(merge_sort_add_sort_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SEPARATE;TEST_SEAMS" "" "")
  set(unity ON)
  if(arg_SEPARATE)
    set(unity OFF)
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
      # GCC does not align the stack to 32 or 64 bytes on 64-bit Windows, so a vector
      # register it spills may be moved with an instruction that needs that alignment:
      # there, the assembler is told to use the unaligned forms. There, too, GCC's folding
      # of identical functions (the int64 and uint64 kernels share much of their code)
      # leaves a function that returns an AVX vector without AVX enabled, a change of
      # calling convention it warns about (-Wpsabi): the folding is left off. Both go to
      # the whole unit, whose kernels are compiled as one file with its number entries.
      if(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${unit} PRIVATE -Wa,-muse-unaligned-vector-move -fno-ipa-icf)
      endif()
      if(pic OR type STREQUAL "SHARED_LIBRARY")
        set_target_properties(${unit} PROPERTIES POSITION_INDEPENDENT_CODE ON)
      endif()
      if(arg_TEST_SEAMS)
        target_compile_definitions(${unit} PRIVATE MSORT_TEST_SEAMS)
      endif()
      target_sources(${name} PRIVATE $<TARGET_OBJECTS:${unit}>)
    endforeach()
  endforeach()
  if(arg_TEST_SEAMS)
    target_compile_definitions(${name} PUBLIC MSORT_TEST_SEAMS)
  endif()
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
