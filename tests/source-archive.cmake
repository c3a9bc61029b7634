# SPDX-License-Identifier: MIT
# Run as cmake -P with SOURCE, SCRIPT (cmake/build/source-archive.cmake) and WORK
# set: two clones of SOURCE's commit, at paths of different lengths and one
# made with git told to write CRLF line ends, give the same archive, and a
# checksum beside it that sha256sum -c takes; the CRLF clone's files have LF
# ends all the same; the archive holds the commit's files and nothing else,
# and unpacked it skips these rows; and a changed tracked file is refused.
# Says "Skipped" only where SOURCE has no git metadata of its own, as an
# unpacked archive has none: a checkout that git refuses to read (another
# user's, say) fails, with git's reason.
foreach(variable GIT_CONFIG_PARAMETERS GIT_CONFIG_COUNT GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE)
  unset(ENV{${variable}})
endforeach()
if(NOT EXISTS "${SOURCE}/.git")
  message("Skipped: ${SOURCE} has no git metadata (.git), as an unpacked source archive has none")
  return()
endif()
find_program(git git)
if(NOT git)
  message(FATAL_ERROR "${SOURCE} is a git checkout, and reading it needs git: apt-get install -y git")
endif()
execute_process(COMMAND ${git} -C "${SOURCE}" rev-parse --show-toplevel
  RESULT_VARIABLE result OUTPUT_VARIABLE top ERROR_VARIABLE error OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REAL_PATH "${SOURCE}" source)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} has git metadata (.git), but git does not read it as a checkout:\n${error}")
endif()
if(NOT top STREQUAL source)
  message(FATAL_ERROR "${SOURCE} has git metadata (.git), but git takes ${top} as the top of its checkout")
endif()

file(REMOVE_RECURSE "${WORK}")
function(archive clone out)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCE=${clone}" -DPREFIX=p "-DOUT=${out}" -P "${SCRIPT}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(result "${result}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()
foreach(case "a;false" "a-longer-path/b;true")
  list(GET case 0 clone)
  list(GET case 1 autocrlf)
  execute_process(COMMAND ${git} clone -q --no-hardlinks -c core.autocrlf=${autocrlf} "${SOURCE}" "${WORK}/${clone}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "git clone ${SOURCE} failed")
  endif()
endforeach()
# .gitattributes keeps LF ends, which the build's scripts need, in any
# checkout; git says which ends each file has in the work tree.
execute_process(COMMAND ${git} -C "${WORK}/a-longer-path/b" ls-files --eol OUTPUT_VARIABLE ends)
string(REGEX MATCHALL "[^\n]*w/(crlf|mixed)[^\n]*" crlf "${ends}")
if(crlf)
  list(JOIN crlf "\n" crlf)
  message(FATAL_ERROR "A clone made with core.autocrlf=true has files with CRLF ends:\n${crlf}")
endif()
foreach(clone a a-longer-path/b)
  archive("${WORK}/${clone}" "${WORK}/${clone}.tar.gz")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "No archive of ${WORK}/${clone}:\n${output}")
  endif()
  file(SHA256 "${WORK}/${clone}.tar.gz" sum_${clone})
  get_filename_component(directory "${WORK}/${clone}.tar.gz" DIRECTORY)
  get_filename_component(name "${WORK}/${clone}.tar.gz" NAME)
  execute_process(COMMAND sha256sum --strict -c "${name}.sha256" WORKING_DIRECTORY "${directory}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "sha256sum -c ${name}.sha256, in ${directory}, does not take the archive's checksum:\n${output}")
  endif()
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
# Unpacked, inside this checkout, it is no checkout of its own: this row,
# and the one on another user's clone, skip there.
foreach(row "${CMAKE_CURRENT_LIST_FILE}" "${CMAKE_CURRENT_LIST_DIR}/source-archive-owner.cmake")
  execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCE=${WORK}/unpacked/p" "-DSCRIPT=${SCRIPT}" "-DWORK=${WORK}/inner"
    "-DROW=${CMAKE_CURRENT_LIST_FILE}" -DTRUSTED=OFF -P "${row}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output MATCHES "^Skipped: [^\n]*unpacked/p has no git metadata")
    message(FATAL_ERROR "${row} did not skip on the unpacked archive:\n${output}")
  endif()
endforeach()

file(APPEND "${WORK}/a/NEWS" "changed\n")
archive("${WORK}/a" "${WORK}/changed.tar.gz")
if(result EQUAL 0 OR NOT output MATCHES "commit or stash these" OR NOT output MATCHES " M NEWS" OR EXISTS "${WORK}/changed.tar.gz")
  message(FATAL_ERROR "A changed NEWS was not refused:\n${output}")
endif()
file(REMOVE_RECURSE "${WORK}")
