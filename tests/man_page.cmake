# SPDX-License-Identifier: MIT
# Fails unless GROFF, the groff configure found, formats the manual page
# MAN_PAGE without a word: no warning, no error. The loader's variables are
# left out, since LD_DEBUG would make groff itself speak.
include(${CMAKE_CURRENT_LIST_DIR}/tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/readers/loader-env.cmake)
clear_loader_variables()
set(ENV{LC_ALL} C)
execute_process(COMMAND ${GROFF} -man -ww -z ${MAN_PAGE} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
how_it_ended(ended "${result}")
if(NOT ended STREQUAL "exited with 0" OR NOT out STREQUAL "")
  message(FATAL_ERROR "groff ${ended}:\n${out}")
endif()
