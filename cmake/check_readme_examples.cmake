# Compiles every ```cpp block of the README as a translation unit of its own, exactly as
# shown, as C++17 and C++20 (a block whose first line is "// C++20" as C++20 alone), with
# warnings as errors, so that an example that a reader copies compiles.
#
# Usage: cmake -DCXX_COMPILER=... -DINCLUDE_DIR=... -DREADME=... -DWORK_DIR=...
#              -P check_readme_examples.cmake
cmake_policy(VERSION 3.25)
file(READ ${README} text)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(opening "```cpp\n")
string(LENGTH "${opening}" opening_length)
set(count 0)
set(failed "")
while(TRUE)
  # The blocks are cut out by position: a regular expression's list of matches would
  # split them at the code's semicolons.
  string(FIND "${text}" "${opening}" at)
  if(at EQUAL -1)
    break()
  endif()
  math(EXPR start "${at} + ${opening_length}")
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "```" end)
  string(SUBSTRING "${text}" 0 ${end} block)
  string(SUBSTRING "${text}" ${end} -1 text)
  math(EXPR count "${count} + 1")
  set(source ${WORK_DIR}/example_${count}.cpp)
  file(WRITE ${source} "${block}")
  set(standards 17 20)
  if(block MATCHES "^// C\\+\\+20\n")
    set(standards 20)
  endif()
  foreach(standard IN LISTS standards)
    execute_process(
      COMMAND ${CXX_COMPILER} -std=c++${standard} -Wall -Wextra -Werror -fsyntax-only
              -I${INCLUDE_DIR} ${source}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      list(APPEND failed "example ${count} as C++${standard}")
      message("example ${count} (${source}) does not compile as C++${standard}:\n${output}")
    else()
      message(STATUS "example ${count} compiles as C++${standard}")
    endif()
  endforeach()
endwhile()
if(count EQUAL 0)
  message(FATAL_ERROR "no cpp block in ${README}")
endif()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
