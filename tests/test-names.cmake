# SPDX-License-Identifier: MIT
# Writes into OUT the full name of each test that the GoogleTest program
# SUITE lists (through EMULATOR, in a cross build), one a line.
execute_process(COMMAND ${EMULATOR} ${SUITE} --gtest_list_tests OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
# The comments hold the parameters, which may hold anything.
string(REGEX REPLACE "  +#[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+[.])$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$")
    string(APPEND names "${suite}${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${SUITE} lists a line that names no test: ${line}")
  endif()
endforeach()
file(WRITE ${OUT} "${names}")
