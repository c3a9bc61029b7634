# SPDX-License-Identifier: MIT
# A configure that fails, here or in pkg-config's module, leaves no checker
# built against what it refused: each configuration's, where the last
# generate wrote down the target's file, is set aside, and put back at the
# end of a configure that succeeds, which then relinks it only if need be;
# unless that configure names another libnspr4 than the last that
# succeeded, under which the checker was made: it is removed then.
# The configurations are kept by name, one a line, beside those records, in
# a directory of their own: not in the cache or CMakeFiles/, which --fresh
# removes, as may a user after CMake's advice. (The build puts a checker in
# place only once it is checked: checker-in-place.sh.) Sets nothing.

# The directory of those records.
function(checker_records out)
  set(${out} "${PROJECT_BINARY_DIR}/nspr4-checker" PARENT_SCOPE)
endfunction()

# The configurations that a generate wrote down.
function(checker_configs out)
  checker_records(checker_records)
  set(configs "")
  if(EXISTS "${checker_records}/configs")
    file(STRINGS "${checker_records}/configs" configs)
  endif()
  set(${out} "${configs}" PARENT_SCOPE)
endfunction()

# checker_move(FROM TO): FROM renamed TO; where they are on two
# filesystems (the checker's output directory on a CI artefact volume, say),
# moved by mv, which keeps its modes and time to the nanosecond, so that the
# build need not link it again. Where neither can move it, FROM is removed:
# no checker is left at either path, and the build links it again.
function(checker_move from to)
  file(RENAME "${from}" "${to}" RESULT renamed)
  if(NOT renamed STREQUAL "0")
    execute_process(COMMAND mv -f -T -- "${from}" "${to}" RESULT_VARIABLE moved ERROR_VARIABLE why)
    if(NOT moved EQUAL 0)
      file(REMOVE "${from}")
      message(STATUS "Removed ${from}, which neither a rename (${renamed}) nor mv (${moved}: ${why}) could move to ${to}")
    endif()
  endif()
endfunction()

# usage: checker_set_aside(), before anything that may refuse
function(checker_set_aside)
  checker_records(checker_records)
  checker_configs(checker_configs)
  foreach(config IN LISTS checker_configs)
    if(EXISTS "${checker_records}/${config}.location")
      file(READ "${checker_records}/${config}.location" checker)
      if(EXISTS "${checker}")
        checker_move("${checker}" "${checker_records}/${config}.aside")
      endif()
    endif()
  endforeach()
endfunction()

# usage: checker_put_back(TARGET NSPR), at the end of a configure that
# succeeds, NSPR the target of the library it names (nspr-find.cmake)
function(checker_put_back target nspr)
  get_property(nspr4 TARGET ${nspr} PROPERTY NSPR4_FILE)
  checker_records(checker_records)
  file(GENERATE OUTPUT "${checker_records}/$<CONFIG>.location" CONTENT "$<TARGET_FILE:${target}>")
  set(named_before "")
  if(EXISTS "${checker_records}/nspr4")
    file(READ "${checker_records}/nspr4" named_before)
  endif()
  file(WRITE "${checker_records}/nspr4" "${nspr4}")
  checker_configs(checker_configs)
  list(APPEND checker_configs ${CMAKE_CONFIGURATION_TYPES} ${CMAKE_BUILD_TYPE})
  list(REMOVE_DUPLICATES checker_configs)
  string(REPLACE ";" "\n" lines "${checker_configs}")
  file(WRITE "${checker_records}/configs" "${lines}\n")
  foreach(config IN LISTS checker_configs)
    set(aside "${checker_records}/${config}.aside")
    if(EXISTS "${aside}" AND named_before STREQUAL nspr4)
      file(READ "${checker_records}/${config}.location" checker)
      checker_move("${aside}" "${checker}")
    endif()
    file(REMOVE "${aside}")
  endforeach()
endfunction()
