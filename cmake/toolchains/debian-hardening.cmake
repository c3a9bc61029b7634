# SPDX-License-Identifier: MIT
# Debian's build flags with every hardening feature, as dpkg-buildflags gives
# them to a package built with DEB_BUILD_MAINT_OPTIONS=hardening=+all and as
# debhelper passes them (the preprocessor's flags with the compilers').
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "the hardened build takes Debian's flags from dpkg-buildflags, which is missing: "
    "apt-get install dpkg-dev")
endif()
# Sets CMAKE_<LANG>_FLAGS_INIT and CMAKE_<KIND>_LINKER_FLAGS_INIT, and no
# other variable. One run of dpkg-buildflags for all of them: CMake reads
# this file again for each of its checks, and each run asks the compiler too.
function(debian_hardening)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
    ${DPKG_BUILDFLAGS} --dump OUTPUT_VARIABLE dumped COMMAND_ERROR_IS_FATAL ANY)
  foreach(var CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
    if(NOT dumped MATCHES "(^|\n)${var}=([^\n]*)")
      message(FATAL_ERROR "dpkg-buildflags --dump gives no ${var}: ${dumped}")
    endif()
    set(${var} "${CMAKE_MATCH_2}")
  endforeach()
  set(CMAKE_C_FLAGS_INIT "${CFLAGS} ${CPPFLAGS}" PARENT_SCOPE)
  set(CMAKE_CXX_FLAGS_INIT "${CXXFLAGS} ${CPPFLAGS}" PARENT_SCOPE)
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "${LDFLAGS}" PARENT_SCOPE)
  endforeach()
endfunction()
debian_hardening()
