# Fails when a source includes a header of a layer above its own, when a
# library folder has no rule, or when a file of the layers that hold no thread
# of their own includes the standard library's thread headers. Run as
#   cmake -DSOURCE_DIR=<source root> -P CheckLayers.cmake
# Each rule names a library's folder and the folders whose headers its files may
# include (its own and those of the libraries it links). A header's folder must
# be one of them exactly: a subfolder is a library of its own.

cmake_minimum_required(VERSION 3.25)

set(rules
  "store|store"
  "data/engine|store,data/engine"
  "data/sqlite|store,data/engine,data/sqlite"
  "data/postgres|store,data/engine,data/postgres"
  "data|store,data/engine,data/sqlite,data/postgres,data"
  "statements|store,data/engine,data,statements"
  "copy|store,data/engine,data/sqlite,data/postgres,data,copy"
  "formats|store,data/engine,copy,formats"
  "session|store,data/engine,data,statements,formats,session"
  "toolkit|store,data/engine,data,formats,toolkit"
  "editor|store,data/engine,data,statements,session,formats,toolkit,editor"
  "filter|store,data/engine,data,statements,session,formats,toolkit,filter"
  "browser|store,data/engine,data,statements,session,formats,toolkit,editor,filter,browser"
  "program|store,data/engine,data,statements,session,formats,toolkit,editor,filter,browser,program"
  "copy/jet|store,data/engine,copy,copy/jet"
  "makedb|store,data/engine,data/sqlite,data/postgres,data,copy,copy/jet,formats,makedb"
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

# The statements, sessions, toolkit and windows run on one thread: none of
# their files includes <thread>, <mutex> or <condition_variable>, nor does a
# header of the tree that one of them includes, however deep (the result
# store keeps its packer's thread behind its header for this), but the files
# named below.
set(oneThreadFolders statements session toolkit editor filter browser)
set(threadHeaders thread mutex condition_variable)
# The files among them that run threads of their own, each for a reason: the
# grid's sort splits its keys across the processors.
set(threadFiles session/RowSorter.cpp)
# The standard library's thread headers that file includes, directly or
# through the headers of the tree, as "<header> (through a.h, b.h)".
function(thread_includes file result)
  set(found "")
  set(queue "${file}")
  set(seen "${file}")
  while(queue)
    list(POP_FRONT queue current)
    file(STRINGS "${SOURCE_DIR}/${current}" lines REGEX "^#include [<\"]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^#include <([^>]+)>")
        if(CMAKE_MATCH_1 IN_LIST threadHeaders)
          if(current STREQUAL file)
            list(APPEND found "<${CMAKE_MATCH_1}>")
          else()
            list(APPEND found "<${CMAKE_MATCH_1}> (through ${current})")
          endif()
        endif()
      elseif(line MATCHES "^#include \"([^\"]+)\"")
        set(header "${CMAKE_MATCH_1}")
        if(EXISTS "${SOURCE_DIR}/${header}" AND NOT header IN_LIST seen)
          list(APPEND seen "${header}")
          list(APPEND queue "${header}")
        endif()
      endif()
    endforeach()
  endwhile()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()
foreach(folder IN LISTS oneThreadFolders)
  file(GLOB files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    if(file IN_LIST threadFiles)
      continue()
    endif()
    thread_includes("${file}" found)
    foreach(include IN LISTS found)
      string(APPEND threadViolations "  ${file} includes ${include}\n")
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that run up a layer:\n${violations}")
endif()
if(threadViolations)
  message(FATAL_ERROR "Thread headers in the layers that run on one thread:\n${threadViolations}")
endif()
message(STATUS "Every include stays within its layer or below it, and no thread header reaches the one-thread layers.")
