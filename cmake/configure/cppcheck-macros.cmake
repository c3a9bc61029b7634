# SPDX-License-Identifier: MIT
# usage: cppcheck_macros()
#
# cppcheck knows none of the compiler's predefined macros, and NSPR's headers
# stop at an #error without the architecture's: hand it those with a number
# for a value (__x86_64__, __linux__, __SIZEOF_LONG__...), as the compiler
# defines them for the target. Sets CMAKE_C_CPPCHECK and CMAKE_CXX_CPPCHECK,
# where they name cppcheck.
function(cppcheck_macros)
  if(CMAKE_CXX_CPPCHECK OR CMAKE_C_CPPCHECK)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dM -E -x c++ /dev/null
      OUTPUT_VARIABLE predefined COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "#define __[A-Za-z0-9_]+__ [0-9]+\n" predefined "${predefined}")
    list(TRANSFORM predefined REPLACE "#define ([^ ]+) ([0-9]+)\n" "-D\\1=\\2")
    foreach(lang C CXX)
      if(CMAKE_${lang}_CPPCHECK)
        list(APPEND CMAKE_${lang}_CPPCHECK ${predefined})
        set(CMAKE_${lang}_CPPCHECK "${CMAKE_${lang}_CPPCHECK}" PARENT_SCOPE)
      endif()
    endforeach()
  endif()
endfunction()
