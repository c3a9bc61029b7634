# SPDX-License-Identifier: MIT
# Cross build for 64-bit Arm (cross.cmake says with what).
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
cross_linux_gnu(aarch64 aarch64-linux-gnu aarch64-linux-gnu qemu-aarch64)
