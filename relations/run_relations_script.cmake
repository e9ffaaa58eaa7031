# Runs a relations script through "vexa script" and compares the error file
# it writes byte for byte with the expected one.
# -DVEXA=program -DDIR=fixture folder -DOUT=error file -DEXPECTED=file
file(REMOVE ${OUT})
execute_process(COMMAND ${VEXA} script ${DIR}/run.js ${DIR} ${OUT}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vexa script ended with ${status}:\n${out}\n${err}")
endif()
if(NOT out STREQUAL "true\ntrue\n5 F1\n")
  message(FATAL_ERROR "unexpected output:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differ)
if(differ)
  file(READ ${OUT} got)
  message(FATAL_ERROR "the error file differs from ${EXPECTED}:\n${got}")
endif()
