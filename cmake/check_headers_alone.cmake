# Compiles every header of include/ alone, as the only line of a translation unit, as
# C++17 and as C++20, with warnings as errors: each installed header includes what it
# uses, whichever a user includes first.
#
# Usage: cmake -DCXX_COMPILER=... -DINCLUDE_DIR=... -DWORK_DIR=... -P check_headers_alone.cmake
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
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
message(STATUS "${count} headers compile alone as C++17 and C++20")
