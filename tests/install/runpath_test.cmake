# Reads the run-time search path (RUNPATH and RPATH) of every program in the
# build tree's BIN_DIR and of every program that installing the build at
# VEXA_BINARY_DIR into STAGE_DIR puts there, with READELF, and fails when an
# entry is empty or relative. The loader reads an empty entry as the current
# directory, and a relative one from the current directory too, so a library
# planted where the program is started from would be loaded. Entries starting
# with $ORIGIN are relative to the program's own folder and allowed.
cmake_minimum_required(VERSION 3.25)

# The ELF files among `files`, into `out`.
function(elf_files out)
  set(found)
  foreach(file IN LISTS ARGN)
    if(IS_DIRECTORY ${file})
      continue()
    endif()
    file(READ ${file} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      list(APPEND found ${file})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Appends to `faults` in the caller a line for each empty or relative entry of
# the search paths of `program`.
function(check_search_paths program)
  execute_process(COMMAND ${READELF} -d ${program}
    RESULT_VARIABLE status OUTPUT_VARIABLE dynamic ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} -d ${program} failed: ${error}")
  endif()
  set(lines ${faults})
  string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*\\[[^\n]*\\]" tags "${dynamic}")
  foreach(tag IN LISTS tags)
    string(REGEX REPLACE "^\\(([A-Z]+)\\).*$" "\\1" kind "${tag}")
    string(REGEX REPLACE "^[^[]*\\[(.*)\\]$" "\\1" path "${tag}")
    # An empty entry: the path is empty, or starts, ends or has two
    # separators in a row.
    if(path MATCHES "(^|:)(:|$)")
      list(APPEND lines "${program}: ${kind} '${path}' has an empty entry")
    endif()
    string(REPLACE ":" ";" entries "${path}")
    foreach(entry IN LISTS entries)
      if(NOT entry STREQUAL "" AND NOT entry MATCHES "^(/|\\$ORIGIN|\\$\\{ORIGIN\\})")
        list(APPEND lines "${program}: ${kind} '${path}' has the relative entry '${entry}'")
      endif()
    endforeach()
  endforeach()
  set(faults ${lines} PARENT_SCOPE)
endfunction()

file(GLOB built ${BIN_DIR}/*)
elf_files(built_programs ${built})
if(NOT built_programs)
  message(FATAL_ERROR "no programs in ${BIN_DIR}")
endif()

# A fresh stage each run: a program left from an older install must not
# hide a missing one, nor report a fault that is gone.
file(REMOVE_RECURSE ${STAGE_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${VEXA_BINARY_DIR} --prefix ${STAGE_DIR}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the build failed: ${status}")
endif()
file(GLOB_RECURSE installed ${STAGE_DIR}/*)
elf_files(installed_programs ${installed})
if(NOT installed_programs)
  message(FATAL_ERROR "no programs under ${STAGE_DIR}")
endif()

set(faults)
foreach(program IN LISTS built_programs installed_programs)
  check_search_paths(${program})
endforeach()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "run-time search paths the loader would resolve from the "
                      "current directory:\n${report}")
endif()
list(LENGTH built_programs built_count)
list(LENGTH installed_programs installed_count)
message(STATUS "${built_count} built and ${installed_count} installed programs have "
               "absolute or $ORIGIN-relative search paths only")
