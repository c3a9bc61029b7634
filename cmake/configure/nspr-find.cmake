# SPDX-License-Identifier: MIT
# usage: nspr_find(), after find_package(PkgConfig)
#
# Which libnspr4 the checker checks, decided once, at this configure: the
# nspr.pc that pkg-config takes (nspr-pc.cmake), the file the linker takes
# for its flags (nspr-linker-probe.cmake) and the directory a run path can name
# for it (nspr-run-path-policy.cmake), a step in each file. Sets nspr4 (the
# file, as the kernel resolves it), nspr4_dir and nspr4_soname; in the
# cache, the NSPR's record (NSPR_ROOT, NSPR_PC, NSPR_ENV_<var>),
# pkg_check_modules' NSPR_* entries, REALPATH and nspr4_probe_linked; and
# PkgConfig::NSPR, cut down to that file. Anything else they set stays in
# the function.
include(${CMAKE_CURRENT_LIST_DIR}/nspr-pc.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/nspr-linker-probe.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/nspr-run-path-policy.cmake)

function(nspr_find)
  nspr_pc_find()
  nspr_probe()
  nspr_run_path_policy()
  set(nspr4 "${nspr4}" PARENT_SCOPE)
  set(nspr4_dir "${nspr4_dir}" PARENT_SCOPE)
  set(nspr4_soname "${nspr4_soname}" PARENT_SCOPE)
endfunction()
