# Compiles one source that must not compile, and checks that the compiler refuses it with
# one error only, whose text is the one the source names on its line
#   // Refused in C++17 and C++20 with: <regular expression>
# so that a wrong argument gives one short message, of this library's own, that says what
# is wrong, and nothing from inside the sort after it.
#
# Usage: cmake -DCXX_COMPILER=... -DINCLUDE_DIR=... -DSOURCE=... -DSTANDARD=17|20
#              -P check_compile_fails.cmake
file(STRINGS ${SOURCE} refused REGEX "^// Refused in .* with: ")
if(NOT refused)
  message(FATAL_ERROR "${SOURCE} names no message (// Refused in C++NN with: ...)")
endif()
string(REGEX REPLACE "^// Refused in .* with: " "" expected "${refused}")
execute_process(
  COMMAND ${CXX_COMPILER} -std=c++${STANDARD} -fsyntax-only -I${INCLUDE_DIR} ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled as C++${STANDARD}, but must not")
endif()
if(NOT output MATCHES "msort(::[a-z_]+)?: ${expected}")
  message(FATAL_ERROR "the compiler's messages do not say \"${expected}\":\n${output}")
endif()
string(REGEX MATCHALL "error: " errors "${output}")
list(LENGTH errors error_count)
if(NOT error_count EQUAL 1)
  message(FATAL_ERROR "${error_count} errors, where one should say what is wrong:\n${output}")
endif()
string(REGEX MATCHALL "\n" lines "${output}")
list(LENGTH lines line_count)
message(STATUS "refused as C++${STANDARD}: \"${expected}\", in ${line_count} lines of messages")
