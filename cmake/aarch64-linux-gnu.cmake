# SPDX-License-Identifier: MIT
# Cross build for 64-bit Arm with Debian's cross compiler; the tests run
# through qemu-user, with the target's libc from multiarch (libc6:arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# A -DCMAKE_CROSSCOMPILING_EMULATOR=... of the user's comes first.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
endif()
