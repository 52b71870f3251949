# For the gates that compile a source on its own (the README's and docs' examples, each
# installed header): compile_alone(<source> <what> <standards...>) compiles <source> with
# CXX_COMPILER against INCLUDE_DIR as each C++ standard given, with warnings as errors,
# and appends "<what> as C++<n>" to the caller's `failed` for each that does not compile,
# printing the compiler's messages.
function(compile_alone source what)
  foreach(standard IN LISTS ARGN)
    execute_process(
      COMMAND ${CXX_COMPILER} -std=c++${standard} -Wall -Wextra -Werror -fsyntax-only
              -I${INCLUDE_DIR} ${source}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      list(APPEND failed "${what} as C++${standard}")
      message("${what} (${source}) does not compile as C++${standard}:\n${output}")
    endif()
  endforeach()
  set(failed "${failed}" PARENT_SCOPE)
endfunction()
