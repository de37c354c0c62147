# Fails when a source includes a header of a layer above its own. Run as
#   cmake -DSOURCE_DIR=<source root> -P CheckLayers.cmake
# Each rule names the files it covers and the folders (or single headers)
# those files may include from the source root.

set(rules
  "data/*|data/"
  "statements/*|data/,statements/"
  "editor/RecordSession.*|data/,statements/,editor/RecordSession.h"
  "app/*|data/,app/"
  "editor/*|data/,statements/,app/,editor/"
  "filter/*|data/,statements/,app/,filter/"
  "browser/*|data/,statements/,app/,editor/,filter/,browser/"
  "tools/*|data/,tools/"
)

set(violations "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 pattern)
  list(GET parts 1 allowedText)
  string(REPLACE "," ";" allowed "${allowedText}")
  file(GLOB files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${pattern}")
  foreach(file IN LISTS files)
    if(NOT file MATCHES "\\.(h|cpp)$")
      continue()
    endif()
    # A file that a narrower rule covers is checked by that rule only.
    if(file MATCHES "^editor/RecordSession\\." AND NOT pattern MATCHES "RecordSession")
      continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      set(ok FALSE)
      foreach(prefix IN LISTS allowed)
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        string(APPEND violations "  ${file} includes ${header}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that run up a layer:\n${violations}")
endif()
message(STATUS "Every include stays within its layer or below it.")
