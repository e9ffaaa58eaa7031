# The Qt boundary is a folder boundary: no file of a Qt-free folder may
# include a Qt header, directly.
#
# vexa_qt_includes(OUT DIR): the source files directly in DIR (not its
# subfolders, which are folders of their own) that include a Qt header.
function(vexa_qt_includes out dir)
  file(GLOB files ${dir}/*.h ${dir}/*.hpp ${dir}/*.cpp ${dir}/*.inc)
  set(found "")
  foreach(f IN LISTS files)
    file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Z][A-Za-z0-9]*|Qt[A-Za-z0-9]*/)[^>\"]*[>\"]")
    if(hits)
      list(APPEND found ${f})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# As a script: cmake -DDIR=folder -P QtFreeCheck.cmake fails when a file of
# the folder includes Qt (the test of the check runs it on fixtures).
if(CMAKE_SCRIPT_MODE_FILE AND DIR)
  vexa_qt_includes(bad ${DIR})
  if(bad)
    message(FATAL_ERROR "Qt headers included in a Qt-free folder: ${bad}")
  endif()
endif()
