# SPDX-License-Identifier: MIT
# 32-bit x86 with Debian's cross compiler; an x86-64 kernel runs the result
# as it is, with the target's libc from multiarch (libc6:i386).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
