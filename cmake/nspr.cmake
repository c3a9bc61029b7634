# SPDX-License-Identifier: MIT
# Finds the one libnspr4 the checker is built to check, sets nspr4 (the
# file) and nspr4_dir, and cuts PkgConfig::NSPR down to it. Whatever cannot
# be checked as named stops configure with a message that names the cause:
# a checker that quietly loads another copy is worse than none.

# CMake's pkg-config module rewrites backslashes and semicolons in these.
foreach(var PKG_CONFIG_PATH PKG_CONFIG_LIBDIR)
  if("$ENV{${var}}" MATCHES "[;\\]")
    message(FATAL_ERROR "${var} holds a ';' or a '\\', which CMake's pkg-config module rewrites, "
      "so it might find another nspr.pc: $ENV{${var}}")
  endif()
endforeach()
# Probe afresh at every configure: a re-run may name another NSPR through
# PKG_CONFIG_PATH or CMAKE_PREFIX_PATH, and a cached result would hide it.
unset(NSPR_FOUND CACHE)
pkg_check_modules(NSPR REQUIRED IMPORTED_TARGET nspr)
pkg_get_variable(nspr_pc_dir nspr pcfiledir)
set(nspr_pc "${nspr_pc_dir}/nspr.pc")

# Follow the -L directories in order, as the linker does: find_library would
# fall back to the system's copy, or take a static one.
set(nspr4 "")
foreach(dir IN LISTS NSPR_LIBRARY_DIRS)
  if(NOT IS_ABSOLUTE "${dir}")
    message(FATAL_ERROR "${nspr_pc} names the relative directory -L${dir}, which means "
      "something else in every directory the linker runs in")
  endif()
  cmake_path(SET dir NORMALIZE "${dir}/")
  if(EXISTS "${dir}libnspr4.so")
    set(nspr4 "${dir}libnspr4.so")
    break()
  elseif(EXISTS "${dir}libnspr4.a")
    message(FATAL_ERROR "${nspr_pc} names ${dir}, which holds only a static "
      "${dir}libnspr4.a: the checker has to load a shared libnspr4 at run time")
  endif()
endforeach()
if(NOT nspr4 AND NSPR_LIBRARY_DIRS)
  message(FATAL_ERROR "${nspr_pc} names ${NSPR_LIBRARY_DIRS}, which holds no libnspr4.so")
endif()
if(NOT nspr4)
  # No -L: the linker's own search, which CMake's find_library follows.
  set(nspr4 ${NSPR_LINK_LIBRARIES})
  list(FILTER nspr4 INCLUDE REGEX "(^|/)libnspr4[.]so$")
  if(NOT nspr4)
    message(FATAL_ERROR "no shared libnspr4 among NSPR's libraries: ${NSPR_LINK_LIBRARIES}")
  endif()
endif()
cmake_path(GET nspr4 PARENT_PATH nspr4_dir)

# The run path will name that directory.
if(nspr4_dir MATCHES ":")
  message(FATAL_ERROR "${nspr4} cannot be named in a run path: the ':' in ${nspr4_dir} would split it")
endif()
if(nspr4_dir MATCHES "[$]{?(ORIGIN|LIB|PLATFORM)([^A-Za-z0-9_]|$)")
  message(FATAL_ERROR "${nspr4} cannot be named in a run path: "
    "the loader reads $${CMAKE_MATCH_1} in ${nspr4_dir} as its own")
endif()

# It must be a shared library the target can load: the same ELF class, byte
# order and machine as a program the compiler builds.
if(IS_DIRECTORY "${nspr4}")
  message(FATAL_ERROR "${nspr4}, named by ${nspr_pc}, is a directory")
endif()
file(READ "${nspr4}" nspr4_elf LIMIT 20 HEX)
file(WRITE ${PROJECT_BINARY_DIR}/elf-probe/probe.cpp "int main() { return 0; }\n")
try_compile(elf_probe_built ${PROJECT_BINARY_DIR}/elf-probe ${PROJECT_BINARY_DIR}/elf-probe/probe.cpp
  COPY_FILE ${PROJECT_BINARY_DIR}/elf-probe/probe OUTPUT_VARIABLE elf_probe_log)
if(NOT elf_probe_built)
  message(FATAL_ERROR "cannot build a program to compare ${nspr4} with:\n${elf_probe_log}")
endif()
file(READ ${PROJECT_BINARY_DIR}/elf-probe/probe probe_elf LIMIT 20 HEX)
# Bytes 4-5 are the class and byte order, 16-17 the type, 18-19 the machine.
string(SUBSTRING "${probe_elf}" 8 4 probe_kind)
string(SUBSTRING "${probe_elf}" 36 4 probe_machine)
if(nspr4_elf STREQUAL "")
  set(why "it is empty")
elseif(NOT nspr4_elf MATCHES "^7f454c46")
  set(why "it is not an ELF file (a linker script, say)")
else()
  string(SUBSTRING "${nspr4_elf}" 8 4 kind)
  string(SUBSTRING "${nspr4_elf}" 32 4 type)
  string(SUBSTRING "${nspr4_elf}" 36 4 machine)
  if(NOT kind STREQUAL probe_kind OR NOT machine STREQUAL probe_machine)
    set(why "it is built for another architecture (ELF class and byte order ${kind}, machine ${machine}; the compiler's are ${probe_kind}, ${probe_machine})")
  elseif(NOT type MATCHES "^(0300|0003)$")
    set(why "it is not a shared object (ELF type ${type})")
  endif()
endif()
if(why)
  message(FATAL_ERROR "${nspr4}, named by ${nspr_pc}, is not a shared library the checker can load: ${why}")
endif()

# The loader looks in these subdirectories of a run-path directory first.
file(GLOB shadows "${nspr4_dir}/glibc-hwcaps/*/libnspr4.so*" "${nspr4_dir}/tls/libnspr4.so*"
  "${nspr4_dir}/tls/*/libnspr4.so*" "${nspr4_dir}/${CMAKE_SYSTEM_PROCESSOR}/libnspr4.so*"
  "${nspr4_dir}/haswell/libnspr4.so*" "${nspr4_dir}/xeon_phi/libnspr4.so*" "${nspr4_dir}/avx512_1/libnspr4.so*")
if(shadows)
  list(GET shadows 0 shadow)
  message(FATAL_ERROR "the loader would take ${shadow} in place of ${nspr4}: "
    "remove it, or point pkg-config at an nspr.pc whose directory holds one libnspr4")
endif()

message(STATUS "libnspr4 to check: ${nspr4}")
# nspr.pc also lists plc4 and plds4, which the program does not use and
# which, where the linker keeps unused libraries, would be loaded at every
# start; and its other flags may carry a run path of their own.
set_property(TARGET PkgConfig::NSPR PROPERTY INTERFACE_LINK_LIBRARIES ${nspr4})
set_property(TARGET PkgConfig::NSPR PROPERTY INTERFACE_LINK_OPTIONS "")
