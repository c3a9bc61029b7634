# SPDX-License-Identifier: MIT
# The checker's cases, installed with the faulty NSPR and the stub they need,
# in the layout of GNOME's installed tests: gnome-desktop-testing-runner
# nspr-timefmt-check runs them natively against the checker and manual page
# installed with them and the NSPR the loader maps for it, each in a fresh
# directory of the runner's. The tests of configure, the build and install
# stay in the build tree. Installed, check_test is the build tree's own
# program: install writes the test-layout beside it, for the prefix it is
# given then, whose paths are relative to the suite's directory.
include(GNUInstallDirs)
set(tests_dir ${CMAKE_INSTALL_LIBEXECDIR}/installed-tests/nspr-timefmt-check)
install(TARGETS check_test DESTINATION ${tests_dir})
# Shared objects, which are not to be run.
set(library_mode PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS nspr_faults DESTINATION ${tests_dir} ${library_mode})
install(TARGETS nspr_incomplete DESTINATION ${tests_dir}/incomplete ${library_mode})
# The readers of readelf's and the loader's output, which the suite runs
# with cmake -P, as the build does.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/readers/elf.cmake ${PROJECT_SOURCE_DIR}/cmake/readers/loader-listing.cmake
  ${PROJECT_SOURCE_DIR}/cmake/readers/helpers.cmake DESTINATION ${tests_dir})

# The tests' names, as the suite lists them after each build (through the
# emulator, in a cross build); install then writes a .test file for each.
set(test_names ${CMAKE_CURRENT_BINARY_DIR}/installed/names)
add_custom_command(TARGET check_test POST_BUILD
  COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DSUITE=$<TARGET_FILE:check_test>
    -DOUT=${test_names} -P ${CMAKE_CURRENT_SOURCE_DIR}/test-names.cmake
  VERBATIM)
# The installed test-layout, all but where the checker and its page are:
# the files installed with the suite, the tools on PATH, natively.
get_property(nspr4_install_rpath TARGET PkgConfig::NSPR PROPERTY NSPR4_INSTALL_RPATH)
set(installed_layout [=[installed=1
faults_dir=.
faults_name=$<TARGET_FILE_NAME:nspr_faults>
incomplete_dir=incomplete
readelf=readelf
nm=nm
groff=groff
cmake=cmake
readers_dir=.
scratch_parent=.
memcheck=0
sanitized=$<BOOL:@SANITIZE@>
asan_preload=@asan_preload@
install_rpath=@nspr4_install_rpath@
@loader_lines@]=])
string(CONFIGURE "${installed_layout}" installed_layout @ONLY)
set(install_code [=[
set(NAMES [==[@test_names@]==])
set(WORK [==[@CMAKE_CURRENT_BINARY_DIR@/installed]==])
set(TESTS_DIR [==[@tests_dir@]==])
set(DATADIR [==[@CMAKE_INSTALL_DATADIR@]==])
set(BINDIR [==[@CMAKE_INSTALL_BINDIR@]==])
set(MANDIR [==[@CMAKE_INSTALL_MANDIR@]==])
set(LAYOUT [==[@installed_layout@]==])
include([==[@CMAKE_CURRENT_SOURCE_DIR@/test-files.cmake]==])
]=])
string(CONFIGURE "${install_code}" install_code @ONLY)
install(CODE "${install_code}")
