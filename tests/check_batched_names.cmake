# Fails when two files compiled in the same batched target define a file-local function of the same
# name (a definition starting in the first column, unqualified: a helper in an anonymous namespace
# or a static one). In one batch two such helpers with the same parameters stop the build, but with
# different parameters they silently become overloads, and a call in one file may pick the other
# file's helper. Such a file belongs in cmake/unity_apart.txt, or its helper gets its own name.
#
# cmake -DSOURCE_DIR=<tree> -DBATCHED=<batched_files.txt> -P check_batched_names.cmake

cmake_minimum_required(VERSION 3.25)

foreach(v SOURCE_DIR BATCHED)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "check_batched_names: ${v} not given")
  endif()
endforeach()

file(STRINGS ${BATCHED} pairs)
set(targets)
foreach(pair IN LISTS pairs)
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 target)
  list(GET parts 1 file)
  list(APPEND targets ${target})
  list(APPEND files_${target} ${file})
endforeach()
list(REMOVE_DUPLICATES targets)

# A definition's first line: a return type, then the name and its parenthesis, no semicolon.
set(definition "^[A-Za-z_][^;(]*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\([^;]*$")
set(faults)
set(names_seen 0)
foreach(target IN LISTS targets)
  set(names)
  foreach(file IN LISTS files_${target})
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "${definition}")
    set(own)
    foreach(line IN LISTS lines)
      if(line MATCHES "^(return|else|using|typedef) ")
        continue()
      endif()
      if(line MATCHES "${definition}")
        list(APPEND own ${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES own)
    list(REMOVE_ITEM own main)
    foreach(name IN LISTS own)
      math(EXPR names_seen "${names_seen} + 1")
      if(DEFINED where_${target}_${name})
        list(APPEND faults "${target}: ${name} in ${where_${target}_${name}} and ${file}")
      else()
        set(where_${target}_${name} ${file})
      endif()
    endforeach()
  endforeach()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/check_report.cmake)
qv_check_report(${names_seen} "check_batched_names: no definitions found in ${BATCHED}"
  faults "Files of one batched target define file-local functions of the same name"
  "${names_seen} file-local names in batched files, none shared within a target")
