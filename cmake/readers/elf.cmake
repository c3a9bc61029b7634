# SPDX-License-Identifier: MIT
# What readelf reads in a binary's dynamic section.
#
# Here and throughout cmake/, text that holds paths is searched as a
# string, or split by hand, never made a CMake list: a list does not split
# inside square brackets, which a path may hold.

include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)

# readelf's reading, with OPTIONS (a list), of WHAT (its words for the
# complaint) in FILE, in the C locale, in OUT; ERROR is set to readelf's
# complaint where it cannot read the file, else to "".
function(elf_read readelf options what file out error)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${readelf} ${options} "${file}"
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE errors)
  set(complaint "")
  if(NOT status EQUAL 0)
    set(complaint "${readelf} cannot read the ${what} of ${file} (${status}): ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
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
  elf_read("${readelf}" -d "dynamic section" "${file}" dynamic complaint)
  set(values "")
  while(dynamic MATCHES "[(](${tag})[)][^\n[]*[[]([^\n]*)[]]\n(.*)$")
    string(APPEND values "${CMAKE_MATCH_2}\n")
    set(dynamic "${CMAKE_MATCH_3}")
  endwhile()
  set(${out} "${values}" PARENT_SCOPE)
  set(${error} "${complaint}" PARENT_SCOPE)
endfunction()

# The symbols that FILE leaves undefined for the loader to bind, whose
# names begin with PREFIX (PR_), without their versions, each once and
# followed by a newline, in OUT; ERROR as above.
function(elf_undefined_symbols readelf file prefix out error)
  elf_read("${readelf}" "--dyn-syms;-W" "dynamic symbols" "${file}" symbols complaint)
  set(names "")
  while(NOT symbols STREQUAL NOTFOUND)
    cut_at("${symbols}" "\n" line symbols)
    # "NUM: VALUE SIZE TYPE BIND VIS UND NAME[@VERSION (N)]"
    if(line MATCHES "^ *[0-9]+: [0-9a-fA-F]+ +[0-9a-fx]+ +[A-Z_0-9]+ +(GLOBAL|WEAK) +[A-Z_]+ +UND ([^ @]+)")
      string(FIND "${CMAKE_MATCH_2}" "${prefix}" at)
      string(FIND "\n${names}" "\n${CMAKE_MATCH_2}\n" seen)
      if(at EQUAL 0 AND seen EQUAL -1)
        string(APPEND names "${CMAKE_MATCH_2}\n")
      endif()
    endif()
  endwhile()
  set(${out} "${names}" PARENT_SCOPE)
  set(${error} "${complaint}" PARENT_SCOPE)
endfunction()

# Run as a script, the one reader of readelf for the tests too:
#   cmake -DFILE=PATH -DTAG=REGEX -DREADELF=TOOL -P elf.cmake
# prints the value of each of FILE's dynamic entries whose tag TAG matches
# (NEEDED, "RUNPATH|RPATH"), in their order, one a line, exactly as readelf
# gives it; with -DUNDEFINED=PREFIX instead of TAG, the undefined symbols
# whose names begin with PREFIX, one a line. Fails with readelf's complaint
# where it cannot read FILE. READELF is the target's readelf.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(DEFINED UNDEFINED)
    elf_undefined_symbols("${READELF}" "${FILE}" "${UNDEFINED}" values error)
  else()
    elf_dynamic_entries("${READELF}" "${FILE}" "${TAG}" values error)
  endif()
  if(error)
    message(FATAL_ERROR "${error}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${values}")
endif()
