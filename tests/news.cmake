# SPDX-License-Identifier: MIT
# Fails unless the top entry of NEWS, the first line that begins with a
# digit, is for VERSION: a release's archive says what it changed.
file(STRINGS "${NEWS}" entries REGEX "^[0-9]")
list(POP_FRONT entries top)
string(REGEX MATCH "^[^ ]+" top_version "${top}")
if(NOT top_version STREQUAL VERSION)
  message(FATAL_ERROR "NEWS's top entry is for \"${top_version}\", not for ${VERSION}, the version in project()")
endif()
