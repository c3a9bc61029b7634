# SPDX-License-Identifier: MIT
# usage: nspr_pc_find(), the first step of nspr_find (nspr-find.cmake)
#
# Which nspr.pc: the one pkg-config reads for nspr, under NSPR_ROOT where
# that is given, else where PKG_CONFIG_PATH, PKG_CONFIG_LIBDIR and
# CMAKE_PREFIX_PATH lead, saying so where it is in none of them, and
# refusing it then where it is outside CMAKE_SYSROOT. Sets PkgConfig::NSPR,
# and on it NSPR4_PC (that file), NSPR4_PC_SAID (it, and the sysroot that
# changes its paths, for messages) and NSPR4_SYSROOT (that sysroot, or "");
# and in the cache the record below, NSPR_LDFLAGS and the rest of
# pkg_check_modules' entries, and REALPATH, which helpers.cmake resolves
# paths with.
#
# The NSPR named is one record in the cache, decided at a configure the
# user runs, each path in it absolute and resolved: NSPR_ROOT,
# CMAKE_PREFIX_PATH, NSPR_ENV_<var>, the PKG_CONFIG_PATH, PKG_CONFIG_LIBDIR,
# PKG_CONFIG_SYSROOT_DIR and CMAKE_PREFIX_PATH of its environment, and
# NSPR_PC, the nspr.pc pkg-config read. A configure that the build starts
# (after an edited nspr.pc or a replaced library) runs in the building
# shell, whose variables are set for other things: it takes the record
# alone, as CMake keeps the compiler that a first configure took from CC,
# and fails unless pkg-config reads the same nspr.pc. Setting a variable
# again at a configure names others; -U or --fresh forgets them.

include(${CMAKE_CURRENT_LIST_DIR}/../readers/helpers.cmake)

# Whether CMake runs because the build found its inputs changed, as the
# generators start it: "--check-build-system" (Makefiles),
# "--regenerate-during-build" (Ninja). The kernel keeps its arguments, in
# /proc, and CMake tells a script nothing of them: without /proc, every
# configure is taken as one a user ran, and says so.
function(nspr_started_by_the_build out)
  set(started OFF)
  if(NOT EXISTS /proc/self/cmdline)
    message(WARNING "There is no /proc/self/cmdline, by which configure tells a configure that the build started "
      "(after an edited nspr.pc, say) from one you ran: this one is taken as yours, so the PKG_CONFIG_PATH, "
      "PKG_CONFIG_LIBDIR, PKG_CONFIG_SYSROOT_DIR and CMAKE_PREFIX_PATH of its environment name the NSPR, even "
      "where the build started it. Mount /proc to have the build keep the NSPR that you named.")
  else()
    file(READ /proc/self/cmdline argv HEX)
    foreach(option --check-build-system --regenerate-during-build)
      string(HEX "${option}" hex)
      string(FIND "${argv}" "00${hex}00" at)
      if(at GREATER -1)
        set(started ON)
      endif()
    endforeach()
  endif()
  set(${out} ${started} PARENT_SCOPE)
endfunction()

# pkg-config run as pkg_check_modules ran it, with pkg-config's arguments
# after out, its output in out: the module also searches
# CMAKE_PREFIX_PATH's directories, whatever PKG_CONFIG_USE_CMAKE_PREFIX_PATH
# says for pkg_get_variable, which splits the answer at blanks. Which, it
# says only through _pkg_set_path_internal and _pkg_restore_path_internal,
# steered by _no_cmake_path and _no_cmake_environment_path: private to
# FindPkgConfig.cmake, which may change them in any release, and so kept to
# this function; nspr_pc_find refuses a module that lacks them.
function(nspr_pkg_config out)
  set(_no_cmake_path OFF)
  if(DEFINED PKG_CONFIG_USE_CMAKE_PREFIX_PATH AND NOT PKG_CONFIG_USE_CMAKE_PREFIX_PATH)
    set(_no_cmake_path ON)
  endif()
  set(_no_cmake_environment_path ${_no_cmake_path})
  _pkg_set_path_internal()
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} ${PKG_CONFIG_ARGN} ${ARGN}
    OUTPUT_VARIABLE output ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  _pkg_restore_path_internal()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# Whether nspr.pc, in nspr_pc_dir (nspr_pc_find's), is in one of the
# places, "\n"-separated: directories of pkg-config's own, or, with below,
# prefixes. By the letter, as pkg-config names it after the place it
# searched, a symlink in it included; by whole components, as /opt/nspr-old
# is not below /opt/nspr, and / is a prefix.
function(nspr_pc_in places below out)
  set(found OFF)
  while(NOT places STREQUAL NOTFOUND)
    cut_at("${places}" "\n" place places)
    if(NOT place STREQUAL "")
      cmake_path(ABSOLUTE_PATH place NORMALIZE)
      string(REGEX REPLACE "/+$" "" place "${place}")
      if(below)
        cmake_path(IS_PREFIX place "${nspr_pc_dir}" in)
      else()
        string(COMPARE EQUAL "${nspr_pc_dir}" "${place}" in)
      endif()
      if(in)
        set(found ON)
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(nspr_pc_find)
  # nspr_pkg_config says why it needs them.
  foreach(macro _pkg_set_path_internal _pkg_restore_path_internal)
    if(NOT COMMAND ${macro})
      message(FATAL_ERROR "The FindPkgConfig module of this CMake (${CMAKE_VERSION}) lacks ${macro}, a macro private "
        "to it, through which configure asks pkg-config which nspr.pc pkg_check_modules read, in the places it "
        "searched (CMAKE_PREFIX_PATH among them): without it, configure cannot tell which NSPR it would check. "
        "Use a CMake whose FindPkgConfig has it, or one not overridden on CMAKE_MODULE_PATH.")
    endif()
  endforeach()
  # This machine's, not a sysroot's, which the machine may not run.
  find_program(REALPATH realpath NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  execute_process(COMMAND ${REALPATH} -e -- / RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${REALPATH}, which resolves paths here as the kernel does, cannot run (${status}): ${errors}")
  endif()

  nspr_started_by_the_build(nspr_by_the_build)
  foreach(var PKG_CONFIG_PATH PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR CMAKE_PREFIX_PATH)
    set(separator ":")
    if(var STREQUAL "PKG_CONFIG_SYSROOT_DIR")
      set(separator "")
    endif()
    if(nspr_by_the_build)
      if(DEFINED CACHE{NSPR_ENV_${var}})
        set(ENV{${var}} "${NSPR_ENV_${var}}")
      elseif(DEFINED ENV{${var}})
        message(STATUS "${var} of the building shell left out, as the configure before had none: $ENV{${var}}")
        unset(ENV{${var}})
      endif()
    elseif(DEFINED ENV{${var}})
      nspr_resolved("$ENV{${var}}" "${separator}" value)
      set(NSPR_ENV_${var} "${value}" CACHE STRING "The ${var} of the environment that named the NSPR" FORCE)
      mark_as_advanced(NSPR_ENV_${var})
      set(ENV{${var}} "${value}")
    elseif(DEFINED CACHE{NSPR_ENV_${var}})
      set(ENV{${var}} "${NSPR_ENV_${var}}")
      message(STATUS "${var} as the configure before had it: ${NSPR_ENV_${var}}")
    endif()
  endforeach()
  # CMake's pkg-config module rewrites backslashes and semicolons in these.
  foreach(var PKG_CONFIG_PATH PKG_CONFIG_LIBDIR)
    if("$ENV{${var}}" MATCHES "[;\\]")
      message(FATAL_ERROR "${var} holds a ';' or a '\\', which CMake's pkg-config module rewrites, "
        "so it might find another nspr.pc: $ENV{${var}}")
    endif()
  endforeach()
  # pkg-config puts the sysroot before the paths it prints, but pkgconf 1.8
  # mangles one that holds a blank, a quote or a backslash: those paths then
  # name other directories, or none. Asked of it with a stand-in of one path.
  if(NOT "$ENV{PKG_CONFIG_SYSROOT_DIR}" STREQUAL "")
    set(sysroot_probe "${PROJECT_BINARY_DIR}/nspr-sysroot-probe")
    file(WRITE "${sysroot_probe}/nspr-timefmt-sysroot-probe.pc"
      "libdir=/probe\nName: probe\nDescription: probe\nVersion: 1\nLibs: -L\${libdir}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${sysroot_probe}"
        ${PKG_CONFIG_EXECUTABLE} --libs nspr-timefmt-sysroot-probe
      OUTPUT_VARIABLE sysroot_printed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE sysroot_errors)
    string(REGEX REPLACE "\\\\(.)" "\\1" sysroot_read "${sysroot_printed}")
    string(REGEX REPLACE "/+" "/" sysroot_read "${sysroot_read}")
    string(REGEX REPLACE "/+" "/" sysroot_meant "-L$ENV{PKG_CONFIG_SYSROOT_DIR}/probe")
    if(NOT sysroot_read STREQUAL sysroot_meant)
      message(FATAL_ERROR "pkg-config does not carry PKG_CONFIG_SYSROOT_DIR=$ENV{PKG_CONFIG_SYSROOT_DIR} into the "
        "paths it prints: for -L/probe it prints \"${sysroot_printed}\" (pkgconf 1.8 mangles a sysroot that holds "
        "a blank, a quote or a backslash), so it would name other directories, or none: choose a sysroot without. "
        "${sysroot_errors}")
    endif()
  endif()
  # NSPR_ROOT names the NSPR as <Package>_ROOT does for find_package:
  # pkg-config looks under that prefix first, as CMake's module does under a
  # CMAKE_PREFIX_PATH, whatever PKG_CONFIG_PATH and
  # PKG_CONFIG_USE_CMAKE_PREFIX_PATH say; an nspr.pc from elsewhere is then
  # refused below, and a libnspr4 from elsewhere by nspr-linker-probe.cmake.
  set(NSPR_ROOT "" CACHE PATH "Prefix of the NSPR to check; configure fails unless its nspr.pc and libnspr4 are under it")
  if(NOT nspr_by_the_build)
    foreach(var NSPR_ROOT CMAKE_PREFIX_PATH)
      if(DEFINED CACHE{${var}})
        set(separator ";")
        if(var STREQUAL "NSPR_ROOT")
          set(separator "")
        endif()
        nspr_resolved("$CACHE{${var}}" "${separator}" value)
        set_property(CACHE ${var} PROPERTY VALUE "${value}")
        set(${var} "${value}")
      endif()
    endforeach()
  endif()
  if(NSPR_ROOT)
    set(saved_prefix_path "${CMAKE_PREFIX_PATH}")
    set(saved_pkg_config_path "$ENV{PKG_CONFIG_PATH}")
    set(CMAKE_PREFIX_PATH "${NSPR_ROOT}")
    set(PKG_CONFIG_USE_CMAKE_PREFIX_PATH ON)
    # An RPM-style prefix keeps it in lib64/pkgconfig, which the module
    # passes over on Debian: first, as the module puts it elsewhere.
    cmake_path(APPEND NSPR_ROOT lib64 pkgconfig OUTPUT_VARIABLE lib64_pc_dir)
    set(ENV{PKG_CONFIG_PATH} "${lib64_pc_dir}")
  endif()
  # Probe afresh at every configure: a re-run may name another NSPR through
  # PKG_CONFIG_PATH or CMAKE_PREFIX_PATH, and a cached result would hide it.
  unset(NSPR_FOUND CACHE)
  pkg_check_modules(NSPR REQUIRED IMPORTED_TARGET nspr)

  # The file it read, as it names it after the place it searched; pkgconf
  # puts the sysroot before pcfiledir, which names no such file then.
  nspr_pkg_config(nspr_pc --path nspr)
  string(REGEX REPLACE "\n.*" "" nspr_pc "${nspr_pc}")
  if(nspr_pc STREQUAL "")
    # A pkg-config without --path: pkgconf puts a backslash before each
    # blank in it, and before nothing else.
    nspr_pkg_config(nspr_pc_dir --variable=pcfiledir nspr)
    string(REPLACE "\\ " " " nspr_pc_dir "${nspr_pc_dir}")
    set(nspr_pc "${nspr_pc_dir}/nspr.pc")
  endif()
  # A sysroot changes nspr.pc's paths: every message says it.
  set(nspr_sysroot "$ENV{PKG_CONFIG_SYSROOT_DIR}")
  set(nspr_pc_said "${nspr_pc}")
  if(nspr_sysroot)
    set(nspr_pc_said "${nspr_pc} (with PKG_CONFIG_SYSROOT_DIR=${nspr_sysroot} before its paths)")
  endif()
  if(NSPR_ROOT)
    set(CMAKE_PREFIX_PATH "${saved_prefix_path}")
    set(ENV{PKG_CONFIG_PATH} "${saved_pkg_config_path}")
  endif()
  cmake_path(GET nspr_pc PARENT_PATH nspr_pc_dir)

  # What the configure before named stays named.
  if(nspr_by_the_build AND DEFINED CACHE{NSPR_PC} AND NOT nspr_pc STREQUAL NSPR_PC)
    message(FATAL_ERROR "pkg-config now reads ${nspr_pc_said}, not ${NSPR_PC}, which the configure before read for "
      "the NSPR it named: configure again, naming the NSPR to check")
  endif()
  set(NSPR_PC "${nspr_pc}" CACHE INTERNAL "The nspr.pc that pkg-config read for the NSPR named")

  if(NSPR_ROOT)
    nspr_pc_in("${NSPR_ROOT}\n" ON in_root)
    if(NOT in_root)
      message(FATAL_ERROR "NSPR_ROOT names ${NSPR_ROOT}, but pkg-config reads ${nspr_pc}: there is no nspr.pc "
        "where configure looks under a prefix (lib64/pkgconfig, lib/pkgconfig, share/pkgconfig and, in a "
        "native build on Debian, lib/<multiarch>/pkgconfig). Set NSPR_ROOT to the prefix that holds the "
        "nspr.pc to check.")
    endif()
  else()
    # A mistyped place would give a verdict about another NSPR; other
    # packages' places are common, so this is no refusal.
    string(REPLACE ":" "\n" pkg_config_dirs "$ENV{PKG_CONFIG_PATH}:$ENV{PKG_CONFIG_LIBDIR}:")
    string(REPLACE ";" "\n" prefixes "${CMAKE_PREFIX_PATH}\n")
    string(REPLACE ":" "\n" env_prefixes "$ENV{CMAKE_PREFIX_PATH}:")
    string(APPEND prefixes "${env_prefixes}")
    nspr_pc_in("${pkg_config_dirs}" OFF in_pkg_config_dir)
    nspr_pc_in("${prefixes}" ON in_prefix)
    set(named "")
    foreach(var PKG_CONFIG_PATH PKG_CONFIG_LIBDIR CMAKE_PREFIX_PATH)
      if(NOT "$ENV{${var}}" STREQUAL "")
        string(APPEND named " ${var}=$ENV{${var}}")
      endif()
    endforeach()
    if(NOT "${CMAKE_PREFIX_PATH}" STREQUAL "")
      string(APPEND named " -DCMAKE_PREFIX_PATH=${CMAKE_PREFIX_PATH}")
    endif()
    # A toolchain's sysroot is no place pkg-config looks in: its defaults
    # are this machine's, whose NSPR the checker would then check. Where
    # the sysroot's NSPR is kept is not guessed.
    if(CMAKE_SYSROOT AND NOT in_pkg_config_dir AND NOT in_prefix AND NOT nspr_sysroot)
      nspr_resolved("${CMAKE_SYSROOT}" "" sysroot_real)
      nspr_real_path("${nspr_pc}" nspr_pc_real)
      cmake_path(IS_PREFIX sysroot_real "${nspr_pc_real}" in_cmake_sysroot)
      if(NOT in_cmake_sysroot)
        message(FATAL_ERROR "CMAKE_SYSROOT names ${CMAKE_SYSROOT}, but pkg-config reads ${nspr_pc}, outside it, "
          "from none of the places named (NSPR_ROOT, PKG_CONFIG_PATH, PKG_CONFIG_LIBDIR, CMAKE_PREFIX_PATH): "
          "one of its own defaults, this machine's. To check the NSPR of the sysroot, set "
          "PKG_CONFIG_SYSROOT_DIR=${CMAKE_SYSROOT} and PKG_CONFIG_LIBDIR to the directory in it that holds its "
          "nspr.pc; to check another, name it with -DNSPR_ROOT=PREFIX or PKG_CONFIG_LIBDIR.")
      endif()
    endif()
    if(NOT in_pkg_config_dir AND NOT in_prefix AND NOT named STREQUAL "")
      message(WARNING "pkg-config reads ${nspr_pc_said}, which is in none of the places named:${named}. "
        "The checker will check the libnspr4 that it names. To name an NSPR, and have configure fail where it "
        "is not, pass -DNSPR_ROOT=PREFIX.")
    endif()
  endif()
  # A sysroot goes before the paths of an nspr.pc of the tree it names.
  if(nspr_sysroot)
    nspr_pc_in("${nspr_sysroot}\n" ON in_sysroot)
    if(NOT in_sysroot)
      message(WARNING "pkg-config reads ${nspr_pc}, which is not under PKG_CONFIG_SYSROOT_DIR=${nspr_sysroot}, "
        "and puts that before its paths. To check the NSPR of that tree, name its nspr.pc with "
        "PKG_CONFIG_LIBDIR or -DNSPR_ROOT=PREFIX.")
    endif()
  endif()
  set_target_properties(PkgConfig::NSPR PROPERTIES NSPR4_PC "${nspr_pc}" NSPR4_PC_SAID "${nspr_pc_said}"
    NSPR4_SYSROOT "${nspr_sysroot}")
endfunction()
