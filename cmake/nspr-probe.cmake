# SPDX-License-Identifier: MIT
# Which libnspr4 the linker takes for nspr.pc's flags: it is asked which
# file defines PR_Now. Sets defining (that file, as the linker named it) and
# nspr4 (as the kernel resolves it), and cuts PkgConfig::NSPR down to it.
# What the linker cannot tell stops configure with a message that names the
# cause. Also sets REALPATH, and defines nspr_real_path,
# nspr_response_words and nspr_makefile_path for what follows.
include(${CMAKE_CURRENT_LIST_DIR}/linker-trace.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/configure-depends.cmake)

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
# This machine's, not a sysroot's, which the machine may not run.
find_program(REALPATH realpath NO_CMAKE_FIND_ROOT_PATH REQUIRED)
execute_process(COMMAND ${REALPATH} -e -- / RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${REALPATH}, which resolves paths here as the kernel does, cannot run (${status}): ${errors}")
endif()

# Flags, as a list, for a response file of the compiler driver, which reads
# each word as it is: paths in it need no escaping for the generator or the
# shell. (Lists of paths: see elf.cmake.)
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
# In the C locale, for the rest of configure too: a translation would
# reword the trace (bfd and gold speak French).
set(ENV{LC_ALL} C)
try_compile(nspr4_probe_linked ${probe_dir}/build ${probe_dir}/probe.cpp
  LINK_OPTIONS "@${probe_dir}/flags.rsp" OUTPUT_VARIABLE probe_log)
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
# A library or an nspr.pc newer than the build, or a symlink on the way to
# one re-pointed (an upgrade, say), re-runs configure before the next build.
foreach(depended IN ITEMS "${defining}" "${nspr4}" "${nspr_pc}")
  nspr_configure_depends("${depended}")
endforeach()

# nspr.pc also lists plc4 and plds4, which the program does not use and
# which, where the linker keeps unused libraries, would be loaded at every
# start; and its other flags may carry a run path of their own.
set_property(TARGET PkgConfig::NSPR PROPERTY INTERFACE_LINK_LIBRARIES ${nspr4})
set_property(TARGET PkgConfig::NSPR PROPERTY INTERFACE_LINK_OPTIONS "")
