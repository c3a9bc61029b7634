// SPDX-License-Identifier: MIT
// Configures, builds and installs the checker against NSPR prefixes made
// here, each with an nspr.pc of its own: configure must refuse what cannot be
// checked as named, and a build must check exactly the library it names.

#include "child.h"
#include "test_config.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A prefix whose lib/pkgconfig/nspr.pc names libdir (by default its lib/)
// and the headers of the NSPR this build checks.
struct Prefix {
    std::string dir;
    std::string libdir;

    std::string pc_dir() const { return dir + "/lib/pkgconfig"; }
    // Configure's environment: this nspr.pc and no other.
    std::vector<std::string> env() const { return {"PKG_CONFIG_LIBDIR=" + pc_dir()}; }
    std::string library() const { return libdir + "/libnspr4.so"; }
    void copy_library(const std::string &to) const
    {
        fs::create_directories(fs::path(to).parent_path());
        fs::copy_file(NSPR4, to);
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

// libs may name ${libdir}; paths in it must be escaped.
Prefix make_prefix(const std::string &name, const std::string &libs = "-L${libdir} -lnspr4",
                   const std::string &libdir = "")
{
    Prefix p{scratch() + "/" + name, libdir.empty() ? scratch() + "/" + name + "/lib" : libdir};
    fs::create_directories(p.pc_dir());
    fs::create_directories(p.libdir);
    std::ofstream(p.pc_dir() + "/nspr.pc") << "libdir=" << escaped(p.libdir) << "\n"
                                           << "Name: NSPR\nDescription: a prefix for the tests\nVersion: 4.0\n"
                                           << "Libs: " << libs << "\nCflags: -I" << escaped(NSPR_INCLUDE_DIR) << "\n";
    return p;
}

// The prefix, with a copy of the library configure found in its libdir.
Prefix with_copy(const Prefix &p)
{
    p.copy_library(p.library());
    return p;
}

// Configure's own variables and the packager's flags come from each test.
const std::vector<std::string> kDropped = {
    "PKG_CONFIG_", "CMAKE_", "LDFLAGS=", "CXXFLAGS=", "CPPFLAGS=", "LIBRARY_PATH=", "DESTDIR="};

Result configure(const std::string &build, const std::vector<std::string> &env,
                 const std::vector<std::string> &options = {})
{
    std::vector<std::string> argv = {CMAKE,
                                     "-S",
                                     SOURCE_DIR,
                                     "-B",
                                     build,
                                     "-G",
                                     GENERATOR,
                                     "-DBUILD_TESTING=OFF",
                                     std::string("-DCMAKE_CXX_COMPILER=") + CXX_COMPILER};
    if (*TOOLCHAIN_FILE)
        argv.push_back(std::string("-DCMAKE_TOOLCHAIN_FILE=") + TOOLCHAIN_FILE);
    argv.insert(argv.end(), options.begin(), options.end());
    return run_tool(argv, env, kDropped);
}

Result cmake(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
{
    std::vector<std::string> argv = {CMAKE};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_tool(argv, env, kDropped);
}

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

struct Refusal {
    const char *name;
    std::string message;  // a part of what configure says
    // Makes the prefix; configure's environment.
    std::vector<std::string> (*make)(const std::string &name);
};

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

void write_file(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// The library configure found, its ELF header's byte at offset patched.
void patched_copy(const Prefix &p, size_t offset, char byte)
{
    p.copy_library(p.library());
    std::fstream elf(p.library(), std::ios::in | std::ios::out | std::ios::binary);
    elf.seekp(static_cast<std::streamoff>(offset));
    elf.put(byte);
}

class Configure : public testing::TestWithParam<Refusal> {};

TEST_P(Configure, Refuses)
{
    const Refusal &r = GetParam();
    Result result = configure(scratch() + "/build-" + r.name, r.make(r.name));
    EXPECT_FALSE(result.exited(0)) << result.out;
    EXPECT_NE(unfolded(result.err).find(r.message), std::string::npos) << result.err;
}

const Refusal kRefusals[] = {
    {"static_only", "which holds only a static",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         write_file(p.libdir + "/libnspr4.a", "!<arch>\n");
         return p.env();
     }},
    {"no_library", "which holds no libnspr4.so", [](const std::string &name) { return make_prefix(name).env(); }},
    {"relative_directory", "names the relative directory -Llib",
     [](const std::string &name) { return make_prefix(name, "-Llib -lnspr4").env(); }},
    {"empty", "it is empty",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         write_file(p.library(), "");
         return p.env();
     }},
    {"directory", "is a directory",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         fs::create_directory(p.library());
         return p.env();
     }},
    {"linker_script", "it is not an ELF file",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         write_file(p.library(), std::string("INPUT(") + NSPR4 + ")\n");
         return p.env();
     }},
    // e_machine: x86-64 becomes 64-bit Arm, anything else x86-64.
    {"other_architecture", "it is built for another architecture",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         std::ifstream real(NSPR4, std::ios::binary);
         real.seekg(18);
         patched_copy(p, 18, real.get() == 62 ? char(183) : char(62));
         return p.env();
     }},
    // e_type: an executable rather than a shared object.
    {"not_shared", "it is not a shared object",
     [](const std::string &name) {
         Prefix p = make_prefix(name);
         std::ifstream real(NSPR4, std::ios::binary);
         real.seekg(5);
         patched_copy(p, real.get() == 1 ? 16 : 17, 2);
         return p.env();
     }},
    {"glibc_hwcaps_copy", "glibc-hwcaps/x86-64-v2/libnspr4.so in place of",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         p.copy_library(p.libdir + "/glibc-hwcaps/x86-64-v2/libnspr4.so");
         return p.env();
     }},
    {"tls_copy", "tls/libnspr4.so in place of",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         p.copy_library(p.libdir + "/tls/libnspr4.so");
         return p.env();
     }},
    {"origin_in_path", "the loader reads $ORIGIN in",
     [](const std::string &name) {
         return with_copy(make_prefix(name, "-L${libdir} -lnspr4", scratch() + "/" + name + "/$ORIGIN/lib")).env();
     }},
    {"colon_in_path", "the ':' in",
     [](const std::string &name) {
         return with_copy(make_prefix(name, "-L${libdir} -lnspr4", scratch() + "/" + name + "/a:b")).env();
     }},
    {"backslash_in_PKG_CONFIG_PATH", "PKG_CONFIG_PATH holds a ';' or a '\\'",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         std::vector<std::string> env = p.env();
         env.push_back("PKG_CONFIG_PATH=" + p.dir + "/x\\y");
         return env;
     }},
    {"semicolon_in_PKG_CONFIG_PATH", "PKG_CONFIG_PATH holds a ';' or a '\\'",
     [](const std::string &name) {
         Prefix p = with_copy(make_prefix(name));
         std::vector<std::string> env = p.env();
         env.push_back("PKG_CONFIG_PATH=" + p.dir + "/x;y");
         return env;
     }},
};

INSTANTIATE_TEST_SUITE_P(Prefixes, Configure, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal> &i) { return std::string(i.param.name); });

// --- a re-run probes again ------------------------------------------------------

TEST(Configure, ProbesAgainWhenRerunWithAnotherNspr)
{
    Prefix first = with_copy(make_prefix("first"));
    Prefix second = with_copy(make_prefix("second"));
    Prefix empty = make_prefix("empty");
    const std::string build = scratch() + "/build-rerun";

    Result r = configure(build, first.env());
    ASSERT_TRUE(r.exited(0)) << r.err;
    EXPECT_NE(r.out.find("libnspr4 to check: " + first.library()), std::string::npos) << r.out;

    r = configure(build, first.env(), {"-DCMAKE_PREFIX_PATH=" + second.dir});
    ASSERT_TRUE(r.exited(0)) << r.err;
    EXPECT_NE(r.out.find("libnspr4 to check: " + second.library()), std::string::npos) << r.out;

    r = configure(build, empty.env(), {"-UCMAKE_PREFIX_PATH"});
    EXPECT_FALSE(r.exited(0)) << r.out;
    EXPECT_NE(unfolded(r.err).find("which holds no libnspr4.so"), std::string::npos) << r.err;
}

// --- a build against a copy of the library --------------------------------------

// The copy's path holds what the generators and the linker's own option
// syntax would mangle; LIBRARY_PATH makes its directory one the linker
// searches on its own, which once cost the build its run path; and its
// nspr.pc asks for a run path of its own, to a directory with another copy.
TEST(Build, ChecksTheCopyItNamesAndInstallsWithoutRunPath)
{
    const std::string elsewhere = scratch() + "/elsewhere";
    Prefix copy = with_copy(
        make_prefix("copy", "-L${libdir} -Wl,-rpath," + escaped(elsewhere) + " -lnspr4", scratch() + "/copy$x,y/lib"));
    copy.copy_library(elsewhere + "/libnspr4.so");
    const std::string build = scratch() + "/build-copy";
    const std::string bindir = scratch() + "/absolute bin";
    std::vector<std::string> env = copy.env();
    env.push_back("LIBRARY_PATH=" + copy.libdir);

    Result r = configure(build, env, {"-DCMAKE_INSTALL_BINDIR=" + bindir});
    ASSERT_TRUE(r.exited(0)) << r.err;
    r = cmake({"--build", build});
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    const std::string program = build + "/nspr-timefmt-check";
    EXPECT_EQ(dynamic_values(program, {"(RUNPATH)", "(RPATH)"}), std::vector<std::string>{copy.libdir});

    // Started where another loadable libnspr4.so lies, it still takes the copy.
    std::string loaded = loaded_library(program, elsewhere, "libnspr4.so", {"LD_LIBRARY_PATH="});
    EXPECT_TRUE(fs::equivalent(loaded, copy.library())) << loaded;
    r = run({{"TZ=UTC", "LD_LIBRARY_PATH="}, {}, false, Sink::capture, Sink::capture, program, elsewhere});
    EXPECT_TRUE(r.exited(0)) << r.err;

    struct Install {
        std::vector<std::string> env;
        std::string bindir;  // as configured
        std::string installed;
    };
    const std::string stage = scratch() + "/stage";
    const std::string prefix = scratch() + "/prefix";
    for (const Install &i :
         {Install{{"DESTDIR=" + stage}, bindir, stage + bindir}, Install{{}, bindir, bindir},
          Install{{}, "bin", prefix + "/bin"}, Install{{"DESTDIR=" + stage}, "bin", stage + prefix + "/bin"}}) {
        SCOPED_TRACE(i.installed);
        r = configure(build, env, {"-DCMAKE_INSTALL_BINDIR=" + i.bindir});
        ASSERT_TRUE(r.exited(0)) << r.err;
        r = cmake({"--install", build, "--prefix", prefix}, i.env);
        ASSERT_TRUE(r.exited(0)) << r.out << r.err;
        EXPECT_EQ(dynamic_values(i.installed + "/nspr-timefmt-check", {"(RUNPATH)", "(RPATH)"}),
                  std::vector<std::string>{});
    }
}

// --- the manual page ------------------------------------------------------------

TEST(ManPage, FormatsWithoutAWarning)
{
    Result r = run_tool({"groff", "-man", "-ww", "-z", MAN_PAGE});
    EXPECT_TRUE(r.exited(0)) << r.status;
    EXPECT_EQ(r.out + r.err, "");
}

}  // namespace
