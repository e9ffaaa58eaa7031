# Runs "vexa script" and checks its exit status, its standard output against
# a file and that its standard error contains a text. The script runs as on
# a server: no display and no platform chosen for it (the host picks its
# own). With PAGES, the pages the script printed are then written into
# PAGES_PDF (`vexa print --pages`) and checked against the PAGES file, whose
# lines read:
#   pages N          the PDF has N pages
#   page N TEXT      page N holds TEXT
#   number N TEXT    the last word on page N (its page number) is TEXT
#   nowhere TEXT     no page holds TEXT
# -DVEXA=program -DSCRIPT=file -DSTATUS=n [-DARGS=a|b] [-DOUT=file] [-DERR=text]
# [-DPAGES=file -DPAGES_PDF=file]
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=QT_QPA_PLATFORM --unset=DISPLAY --unset=WAYLAND_DISPLAY
    ${VEXA} script ${SCRIPT} ${args}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(problems "")
if(NOT status STREQUAL STATUS)
  string(APPEND problems "exit status ${status}, expected ${STATUS}\n")
endif()
if(OUT)
  file(READ ${OUT} expected)
  if(NOT out STREQUAL expected)
    string(APPEND problems "standard output differs from ${OUT}:\n${out}\n")
  endif()
endif()
if(ERR)
  string(FIND "${err}" "${ERR}" at)
  if(at EQUAL -1)
    string(APPEND problems "standard error lacks \"${ERR}\"\n")
  endif()
endif()

# The text of page N of the PDF (all pages for 0).
function(page_text n result)
  set(range "")
  if(n GREATER 0)
    set(range -f ${n} -l ${n})
  endif()
  execute_process(COMMAND pdftotext -layout -enc UTF-8 ${range} ${PAGES_PDF} - OUTPUT_VARIABLE text)
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

if(PAGES AND NOT problems)
  file(REMOVE ${PAGES_PDF})
  execute_process(COMMAND ${VEXA} print --pdf ${PAGES_PDF} --pages
    RESULT_VARIABLE pdf_status OUTPUT_VARIABLE pdf_out ERROR_VARIABLE pdf_err)
  if(NOT pdf_status EQUAL 0)
    string(APPEND problems "vexa print --pages: status ${pdf_status}: ${pdf_out}${pdf_err}\n")
  else()
    file(STRINGS ${PAGES} checks ENCODING UTF-8)
    foreach(check IN LISTS checks)
      if(check MATCHES "^pages ([0-9]+)$")
        execute_process(COMMAND pdfinfo ${PAGES_PDF} OUTPUT_VARIABLE info)
        if(NOT info MATCHES "Pages: +${CMAKE_MATCH_1}\n")
          string(APPEND problems "${check}: the PDF says\n${info}\n")
        endif()
      elseif(check MATCHES "^page ([0-9]+) (.+)$")
        set(want "${CMAKE_MATCH_2}")
        page_text(${CMAKE_MATCH_1} text)
        string(FIND "${text}" "${want}" at)
        if(at EQUAL -1)
          string(APPEND problems "${check}: the page reads\n${text}\n")
        endif()
      elseif(check MATCHES "^number ([0-9]+) (.+)$")
        set(want "${CMAKE_MATCH_2}")
        page_text(${CMAKE_MATCH_1} text)
        string(STRIP "${text}" text)
        string(REGEX MATCH "[^ \n\f]+$" last "${text}")
        if(NOT last STREQUAL want)
          string(APPEND problems "${check}: the page ends in \"${last}\"\n")
        endif()
      elseif(check MATCHES "^nowhere (.+)$")
        set(want "${CMAKE_MATCH_1}")
        page_text(0 text)
        string(FIND "${text}" "${want}" at)
        if(NOT at EQUAL -1)
          string(APPEND problems "${check}: it is there\n")
        endif()
      elseif(NOT check STREQUAL "")
        string(APPEND problems "${PAGES}: cannot read \"${check}\"\n")
      endif()
    endforeach()
  endif()
endif()

if(problems)
  message(FATAL_ERROR "${problems}standard error was:\n${err}")
endif()
