# SPDX-License-Identifier: MIT
# usage: nspr_probe(NSPR), after nspr_pc_find, in nspr_find
# (nspr-find.cmake), NSPR its target, PkgConfig::NSPR
#
# Which libnspr4 the linker takes for the flags of NSPR's nspr.pc
# (NSPR4_PC): it is asked which file defines PR_Now. Sets on NSPR
# NSPR4_LINKED_AS (that file, as the linker named it) and NSPR4_FILE (as
# the kernel resolves it), and cuts NSPR's link down to it; and
# nspr4_probe_linked in the cache (try_compile's result).
# What the linker cannot tell stops configure with a message that names the
# cause, as does a libnspr4 outside NSPR_ROOT, where that is given, or
# outside CMAKE_SYSROOT, where that holds the nspr.pc; one of a
# tree staged with DESTDIR, whose nspr.pc names where its files will be,
# is said. Defines nspr_makefile_path for what follows.
include(${CMAKE_CURRENT_LIST_DIR}/linker-trace.cmake)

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

function(nspr_probe nspr)
  get_property(nspr_pc TARGET ${nspr} PROPERTY NSPR4_PC)
  get_property(nspr_pc_said TARGET ${nspr} PROPERTY NSPR4_PC_SAID)
  # The response files below are named by their absolute paths, and CMake
  # writes a "$" in a link option wrongly for every generator.
  if(PROJECT_BINARY_DIR MATCHES "[$]")
    message(FATAL_ERROR "the build directory ${PROJECT_BINARY_DIR} holds a '$', which CMake "
      "mangles on the link line: choose one without")
  endif()
  nspr_makefile_path("the source directory" "${PROJECT_SOURCE_DIR}")
  nspr_makefile_path("the build directory" "${PROJECT_BINARY_DIR}")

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
    message(FATAL_ERROR "for the flags of ${nspr_pc_said}, the linker takes the static ${archive}: "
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
  set(name libnspr4.so)
  if(defining)
    cmake_path(GET defining FILENAME name)
  endif()
  set(search_dirs "")
  set(from_search_dir OFF)
  set(held OFF)
  set(by_the_letter OFF)
  set(stage "")
  while(flags MATCHES ";-L([^;]*)(;.*)$")
    set(dir "${CMAKE_MATCH_1}")
    set(flags "${CMAKE_MATCH_2}")
    if(NOT IS_ABSOLUTE "${dir}")
      message(FATAL_ERROR "${nspr_pc_said} names the relative directory -L${dir}, which means "
        "something else in every directory the linker runs in")
    endif()
    string(APPEND search_dirs " ${dir}")
    nspr_real_path("${dir}/${name}" candidate)
    if(candidate)
      set(held ON)
    endif()
    if(nspr4 AND candidate STREQUAL nspr4)
      set(from_search_dir ON)
    endif()
    # mold, for one, reads a ".." after a symlink by the letter.
    set(letter "${dir}/${name}")
    cmake_path(NORMAL_PATH letter)
    nspr_real_path("${letter}" letter)
    if(nspr4 AND letter STREQUAL nspr4)
      set(by_the_letter ON)
    endif()
    # An NSPR installed with DESTDIR=STAGE keeps its nspr.pc in
    # STAGE/LIBDIR/pkgconfig, naming LIBDIR, where the files will be.
    set(normal "${dir}")
    cmake_path(NORMAL_PATH normal)
    string(REGEX REPLACE "(.)/+$" "\\1" normal "${normal}")
    string(LENGTH "${normal}/pkgconfig/nspr.pc" tail)
    string(LENGTH "${nspr_pc}" length)
    if(length GREATER tail)
      math(EXPR at "${length} - ${tail}")
      string(SUBSTRING "${nspr_pc}" ${at} -1 end)
      string(SUBSTRING "${nspr_pc}" 0 ${at} top)
      if(end STREQUAL "${normal}/pkgconfig/nspr.pc")
        set(stage "${top}")
      endif()
    endif()
  endwhile()
  set(stage_hint "")
  if(stage)
    string(CONCAT stage_hint " It is the nspr.pc of a tree staged in ${stage} (DESTDIR), which names where the files "
      "will be once installed: set PKG_CONFIG_SYSROOT_DIR=${stage} too, for pkg-config to put ${stage} before "
      "its paths.")
  endif()
  if(search_dirs AND NOT from_search_dir)
    set(took "none")
    if(nspr4)
      set(took "${nspr4} instead")
    endif()
    # What the linker said of what it passed over, or could not read.
    string(REGEX MATCHALL "[^\n]*(incompatible|libnspr4[^\n]*: )[^\n]*" passed_over "${probe_log}")
    list(FILTER passed_over EXCLUDE REGEX "definition of PR_Now")
    if(NOT held)
      set(why "none of them holds a ${name}")
    elseif(by_the_letter)
      set(why "the linker reads a '..' after a symlink by the letter (mold does)")
    else()
      set(why "the linker passed over the ${name} there")
    endif()
    message(FATAL_ERROR "${nspr_pc_said} names -L${search_dirs}, where the linker finds no libnspr4 "
      "it can use, as the kernel resolves those paths: ${why}; it took ${took}.${stage_hint} ${passed_over}")
  endif()
  if(NOT nspr4_probe_linked)
    message(FATAL_ERROR "cannot link a program with the flags of ${nspr_pc_said} (${NSPR_LDFLAGS}):\n${probe_log}")
  endif()
  if(nspr4 STREQUAL "")
    message(FATAL_ERROR "the linker names no libnspr4 that it took for the flags of ${nspr_pc_said} "
      "(${NSPR_LDFLAGS}):\n${probe_log}")
  endif()
  # A toolchain's sysroot that holds the nspr.pc holds its library too:
  # else its paths name this machine's files, as they do without
  # PKG_CONFIG_SYSROOT_DIR.
  if(CMAKE_SYSROOT)
    nspr_resolved("${CMAKE_SYSROOT}" "" sysroot_real)
    nspr_real_path("${nspr_pc}" nspr_pc_real)
    cmake_path(IS_PREFIX sysroot_real "${nspr_pc_real}" pc_in_sysroot)
    cmake_path(IS_PREFIX sysroot_real "${nspr4}" library_in_sysroot)
    if(pc_in_sysroot AND NOT library_in_sysroot)
      list(JOIN NSPR_LDFLAGS " " flags)
      message(FATAL_ERROR "CMAKE_SYSROOT names ${CMAKE_SYSROOT}, which holds the nspr.pc pkg-config reads, "
        "${nspr_pc_said}, but for its flags (${flags}) the linker takes ${nspr4}, outside it: set "
        "PKG_CONFIG_SYSROOT_DIR=${CMAKE_SYSROOT}, for pkg-config to put it before the paths of that nspr.pc.")
    endif()
  endif()
  # NSPR_ROOT names a prefix: the library too is below it, as the linker
  # named it or as the kernel resolves it (a store's symlink), by whole
  # components (/opt/nspr-old is not below /opt/nspr; / is a prefix).
  if(NSPR_ROOT)
    set(letter "${defining}")
    cmake_path(NORMAL_PATH letter)
    cmake_path(IS_PREFIX NSPR_ROOT "${letter}" letter_in)
    cmake_path(IS_PREFIX NSPR_ROOT "${nspr4}" real_in)
    if(NOT letter_in AND NOT real_in)
      list(JOIN NSPR_LDFLAGS " " flags)
      set(hint " Set NSPR_ROOT to the prefix that holds both, or mend the -L of its nspr.pc.")
      if(stage)
        set(hint "${stage_hint}")
      endif()
      message(FATAL_ERROR "NSPR_ROOT names ${NSPR_ROOT}, where pkg-config reads ${nspr_pc_said}, but for its "
        "flags (${flags}) the linker takes ${nspr4}, which is not under it.${hint}")
    endif()
  elseif(stage)
    string(FIND "${nspr4}" "${stage}/" at)
    if(NOT at EQUAL 0)
      message(WARNING "pkg-config reads ${nspr_pc}, but the linker takes ${nspr4}, outside ${stage}, for its "
        "flags.${stage_hint} The checker will check ${nspr4}. To name an NSPR, and have configure fail where "
        "it is not, pass -DNSPR_ROOT=PREFIX.")
    endif()
  endif()
  # nspr.pc also lists plc4 and plds4, which the program does not use and
  # which, where the linker keeps unused libraries, would be loaded at every
  # start; and its other flags may carry a run path of their own.
  set_target_properties(${nspr} PROPERTIES INTERFACE_LINK_LIBRARIES "${nspr4}" INTERFACE_LINK_OPTIONS ""
    NSPR4_LINKED_AS "${defining}" NSPR4_FILE "${nspr4}")
endfunction()
