# For the gates' scripts (cmake -P): run(<command> <arguments>...) runs a command, and
# stops the script with the command line where it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()
