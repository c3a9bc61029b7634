# SPDX-License-Identifier: MIT
# The file that defined PR_Now for the linker, read off what it printed with
# --trace-symbol=PR_Now: bfd, gold, lld and mold each print a line "PATH:
# definition of PR_Now" ("shared definition" for lld), after a prefix of
# their own ("/usr/bin/ld.bfd: ", "trace-symbol: "), with the path as they
# opened it; an archive's member as "PATH(MEMBER)". Through a linker script,
# each names the file the script names. "" when there is no such line.
function(nspr_defining_file log out)
  set(file "")
  if("\n${log}\n" MATCHES "\n([^\n]*: )?(/[^\n]*): (shared )?definition of PR_Now\n")
    set(file "${CMAKE_MATCH_2}")
  endif()
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# The static libnspr4 that the linker opened, from what it printed with
# --trace: named before the program's object, an archive gives nothing, and
# so no definition. bfd 2.40 traces a bare path, later bfd "-lnspr4
# (PATH)", mold "trace: PATH". "" when there is none.
function(nspr_static_archive log out)
  set(file "")
  if("\n${log}\n" MATCHES "\n(trace: |-l[^ \n]* [(])?(/[^\n]*/libnspr4[.]a)[)]?\n")
    set(file "${CMAKE_MATCH_2}")
  endif()
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# Run as a script, with LOG naming a file of such lines: prints the defining
# file, or else the static archive.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(READ "${LOG}" log)
  nspr_defining_file("${log}" file)
  if(file STREQUAL "")
    nspr_static_archive("${log}" file)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${file}")
endif()
