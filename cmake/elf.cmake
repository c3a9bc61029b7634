# SPDX-License-Identifier: MIT
# What readelf reads in a binary's dynamic section.
#
# Here and throughout cmake/, text that holds paths is searched as a
# string, or split by hand, never made a CMake list: a list does not split
# inside square brackets, which a path may hold.

# readelf's reading of FILE's dynamic section, in the C locale, in OUT;
# ERROR is set to readelf's complaint where it cannot read the file, else
# to "".
function(elf_dynamic_section readelf file out error)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${readelf} -d "${file}"
    RESULT_VARIABLE status OUTPUT_VARIABLE dynamic ERROR_VARIABLE errors)
  set(complaint "")
  if(NOT status EQUAL 0)
    set(complaint "${readelf} cannot read the dynamic section of ${file} (${status}): ${errors}")
  endif()
  set(${out} "${dynamic}" PARENT_SCOPE)
  set(${error} "${complaint}" PARENT_SCOPE)
endfunction()

# The value of FILE's dynamic entry with this tag (a regular expression:
# SONAME, or "RUNPATH|RPATH"), as READELF reads it, in OUT, or "" for none;
# ERROR as above.
function(elf_dynamic_entry readelf file tag out error)
  elf_dynamic_entries("${readelf}" "${file}" "${tag}" values complaint)
  string(REGEX REPLACE "\n.*" "" value "${values}")
  set(${out} "${value}" PARENT_SCOPE)
  set(${error} "${complaint}" PARENT_SCOPE)
endfunction()

# The values of all of FILE's dynamic entries with this tag, each followed
# by a newline, in OUT; ERROR as above.
function(elf_dynamic_entries readelf file tag out error)
  elf_dynamic_section("${readelf}" "${file}" dynamic complaint)
  set(values "")
  while(dynamic MATCHES "[(](${tag})[)][^\n[]*[[]([^\n]*)[]]\n(.*)$")
    string(APPEND values "${CMAKE_MATCH_2}\n")
    set(dynamic "${CMAKE_MATCH_3}")
  endwhile()
  set(${out} "${values}" PARENT_SCOPE)
  set(${error} "${complaint}" PARENT_SCOPE)
endfunction()

# Run as a script, the one reader of readelf -d for the tests too:
#   cmake -DFILE=PATH -DTAG=REGEX -DREADELF=TOOL -P elf.cmake
# prints the value of each of FILE's dynamic entries whose tag TAG matches
# (NEEDED, "RUNPATH|RPATH"), in their order, one a line, exactly as readelf
# gives it; fails with readelf's complaint where it cannot read FILE.
# READELF is the target's readelf.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  elf_dynamic_entries("${READELF}" "${FILE}" "${TAG}" values error)
  if(error)
    message(FATAL_ERROR "${error}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${values}")
endif()
