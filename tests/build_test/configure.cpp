// SPDX-License-Identifier: MIT
// What configure refuses, and what it says of the NSPR it names.

#include "elf.h"
#include "project.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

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
         return Given{with_copy(make_prefix(name, "-L${libdir} -lnspr4", "$ORIGIN/lib")).env()};
     }},
    {"lib_in_path", "the loader reads $LIB in",
     [](const std::string &name) {
         return Given{with_copy(make_prefix(name, "-L${libdir} -lnspr4", "$LIB/lib")).env()};
     }},
    {"platform_in_path", "the loader reads $PLATFORM in",
     [](const std::string &name) {
         return Given{with_copy(make_prefix(name, "-L${libdir} -lnspr4", "$PLATFORM/lib")).env()};
     }},
    {"colon_in_path", "the ':' in",
     [](const std::string &name) { return Given{with_copy(make_prefix(name, "-L${libdir} -lnspr4", "a:b")).env()}; }},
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
         Prefix p = with_copy(make_prefix(name, "-L${libdir} -lnspr4", "a\tb/lib"));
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

INSTANTIATE_TEST_SUITE_P(Prefixes, Configure, testing::ValuesIn(kRefusals), by_name<Refusal>);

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

}  // namespace
