# SPDX-License-Identifier: MIT
# usage: qemu_root(LIBDIR MULTIARCH OUT)
#
# The root that qemu-user (-L) runs a program in, whose target libraries
# (the C library's loader among them) are all in LIBDIR. qemu looks each
# file up there first, then on the host, so the root holds every directory
# the target's loader searches, each showing LIBDIR: /lib/MULTIARCH,
# /usr/lib/MULTIARCH, /lib and /usr/lib, and /lib64 and /lib32, where some
# loaders live. Else a file the root lacks there, such as libc.so.6 in
# /lib/MULTIARCH, is the machine's own copy (a multiarch libc6:arm64,
# Debian's libc6-i386), built apart from LIBDIR's loader: with that mix the
# program hangs at its first fork. With no cache in the root, the loader
# would read the machine's /etc/ld.so.cache, which names such copies; an
# empty one it ignores.
function(qemu_root libdir multiarch out)
  set(root "${CMAKE_BINARY_DIR}/qemu-root")
  file(REMOVE_RECURSE "${root}/usr/lib")
  file(MAKE_DIRECTORY "${root}/etc" "${root}/usr/lib")
  file(TOUCH "${root}/etc/ld.so.cache")
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${libdir}" "${libdir}/*")
  foreach(entry IN LISTS entries)
    file(CREATE_LINK "${libdir}/${entry}" "${root}/usr/lib/${entry}" SYMBOLIC)
  endforeach()
  file(CREATE_LINK "${libdir}" "${root}/usr/lib/${multiarch}" SYMBOLIC)
  foreach(dir lib lib32 lib64 usr/lib32 usr/lib64)
    if(NOT IS_SYMLINK "${root}/${dir}")
      file(CREATE_LINK "${root}/usr/lib" "${root}/${dir}" SYMBOLIC)
    endif()
  endforeach()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# usage: cross_linux_gnu(PROCESSOR TRIPLET MULTIARCH QEMU), in a toolchain
# file
#
# Debian's cross compiler for TRIPLET, whose packages bring the target's
# libc and libstdc++ (/usr/TRIPLET/lib): multiarch ones would have to match
# the machine's libc6. QEMU (qemu-user) runs the results with them, in the
# root above, unless the user names an emulator
# (-DCMAKE_CROSSCOMPILING_EMULATOR). Sets those CMAKE_ variables alone.
function(cross_linux_gnu processor triplet multiarch qemu)
  set(CMAKE_SYSTEM_NAME Linux PARENT_SCOPE)
  set(CMAKE_SYSTEM_PROCESSOR ${processor} PARENT_SCOPE)
  set(CMAKE_C_COMPILER ${triplet}-gcc PARENT_SCOPE)
  set(CMAKE_CXX_COMPILER ${triplet}-g++ PARENT_SCOPE)
  if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    qemu_root(/usr/${triplet}/lib ${multiarch} qemu_root_dir)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L ${qemu_root_dir} PARENT_SCOPE)
  endif()
endfunction()

# usage: sysroot_linux_gnu(PROCESSOR SYSROOT MULTIARCH QEMU), in a toolchain
# file
#
# This machine's own compiler, building against the C library, libgcc_s,
# libstdc++ and the rest in SYSROOT/usr/lib/MULTIARCH, Debian packages
# unpacked there, which may be newer than the machine's; QEMU runs the
# results with them, in the root above. The compiler's C++ headers and
# libstdc++.so stay the machine's (a newer libstdc++ runs what an older one
# links); SYSROOT/usr/lib/MULTIARCH must hold a libstdc++.so link if a
# static library there (libgtest.a) needs the newer one. Sets those CMAKE_
# variables alone.
function(sysroot_linux_gnu processor sysroot multiarch qemu)
  set(CMAKE_SYSTEM_NAME Linux PARENT_SCOPE)
  set(CMAKE_SYSTEM_PROCESSOR ${processor} PARENT_SCOPE)
  set(CMAKE_SYSROOT ${sysroot} PARENT_SCOPE)
  # The compiler searches its own library directories, the machine's,
  # ahead of the sysroot's, and takes its start files from there: -B puts
  # the sysroot's first for both, yet after the project's own -L. It goes
  # with the compiler's flags, which CMake also links with, since a build
  # may set the linker's own (CMAKE_EXE_LINKER_FLAGS) as it needs.
  set(sysroot_libdir ${sysroot}/usr/lib/${multiarch})
  set(CMAKE_C_FLAGS_INIT "-B${sysroot_libdir}/" PARENT_SCOPE)
  set(CMAKE_CXX_FLAGS_INIT "-B${sysroot_libdir}/" PARENT_SCOPE)
  if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    qemu_root(${sysroot_libdir} ${multiarch} qemu_root_dir)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L ${qemu_root_dir} PARENT_SCOPE)
  endif()
endfunction()
