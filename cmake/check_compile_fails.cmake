# Compiles one source that must not compile, and checks that the compiler's messages
# name the requirement it breaks, so that a wrong argument gives a short error that says
# what is wrong.
#
# Usage: cmake -DCXX_COMPILER=... -DINCLUDE_DIR=... -DSOURCE=... -DEXPECTED=... -P check_compile_fails.cmake
execute_process(
  COMMAND ${CXX_COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE_DIR} ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled, but must not")
endif()
if(NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "the compiler's messages do not name ${EXPECTED}:\n${output}")
endif()
string(REGEX MATCHALL "\n" lines "${output}")
list(LENGTH lines line_count)
message(STATUS "refused, naming ${EXPECTED}, in ${line_count} lines of messages")
