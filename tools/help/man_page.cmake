# Makes one manual page at build time (tools/help/CMakeLists.txt):
#   -DPROGRAM=path -DARGS=a|b   run the program with these arguments and take
#                               what it prints (the program must succeed), or
#   -DTEXT=file                 take a help text kept as a file;
#   -DCONVERTER=vexa-help-to-man -DCONVERT=option|value|...
#   -DOUTPUT=page.N.gz          the page, compressed as Debian wants it.
if(DEFINED PROGRAM)
  string(REPLACE "|" ";" args "${ARGS}")
  set(help ${OUTPUT}.help)
  # Started by its name, as a user starts it: a help that shows how it was
  # called then shows the name, not the build's path.
  get_filename_component(folder ${PROGRAM} DIRECTORY)
  get_filename_component(name ${PROGRAM} NAME)
  set(ENV{PATH} "${folder}:$ENV{PATH}")
  execute_process(COMMAND ${name} ${args} OUTPUT_FILE ${help} ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${args} ended with ${status}:\n${err}")
  endif()
else()
  set(help ${TEXT})
endif()
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
string(REPLACE "|" ";" convert "${CONVERT}")
execute_process(COMMAND ${CONVERTER} ${convert} INPUT_FILE ${help} OUTPUT_FILE ${page}
  ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "no manual page from ${help}: ${err}")
endif()
# The best compression and no name or time in the header, so that the same
# page always gives the same bytes.
execute_process(COMMAND gzip -9nc ${page} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
