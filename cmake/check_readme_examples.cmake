# Compiles every ```cpp block of the README, and of the other Markdown files named, as a
# translation unit of its own, exactly as shown, as C++17 and C++20 (a block whose first
# line is "// C++20" as C++20 alone), with warnings as errors, so that an example that a
# reader copies compiles.
#
# Usage: cmake -DCXX_COMPILER=... -DINCLUDE_DIR=... -DREADME=... [-DDOCS=<file>;<file>...]
#              -DWORK_DIR=... -P check_readme_examples.cmake
#
# README must hold at least one cpp block; the files of DOCS (a CMake list) may hold none.
# Messages name each example by its file, relative to the README's folder, and its number
# in that file ("docs/using.md example 3"). From add_test, join the list with
# "$<SEMICOLON>", since add_test would split a plain ';' into separate arguments.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/compile_alone.cmake)

foreach(variable IN ITEMS CXX_COMPILER INCLUDE_DIR README WORK_DIR)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "check_readme_examples.cmake: -D${variable}=... is needed")
  endif()
endforeach()

# Relative paths are taken from the folder cmake runs in.
get_filename_component(README "${README}" ABSOLUTE)
get_filename_component(WORK_DIR "${WORK_DIR}" ABSOLUTE)
get_filename_component(root "${README}" DIRECTORY)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(opening "```cpp\n")
string(LENGTH "${opening}" opening_length)
set(failed "")

# Compiles the cpp blocks of one file; sets <count_variable> to how many it holds.
function(check_examples file count_variable)
  get_filename_component(file "${file}" ABSOLUTE)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no such file: ${file}")
  endif()
  file(RELATIVE_PATH name "${root}" "${file}")
  if(name MATCHES "^\\.\\./")
    set(name "${file}")
  endif()
  string(MAKE_C_IDENTIFIER "${name}" folder)
  file(MAKE_DIRECTORY ${WORK_DIR}/${folder})
  file(READ "${file}" text)
  set(count 0)
  while(TRUE)
    # The blocks are cut out by position: a regular expression's list of matches would
    # split them at the code's semicolons.
    string(FIND "${text}" "${opening}" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR start "${at} + ${opening_length}")
    string(SUBSTRING "${text}" ${start} -1 text)
    math(EXPR count "${count} + 1")
    string(FIND "${text}" "```" end)
    if(end EQUAL -1)
      list(APPEND failed "${name} example ${count} (not closed)")
      message("${name} example ${count} has no closing ```")
      break()
    endif()
    string(SUBSTRING "${text}" 0 ${end} block)
    string(SUBSTRING "${text}" ${end} -1 text)
    set(source ${WORK_DIR}/${folder}/example_${count}.cpp)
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
        list(APPEND failed "${name} example ${count} as C++${standard}")
        message("${name} example ${count} (${source}) does not compile as C++${standard}:\n${output}")
      else()
        message(STATUS "${name} example ${count} compiles as C++${standard}")
      endif()
    endforeach()
  endwhile()
  set(${count_variable} ${count} PARENT_SCOPE)
  set(failed "${failed}" PARENT_SCOPE)
endfunction()

check_examples("${README}" readme_count)
if(readme_count EQUAL 0)
  message(FATAL_ERROR "no cpp block in ${README}")
endif()
foreach(file IN LISTS DOCS)
  check_examples("${file}" file_count)
endforeach()
if(failed)
  string(REPLACE ";" "\n  " failed_lines "${failed}")
  message(FATAL_ERROR "examples that do not compile:\n  ${failed_lines}")
endif()
