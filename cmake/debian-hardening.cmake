# SPDX-License-Identifier: MIT
# Debian's build flags with every hardening feature, as dpkg-buildflags gives
# them to a package built with DEB_BUILD_MAINT_OPTIONS=hardening=+all and as
# debhelper passes them (the preprocessor's flags with the compilers').
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "the hardened build takes Debian's flags from dpkg-buildflags, which is missing: "
    "apt-get install dpkg-dev")
endif()
function(debian_flags var)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
    ${DPKG_BUILDFLAGS} --get ${var} OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${var} "${flags}" PARENT_SCOPE)
endfunction()
# Sets CMAKE_<LANG>_FLAGS_INIT and CMAKE_<KIND>_LINKER_FLAGS_INIT, and no
# other variable.
function(debian_hardening)
  foreach(var CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
    debian_flags(${var})
  endforeach()
  set(CMAKE_C_FLAGS_INIT "${CFLAGS} ${CPPFLAGS}" PARENT_SCOPE)
  set(CMAKE_CXX_FLAGS_INIT "${CXXFLAGS} ${CPPFLAGS}" PARENT_SCOPE)
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "${LDFLAGS}" PARENT_SCOPE)
  endforeach()
endfunction()
debian_hardening()
