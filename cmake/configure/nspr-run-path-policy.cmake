# SPDX-License-Identifier: MIT
# usage: nspr_run_path_policy(NSPR), after nspr_probe, in nspr_find
# (nspr-find.cmake), NSPR its target
#
# What a run path can carry: sets on NSPR the directory it is to name,
# NSPR4_DIR, where the loader finds the library (NSPR4_FILE) by its SONAME
# (NSPR4_SONAME, or ""). What no run path can lead to, or the generator
# cannot carry, stops configure; where other users cannot reach the
# library, configure says so. The build then asks the loader
# (run-path-and-loader-check.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../readers/elf.cmake)

function(nspr_run_path_policy nspr)
  get_property(nspr4 TARGET ${nspr} PROPERTY NSPR4_FILE)
  get_property(defining TARGET ${nspr} PROPERTY NSPR4_LINKED_AS)
  get_property(nspr_pc_said TARGET ${nspr} PROPERTY NSPR4_PC_SAID)
  elf_dynamic_entry("${CMAKE_READELF}" "${nspr4}" SONAME nspr4_soname error)
  if(error)
    message(FATAL_ERROR "${error}")
  endif()
  # The run path is to name a directory where the loader finds the SONAME as
  # that file: the one the linker found it in, where a store (Nix, Guix,
  # Spack) keeps a symlink to a file of another name elsewhere; or else the
  # file's own, where, without a SONAME, the loader finds the name the link
  # gives it.
  cmake_path(GET defining PARENT_PATH found_dir)
  nspr_real_path("${found_dir}" found_dir)
  cmake_path(GET nspr4 PARENT_PATH own_dir)
  set(nspr4_dir "${own_dir}")
  if(nspr4_soname)
    nspr_real_path("${found_dir}/${nspr4_soname}" in_found_dir)
    nspr_real_path("${own_dir}/${nspr4_soname}" in_own_dir)
    if(in_found_dir STREQUAL nspr4)
      set(nspr4_dir "${found_dir}")
    elseif(NOT in_own_dir STREQUAL nspr4)
      message(FATAL_ERROR "the loader would look for ${nspr4} by its SONAME, ${nspr4_soname}, which names no "
        "such file in ${found_dir}, where the linker found it as ${defining}, nor beside it (a linker script, "
        "say, or another copy): no run path leads the checker to it")
    endif()
  endif()
  # The run path will name that directory, and the loader has no escapes.
  if(nspr4_dir MATCHES ":")
    message(FATAL_ERROR "${nspr4} cannot be named in a run path: the ':' in ${nspr4_dir} would split it")
  endif()
  if(nspr4_dir MATCHES "[$]{?(ORIGIN|LIB|PLATFORM)([^A-Za-z0-9_]|$)")
    message(FATAL_ERROR "${nspr4} cannot be named in a run path: "
      "the loader reads $${CMAKE_MATCH_1} in ${nspr4_dir} as its own")
  endif()
  nspr_makefile_path("the library" "${nspr4}")
  # Another user's run of the checker loads only what that user can read:
  # the library, and every directory on the way to it and to the run path's.
  set(closed "")
  foreach(path IN ITEMS "${nspr4}" "${nspr4_dir}")
    while(closed STREQUAL "" AND NOT path STREQUAL "/" AND NOT path STREQUAL "")
      execute_process(COMMAND stat -L -c %A -- "${path}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(SUBSTRING "${mode}" 7 3 others)
      # A sticky directory's "t" includes the execute bit, "T" does not.
      if((IS_DIRECTORY "${path}" AND NOT others MATCHES "[xt]$") OR (NOT IS_DIRECTORY "${path}" AND NOT others MATCHES "^r"))
        set(closed "${path}")
      endif()
      cmake_path(GET path PARENT_PATH path)
    endwhile()
  endforeach()
  if(closed)
    message(WARNING "other users cannot reach ${nspr4} (${closed} is closed to them): for them, the checker "
      "would load another libnspr4, or none, and so not check this one")
  endif()

  message(STATUS "libnspr4 to check: ${nspr4}")
  message(STATUS "  for ${nspr_pc_said}")
  set_target_properties(${nspr} PROPERTIES NSPR4_DIR "${nspr4_dir}" NSPR4_SONAME "${nspr4_soname}")
endfunction()
