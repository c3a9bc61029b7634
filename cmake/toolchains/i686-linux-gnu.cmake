# SPDX-License-Identifier: MIT
# Cross build for 32-bit x86 (cross.cmake says with what).
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
cross_linux_gnu(i686 i686-linux-gnu i386-linux-gnu qemu-i386)
