# SPDX-License-Identifier: MIT
# The checker's cases, installed with the faulty NSPR and the stub they need,
# in the layout of GNOME's installed tests: gnome-desktop-testing-runner
# nspr-timefmt-check runs them natively against the installed checker and
# the system's NSPR, each in a fresh directory of the runner's. The tests of
# configure, the build and install stay in the build tree.
include(GNUInstallDirs)
set(tests_dir ${CMAKE_INSTALL_LIBEXECDIR}/installed-tests/nspr-timefmt-check)
set(full_tests_dir ${CMAKE_INSTALL_FULL_LIBEXECDIR}/installed-tests/nspr-timefmt-check)

set(program ${CMAKE_INSTALL_FULL_BINDIR}/nspr-timefmt-check)
set(faults_dir ${full_tests_dir})
set(incomplete_dir ${full_tests_dir}/incomplete)
set(emulator "")
set(readelf readelf)
set(nm nm)
set(groff groff)
set(man_page ${CMAKE_INSTALL_FULL_MANDIR}/man1/nspr-timefmt-check.1)
set(scratch_parent .)
set(installed 1)
set(MEMCHECK OFF)
string(CONFIGURE "${test_config}" content @ONLY)
set(installed_config_dir ${CMAKE_CURRENT_BINARY_DIR}/config-installed-$<CONFIG>)
file(GENERATE OUTPUT ${installed_config_dir}/test_config.h CONTENT "${content}")

test_suite(installed_check_test check_test.cpp ${installed_config_dir} INSTALLED)
set_target_properties(installed_check_test PROPERTIES OUTPUT_NAME check_test
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/installed)
install(TARGETS installed_check_test DESTINATION ${tests_dir})
# Shared objects, which are not to be run.
set(library_mode PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS nspr_faults DESTINATION ${tests_dir} ${library_mode})
install(TARGETS nspr_incomplete DESTINATION ${tests_dir}/incomplete ${library_mode})

# A .test file for each test, as the suite lists them after each build.
set(test_files ${CMAKE_CURRENT_BINARY_DIR}/installed/tests)
add_custom_command(TARGET installed_check_test POST_BUILD
  COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DSUITE=$<TARGET_FILE:installed_check_test>
    -DEXEC=${full_tests_dir}/check_test -DOUT=${test_files} -P ${CMAKE_CURRENT_SOURCE_DIR}/test-files.cmake
  VERBATIM)
install(DIRECTORY ${test_files}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/installed-tests/nspr-timefmt-check)
