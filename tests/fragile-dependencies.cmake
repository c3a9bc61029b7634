# SPDX-License-Identifier: MIT
# Run as cmake -P with SOURCE, WORK, CASE, GENERATOR, CXX, CXX_FLAGS and
# TOOLCHAIN (the build's, or "") set: a configure of SOURCE where what it
# relies on beyond CMake's and the kernel's public interfaces is missing.
#   CASE=private-macros: FindPkgConfig's _pkg_set_path_internal and
#     _pkg_restore_path_internal renamed, as a CMake that changed them;
#     configure fails saying so.
#   CASE=no-proc: an empty /proc, in a mount namespace of its own; configure
#     says what it then assumes. Says "Skipped" where no such namespace can
#     be made.
cmake_policy(VERSION 3.21)
file(REMOVE_RECURSE "${WORK}")
set(configure ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/build" -G "${GENERATOR}" -DBUILD_TESTING=OFF
  "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
if(TOOLCHAIN)
  list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
if(CASE STREQUAL "private-macros")
  file(READ "${CMAKE_ROOT}/Modules/FindPkgConfig.cmake" module)
  foreach(macro set restore)
    string(REPLACE "_pkg_${macro}_path_internal" "_pkg_${macro}_path_renamed" module "${module}")
  endforeach()
  string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "\${CMAKE_ROOT}/Modules" module "${module}")
  file(WRITE "${WORK}/modules/FindPkgConfig.cmake" "${module}")
  execute_process(COMMAND ${configure} "-DCMAKE_MODULE_PATH=${WORK}/modules"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " said "${err}")
  if(result EQUAL 0 OR NOT said MATCHES "FindPkgConfig module of this CMake [(][^)]*[)] lacks _pkg_set_path_internal")
    message(FATAL_ERROR "configure with FindPkgConfig's private macros renamed exited with ${result}, "
      "without the refusal:\n${out}\n${err}")
  endif()
elseif(CASE STREQUAL "no-proc")
  find_program(UNSHARE unshare)
  set(hide /bin/sh -c "mount -t tmpfs tmpfs /proc && exec \"$@\"" sh)
  if(UNSHARE)
    execute_process(COMMAND ${UNSHARE} -r -m ${hide} /bin/sh -c "! test -e /proc/self/cmdline"
      RESULT_VARIABLE hidden OUTPUT_QUIET ERROR_VARIABLE why)
  endif()
  if(NOT UNSHARE OR NOT hidden EQUAL 0)
    message("Skipped: no mount namespace in which to hide /proc (unshare -r -m: ${hidden} ${why})")
    return()
  endif()
  execute_process(COMMAND ${UNSHARE} -r -m ${hide} ${configure}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " said "${err}")
  if(NOT said MATCHES "There is no /proc/self/cmdline, .* this one is taken as yours")
    message(FATAL_ERROR "configure without /proc (${result}) did not say what it assumes:\n${out}\n${err}")
  endif()
else()
  message(FATAL_ERROR "no such CASE: ${CASE}")
endif()
