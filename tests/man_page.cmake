# SPDX-License-Identifier: MIT
# Fails unless groff formats the manual page MAN_PAGE without a word: no
# warning, no error. The loader's variables are left out, since LD_DEBUG
# would make groff itself speak.
include(${CMAKE_CURRENT_LIST_DIR}/tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/loader-env.cmake)
clear_loader_variables()
set(ENV{LC_ALL} C)
# groff run by name finds itself on PATH, and crashes without one.
if(NOT DEFINED ENV{PATH})
  execute_process(COMMAND getconf PATH OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(ENV{PATH} "${path}")
endif()
execute_process(COMMAND groff -man -ww -z ${MAN_PAGE} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
how_it_ended(ended "${result}")
if(NOT ended STREQUAL "exited with 0" OR NOT out STREQUAL "")
  message(FATAL_ERROR "groff ${ended}:\n${out}")
endif()
