# SPDX-License-Identifier: MIT
# Writes into OUT the full name of each test that the GoogleTest program
# SUITE lists (through EMULATOR, in a cross build), one a line.
include(${CMAKE_CURRENT_LIST_DIR}/tools.cmake)
gtest_listed(names ${SUITE} ${EMULATOR})
list(JOIN names "\n" text)
file(WRITE ${OUT} "${text}\n")
