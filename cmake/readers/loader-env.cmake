# SPDX-License-Identifier: MIT
# The variables that steer the loader (LD_PRELOAD, LD_LIBRARY_PATH, LD_AUDIT,
# LD_DEBUG...) and the C library's tunables, each as the start of a
# "NAME=VALUE" entry: a run that is to be a plain one, or whose words are
# read, goes without them. The tests get the list through their test-layout.
set(LOADER_VARIABLES "LD_" "GLIBC_TUNABLES=")

# clear_loader_variables(): unsets each of them in this process's
# environment. (The tests and the bench keep LD_LIBRARY_PATH, which may
# name the NSPR to check; the build's check asks what a plain run maps.)
function(clear_loader_variables)
  execute_process(COMMAND ${CMAKE_COMMAND} -E environment OUTPUT_VARIABLE environment)
  # Only names that can be a variable's, so that no entry holds a ';' or a
  # '[', which would end CMake's splitting of the list: an exported shell
  # function's value holds both. A line of a value that looks like an entry
  # names one too, and unsetting it is harmless.
  string(REGEX MATCHALL "\n[A-Za-z_][A-Za-z0-9_]*=" entries "\n${environment}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n(.*)=$" "\\1" name "${entry}")
    foreach(start IN LISTS LOADER_VARIABLES)
      string(FIND "${name}=" "${start}" at)
      if(at EQUAL 0)
        unset(ENV{${name}})
      endif()
    endforeach()
  endforeach()
endfunction()
