// SPDX-License-Identifier: MIT
// What install puts where, its run path, and the installed tests.

#include "elf.h"
#include "project.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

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
