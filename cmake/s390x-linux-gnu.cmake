# SPDX-License-Identifier: MIT
# Cross build for 64-bit IBM Z (big-endian) with Debian's cross compiler, whose
# packages bring the target's libc and libstdc++ (/usr/s390x-linux-gnu): multiarch
# ones would have to match the machine's libc6. qemu-user runs the results
# with them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
# A -DCMAKE_CROSSCOMPILING_EMULATOR=... of the user's comes first.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  include(${CMAKE_CURRENT_LIST_DIR}/qemu-root.cmake)
  qemu_root(s390x-linux-gnu root)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L ${root})
endif()
