# SPDX-License-Identifier: MIT
# The root that qemu-user (-L) runs a cross-built program in: the cross
# compiler's libraries, and a loader cache of its own. qemu looks a path up
# there first, then on the host; with no cache in the root, the target's
# loader would read the host's /etc/ld.so.cache, which may name the host's
# own copies of the target's libc (Debian's libc6-i386, a multiarch
# libc6:arm64), built apart from the cross compiler's loader: with that mix
# the program hangs at its first fork. An empty cache the loader ignores.
function(qemu_root triplet out)
  set(root "${CMAKE_BINARY_DIR}/qemu-root")
  file(MAKE_DIRECTORY "${root}/etc")
  file(TOUCH "${root}/etc/ld.so.cache")
  if(NOT IS_SYMLINK "${root}/lib")
    file(CREATE_LINK "/usr/${triplet}/lib" "${root}/lib" SYMBOLIC)
  endif()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# usage: cross_linux_gnu(PROCESSOR TRIPLET QEMU), in a toolchain file
#
# Debian's cross compiler for TRIPLET, whose packages bring the target's
# libc and libstdc++ (/usr/TRIPLET): multiarch ones would have to match the
# machine's libc6. QEMU (qemu-user) runs the results with them, in the root
# above, unless the user names an emulator (-DCMAKE_CROSSCOMPILING_EMULATOR).
macro(cross_linux_gnu processor triplet qemu)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${processor})
  set(CMAKE_C_COMPILER ${triplet}-gcc)
  set(CMAKE_CXX_COMPILER ${triplet}-g++)
  if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    qemu_root(${triplet} qemu_root_dir)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L ${qemu_root_dir})
  endif()
endmacro()
