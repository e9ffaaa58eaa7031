# Runs testdata/data/script/storage_transfer.js through "vexa script" and
# checks what it printed and the files it wrote.
# -DVEXA=program -DSOURCE=testdata/data -DWORK=scratch folder
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SOURCE}/transfer/dest.xml DESTINATION ${WORK})
execute_process(COMMAND ${VEXA} script ${SOURCE}/script/storage_transfer.js ${SOURCE}/ ${WORK}/
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(problems "")
if(NOT status EQUAL 0)
  string(APPEND problems "exit status ${status}\n")
endif()
file(READ ${SOURCE}/script/storage_transfer.out expected)
if(NOT out STREQUAL expected)
  string(APPEND problems "standard output differs:\n${out}\n")
endif()

# Line ends are compared without their CR: file(READ) does not keep every
# CR byte.
function(expect_contains file)
  file(READ ${WORK}/${file} text)
  string(REPLACE "\r" "" text "${text}")
  foreach(want IN LISTS ARGN)
    string(FIND "${text}" "${want}" at)
    if(at EQUAL -1)
      set(problems "${problems}${file} lacks ${want}:\n${text}\n" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

expect_contains(edited.xml
  "<clone id=\"1\">\n<line id=\"params\"><col id=\"code\">01</col></line>\n<table id=\"T\">\n<line id=\"1\"><col id=\"1\">x</col><col id=\"2\">new value</col></line>"
  "<clone id=\"2\">\n<line id=\"params\"><col id=\"code\">02</col></line>\n<table id=\"T\">\n<line id=\"2\"><col id=\"4\">y</col></line>"
  "<form id=\"F\">\n<table id=\"T1\">")
file(READ ${WORK}/edited.xml edited)
foreach(gone "inn" "<table id=\"L\">")
  string(FIND "${edited}" "${gone}" at)
  if(NOT at EQUAL -1)
    string(APPEND problems "edited.xml still holds ${gone}\n")
  endif()
endforeach()
foreach(copy resaved.xml unreversed.xml)
  file(READ ${WORK}/${copy} text)
  if(NOT text STREQUAL edited)
    string(APPEND problems "${copy} differs from edited.xml:\n${text}\n")
  endif()
endforeach()
expect_contains(reversed.xml "<col id=\"2\">eulav wen</col>")

expect_contains(dest.xml
  "<line id=\"1\"><col id=\"4\">123.5</col></line>\n<line id=\"3\"><col id=\"4\">3.25</col></line>\n<line id=\"4\"><col id=\"4\">untouched</col></line>"
  "<line id=\"1\"><col id=\"1\">B</col><col id=\"2\">Old B</col><col id=\"3\">5</col><col id=\"4\">1</col><col id=\"5\">keep</col></line>"
  "<line id=\"2\"><col id=\"1\">A</col><col id=\"2\">Alpha</col><col id=\"3\">12.5</col><col id=\"4\">2</col></line>"
  "<clone id=\"2\">\n<line id=\"params\"><col id=\"code\">01</col><col id=\"title\">First</col></line>"
  "</form>\n<!-- next period -->")

if(problems)
  message(FATAL_ERROR "${problems}standard error was:\n${err}")
endif()
