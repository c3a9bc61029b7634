# SPDX-License-Identifier: MIT
# usage: nspr_find(), after find_package(PkgConfig)
#
# Which libnspr4 the checker checks, decided once, at this configure: the
# nspr.pc that pkg-config takes (nspr-pc.cmake), the file the linker takes
# for its flags (nspr-linker-probe.cmake) and the directory a run path can
# name for it (nspr-run-path-policy.cmake), a step in each file. Sets
# PkgConfig::NSPR, cut down to that file, and on it what every later step
# reads of the library, each passed that target by name:
#   NSPR4_PC        the nspr.pc pkg-config read
#   NSPR4_PC_SAID   it, and the sysroot that changes its paths, for messages
#   NSPR4_SYSROOT   that PKG_CONFIG_SYSROOT_DIR, or ""
#   NSPR4_LINKED_AS the file, as the linker named it
#   NSPR4_FILE      the file, as the kernel resolves it
#   NSPR4_DIR       the directory a run path names for it
#   NSPR4_SONAME    its SONAME, or ""
# In the cache, the NSPR's record (NSPR_ROOT, NSPR_PC, NSPR_ENV_<var>),
# pkg_check_modules' NSPR_* entries, REALPATH and nspr4_probe_linked.
# Configure runs again once one of those files changes
# (configure-depends.cmake). Anything else the steps set stays in the
# function.
include(${CMAKE_CURRENT_LIST_DIR}/nspr-pc.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/nspr-linker-probe.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/nspr-run-path-policy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/configure-depends.cmake)

function(nspr_find)
  nspr_pc_find()
  nspr_probe(PkgConfig::NSPR)
  nspr_configure_depends(PkgConfig::NSPR)
  nspr_run_path_policy(PkgConfig::NSPR)
endfunction()
