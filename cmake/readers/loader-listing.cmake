# SPDX-License-Identifier: MIT
# What the loader lists with LD_TRACE_LOADED_OBJECTS=1: a line for each
# library, "\tNAME => PATH (0x7f0000000000)", "\tNAME => not found", or
# "\tPATH (0x...)" for the loader itself and a NEEDED entry that is a path
# (the kernel's vDSO, "\tlinux-vdso.so.1 (0x...)", has no path); and what
# it prints of the symbols it binds (loader_bindings).

include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)

# loader_mapped(LISTING NEEDED OUT MISSING): in OUT, the file mapped for the
# NEEDED entry, or "" where it finds none or the listing has no line for
# it; with NEEDED "", every file mapped, each followed by a newline. In
# MISSING, the names of the libraries not found, each followed by a newline.
function(loader_mapped listing needed out missing)
  set(files "")
  set(not_found "")
  while(NOT listing STREQUAL NOTFOUND)
    cut_at("${listing}" "\n" line listing)
    if(NOT line MATCHES "^\t(.+)$")
      continue()
    endif()
    string(REGEX REPLACE " [(]0x[0-9a-f]+[)]$" "" entry "${CMAKE_MATCH_1}")
    cut_at("${entry}" " => " name file)
    if(file STREQUAL NOTFOUND)
      set(file "${entry}")
    elseif(file STREQUAL "not found")
      string(APPEND not_found "${name}\n")
      set(file "")
    endif()
    if(needed STREQUAL "" AND IS_ABSOLUTE "${file}")
      string(APPEND files "${file}\n")
    elseif(name STREQUAL needed)
      set(files "${file}")
    endif()
  endwhile()
  set(${out} "${files}" PARENT_SCOPE)
  set(${missing} "${not_found}" PARENT_SCOPE)
endfunction()

# loader_bindings(TEXT PROGRAM OUT): what the loader printed, run as
# `ldd -r` runs it (LD_TRACE_LOADED_OBJECTS=1, LD_BIND_NOW=1, LD_WARN=yes),
# with LD_DEBUG=bindings: "PID:\tbinding file PROGRAM [0] to OBJECT [0]:
# normal symbol `NAME' [VERSION]" for each symbol it bound for PROGRAM, named
# as it was started. In OUT, "NAME OBJECT" for each, followed by a newline;
# a symbol bound nowhere has none.
function(loader_bindings text program out)
  set(bindings "")
  set(start "\tbinding file ${program} [")
  # The loader relocates one object at a time: only the span from the
  # first of PROGRAM's lines to the end of its last is read, line by line.
  string(FIND "${text}" "${start}" first)
  string(FIND "${text}" "${start}" last REVERSE)
  if(first GREATER -1)
    string(SUBSTRING "${text}" ${last} -1 tail)
    cut_at("${tail}" "\n" tail rest)
    string(LENGTH "${tail}" length)
    math(EXPR length "${last} - ${first} + ${length}")
    string(SUBSTRING "${text}" ${first} ${length} text)
    string(LENGTH "${start}" skip)
  else()
    set(text NOTFOUND)
  endif()
  while(NOT text STREQUAL NOTFOUND)
    cut_at("${text}" "\n" line text)
    string(FIND "${line}" "${start}" at)
    if(at EQUAL -1)
      continue()
    endif()
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${line}" ${at} -1 line)
    if(line MATCHES "^[0-9]+[]] to (.+) [[][0-9]+[]]: [a-z]+ symbol `([^' ]+)'")
      string(APPEND bindings "${CMAKE_MATCH_2} ${CMAKE_MATCH_1}\n")
    endif()
  endwhile()
  set(${out} "${bindings}" PARENT_SCOPE)
endfunction()

# loader_bound(BINDINGS NAME OUT): in OUT, the object that BINDINGS (as
# loader_bindings gives them) bind NAME to, or "" for none.
function(loader_bound bindings name out)
  string(FIND "\n${bindings}" "\n${name} " at)
  set(object "")
  if(at GREATER -1)
    string(LENGTH "${name} " skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${bindings}" ${at} -1 object)
    cut_at("${object}" "\n" object rest)
  endif()
  set(${out} "${object}" PARENT_SCOPE)
endfunction()

# Run as a script, the one reader of the listing for the tests and CI too:
#   cmake -DLISTING=FILE [-DNEEDED=NAME] -P loader-listing.cmake
# with FILE holding what the loader listed. With NEEDED, prints the file
# mapped for that NEEDED entry, or an empty line where it finds none.
# Without, prints every file mapped, one a line, and fails naming each
# library not found. And:
#   cmake -DBINDINGS=FILE -DPROGRAM=PATH -DCALLS=NAME[,NAME...] -P loader-listing.cmake
# with FILE holding what the loader printed on its standard error (above):
# prints, for each call, "NAME OBJECT", or "NAME" alone where it bound it
# nowhere, one a line.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED BINDINGS)
  file(READ "${BINDINGS}" text)
  loader_bindings("${text}" "${PROGRAM}" bindings)
  set(lines "")
  string(REPLACE "," ";" calls "${CALLS}")
  foreach(call IN LISTS calls)
    loader_bound("${bindings}" "${call}" object)
    if(object STREQUAL "")
      string(APPEND lines "${call}\n")
    else()
      string(APPEND lines "${call} ${object}\n")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${lines}")
elseif(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(READ "${LISTING}" listing)
  loader_mapped("${listing}" "${NEEDED}" files missing)
  if(NOT "${NEEDED}" STREQUAL "")
    string(APPEND files "\n")
  elseif(NOT missing STREQUAL "")
    message(FATAL_ERROR "the loader finds no file for:\n${missing}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${files}")
endif()
