# Runs the commands that README.md and docs/*.md give a reader to type, as typed, in a
# scratch copy of the source tree, so that a command that fails as written fails here.
#
# Usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... [-DFILES=<file>;<file>...]
#              -P check_doc_commands.cmake
#
# Every fenced block of those files must say what it is, on its opening line:
#   ```sh        commands to type: run, in the files' order, each block by bash -e;
#   ```console   a session shown with its output: its "$ " lines run, after every sh block
#                (the README shows the demo's output before the command that builds it);
#   ```cpp       C++ (compiled by cmake/check_readme_examples.cmake), ```cmake a CMake
#                fragment (built by the install gate's consumer), ```text anything else
#                (listings, signatures): not run.
# A block with no word fails the check. The line before an sh or console block may say why
# it is not run, or what it needs:
#   <!-- not run: <reason> -->     never run here (listed with its reason);
#   <!-- needs: <program>... -->   run only where every program is found (else listed);
#   <!-- exits: <status>, <why> --> the status the block ends with, where it is not 0.
# (Several such lines may stand before one block.)
#
# Placeholders such as <dir> or <asan-dir> become folders under WORK_DIR/placeholders. The
# commands run in WORK_DIR/source, a copy of SOURCE_DIR without build/ and .git, so that
# later blocks find what earlier ones built there; a block identical to one that ran
# already is not run again. Beside them: my_program.cpp, the program the README builds.
# Each block's standard input is one NUL byte: the demo, waiting for a key, reads it and
# exits with its value, 0. PKG_CONFIG_PATH and CMAKE_PREFIX_PATH are cleared, so that only
# what a block sets reaches its commands; Wine gets a prefix of its own under WORK_DIR;
# builds take at most CMAKE_BUILD_PARALLEL_LEVEL (4 unless set) jobs.
cmake_policy(VERSION 3.25)

foreach(variable IN ITEMS SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "check_doc_commands.cmake: -D${variable}=... is needed")
  endif()
endforeach()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
get_filename_component(WORK_DIR "${WORK_DIR}" ABSOLUTE)
if(NOT DEFINED FILES OR "${FILES}" STREQUAL "")
  file(GLOB docs "${SOURCE_DIR}/docs/*.md")
  set(FILES "${SOURCE_DIR}/README.md" ${docs})
endif()
find_program(BASH bash REQUIRED)

# The scratch tree: the sources as they stand, without any build or the repository.
file(REMOVE_RECURSE "${WORK_DIR}")
set(tree "${WORK_DIR}/source")
file(MAKE_DIRECTORY "${tree}" "${WORK_DIR}/placeholders")
file(GLOB entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*" "${SOURCE_DIR}/.*")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(build|\\.git|\\.|\\.\\.)$")
    file(COPY "${SOURCE_DIR}/${entry}" DESTINATION "${tree}")
  endif()
endforeach()
file(WRITE "${tree}/my_program.cpp"
  "#include <merge_sort/merge_sort.h>\n\n#include <cstdint>\n\n"
  "int main()\n{\n    std::int32_t values[] = {3, 1, 2};\n    std::int32_t scratch[3];\n"
  "    merge_sort(values, scratch, 3);\n    return values[0] == 1 && values[2] == 3 ? 0 : 1;\n}\n")
set(key "${WORK_DIR}/key")
execute_process(COMMAND head -c 1 /dev/zero OUTPUT_FILE "${key}")

set(ENV{PKG_CONFIG_PATH} "")
set(ENV{CMAKE_PREFIX_PATH} "")
set(ENV{WINEPREFIX} "${WORK_DIR}/wine-prefix")
set(ENV{WINEDEBUG} "-all")
if("$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
  set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} 4)
endif()

string(ASCII 1 SEMICOLON)
string(ASCII 2 OPEN)
string(ASCII 3 CLOSE)
string(ASCII 4 BACKSLASH)
set(failed "")
set(skipped "")
set(ran "")
set(ran_blocks "")
set(sessions "")

# Runs one block's commands in the scratch tree; `name` says where it is.
function(run_commands name status_and_commands)
  string(REGEX MATCH "^[0-9]+" status "${status_and_commands}")
  string(REGEX REPLACE "^[0-9]+:" "" commands "${status_and_commands}")
  string(REPLACE "${SEMICOLON}" ";" commands "${commands}")
  string(REPLACE "${OPEN}" "[" commands "${commands}")
  string(REPLACE "${CLOSE}" "]" commands "${commands}")
  string(REPLACE "${BACKSLASH}" "\\" commands "${commands}")
  string(REGEX MATCHALL "<[a-z][a-z0-9-]*>" placeholders "${commands}")
  foreach(placeholder IN LISTS placeholders)
    string(REGEX REPLACE "[<>]" "" folder "${placeholder}")
    string(REPLACE "${placeholder}" "${WORK_DIR}/placeholders/${folder}" commands "${commands}")
  endforeach()
  message(STATUS "${name}:\n${commands}")
  string(TIMESTAMP started "%s")
  execute_process(COMMAND ${BASH} -e -o pipefail -c "${commands}"
                  WORKING_DIRECTORY "${tree}" INPUT_FILE "${key}" TIMEOUT 900
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(TIMESTAMP ended "%s")
  math(EXPR seconds "${ended} - ${started}")
  set(name "${name}, ${seconds} s")
  if(NOT result STREQUAL status)
    message("${name} failed (exit status ${result}, not ${status}):\n${output}")
    set(failed "${failed};${name}" PARENT_SCOPE)
  else()
    set(ran "${ran};${name}" PARENT_SCOPE)
  endif()
endfunction()

# Reads one file's blocks: checks each says what it is, runs its sh blocks, and keeps its
# console blocks (as name, then commands) for after every sh block.
function(check_file file)
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
  # One list element a line: ';', brackets and '\', which a CMake list treats as its own,
  # are held as other characters until the commands run.
  file(READ "${file}" text)
  string(REPLACE "\\" "${BACKSLASH}" text "${text}")
  string(REPLACE ";" "${SEMICOLON}" text "${text}")
  string(REPLACE "[" "${OPEN}" text "${text}")
  string(REPLACE "]" "${CLOSE}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(in_block FALSE)
  set(previous "")
  set(number 0)
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(NOT in_block)
      if(line MATCHES "^ *```(.*)$")
        set(kind "${CMAKE_MATCH_1}")
        set(in_block TRUE)
        math(EXPR number "${number} + 1")
        set(name "${shown}:${line_number} (block ${number}, ${kind})")
        set(commands "")
        set(markers "${previous}")
      elseif(line MATCHES "^ *<!--.*-->$")
        string(STRIP "${line}" line)
        list(APPEND previous "${line}")
      elseif(NOT line STREQUAL "")
        set(previous "")
      endif()
      continue()
    endif()
    if(NOT line MATCHES "^ *```$")
      # The block's own indentation (a block inside a list item) is not the command's.
      string(REGEX REPLACE "^   ?" "" line "${line}")
      if(kind STREQUAL "console")
        if(line MATCHES "^\\$ (.*)$")
          string(APPEND commands "${CMAKE_MATCH_1}\n")
        endif()
      else()
        string(APPEND commands "${line}\n")
      endif()
      continue()
    endif()
    set(in_block FALSE)
    set(previous "")
    if(kind STREQUAL "")
      set(failed "${failed};${name}: say what the block is (sh, console, cpp, cmake, text)")
      continue()
    elseif(NOT kind MATCHES "^(sh|console)$")
      continue()
    endif()
    set(status 0)
    set(not_run "")
    set(programs "")
    foreach(marker IN LISTS markers)
      if(marker MATCHES "^<!-- not run: (.*) -->$")
        set(not_run "${CMAKE_MATCH_1}")
      elseif(marker MATCHES "^<!-- needs: (.*) -->$")
        string(REPLACE " " ";" programs "${CMAKE_MATCH_1}")
      elseif(marker MATCHES "^<!-- exits: ([0-9]+)")
        set(status ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT not_run STREQUAL "")
      set(skipped "${skipped};${name}: ${not_run}")
      continue()
    endif()
    if(programs)
      set(missing "")
      foreach(program IN LISTS programs)
        unset(found)
        find_program(found ${program} NO_CACHE)
        if(NOT found)
          list(APPEND missing ${program})
        endif()
      endforeach()
      if(missing)
        set(skipped "${skipped};${name}: needs ${missing}, not found")
        continue()
      endif()
    endif()
    string(PREPEND commands "${status}:")
    if(commands IN_LIST ran_blocks)
      set(ran "${ran};${name} (the same commands ran already)")
      continue()
    endif()
    list(APPEND ran_blocks "${commands}")
    if(kind STREQUAL "console")
      list(APPEND sessions "${name}" "${commands}")
      continue()
    endif()
    run_commands("${name}" "${commands}")
  endforeach()
  if(in_block)
    set(failed "${failed};${name}: not closed")
  endif()
  foreach(variable IN ITEMS failed skipped ran ran_blocks sessions)
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()

foreach(file IN LISTS FILES)
  get_filename_component(file "${file}" ABSOLUTE)
  check_file("${file}")
endforeach()
while(sessions)
  list(POP_FRONT sessions name commands)
  run_commands("${name}" "${commands}")
endwhile()

# The sentinels of ';' and brackets go back once the lists are joined into lines.
function(as_lines variable list)
  string(REGEX REPLACE "^;" "" list "${list}")
  string(REPLACE ";" "\n  " lines "${list}")
  string(REPLACE "${SEMICOLON}" ";" lines "${lines}")
  string(REPLACE "${OPEN}" "[" lines "${lines}")
  string(REPLACE "${CLOSE}" "]" lines "${lines}")
  string(REPLACE "${BACKSLASH}" "\\" lines "${lines}")
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()
as_lines(ran_lines "${ran}")
as_lines(skipped_lines "${skipped}")
message(STATUS "ran:\n  ${ran_lines}")
message(STATUS "not run here:\n  ${skipped_lines}")
if(NOT failed STREQUAL "")
  as_lines(failed_lines "${failed}")
  message(FATAL_ERROR "documented commands that fail, or blocks that say not what they are:\n  ${failed_lines}")
endif()
