// SPDX-License-Identifier: MIT
// What the suite tests, and with which tools, as the file test-layout beside
// it says: the build tree's, which configure writes with the build's paths,
// or the one that install writes, whose paths are relative to the suite's
// directory (the checker and manual page installed with it) and whose tools
// are found on PATH, run natively. Nothing of it is compiled in, so the
// installed suite is the same file from any build path.
#pragma once

#include <string>
#include <vector>

struct Layout {
    bool installed = false;
    std::string suite;           // this test program, as it was started
    std::string program;         // the checker
    std::string faults_dir;      // the faulty NSPR's directory
    std::string faults_name;     // and its file name
    std::string incomplete_dir;  // the libnspr4 that lacks a call
    std::string man_page;
    std::string readelf;
    std::string nm;
    std::string groff;
    std::string cmake;
    std::string readers_dir;     // cmake/readers/, the readers of readelf and the loader
    std::string scratch_parent;  // where the scratch directory goes
    std::vector<std::string> emulator;
    bool memcheck = false;
    std::string valgrind;
    bool sanitized = false;
    std::string asan_preload;                   // the sanitizer runtime and a colon, to preload first; or ""
    std::vector<std::string> loader_variables;  // each the start of a NAME=VALUE entry
    std::string install_rpath;                  // the installed checker's run path
    std::string test_files_dir;                 // installed, where its .test files are
    // The build tree's only.
    std::string mended_dir;  // a libnspr4 that mended the manual page's faults
    std::string renamed_nspr;
    std::string shim;   // libshim.so, which defines PR_FormatTime
    std::string nspr4;  // the libnspr4 configure named, and its directory
    std::string nspr4_dir;
    std::string nspr_include_dir;
    std::string source_dir;
    std::string generator;
    std::string cxx_compiler;
    std::string cxx_flags;
    std::string toolchain_file;
    std::string sysroot;  // the toolchain file's CMAKE_SYSROOT, or ""
    std::string gtest_dir;
};

// The path the suite was started as, argv[0], which main gives first: the
// tree is the one that path is in, even where a directory on the way is a
// symbolic link into another tree.
void suite_started_as(const char *argv0);

// Read on first use; throws when test-layout is missing or names what is
// not there.
const Layout &layout();

// The argument that an installed .test file gives the suite after the
// test's filter: this run is that file's.
inline constexpr const char *from_test_file = "--from-test-file";

// Installed: why the suite, run for test, is not the one its own tree's .test
// file runs, or "". Started by a .test file (from_file), its own tree, the
// one argv[0] is in, holds that file: a copied tree's .test files run the
// original's suite. Under gnome-desktop-testing-runner, through a wrapper
// too, each .test file for test that the runner reads and that is this
// tree's own, or a copy of it, is in a tree whose checker is the one tested.
std::string not_its_own_tree(const std::string &test, bool from_file);
