# SPDX-License-Identifier: MIT
# Finds the one libnspr4 the checker is built to check by asking the linker
# which file defines PR_Now for nspr.pc's flags. Sets nspr4 (that file, as
# the kernel resolves it), nspr4_dir (the directory the run path is to name,
# where the loader finds that file by its SONAME) and nspr4_soname, and cuts
# PkgConfig::NSPR down to it. What the linker cannot tell, and what a run
# path cannot carry, stops configure with a message that names the cause;
# the build then asks the loader (run-path.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/elf.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/linker-trace.cmake)

# The response files below are named by their absolute paths, and CMake
# writes a "$" in a link option wrongly for every generator.
if(PROJECT_BINARY_DIR MATCHES "[$]")
  message(FATAL_ERROR "the build directory ${PROJECT_BINARY_DIR} holds a '$', which CMake "
    "mangles on the link line: choose one without")
endif()
# Make cannot carry a tab or a ':' in a path of its rules: the source and
# build directories' files, and the library the checker is linked with.
function(nspr_makefile_path what path)
  if(CMAKE_GENERATOR MATCHES "Makefiles" AND path MATCHES "[\t:]")
    set(held "a tab")
    if(CMAKE_MATCH_0 STREQUAL ":")
      set(held "a ':'")
    endif()
    message(FATAL_ERROR "${what} ${path} holds ${held}, which ${CMAKE_GENERATOR} cannot carry: "
      "choose one without, or another generator (Ninja)")
  endif()
endfunction()
nspr_makefile_path("the source directory" "${PROJECT_SOURCE_DIR}")
nspr_makefile_path("the build directory" "${PROJECT_BINARY_DIR}")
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
# This machine's, not a sysroot's, which the machine may not run.
find_program(REALPATH realpath NO_CMAKE_FIND_ROOT_PATH REQUIRED)
execute_process(COMMAND ${REALPATH} -e -- / RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${REALPATH}, which resolves paths here as the kernel does, cannot run (${status}): ${errors}")
endif()

# Flags, as a list, for a response file of the compiler driver, which reads
# each word as it is: paths in it need no escaping for the generator or the
# shell. The list is handled as a string throughout, here and below: CMake
# does not split a list inside square brackets, which a path may hold.
function(nspr_response_words out flags)
  string(REGEX REPLACE "([^A-Za-z0-9/._+;-])" "\\\\\\1" words "${flags}")
  string(REPLACE ";" " " words "${words}")
  set(${out} "${words}\n" PARENT_SCOPE)
endfunction()

# The file as the kernel resolves it (symlinks before ".."), or "".
function(nspr_real_path path out)
  execute_process(COMMAND ${REALPATH} -e -- "${path}" OUTPUT_VARIABLE real ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${real}" PARENT_SCOPE)
endfunction()

# A program linked as the packager's flags and nspr.pc's say, with the
# linker naming the file that defines PR_Now (through a linker script, the
# file the script names), and the files it opens. bfd, gold, lld and mold
# all know --trace-symbol and --trace.
set(probe_dir ${PROJECT_BINARY_DIR}/nspr4-probe)
file(WRITE ${probe_dir}/probe.cpp "extern \"C\" long long PR_Now();\nint main() { return PR_Now() == 0; }\n")
# The flags come before the program's object, so a source that needs PR_Now
# comes first: else an archive would give nothing, and, where the linker
# drops unused libraries, a shared library would not count.
file(WRITE ${probe_dir}/need.cpp "extern \"C\" long long PR_Now();\nlong long (*nspr_probe_needs)() = PR_Now;\n")
nspr_response_words(probe_words
  "${probe_dir}/need.cpp;-Wl,--no-as-needed;${NSPR_LDFLAGS};-Wl,--trace;-Wl,--trace-symbol=PR_Now")
file(WRITE ${probe_dir}/flags.rsp "${probe_words}")
# In the C locale: a translation could reword the trace.
set(locale "$ENV{LC_ALL}")
set(ENV{LC_ALL} C)
try_compile(nspr4_probe_linked ${probe_dir}/build ${probe_dir}/probe.cpp
  LINK_OPTIONS "@${probe_dir}/flags.rsp" OUTPUT_VARIABLE probe_log)
if(locale STREQUAL "")
  unset(ENV{LC_ALL})
else()
  set(ENV{LC_ALL} "${locale}")
endif()
nspr_defining_file("${probe_log}" defining)
nspr_static_archive("${probe_log}" archive)
if(defining MATCHES "^(.*[.]a)[(][^/]*[)]$")
  set(archive "${CMAKE_MATCH_1}")
endif()
if(archive AND (defining STREQUAL "" OR defining MATCHES "[.]a[(][^/]*[)]$"))
  message(FATAL_ERROR "for the flags of ${nspr_pc}, the linker takes the static ${archive}: "
    "the checker has to load a shared libnspr4 at run time")
endif()
set(nspr4 "")
if(defining)
  nspr_real_path("${defining}" nspr4)
endif()

# The -L directories, given as "-Ldir" or as "-L" "dir". Where nspr.pc names
# any, the library must come from one of them: else the linker passed over
# what they hold, or they hold none, and it quietly took another copy.
string(REPLACE ";-L;" ";-L" flags ";${NSPR_LDFLAGS};")
cmake_path(GET defining FILENAME name)
set(search_dirs "")
set(from_search_dir OFF)
while(flags MATCHES ";-L([^;]*)(;.*)$")
  set(dir "${CMAKE_MATCH_1}")
  set(flags "${CMAKE_MATCH_2}")
  if(NOT IS_ABSOLUTE "${dir}")
    message(FATAL_ERROR "${nspr_pc} names the relative directory -L${dir}, which means "
      "something else in every directory the linker runs in")
  endif()
  string(APPEND search_dirs " ${dir}")
  nspr_real_path("${dir}/${name}" candidate)
  if(nspr4 AND candidate STREQUAL nspr4)
    set(from_search_dir ON)
  endif()
endwhile()
if(search_dirs AND NOT from_search_dir)
  set(took "none")
  if(nspr4)
    set(took "${nspr4} instead (mold, for one, reads a '..' after a symlink by the letter)")
  endif()
  # What the linker said of what it passed over, or could not read.
  string(REGEX MATCHALL "[^\n]*(incompatible|libnspr4[^\n]*: )[^\n]*" passed_over "${probe_log}")
  list(FILTER passed_over EXCLUDE REGEX "definition of PR_Now")
  message(FATAL_ERROR "${nspr_pc} names -L${search_dirs}, where the linker finds no libnspr4 "
    "it can use, as the kernel resolves those paths; it took ${took}. ${passed_over}")
endif()
if(NOT nspr4_probe_linked)
  message(FATAL_ERROR "cannot link a program with the flags of ${nspr_pc} (${NSPR_LDFLAGS}):\n${probe_log}")
endif()
if(nspr4 STREQUAL "")
  message(FATAL_ERROR "the linker names no libnspr4 that it took for the flags of ${nspr_pc} "
    "(${NSPR_LDFLAGS}):\n${probe_log}")
endif()

elf_dynamic_entry("${CMAKE_READELF}" "${nspr4}" SONAME nspr4_soname error)
if(error)
  message(FATAL_ERROR "${error}")
endif()
# The run path is to name a directory where the loader finds the SONAME as
# that file: the one the linker found it in, where a store (Nix, Guix,
# Spack) keeps a symlink to a file of another name elsewhere; or else the
# file's own. Without a SONAME, the checker names the file by its path.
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
# A library replaced since (an upgrade, a re-pointed symlink), or an
# nspr.pc edited, re-runs configure before the next build.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${defining}" "${nspr4}"
  "${nspr_pc}")

message(STATUS "libnspr4 to check: ${nspr4}")
# nspr.pc also lists plc4 and plds4, which the program does not use and
# which, where the linker keeps unused libraries, would be loaded at every
# start; and its other flags may carry a run path of their own.
set_property(TARGET PkgConfig::NSPR PROPERTY INTERFACE_LINK_LIBRARIES ${nspr4})
set_property(TARGET PkgConfig::NSPR PROPERTY INTERFACE_LINK_OPTIONS "")
