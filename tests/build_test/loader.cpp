// SPDX-License-Identifier: MIT
// What the build refuses where the loader would map another libnspr4 than
// the one configure named.

#include "project.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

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

}  // namespace
