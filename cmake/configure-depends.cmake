# SPDX-License-Identifier: MIT
# usage: nspr_configure_depends(PATH), absolute
#
# Configure runs again before the next build once the file is newer
# than the build, and also once a symlink on the way to it is re-pointed,
# even at a file older than the build (a package's, say), which the build
# tool, reading the times of what the symlink leads to, would not see: the
# directory that holds the symlink changes then (as it does for other
# reasons, which cost a configure, not a wrong verdict). Adds to the source
# directory's CMAKE_CONFIGURE_DEPENDS, and sets nothing.
function(nspr_configure_depends path)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  # Walked as the kernel resolves it, a component at a time, a symlink's
  # target in place of the symlink. (Split by hand: see elf.cmake.)
  set(done "")
  set(rest "${path}")
  while(rest MATCHES "^/*([^/]+)(.*)$")
    set(rest "${CMAKE_MATCH_2}")
    string(APPEND done "/${CMAKE_MATCH_1}")
    if(IS_SYMLINK "${done}")
      cmake_path(GET done PARENT_PATH dir)
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dir}")
      file(READ_SYMLINK "${done}" target)
      if(NOT IS_ABSOLUTE "${target}")
        set(target "${dir}/${target}")
      endif()
      set(rest "${target}${rest}")
      set(done "")
    endif()
  endwhile()
endfunction()
