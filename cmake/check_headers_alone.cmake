# Compiles every header of include/ alone, as the only line of a translation unit, as
# C++17 and as C++20, with warnings as errors: each installed header includes what it
# uses, whichever a user includes first. Then every header in one file, header-only
# (MSORT_HEADER_ONLY, through the build's forwarding headers in HEADER_ONLY_DIR), which
# brings the library's sources (src/) into that file: of the macros they define, none but
# their include guards may be left to it.
#
# Usage: cmake -DCXX_COMPILER=... -DINCLUDE_DIR=... -DSOURCE_DIR=... -DHEADER_ONLY_DIR=...
#              -DWORK_DIR=... -P check_headers_alone.cmake
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/compile_alone.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(GLOB_RECURSE headers RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/*.h)
set(failed "")
set(count 0)
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} name)
  set(source ${WORK_DIR}/${name}.cpp)
  file(WRITE ${source} "#include <${header}>\n")
  foreach(standard 17 20)
    execute_process(
      COMMAND ${CXX_COMPILER} -std=c++${standard} -Wall -Wextra -Werror -fsyntax-only
              -I${INCLUDE_DIR} ${source}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      list(APPEND failed "${header} as C++${standard}")
      message("${header} does not compile alone as C++${standard}:\n${output}")
    endif()
  endforeach()
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no header in ${INCLUDE_DIR}")
endif()

# The macros that the library's sources define, each file's include guard apart (the
# name that its first #ifndef tests).
file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
set(source_macros "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*(define|ifndef)[ \t]+[A-Za-z_][A-Za-z0-9_]*")
  set(guard "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "(define|ifndef)[ \t]+([A-Za-z_][A-Za-z0-9_]*)" found "${line}")
    if(CMAKE_MATCH_1 STREQUAL "ifndef")
      if(guard STREQUAL "")
        set(guard "${CMAKE_MATCH_2}")
      endif()
    elseif(NOT CMAKE_MATCH_2 STREQUAL guard)
      list(APPEND source_macros "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES source_macros)
if(NOT "MERGE_SORT_X86" IN_LIST source_macros)
  message(FATAL_ERROR "no macro found in the sources of ${SOURCE_DIR}/src")
endif()
set(every_header "")
foreach(header IN LISTS headers)
  string(APPEND every_header "#include <${header}>\n")
endforeach()
set(source ${WORK_DIR}/every_header_header_only.cpp)
file(WRITE ${source} "${every_header}")
foreach(standard 17 20)
  # -dM: the macros defined at the end of the file, one "#define NAME ..." a line.
  execute_process(
    COMMAND ${CXX_COMPILER} -std=c++${standard} -E -dM -DMSORT_HEADER_ONLY -I${INCLUDE_DIR}
            -I${HEADER_ONLY_DIR} ${source}
    RESULT_VARIABLE result OUTPUT_VARIABLE defined ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    list(APPEND failed "every header, header-only, as C++${standard}")
    message("every header, header-only, does not preprocess as C++${standard}:\n${errors}")
    continue()
  endif()
  foreach(macro IN LISTS source_macros)
    if(defined MATCHES "#define ${macro}[ (\n]")
      list(APPEND failed "${macro} left to a user's file header-only as C++${standard}")
      message("header-only, the library's sources leave ${macro} defined to the user's file "
              "as C++${standard}: #undef it where its file is done with it")
    endif()
  endforeach()
endforeach()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
message(STATUS "${count} headers compile alone as C++17 and C++20; header-only, they leave no "
               "macro of the sources'")
