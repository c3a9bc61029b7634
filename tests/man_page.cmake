# SPDX-License-Identifier: MIT
# Fails unless groff formats the manual page MAN_PAGE without a word: no
# warning, no error. The loader's variables are left out, since LD_DEBUG
# would make groff itself speak.
foreach(var LD_DEBUG LD_PROFILE LD_PRELOAD)
  unset(ENV{${var}})
endforeach()
set(ENV{LC_ALL} C)
execute_process(COMMAND groff -man -ww -z ${MAN_PAGE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "groff, status ${status}:\n${out}")
endif()
