# Runs the real program on a copy of a test page in a fresh folder and
# checks how it ended and what it left there.
#   -DPROGRAM=repVexaBrowser -DPAGE=page.html -DWORK=folder -DEXPECT_FILE=name -DEXPECT_TEXT=text
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${PAGE} NAME)
file(COPY ${PAGE} DESTINATION ${WORK})
execute_process(COMMAND ${PROGRAM} file://${WORK}/${name} HIDDEN
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the program ended with ${status}\n${out}\n${err}")
endif()
if(NOT EXISTS ${WORK}/${EXPECT_FILE})
  message(FATAL_ERROR "the page left no ${EXPECT_FILE}\n${err}")
endif()
file(READ ${WORK}/${EXPECT_FILE} content)
if(NOT content MATCHES "${EXPECT_TEXT}")
  message(FATAL_ERROR "${EXPECT_FILE} lacks '${EXPECT_TEXT}':\n${content}")
endif()
