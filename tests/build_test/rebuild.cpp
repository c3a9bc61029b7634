// SPDX-License-Identifier: MIT
// Builds again: reconfigured, fresh, killed, with the library or its
// nspr.pc changed; and the checker left in its output directory only
// where checked.

#include "elf.h"
#include "project.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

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

}  // namespace
