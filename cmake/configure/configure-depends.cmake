# SPDX-License-Identifier: MIT
# The build tool reads the time of what a symlink leads to, so a symlink
# re-pointed at a file older than the build (a package's, say) changes
# nothing it sees; the directory that holds the symlink changes then (as it
# does for other reasons, which cost a configure or a link, not a wrong
# verdict). Each function adds to a property, and sets nothing.

# usage: nspr_symlink_depends(PATH SCOPE PROPERTY): appends to the PROPERTY
# of SCOPE (DIRECTORY, or TARGET and its name) each directory that holds a
# symlink on the way to PATH, absolute, walked as the kernel resolves it, a
# component at a time, a symlink's target in place of the symlink. (Split
# by hand: see elf.cmake.)
function(nspr_symlink_depends path scope property)
  set(done "")
  set(rest "${path}")
  while(rest MATCHES "^/*([^/]+)(.*)$")
    set(rest "${CMAKE_MATCH_2}")
    string(APPEND done "/${CMAKE_MATCH_1}")
    if(IS_SYMLINK "${done}")
      cmake_path(GET done PARENT_PATH dir)
      set_property(${scope} APPEND PROPERTY ${property} "${dir}")
      file(READ_SYMLINK "${done}" target)
      if(NOT IS_ABSOLUTE "${target}")
        set(target "${dir}/${target}")
      endif()
      set(rest "${target}${rest}")
      set(done "")
    endif()
  endwhile()
endfunction()

# usage: nspr_configure_depends(NSPR), after nspr_probe, NSPR its target
# (nspr-find.cmake): configure runs again before the next build once the
# library (NSPR4_LINKED_AS, NSPR4_FILE) or its nspr.pc (NSPR4_PC) is newer
# than the build (an upgrade, say), or a symlink on the way to one is
# re-pointed.
function(nspr_configure_depends nspr)
  foreach(property NSPR4_LINKED_AS NSPR4_FILE NSPR4_PC)
    get_property(path TARGET ${nspr} PROPERTY ${property})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
    nspr_symlink_depends("${path}" DIRECTORY CMAKE_CONFIGURE_DEPENDS)
  endforeach()
endfunction()
