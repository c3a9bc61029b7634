# SPDX-License-Identifier: MIT
# Which nspr.pc: the one pkg-config takes for nspr, under NSPR_ROOT where
# that is given, else where PKG_CONFIG_PATH, PKG_CONFIG_LIBDIR and
# CMAKE_PREFIX_PATH lead, saying so where it is in none of them. Sets
# nspr_pc (its path), NSPR_LDFLAGS and the rest of pkg_check_modules'
# variables, and PkgConfig::NSPR.
# A configure that the build starts (after an edited nspr.pc or a replaced
# library) has no longer the caller's environment: it takes the places of
# the configure before, as CMake keeps the compiler that a first configure
# took from CC. Setting a variable again names others; -U or --fresh
# forgets them.
foreach(var PKG_CONFIG_PATH PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR CMAKE_PREFIX_PATH)
  if(DEFINED ENV{${var}})
    set(NSPR_ENV_${var} "$ENV{${var}}" CACHE STRING "The ${var} of the environment that named the NSPR" FORCE)
    mark_as_advanced(NSPR_ENV_${var})
  elseif(DEFINED NSPR_ENV_${var})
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
# NSPR_ROOT names the NSPR as <Package>_ROOT does for find_package:
# pkg-config looks under that prefix first, as CMake's module does under a
# CMAKE_PREFIX_PATH, whatever PKG_CONFIG_PATH and
# PKG_CONFIG_USE_CMAKE_PREFIX_PATH say; an nspr.pc from elsewhere is then
# refused below.
set(NSPR_ROOT "" CACHE PATH "Prefix of the NSPR to check; configure fails unless its nspr.pc is found under it")
if(NSPR_ROOT)
  set(saved_prefix_path "${CMAKE_PREFIX_PATH}")
  set(saved_pkg_config_path "$ENV{PKG_CONFIG_PATH}")
  set(CMAKE_PREFIX_PATH "${NSPR_ROOT}")
  set(PKG_CONFIG_USE_CMAKE_PREFIX_PATH ON)
  unset(ENV{PKG_CONFIG_PATH})
endif()
# Probe afresh at every configure: a re-run may name another NSPR through
# PKG_CONFIG_PATH or CMAKE_PREFIX_PATH, and a cached result would hide it.
unset(NSPR_FOUND CACHE)
pkg_check_modules(NSPR REQUIRED IMPORTED_TARGET nspr)
# The directory of the nspr.pc it took, asked as the module asks, where it
# searches: its pkg_get_variable splits the answer at blanks and tabs, and
# adds CMAKE_PREFIX_PATH's directories whatever
# PKG_CONFIG_USE_CMAKE_PREFIX_PATH says.
set(_no_cmake_path OFF)
if(DEFINED PKG_CONFIG_USE_CMAKE_PREFIX_PATH AND NOT PKG_CONFIG_USE_CMAKE_PREFIX_PATH)
  set(_no_cmake_path ON)
endif()
set(_no_cmake_environment_path ${_no_cmake_path})
_pkg_set_path_internal()
execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} ${PKG_CONFIG_ARGN} --variable=pcfiledir nspr
  OUTPUT_VARIABLE nspr_pc_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
_pkg_restore_path_internal()
# pkgconf puts a backslash before each blank in it, and before nothing else.
string(REPLACE "\\ " " " nspr_pc_dir "${nspr_pc_dir}")
if(NSPR_ROOT)
  set(CMAKE_PREFIX_PATH "${saved_prefix_path}")
  set(ENV{PKG_CONFIG_PATH} "${saved_pkg_config_path}")
endif()
cmake_path(ABSOLUTE_PATH nspr_pc_dir NORMALIZE)
string(REGEX REPLACE "/+$" "" nspr_pc_dir "${nspr_pc_dir}")
set(nspr_pc "${nspr_pc_dir}/nspr.pc")

# Whether nspr.pc is in one of the places, "\n"-separated: directories of
# pkg-config's own, or, with below, prefixes. By the letter, as pkg-config
# names it after the place it searched, a symlink in it included.
function(nspr_pc_in places below out)
  set(found OFF)
  while(places MATCHES "^([^\n]*)\n(.*)$")
    set(place "${CMAKE_MATCH_1}")
    set(places "${CMAKE_MATCH_2}")
    if(NOT place STREQUAL "")
      cmake_path(ABSOLUTE_PATH place NORMALIZE)
      string(REGEX REPLACE "/+$" "" place "${place}")
      string(FIND "${nspr_pc_dir}/" "${place}/" at)
      if(at EQUAL 0 AND (below OR nspr_pc_dir STREQUAL place))
        set(found ON)
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
if(NSPR_ROOT)
  nspr_pc_in("${NSPR_ROOT}\n" ON in_root)
  if(NOT in_root)
    message(FATAL_ERROR "NSPR_ROOT names ${NSPR_ROOT}, but pkg-config takes ${nspr_pc}: there is no nspr.pc "
      "where CMake's pkg-config module looks under a prefix (lib/pkgconfig, share/pkgconfig and, in a "
      "native build on Debian, lib/<multiarch>/pkgconfig)")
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
  if(NOT in_pkg_config_dir AND NOT in_prefix AND NOT named STREQUAL "")
    message(WARNING "pkg-config takes ${nspr_pc}, which is in none of the places named:${named}. "
      "The checker will check the libnspr4 that it names. To name an NSPR, and have configure fail where it "
      "is not, pass -DNSPR_ROOT=PREFIX.")
  endif()
endif()
