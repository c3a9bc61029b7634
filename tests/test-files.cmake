# SPDX-License-Identifier: MIT
# Writes into OUT one .test file of GNOME's installed tests for each test
# that the GoogleTest program SUITE lists (through EMULATOR, in a cross
# build), each running EXEC, the installed SUITE, for that test alone.
execute_process(COMMAND ${EMULATOR} ${SUITE} --gtest_list_tests OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
# The comments hold the parameters, which may hold anything.
string(REGEX REPLACE "  +#[^\n]*" "" listing "${listing}")
# Exec is split as a shell would, and read as a key file's value.
string(REPLACE "'" "'\\''" exec "${EXEC}")
string(REPLACE "\\" "\\\\" exec "'${exec}'")
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+[.])$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$")
    set(test "${suite}${CMAKE_MATCH_1}")
    string(REPLACE "/" "_" name "${test}")
    file(WRITE ${OUT}/${name}.test "[Test]\nType=session\nExec=${exec} --gtest_filter=${test}\n")
  endif()
endforeach()
