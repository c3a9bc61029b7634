# SPDX-License-Identifier: MIT
# Finds the one libnspr4 the checker is built to check by asking the linker
# which file nspr.pc's flags make it take. Sets nspr4 (that file, as the
# kernel resolves it) and nspr4_dir, and cuts PkgConfig::NSPR down to it.
# What the linker cannot tell, and what a run path cannot carry, stops
# configure with a message that names the cause; the build then asks the
# loader (loader-check.cmake).

# The response files below are named by their absolute paths, and CMake
# writes a "$" in a link option wrongly for every generator.
if(PROJECT_BINARY_DIR MATCHES "[$]")
  message(FATAL_ERROR "the build directory ${PROJECT_BINARY_DIR} holds a '$', which CMake "
    "mangles on the link line: choose one without")
endif()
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
find_program(REALPATH realpath REQUIRED)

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
# linker tracing the files it takes. bfd, gold, lld and mold all know --trace.
set(probe_dir ${PROJECT_BINARY_DIR}/nspr4-probe)
file(WRITE ${probe_dir}/probe.cpp "extern \"C\" long long PR_Now();\nint main() { return PR_Now() == 0; }\n")
# Where the linker drops unused libraries, one named before the program
# would not count for it.
nspr_response_words(probe_words "-Wl,--no-as-needed;${NSPR_LDFLAGS};-Wl,--trace")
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
# bfd 2.40, gold and lld trace a bare path, later bfd "-lnspr4 (PATH)",
# mold "trace: PATH". The last one counts: a linker script comes before the
# file it names.
set(traced "")
set(nspr4 "")
if("\n${probe_log}\n" MATCHES ".*\n(trace: |-l[^ \n]* [(])?(/[^\n]*/libnspr4[.](so|a))[)]?\n")
  set(traced "${CMAKE_MATCH_2}")
  nspr_real_path("${traced}" nspr4)
endif()
if(nspr4 MATCHES "[.]a$")
  message(FATAL_ERROR "for the flags of ${nspr_pc}, the linker takes the static ${nspr4}: "
    "the checker has to load a shared libnspr4 at run time")
endif()

# The -L directories, given as "-Ldir" or as "-L" "dir". Where nspr.pc names
# any, the library must come from one of them: else the linker passed over
# what they hold, or they hold none, and it quietly took another copy.
string(REPLACE ";-L;" ";-L" flags ";${NSPR_LDFLAGS};")
cmake_path(GET traced FILENAME name)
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
    set(took "${nspr4} instead")
  endif()
  string(REGEX MATCHALL "[^\n]*incompatible[^\n]*" passed_over "${probe_log}")
  message(FATAL_ERROR "${nspr_pc} names -L${search_dirs}, where the linker finds no libnspr4 "
    "it can use; it took ${took}. ${passed_over}")
endif()
if(NOT nspr4_probe_linked)
  message(FATAL_ERROR "cannot link a program with the flags of ${nspr_pc} (${NSPR_LDFLAGS}):\n${probe_log}")
endif()
if(nspr4 STREQUAL "")
  message(FATAL_ERROR "the linker names no libnspr4 that it took for the flags of ${nspr_pc} "
    "(${NSPR_LDFLAGS}):\n${probe_log}")
endif()

cmake_path(GET nspr4 PARENT_PATH nspr4_dir)
# The run path will name that directory, and the loader has no escapes.
if(nspr4_dir MATCHES ":")
  message(FATAL_ERROR "${nspr4} cannot be named in a run path: the ':' in ${nspr4_dir} would split it")
endif()
if(nspr4_dir MATCHES "[$]{?(ORIGIN|LIB|PLATFORM)([^A-Za-z0-9_]|$)")
  message(FATAL_ERROR "${nspr4} cannot be named in a run path: "
    "the loader reads $${CMAKE_MATCH_1} in ${nspr4_dir} as its own")
endif()

message(STATUS "libnspr4 to check: ${nspr4}")
# nspr.pc also lists plc4 and plds4, which the program does not use and
# which, where the linker keeps unused libraries, would be loaded at every
# start; and its other flags may carry a run path of their own.
set_property(TARGET PkgConfig::NSPR PROPERTY INTERFACE_LINK_LIBRARIES ${nspr4})
set_property(TARGET PkgConfig::NSPR PROPERTY INTERFACE_LINK_OPTIONS "")
