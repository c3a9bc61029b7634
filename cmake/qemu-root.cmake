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
