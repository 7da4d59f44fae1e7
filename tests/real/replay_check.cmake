# Replays RECORDING with the real `tova` tool (TOVA) against CONFIG and
# checks the output: exactly EXPECTED (the golden replay), the tracker
# calibrated, and no gesture fired.
#   cmake -DTOVA=... -DCONFIG=... -DRECORDING=... -DEXPECTED=... -P replay_check.cmake
execute_process(COMMAND ${TOVA} replay ${CONFIG} ${RECORDING}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tova replay failed (${status}): ${errors}")
endif()
file(READ ${EXPECTED} expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "replay differs from ${EXPECTED}:\n${output}")
endif()
if(NOT output MATCHES " ms  calibrated\n")
  message(FATAL_ERROR "the tracker never calibrated:\n${output}")
endif()
if(output MATCHES " ms  event " OR NOT output MATCHES ", 0 events")
  message(FATAL_ERROR "a gesture fired on a person keeping still:\n${output}")
endif()
