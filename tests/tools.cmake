# SPDX-License-Identifier: MIT
# What the tests' CMake scripts share.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/readers/helpers.cmake)

# how_it_ended(VAR RESULT): execute_process's RESULT_VARIABLE in words. CMake
# gives an exit status as a number, and a signal, or why the program could
# not start, by its words alone.
function(how_it_ended var result)
  if(result MATCHES "^[0-9]+$")
    set(${var} "exited with ${result}" PARENT_SCOPE)
  else()
    set(${var} "could not run, or was killed: ${result}" PARENT_SCOPE)
  endif()
endfunction()

# gtest_listed(VAR PROGRAM [EMULATOR...]): the full names of the tests that
# the GoogleTest program lists (Suite.Test, Prefix/Suite.Test/Name), run
# through the emulator, if any; fails on a line that names no test.
function(gtest_listed var program)
  execute_process(COMMAND ${ARGN} ${program} --gtest_list_tests
    RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  how_it_ended(ended "${result}")
  if(NOT ended STREQUAL "exited with 0")
    message(FATAL_ERROR "${program} --gtest_list_tests ${ended}: ${errors}")
  endif()
  # The comments hold the parameters, which may hold anything.
  string(REGEX REPLACE "  +#[^\n]*" "" listing "${listing}")
  set(names "")
  while(NOT listing STREQUAL NOTFOUND)
    cut_at("${listing}" "\n" line listing)
    if(line MATCHES "^([A-Za-z0-9_/]+[.])$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$")
      list(APPEND names "${suite}${CMAKE_MATCH_1}")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${program} lists a line that names no test: ${line}")
    endif()
  endwhile()
  set(${var} "${names}" PARENT_SCOPE)
endfunction()
