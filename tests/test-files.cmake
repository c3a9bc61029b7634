# SPDX-License-Identifier: MIT
# Run by install, for the prefix it installs into: writes a .test file of
# GNOME's installed tests for each test that NAMES lists, which runs the
# installed suite for that test alone, and, beside the suite, its
# test-layout: LAYOUT's lines (NAME=VALUE, each ending in a newline), and
# where the checker, its manual page and the .test files are installed,
# relative to the suite's own directory; and installs them. WORK is the
# build tree's directory for them; the directories are those of
# GNUInstallDirs, where the suite goes in TESTS_DIR.
function(install_dir var dir)
  # The install script strips the prefix's last '/': "/" comes as "".
  cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}/" NORMALIZE OUTPUT_VARIABLE full)
  set(${var} "${full}" PARENT_SCOPE)
endfunction()
install_dir(tests_dir "${TESTS_DIR}")
install_dir(data_dir "${DATADIR}/installed-tests/nspr-timefmt-check")
install_dir(bin_dir "${BINDIR}")
install_dir(man_dir "${MANDIR}")

file(RELATIVE_PATH program "${tests_dir}" "${bin_dir}/nspr-timefmt-check")
file(RELATIVE_PATH man_page "${tests_dir}" "${man_dir}/man1/nspr-timefmt-check.1")
file(RELATIVE_PATH test_files "${tests_dir}" "${data_dir}")
file(REMOVE_RECURSE "${WORK}/files")
file(WRITE "${WORK}/files/test-layout"
  "# Written by install: what the suite here tests, from this directory.\n"
  "${LAYOUT}program=${program}\nman_page=${man_page}\ntest_files_dir=${test_files}\n")

# Exec is split as a shell would, and read as a key file's value. Each test
# is named as GoogleTest names it, a parameterised one in a directory; the
# last argument tells the suite that a .test file started it, which must
# then be in its own tree.
string(REPLACE "'" "'\\''" exec "${tests_dir}/check_test")
string(REPLACE "\\" "\\\\" exec "'${exec}'")
file(STRINGS "${NAMES}" names)
foreach(name IN LISTS names)
  file(WRITE "${WORK}/files/tests/${name}.test" "[Test]\nType=session\nExec=${exec} --gtest_filter=${name} --from-test-file\n")
endforeach()

file(INSTALL DESTINATION "${tests_dir}" TYPE FILE FILES "${WORK}/files/test-layout")
file(INSTALL DESTINATION "${data_dir}" TYPE DIRECTORY FILES "${WORK}/files/tests/")
