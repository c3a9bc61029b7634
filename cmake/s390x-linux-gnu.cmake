# SPDX-License-Identifier: MIT
# Cross build for 64-bit IBM Z, big-endian, with Debian's cross compiler. Its
# libc and libstdc++ are the cross packages' (libc6-s390x-cross, always in
# step with the compiler, where the multiarch libc6:s390x can lag the native
# one); qemu-user runs the results with them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
# A -DCMAKE_CROSSCOMPILING_EMULATOR=... of the user's comes first.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)
endif()
