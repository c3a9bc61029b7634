// SPDX-License-Identifier: MIT
// Builds that check the copy of NSPR they name.

#include "locales.h"
#include "project.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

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
                                   "copy$x,y]z/lib"));
         Given setup{p.env()};
         setup.env.push_back("LIBRARY_PATH=" + p.libdir);
         return std::make_pair(setup, p.library());
     }},
    // Where the checker cannot be started, readelf's value runs from the
    // first '[' after the tag: the run path holds one too.
    {"bracket_in_path_by_readelf",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name, "-L${libdir} -lnspr4", "copy[x]/lib"));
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
         Prefix p = with_copy(make_prefix(name, "-L${libdir} -lnspr4", "lib64",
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
         Prefix p = with_copy(make_prefix(name, "-L${libdir} -lnspr4", "$ORIGINAL/lib"));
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

}  // namespace
