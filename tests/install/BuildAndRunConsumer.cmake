# cmake -DSOURCE=... -DBINARY=... -DOPTIONS=... -P BuildAndRunConsumer.cmake:
# configures, builds and runs the outside project from scratch.
file(REMOVE_RECURSE ${BINARY})
foreach(step
        "${CMAKE_COMMAND};-S;${SOURCE};-B;${BINARY};${OPTIONS}"
        "${CMAKE_COMMAND};--build;${BINARY}"
        "${BINARY}/consumer")
  execute_process(COMMAND ${step} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message("${output}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step}: failed (${result})")
  endif()
endforeach()
