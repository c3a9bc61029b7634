// SPDX-License-Identifier: MIT
// Configures, builds and installs the checker against NSPR prefixes made
// here, each with an nspr.pc of its own: configure must refuse what cannot be
// checked as named, and a build must check exactly the library it names.

#include "checker.h"
#include "elf.h"
#include "layout.h"
#include "locales.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A prefix whose nspr.pc, in its pkgconfig directory (by default
// lib/pkgconfig), names libdir (by default its lib/) and the headers of the
// NSPR this build checks.
struct Prefix {
    std::string dir;
    std::string libdir;
    std::string pkgconfig = "lib/pkgconfig";

    std::string pc_dir() const { return dir + "/" + pkgconfig; }
    // Configure's environment: this nspr.pc and no other.
    std::vector<std::string> env() const { return {"PKG_CONFIG_LIBDIR=" + pc_dir()}; }
    std::string library() const { return libdir + "/libnspr4.so"; }
    void copy_library(const std::string &to) const
    {
        fs::create_directories(fs::path(to).parent_path());
        fs::copy_file(layout().nspr4, to);
    }
};

// pkg-config splits its values at blanks, and reads quotes, unless escaped;
// the build tree's path may hold both.
std::string escaped(const std::string &path)
{
    std::string result;
    for (char ch : path) {
        if (!std::isalnum(static_cast<unsigned char>(ch)) && std::string("/._$,+-").find(ch) == std::string::npos)
            result += '\\';
        result += ch;
    }
    return result;
}

// Linker flags (LDFLAGS, CMAKE_EXE_LINKER_FLAGS) reach the shell as they
// are; the build tree's path may hold blanks and quotes.
std::string shell_quoted(const std::string &path)
{
    std::string result = "'";
    for (char ch : path)
        result += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return result + "'";
}

// libs may name ${libdir}; paths in it must be escaped.
Prefix make_prefix(const std::string &name, const std::string &libs = "-L${libdir} -lnspr4",
                   const std::string &libdir = "", const std::string &pkgconfig = "lib/pkgconfig")
{
    Prefix p{scratch() + "/" + name, libdir.empty() ? scratch() + "/" + name + "/lib" : libdir, pkgconfig};
    fs::create_directories(p.pc_dir());
    fs::create_directories(p.libdir);
    std::ofstream(p.pc_dir() + "/nspr.pc")
        << "libdir=" << escaped(p.libdir) << "\n"
        << "Name: NSPR\nDescription: a prefix for the tests\nVersion: 4.0\n"
        << "Libs: " << libs << "\nCflags: -I" << escaped(layout().nspr_include_dir) << "\n";
    return p;
}

// Directories that other users may enter and list, whatever the umask.
void open_to_others(std::initializer_list<std::string> dirs)
{
    for (const std::string &dir : dirs)
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
}

// The prefix, with a copy of the library configure found in its libdir.
Prefix with_copy(const Prefix &p)
{
    p.copy_library(p.library());
    return p;
}

// Configure's own variables and the packager's flags come from each test.
// Not TMPDIR either: with a quote in it, CMake's own reading of the
// compiler's link line finds neither the library architecture nor the
// directories the linker searches, in any project.
const std::vector<std::string> kDropped = {
    "PKG_CONFIG_", "CMAKE_", "LDFLAGS=", "CXXFLAGS=", "CPPFLAGS=", "LIBRARY_PATH=", "DESTDIR=", "TMPDIR="};

Result configure(const std::string &build, const std::vector<std::string> &env,
                 const std::vector<std::string> &options = {}, const std::string &source = layout().source_dir,
                 const std::string &generator = layout().generator)
{
    std::vector<std::string> argv = {layout().cmake,
                                     "-S",
                                     source,
                                     "-B",
                                     build,
                                     "-G",
                                     generator,
                                     "-DBUILD_TESTING=OFF",
                                     std::string("-DCMAKE_CXX_COMPILER=") + layout().cxx_compiler};
    if (!layout().toolchain_file.empty())
        argv.push_back(std::string("-DCMAKE_TOOLCHAIN_FILE=") + layout().toolchain_file);
    // As this build is built: with its linker (-fuse-ld=...), say.
    if (!layout().cxx_flags.empty())
        argv.push_back(std::string("-DCMAKE_CXX_FLAGS=") + layout().cxx_flags);
    argv.insert(argv.end(), options.begin(), options.end());
    return run_tool(argv, env, kDropped);
}

Result cmake(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
{
    std::vector<std::string> argv = {layout().cmake};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_tool(argv, env, kDropped);
}

// The configuration the tests build: under a multi-config generator one
// of several, elsewhere the project's default.
const std::string kConfig = "Release";  // as in CMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE

Result build_config(const std::string &build, const std::vector<std::string> &env = {},
                    const std::string &config = kConfig)
{
    return cmake({"--build", build, "--config", config}, env);
}

// Configures, with env and options, and builds, with build_env; both must
// succeed.
testing::AssertionResult configured_and_built(const std::string &build, const std::vector<std::string> &env,
                                              const std::vector<std::string> &options = {},
                                              const std::vector<std::string> &build_env = {})
{
    Result r = configure(build, env, options);
    if (!r.exited(0))
        return testing::AssertionFailure() << "configure " << how_it_ended(r.status) << ":\n" << r.err;
    r = build_config(build, build_env);
    if (!r.exited(0))
        return testing::AssertionFailure() << "the build " << how_it_ended(r.status) << ":\n" << r.out << r.err;
    return testing::AssertionSuccess();
}

// The checker's file for a configuration, as the last generate wrote it
// down: "" where none did.
std::string checker_in(const std::string &build, const std::string &config = kConfig)
{
    return contents(build + "/nspr4-checker/" + config + ".location");
}

void write_file(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// A shell script of the owner's, to stand in for a tool: body after its
// "#!/bin/sh" line, its directory made where missing.
void write_script(const std::string &path, const std::string &body)
{
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
}

// Whether this build links with that linker (-fuse-ld=NAME), which the
// build tests use too.
bool uses_linker(const std::string &name)
{
    return (std::string(" ") + layout().cxx_flags + " ").find(" -fuse-ld=" + name + " ") != std::string::npos;
}

// A GNU ld script of one command naming one file, quoted for the blanks
// and quotes a path may hold.
std::string linker_script(const std::string &command, const std::string &file)
{
    return command + "(\"" + file + "\")\n";
}

// --- what the linker says ----------------------------------------------------------

// What a linker printed with --trace and --trace-symbol=PR_Now, and the
// file that configure takes from it: the one that defines PR_Now, or else
// the static archive it opened.
struct Trace {
    const char *name;
    std::string log;
    std::string file;
};

void PrintTo(const Trace &t, std::ostream *os) { *os << t.name; }

class LinkerTrace : public testing::TestWithParam<Trace> {};

TEST_P(LinkerTrace, NamesTheFileConfigureTakes)
{
    const Trace &t = GetParam();
    const std::string log = scratch() + "/trace-" + t.name + ".log";
    write_file(log, t.log);
    Result r = cmake({"-DLOG=" + log, "-P", layout().source_dir + "/cmake/configure/linker-trace.cmake"});
    ASSERT_TRUE(r.exited(0)) << r.err;
    EXPECT_EQ(r.out, t.file + "\n");
}

const std::string kSystem = "/usr/lib/x86_64-linux-gnu/libnspr4.so";
const std::string kReal = "/tmp/it's a dir/real/libnspr4.so.1";  // named by a script in lib/

INSTANTIATE_TEST_SUITE_P(
    Linkers, LinkerTrace,
    testing::Values(
        Trace{"bfd",
              "/usr/bin/ld.bfd: /tmp/ccX.o: reference to PR_Now\n" + kSystem + "\n/usr/bin/ld.bfd: " + kSystem +
                  ": definition of PR_Now\n",
              kSystem},
        Trace{"bfd_script",
              "/usr/bin/ld.bfd: /tmp/ccX.o: reference to PR_Now\n/tmp/it's a dir/lib/libnspr4.so\n" + kReal +
                  "\n/usr/bin/ld.bfd: " + kReal + ": definition of PR_Now\n",
              kReal},
        Trace{"bfd_later",
              "/usr/bin/ld: /tmp/ccX.o: reference to PR_Now\n-lnspr4 (" + kSystem + ")\n/usr/bin/ld: " + kSystem +
                  ": definition of PR_Now\n",
              kSystem},
        Trace{"gold", "/tmp/ccX.o: reference to PR_Now\n" + kSystem + ": definition of PR_Now\n" + kSystem + "\n",
              kSystem},
        Trace{"gold_script", "/tmp/ccX.o: reference to PR_Now\n" + kReal + ": definition of PR_Now\n" + kReal + "\n",
              kReal},
        Trace{"lld", "/tmp/ccX.o: reference to PR_Now\n" + kSystem + "\n" + kSystem + ": shared definition of PR_Now\n",
              kSystem},
        Trace{"lld_script",
              "/tmp/ccX.o: reference to PR_Now\n" + kReal + "\n" + kReal + ": shared definition of PR_Now\n", kReal},
        Trace{"mold",
              "trace: " + kSystem + "\ntrace-symbol: /tmp/ccX.o: reference to PR_Now\ntrace-symbol: " + kSystem +
                  ": definition of PR_Now\n",
              kSystem},
        Trace{"mold_script",
              "trace: " + kReal + "\ntrace-symbol: /tmp/ccX.o: reference to PR_Now\ntrace-symbol: " + kReal +
                  ": definition of PR_Now\n",
              kReal},
        // An archive after the program gives a member; before it, nothing.
        Trace{"bfd_archive_member", "/usr/bin/ld: /tmp/so/lib/libnspr4.a(unix.o): definition of PR_Now\n",
              "/tmp/so/lib/libnspr4.a(unix.o)"},
        Trace{"bfd_archive_unused", "/usr/bin/ld: /tmp/ccX.o: reference to PR_Now\n/tmp/so/lib/libnspr4.a\n",
              "/tmp/so/lib/libnspr4.a"},
        Trace{"mold_archive_unused", "trace: /tmp/so/lib/libnspr4.a\ntrace-symbol: /tmp/ccX.o: reference to PR_Now\n",
              "/tmp/so/lib/libnspr4.a"},
        Trace{"undefined", "/usr/bin/ld: /tmp/ccX.o: reference to PR_Now\nundefined reference to `PR_Now'\n", ""},
        Trace{"bfd_later_archive_unused",
              "/usr/bin/ld: /tmp/ccX.o: reference to PR_Now\n-lnspr4 (/tmp/so/lib/libnspr4.a)\n",
              "/tmp/so/lib/libnspr4.a"}),
    [](const testing::TestParamInfo<Trace> &i) { return std::string(i.param.name); });

// --- what configure refuses ---------------------------------------------------

// CMake folds its messages to fit a line.
std::string unfolded(const std::string &text)
{
    std::string result;
    for (char ch : text)
        if (!std::isspace(static_cast<unsigned char>(ch)))
            result += ch;
        else if (result.empty() || result.back() != ' ')
            result += ' ';
    return result;
}

// Configure, or the build, failed, saying message: one assertion that shows
// all it said otherwise.
testing::AssertionResult refused(const Result &r, const std::string &message)
{
    if (!r.exited(0) && unfolded(r.out + r.err).find(message) != std::string::npos)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "it " << how_it_ended(r.status) << " without saying \"" << message
                                       << "\"; it said:\n"
                                       << r.out << r.err;
}

// Whether pkg-config prints a path under sysroot as the sysroot and the
// path, its blanks and quotes escaped.
bool pkg_config_carries(const std::string &sysroot)
{
    const std::string dir = scratch() + "/sysroot-probe";
    fs::create_directories(dir);
    write_file(dir + "/probe.pc", "libdir=/probe\nName: probe\nDescription: probe\nVersion: 1\nLibs: -L${libdir}\n");
    Result r = run_tool({"pkg-config", "--libs", "probe"},
                        {"PKG_CONFIG_LIBDIR=" + dir, "PKG_CONFIG_SYSROOT_DIR=" + sysroot}, {"PKG_CONFIG_"});
    std::string read;
    for (size_t i = 0; i < r.out.size(); ++i)
        if (r.out[i] == '\\' && i + 1 < r.out.size())
            read += r.out[++i];
        else if (r.out[i] != '\n')
            read += r.out[i];
    while (!read.empty() && read.back() == ' ')
        read.pop_back();
    return r.exited(0) && read == "-L" + sysroot + "/probe";
}

// Why a row whose environment names a sysroot cannot check what it
// checks, or "": pkgconf 1.8 mangles the paths it prints under a sysroot
// that holds a blank, a quote or a backslash (as a scratch directory in
// such a path does), and configure refuses it (Configure.RefusesASysrootPkgConfigMangles).
std::string sysroot_not_carried(const std::vector<std::string> &env)
{
    for (const std::string &v : env)
        if (v.rfind("PKG_CONFIG_SYSROOT_DIR=", 0) == 0 && !pkg_config_carries(v.substr(v.find('=') + 1)))
            return "pkg-config does not carry the sysroot " + v + " into the paths it prints";
    return "";
}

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

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

// The library configure found, its ELF header's byte at offset patched.
void patched_copy(const Prefix &p, size_t offset, char byte)
{
    p.copy_library(p.library());
    std::fstream elf(p.library(), std::ios::in | std::ios::out | std::ios::binary);
    elf.seekp(static_cast<std::streamoff>(offset));
    elf.put(byte);
}

// A sound prefix, with a PKG_CONFIG_PATH that holds the character.
template <char ch>
Given pkg_config_path_holding(const std::string &name)
{
    Prefix p = with_copy(make_prefix(name));
    Given setup{p.env()};
    setup.env.push_back("PKG_CONFIG_PATH=" + p.dir + "/x" + ch + "y");
    return setup;
}

// A prefix whose libnspr4.so, the one the linker takes, has a SONAME that
// names the copy beside it.
Prefix renamed_prefix(const std::string &name)
{
    Prefix p = make_prefix(name);
    p.copy_library(p.libdir + "/libnspr4.so.0d");
    fs::copy_file(layout().renamed_nspr, p.library());
    return p;
}

// A static libnspr4 of its own in dir, built by CMake as this build is, for
// its target: what an NSPR build may ship beside the shared one, or alone.
void make_static_nspr(const std::string &dir)
{
    const std::string project = dir + "/../static-nspr";
    fs::create_directories(project);
    write_file(project + "/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.21)\nproject(static_nspr CXX)\n"
               "add_library(nspr4 STATIC stub.cpp)\n"
               "set_target_properties(nspr4 PROPERTIES ARCHIVE_OUTPUT_DIRECTORY_RELEASE [==[" +
                   dir + "]==])\n");
    write_file(project + "/stub.cpp", "extern \"C\" long long PR_Now() { return 0; }\n");
    Result r = configure(project + "/build", {}, {"-DCMAKE_BUILD_TYPE=Release"}, project);
    if (r.exited(0))
        r = build_config(project + "/build");
    if (!r.exited(0) || !fs::exists(dir + "/libnspr4.a"))
        throw std::runtime_error("cannot build a static libnspr4 in " + dir + ": " + r.out + r.err);
}

// A sound prefix, and a readelf that fails on the files whose names end in
// file (a shell pattern) whenever the shell's test holds.
Given readelf_failing_on(const std::string &name, const std::string &file, const std::string &test = "true")
{
    Prefix p = with_copy(make_prefix(name));
    const std::string readelf = p.dir + "/readelf";
    write_script(readelf, "case \"$*\" in *" + file + ") " + test + " && exit 1 ;; esac\nexec " +
                              shell_quoted(layout().readelf) + " \"$@\"\n");
    return Given{p.env(), {"-DCMAKE_READELF=" + readelf}};
}

// An NSPR installed with DESTDIR=stage, as a --prefix build installs it:
// its nspr.pc, in stage + the prefix's lib/pkgconfig, names the prefix's
// lib, which holds another copy (the machine's, say) unless installed_copy
// is false. The headers are also where a sysroot's -I leads.
struct Staged {
    std::string stage;
    std::string prefix;  // as it will be installed
    Prefix pc;           // the staged nspr.pc; its libdir the prefix's
    std::string staged_library() const { return stage + pc.library(); }
};

Staged make_staged(const std::string &name, bool installed_copy = true)
{
    const std::string stage = scratch() + "/" + name + "/stage";
    const std::string prefix = scratch() + "/" + name + "/installed";
    Prefix pc = make_prefix(name + "/stage" + prefix, "-L${libdir} -lnspr4", prefix + "/lib");
    pc.copy_library(stage + pc.library());
    if (installed_copy)
        pc.copy_library(pc.library());
    fs::create_directories(fs::path(stage + layout().nspr_include_dir).parent_path());
    fs::create_directory_symlink(layout().nspr_include_dir, stage + layout().nspr_include_dir);
    return {stage, prefix, pc};
}

// Links in to to each entry of from, into each directory to holds already.
void link_each(const fs::path &from, const fs::path &to)
{
    for (const fs::directory_entry &entry : fs::directory_iterator(from)) {
        const fs::path link = to / entry.path().filename();
        if (!fs::exists(fs::symlink_status(link)))
            fs::create_symlink(entry.path(), link);
        else if (fs::is_directory(fs::symlink_status(link)))
            link_each(entry.path(), link);
    }
}

// Configure given a toolchain's sysroot (CMAKE_SYSROOT) of this machine's
// headers and libraries, linked to below what it holds; a toolchain file's
// own sysroot comes first. No programs: CMake would find make there, at a
// path Make cannot run where it holds a quote. A cross compiler finds none
// of its target's files there.
void under_this_machines_tree(Given &setup, const std::string &sysroot)
{
    for (const char *dir :
         {"lib", "lib32", "lib64", "libx32", "usr/include", "usr/lib", "usr/lib32", "usr/lib64", "usr/libx32"})
        if (const fs::path real = fs::path("/") / dir; fs::exists(real)) {
            const fs::path link = fs::path(sysroot) / dir;
            fs::create_directories(link.parent_path());
            if (fs::is_directory(fs::symlink_status(link)))
                link_each(real, link);
            else
                fs::create_directory_symlink(real, link);
        }
    setup.options.push_back("-DCMAKE_SYSROOT=" + sysroot);
    if (!emulator().empty() && layout().sysroot.empty())
        setup.cannot_hold = "this build's cross compiler finds none of its target's files in a sysroot of this "
                            "machine's tree";
}

// A sound prefix that pkg-config takes by default (below).
std::pair<Given, std::string> default_nspr_pc(const std::string &name, const std::vector<std::string> &env);

class Configure : public testing::TestWithParam<Refusal> {};

TEST_P(Configure, Refuses)
{
    const Refusal &r = GetParam();
    Given setup = r.make(r.name);
    if (const std::string why = sysroot_not_carried(setup.env); !why.empty())
        GTEST_SKIP() << why;
    if (!setup.cannot_hold.empty())
        GTEST_SKIP() << setup.cannot_hold;
    Result result = configure(scratch() + "/build-" + r.name + setup.build_dir_suffix, setup.env, setup.options,
                              layout().source_dir, setup.generator);
    EXPECT_TRUE(refused(result, r.message));
    // The error that stops configure, not a line before it: a later check
    // may fail too, for another cause.
    const std::string err = unfolded(result.err);
    const size_t error = err.find("CMake Error");
    EXPECT_NE(error, std::string::npos) << result.err;
    EXPECT_NE(err.find(r.message, error), std::string::npos) << result.err;
}

const Refusal kRefusals[] = {
    {"static_only", "the linker takes the static",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         make_static_nspr(p.libdir);
         return Given{p.env()};
     }},
    {"no_library", "where the linker finds no libnspr4",
     [](const std::string &name) { return Given{make_prefix(name).env()}; }},
    {"relative_directory", "names the relative directory -Llib",
     [](const std::string &name) { return Given{make_prefix(name, "-Llib -lnspr4").env()}; }},
    {"empty", "where the linker finds no libnspr4",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         write_file(p.library(), "");
         return Given{p.env()};
     }},
    {"directory", "where the linker finds no libnspr4",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         fs::create_directory(p.library());
         return Given{p.env()};
     }},
    // A script naming the library configure found, outside the prefix.
    {"linker_script", "where the linker finds no libnspr4",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         write_file(p.library(), linker_script("INPUT", layout().nspr4));
         return Given{p.env()};
     }},
    // A script naming a versioned file beside it, whose SONAME names the
    // script: the loader would not take that file.
    {"linker_script_naming_a_versioned_file", "no run path leads the checker to it",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         p.copy_library(p.libdir + "/libnspr4.so.1");
         write_file(p.library(), linker_script("INPUT", p.libdir + "/libnspr4.so.1"));
         return Given{p.env()};
     }},
    {"soname_names_another_file", ", libnspr4.so.0d, which names no such file in",
     [](const std::string &name) { return Given{renamed_prefix(name).env()}; }},
    // e_machine: x86-64 becomes 64-bit Arm, anything else x86-64.
    {"other_architecture", "where the linker finds no libnspr4",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         std::ifstream real(layout().nspr4, std::ios::binary);
         real.seekg(18);
         patched_copy(p, 18, real.get() == 62 ? char(183) : char(62));
         return Given{p.env()};
     }},
    {"origin_in_path", "the loader reads $ORIGIN in",
     [](const std::string &name) {
         return Given{
             with_copy(make_prefix(name, "-L${libdir} -lnspr4", scratch() + "/" + name + "/$ORIGIN/lib")).env()};
     }},
    {"lib_in_path", "the loader reads $LIB in",
     [](const std::string &name) {
         return Given{with_copy(make_prefix(name, "-L${libdir} -lnspr4", scratch() + "/" + name + "/$LIB/lib")).env()};
     }},
    {"platform_in_path", "the loader reads $PLATFORM in",
     [](const std::string &name) {
         return Given{
             with_copy(make_prefix(name, "-L${libdir} -lnspr4", scratch() + "/" + name + "/$PLATFORM/lib")).env()};
     }},
    {"colon_in_path", "the ':' in",
     [](const std::string &name) {
         return Given{with_copy(make_prefix(name, "-L${libdir} -lnspr4", scratch() + "/" + name + "/a:b")).env()};
     }},
    // The nspr.pc it names is the one pkg-config took, not one of
    // CMAKE_PREFIX_PATH's, which the packager turned off.
    {"PKG_CONFIG_USE_CMAKE_PREFIX_PATH_OFF",
     "PKG_CONFIG_USE_CMAKE_PREFIX_PATH_OFF/lib/pkgconfig/nspr.pc names the relative",
     [](const std::string &name) {
         Prefix other = with_copy(make_prefix(name + "_other"));
         return Given{make_prefix(name, "-Llib -lnspr4").env(),
                      {"-DCMAKE_PREFIX_PATH=" + other.dir, "-DPKG_CONFIG_USE_CMAKE_PREFIX_PATH=OFF"}};
     }},
    // Where the prefix named holds no nspr.pc, pkg-config's default would
    // give one from elsewhere.
    {"NSPR_ROOT_holds_none", "NSPR_ROOT names",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         fs::create_directories(p.dir + "/empty/lib/pkgconfig");
         return Given{p.env(), {"-DNSPR_ROOT=" + p.dir + "/empty"}};
     }},
    // A staged NSPR's nspr.pc names where its files will be: the copy
    // there is not under the prefix named.
    {"staged_under_NSPR_ROOT",
     "staged_under_NSPR_ROOT/stage (DESTDIR), which names where the files will be once installed",
     [](const std::string &name) {
         Staged s = make_staged(name);
         return Given{{}, {"-DNSPR_ROOT=" + s.stage + s.prefix}};
     }},
    // Where it names a directory that holds none, that is the cause.
    {"staged_under_NSPR_ROOT_with_none_in_its_libdir", "none of them holds a libnspr4.so; it took",
     [](const std::string &name) {
         Staged s = make_staged(name, false);
         return Given{{}, {"-DNSPR_ROOT=" + s.stage + s.prefix}};
     }},
    // pkgconf puts the sysroot before the paths of the nspr.pc it reads,
    // pcfiledir's included: the message names the file read.
    {"sysroot_with_NSPR_ROOT_outside_it",
     "sysroot_with_NSPR_ROOT_outside_it/lib/pkgconfig/nspr.pc (with PKG_CONFIG_SYSROOT_DIR=",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return Given{{"PKG_CONFIG_SYSROOT_DIR=" + p.dir + "/sysroot"}, {"-DNSPR_ROOT=" + p.dir}};
     }},
    // The sysroot alone: pkg-config reads the machine's nspr.pc (a
    // stand-in here), and puts the sysroot before its paths.
    {"sysroot_alone", "sysroot_alone/lib/pkgconfig/nspr.pc (with PKG_CONFIG_SYSROOT_DIR=",
     [](const std::string &name) {
         return default_nspr_pc(name, {"PKG_CONFIG_SYSROOT_DIR=" + scratch() + "/" + name + "/sysroot"}).first;
     }},
    // A toolchain's sysroot that holds a staged nspr.pc, without
    // PKG_CONFIG_SYSROOT_DIR: its paths name where the files will be.
    {"staged_in_a_sysroot_without_PKG_CONFIG_SYSROOT_DIR",
     "staged_in_a_sysroot_without_PKG_CONFIG_SYSROOT_DIR/installed/lib/libnspr4.so, outside it: set "
     "PKG_CONFIG_SYSROOT_DIR=",
     [](const std::string &name) {
         Staged s = make_staged(name);
         Given setup{s.pc.env()};
         under_this_machines_tree(setup, s.stage);
         if (!layout().sysroot.empty())
             setup.cannot_hold = "this build's toolchain file sets a CMAKE_SYSROOT of its own, which comes first";
         return setup;
     }},
    // Its nspr.pc under the prefix, its library elsewhere; no stage, and
    // so no word of one.
    {"NSPR_ROOT_with_the_library_elsewhere", "which is not under it. Set NSPR_ROOT to the prefix that holds both",
     [](const std::string &name) {
         Prefix other = with_copy(make_prefix(name + "/other"));
         Prefix p = make_prefix(name + "/root", "-L${libdir} -lnspr4", other.libdir);
         return Given{{}, {"-DNSPR_ROOT=" + p.dir}};
     }},
    // A sibling prefix whose name begins with the one named is not under it.
    {"NSPR_ROOT_with_the_library_in_a_sibling_prefix", "nspr-old/lib/libnspr4.so, which is not under it.",
     [](const std::string &name) {
         Prefix p =
             with_copy(make_prefix(name + "/nspr", "-L${libdir} -lnspr4", scratch() + "/" + name + "/nspr-old/lib"));
         return Given{{}, {"-DNSPR_ROOT=" + p.dir}};
     }},
    {"NSPR_ROOT_with_its_nspr_pc_in_a_sibling_prefix", "nspr-old/lib/pkgconfig/nspr.pc: there is no nspr.pc where",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name + "/nspr-old"));
         fs::create_directories(scratch() + "/" + name + "/nspr/lib/pkgconfig");
         return Given{p.env(), {"-DNSPR_ROOT=" + scratch() + "/" + name + "/nspr"}};
     }},
    // A toolchain's sysroot, and pkg-config's own defaults (a stand-in for
    // this machine's): no place names the sysroot's NSPR. The sysroot is
    // this machine's tree, for the compiler's checks to pass; under a
    // toolchain file that sets one, it is that one.
    {"sysroot_without_PKG_CONFIG",
     "outside it, from none of the places named (NSPR_ROOT, PKG_CONFIG_PATH, PKG_CONFIG_LIBDIR, CMAKE_PREFIX_PATH): "
     "one of its own defaults, this machine's. To check the NSPR of the sysroot, set PKG_CONFIG_SYSROOT_DIR=",
     [](const std::string &name) {
         Given setup = default_nspr_pc(name, {}).first;
         under_this_machines_tree(setup, scratch() + "/" + name + "/sysroot");
         return setup;
     }},
    // A file there that the linker could not use.
    {"passed_over", "the linker passed over the libnspr4.so there",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         write_file(p.library(), "");
         return Given{p.env()};
     }},
    // Make reads a ':' or a tab in the path of a rule's file as its own.
    {"colon_in_the_build_directory_under_Makefiles", "a:b holds a ':', which Unix Makefiles cannot carry",
     [](const std::string &name) {
         return Given{with_copy(make_prefix(name)).env(), {}, {}, "Unix Makefiles", "/a:b"};
     }},
    {"tab_in_the_build_directory_under_Makefiles", "a b holds a tab, which Unix Makefiles cannot carry",
     [](const std::string &name) {
         return Given{with_copy(make_prefix(name)).env(), {}, {}, "Unix Makefiles", "/a\tb"};
     }},
    {"tab_in_the_library_path_under_Makefiles", "a b/lib/libnspr4.so holds a tab, which Unix Makefiles cannot carry",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name, "-L${libdir} -lnspr4", scratch() + "/" + name + "/a\tb/lib"));
         return Given{p.env(), {}, {}, "Unix Makefiles"};
     }},
    {"dollar_in_the_build_directory", "holds a '$', which CMake mangles on the link line",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return Given{p.env(), {}, {}, layout().generator, "/$HOME"};
     }},
    {"backslash_in_PKG_CONFIG_PATH", "PKG_CONFIG_PATH holds a ';' or a '\\'", pkg_config_path_holding<'\\'>},
    {"semicolon_in_PKG_CONFIG_PATH", "PKG_CONFIG_PATH holds a ';' or a '\\'", pkg_config_path_holding<';'>},
    {"readelf_cannot_read_the_library", "libnspr4.so (1)",
     [](const std::string &name) { return readelf_failing_on(name, "libnspr4.so"); }},
    // A realpath, named by the cache, that does not run here.
    {"realpath_cannot_run", "which resolves paths here as the kernel does, cannot run",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         const std::string realpath = p.dir + "/realpath";
         write_script(realpath, "exit 1\n");
         return Given{p.env(), {"-DREALPATH=" + realpath}};
     }},
};

// A table row's name member, as the test's.
template <class Row>
std::string by_name(const testing::TestParamInfo<Row> &i)
{
    return i.param.name;
}

INSTANTIATE_TEST_SUITE_P(Prefixes, Configure, testing::ValuesIn(kRefusals), by_name<Refusal>);

// A prefix whose pkgconfig directory is a symlink into another, whose
// nspr.pc names "-L.../pkgconfig/../../lib"; both hold a copy.
std::pair<Given, std::string> symlinked_pkgconfig_with_dotdot(const std::string &name)
{
    Prefix link = with_copy(make_prefix(name + "/link"));
    Prefix target = with_copy(make_prefix(name + "/target", "-L" + escaped(link.pc_dir()) + "/../../lib -lnspr4"));
    fs::remove_all(link.pc_dir());
    fs::create_directory_symlink(target.pc_dir(), link.pc_dir());
    return std::make_pair(Given{link.env()}, target.library());
}

// NSPR_ROOT names a staged tree: configure names the nspr.pc it read and
// the library the linker took, and the sysroot it needs.
TEST(Configure, RefusesAStagedNsprNamingBothFiles)
{
    for (bool installed_copy : {true, false}) {
        const std::string name = installed_copy ? "staged_both" : "staged_both_none_installed";
        SCOPED_TRACE(name);
        Staged s = make_staged(name, installed_copy);
        Result r = configure(scratch() + "/build-" + name, {}, {"-DNSPR_ROOT=" + s.stage + s.prefix});
        const std::string said = unfolded(r.out + r.err);
        EXPECT_TRUE(refused(r, "PKG_CONFIG_SYSROOT_DIR=" + fs::canonical(s.stage).string() + " too"));
        std::vector<std::string> files = {fs::canonical(s.pc.pc_dir()).string() + "/nspr.pc"};
        if (installed_copy)
            files.push_back(fs::canonical(s.pc.library()).string());
        for (const std::string &file : files)
            EXPECT_NE(said.find(file), std::string::npos) << file;
    }
}

// Under a sysroot, configure names the nspr.pc pkg-config read, not the
// sysroot's, where there is none.
TEST(Configure, NamesTheNsprPcReadUnderASysroot)
{
    Prefix p = with_copy(make_prefix("sysroot_named"));
    const std::string sysroot = p.dir + "/sysroot";
    if (const std::string why = sysroot_not_carried({"PKG_CONFIG_SYSROOT_DIR=" + sysroot}); !why.empty())
        GTEST_SKIP() << why;
    Result r =
        configure(scratch() + "/build-sysroot_named", {"PKG_CONFIG_SYSROOT_DIR=" + sysroot}, {"-DNSPR_ROOT=" + p.dir});
    const std::string pc_dir = fs::canonical(p.pc_dir()).string();
    EXPECT_TRUE(refused(r, pc_dir + "/nspr.pc (with PKG_CONFIG_SYSROOT_DIR=" + fs::weakly_canonical(sysroot).string()));
    EXPECT_EQ(unfolded(r.out + r.err).find(sysroot + pc_dir), std::string::npos) << r.err;
}

// A sysroot whose paths pkg-config would mangle is refused for that cause,
// not for a missing nspr.pc or library that it would then seem to be.
TEST(Configure, RefusesASysrootPkgConfigMangles)
{
    Prefix p = with_copy(make_prefix("sysroot_mangled"));
    const std::string sysroot = p.dir + "/sys root's";
    fs::create_directories(sysroot);
    if (pkg_config_carries(sysroot))
        GTEST_SKIP() << "this pkg-config carries a sysroot with a blank and a quote";
    Result r = configure(scratch() + "/build-sysroot_mangled", {"PKG_CONFIG_SYSROOT_DIR=" + sysroot, p.env()[0]});
    EXPECT_TRUE(refused(r, "pkg-config does not carry PKG_CONFIG_SYSROOT_DIR=" +
                               fs::weakly_canonical(sysroot).string() + " into the paths it prints"));
}

// mold reads the ".." by the letter, and takes the copy the kernel would
// not lead to: configure cannot tell which one is meant.
TEST(Configure, RefusesADotDotThatMoldReadsByTheLetter)
{
    if (!uses_linker("mold"))
        GTEST_SKIP() << "this build does not link with mold";
    Result r = configure(scratch() + "/build-mold-dotdot", symlinked_pkgconfig_with_dotdot("mold_dotdot").first.env);
    EXPECT_TRUE(refused(r, "reads a '..' after a symlink by the letter"));
}

// Configure went on, warning that other users cannot reach library, since
// dir is closed to them.
testing::AssertionResult warned_closed_to_others(const Result &r, const std::string &library, const std::string &dir)
{
    const std::string warning = "other users cannot reach " + fs::canonical(library).string() + " (" +
                                fs::canonical(dir).string() + " is closed to them)";
    if (r.exited(0) && unfolded(r.err).find(warning) != std::string::npos)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "it " << how_it_ended(r.status) << " without warning \"" << warning
                                       << "\"; it said:\n"
                                       << r.err;
}

// For them, the checker would load another libnspr4, or none.
TEST(Configure, SaysWhenOtherUsersCannotReachTheLibrary)
{
    Prefix p = with_copy(make_prefix("closed"));
    open_to_others({p.libdir});
    fs::permissions(p.dir, fs::perms::owner_all);
    EXPECT_TRUE(warned_closed_to_others(configure(scratch() + "/build-closed", p.env()), p.library(), p.dir));
}

// The first directory on the way to path that other users cannot search,
// or "".
std::string closed_to_others(const std::string &path)
{
    for (fs::path dir = fs::canonical(path).parent_path();; dir = dir.parent_path()) {
        if ((fs::status(dir).permissions() & fs::perms::others_exec) == fs::perms::none)
            return dir.string();
        if (dir == dir.root_path())
            return "";
    }
}

// Nor where the library is open to them, but not the directory of the run
// path, which leads to it through a store's symlink.
TEST(Configure, SaysWhenOtherUsersCannotReachTheRunPathsDirectory)
{
    Prefix store = with_copy(make_prefix("closed_link_store"));
    open_to_others({scratch(), store.dir, store.libdir});
    if (const std::string closed = closed_to_others(store.library()); !closed.empty())
        GTEST_SKIP() << "other users cannot reach the library itself: " << closed << " is closed to them";
    Prefix p = make_prefix("closed_link");
    fs::create_symlink(store.library(), p.library());
    open_to_others({p.libdir});
    fs::permissions(p.dir, fs::perms::owner_all);
    EXPECT_TRUE(warned_closed_to_others(configure(scratch() + "/build-closed_link", p.env()), store.library(), p.dir));
}

// Of the linker's trace, the refusal gives what it said of the file it
// passed over, not its line for the copy it took instead.
TEST(Configure, SaysWhatTheLinkerPassedOverAndNotWhatItTook)
{
    Prefix p = make_prefix("passed_over_named");
    write_file(p.library(), linker_script("INPUT", layout().nspr4));
    Result r = configure(scratch() + "/build-passed_over_named", p.env());
    EXPECT_TRUE(refused(r, "it took " + fs::canonical(layout().nspr4).string() + " instead."));
    EXPECT_EQ(r.err.find("definition of PR_Now"), std::string::npos) << r.err;
}

// The linker takes the library, and then fails on a symbol that nspr.pc's
// flags name: those flags link no program.
TEST(Configure, RefusesFlagsThatLinkNoProgram)
{
    if (uses_linker("mold"))
        GTEST_SKIP() << "mold fails before it names the library it takes";
    Prefix p = with_copy(make_prefix("no_program", "-L${libdir} -lnspr4 -Wl,--defsym=main=nspr4_check_missing"));
    Result r = configure(scratch() + "/build-no_program", p.env());
    EXPECT_TRUE(refused(r, "cannot link a program with the flags of"));
}

// --- what the loader refuses at build time --------------------------------------

// The end of the checker's path, after the directory it is in.
const std::string kProgramPathEnd = "/nspr-timefmt-check";
// The end of the name of the file the build links and checks: the
// checker's, or a private one beside it, until it is put in place.
const std::string kLinked = "nspr-timefmt-check";

// Configure passes; the build fails, and fails again, leaving no checker,
// saying message and also.
void expect_build_refused(const std::string &name, const Given &setup, const std::string &message,
                          const std::vector<std::string> &also = {})
{
    const std::string build = scratch() + "/build-" + name;
    Result r = configure(build, setup.env, setup.options);
    ASSERT_TRUE(r.exited(0)) << r.err;
    const std::string program = checker_in(build);
    ASSERT_NE(program, "");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("build " + std::to_string(attempt));
        r = build_config(build, setup.build_env);
        EXPECT_TRUE(refused(r, message));
        for (const std::string &part : also)
            EXPECT_TRUE(refused(r, part));
        EXPECT_FALSE(fs::exists(program));
    }
}

class Loader : public testing::TestWithParam<Refusal> {};

TEST_P(Loader, Refuses)
{
    const Refusal &r = GetParam();
    expect_build_refused(r.name, r.make(r.name), r.message, r.also);
}

// Configure's options for an emulator that cannot start the checker, so
// that the build takes readelf's answer. A toolchain file may set an
// emulator of its own, over the cache's: it is read first, then this one.
std::vector<std::string> no_emulator(const std::string &dir, const std::string &base = layout().toolchain_file)
{
    const std::string none = dir + "/no emulator";
    if (base.empty())
        return {"-DCMAKE_CROSSCOMPILING_EMULATOR=" + none};
    const std::string toolchain = dir + "/no-emulator.cmake";
    write_file(toolchain, "include([==[" + base + "]==])\nset(CMAKE_CROSSCOMPILING_EMULATOR [==[" + none + "]==])\n");
    return {"-DCMAKE_TOOLCHAIN_FILE=" + toolchain};
}

// A sound prefix, and a run path in LDFLAGS to another copy.
Given run_path_to_another_copy(const std::string &name)
{
    Prefix p = with_copy(make_prefix(name));
    const std::string other = p.dir + "/other";
    p.copy_library(other + "/libnspr4.so");
    Given setup{p.env()};
    setup.env.push_back("LDFLAGS=-Wl,-rpath," + shell_quoted(other));
    return setup;
}

// A sound prefix, and a run path in LDFLAGS to another copy beside the
// checker, by $ORIGIN; the checker in bin/ of the build directory, under
// every generator.
Given origin_run_path_to_another_copy(const std::string &name)
{
    Prefix p = with_copy(make_prefix(name));
    const std::string bin = scratch() + "/build-" + name + "/bin";
    p.copy_library(bin + "/other/libnspr4.so");
    Given setup{p.env(), {"-DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=" + bin}};
    setup.env.emplace_back("LDFLAGS=-Wl,-rpath,'$ORIGIN/other'");
    return setup;
}

// A sound prefix, and the packager's link flags naming a library ahead of
// libnspr4 that defines one of its calls (libshim.so, PR_FormatTime), with a
// run path to it or without.
Given shim_in_the_linker_flags(const std::string &name, bool run_path)
{
    Prefix p = with_copy(make_prefix(name));
    const std::string shim = p.dir + "/shim/libshim.so";
    fs::create_directories(p.dir + "/shim");
    fs::copy_file(layout().shim, shim);
    std::string flags = "-Wl,--no-as-needed " + shell_quoted(shim);
    if (run_path)
        flags += " -Wl,-rpath," + shell_quoted(p.dir + "/shim");
    return Given{p.env(), {"-DCMAKE_EXE_LINKER_FLAGS=" + flags}};
}

// A sound prefix, and a readelf that runs body (a shell command) where it
// is asked for the dynamic symbols.
Given readelf_on_dynamic_symbols(const std::string &name, const std::string &body)
{
    Prefix p = with_copy(make_prefix(name));
    const std::string readelf = p.dir + "/readelf";
    write_script(readelf, "case \"$1\" in --dyn-syms) " + body + " ;; esac\nexec " + shell_quoted(layout().readelf) +
                              " \"$@\"\n");
    return Given{p.env(), {"-DCMAKE_READELF=" + readelf}};
}

// Configure's options for an emulator that is a shell script (body after
// its "#!/bin/sh" line), over the build's own toolchain file. In dir.
std::vector<std::string> emulator_script(const std::string &dir, const std::string &body)
{
    write_script(dir + "/emulator", body);
    const std::string toolchain = dir + "/toolchain.cmake";
    write_file(toolchain,
               (layout().toolchain_file.empty() ? "" : "include([==[" + layout().toolchain_file + "]==])\n") +
                   "set(CMAKE_CROSSCOMPILING_EMULATOR [==[" + dir + "/emulator]==])\n");
    return {"-DCMAKE_TOOLCHAIN_FILE=" + toolchain};
}

// Configure's options for an emulator that preloads library for the
// build's check, which clears LD_PRELOAD, as /etc/ld.so.preload would;
// through the build's own emulator, if any. In dir. The loader splits
// LD_PRELOAD at blanks and colons, which the tree's path may hold: the
// library is named from the directory the check runs in, the build
// directory build.
std::vector<std::string> preloading_emulator(const std::string &dir, const std::string &library,
                                             const std::string &build)
{
    fs::create_directories(build);
    const std::string preload = "LD_PRELOAD=/proc/self/cwd/" + fs::relative(library, build).string();
    std::string body =
        "while [ \"$1\" = -E ]; do export \"$2\"; shift 2; done\nexport " + shell_quoted(preload) + "\nexec \"$@\"\n";
    if (!emulator().empty()) {
        body = "exec";
        for (const std::string &arg : emulator())
            body += " " + shell_quoted(arg);
        body += " -E " + shell_quoted(preload) + " \"$@\"\n";
    }
    return emulator_script(dir, body);
}

const Refusal kLoaderRefusals[] = {
    // The loader maps the libnspr4 named, and binds a call elsewhere.
    {"shim_in_the_linker_flags",
     "the loader binds PR_FormatTime to ",
     [](const std::string &name) { return shim_in_the_linker_flags(name, true); },
     {"shim_in_the_linker_flags/shim/libshim.so for", "a library that comes ahead of it defines the call"}},
    // Another copy preloaded: the listing has no line for the NEEDED entry.
    {"preloaded_other_copy",
     "the loader binds PR_",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         p.copy_library(p.dir + "/other/libnspr4.so");
         return Given{p.env(), preloading_emulator(p.dir, p.dir + "/other/libnspr4.so", scratch() + "/build-" + name)};
     },
     {"preloaded_other_copy/other/libnspr4.so for", "a library that comes ahead of it defines the call"}},
    // A library the checker needs that the loader cannot find: the checker
    // could not start.
    {"library_not_found", "the loader finds no libshim.so for",
     [](const std::string &name) { return shim_in_the_linker_flags(name, false); }},
    // An emulator that starts, and fails, saying why: the loader found
    // nothing.
    {"emulator_fails", "it finds no libnspr4.so for it. the emulator cannot run it",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return Given{p.env(), emulator_script(p.dir, "echo 'the emulator cannot run it' >&2\nexit 1\n")};
     }},
    // The calls are read from the checker, by readelf.
    {"readelf_cannot_read_the_dynamic_symbols", "cannot read the dynamic symbols of",
     [](const std::string &name) { return readelf_on_dynamic_symbols(name, "exit 1"); }},
    {"readelf_reads_no_call", "reads no undefined PR_ symbol in",
     [](const std::string &name) { return readelf_on_dynamic_symbols(name, "exit 0"); }},
    {"run_path_in_LDFLAGS", "run_path_in_LDFLAGS/other first", run_path_to_another_copy},
    {"origin_run_path_in_LDFLAGS", "build-origin_run_path_in_LDFLAGS/bin/other first", origin_run_path_to_another_copy},
    {"origin_run_path_in_LDFLAGS_by_readelf", "build-origin_run_path_in_LDFLAGS_by_readelf/bin/other first",
     [](const std::string &name) {
         Given setup = origin_run_path_to_another_copy(name);
         for (const std::string &option : no_emulator(scratch() + "/" + name))
             setup.options.push_back(option);
         return setup;
     }},
    // Where the checker cannot be started, readelf's answer stands in.
    {"run_path_in_LDFLAGS_by_readelf", "since the checker cannot be started here",
     [](const std::string &name) {
         Given setup = run_path_to_another_copy(name);
         setup.options = no_emulator(scratch() + "/" + name);
         return setup;
     }},
    // Under a toolchain file that names an emulator of its own, over the
    // cache's, as many do: here a stand-in for qemu-user that runs the
    // program as it is.
    {"run_path_in_LDFLAGS_by_readelf_under_a_toolchain_with_an_emulator", "since the checker cannot be started here",
     [](const std::string &name) {
         Given setup = run_path_to_another_copy(name);
         const std::string dir = scratch() + "/" + name;
         write_script(dir + "/emulator", "while [ \"$1\" = -E ]; do export \"$2\"; shift 2; done\nexec \"$@\"\n");
         std::string toolchain = dir + "/toolchain.cmake";
         write_file(toolchain,
                    (layout().toolchain_file.empty() ? "" : "include([==[" + layout().toolchain_file + "]==])\n") +
                        "set(CMAKE_CROSSCOMPILING_EMULATOR [==[" + dir + "/emulator]==])\n");
         setup.options = no_emulator(dir, toolchain);
         return setup;
     }},
    // What $LIB stands for, only the target's loader knows.
    {"lib_in_the_run_path_by_readelf", "it expands the run-path entry '/opt/$LIB/nspr'",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return Given{{p.env()[0], "LDFLAGS=-Wl,-rpath,'/opt/$LIB/nspr'"}, no_emulator(p.dir)};
     }},
    // Which copy the target's loader prefers for its processor, only it knows.
    {"copy_in_a_subdirectory_by_readelf", "it may prefer",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         p.copy_library(p.libdir + "/glibc-hwcaps/x86-64-v3/libnspr4.so");
         return Given{p.env(), no_emulator(p.dir)};
     }},
    // Whichever step fails, no checker is left, under every generator.
    // A readelf that reads the library at configure, but not the checker.
    {"readelf_cannot_read_the_checker", "cannot read the dynamic section of",
     [](const std::string &name) { return readelf_failing_on(name, kLinked); }},
    // The build's own LD_LIBRARY_PATH leads to the copy configure named; a
    // plain run of the checker takes the other.
    {"run_path_in_LDFLAGS_with_LD_LIBRARY_PATH_in_the_builds_environment",
     "run_path_in_LDFLAGS_with_LD_LIBRARY_PATH_in_the_builds_environment/other first",
     [](const std::string &name) {
         Given setup = run_path_to_another_copy(name);
         setup.build_env = {"LD_LIBRARY_PATH=" + scratch() + "/" + name + "/lib"};
         return setup;
     }},
    // A relative entry, which the loader reads from the directory it is
    // started in.
    {"relative_run_path_by_readelf", "it expands the run-path entry 'other'",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return Given{{p.env()[0], "LDFLAGS=-Wl,-rpath,other"}, no_emulator(p.dir)};
     }},
    // As the loader spells $ORIGIN too.
    {"braced_origin_run_path_in_LDFLAGS", "build-braced_origin_run_path_in_LDFLAGS/bin/other first",
     [](const std::string &name) {
         Given setup = origin_run_path_to_another_copy(name);
         setup.env.back() = "LDFLAGS=-Wl,-rpath,'${ORIGIN}/other'";
         return setup;
     }},
    // Where readelf's answer stands in, the build expands it as the loader
    // would.
    {"braced_origin_run_path_in_LDFLAGS_by_readelf",
     "build-braced_origin_run_path_in_LDFLAGS_by_readelf/bin/other first",
     [](const std::string &name) {
         Given setup = origin_run_path_to_another_copy(name);
         setup.env.back() = "LDFLAGS=-Wl,-rpath,'${ORIGIN}/other'";
         for (const std::string &option : no_emulator(scratch() + "/" + name))
             setup.options.push_back(option);
         return setup;
     }},
    // A link rule of the toolchain's that names its output otherwise than
    // by "-o FILE": there is no private file to link and check.
    {"link_rule_without_a_separate_o", "the link command names no output file",
     [](const std::string &name) {
         return Given{with_copy(make_prefix(name)).env(),
                      {"-DCMAKE_CXX_LINK_EXECUTABLE=<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> "
                       "<OBJECTS> -o<TARGET> <LINK_LIBRARIES>"}};
     }},
    // A launcher of the packager's that turns new dtags off after the link
    // command's last word, as a compiler wrapper may: the checker would have
    // an RPATH.
    {"linker_launcher_disables_new_dtags", "an RPATH (",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         const std::string launcher = p.dir + "/launcher";
         write_script(launcher, "exec \"$@\" -Wl,--disable-new-dtags\n");
         return Given{p.env(), {"-DCMAKE_CXX_LINKER_LAUNCHER=" + launcher}};
     }},
    // A readelf that reads the library at configure, but not at build time,
    // once the checker is linked.
    {"readelf_cannot_read_the_library_at_build_time", "libnspr4.so (1)",
     [](const std::string &name) {
         // Wherever the generator puts the checker.
         return readelf_failing_on(name, "libnspr4.so",
                                   "find " + shell_quoted(scratch() + "/build-" + name) + " -name '*" + kLinked +
                                       "' -type f | grep -q .");
     }},
};

INSTANTIATE_TEST_SUITE_P(Prefixes, Loader, testing::ValuesIn(kLoaderRefusals), by_name<Refusal>);

// A checker checked before, then a re-configure that succeeds and a link
// that the loader refuses: the checker of before does not stay in place.
TEST(Loader, LeavesNoCheckerWhenARelinkIsRefused)
{
    Given setup = run_path_to_another_copy("relink_refused");
    const std::string build = scratch() + "/build-relink_refused";
    ASSERT_TRUE(configured_and_built(build, {setup.env[0]}));
    const std::string program = checker_in(build);
    ASSERT_TRUE(fs::exists(program)) << program;
    // LDFLAGS counts only at the first configure.
    const std::string ldflags = setup.env[1].substr(setup.env[1].find('=') + 1);
    Result r = configure(build, {setup.env[0]}, {"-DCMAKE_EXE_LINKER_FLAGS=" + ldflags});
    ASSERT_TRUE(r.exited(0)) << r.err;
    r = build_config(build);
    EXPECT_TRUE(refused(r, "relink_refused/other first"));
    EXPECT_FALSE(fs::exists(program));
}

// The check's own settings changed at a re-configure, here its readelf, and
// nothing of the link: the next build links and checks again.
TEST(Loader, ChecksAgainWhenItsSettingsChange)
{
    Given setup = readelf_failing_on("settings_changed", kLinked);
    const std::string build = scratch() + "/build-settings_changed";
    ASSERT_TRUE(configured_and_built(build, setup.env));
    const std::string program = checker_in(build);
    Result r = configure(build, setup.env, setup.options);
    ASSERT_TRUE(r.exited(0)) << r.err;
    r = build_config(build);
    EXPECT_TRUE(refused(r, "cannot read the dynamic section of"));
    EXPECT_FALSE(fs::exists(program));
}

// The check's scripts edited, in a copy of the source tree: the next build
// links and runs them, and once they are as before, checks as before.
TEST(Loader, ChecksAgainWhenItsScriptsChange)
{
    Prefix p = with_copy(make_prefix("scripts_changed"));
    const std::string source = p.dir + "/source";
    fs::create_directories(source);
    for (const char *part : {"CMakeLists.txt", "cmake", "src", "man"})
        fs::copy(layout().source_dir + "/" + part, source + "/" + part, fs::copy_options::recursive);
    const std::string build = p.dir + "/build";
    Result r = configure(build, p.env(), {}, source);
    ASSERT_TRUE(r.exited(0)) << r.err;
    for (const char *script : {"build/checker-in-place.sh", "build/loader-check.cmake", "readers/helpers.cmake",
                               "readers/elf.cmake", "readers/loader-env.cmake", "readers/loader-listing.cmake"}) {
        SCOPED_TRACE(script);
        const std::string path = source + "/cmake/" + script;
        r = build_config(build);
        ASSERT_TRUE(r.exited(0)) << r.out << r.err;
        const std::string was = contents(path);
        const bool shell = std::string(script).find(".sh") != std::string::npos;
        write_file(path, shell ? was + "echo edited >&2; exit 1\n" : "message(FATAL_ERROR edited)\n" + was);
        r = build_config(build);
        EXPECT_TRUE(refused(r, "edited"));
        write_file(path, was);
    }
}

// What the target's loader says of itself, given these tunables, if any,
// or "" where the checker names none.
std::string loader_help(const std::string &tunables = "")
{
    std::string headers = tool_output({layout().readelf, "-l", layout().program});
    const std::string key = "program interpreter: ";
    size_t at = headers.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    std::string interpreter = headers.substr(at, headers.find(']', at) - at);
    // qemu-user looks up what it starts on the host, outside its -L prefix.
    std::vector<std::string> argv = emulator();
    for (size_t i = 0; i + 1 < argv.size(); ++i) {
        fs::path inside = fs::path(argv[i + 1]) / fs::path(interpreter).relative_path();
        if (argv[i] == "-L" && fs::exists(inside))
            interpreter = inside.string();
    }
    std::vector<std::string> env;
    if (!tunables.empty())
        give_to_target("GLIBC_TUNABLES=" + tunables, argv, env);
    argv.push_back(interpreter);
    argv.emplace_back("--help");
    Result r = run_tool(argv, env);
    if (!r.exited(0))
        throw std::runtime_error(interpreter + " --help " + how_it_ended(r.status) + ": " + r.err);
    return r.out;
}

// The first subdirectory of a library directory that the target's loader
// says it searches (glibc-hwcaps/x86-64-v3, say), given these tunables, or
// "".
std::string loader_subdirectory(const std::string &tunables = "")
{
    std::istringstream help(loader_help(tunables));
    std::string prefix;
    for (std::string line; std::getline(help, line);) {
        if (line.find("glibc-hwcaps") != std::string::npos)
            prefix = "glibc-hwcaps/";
        else if (line.find("Legacy HWCAP") != std::string::npos)
            prefix = "";
        else if (line.rfind("  ", 0) == 0 && line.find("searched)") != std::string::npos)
            return prefix + line.substr(2, line.find(' ', 2) - 2);
    }
    return "";
}

TEST(Loader, RefusesACopyItPrefersInASubdirectory)
{
    std::string subdirectory = loader_subdirectory();
    if (subdirectory.empty())
        GTEST_SKIP() << "the target's loader names no subdirectory that it searches";
    Prefix p = with_copy(make_prefix("subdirectory"));
    p.copy_library(p.libdir + "/" + subdirectory + "/libnspr4.so");
    expect_build_refused("subdirectory", {p.env()}, "it prefers a copy in a subdirectory of");
}

// A plain run of the checker maps the copy, whatever the build's own
// environment hides from the loader: a tunable that masks a feature which
// every glibc-hwcaps level of the processor needs (x86-64's SSE4.2), where
// the loader says that it then searches the level no more.
TEST(Loader, RefusesACopyInASubdirectoryThatTheBuildsTunablesHide)
{
    const std::string subdirectory = loader_subdirectory();
    if (subdirectory.rfind("glibc-hwcaps/", 0) != 0)
        GTEST_SKIP() << "the target's loader searches no glibc-hwcaps subdirectory on this processor ("
                     << (subdirectory.empty() ? "none" : subdirectory + " first") << "), so no tunable hides one";
    const std::string tunables = "glibc.cpu.hwcaps=-SSE4_2";
    if (loader_subdirectory(tunables) == subdirectory)
        GTEST_SKIP() << "the target's loader still searches " << subdirectory
                     << " first with GLIBC_TUNABLES=" << tunables << ", the one tunable known here to hide a level";
    Prefix p = with_copy(make_prefix("tunables"));
    p.copy_library(p.libdir + "/" + subdirectory + "/libnspr4.so");
    expect_build_refused("tunables", {p.env(), {}, {"GLIBC_TUNABLES=" + tunables}},
                         "it prefers a copy in a subdirectory of");
}

// The build's check clears the loader's variables and the C library's
// tunables (cmake/readers/loader-env.cmake) wherever they stand in its environment,
// the first entry too, and keeps the others, even one whose name holds
// "LD_" past its start.
struct Scrub {
    const char *name;
    std::vector<std::string> first;  // the environment's first entries
    std::vector<std::string> last;
};

void PrintTo(const Scrub &s, std::ostream *os) { *os << s.name; }

class LoaderVariables : public testing::TestWithParam<Scrub> {};

TEST_P(LoaderVariables, AreClearedForThePlainRun)
{
    const Scrub &s = GetParam();
    const std::string script = scratch() + "/scrub-" + s.name + ".cmake";
    write_file(script, "include([==[" + layout().readers_dir +
                           "/loader-env.cmake]==])\nclear_loader_variables()\n"
                           "execute_process(COMMAND ${CMAKE_COMMAND} -E environment)\n");
    std::vector<std::string> dropped = {"LD_", "GLIBC_TUNABLES=", "NSPR_CHECK_BUILD_DIR="};
    std::vector<std::string> env = s.first;
    for (const std::string &v : inherited(dropped))
        env.push_back(v);
    env.insert(env.end(), s.last.begin(), s.last.end());
    env.emplace_back("NSPR_CHECK_BUILD_DIR=1");
    Result r = spawn({layout().cmake, "-P", script}, env);
    ASSERT_TRUE(r.exited(0)) << how_it_ended(r.status) << ": " << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        for (const char *start : {"LD_", "GLIBC_TUNABLES="})
            EXPECT_NE(line.rfind(start, 0), 0u) << line;
    EXPECT_NE(("\n" + r.out).find("\nNSPR_CHECK_BUILD_DIR=1\n"), std::string::npos) << r.out;
}

const Scrub kScrubs[] = {
    {"a_loader_variable_first", {"LD_BIND_NOT=1"}, {}},
    {"tunables_first", {"GLIBC_TUNABLES=glibc.malloc.perturb=0"}, {}},
    {"both_after_others", {}, {"LD_BIND_NOT=1", "GLIBC_TUNABLES=glibc.malloc.perturb=0"}},
    // A line of a value that looks like an entry but holds a '[', as an
    // exported shell function's may.
    {"after_a_value_with_a_bracket", {"NSPR_CHECK_VALUE=a\nb[=c", "LD_BIND_NOT=1"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Environments, LoaderVariables, testing::ValuesIn(kScrubs), by_name<Scrub>);

// The loader expands $ORIGIN to the checker's directory as the kernel
// resolves it, here past a symlink on the way to the build tree.
TEST(Loader, NamesTheRunPathEntryThatLeadsPastASymlinkedBuildTree)
{
    fs::create_directories(scratch() + "/symlinked-target");
    fs::create_directory_symlink(scratch() + "/symlinked-target", scratch() + "/build-symlinked");
    Given setup = origin_run_path_to_another_copy("symlinked/tree");
    expect_build_refused("symlinked/tree", setup,
                         fs::canonical(scratch() + "/symlinked-target").string() + "/tree/bin/other first");
}

// After configure, the SONAME's link beside the library changes (ldconfig,
// say, removes or re-points it), and the build asks the loader.
struct LinkChange {
    const char *name;
    std::string message;
    void (*change)(const std::string &link);
    std::string also{};  // and another part of what the build says
};

void PrintTo(const LinkChange &c, std::ostream *os) { *os << c.name; }

class LoaderAfterConfigure : public testing::TestWithParam<LinkChange> {};

TEST_P(LoaderAfterConfigure, RefusesAChangedSonameLink)
{
    const LinkChange &c = GetParam();
    Prefix p = make_prefix(std::string("soname_link_") + c.name);
    fs::copy_file(layout().renamed_nspr, p.library());
    fs::create_symlink("libnspr4.so", p.libdir + "/libnspr4.so.0d");
    const std::string build = p.dir + "/build";
    Result r = configure(build, p.env());
    ASSERT_TRUE(r.exited(0)) << r.err;
    const std::string program = checker_in(build);
    ASSERT_NE(program, "");
    c.change(p.libdir + "/libnspr4.so.0d");
    r = build_config(build);
    EXPECT_TRUE(refused(r, c.message));
    EXPECT_TRUE(refused(r, c.also));
    EXPECT_FALSE(fs::exists(program));
}

INSTANTIATE_TEST_SUITE_P(Links, LoaderAfterConfigure,
                         testing::Values(LinkChange{"removed", "it finds no libnspr4.so.0d for it",
                                                    [](const std::string &link) { fs::remove(link); }, " nowhere for "},
                                         LinkChange{"repointed", ", libnspr4.so.0d, names another file",
                                                    [](const std::string &link) {
                                                        fs::remove(link);
                                                        fs::copy_file(layout().renamed_nspr, link);
                                                    }}),
                         by_name<LinkChange>);

// After a good build, a change that no file the build knows of shows, and
// the next build asks the loader again, which refuses it, naming the file it
// binds to, and the checker of before is gone.
struct AfterBuild {
    Given setup;
    std::string file;  // the file the loader takes after the change
    std::function<void()> change;
};

struct ChangeAfterBuild {
    const char *name;
    std::string message;
    AfterBuild (*make)(const Prefix &p);
};

void PrintTo(const ChangeAfterBuild &c, std::ostream *os) { *os << c.name; }

class LoaderAfterBuild : public testing::TestWithParam<ChangeAfterBuild> {};

TEST_P(LoaderAfterBuild, Refuses)
{
    const ChangeAfterBuild &c = GetParam();
    Prefix p = make_prefix(std::string("after_build_") + c.name);
    AfterBuild a = c.make(p);
    if (a.file.empty())
        GTEST_SKIP() << "the target's loader names no subdirectory that it searches";
    const std::string build = p.dir + "/build";
    Result r = configure(build, a.setup.env, a.setup.options);
    ASSERT_TRUE(r.exited(0)) << r.err;
    r = build_config(build);
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    // Once, though the link checked it too.
    const std::string checked = "libnspr4 checked: " + fs::canonical(p.library()).string() + ", every call binds to it";
    const size_t at = r.out.find(checked);
    EXPECT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(checked, at + 1), std::string::npos) << r.out;
    const std::string program = checker_in(build);
    ASSERT_TRUE(fs::exists(program)) << program;
    a.change();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("build " + std::to_string(attempt));
        r = build_config(build);
        EXPECT_TRUE(refused(r, c.message));
        EXPECT_TRUE(refused(r, "to " + a.file));
        EXPECT_FALSE(fs::exists(program));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LoaderAfterBuild,
    testing::Values(
        // The SONAME's link re-pointed at another file, older than the build.
        ChangeAfterBuild{"repointed_soname_link", ", libnspr4.so.0d, names another file",
                         [](const Prefix &p) {
                             fs::copy_file(layout().renamed_nspr, p.library());
                             fs::create_symlink("libnspr4.so", p.libdir + "/libnspr4.so.0d");
                             const std::string other = p.libdir + "/libnspr4.so.other";
                             fs::copy_file(layout().renamed_nspr, other);
                             fs::last_write_time(other, fs::last_write_time(other) - std::chrono::hours(24 * 365));
                             return AfterBuild{{p.env()}, p.libdir + "/libnspr4.so.0d", [p] {
                                                   fs::remove(p.libdir + "/libnspr4.so.0d");
                                                   fs::create_symlink("libnspr4.so.other",
                                                                      p.libdir + "/libnspr4.so.0d");
                                               }};
                         }},
        // A copy put, after the build, in a directory that the packager's
        // run path names ahead of the one named, empty at configure.
        ChangeAfterBuild{
            "copy_in_a_run_path_directory_ahead", "after_build_copy_in_a_run_path_directory_ahead/ahead first",
            [](const Prefix &p) {
                with_copy(p);
                fs::create_directories(p.dir + "/ahead");
                const std::string copy = p.dir + "/ahead/libnspr4.so";
                return AfterBuild{{p.env(), {"-DCMAKE_EXE_LINKER_FLAGS=-Wl,-rpath," + shell_quoted(p.dir + "/ahead")}},
                                  copy,
                                  [p, copy] { p.copy_library(copy); }};
            }},
        // A copy added under the directory named, for a level of this
        // processor that the loader searches.
        ChangeAfterBuild{"copy_in_a_subdirectory_for_the_processor", "it prefers a copy in a subdirectory of",
                         [](const Prefix &p) {
                             with_copy(p);
                             const std::string subdirectory = loader_subdirectory();
                             if (subdirectory.empty())
                                 return AfterBuild{{p.env()}, "", [] {}};
                             const std::string copy = p.libdir + "/" + subdirectory + "/libnspr4.so";
                             return AfterBuild{{p.env()}, copy, [p, copy] { p.copy_library(copy); }};
                         }}),
    by_name<ChangeAfterBuild>);

// --- builds that check the copy they name ---------------------------------------

struct NamedCopy {
    const char *name;
    // Makes the prefixes; the copy configure must name.
    std::pair<Given, std::string> (*make)(const std::string &name);
    const char *not_with = "";  // a linker under which the case cannot hold
    const char *says = "";      // a part of a warning configure must print
    const char *says_not = "";  // and one it must not
};

void PrintTo(const NamedCopy &n, std::ostream *os) { *os << n.name; }

// Builds, with env; the checker's run path is the copy's directory alone,
// as a RUNPATH, and, started where another loadable copy lies, it maps that
// copy and runs.
void expect_built(const std::string &build, const std::string &copy, const std::vector<std::string> &env = {})
{
    Result r = build_config(build, env);
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    const std::string program = checker_in(build);
    // Where the loader finds it by its SONAME, which a store's file lacks.
    EXPECT_EQ(dynamic_values(program, "RUNPATH"),
              std::vector<std::string>{fs::canonical(fs::path(copy).parent_path()).string()});
    EXPECT_EQ(dynamic_values(program, "RPATH"), std::vector<std::string>{});

    const std::string elsewhere = scratch() + "/elsewhere";
    if (!fs::exists(elsewhere + "/libnspr4.so")) {
        fs::create_directories(elsewhere);
        fs::copy_file(layout().nspr4, elsewhere + "/libnspr4.so");
    }
    std::string loaded = loaded_library(program, elsewhere, "libnspr4.so", {"LD_LIBRARY_PATH="});
    EXPECT_TRUE(fs::equivalent(loaded, copy)) << loaded;
    Run checker{{"TZ=UTC", "LD_LIBRARY_PATH="}, Nspr::real};
    checker.program = program;
    checker.dir = elsewhere;
    r = run(checker);
    EXPECT_TRUE(r.exited(0)) << r.err;
}

// Configures, saying what it must and not what it must not, and builds, as
// above.
void expect_checks(const std::string &build, const Given &setup, const std::string &copy, const std::string &says = "",
                   const std::string &says_not = "")
{
    Result r = configure(build, setup.env, setup.options);
    ASSERT_TRUE(r.exited(0)) << r.err;
    EXPECT_NE(unfolded(r.err).find(says), std::string::npos) << r.err;
    if (!says_not.empty()) {
        EXPECT_EQ(unfolded(r.err).find(says_not), std::string::npos) << r.err;
    }
    // Where nspr.pc comes from a place named, configure says nothing of it.
    if (says.empty()) {
        EXPECT_EQ(r.err.find("none of the places named"), std::string::npos) << r.err;
    }
    const std::string real = fs::canonical(copy).string();
    EXPECT_NE(r.out.find("libnspr4 to check: " + real + "\n"), std::string::npos) << r.out;
    expect_built(build, copy, setup.build_env);
}

// A copy of the library configure found, without a SONAME, as an NSPR
// built without one: that dynamic entry becomes a DT_CHECKSUM, which the
// linker and the loader pass over.
void copy_without_soname(const std::string &to)
{
    fs::create_directories(fs::path(to).parent_path());
    std::ifstream in(layout().nspr4, std::ios::binary);
    std::string elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool wide = elf.at(4) == 2;  // ELFCLASS64
    const bool big = elf.at(5) == 2;   // ELFDATA2MSB
    const size_t word = wide ? 8 : 4;
    auto field = [&](size_t at, size_t size) {
        std::uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= std::uint64_t(static_cast<unsigned char>(elf.at(at + i))) << 8 * (big ? size - 1 - i : i);
        return value;
    };
    const size_t sections = field(wide ? 0x28 : 0x20, word);
    const size_t section_size = field(wide ? 0x3a : 0x2e, 2);
    const size_t count = field(wide ? 0x3c : 0x30, 2);
    for (size_t header = sections; header < sections + count * section_size; header += section_size) {
        if (field(header + 4, 4) != 6)  // SHT_DYNAMIC
            continue;
        const size_t start = field(header + (wide ? 0x18 : 0x10), word);
        const size_t end = start + field(header + (wide ? 0x20 : 0x14), word);
        for (size_t entry = start; entry < end; entry += 2 * word) {
            if (field(entry, word) != 14)  // DT_SONAME
                continue;
            const std::uint64_t checksum = 0x6ffffdf8;
            for (size_t i = 0; i < word; ++i)
                elf.at(entry + i) = char(checksum >> 8 * (big ? word - 1 - i : i));
        }
    }
    std::ofstream(to, std::ios::binary) << elf;
}

// A sound prefix that pkg-config takes by default, and configure's
// environment.
std::pair<Given, std::string> default_nspr_pc(const std::string &name, const std::vector<std::string> &env)
{
    Prefix p = with_copy(make_prefix(name));
    const std::string pkg_config = p.dir + "/pkg-config";
    write_script(pkg_config, "PKG_CONFIG_LIBDIR=" + shell_quoted(p.pc_dir()) + " exec pkg-config \"$@\"\n");
    Given setup{env, {"-DPKG_CONFIG_EXECUTABLE=" + pkg_config}};
    setup.pkg_config_default = true;
    return std::make_pair(setup, p.library());
}

// A staged NSPR, its nspr.pc named, under its stage as the sysroot.
std::pair<Given, std::string> staged_under_its_sysroot(const std::string &name)
{
    Staged s = make_staged(name);
    return std::make_pair(Given{{"PKG_CONFIG_SYSROOT_DIR=" + s.stage, "PKG_CONFIG_LIBDIR=" + s.pc.pc_dir()}},
                          s.staged_library());
}

// The sysroot alone: pkg-config reads the machine's nspr.pc (a stand-in),
// and puts the sysroot before its paths, where a copy is.
std::pair<Given, std::string> sysroot_before_the_machines_nspr_pc(const std::string &name)
{
    const std::string sysroot = scratch() + "/" + name + "/sysroot";
    auto [setup, library] = default_nspr_pc(name, {"PKG_CONFIG_SYSROOT_DIR=" + sysroot});
    with_copy(Prefix{sysroot, sysroot + fs::path(library).parent_path().string()});
    fs::create_directories(fs::path(sysroot + layout().nspr_include_dir).parent_path());
    fs::create_directory_symlink(layout().nspr_include_dir, sysroot + layout().nspr_include_dir);
    return std::make_pair(setup, sysroot + library);
}

class Build : public testing::TestWithParam<NamedCopy> {};

TEST_P(Build, ChecksTheCopyItNames)
{
    const NamedCopy &n = GetParam();
    if (*n.not_with && uses_linker(n.not_with))
        GTEST_SKIP() << n.not_with << " takes another copy here, and configure refuses it (see Configure)";
    auto [setup, copy] = n.make(n.name);
    if (const std::string why = sysroot_not_carried(setup.env); !why.empty())
        GTEST_SKIP() << why;
    const bool pkg_config_sysroot = std::any_of(setup.env.begin(), setup.env.end(), [](const std::string &v) {
        return v.rfind("PKG_CONFIG_SYSROOT_DIR=", 0) == 0;
    });
    if (!setup.cannot_hold.empty())
        GTEST_SKIP() << setup.cannot_hold;
    if (setup.pkg_config_default && !pkg_config_sysroot && !layout().sysroot.empty())
        GTEST_SKIP() << "pkg-config's own defaults are this machine's, which configure refuses under this build's "
                        "CMAKE_SYSROOT, "
                     << layout().sysroot << " (Configure.Refuses/sysroot_without_PKG_CONFIG)";
    for (const std::string &v : setup.build_env)
        if (v.rfind("LD_PRELOAD=", 0) == 0 && !emulator().empty())
            GTEST_SKIP() << "the build's LD_PRELOAD would load the target's libnspr4 into this machine's own tools";
    expect_checks(scratch() + "/build-" + n.name, setup, copy, n.says, n.says_not);
}

const NamedCopy kNamed[] = {
    // What the generators and the linker's own option syntax would mangle.
    // LIBRARY_PATH makes the directory one the linker searches on its own,
    // which once cost the build its run path; nspr.pc's own run path leads
    // elsewhere.
    {"odd_path",
     [](const std::string &name) {
         Prefix p =
             with_copy(make_prefix(name, "-L${libdir} -Wl,-rpath," + escaped(scratch() + "/elsewhere") + " -lnspr4",
                                   scratch() + "/" + name + "/copy$x,y]z/lib"));
         Given setup{p.env()};
         setup.env.push_back("LIBRARY_PATH=" + p.libdir);
         return std::make_pair(setup, p.library());
     }},
    // Where the checker cannot be started, readelf's value runs from the
    // first '[' after the tag: the run path holds one too.
    {"bracket_in_path_by_readelf",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name, "-L${libdir} -lnspr4", scratch() + "/" + name + "/copy[x]/lib"));
         return std::make_pair(Given{p.env(), no_emulator(p.dir)}, p.library());
     }},
    // CMake's pkg-config module splits what it reads at blanks and tabs.
    {"blank_and_tab_in_the_pkgconfig_directory",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name + "/a b\tc", "-L${libdir} -lnspr4", scratch() + "/" + name + "/lib"));
         return std::make_pair(Given{p.env()}, p.library());
     }},
    // pkg-config passes "-L DIR" on as two words, which the linker reads.
    {"blank_after_L",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name, "-L ${libdir} -lnspr4"));
         return std::make_pair(Given{p.env()}, p.library());
     }},
    // The kernel follows the symlink before "..": the linker takes the
    // copy in the prefix the symlink leads to. (As ${pcfiledir} would name
    // it, which pkg-config does not escape.)
    {"symlinked_pkgconfig_with_dotdot", symlinked_pkgconfig_with_dotdot, "mold"},
    // readelf's answer, where the checker cannot be started.
    {"by_readelf",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(Given{p.env(), no_emulator(p.dir)}, p.library());
     }},
    // As Nix, Guix, Spack and Homebrew keep libraries: lib/libnspr4.so a
    // symlink to a file of another name in a directory of its own.
    {"store_layout",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         const std::string stored = p.dir + "/store/0123abcd-nspr/libnspr4-4.so";
         p.copy_library(stored);
         fs::create_symlink(stored, p.library());
         return std::make_pair(Given{p.env()}, p.library());
     }},
    // A script in the first directory that leads to the file in the second.
    {"linker_script_naming_the_real_file",
     [](const std::string &name) {
         Prefix p = make_prefix(name, "-L${libdir} -L${libdir}/../real -lnspr4");
         const std::string real = p.dir + "/real/libnspr4.so";
         p.copy_library(real);
         write_file(p.library(), linker_script("GROUP", real));
         return std::make_pair(Given{p.env()}, real);
     }},
    // A cross toolchain's CMAKE_FIND_ROOT_PATH may hold the target's
    // realpath, which cannot run here.
    {"realpath_in_the_find_root",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         const std::string realpath = p.dir + "/root/usr/bin/realpath";
         write_script(realpath, "exit 1\n");
         return std::make_pair(Given{p.env(), {"-DCMAKE_FIND_ROOT_PATH=" + p.dir + "/root"}}, p.library());
     }},
    // NSPR_ROOT names the prefix: pkg-config looks there first, whatever
    // else is said.
    {"NSPR_ROOT",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         Prefix other = with_copy(make_prefix(name + "_other"));
         return std::make_pair(Given{{"PKG_CONFIG_PATH=" + other.pc_dir()},
                                     {"-DNSPR_ROOT=" + p.dir, "-DPKG_CONFIG_USE_CMAKE_PREFIX_PATH=OFF"}},
                               p.library());
     }},
    // The prefix's own tools are not this machine's: NSPR_ROOT leads
    // pkg-config alone.
    {"NSPR_ROOT_with_a_realpath_of_its_own",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         write_script(p.dir + "/bin/realpath", "exit 1\n");
         return std::make_pair(Given{{}, {"-DNSPR_ROOT=" + p.dir}}, p.library());
     }},
    // Its library under it as the kernel resolves it, named through a
    // symlink from elsewhere.
    {"NSPR_ROOT_with_its_library_named_through_a_symlink",
     [](const std::string &name) {
         const std::string alias = scratch() + "/" + name + "/alias";
         Prefix p = with_copy(make_prefix(name + "/root", "-L" + escaped(alias) + "/lib -lnspr4"));
         fs::create_directory_symlink(p.dir, alias);
         return std::make_pair(Given{{}, {"-DNSPR_ROOT=" + p.dir}}, p.library());
     }},
    // Named through a symlink, the prefix as the kernel resolves it, where
    // its nspr.pc names its library.
    {"NSPR_ROOT_through_a_symlink",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name + "/real"));
         fs::create_directory_symlink(p.dir, scratch() + "/" + name + "/alias");
         return std::make_pair(Given{{}, {"-DNSPR_ROOT=" + scratch() + "/" + name + "/alias"}}, p.library());
     }},
    // The prefix as named, although its pkgconfig directory is a symlink.
    {"NSPR_ROOT_with_a_symlinked_pkgconfig",
     [](const std::string &name) {
         std::string copy = symlinked_pkgconfig_with_dotdot(name).second;
         return std::make_pair(Given{{}, {"-DNSPR_ROOT=" + scratch() + "/" + name + "/link"}}, copy);
     },
     "mold"},
    // A staged NSPR under its stage as the sysroot, which pkg-config puts
    // before nspr.pc's paths, also where another copy is installed.
    {"staged_under_a_sysroot",
     [](const std::string &name) {
         Staged s = make_staged(name);
         return std::make_pair(Given{{"PKG_CONFIG_SYSROOT_DIR=" + s.stage}, {"-DNSPR_ROOT=" + s.stage + s.prefix}},
                               s.staged_library());
     },
     "", "", "which is not under PKG_CONFIG_SYSROOT_DIR="},
    {"staged_under_a_sysroot_through_PKG_CONFIG_LIBDIR", staged_under_its_sysroot, "", "",
     "which is not under PKG_CONFIG_SYSROOT_DIR="},
    // Without, the checker checks the copy its nspr.pc names, and configure
    // says so.
    {"staged_through_PKG_CONFIG_PATH",
     [](const std::string &name) {
         Staged s = make_staged(name);
         return std::make_pair(Given{{"PKG_CONFIG_PATH=" + s.pc.pc_dir()}}, s.pc.library());
     },
     "", "/stage (DESTDIR), which names where the files will be once installed"},
    {"staged_through_CMAKE_PREFIX_PATH",
     [](const std::string &name) {
         Staged s = make_staged(name);
         return std::make_pair(Given{{}, {"-DCMAKE_PREFIX_PATH=" + s.stage + s.prefix}}, s.pc.library());
     },
     "", "/stage (DESTDIR), which names where the files will be once installed"},
    {"sysroot_alone_before_the_machines_nspr_pc", sysroot_before_the_machines_nspr_pc, "",
     "lib/pkgconfig/nspr.pc, which is not under PKG_CONFIG_SYSROOT_DIR="},
    // An RPM-style prefix: lib64/pkgconfig/nspr.pc, and lib64/libnspr4.so.
    {"NSPR_ROOT_with_lib64",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name, "-L${libdir} -lnspr4", scratch() + "/" + name + "/lib64",
                                          "lib64/pkgconfig"));
         return std::make_pair(Given{{}, {"-DNSPR_ROOT=" + p.dir}}, p.library());
     }},
    // The root is a prefix too. A stand-in for this machine's pkg-config,
    // whose NSPR is under it, reads a prefix's nspr.pc wherever it is
    // asked to look.
    {"NSPR_ROOT_is_the_root",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         const std::string pkg_config = p.dir + "/pkg-config";
         write_script(pkg_config, "unset PKG_CONFIG_PATH\nPKG_CONFIG_LIBDIR=" + shell_quoted(p.pc_dir()) +
                                      " exec pkg-config \"$@\"\n");
         return std::make_pair(Given{{}, {"-DNSPR_ROOT=/", "-DPKG_CONFIG_EXECUTABLE=" + pkg_config}}, p.library());
     }},
    // A toolchain's sysroot: the nspr.pc of a place named, outside it (as
    // this build's tests, built under such a toolchain, name theirs), or
    // one of pkg-config's defaults in it, or one under a sysroot of
    // pkg-config's own.
    {"sysroot_with_PKG_CONFIG_LIBDIR_outside_it",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         Given setup{p.env()};
         under_this_machines_tree(setup, scratch() + "/" + name + "/sysroot");
         return std::make_pair(setup, p.library());
     }},
    {"sysroot_holding_the_nspr_pc_pkg_config_reads_by_default",
     [](const std::string &name) {
         auto named = default_nspr_pc(name + "/sysroot/opt", {});
         under_this_machines_tree(named.first, scratch() + "/" + name + "/sysroot");
         return named;
     }},
    {"staged_in_a_sysroot_with_PKG_CONFIG_SYSROOT_DIR",
     [](const std::string &name) {
         auto named = staged_under_its_sysroot(name);
         under_this_machines_tree(named.first, scratch() + "/" + name + "/stage");
         return named;
     }},
    {"sysroot_and_PKG_CONFIG_SYSROOT_DIR_before_the_machines_nspr_pc",
     [](const std::string &name) {
         auto named = sysroot_before_the_machines_nspr_pc(name);
         under_this_machines_tree(named.first, scratch() + "/" + name + "/tree");
         return named;
     },
     "", "lib/pkgconfig/nspr.pc, which is not under PKG_CONFIG_SYSROOT_DIR="},
    // A prefix holds nspr.pc below it, in lib/pkgconfig.
    {"CMAKE_PREFIX_PATH",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(Given{{}, {"-DCMAKE_PREFIX_PATH=" + p.dir}}, p.library());
     }},
    {"CMAKE_PREFIX_PATH_in_the_environment",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(Given{{"CMAKE_PREFIX_PATH=" + p.dir}}, p.library());
     }},
    // What pkg-config finds on its own, here through a stand-in for its
    // default directories, where no place is named; and where it is in none
    // named: a directory that holds no nspr.pc, or the prefix itself, which
    // pkg-config does not search.
    {"pkg_config_default", [](const std::string &name) { return default_nspr_pc(name, {}); }},
    // A pkg-config that knows no --path: the nspr.pc in the directory it
    // names, its blanks escaped.
    {"pkg_config_without_path",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name + "/a b"));
         const std::string pkg_config = p.dir + "/pkg-config";
         write_script(pkg_config, "for arg; do [ \"$arg\" = --path ] && exit 1; done\nexec pkg-config \"$@\"\n");
         return std::make_pair(Given{p.env(), {"-DPKG_CONFIG_EXECUTABLE=" + pkg_config}}, p.library());
     }},
    {"PKG_CONFIG_PATH_names_no_nspr_pc",
     [](const std::string &name) {
         return default_nspr_pc(name, {"PKG_CONFIG_PATH=" + scratch() + "/" + name + "/nothing"});
     },
     "", "which is in none of the places named: PKG_CONFIG_PATH="},
    {"CMAKE_PREFIX_PATH_names_no_nspr_pc",
     [](const std::string &name) {
         auto named = default_nspr_pc(name, {});
         named.first.options.push_back("-DCMAKE_PREFIX_PATH=" + scratch() + "/" + name + "/nothing");
         return named;
     },
     "", "which is in none of the places named: -DCMAKE_PREFIX_PATH="},
    {"PKG_CONFIG_PATH_names_the_prefix",
     [](const std::string &name) { return default_nspr_pc(name, {"PKG_CONFIG_PATH=" + scratch() + "/" + name}); }, "",
     "which is in none of the places named: PKG_CONFIG_PATH="},
    // Without a SONAME, the link names the file the linker took by -l, in
    // its directory, and the loader maps it.
    {"no_soname",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         copy_without_soname(p.library());
         return std::make_pair(Given{p.env()}, p.library());
     }},
    {"no_soname_by_readelf",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         copy_without_soname(p.library());
         return std::make_pair(Given{p.env(), no_emulator(p.dir)}, p.library());
     }},
    // There, by a symlink to a file of another name.
    {"no_soname_versioned",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         copy_without_soname(p.libdir + "/libnspr4.so.1");
         fs::create_symlink("libnspr4.so.1", p.library());
         return std::make_pair(Given{p.env()}, p.library());
     }},
    // Other users reach a library below a sticky directory, as /tmp is.
    {"below_a_sticky_directory",
     [](const std::string &name) {
         const std::string sticky = scratch() + "/" + name + "/sticky";
         Prefix p = with_copy(make_prefix(name + "/sticky/nspr"));
         open_to_others({p.dir, p.libdir});
         fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
         return std::make_pair(Given{p.env()}, p.library());
     },
     "", "", "sticky is closed to them"},
    // Other users, not the group, reach it: the group's bits say nothing.
    {"closed_to_the_group_alone",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         open_to_others({p.libdir});
         fs::permissions(p.dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
         return std::make_pair(Given{p.env()}, p.library());
     },
     "", "", "closed_to_the_group_alone is closed to them"},
    // The linker's trace in another language: bfd and gold speak French.
    {"translated_linker",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         Given setup{p.env()};
         std::string why;
         for (const std::string &v : made_locale(scratch() + "/locales", "fr_FR.UTF-8", why))
             setup.env.push_back(v);
         if (!why.empty())
             throw std::runtime_error(why);
         return std::make_pair(setup, p.library());
     }},
    {"packager_disables_new_dtags",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(Given{p.env(), {"-DCMAKE_EXE_LINKER_FLAGS=-Wl,--disable-new-dtags"}}, p.library());
     }},
    // Wherever else the packager's flags turn new dtags off, the run path
    // is a RUNPATH still, before the link's own libraries or after them.
    {"packager_disables_new_dtags_in_LDFLAGS",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(Given{{p.env()[0], "LDFLAGS=-Wl,--disable-new-dtags"}}, p.library());
     }},
    {"packager_disables_new_dtags_in_CMAKE_CXX_FLAGS",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(
             Given{p.env(), {std::string("-DCMAKE_CXX_FLAGS=") + layout().cxx_flags + " -Wl,--disable-new-dtags"}},
             p.library());
     }},
    {"packager_disables_new_dtags_in_the_standard_libraries",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(Given{p.env(), {"-DCMAKE_CXX_STANDARD_LIBRARIES=-Wl,--disable-new-dtags"}},
                               p.library());
     }},
    {"packager_disables_new_dtags_in_the_link_rule",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(
             Given{p.env(),
                   {"-DCMAKE_CXX_LINK_EXECUTABLE=<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> "
                    "<OBJECTS> -o <TARGET> <LINK_LIBRARIES> -Wl,--disable-new-dtags"}},
             p.library());
     }},
    {"nspr_pc_disables_new_dtags",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name, "-L${libdir} -lnspr4 -Wl,--disable-new-dtags"));
         return std::make_pair(Given{p.env()}, p.library());
     }},
    // The loader reads $ORIGINAL as it is, not as $ORIGIN before "AL".
    {"origin_as_the_start_of_a_name",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name, "-L${libdir} -lnspr4", scratch() + "/" + name + "/$ORIGINAL/lib"));
         return std::make_pair(Given{p.env()}, p.library());
     }},
    // A search path of several entries, an empty one among them, resolved
    // entry by entry.
    {"pkg_config_libdir_of_several_entries",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         const std::string empty = p.dir + "/no-pc";
         fs::create_directories(empty);
         return std::make_pair(Given{{"PKG_CONFIG_LIBDIR=" + empty + "::" + p.pc_dir()}}, p.library());
     },
     "", "", "realpath"},
    // The packager's language: readelf's words are read in the C locale
    // (here a stand-in's, whose brackets another language changes), where
    // its answer stands in for the loader's.
    {"readelf_in_another_language",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         const std::string readelf = p.dir + "/readelf";
         const std::string real = shell_quoted(layout().readelf);
         write_script(readelf, "[ \"$LC_ALL\" = C ] && exec " + real + " \"$@\"\nout=$(" + real +
                                   " \"$@\") || exit\nprintf '%s\\n' \"$out\" | tr '[]' '<>'\n");
         Given setup{p.env(), no_emulator(p.dir), {"LC_ALL=C.UTF-8"}};
         setup.options.push_back("-DCMAKE_READELF=" + readelf);
         setup.env.emplace_back("LC_ALL=C.UTF-8");
         return std::make_pair(setup, p.library());
     }},
    // The build's own loader variables lead to another copy; a plain run's
    // loader, which the build asks, has none.
    {"LD_LIBRARY_PATH_in_the_builds_environment",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         p.copy_library(p.dir + "/other/libnspr4.so");
         return std::make_pair(Given{p.env(), {}, {"LD_LIBRARY_PATH=" + p.dir + "/other"}}, p.library());
     }},
    {"LD_PRELOAD_in_the_builds_environment",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         p.copy_library(p.dir + "/other/libnspr4.so");
         return std::make_pair(Given{p.env(), {}, {"LD_PRELOAD=" + p.dir + "/other/libnspr4.so"}}, p.library());
     }},
    // The copy named, preloaded (as /etc/ld.so.preload may), has no line of
    // its own in the loader's listing, and every call binds to it.
    {"preloaded",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(
             Given{p.env(), preloading_emulator(p.dir, p.library(), scratch() + "/build-" + name)}, p.library());
     }},
};

INSTANTIATE_TEST_SUITE_P(Prefixes, Build, testing::ValuesIn(kNamed), by_name<NamedCopy>);

// A re-run probes again, and the build then checks the new copy.
TEST(Build, ChecksAnotherNsprWhenReconfigured)
{
    Prefix first = with_copy(make_prefix("first"));
    Prefix second = with_copy(make_prefix("second", "-lnspr4"));  // found through the packager's -L
    Prefix empty = make_prefix("empty");
    const std::string build = scratch() + "/build-rerun";

    expect_checks(build, {first.env()}, first.library());
    expect_checks(build, {second.env(), {"-DCMAKE_EXE_LINKER_FLAGS=-L" + shell_quoted(second.libdir)}},
                  second.library());

    Result r = configure(build, empty.env(), {"-DCMAKE_EXE_LINKER_FLAGS="});
    EXPECT_TRUE(refused(r, "where the linker finds no libnspr4"));
    EXPECT_FALSE(fs::exists(checker_in(build)));
}

// Where the checker's output directory is: in the build tree, or on another
// filesystem (a CI artefact volume, say), where configure cannot move the
// checker aside by a rename.
struct Output {
    const char *name;
    bool other_filesystem;
};

void PrintTo(const Output &o, std::ostream *os) { *os << o.name; }

// A directory of the test's own on a tmpfs, /dev/shm, which is another
// filesystem than the build tree's, removed with it; or, where there is
// none that the checker can run from, "", and why_not says why.
struct OnAnotherFilesystem {
    std::string dir;
    std::string why_not;

    OnAnotherFilesystem()
    {
        struct stat here = {};
        struct stat shm = {};
        struct statvfs flags = {};
        if (stat(scratch().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || statvfs("/dev/shm", &flags) != 0)
            why_not = "there is no /dev/shm here";
        else if (here.st_dev == shm.st_dev)
            why_not = "/dev/shm is on the build tree's filesystem";
        else if ((flags.f_flag & ST_NOEXEC) != 0)
            why_not = "/dev/shm is mounted noexec: the checker cannot run there";
        else {
            std::string made = "/dev/shm/nspr-timefmt-check.XXXXXX";
            if (mkdtemp(made.data()))
                dir = made;
            else
                why_not = std::string("no directory can be made in /dev/shm: ") + std::strerror(errno);
        }
    }
    OnAnotherFilesystem(const OnAnotherFilesystem &) = delete;
    OnAnotherFilesystem &operator=(const OnAnotherFilesystem &) = delete;
    ~OnAnotherFilesystem()
    {
        std::error_code ignored;
        if (!dir.empty())
            fs::remove_all(dir, ignored);
    }
};

class OutputDirectory : public testing::TestWithParam<Output> {
protected:
    // The output directory for the build tree build, of this row.
    std::string output(const std::string &build)
    {
        if (!GetParam().other_filesystem)
            return build + "/out";
        elsewhere_ = std::make_unique<OnAnotherFilesystem>();
        return elsewhere_->dir;
    }
    // Why this row cannot run here, or "".
    std::string why_not() const { return elsewhere_ ? elsewhere_->why_not : ""; }

private:
    std::unique_ptr<OnAnotherFilesystem> elsewhere_;
};

// A refused re-configure leaves no checker, for any configuration built,
// wherever its output directory is; the next that succeeds builds again.
TEST_P(OutputDirectory, LeavesNoCheckerWhenAReconfigureIsRefused)
{
    const std::string name = std::string("refused_rerun_") + GetParam().name;
    Prefix p = with_copy(make_prefix(name));
    Prefix empty = make_prefix(name + "_empty");
    const std::string build = scratch() + "/build-" + name;
    const std::string out = output(build);
    if (out.empty())
        GTEST_SKIP() << why_not();
    Result r = configure(build, p.env(), {"-DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=" + out});
    ASSERT_TRUE(r.exited(0)) << r.err;
    std::vector<std::pair<std::string, fs::file_time_type>> linked;
    for (const char *config : {"Debug", "Release", "RelWithDebInfo", "MinSizeRel"}) {
        const std::string checker = checker_in(build, config);
        if (checker.empty())
            continue;
        r = build_config(build, {}, config);
        ASSERT_TRUE(r.exited(0)) << r.out << r.err;
        ASSERT_TRUE(fs::exists(checker)) << checker;
        linked.emplace_back(checker, fs::last_write_time(checker));
    }
    EXPECT_EQ(checker_in(build), out + kProgramPathEnd);

    r = configure(build, empty.env());
    EXPECT_FALSE(r.exited(0)) << r.out;
    for (const auto &[checker, time] : linked)
        EXPECT_FALSE(fs::exists(checker)) << checker;

    // Configured as before, the build need not link again.
    r = configure(build, p.env());
    ASSERT_TRUE(r.exited(0)) << r.err;
    for (const auto &[checker, time] : linked) {
        ASSERT_TRUE(fs::exists(checker)) << checker;
        EXPECT_EQ(fs::last_write_time(checker), time) << checker;
        EXPECT_EQ(fs::status(checker).permissions() & fs::perms::owner_exec, fs::perms::owner_exec) << checker;
    }
    expect_checks(build, {p.env()}, p.library());
}

// A re-configure that succeeds for another NSPR: the checker of the one
// named before is not put back, to be run or installed before a build.
TEST_P(OutputDirectory, PutsBackNoCheckerOfAnotherNspr)
{
    const std::string name = std::string("put_back_") + GetParam().name;
    Prefix first = with_copy(make_prefix(name + "_first"));
    Prefix second = with_copy(make_prefix(name + "_second"));
    const std::string build = scratch() + "/build-" + name;
    const std::string out = output(build);
    if (out.empty())
        GTEST_SKIP() << why_not();
    const std::string output_option = "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=" + out;
    ASSERT_TRUE(configured_and_built(build, first.env(), {output_option}));
    const std::string program = checker_in(build);
    ASSERT_TRUE(fs::exists(program)) << program;
    Result r = configure(build, second.env());
    ASSERT_TRUE(r.exited(0)) << r.err;
    EXPECT_FALSE(fs::exists(program));
    r = cmake({"--install", build, "--config", kConfig, "--prefix", second.dir + "/prefix"});
    EXPECT_TRUE(refused(r, "the last configure removed it, or no build has made it yet. Run cmake --build " + build));
    expect_built(build, second.library());
}

INSTANTIATE_TEST_SUITE_P(Build, OutputDirectory,
                         testing::Values(Output{"in_the_build_tree", false}, Output{"on_another_filesystem", true}),
                         by_name<Output>);

// Where nothing can move the checker aside (here a directory where it
// would go, which neither a rename nor mv replaces, as root too), a refused
// re-configure still leaves no checker.
TEST(Build, LeavesNoCheckerWhereNoMoveCanSetItAside)
{
    Prefix p = with_copy(make_prefix("not_set_aside"));
    const std::string build = scratch() + "/build-not_set_aside";
    ASSERT_TRUE(configured_and_built(build, p.env()));
    const std::string program = checker_in(build);
    ASSERT_TRUE(fs::exists(program)) << program;
    fs::create_directories(build + "/nspr4-checker/" + kConfig + ".aside/in the way");
    Result r = configure(build, p.env(), {"-DNSPR_ROOT=" + p.dir + "/nonexistent"});
    EXPECT_TRUE(refused(r, "NSPR_ROOT"));
    EXPECT_FALSE(fs::exists(program));
}

// A configure from scratch: --fresh, or the cache and CMakeFiles/ removed by
// hand, as CMake advises after a change of generator.
struct FromScratch {
    const char *name;
    std::vector<std::string> options;
    bool by_hand;
};

void PrintTo(const FromScratch &f, std::ostream *os) { *os << f.name; }

class Fresh : public testing::TestWithParam<FromScratch> {};

// Refused, it leaves no checker to run or to install; the next that
// succeeds builds again.
TEST_P(Fresh, LeavesNoCheckerWhenRefused)
{
    const FromScratch &f = GetParam();
    Prefix p = with_copy(make_prefix(f.name));
    const std::string build = scratch() + "/build-" + f.name;
    ASSERT_TRUE(configured_and_built(build, p.env()));
    const std::string program = checker_in(build);
    ASSERT_TRUE(fs::exists(program)) << program;
    auto from_scratch = [&] {
        if (f.by_hand) {
            fs::remove(build + "/CMakeCache.txt");
            fs::remove_all(build + "/CMakeFiles");
        }
    };

    from_scratch();
    std::vector<std::string> options = f.options;
    options.push_back("-DNSPR_ROOT=" + p.dir + "/nonexistent");
    Result r = configure(build, p.env(), options);
    EXPECT_TRUE(refused(r, "NSPR_ROOT"));
    EXPECT_FALSE(fs::exists(program));
    const std::string prefix = p.dir + "/prefix";
    r = cmake({"--install", build, "--config", kConfig, "--prefix", prefix});
    EXPECT_FALSE(r.exited(0)) << r.out;
    EXPECT_FALSE(fs::exists(prefix + "/bin" + kProgramPathEnd));

    from_scratch();
    expect_checks(build, {p.env(), f.options}, p.library());
}

INSTANTIATE_TEST_SUITE_P(Build, Fresh,
                         testing::Values(FromScratch{"fresh", {"--fresh"}, false},
                                         FromScratch{"cache_removed_by_hand", {}, true}),
                         by_name<FromScratch>);

// Whether the build tool of this generator runs here.
bool runs_here(const std::string &generator)
{
    const std::string tool = generator.rfind("Ninja", 0) == 0 ? "ninja" : "make";
    return run_tool({tool, "--version"}).exited(0);
}

class KilledBuild : public testing::TestWithParam<const char *> {};

// A name for a test or a directory, from one that may hold blanks and dashes.
std::string identifier(std::string text)
{
    for (char &ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return text;
}

// After lines that set test_pid and readelf, a readelf whose first reading
// of the checker (or of its private file: see kLinked) kills the build and
// all it started on the way to it, each process from this one up to
// test_pid's child.
const char kKillTheBuild[] = R"(case "$*" in *nspr-timefmt-check)
  if [ ! -e "$0.killed" ]; then
    : >"$0.killed"
    pid=$$ pids=
    while [ "$pid" != "$test_pid" ]; do
      [ "$pid" -gt 1 ] || exit 1
      pids="$pid $pids"
      pid=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$pid/status")
    done
    kill -KILL $pids
  fi ;;
esac
exec "$readelf" "$@"
)";

// Killed (SIGKILL: a CI timeout, the out-of-memory killer) at the moment the
// loader is asked about the checker: there is no checker at its path, and
// the next build asks again, here refusing a run path to another copy.
TEST_P(KilledBuild, LeavesNoCheckerThatWasNotChecked)
{
    const std::string generator = GetParam();
    if (!runs_here(generator))
        GTEST_SKIP() << "no build tool for " << generator << " here (apt-get install ninja-build)";
    const std::string name = "killed_" + identifier(generator);
    Given setup = run_path_to_another_copy(name);
    const std::string readelf = scratch() + "/" + name + "/readelf";
    write_script(readelf, "test_pid=" + std::to_string(getpid()) + "\nreadelf=" + shell_quoted(layout().readelf) +
                              "\n" + kKillTheBuild);
    setup.options.push_back("-DCMAKE_READELF=" + readelf);
    const std::string build = scratch() + "/build-" + name;
    Result r = configure(build, setup.env, setup.options, layout().source_dir, generator);
    ASSERT_TRUE(r.exited(0)) << r.err;
    const std::string program = checker_in(build);
    ASSERT_NE(program, "");

    r = build_config(build);
    ASSERT_TRUE(r.signalled(SIGKILL)) << "the build " << how_it_ended(r.status) << ":\n" << r.out << r.err;
    EXPECT_FALSE(fs::exists(program));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("build " + std::to_string(attempt) + " after the killed one");
        r = build_config(build);
        EXPECT_TRUE(refused(r, name + "/other first"));
        EXPECT_FALSE(fs::exists(program));
    }
}

INSTANTIATE_TEST_SUITE_P(Generators, KilledBuild, testing::Values("Unix Makefiles", "Ninja", "Ninja Multi-Config"),
                         [](const testing::TestParamInfo<const char *> &i) { return identifier(i.param); });

// An upgrade replaces the library: the next build configures again, which
// here refuses the new one, whose SONAME names another file.
TEST(Build, ConfiguresAgainWhenTheLibraryIsReplaced)
{
    Prefix p = with_copy(make_prefix("replaced"));
    const std::string build = scratch() + "/build-replaced";
    ASSERT_TRUE(configured_and_built(build, p.env(), {}, p.env()));
    const std::string program = checker_in(build);
    ASSERT_TRUE(fs::exists(program)) << program;
    fs::remove(p.library());
    fs::copy_file(layout().renamed_nspr, p.library());
    Result r = build_config(build, p.env());
    EXPECT_TRUE(refused(r, "which names no such file in"));
    EXPECT_FALSE(fs::exists(program));
}

// A symlink on the way to the library, re-pointed at another copy: the
// next build configures again, and checks that one, although that copy is
// older than the build, as a package's files are.
struct Repointed {
    const char *name;
    void (*make)(const Prefix &p);  // the symlink, and both copies
    std::string link;               // the symlink, below the prefix
    std::string second;             // what it is re-pointed at
};

void PrintTo(const Repointed &r, std::ostream *os) { *os << r.name; }

class RepointedSymlink : public testing::TestWithParam<Repointed> {};

TEST_P(RepointedSymlink, ConfiguresAgain)
{
    const Repointed &s = GetParam();
    Prefix p = make_prefix(s.name);
    s.make(p);
    for (const auto &entry : fs::recursive_directory_iterator(p.dir))
        if (!entry.is_symlink() && entry.is_regular_file())
            fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) - std::chrono::hours(24 * 365));
    const std::string build = scratch() + "/build-" + s.name;
    ASSERT_TRUE(configured_and_built(build, p.env()));
    const std::string link = p.dir + "/" + s.link;
    fs::remove(link);
    fs::create_symlink(s.second, link);
    const std::string now = fs::canonical(p.library()).string();
    Result r = build_config(build);
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    EXPECT_NE(r.out.find("libnspr4 to check: " + now + "\n"), std::string::npos) << r.out;
    std::string loaded = loaded_library(checker_in(build), scratch(), "libnspr4.so", {"LD_LIBRARY_PATH="});
    EXPECT_TRUE(fs::equivalent(loaded, now)) << loaded;
}

INSTANTIATE_TEST_SUITE_P(Build, RepointedSymlink,
                         testing::Values(Repointed{"repointed_library",
                                                   [](const Prefix &p) {
                                                       p.copy_library(p.libdir + "/libnspr4.so.a");
                                                       p.copy_library(p.libdir + "/libnspr4.so.b");
                                                       fs::create_symlink("libnspr4.so.a", p.library());
                                                   },
                                                   "lib/libnspr4.so", "libnspr4.so.b"},
                                         // The second symlink on the way: a store's current version.
                                         Repointed{"repointed_store_version",
                                                   [](const Prefix &p) {
                                                       p.copy_library(p.dir + "/store/4.35/libnspr4.so");
                                                       p.copy_library(p.dir + "/store/4.36/libnspr4.so");
                                                       fs::create_symlink("4.35", p.dir + "/store/current");
                                                       fs::create_symlink("../store/current/libnspr4.so", p.library());
                                                   },
                                                   "store/current", "4.36"},
                                         // nspr.pc too is found through it.
                                         Repointed{"repointed_libdir",
                                                   [](const Prefix &p) {
                                                       p.copy_library(p.library());
                                                       fs::rename(p.libdir, p.dir + "/lib-a");
                                                       fs::copy(p.dir + "/lib-a", p.dir + "/lib-b",
                                                                fs::copy_options::recursive);
                                                       fs::create_symlink("lib-a", p.libdir);
                                                   },
                                                   "lib", "lib-b"}),
                         by_name<Repointed>);

// nspr.pc edited to name another copy: the next build configures again,
// and checks that one.
TEST(Build, ConfiguresAgainWhenNsprPcIsEdited)
{
    Prefix first = with_copy(make_prefix("edited"));
    Prefix second = with_copy(make_prefix("edited_to"));
    const std::string build = scratch() + "/build-edited";
    expect_checks(build, {first.env()}, first.library());
    fs::copy_file(second.pc_dir() + "/nspr.pc", first.pc_dir() + "/nspr.pc", fs::copy_options::overwrite_existing);
    expect_built(build, second.library(), first.env());
}

// The configure that the build starts after an upgrade replaced the library
// has no longer the caller's PKG_CONFIG_LIBDIR: it checks the NSPR named
// before, not the system's.
TEST(Build, ConfiguresAgainForTheNsprNamedBefore)
{
    Prefix p = with_copy(make_prefix("named_before"));
    const std::string build = scratch() + "/build-named_before";
    ASSERT_TRUE(configured_and_built(build, p.env()));
    fs::remove(p.library());
    p.copy_library(p.library());
    Result r = build_config(build);
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    EXPECT_NE(r.out.find("libnspr4 to check: " + fs::canonical(p.library()).string() + "\n"), std::string::npos)
        << r.out;
    std::string loaded = loaded_library(checker_in(build), scratch(), "libnspr4.so", {"LD_LIBRARY_PATH="});
    EXPECT_TRUE(fs::equivalent(loaded, p.library())) << loaded;
}

// The configure that the build starts, after an upgrade replaced the
// library, checks the copy the configure before named, whatever the
// building shell holds, from wherever it runs.
class Reconfigure : public testing::TestWithParam<NamedCopy> {};

TEST_P(Reconfigure, ChecksTheCopyNamedBefore)
{
    const NamedCopy &n = GetParam();
    auto [setup, copy] = n.make(n.name);
    if (const std::string why = sysroot_not_carried(setup.env); !why.empty())
        GTEST_SKIP() << why;
    const std::string build = scratch() + "/build-" + n.name;
    ASSERT_TRUE(configured_and_built(build, setup.env, setup.options, setup.build_env));
    fs::remove(copy);
    fs::copy_file(layout().nspr4, copy);
    expect_built(build, copy, setup.build_env);
}

// A path relative to the directory the tests run in, where configure runs
// too; the build's configure runs in the build directory.
std::string relative_here(const std::string &path) { return fs::relative(path, fs::current_path()).string(); }

const NamedCopy kNamedBefore[] = {
    {"relative_PKG_CONFIG_PATH",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(Given{{"PKG_CONFIG_PATH=" + relative_here(p.pc_dir())}}, p.library());
     }},
    {"relative_CMAKE_PREFIX_PATH",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(Given{{}, {"-DCMAKE_PREFIX_PATH=" + relative_here(p.dir)}}, p.library());
     }},
    {"relative_CMAKE_PREFIX_PATH_in_the_environment",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         return std::make_pair(Given{{"CMAKE_PREFIX_PATH=" + relative_here(p.dir)}}, p.library());
     }},
    // Set for other packages, a profile's, say, ahead of the one named.
    {"PKG_CONFIG_PATH_of_the_building_shell",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         Prefix other = with_copy(make_prefix(name + "_other"));
         return std::make_pair(Given{p.env(), {}, {"PKG_CONFIG_PATH=" + other.pc_dir()}}, p.library());
     }},
    // Named through a symlink, and kept as the kernel resolves it.
    {"PKG_CONFIG_PATH_through_a_symlink",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name + "/prefix"));
         fs::create_directory_symlink(p.dir, scratch() + "/" + name + "/link");
         return std::make_pair(Given{{"PKG_CONFIG_PATH=" + scratch() + "/" + name + "/link/lib/pkgconfig"}},
                               p.library());
     }},
    {"staged_under_a_sysroot_the_building_shell_lacks", staged_under_its_sysroot},
};

INSTANTIATE_TEST_SUITE_P(Prefixes, Reconfigure, testing::ValuesIn(kNamedBefore), by_name<NamedCopy>);

// Where the nspr.pc named before is gone, the build's configure fails,
// and the build with it, rather than take the machine's.
TEST(Reconfigure, FailsTheBuildWhereTheNsprPcNamedBeforeIsGone)
{
    Prefix p = with_copy(make_prefix("gone"));
    const std::string build = scratch() + "/build-gone";
    ASSERT_TRUE(configured_and_built(build, {"PKG_CONFIG_PATH=" + p.pc_dir()}));
    fs::remove(p.pc_dir() + "/nspr.pc");
    Result r = build_config(build);
    EXPECT_TRUE(refused(r, "which the configure before read for the NSPR it named"));
    EXPECT_FALSE(fs::exists(checker_in(build)));
}

// A configure the user runs forgets a place kept before where told to
// (-U), and takes the one it is given.
TEST(Reconfigure, ForgetsAPlaceKeptBeforeWhereUnset)
{
    Prefix first = with_copy(make_prefix("unset_first"));
    Prefix second = with_copy(make_prefix("unset_second"));
    const std::string build = scratch() + "/build-unset";
    expect_checks(build, {{"PKG_CONFIG_PATH=" + first.pc_dir()}}, first.library());
    expect_checks(build, {second.env(), {"-UNSPR_ENV_PKG_CONFIG_PATH"}}, second.library());
}

// A configure the user runs without the place it named before keeps that
// one, and says so.
TEST(Reconfigure, SaysItKeepsThePlaceNamedBefore)
{
    Prefix p = with_copy(make_prefix("kept"));
    const std::string build = scratch() + "/build-kept";
    expect_checks(build, {{"PKG_CONFIG_PATH=" + p.pc_dir()}}, p.library());
    Result r = configure(build, {});
    ASSERT_TRUE(r.exited(0)) << r.err;
    EXPECT_NE(
        r.out.find("PKG_CONFIG_PATH as the configure before had it: " + fs::canonical(p.pc_dir()).string() + "\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("libnspr4 to check: " + fs::canonical(p.library()).string() + "\n"), std::string::npos)
        << r.out;
}

// The configure that the build starts leaves out a place of the building
// shell's where the configure before had none, and says so.
TEST(Reconfigure, SaysItLeavesOutAPlaceOfTheBuildingShell)
{
    Prefix p = with_copy(make_prefix("left_out"));
    Prefix other = with_copy(make_prefix("left_out_other"));
    const std::string build = scratch() + "/build-left_out";
    ASSERT_TRUE(configured_and_built(build, p.env()));
    fs::remove(p.library());
    p.copy_library(p.library());
    Result r = build_config(build, {"PKG_CONFIG_PATH=" + other.pc_dir()});
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    EXPECT_NE(r.out.find("PKG_CONFIG_PATH of the building shell left out, as the configure before had none: " +
                         other.pc_dir() + "\n"),
              std::string::npos)
        << r.out;
}

// A configure the user runs with another place names that one, for the
// configure the build starts after it too.
TEST(Reconfigure, ChecksTheCopyNamedAtTheLastConfigureTheUserRan)
{
    Prefix first = with_copy(make_prefix("named_first"));
    Prefix last = with_copy(make_prefix("named_last"));
    const std::string build = scratch() + "/build-named_last";
    expect_checks(build, {{"PKG_CONFIG_PATH=" + first.pc_dir()}}, first.library());
    expect_checks(build, {{"PKG_CONFIG_PATH=" + last.pc_dir()}}, last.library());
    fs::remove(last.library());
    last.copy_library(last.library());
    expect_built(build, last.library());
}

// The project within another, which links in its own build directory.
TEST(Build, ChecksTheCopyItNamesAsASubproject)
{
    Prefix copy = with_copy(make_prefix("subproject"));
    const std::string parent = copy.dir + "/parent";
    fs::create_directories(parent);
    write_file(parent + "/CMakeLists.txt", std::string("cmake_minimum_required(VERSION 3.21)\n"
                                                       "project(parent CXX)\n"
                                                       "add_subdirectory([==[") +
                                               layout().source_dir + "]==] checker)\n");
    Result r = configure(parent + "/build", copy.env(), {}, parent);
    ASSERT_TRUE(r.exited(0)) << r.err;
    r = build_config(parent + "/build");
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    std::string loaded =
        loaded_library(checker_in(parent + "/build/checker"), parent, "libnspr4.so", {"LD_LIBRARY_PATH="});
    EXPECT_TRUE(fs::equivalent(loaded, copy.library())) << loaded;
}

// readelf's answer passes over a run-path entry that holds no copy.
TEST(Build, ChecksByReadelfPastARunPathEntryWithoutACopy)
{
    Prefix p = with_copy(make_prefix("past_an_entry"));
    fs::create_directories(p.dir + "/none");
    Given setup{p.env(), no_emulator(p.dir)};
    setup.env.push_back("LDFLAGS=-Wl,-rpath," + shell_quoted(p.dir + "/none"));
    const std::string build = scratch() + "/build-past_an_entry";
    Result r = configure(build, setup.env, setup.options);
    ASSERT_TRUE(r.exited(0)) << r.err;
    r = build_config(build);
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    // And says what it could not check.
    EXPECT_NE(unfolded(r.out).find("libnspr4 checked by readelf alone: the run path leads to " +
                                   fs::canonical(p.library()).string() +
                                   "; where each call binds, only the target's loader can tell"),
              std::string::npos)
        << r.out;
}

// A packager's linker launcher runs the link, which the check still
// follows.
TEST(Build, RunsThePackagersLinkerLauncher)
{
    Prefix p = with_copy(make_prefix("linker_launcher"));
    const std::string launcher = p.dir + "/launcher";
    write_script(launcher, ": >\"$0.ran\"\nexec \"$@\"\n");
    const std::string build = scratch() + "/build-linker_launcher";
    expect_checks(build, {p.env(), {"-DCMAKE_CXX_LINKER_LAUNCHER=" + launcher}}, p.library());
    EXPECT_TRUE(fs::exists(launcher + ".ran"));
}

// As a compiler that makes no PIE by default builds it: a PIE still.
TEST(Build, IsAPieWhereTheCompilerMakesNoneByDefault)
{
    Prefix p = with_copy(make_prefix("no_default_pie"));
    const std::string build = scratch() + "/build-no_default_pie";
    ASSERT_TRUE(configured_and_built(
        build, p.env(),
        {std::string("-DCMAKE_CXX_FLAGS=") + layout().cxx_flags + " -fno-pie", "-DCMAKE_EXE_LINKER_FLAGS=-no-pie"}));
    const std::string header = tool_output({layout().readelf, "-h", checker_in(build)});
    EXPECT_NE(header.find("DYN ("), std::string::npos) << header;
}

// A re-configure keeps the checker where the last build put it only if it
// succeeds.
TEST(Build, KeepsTheCheckerInItsOutputDirectoryOnlyThroughAReconfigureThatSucceeds)
{
    Prefix copy = with_copy(make_prefix("output_directory"));
    Prefix empty = make_prefix("output_directory_empty");
    const std::string build = scratch() + "/build-output_directory";
    const std::string output = "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=" + copy.dir + "/bin";
    ASSERT_TRUE(configured_and_built(build, copy.env(), {output}));
    const std::string program = checker_in(build);
    EXPECT_EQ(program.rfind(copy.dir + "/bin/", 0), 0u) << program;
    Result r = configure(build, copy.env(), {output});
    ASSERT_TRUE(r.exited(0)) << r.err;
    EXPECT_TRUE(fs::exists(program));
    r = configure(build, empty.env(), {output});
    EXPECT_FALSE(r.exited(0)) << r.out;
    EXPECT_FALSE(fs::exists(program));
}

// The manual page's check of page, with the groff configure found.
Result man_page_check(const std::string &page, const std::vector<std::string> &env = {})
{
    return cmake(
        {"-DGROFF=" + layout().groff, "-DMAN_PAGE=" + page, "-P", layout().source_dir + "/tests/man_page.cmake"}, env);
}

// The manual page's check holds when the suite runs with the loader's
// debugging output on, which groff would print too.
TEST(ManPageCheck, HoldsUnderTheLoadersDebuggingOutput)
{
    Result r = man_page_check(layout().man_page, {"LD_DEBUG=libs"});
    EXPECT_TRUE(r.exited(0)) << r.err;
}

// It runs that groff, not whichever PATH names first.
TEST(ManPageCheck, RunsTheGroffConfigureFound)
{
    const std::string dir = scratch() + "/other-groff";
    write_script(dir + "/groff", "echo another groff >&2\nexit 1\n");
    Result r = man_page_check(layout().man_page, {"PATH=" + dir});
    EXPECT_TRUE(r.exited(0)) << r.err;
}

// Where an exported shell function, as a cluster's module command is,
// holds a '[' and a ';': the loader's variables after it are cleared too.
TEST(ManPageCheck, HoldsUnderTheLoadersDebuggingOutputBesideAnExportedShellFunction)
{
    Result r =
        man_page_check(layout().man_page,
                       {"BASH_FUNC_module%%=() {  local _mlre;\n if [ \"$1\" = load ]; then\n eval \"$(modulecmd bash "
                        "\"$@\")\";\n fi\n}",
                        "LD_DEBUG=libs"});
    EXPECT_TRUE(r.exited(0)) << r.err;
}

// And fails on a page that draws a warning, of a kind groff gives only
// when asked for all.
TEST(ManPageCheck, FailsOnAPageWithAWarning)
{
    const std::string page = scratch() + "/warned.1";
    write_file(page, ".TH X 1\n.SH NAME\nx \\- y\n.UNDEFINED\n");
    Result r = man_page_check(page);
    EXPECT_FALSE(r.exited(0)) << r.out;
    EXPECT_NE(r.err.find("UNDEFINED"), std::string::npos) << r.err;
}

// The installed tests' files, one for each test that the suite lists, its
// parameters' comments and all, and no other; each runs the suite installed
// at the prefix given at install time for that test alone, its path quoted
// for the shell and escaped as a key file's value; and test-layout, which
// leads the suite from its own directory to the checker and its page.
TEST(InstalledTestFiles, OneForEachTestTheSuiteLists)
{
    const std::string suite = scratch() + "/listing-suite";
    write_script(suite, "printf '%s\\n' 'Plain.' '  Test' 'Rows/Table.' '  Case/0  # GetParam() = it'\\''s' "
                        "'  Case/1  # GetParam() = Other.'\n");
    const std::string work = scratch() + "/test-files";
    fs::create_directories(work);
    Result r = cmake({"-DEMULATOR=", "-DSUITE=" + suite, "-DOUT=" + work + "/names", "-P",
                      layout().source_dir + "/tests/test-names.cmake"});
    ASSERT_TRUE(r.exited(0)) << r.err;
    // One the suite no longer lists, from an earlier build.
    fs::create_directories(work + "/files/tests");
    write_file(work + "/files/tests/Gone.Test.test", "");
    const std::string prefix = "/opt/it's here";
    const std::string stage = scratch() + "/test-files-stage";
    r = cmake({"-DNAMES=" + work + "/names", "-DWORK=" + work, "-DTESTS_DIR=libexec/tests", "-DDATADIR=share",
               "-DBINDIR=bin", "-DMANDIR=share/man", "-DCMAKE_INSTALL_PREFIX=" + prefix, "-P",
               layout().source_dir + "/tests/test-files.cmake"},
              {"DESTDIR=" + stage});
    ASSERT_TRUE(r.exited(0)) << r.err;
    const std::string data = stage + prefix + "/share/installed-tests/nspr-timefmt-check";
    std::vector<std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(data))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), data).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Plain.Test.test", "Rows/Table.Case/0.test", "Rows/Table.Case/1.test"}));
    EXPECT_EQ(contents(data + "/Rows/Table.Case/1.test"),
              "[Test]\nType=session\nExec='/opt/it'\\\\''s here/libexec/tests/check_test' "
              "--gtest_filter=Rows/Table.Case/1 --from-test-file\n");
    const std::string paths = contents(stage + prefix + "/libexec/tests/test-layout");
    EXPECT_NE(
        paths.find("\nprogram=../../bin/nspr-timefmt-check\nman_page=../../share/man/man1/nspr-timefmt-check.1\n"),
        std::string::npos)
        << paths;
    EXPECT_NE(paths.find("\ntest_files_dir=../../share/installed-tests/nspr-timefmt-check\n"), std::string::npos)
        << paths;
}

// --- install ------------------------------------------------------------------------

struct Installed {
    const char *name;
    bool staged;                 // under DESTDIR
    bool absolute_bindir;        // CMAKE_INSTALL_BINDIR absolute, not bin
    std::string rpath;           // CMAKE_INSTALL_RPATH; "long" for one longer than the build tree's
    bool use_link_path = false;  // CMAKE_INSTALL_RPATH_USE_LINK_PATH, which Spack passes
    const char *joined{};        // the run path that rpath, a list, makes
};

void PrintTo(const Installed &i, std::ostream *os) { *os << i.name; }

class Install : public testing::TestWithParam<Installed> {};

// The run path is what CMAKE_INSTALL_RPATH says: none by default, wherever
// the binary directory is; the build tree's has room for it.
TEST_P(Install, GivesTheRunPathCmakeInstallRpathSays)
{
    const Installed &i = GetParam();
    Prefix copy = with_copy(make_prefix(i.name));
    const std::string build = scratch() + "/build-" + i.name;
    const std::string bindir = i.absolute_bindir ? copy.dir + "/absolute bin" : "bin";
    const std::string rpath = i.rpath == "long" ? copy.dir + "/a run path longer than the build tree's/lib" : i.rpath;
    const std::string prefix = copy.dir + "/prefix";
    std::string installed = i.absolute_bindir ? bindir : prefix + "/bin";
    std::vector<std::string> env;
    if (i.staged) {
        env.push_back("DESTDIR=" + copy.dir + "/stage");
        installed = copy.dir + "/stage" + installed;
    }
    ASSERT_TRUE(
        configured_and_built(build, copy.env(),
                             {"-DCMAKE_INSTALL_BINDIR=" + bindir, "-DCMAKE_INSTALL_RPATH=" + rpath,
                              std::string("-DCMAKE_INSTALL_RPATH_USE_LINK_PATH=") + (i.use_link_path ? "ON" : "OFF")}));
    // No empty entry, which would stand for the current directory.
    std::vector<std::string> entries = run_path_entries(checker_in(build));
    EXPECT_FALSE(entries.empty());
    for (const std::string &entry : entries)
        EXPECT_EQ(entry, fs::canonical(copy.libdir).string());
    Result r = cmake({"--install", build, "--config", kConfig, "--prefix", prefix}, env);
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    // And, as CMake defines CMAKE_INSTALL_RPATH_USE_LINK_PATH, the library's
    // directory after it.
    std::string expected = i.joined ? i.joined : rpath;
    if (i.use_link_path)
        expected += (expected.empty() ? "" : ":") + fs::canonical(copy.libdir).string();
    EXPECT_EQ(dynamic_values(installed + kProgramPathEnd, "RUNPATH|RPATH"),
              expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
}

INSTANTIATE_TEST_SUITE_P(Prefixes, Install,
                         testing::Values(Installed{"staged_absolute_bindir", true, true, ""},
                                         Installed{"absolute_bindir", false, true, ""},
                                         Installed{"relative_bindir", false, false, ""},
                                         Installed{"staged_relative_bindir", true, false, ""},
                                         Installed{"long_run_path", false, false, "long"},
                                         Installed{"short_run_path", false, false, "/opt/x"},
                                         Installed{"use_link_path", false, false, "", true},
                                         Installed{"use_link_path_after_run_path", true, false, "/opt/x", true}),
                         by_name<Installed>);

// A list, whose empty entries would stand for the current directory.
INSTANTIATE_TEST_SUITE_P(Lists, Install,
                         testing::Values(Installed{"run_path_list", false, false, "/opt/x;/opt/y", false,
                                                   "/opt/x:/opt/y"},
                                         Installed{"run_path_list_with_empty_entries", false, false, ";/opt/x;;/opt/y;",
                                                   false, "/opt/x:/opt/y"}),
                         by_name<Installed>);

TEST(Install, InstallsTheManualPage)
{
    Prefix copy = with_copy(make_prefix("manual"));
    const std::string build = scratch() + "/build-manual";
    ASSERT_TRUE(configured_and_built(build, copy.env()));
    Result r = cmake({"--install", build, "--config", kConfig, "--prefix", copy.dir + "/prefix"});
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    EXPECT_EQ(contents(copy.dir + "/prefix/share/man/man1/nspr-timefmt-check.1"),
              contents(build + "/nspr-timefmt-check.1"));
}

// The first word of a key file's Exec value, as the runner reads it: its
// backslashes unescaped, then split as a shell would, quotes and all.
std::string first_word(const std::string &value)
{
    std::string line;
    for (size_t i = 0; i < value.size(); ++i)
        line += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
    std::string word;
    for (size_t i = 0; i < line.size() && line[i] != ' ' && line[i] != '\n'; ++i) {
        if (line[i] == '\'') {
            const size_t end = line.find('\'', i + 1);
            word += line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            if (end == std::string::npos)
                break;
            i = end;
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else {
            word += line[i];
        }
    }
    return word;
}

// Where install puts the installed tests: under the prefix given to it,
// or, configured for the root prefix, in usr/ (as GNUInstallDirs has it)
// of the stage DESTDIR names.
struct TestsInstalled {
    const char *name;
    bool root;
};

void PrintTo(const TestsInstalled &t, std::ostream *os) { *os << t.name; }

class InstalledTests : public testing::TestWithParam<TestsInstalled> {};

// A package build with nocheck turns the tests off (configure() does too),
// and must still ship the same installed tests, whole, which know the run
// path that the installed checker is given, and where it and the suite are.
TEST_P(InstalledTests, InstallWholeWithoutBuildTesting)
{
    const TestsInstalled &t = GetParam();
    Prefix copy = with_copy(make_prefix(std::string("installed_tests_") + t.name));
    const std::string build = scratch() + "/build-installed_tests_" + t.name;
    const std::string stage = copy.dir + "/stage";
    const std::string prefix = t.root ? "/" : copy.dir + "/prefix";
    const std::string root = t.root ? stage : "";  // where the prefix's files are here
    // The GoogleTest that this build found, a sysroot's in a cross build.
    std::vector<std::string> options = {"-DINSTALL_TESTS=ON", std::string("-DGTest_DIR=") + layout().gtest_dir,
                                        "-DCMAKE_INSTALL_RPATH=/opt/x"};
    std::vector<std::string> install = {"--install", build, "--config", kConfig};
    if (t.root) {
        options.push_back("-DCMAKE_INSTALL_PREFIX=/");
    } else {
        install.emplace_back("--prefix");
        install.push_back(prefix);
    }
    ASSERT_TRUE(configured_and_built(build, copy.env(), options));
    Result r = cmake(install, t.root ? std::vector<std::string>{"DESTDIR=" + stage} : std::vector<std::string>{});
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    const std::string installed = t.root ? stage + "/usr" : prefix;
    const std::string tests = installed + "/libexec/installed-tests/nspr-timefmt-check";
    const std::string paths = contents(tests + "/test-layout");
    EXPECT_NE(paths.find("\ninstall_rpath=/opt/x\n"), std::string::npos) << paths;
    const std::string test_file =
        installed +
        "/share/installed-tests/nspr-timefmt-check/Calls.OneClockReadOneExplosionThreeFormattingsOfTheSameRecord.test";
    for (const std::string &file : {tests + "/check_test", tests + "/test-layout", test_file})
        EXPECT_TRUE(fs::exists(file)) << file;
    // The suite's test-layout leads to the installed checker; the .test
    // file runs the installed suite.
    const std::string key = "\nprogram=";
    const size_t at = paths.find(key);
    ASSERT_NE(at, std::string::npos) << paths;
    const std::string program = paths.substr(at + key.size(), paths.find('\n', at + 1) - at - key.size());
    EXPECT_TRUE(fs::equivalent(tests + "/" + program, installed + "/bin" + kProgramPathEnd)) << program;
    const std::string exec = contents(test_file);
    const size_t start = exec.find("Exec=");
    ASSERT_NE(start, std::string::npos) << exec;
    EXPECT_TRUE(fs::equivalent(root + first_word(exec.substr(start + 5)), tests + "/check_test")) << exec;
}

INSTANTIATE_TEST_SUITE_P(Install, InstalledTests,
                         testing::Values(TestsInstalled{"prefix", false}, TestsInstalled{"root_prefix", true}),
                         by_name<TestsInstalled>);

// Whether the target's loader searches dir when the run path has no copy.
bool searched_by_default(const std::string &dir)
{
    std::istringstream help(loader_help());
    for (std::string line; std::getline(help, line);)
        if (line == "  " + dir + " (system search path)")
            return true;
    return false;
}

// As CMake defines CMAKE_INSTALL_RPATH_USE_LINK_PATH: a directory that is
// searched anyway, such as the system's, stays out of the run path.
TEST(Install, AddsNoSystemDirectoryToTheRunPath)
{
    if (!searched_by_default(layout().nspr4_dir))
        GTEST_SKIP() << "the loader does not search " << layout().nspr4_dir << " by default";
    Prefix system = make_prefix("system", "-L" + escaped(layout().nspr4_dir) + " -lnspr4");
    const std::string build = scratch() + "/build-system";
    ASSERT_TRUE(configured_and_built(build, system.env(), {"-DCMAKE_INSTALL_RPATH_USE_LINK_PATH=ON"}));
    Result r = cmake({"--install", build, "--config", kConfig, "--prefix", system.dir + "/prefix"});
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    EXPECT_EQ(dynamic_values(system.dir + "/prefix/bin" + kProgramPathEnd, "RUNPATH|RPATH"),
              std::vector<std::string>{});
}

// Install asks readelf how much room the checker has, and says where it
// cannot tell.
TEST(Install, SaysWhereReadelfCannotReadTheChecker)
{
    const std::string marker = scratch() + "/unreadable/installing";
    Given setup = readelf_failing_on("unreadable", kLinked, "test -e " + shell_quoted(marker));
    const std::string build = scratch() + "/build-unreadable";
    ASSERT_TRUE(configured_and_built(build, setup.env, setup.options));
    write_file(marker, "");
    const std::string prefix = scratch() + "/unreadable/prefix";
    Result r = cmake({"--install", build, "--config", kConfig, "--prefix", prefix});
    EXPECT_TRUE(refused(r, "cannot read the dynamic section of " + checker_in(build)));
    EXPECT_FALSE(fs::exists(prefix + "/bin" + kProgramPathEnd));
}

// A re-configure that asks for a longer run path: install, before a build,
// says to build first, and installs no checker with the build tree's run
// path; the build relinks the checker, which then has room for it.
TEST(Install, GivesALongerRunPathAfterAReconfigure)
{
    Prefix copy = with_copy(make_prefix("longer"));
    const std::string build = scratch() + "/build-longer";
    const std::string prefix = copy.dir + "/prefix";
    const std::string rpath = copy.dir + "/a run path longer than the build tree's/lib";
    ASSERT_TRUE(configured_and_built(build, copy.env(), {"-DCMAKE_INSTALL_RPATH="}));
    Result r = configure(build, copy.env(), {"-DCMAKE_INSTALL_RPATH=" + rpath});
    ASSERT_TRUE(r.exited(0)) << r.err;
    const std::vector<std::string> install = {"--install", build, "--config", kConfig, "--prefix", prefix};
    r = cmake(install);
    EXPECT_TRUE(refused(r, "Run cmake --build " + build + " --config " + kConfig + " first"));
    EXPECT_FALSE(fs::exists(prefix + "/bin" + kProgramPathEnd));
    r = build_config(build);
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    r = cmake(install);
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    EXPECT_EQ(dynamic_values(prefix + "/bin" + kProgramPathEnd, "RUNPATH|RPATH"), std::vector<std::string>{rpath});
}

}  // namespace
