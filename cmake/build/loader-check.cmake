# SPDX-License-Identifier: MIT
# Run on the checker, with checker (that file), nspr4, nspr4_dir (where its
# run path leads), emulator, readelf and REALPATH set: at its link, under
# a private name, before it is put in place (checker-in-place.sh, with
# quiet set), and at every build after it. Asks the loader, as `ldd -r`
# does, where each NSPR call the checker makes (its undefined PR_ symbols)
# binds, and fails the build, removing the file, unless every one binds to
# nspr4 and every library the checker needs is found. The loader answers
# itself, through the emulator in a cross build; where neither can start
# the checker, the answer is read off readelf's: the first run-path
# directory that holds the file the NEEDED entry names, which cannot tell
# where each call binds. (Lists of paths: see elf.cmake.)

# Fails the build, whatever the cause, with no checker put in place, so
# that the next build links and asks again.
function(refuse text)
  file(REMOVE "${checker}")
  message(FATAL_ERROR "${text}${ARGN}\nNo checker has been put in place.")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/../readers/helpers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../readers/elf.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../readers/loader-env.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../readers/loader-listing.cmake)
elf_dynamic_entry("${readelf}" "${nspr4}" SONAME needed error)
if(error)
  refuse("${error}")
endif()
if(needed STREQUAL "")
  # The link then names the file as it was given: by the name of what -l
  # found in its directory, as CMake gives a library without one (a path
  # given instead, which CMake never gives, leaves the readelf fallback
  # below refusing).
  set(needed "${nspr4}")
  elf_dynamic_entries("${readelf}" "${checker}" NEEDED entries error)
  while(NOT entries STREQUAL NOTFOUND)
    cut_at("${entries}" "\n" entry entries)
    nspr_real_path("${nspr4_dir}/${entry}" real)
    if(real STREQUAL nspr4)
      set(needed "${entry}")
    endif()
  endwhile()
endif()
elf_dynamic_entry("${readelf}" "${checker}" "RUNPATH|RPATH" run_path error)
if(error)
  refuse("${error}")
endif()
# The link asks for a RUNPATH last (checker-in-place.sh); what comes after
# it, a compiler wrapper's or a linker launcher's flag, may still give an
# RPATH, which the loader searches before LD_LIBRARY_PATH.
elf_dynamic_entry("${readelf}" "${checker}" RPATH rpath error)
if(NOT rpath STREQUAL "")
  refuse("the linker gave ${checker} an RPATH (${rpath}), not a RUNPATH: a --disable-new-dtags, or a linker that "
    "knows no RUNPATH, after the link command's last word, --enable-new-dtags (a compiler wrapper's or a linker "
    "launcher's). With an RPATH, LD_LIBRARY_PATH would not lead the checker to another NSPR, as the manual page "
    "says it does.")
endif()
# The loader expands $ORIGIN to the directory of the checker as the kernel
# resolves it.
cmake_path(GET checker PARENT_PATH origin)
nspr_real_path("${origin}" origin)
string(REGEX REPLACE "[$]({ORIGIN}|ORIGIN)" "${origin}" expanded_run_path "${run_path}")

elf_undefined_symbols("${readelf}" "${checker}" PR_ calls error)
if(error)
  refuse("${error}")
endif()
if(calls STREQUAL "")
  refuse("${readelf} reads no undefined PR_ symbol in ${checker}: there is no NSPR call to ask the loader about (CMAKE_READELF is the target's readelf?)")
endif()

# As a plain run of the checker: none of the variables that steer the
# loader, which a user may set to check another NSPR. Then as `ldd -r`:
# every symbol bound at start, and each binding printed.
clear_loader_variables()
set(asked LD_TRACE_LOADED_OBJECTS=1 LD_BIND_NOW=1 LD_WARN=yes LD_DEBUG=bindings)
if(emulator)
  set(command ${emulator})
  foreach(variable IN LISTS asked)
    list(APPEND command -E ${variable})
  endforeach()
  execute_process(COMMAND ${command} ${checker} RESULT_VARIABLE ran OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
else()
  foreach(variable IN LISTS asked)
    cut_at("${variable}" "=" name value)
    set(ENV{${name}} "${value}")
  endforeach()
  execute_process(COMMAND ${checker} RESULT_VARIABLE ran OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  foreach(variable IN LISTS asked)
    cut_at("${variable}" "=" name value)
    unset(ENV{${name}})
  endforeach()
endif()

set(loaded "")
set(missing "")
set(bound_somewhere FALSE)
# execute_process gives an exit status where the checker started, whatever
# the loader then said, and an error's text where it could not be started
# at all (no emulator, a program of another processor): only the first has
# a listing to read.
if(ran MATCHES "^[0-9]+$")
  set(how "the loader")
  loader_mapped("${listing}" "${needed}" loaded missing)
  loader_bindings("${errors}" "${checker}" bindings)
  # The calls not bound to nspr4, as "CALL, CALL to OBJECT; CALL nowhere",
  # each object once.
  set(objects "")
  set(count 0)
  set(last_object NOTFOUND)
  set(rest "${calls}")
  while(NOT rest STREQUAL "")
    cut_at("${rest}" "\n" call rest)
    loader_bound("${bindings}" "${call}" object)
    # Resolved once for the calls that bind to the same object in a row.
    if(NOT object STREQUAL last_object)
      set(real "")
      if(NOT object STREQUAL "")
        nspr_real_path("${object}" real)
      endif()
      set(last_object "${object}")
    endif()
    if(NOT object STREQUAL "")
      set(bound_somewhere TRUE)
    endif()
    if(NOT real STREQUAL nspr4 OR object STREQUAL "")
      string(FIND "\n${objects}" "\n${object}\n" seen)
      if(seen EQUAL -1)
        string(APPEND objects "${object}\n")
        math(EXPR count "${count} + 1")
        set(object_${count} "${object}")
      endif()
      foreach(i RANGE 1 ${count})
        if(object_${i} STREQUAL object)
          string(APPEND calls_${i} ", ${call}")
        endif()
      endforeach()
    endif()
  endwhile()
  set(astray "")
  if(count GREATER 0)
    foreach(i RANGE 1 ${count})
      string(REGEX REPLACE "^, " "" calls_${i} "${calls_${i}}")
      if(object_${i} STREQUAL "")
        string(APPEND astray "; ${calls_${i}} nowhere")
      else()
        string(APPEND astray "; ${calls_${i}} to ${object_${i}}")
      endif()
    endforeach()
  endif()
  string(REGEX REPLACE "^; " "" astray "${astray}")
  # What the loader said besides its listing, its bindings and the calls
  # it bound nowhere, which the refusal names.
  string(REGEX REPLACE "(^|\n)( *[0-9]+:|undefined symbol: )[^\n]*" "" errors "${errors}")
  string(STRIP "${errors}" errors)
  string(FIND "\n${missing}" "\n${needed}\n" needed_missing)
  if(NOT missing STREQUAL "" AND needed_missing EQUAL -1)
    string(REPLACE "\n" " " missing "${missing}")
    refuse("the loader finds no ${missing}for ${checker}, which needs it besides ${needed}: a library that the linker flags name (CMAKE_EXE_LINKER_FLAGS, LDFLAGS) without a run path to its directory? Give one (-Wl,-rpath,DIR), or drop the library.")
  endif()
  if(missing STREQUAL "" AND astray STREQUAL "")
    if(NOT quiet)
      message(STATUS "libnspr4 checked: ${nspr4}, every call binds to it")
    endif()
    return()
  endif()
else()
  # Exact only as far as the run path goes: what the target's loader alone
  # knows makes the answer unknown, and the build fails saying so.
  set(how "readelf, since the checker cannot be started here (${ran}),")
  set(unknown "the answer is unknown: ${how} cannot tell which file the target's loader maps for ${checker}")
  set(dirs "${expanded_run_path}:")
  while(loaded STREQUAL "" AND NOT dirs STREQUAL "")
    cut_at("${dirs}" ":" dir dirs)
    if(NOT IS_ABSOLUTE "${dir}" OR dir MATCHES "[$]")
      refuse("${unknown}: it expands the run-path entry '${dir}' (of ${run_path}) itself")
    endif()
    file(GLOB_RECURSE below LIST_DIRECTORIES false "${dir}/*/${needed}")
    if(below)
      refuse("${unknown}: it may prefer ${below}, in a subdirectory of ${dir} that it searches for this processor")
    endif()
    if(EXISTS "${dir}/${needed}")
      set(loaded "${dir}/${needed}")
    endif()
  endwhile()
  set(real "")
  if(loaded)
    nspr_real_path("${loaded}" real)
  endif()
  if(real STREQUAL nspr4)
    if(NOT quiet)
      message(STATUS "libnspr4 checked by readelf alone: the run path leads to ${nspr4}; where each call binds, only the target's loader can tell")
    endif()
    return()
  endif()
endif()

set(real "")
if(loaded)
  nspr_real_path("${loaded}" real)
endif()
cmake_path(GET loaded PARENT_PATH loaded_dir)
string(FIND ":${expanded_run_path}:" ":${loaded_dir}:" in_run_path)
string(FIND "${loaded_dir}/" "${nspr4_dir}/" below)
if(loaded STREQUAL "" AND NOT bound_somewhere)
  set(cause "it finds no ${needed} for it. ${errors}")
elseif(real STREQUAL nspr4 OR loaded STREQUAL "")
  # Mapped as named, or not for the NEEDED entry at all (preloaded), and a
  # call binds to another object all the same.
  set(cause "a library that comes ahead of it defines the call: one that the linker flags name (CMAKE_EXE_LINKER_FLAGS, LDFLAGS), or /etc/ld.so.preload; drop it from there")
elseif(loaded_dir STREQUAL nspr4_dir)
  set(cause "the SONAME of ${nspr4}, ${needed}, names another file")
elseif(below EQUAL 0)
  set(cause "it prefers a copy in a subdirectory of ${nspr4_dir}, such as one for this processor")
elseif(in_run_path GREATER -1)
  set(cause "the run path names ${loaded_dir} first; a -rpath among the linker flags (LDFLAGS, say) puts it there")
else()
  set(cause "it takes it from its cache or its default directories")
endif()
if(how STREQUAL "the loader")
  set(what "binds ${astray}")
  if(NOT loaded STREQUAL "" AND NOT real STREQUAL nspr4)
    string(APPEND what " (it maps ${loaded} for ${needed})")
  endif()
else()
  set(what "maps ${loaded}")
endif()
refuse("${how} ${what} for ${checker}, not ${nspr4}, which configure named: ${cause}\n"
  "The checker needs ${needed}; its run path is ${run_path}.")
