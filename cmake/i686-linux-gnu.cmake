# SPDX-License-Identifier: MIT
# Cross build for 32-bit x86 with Debian's cross compiler, whose
# packages bring the target's libc and libstdc++ (/usr/i686-linux-gnu): multiarch
# ones would have to match the machine's libc6. qemu-user runs the results
# with them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
# A -DCMAKE_CROSSCOMPILING_EMULATOR=... of the user's comes first.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  include(${CMAKE_CURRENT_LIST_DIR}/qemu-root.cmake)
  qemu_root(i686-linux-gnu root)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L ${root})
endif()
