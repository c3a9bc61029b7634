# SPDX-License-Identifier: MIT
# Run as cmake -P with SOURCE, SCRIPT (cmake/source-archive.cmake) and WORK
# set: two clones of SOURCE's commit, at paths of different lengths and one
# with git told to write CRLF line ends, give the same archive; it holds the
# commit's files and nothing else; and a changed tracked file is refused.
# Says "Skipped" where SOURCE is no git checkout, as an unpacked archive is.
find_program(git git)
execute_process(COMMAND ${git} -C "${SOURCE}" rev-parse --show-toplevel
  RESULT_VARIABLE result OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
file(REAL_PATH "${SOURCE}" source)
if(NOT git OR NOT result EQUAL 0 OR NOT top STREQUAL source)
  message("Skipped: ${SOURCE} is no git checkout that git can read")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
function(archive clone out)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCE=${clone}" -DPREFIX=p "-DOUT=${out}" -P "${SCRIPT}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(result "${result}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()
foreach(clone a a-longer-path/b)
  execute_process(COMMAND ${git} clone -q --no-hardlinks "${SOURCE}" "${WORK}/${clone}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "git clone ${SOURCE} failed")
  endif()
endforeach()
execute_process(COMMAND ${git} -C "${WORK}/a-longer-path/b" config core.autocrlf true)
foreach(clone a a-longer-path/b)
  archive("${WORK}/${clone}" "${WORK}/${clone}.tar.gz")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "No archive of ${WORK}/${clone}:\n${output}")
  endif()
  file(SHA256 "${WORK}/${clone}.tar.gz" sum_${clone})
endforeach()
if(NOT sum_a STREQUAL sum_a-longer-path/b)
  message(FATAL_ERROR "Two clones of one commit gave two archives: ${WORK}/a.tar.gz, ${WORK}/a-longer-path/b.tar.gz")
endif()

file(ARCHIVE_EXTRACT INPUT "${WORK}/a.tar.gz" DESTINATION "${WORK}/unpacked")
file(GLOB_RECURSE unpacked LIST_DIRECTORIES false RELATIVE "${WORK}/unpacked/p" "${WORK}/unpacked/p/*")
list(SORT unpacked)
execute_process(COMMAND ${git} -C "${WORK}/a" ls-files OUTPUT_VARIABLE tracked)
string(REGEX REPLACE "\n$" "" tracked "${tracked}")
string(REPLACE "\n" ";" tracked "${tracked}")
list(SORT tracked)
if(NOT unpacked STREQUAL tracked)
  message(FATAL_ERROR "The archive holds other files than the commit:\n${unpacked}\nnot\n${tracked}")
endif()

file(APPEND "${WORK}/a/NEWS" "changed\n")
archive("${WORK}/a" "${WORK}/changed.tar.gz")
if(result EQUAL 0 OR NOT output MATCHES "commit or stash these" OR NOT output MATCHES " M NEWS" OR EXISTS "${WORK}/changed.tar.gz")
  message(FATAL_ERROR "A changed NEWS was not refused:\n${output}")
endif()
file(REMOVE_RECURSE "${WORK}")
