# SPDX-License-Identifier: MIT
# Run as cmake -P with SOURCE, PREFIX and OUT set: writes OUT, a tar.gz of
# the commit checked out in SOURCE, its files under PREFIX/, and OUT.sha256,
# its checksum, which sha256sum -c takes in OUT's directory. git archive
# takes the files and their time from the commit alone, and gzip -n adds no
# time or name of its own, so checkouts of one commit give the same bytes,
# whatever git's configuration says of line ends, modes or compressors.
# Refuses a tree whose tracked files differ from the commit, which the
# archive would silently lack; untracked files are never in it.
find_program(git git)
if(NOT git)
  message(FATAL_ERROR "The source archive needs git: apt-get install -y git")
endif()
foreach(variable GIT_CONFIG_PARAMETERS GIT_CONFIG_COUNT GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GZIP)
  unset(ENV{${variable}})
endforeach()
# What any git configuration could say otherwise. (Its safe.directory,
# which lets root read another user's checkout, stays.)
set(plain -c core.autocrlf=false -c core.eol=lf -c core.attributesFile=/dev/null -c tar.umask=0022)
set(ENV{LC_ALL} C)
execute_process(COMMAND ${git} -C "${SOURCE}" rev-parse --show-toplevel
  RESULT_VARIABLE result OUTPUT_VARIABLE top ERROR_VARIABLE error OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REAL_PATH "${SOURCE}" source)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "git does not read ${SOURCE} as a checkout, which the source archive is made from:\n${error}")
endif()
if(NOT top STREQUAL source)
  message(FATAL_ERROR "${SOURCE} is not the top of a git checkout (${top} is), which the source archive is made from")
endif()
execute_process(COMMAND ${git} -C "${SOURCE}" ${plain} status --porcelain --untracked-files=no
  RESULT_VARIABLE result OUTPUT_VARIABLE changed ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR NOT changed STREQUAL "")
  message(FATAL_ERROR "The source archive holds the commit checked out; commit or stash these first:\n${changed}${error}")
endif()
execute_process(COMMAND ${git} -C "${SOURCE}" ${plain} archive --format=tar "--prefix=${PREFIX}/" HEAD
  COMMAND gzip -n -9
  OUTPUT_FILE "${OUT}.part" RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  file(REMOVE "${OUT}.part")
  message(FATAL_ERROR "git archive | gzip failed: ${results}")
endif()
# No checksum of an older archive stays beside the new one.
file(REMOVE "${OUT}.sha256")
file(RENAME "${OUT}.part" "${OUT}")
file(SHA256 "${OUT}" sum)
get_filename_component(name "${OUT}" NAME)
file(WRITE "${OUT}.sha256.part" "${sum}  ${name}\n")
file(RENAME "${OUT}.sha256.part" "${OUT}.sha256")
execute_process(COMMAND ${git} -C "${SOURCE}" rev-parse HEAD OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE)
message(STATUS "Source archive of ${commit}: ${OUT}, its checksum ${OUT}.sha256")
