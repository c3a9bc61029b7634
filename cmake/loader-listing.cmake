# SPDX-License-Identifier: MIT
# What the loader lists with LD_TRACE_LOADED_OBJECTS=1: a line for each
# library, "\tNAME => PATH (0x7f0000000000)", "\tNAME => not found", or
# "\tPATH (0x...)" for the loader itself and a NEEDED entry that is a path
# (the kernel's vDSO, "\tlinux-vdso.so.1 (0x...)", has no path).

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

# Run as a script, the one reader of the listing for the tests and CI too:
#   cmake -DLISTING=FILE [-DNEEDED=NAME] -P loader-listing.cmake
# with FILE holding what the loader listed. With NEEDED, prints the file
# mapped for that NEEDED entry, or an empty line where it finds none.
# Without, prints every file mapped, one a line, and fails naming each
# library not found.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(READ "${LISTING}" listing)
  loader_mapped("${listing}" "${NEEDED}" files missing)
  if(NOT "${NEEDED}" STREQUAL "")
    string(APPEND files "\n")
  elseif(NOT missing STREQUAL "")
    message(FATAL_ERROR "the loader finds no file for:\n${missing}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${files}")
endif()
