# SPDX-License-Identifier: MIT
# Run as cmake -P with SOURCE, ROW (tests/source-archive.cmake), SCRIPT
# (cmake/build/source-archive.cmake), WORK and TRUSTED (ON or OFF) set, as root:
# a clone of SOURCE owned by another user (65534), which git refuses to read
# unless its configuration trusts the clone (safe.directory). Refused, the
# source archive's row fails, not skips, and the archive is refused, both
# with git's reason and hint; trusted (TRUSTED), both do their work.
# Says "Skipped" where SOURCE has no git metadata to clone (an unpacked
# archive), or where it cannot hand the clone to another user.
if(NOT EXISTS "${SOURCE}/.git")
  message("Skipped: ${SOURCE} has no git metadata (.git) to clone, as an unpacked source archive has none")
  return()
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL 0)
  message("Skipped: a clone owned by another user needs root to make")
  return()
endif()
foreach(variable GIT_CONFIG_PARAMETERS GIT_CONFIG_COUNT GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE)
  unset(ENV{${variable}})
endforeach()
find_program(git git)
file(REMOVE_RECURSE "${WORK}")
set(clone "${WORK}/clone")
execute_process(COMMAND ${git} clone -q --no-hardlinks "${SOURCE}" "${clone}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "git clone ${SOURCE} failed")
endif()
execute_process(COMMAND chown -R 65534 "${clone}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "chown -R 65534 ${clone} failed")
endif()
# Only this configuration says what git trusts: root's own, and sudo's user
# (SUDO_UID, whose checkouts git trusts for root), would change the verdict.
unset(ENV{SUDO_UID})
set(ENV{GIT_CONFIG_NOSYSTEM} 1)
set(ENV{GIT_CONFIG_GLOBAL} "${WORK}/gitconfig")
file(WRITE "${WORK}/gitconfig" "")
if(TRUSTED)
  file(REAL_PATH "${clone}" real)
  # The work tree, and its .git for the row's clones of it.
  foreach(path "${real}" "${real}/.git")
    execute_process(COMMAND ${git} config --global --add safe.directory "${path}")
  endforeach()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCE=${clone}" "-DSCRIPT=${SCRIPT}" "-DWORK=${WORK}/row" -P "${ROW}"
  RESULT_VARIABLE row_result OUTPUT_VARIABLE row_output ERROR_VARIABLE row_output)
execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCE=${clone}" -DPREFIX=p "-DOUT=${WORK}/p.tar.gz" -P "${SCRIPT}"
  RESULT_VARIABLE dist_result OUTPUT_VARIABLE dist_output ERROR_VARIABLE dist_output)
if(TRUSTED)
  if(NOT row_result EQUAL 0 OR row_output MATCHES "Skipped")
    message(FATAL_ERROR "The row did not pass on a clone of another user's that git trusts:\n${row_output}")
  endif()
  if(NOT dist_result EQUAL 0 OR NOT EXISTS "${WORK}/p.tar.gz")
    message(FATAL_ERROR "No archive of a clone of another user's that git trusts:\n${dist_output}")
  endif()
else()
  # git's hint names the setting in any language.
  if(row_result EQUAL 0 OR row_output MATCHES "Skipped" OR NOT row_output MATCHES "safe\\.directory")
    message(FATAL_ERROR "The row did not fail with git's reason on a clone of another user's:\n${row_output}")
  endif()
  if(dist_result EQUAL 0 OR EXISTS "${WORK}/p.tar.gz" OR NOT dist_output MATCHES "safe\\.directory")
    message(FATAL_ERROR "The archive of a clone of another user's was not refused with git's hint:\n${dist_output}")
  endif()
endif()
file(REMOVE_RECURSE "${WORK}")
