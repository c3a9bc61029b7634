# SPDX-License-Identifier: MIT
# The checker's run paths, and the build's check that the loader binds each
# NSPR call of the checker to the libnspr4 that configure named, each
# given NSPR, the target nspr_find (nspr-find.cmake) set up. What the run
# paths are, for users: the manual page's LD_LIBRARY_PATH entry.

# usage: nspr_run_path(TARGET NSPR)
#
# Gives the checker a run path that names NSPR's NSPR4_DIR, also where the
# linker would find the library on its own (LDFLAGS=-L...), since the
# loader's cache may prefer another copy; and installs it in
# CMAKE_INSTALL_BINDIR, with the run path that CMAKE_INSTALL_RPATH says, by
# default none, or says what to build first. Sets NSPR's
# NSPR4_INSTALL_RPATH, that run path.
function(nspr_run_path target nspr)
  get_property(nspr4_dir TARGET ${nspr} PROPERTY NSPR4_DIR)
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH cmake_dir)
  # CMake's own handling of the run path stays off: it skips system
  # directories, and pads to make room for the install run path with empty
  # entries, which make the loader search the current directory.
  set_target_properties(${target} PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "" INSTALL_RPATH_USE_LINK_PATH OFF)
  # As CMake defines CMAKE_INSTALL_RPATH_USE_LINK_PATH: the library's
  # directory joins the install run path, unless the linker searches it
  # anyway. No entry is empty.
  list(JOIN CMAKE_INSTALL_RPATH ":" install_rpath)
  if(CMAKE_INSTALL_RPATH_USE_LINK_PATH AND NOT nspr4_dir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    string(APPEND install_rpath ":${nspr4_dir}")
  endif()
  string(REGEX REPLACE "::+" ":" install_rpath "${install_rpath}")
  string(REGEX REPLACE "^:|:$" "" install_rpath "${install_rpath}")

  # Room for a longer install run path is made by naming the same directory
  # again. It goes in a response file of the compiler driver, named by its
  # absolute path and read word for word, since "$" and "," in the directory
  # survive neither the generators nor the linker's option syntax. The
  # link makes it a RUNPATH (checker-in-place.sh).
  set(build_rpath "${nspr4_dir}")
  string(LENGTH "${install_rpath}" install_rpath_length)
  string(LENGTH "${build_rpath}" build_rpath_length)
  while(build_rpath_length LESS install_rpath_length)
    string(APPEND build_rpath ":${nspr4_dir}")
    string(LENGTH "${build_rpath}" build_rpath_length)
  endwhile()
  nspr_response_words(link_words "-Xlinker;-rpath;-Xlinker;${build_rpath}")
  set(link_rsp ${PROJECT_BINARY_DIR}/nspr4-link.rsp)
  file(GENERATE OUTPUT ${link_rsp} CONTENT "${link_words}")
  target_link_options(${target} PRIVATE "@${link_rsp}")
  # The padding follows CMAKE_INSTALL_RPATH; the link line does not.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${link_rsp})

  # CMAKE_INSTALL_BINDIR may be absolute; DESTDIR stages either kind.
  install(CODE "set(nspr_timefmt_bindir [==[${CMAKE_INSTALL_BINDIR}]==])
set(nspr_timefmt_built [==[$<TARGET_FILE:${target}>]==])
set(nspr_timefmt_rpath [==[${install_rpath}]==])
set(nspr_timefmt_readelf [==[${CMAKE_READELF}]==])
set(nspr_timefmt_build_dir [==[${CMAKE_BINARY_DIR}]==])
include([==[${cmake_dir}/readers/elf.cmake]==])")
  # Before the copy: only a build relinks the checker with room for a
  # longer install run path than the last link had, and a re-configure may
  # have removed it.
  install(CODE [[
    set(nspr_timefmt_build "cmake --build ${nspr_timefmt_build_dir} --config ${CMAKE_INSTALL_CONFIG_NAME}")
    if(NOT EXISTS "${nspr_timefmt_built}")
      message(FATAL_ERROR "There is no checker to install at ${nspr_timefmt_built}: the last configure removed it, "
        "or no build has made it yet. Run ${nspr_timefmt_build} first.")
    endif()
    elf_dynamic_entry("${nspr_timefmt_readelf}" "${nspr_timefmt_built}" "RUNPATH|RPATH" nspr_timefmt_built_rpath
      nspr_timefmt_error)
    if(nspr_timefmt_error)
      message(FATAL_ERROR "${nspr_timefmt_error}")
    endif()
    string(LENGTH "${nspr_timefmt_built_rpath}" nspr_timefmt_room)
    string(LENGTH "${nspr_timefmt_rpath}" nspr_timefmt_needed)
    if(nspr_timefmt_room LESS nspr_timefmt_needed)
      message(FATAL_ERROR "The checker at ${nspr_timefmt_built} has room for a run path of ${nspr_timefmt_room} "
        "characters, as last linked; CMAKE_INSTALL_RPATH now gives one of ${nspr_timefmt_needed} "
        "(${nspr_timefmt_rpath}). Run ${nspr_timefmt_build} first, which links it again with room for it.")
    endif()
  ]])
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(CODE [[
    if(NOT IS_ABSOLUTE "${nspr_timefmt_bindir}")
      set(nspr_timefmt_bindir "${CMAKE_INSTALL_PREFIX}/${nspr_timefmt_bindir}")
    endif()
    cmake_path(GET nspr_timefmt_built FILENAME nspr_timefmt_name)
    set(nspr_timefmt_installed "$ENV{DESTDIR}${nspr_timefmt_bindir}/${nspr_timefmt_name}")
    # An empty one removes the entry.
    file(RPATH_SET FILE "${nspr_timefmt_installed}" NEW_RPATH "${nspr_timefmt_rpath}")
  ]])
  set_property(TARGET ${nspr} PROPERTY NSPR4_INSTALL_RPATH "${install_rpath}")
endfunction()

# usage: nspr_loader_check(TARGET NSPR), after nspr_run_path(TARGET NSPR)
#
# Puts the checker in place only once the loader binds every NSPR call of
# it to NSPR's NSPR4_FILE (checker-in-place.sh, loader-check.cmake), and
# asks again at every build (TARGET-loader-check, in ALL). Sets nothing.
function(nspr_loader_check target nspr)
  get_property(nspr4 TARGET ${nspr} PROPERTY NSPR4_FILE)
  get_property(nspr4_dir TARGET ${nspr} PROPERTY NSPR4_DIR)
  get_property(nspr4_soname TARGET ${nspr} PROPERTY NSPR4_SONAME)
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH cmake_dir)
  # The link puts the checker in place only once the loader has said where
  # each call binds, and it is the file configure named (checker-in-place.sh):
  # each configuration's link, the relink that an install may ask for, and
  # again whenever the check's settings or its scripts change. Ahead of
  # any linker launcher the packager gives, which then runs the link alone.
  set(loader_check ${PROJECT_BINARY_DIR}/nspr4-loader-check.cmake)
  file(GENERATE OUTPUT ${loader_check} CONTENT "# Generated by CMake.
set(nspr4 [==[${nspr4}]==])
set(nspr4_dir [==[${nspr4_dir}]==])
set(emulator [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])
set(readelf [==[${CMAKE_READELF}]==])
set(REALPATH [==[${REALPATH}]==])
include([==[${cmake_dir}/build/loader-check.cmake]==])
")
  set(launcher /bin/sh ${cmake_dir}/build/checker-in-place.sh ${CMAKE_COMMAND} ${loader_check})
  get_target_property(packagers ${target} CXX_LINKER_LAUNCHER)
  if(packagers)
    list(APPEND launcher ${packagers})
  endif()
  set_target_properties(${target} PROPERTIES CXX_LINKER_LAUNCHER "${launcher}")
  foreach(script build/checker-in-place.sh build/loader-check.cmake readers/helpers.cmake readers/elf.cmake
      readers/loader-env.cmake readers/loader-listing.cmake)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${cmake_dir}/${script})
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${loader_check})
  # And once the link by which the loader finds the library (its SONAME, in
  # nspr4_dir) is re-pointed or removed (ldconfig, an upgrade), as the file
  # it leads to need not be newer.
  if(nspr4_soname)
    nspr_symlink_depends("${nspr4_dir}/${nspr4_soname}" "TARGET;${target}" LINK_DEPENDS)
  endif()
  # What the loader binds can change with no file the build knows of
  # changing (a copy in a run-path directory ahead, or in a subdirectory for
  # the processor): each build asks again, for each configuration, and one
  # that is refused removes the checker, which the next build links again.
  add_custom_target(${target}-loader-check ALL
    COMMAND ${CMAKE_COMMAND} -Dchecker=$<TARGET_FILE:${target}> -P ${loader_check}
    COMMENT "Asking the loader where the checker's NSPR calls bind" VERBATIM)
  add_dependencies(${target}-loader-check ${target})
endfunction()
