# Fails when a source includes a header of a layer above its own, or when a
# library folder has no rule. Run as
#   cmake -DSOURCE_DIR=<source root> -P CheckLayers.cmake
# Each rule names a library's folder and the folders whose headers its files may
# include (its own and those of the libraries it links). A header's folder must
# be one of them exactly: a subfolder is a library of its own.

cmake_minimum_required(VERSION 3.25)

set(rules
  "data/engine|data/engine"
  "data/sqlite|data/engine,data/sqlite"
  "data/postgres|data/engine,data/postgres"
  "data|data/engine,data/sqlite,data/postgres,data"
  "statements|data/engine,data,statements"
  "copy|data/engine,data/sqlite,data/postgres,data,copy"
  "formats|data/engine,copy,formats"
  "session|data/engine,data,statements,formats,session"
  "toolkit|data/engine,data,toolkit"
  "editor|data/engine,data,statements,session,toolkit,editor"
  "filter|data/engine,data,statements,session,toolkit,filter"
  "browser|data/engine,data,statements,session,toolkit,editor,filter,browser"
  "program|data/engine,data,statements,session,toolkit,editor,filter,browser,program"
  "copy/jet|data/engine,copy,copy/jet"
  "makedb|data/engine,data/sqlite,data/postgres,data,copy,copy/jet,formats,makedb"
)

# Folders that hold no library: the tests, benchmarks, packaging and scripts,
# and the build folders (build, build-release, build-asan, ...: every folder
# whose name starts with build), which hold the sources that builds generate.
set(notLibraries tests bench packaging scripts docs .ci .git)

set(violations "")
set(ruled "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 allowedText)
  string(REPLACE "," ";" allowed "${allowedText}")
  list(APPEND ruled "${folder}")
  file(GLOB files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      get_filename_component(headerFolder "${header}" DIRECTORY)
      if(NOT headerFolder IN_LIST allowed)
        string(APPEND violations "  ${file} includes ${header}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every folder with sources of its own is a library and needs a rule.
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
foreach(source IN LISTS sources)
  get_filename_component(folder "${source}" DIRECTORY)
  string(REGEX REPLACE "/.*" "" top "${folder}")
  if(top IN_LIST notLibraries OR top MATCHES "^build" OR folder IN_LIST ruled)
    continue()
  endif()
  string(APPEND violations "  ${source} lies in ${folder}, which has no rule\n")
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that run up a layer:\n${violations}")
endif()
message(STATUS "Every include stays within its layer or below it.")
