# The flags this project builds its own targets with: warnings (errors with
# MERGE_SORT_WARNINGS_AS_ERRORS) on every one, and with MERGE_SORT_SANITIZE or
# MERGE_SORT_BUILD_FUZZER the instrumentation on every one but the library that is
# installed and the targets marked MERGE_SORT_PLAIN. None of them is a directory-wide option, so nothing built beside this
# project (GoogleTest, a parent project) gets them, and none is part of any target's
# interface, so nothing reaches the users of the installed package.
#
# merge_sort_apply_build_flags(<dir>), called once at the end of the top-level
# CMakeLists.txt, puts them on every target that <dir> and its subdirectories define.

if(MSVC)
  set(MERGE_SORT_WARNING_FLAGS /W4 /permissive-)
  if(MERGE_SORT_WARNINGS_AS_ERRORS)
    list(APPEND MERGE_SORT_WARNING_FLAGS /WX)
  endif()
else()
  set(MERGE_SORT_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
      -Wold-style-cast -Wnon-virtual-dtor -Wcast-align -Wnull-dereference -Wdouble-promotion
      -Wformat=2 -Wimplicit-fallthrough)
  if(MERGE_SORT_WARNINGS_AS_ERRORS)
    list(APPEND MERGE_SORT_WARNING_FLAGS -Werror)
  endif()
endif()

set(MERGE_SORT_INSTRUMENT OFF)
set(MERGE_SORT_INSTRUMENT_COMPILE_FLAGS "")
set(MERGE_SORT_INSTRUMENT_LINK_FLAGS "")
if(MERGE_SORT_BUILD_FUZZER AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "MERGE_SORT_BUILD_FUZZER needs clang's libFuzzer; the compiler is ${CMAKE_CXX_COMPILER_ID}")
endif()
if(MERGE_SORT_SANITIZE_THREAD AND (MERGE_SORT_SANITIZE OR MERGE_SORT_BUILD_FUZZER))
  message(FATAL_ERROR "ThreadSanitizer cannot share a build with AddressSanitizer: "
          "MERGE_SORT_SANITIZE_THREAD goes without MERGE_SORT_SANITIZE and MERGE_SORT_BUILD_FUZZER")
endif()
if(MERGE_SORT_SANITIZE OR MERGE_SORT_BUILD_FUZZER OR MERGE_SORT_SANITIZE_THREAD)
  set(MERGE_SORT_INSTRUMENT ON)
  if(MERGE_SORT_SANITIZE_THREAD)
    set(MERGE_SORT_INSTRUMENT_COMPILE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    set(MERGE_SORT_INSTRUMENT_LINK_FLAGS -fsanitize=thread)
  elseif(MSVC)
    # MSVC has AddressSanitizer, and no UndefinedBehaviorSanitizer.
    set(MERGE_SORT_INSTRUMENT_COMPILE_FLAGS /fsanitize=address /Zi)
  else()
    set(MERGE_SORT_INSTRUMENT_COMPILE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    set(MERGE_SORT_INSTRUMENT_LINK_FLAGS -fsanitize=address,undefined)
    if(MERGE_SORT_BUILD_FUZZER)
      # Coverage feedback from all the code, the sort included; libFuzzer's runtime and
      # its main() go into the fuzz target alone.
      list(APPEND MERGE_SORT_INSTRUMENT_COMPILE_FLAGS -fsanitize=fuzzer-no-link)
    endif()
  endif()
  if(NOT MSVC)
    # Not every compiler that takes GCC's options has the runtimes (MinGW-w64 has none,
    # clang needs libclang-rt-N-dev): try before relying on them.
    include(CheckCXXSourceCompiles)
    list(JOIN MERGE_SORT_INSTRUMENT_COMPILE_FLAGS " " CMAKE_REQUIRED_FLAGS)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${MERGE_SORT_INSTRUMENT_LINK_FLAGS})
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("int main() { return 0; }" MERGE_SORT_SANITIZERS_LINK)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    unset(CMAKE_REQUIRED_QUIET)
    if(NOT MERGE_SORT_SANITIZERS_LINK)
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot build with ${MERGE_SORT_INSTRUMENT_COMPILE_FLAGS}: "
              "its sanitizer runtimes are missing; build without MERGE_SORT_SANITIZE (e.g. the release preset)")
    endif()
  endif()
endif()

function(merge_sort_apply_build_flags directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    target_compile_options(${target} PRIVATE ${MERGE_SORT_WARNING_FLAGS})
    # The installed library and its objects (cmake/sort_library.cmake) are never instrumented.
    # Nor is a target marked MERGE_SORT_PLAIN (a test that measures an uninstrumented build).
    get_target_property(plain ${target} MERGE_SORT_PLAIN)
    if(MERGE_SORT_INSTRUMENT AND NOT target MATCHES "^merge_sort($|_unit_)" AND NOT plain)
      target_compile_options(${target} PRIVATE ${MERGE_SORT_INSTRUMENT_COMPILE_FLAGS})
      if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        target_link_options(${target} PRIVATE ${MERGE_SORT_INSTRUMENT_LINK_FLAGS})
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    merge_sort_apply_build_flags(${subdirectory})
  endforeach()
endfunction()

# The tests' own optimised builds of other configurations (ThreadSanitizer, the fuzz
# targets, AArch64; cmake/quality_gates.cmake, cmake/aarch64_tests.cmake): -O2 as
# RelWithDebInfo, with line tables only (-g1), which is what their reports' stack traces
# read. Full debug information at -O2 doubles GCC's time on the sort's files (its
# variable tracking: 7.1 against 3.7 CPU-seconds for one type's sequential file).
set(MERGE_SORT_LINE_TABLES_FLAGS "-O2 -g1 -DNDEBUG")
