# SPDX-License-Identifier: MIT
# Cross build for 64-bit IBM Z, big-endian (cross.cmake says with what).
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
cross_linux_gnu(s390x s390x-linux-gnu s390x-linux-gnu qemu-s390x)
