# SPDX-License-Identifier: MIT
# What configure and the cmake -P scripts share: functions alone, so that
# including this file does nothing else. (Lists of paths: see elf.cmake.)

# cut_at(TEXT SEPARATOR BEFORE AFTER): TEXT up to its first SEPARATOR in
# BEFORE, and what follows that in AFTER; where it holds none, TEXT and
# NOTFOUND. The one split of text at newlines, colons and the like.
function(cut_at text separator before after)
  string(FIND "${text}" "${separator}" at)
  set(rest NOTFOUND)
  if(at GREATER -1)
    string(LENGTH "${separator}" skip)
    math(EXPR skip "${at} + ${skip}")
    string(SUBSTRING "${text}" ${skip} -1 rest)
    string(SUBSTRING "${text}" 0 ${at} text)
  endif()
  set(${before} "${text}" PARENT_SCOPE)
  set(${after} "${rest}" PARENT_SCOPE)
endfunction()

# nspr_real_path(PATH OUT): the file as the kernel resolves it (symlinks
# before ".."), or "", through REALPATH, this machine's realpath.
function(nspr_real_path path out)
  execute_process(COMMAND ${REALPATH} -e -- "${path}" OUTPUT_VARIABLE real ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${real}" PARENT_SCOPE)
endfunction()

# nspr_resolved(VALUE SEPARATOR OUT): each entry of VALUE, separated by
# SEPARATOR (none: one entry), made absolute from the directory CMake runs
# in and resolved, as realpath does, also where it does not exist yet;
# empty entries dropped.
function(nspr_resolved value separator out)
  set(resolved "")
  set(rest "${value}${separator}")
  while(NOT rest STREQUAL "")
    if(separator STREQUAL "")
      set(entry "${rest}")
      set(rest "")
    else()
      cut_at("${rest}" "${separator}" entry rest)
    endif()
    if(NOT entry STREQUAL "")
      execute_process(COMMAND ${REALPATH} -m -- "${entry}" OUTPUT_VARIABLE entry OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT resolved STREQUAL "")
        string(APPEND resolved "${separator}")
      endif()
      string(APPEND resolved "${entry}")
    endif()
  endwhile()
  set(${out} "${resolved}" PARENT_SCOPE)
endfunction()

# nspr_response_words(OUT FLAGS): FLAGS, a list, as words of a response
# file of the compiler driver, which reads each word as it is: paths in it
# need no escaping for the generator or the shell.
function(nspr_response_words out flags)
  string(REGEX REPLACE "([^A-Za-z0-9/._+;-])" "\\\\\\1" words "${flags}")
  string(REPLACE ";" " " words "${words}")
  set(${out} "${words}" PARENT_SCOPE)
endfunction()
