# SPDX-License-Identifier: MIT
# Run after the checker is linked, with checker, nspr4, emulator, readelf and
# realpath set: asks the loader which file it maps for the checker's
# libnspr4, and fails the build, leaving no checker behind, unless it is
# nspr4. The loader answers itself, through the emulator in a cross build;
# where neither can start the checker, the answer is read off readelf's: the
# first run-path directory that holds the file the NEEDED entry names.
# LD_LIBRARY_PATH, which a user may set to check another NSPR, is left out.
# Text is searched as strings, not split into CMake lists, which do not
# split inside square brackets, and a path may hold one.

# The value of a file's dynamic entry with this tag, such as SONAME, or "".
function(dynamic_entry file tag out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${readelf} -d "${file}"
    OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  set(value "")
  if(dynamic MATCHES "[(](${tag})[)][^\n[]*[[]([^\n]*)[]]\n")
    set(value "${CMAKE_MATCH_2}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

dynamic_entry("${nspr4}" SONAME needed)
if(needed STREQUAL "")
  set(needed "${nspr4}")  # the linker then names the file as it was given
endif()
dynamic_entry("${checker}" "RUNPATH|RPATH" run_path)

unset(ENV{LD_LIBRARY_PATH})
unset(ENV{LD_PRELOAD})
unset(ENV{LD_AUDIT})
if(emulator)
  execute_process(COMMAND ${emulator} -E LD_TRACE_LOADED_OBJECTS=1 ${checker}
    RESULT_VARIABLE ran OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
else()
  set(ENV{LD_TRACE_LOADED_OBJECTS} 1)
  execute_process(COMMAND ${checker} RESULT_VARIABLE ran OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  unset(ENV{LD_TRACE_LOADED_OBJECTS})
endif()

set(loaded "")
if(ran MATCHES "^[0-9]+$")
  set(how "the loader")
  # A line such as "\tlibnspr4.so => /usr/lib/libnspr4.so (0x7f0000000000)",
  # or "\t/path/libnspr4.so (0x...)" for a NEEDED entry that is a path.
  string(FIND "\n${listing}" "\n\t${needed} => " at)
  if(at GREATER -1)
    string(LENGTH "\t${needed} => " skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${listing}" ${at} -1 loaded)
  else()
    string(FIND "\n${listing}" "\n\t${needed} (0x" at)
    if(at GREATER -1)
      set(loaded "${needed}")
    endif()
  endif()
  string(FIND "${loaded}" "\n" end)
  string(SUBSTRING "${loaded}" 0 ${end} loaded)
  string(REGEX REPLACE " [(]0x[0-9a-f]+[)]$" "" loaded "${loaded}")
  if(loaded STREQUAL "not found")
    set(loaded "")
  endif()
else()
  set(how "readelf, since the checker cannot be started here (${ran}),")
  set(dirs "${run_path}:")
  if(IS_ABSOLUTE "${needed}")
    set(loaded "${needed}")
  endif()
  while(loaded STREQUAL "" AND NOT dirs STREQUAL "")
    string(FIND "${dirs}" ":" end)
    string(SUBSTRING "${dirs}" 0 ${end} dir)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${dirs}" ${end} -1 dirs)
    if(EXISTS "${dir}/${needed}")
      set(loaded "${dir}/${needed}")
    endif()
  endwhile()
endif()

set(real "")
if(loaded)
  execute_process(COMMAND ${realpath} -e -- "${loaded}" OUTPUT_VARIABLE real ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(real STREQUAL nspr4)
  return()
endif()

cmake_path(GET nspr4 PARENT_PATH nspr4_dir)
cmake_path(GET loaded PARENT_PATH loaded_dir)
string(FIND ":${run_path}:" ":${loaded_dir}:" in_run_path)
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
file(REMOVE "${checker}")
message(FATAL_ERROR "${how} maps ${loaded} for ${checker}, not ${nspr4}, which configure named: ${cause}\n"
  "The checker needs ${needed}; its run path is ${run_path}. It has been removed.")
