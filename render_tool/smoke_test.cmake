# Renders a short chord and checks the report line and the file; then renders from a patch file.
execute_process(COMMAND ${TOOL} --notes 60,64,67 --seconds 0.25 --rate 48000 --block 100 --out ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render failed (${rc}): ${err}")
endif()
if(NOT out MATCHES "^rendered 0.25 s in [0-9]+\\.[0-9][0-9][0-9] s cpu \\(([0-9]+\\.[0-9]|inf) x realtime\\)\n$")
  message(FATAL_ERROR "unexpected report: ${out}")
endif()
file(SIZE ${OUT} size)
if(NOT size EQUAL 48044)  # 44-byte header + 12,000 frames × 4 bytes
  message(FATAL_ERROR "unexpected WAV size ${size}")
endif()
# A patch file: the init patch with one change renders; a record with a wrong kind is refused.
file(WRITE ${OUT}.json "{\"level\": 48.0}")
execute_process(COMMAND ${TOOL} --patch ${OUT}.json --seconds 0.25 --out ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a patch did not render (${rc}): ${err}")
endif()
file(WRITE ${OUT}.json "{\"level\": \"loud\"}")
execute_process(COMMAND ${TOOL} --patch ${OUT}.json --out ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "invalid type")
  message(FATAL_ERROR "a bad patch was not refused: ${rc} ${err}")
endif()
