// SPDX-License-Identifier: MIT
// The checker's project configured, built and installed against the NSPR
// prefixes the build tests make: configure must refuse what cannot be
// checked as named, and a build must check exactly the library it names.
// What each row gives configure, and what it must say.
#pragma once

#include "child.h"
#include "layout.h"
#include "prefix.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

Result configure(const std::string &build, const std::vector<std::string> &env,
                 const std::vector<std::string> &options = {}, const std::string &source = layout().source_dir,
                 const std::string &generator = layout().generator);

Result cmake(const std::vector<std::string> &args, const std::vector<std::string> &env = {});

// The configuration the tests build: under a multi-config generator one
// of several, elsewhere the project's default.
inline const std::string kConfig = "Release";  // as in CMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE

Result build_config(const std::string &build, const std::vector<std::string> &env = {},
                    const std::string &config = kConfig);

// Configures, with env and options, and builds, with build_env; both must
// succeed.
testing::AssertionResult configured_and_built(const std::string &build, const std::vector<std::string> &env,
                                              const std::vector<std::string> &options = {},
                                              const std::vector<std::string> &build_env = {});

// The checker's file for a configuration, as the last generate wrote it
// down: "" where none did.
std::string checker_in(const std::string &build, const std::string &config = kConfig);

// Whether this build links with that linker (-fuse-ld=NAME), which the
// build tests use too.
bool uses_linker(const std::string &name);

// CMake folds its messages to fit a line.
std::string unfolded(const std::string &text);

// Configure, or the build, failed, saying message: one assertion that shows
// all it said otherwise.
testing::AssertionResult refused(const Result &r, const std::string &message);

// Whether pkg-config prints a path under sysroot as the sysroot and the
// path, its blanks and quotes escaped.
bool pkg_config_carries(const std::string &sysroot);

// Why a row whose environment names a sysroot cannot check what it
// checks, or "": pkgconf 1.8 mangles the paths it prints under a sysroot
// that holds a blank, a quote or a backslash (as a scratch directory in
// such a path does), and configure refuses it (Configure.RefusesASysrootPkgConfigMangles).
std::string sysroot_not_carried(const std::vector<std::string> &env);

// What configure is given: its environment, its options and generator; and
// the build's environment.
struct Given {
    std::vector<std::string> env;
    std::vector<std::string> options = {};
    std::vector<std::string> build_env = {};
    std::string generator = layout().generator;
    std::string build_dir_suffix{};   // where the build directory needs what a test's name cannot hold
    bool pkg_config_default = false;  // pkg-config reads a stand-in for its own defaults (default_nspr_pc)
    std::string cannot_hold{};        // why the case cannot hold with this build's compiler, or ""
};

struct Refusal {
    const char *name;
    std::string message;  // a part of what configure, or the build, says
    Given (*make)(const std::string &name);
    std::vector<std::string> also{};  // and other parts, where the build is refused
};

inline void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

// A sound prefix, and a readelf that fails on the files whose names end in
// file (a shell pattern) whenever the shell's test holds.
Given readelf_failing_on(const std::string &name, const std::string &file, const std::string &test = "true");

// Configure given a toolchain's sysroot (CMAKE_SYSROOT) of this machine's
// headers and libraries, linked to below what it holds; a toolchain file's
// own sysroot comes first. No programs: CMake would find make there, at a
// path Make cannot run where it holds a quote. A cross compiler finds none
// of its target's files there.
void under_this_machines_tree(Given &setup, const std::string &sysroot);

// A table row's name member, as the test's.
template <class Row>
std::string by_name(const testing::TestParamInfo<Row> &i)
{
    return i.param.name;
}

// A prefix whose pkgconfig directory is a symlink into another, whose
// nspr.pc names "-L.../pkgconfig/../../lib"; both hold a copy.
std::pair<Given, std::string> symlinked_pkgconfig_with_dotdot(const std::string &name);

// The end of the checker's path, after the directory it is in.
inline const std::string kProgramPathEnd = "/nspr-timefmt-check";

// The end of the name of the file the build links and checks: the
// checker's, or a private one beside it, until it is put in place.
inline const std::string kLinked = "nspr-timefmt-check";

// Configure's options for an emulator that cannot start the checker, so
// that the build takes readelf's answer. A toolchain file may set an
// emulator of its own, over the cache's: it is read first, then this one.
std::vector<std::string> no_emulator(const std::string &dir, const std::string &base = layout().toolchain_file);

// A sound prefix, and a run path in LDFLAGS to another copy.
Given run_path_to_another_copy(const std::string &name);

// Configure's options for an emulator that is a shell script (body after
// its "#!/bin/sh" line), over the build's own toolchain file. In dir.
std::vector<std::string> emulator_script(const std::string &dir, const std::string &body);

// Configure's options for an emulator that preloads library for the
// build's check, which clears LD_PRELOAD, as /etc/ld.so.preload would;
// through the build's own emulator, if any. In dir. The loader splits
// LD_PRELOAD at blanks and colons, which the tree's path may hold: the
// library is named from the directory the check runs in, the build
// directory build.
std::vector<std::string> preloading_emulator(const std::string &dir, const std::string &library,
                                             const std::string &build);

// What the target's loader says of itself, given these tunables, if any,
// or "" where the checker names none.
std::string loader_help(const std::string &tunables = "");

// A row of the builds that check the copy they name.
struct NamedCopy {
    const char *name;
    // Makes the prefixes; the copy configure must name.
    std::pair<Given, std::string> (*make)(const std::string &name);
    const char *not_with = "";  // a linker under which the case cannot hold
    const char *says = "";      // a part of a warning configure must print
    const char *says_not = "";  // and one it must not
};

inline void PrintTo(const NamedCopy &n, std::ostream *os) { *os << n.name; }

// Builds, with env; the checker's run path is the copy's directory alone,
// as a RUNPATH, and, started where another loadable copy lies, it maps that
// copy and runs.
void expect_built(const std::string &build, const std::string &copy, const std::vector<std::string> &env = {});

// Configures, saying what it must and not what it must not, and builds, as
// above.
void expect_checks(const std::string &build, const Given &setup, const std::string &copy, const std::string &says = "",
                   const std::string &says_not = "");

// A sound prefix that pkg-config takes by default, and configure's
// environment.
std::pair<Given, std::string> default_nspr_pc(const std::string &name, const std::vector<std::string> &env);

// A staged NSPR, its nspr.pc named, under its stage as the sysroot.
std::pair<Given, std::string> staged_under_its_sysroot(const std::string &name);
