# SPDX-License-Identifier: MIT
# Run on the checker just linked, under a private name, before it is put in
# place (checker-in-place.sh), with checker (that file), nspr4, nspr4_dir
# (where its run path leads), emulator, readelf and REALPATH set: asks the
# loader which file it maps for the checker's libnspr4, and fails the
# build, removing the file, unless it is nspr4. The loader answers itself,
# through the emulator in a cross build; where neither can start the
# checker, the answer is read off readelf's: the first run-path directory
# that holds the file the NEEDED entry names. (Lists of paths: see
# elf.cmake.)

# Fails the build, whatever the cause, with no checker put in place, so
# that the next build links and asks again.
function(refuse text)
  file(REMOVE "${checker}")
  message(FATAL_ERROR "${text}\nNo checker has been put in place.")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/elf.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/loader-env.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/loader-listing.cmake)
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

# As a plain run of the checker: none of the variables that steer the
# loader, which a user may set to check another NSPR.
clear_loader_variables()
if(emulator)
  execute_process(COMMAND ${emulator} -E LD_TRACE_LOADED_OBJECTS=1 ${checker}
    RESULT_VARIABLE ran OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
else()
  set(ENV{LD_TRACE_LOADED_OBJECTS} 1)
  execute_process(COMMAND ${checker} RESULT_VARIABLE ran OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  unset(ENV{LD_TRACE_LOADED_OBJECTS})
endif()

set(loaded "")
# execute_process gives an exit status where the checker started, whatever
# the loader then said, and an error's text where it could not be started
# at all (no emulator, a program of another processor): only the first has
# a listing to read.
if(ran MATCHES "^[0-9]+$")
  set(how "the loader")
  loader_mapped("${listing}" "${needed}" loaded missing)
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
endif()

set(real "")
if(loaded)
  nspr_real_path("${loaded}" real)
endif()
if(real STREQUAL nspr4)
  return()
endif()

cmake_path(GET loaded PARENT_PATH loaded_dir)
string(FIND ":${expanded_run_path}:" ":${loaded_dir}:" in_run_path)
string(FIND "${loaded_dir}/" "${nspr4_dir}/" below)
if(loaded STREQUAL "")
  set(cause "it finds no ${needed} for it. ${errors}")
elseif(loaded_dir STREQUAL nspr4_dir)
  set(cause "the SONAME of ${nspr4}, ${needed}, names another file")
elseif(below EQUAL 0)
  set(cause "it prefers a copy in a subdirectory of ${nspr4_dir}, such as one for this processor")
elseif(in_run_path GREATER -1)
  set(cause "the run path names ${loaded_dir} first; a -rpath among the linker flags (LDFLAGS, say) puts it there")
else()
  set(cause "it takes it from its cache or its default directories")
endif()
refuse("${how} maps ${loaded} for ${checker}, not ${nspr4}, which configure named: ${cause}\n"
  "The checker needs ${needed}; its run path is ${run_path}.")
