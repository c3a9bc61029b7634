// SPDX-License-Identifier: MIT
#include "project.h"

#include "checker.h"
#include "elf.h"
#include "scratch.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

namespace {

// Configure's own variables and the packager's flags come from each test.
// Not TMPDIR either: with a quote in it, CMake's own reading of the
// compiler's link line finds neither the library architecture nor the
// directories the linker searches, in any project.
const std::vector<std::string> kDropped = {
    "PKG_CONFIG_", "CMAKE_", "LDFLAGS=", "CXXFLAGS=", "CPPFLAGS=", "LIBRARY_PATH=", "DESTDIR=", "TMPDIR="};

// Links in to to each entry of from, into each directory to holds already.
void link_each(const fs::path &from, const fs::path &to)
{
    // symlink_status looks at the link itself. A dangling link therefore counts as present, and a
    // link to a directory is not descended into, which would create links inside the tree it leads
    // to. What the target already holds as a file or link stays.
    for (const fs::directory_entry &entry : fs::directory_iterator(from)) {
        const fs::path link = to / entry.path().filename();
        if (!fs::exists(fs::symlink_status(link)))
            fs::create_symlink(entry.path(), link);
        else if (fs::is_directory(fs::symlink_status(link)))
            link_each(entry.path(), link);
    }
}

}  // namespace

Result configure(const std::string &build, const std::vector<std::string> &env, const std::vector<std::string> &options,
                 const std::string &source, const std::string &generator)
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
    // These come last because CMake takes the last -D for a variable: a row's own toolchain file
    // or flags replace the ones above.
    argv.insert(argv.end(), options.begin(), options.end());
    return run_tool(argv, env, kDropped);
}

Result cmake(const std::vector<std::string> &args, const std::vector<std::string> &env)
{
    std::vector<std::string> argv = {layout().cmake};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_tool(argv, env, kDropped);
}

Result build_config(const std::string &build, const std::vector<std::string> &env, const std::string &config)
{
    return cmake({"--build", build, "--config", config}, env);
}

testing::AssertionResult configured_and_built(const std::string &build, const std::vector<std::string> &env,
                                              const std::vector<std::string> &options,
                                              const std::vector<std::string> &build_env)
{
    Result r = configure(build, env, options);
    if (!r.exited(0))
        return testing::AssertionFailure() << "configure " << how_it_ended(r.status) << ":\n" << r.err;
    // The build gets its own environment, so what configure was given must have been written down
    // in the build directory to count here.
    r = build_config(build, build_env);
    if (!r.exited(0))
        return testing::AssertionFailure() << "the build " << how_it_ended(r.status) << ":\n" << r.out << r.err;
    return testing::AssertionSuccess();
}

std::string checker_in(const std::string &build, const std::string &config)
{
    return contents(build + "/nspr4-checker/" + config + ".location");
}

bool uses_linker(const std::string &name)
{
    // The added blanks make the flag match as a whole word, even first or last in the flags:
    // -fuse-ld=gold-2 is not taken for gold.
    return (std::string(" ") + layout().cxx_flags + " ").find(" -fuse-ld=" + name + " ") != std::string::npos;
}

// Each run of white space becomes one blank, so "a\n  b" reads "a b". A text looked for in the
// result must hold single blanks too.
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

testing::AssertionResult refused(const Result &r, const std::string &message)
{
    // A failure alone is not enough, since configure could fail for another reason. The message
    // may be on either stream.
    if (!r.exited(0) && unfolded(r.out + r.err).find(message) != std::string::npos)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "it " << how_it_ended(r.status) << " without saying \"" << message
                                       << "\"; it said:\n"
                                       << r.out << r.err;
}

bool pkg_config_carries(const std::string &sysroot)
{
    const std::string dir = scratch() + "/sysroot-probe";
    fs::create_directories(dir);
    write_file(dir + "/probe.pc", "libdir=/probe\nName: probe\nDescription: probe\nVersion: 1\nLibs: -L${libdir}\n");
    Result r = run_tool({"pkg-config", "--libs", "probe"},
                        {"PKG_CONFIG_LIBDIR=" + dir, "PKG_CONFIG_SYSROOT_DIR=" + sysroot}, {"PKG_CONFIG_"});
    std::string read;
    // A backslash gives way to the character after it, whatever that is. One that ends the output
    // has nothing to escape and is kept, so the comparison sees it.
    for (size_t i = 0; i < r.out.size(); ++i)
        if (r.out[i] == '\\' && i + 1 < r.out.size())
            read += r.out[++i];
        else if (r.out[i] != '\n')
            read += r.out[i];
    // pkg-config may print a blank after its last flag.
    while (!read.empty() && read.back() == ' ')
        read.pop_back();
    return r.exited(0) && read == "-L" + sysroot + "/probe";
}

std::string sysroot_not_carried(const std::vector<std::string> &env)
{
    // Only a variable that starts with this name counts. The value begins after the first '=', so
    // a sysroot that holds another is passed whole.
    for (const std::string &v : env)
        if (v.rfind("PKG_CONFIG_SYSROOT_DIR=", 0) == 0 && !pkg_config_carries(v.substr(v.find('=') + 1)))
            return "pkg-config does not carry the sysroot " + v + " into the paths it prints";
    return "";
}

Given readelf_failing_on(const std::string &name, const std::string &file, const std::string &test)
{
    Prefix p = with_copy(make_prefix(name));
    const std::string readelf = p.dir + "/readelf";
    // "$*" joins the arguments with blanks, so the pattern is held against the end of the last
    // one. With file libnspr4.so and test true, "readelf -d /x/libnspr4.so" exits 1. Where the
    // pattern or the test does not hold, the script goes on to the real readelf with its arguments
    // unchanged.
    write_script(readelf, "case \"$*\" in *" + file + ") " + test + " && exit 1 ;; esac\nexec " +
                              shell_quoted(layout().readelf) + " \"$@\"\n");
    return Given{p.env(), {"-DCMAKE_READELF=" + readelf}};
}

void under_this_machines_tree(Given &setup, const std::string &sysroot)
{
    for (const char *dir :
         {"lib", "lib32", "lib64", "libx32", "usr/include", "usr/lib", "usr/lib32", "usr/lib64", "usr/libx32"})
        if (const fs::path real = fs::path("/") / dir; fs::exists(real)) {
            const fs::path link = fs::path(sysroot) / dir;
            fs::create_directories(link.parent_path());
            // A real directory already in the sysroot is filled entry by entry, which keeps its
            // contents. Otherwise one link stands for the whole directory.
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

std::pair<Given, std::string> symlinked_pkgconfig_with_dotdot(const std::string &name)
{
    // Each prefix has a library, so both readings of the path find one. Shortened as text, the -L
    // path leads to link's lib; followed through the symlink, its ".." entries climb from target's
    // pkgconfig directory to target's lib, whose library is returned.
    Prefix link = with_copy(make_prefix(name + "/link"));
    Prefix target = with_copy(make_prefix(name + "/target", "-L" + escaped(link.pc_dir()) + "/../../lib -lnspr4"));
    fs::remove_all(link.pc_dir());
    fs::create_directory_symlink(target.pc_dir(), link.pc_dir());
    return std::make_pair(Given{link.env()}, target.library());
}

std::vector<std::string> no_emulator(const std::string &dir, const std::string &base)
{
    // Nothing creates this file, so starting it fails.
    const std::string none = dir + "/no emulator";
    if (base.empty())
        return {"-DCMAKE_CROSSCOMPILING_EMULATOR=" + none};
    const std::string toolchain = dir + "/no-emulator.cmake";
    // Bracket arguments are taken literally, so quotes, blanks and backslashes in the paths need
    // no escape. The set must follow the include to win over an emulator the base sets.
    write_file(toolchain, "include([==[" + base + "]==])\nset(CMAKE_CROSSCOMPILING_EMULATOR [==[" + none + "]==])\n");
    return {"-DCMAKE_TOOLCHAIN_FILE=" + toolchain};
}

Given run_path_to_another_copy(const std::string &name)
{
    Prefix p = with_copy(make_prefix(name));
    const std::string other = p.dir + "/other";
    p.copy_library(other + "/libnspr4.so");
    Given setup{p.env()};
    // nspr.pc still names the prefix's own lib; the run path alone leads to the other copy.
    setup.env.push_back("LDFLAGS=-Wl,-rpath," + shell_quoted(other));
    return setup;
}

std::vector<std::string> emulator_script(const std::string &dir, const std::string &body)
{
    write_script(dir + "/emulator", body);
    const std::string toolchain = dir + "/toolchain.cmake";
    write_file(toolchain,
               (layout().toolchain_file.empty() ? "" : "include([==[" + layout().toolchain_file + "]==])\n") +
                   "set(CMAKE_CROSSCOMPILING_EMULATOR [==[" + dir + "/emulator]==])\n");
    return {"-DCMAKE_TOOLCHAIN_FILE=" + toolchain};
}

std::vector<std::string> preloading_emulator(const std::string &dir, const std::string &library,
                                             const std::string &build)
{
    // The directory is made before the relative path is worked out, so that symlinks in its path
    // can be resolved.
    fs::create_directories(build);
    // For a library /s/p/lib/x.so and the build directory /s/b this gives
    // /proc/self/cwd/../p/lib/x.so.
    const std::string preload = "LD_PRELOAD=/proc/self/cwd/" + fs::relative(library, build).string();
    // Without an emulator of the build's own, the script itself takes leading "-E NAME=VALUE"
    // pairs and exports them. The preload is exported after them, so it wins over an LD_PRELOAD
    // among them.
    std::string body =
        "while [ \"$1\" = -E ]; do export \"$2\"; shift 2; done\nexport " + shell_quoted(preload) + "\nexec \"$@\"\n";
    if (!emulator().empty()) {
        body = "exec";
        for (const std::string &arg : emulator())
            body += " " + shell_quoted(arg);
        // Passed with -E, the preload reaches the program the emulator runs; exported, it would
        // apply to the emulator's own process as well.
        body += " -E " + shell_quoted(preload) + " \"$@\"\n";
    }
    return emulator_script(dir, body);
}

std::string loader_help(const std::string &tunables)
{
    std::string headers = tool_output({layout().readelf, "-l", layout().program});
    const std::string key = "program interpreter: ";
    size_t at = headers.find(key);
    if (at == std::string::npos)
        return "";
    // readelf prints "[Requesting program interpreter: /lib/ld.so]", so the path runs from the
    // key's end to the bracket.
    at += key.size();
    std::string interpreter = headers.substr(at, headers.find(']', at) - at);
    // qemu-user looks up what it starts on the host, outside its -L prefix.
    std::vector<std::string> argv = emulator();
    // With "-L /usr/target" and the interpreter /lib/ld.so, this picks /usr/target/lib/ld.so if it
    // exists. relative_path drops the leading slash, as joining an absolute path would discard the
    // prefix.
    for (size_t i = 0; i + 1 < argv.size(); ++i) {
        fs::path inside = fs::path(argv[i + 1]) / fs::path(interpreter).relative_path();
        if (argv[i] == "-L" && fs::exists(inside))
            interpreter = inside.string();
    }
    std::vector<std::string> env;
    // An emulator's options must stand before the program it starts, so this precedes adding the
    // interpreter.
    if (!tunables.empty())
        give_to_target("GLIBC_TUNABLES=" + tunables, argv, env);
    argv.push_back(interpreter);
    argv.emplace_back("--help");
    Result r = run_tool(argv, env);
    // This throws because "" already means that the program names no interpreter.
    if (!r.exited(0))
        throw std::runtime_error(interpreter + " --help " + how_it_ended(r.status) + ": " + r.err);
    return r.out;
}

void expect_built(const std::string &build, const std::string &copy, const std::vector<std::string> &env)
{
    Result r = build_config(build, env);
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    const std::string program = checker_in(build);
    // Where the loader finds it by its SONAME, which a store's file lacks.
    EXPECT_EQ(dynamic_values(program, "RUNPATH"),
              std::vector<std::string>{fs::canonical(fs::path(copy).parent_path()).string()});
    EXPECT_EQ(dynamic_values(program, "RPATH"), std::vector<std::string>{});

    const std::string elsewhere = scratch() + "/elsewhere";
    // The directory is shared by all calls in one scratch directory, and copy_file would throw on
    // the second.
    if (!fs::exists(elsewhere + "/libnspr4.so")) {
        fs::create_directories(elsewhere);
        fs::copy_file(layout().nspr4, elsewhere + "/libnspr4.so");
    }
    // The loader reads an empty run path entry as the current directory, so starting beside a
    // decoy shows whether the checker picks up a library from there.
    std::string loaded = loaded_library(program, elsewhere, "libnspr4.so", {"LD_LIBRARY_PATH="});
    // The decoy may have the same bytes, so the files are compared by identity, not content.
    // Different spellings of one path still agree.
    EXPECT_TRUE(fs::equivalent(loaded, copy)) << loaded;
    Run checker{{"TZ=UTC", "LD_LIBRARY_PATH="}, Nspr::real};
    checker.program = program;
    checker.dir = elsewhere;
    r = run(checker);
    EXPECT_TRUE(r.exited(0)) << r.err;
}

void expect_checks(const std::string &build, const Given &setup, const std::string &copy, const std::string &says,
                   const std::string &says_not)
{
    Result r = configure(build, setup.env, setup.options);
    ASSERT_TRUE(r.exited(0)) << r.err;
    // An empty text is found in any output, so a row without a warning passes here. An empty
    // says_not would fail for the same reason, hence the condition on it.
    EXPECT_NE(unfolded(r.err).find(says), std::string::npos) << r.err;
    if (!says_not.empty()) {
        EXPECT_EQ(unfolded(r.err).find(says_not), std::string::npos) << r.err;
    }
    // Where nspr.pc comes from a place named, configure says nothing of it.
    if (says.empty()) {
        EXPECT_EQ(r.err.find("none of the places named"), std::string::npos) << r.err;
    }
    // Configure must print the path with symlinks resolved. The newline in the search keeps a
    // longer path from matching.
    const std::string real = fs::canonical(copy).string();
    EXPECT_NE(r.out.find("libnspr4 to check: " + real + "\n"), std::string::npos) << r.out;
    expect_built(build, copy, setup.build_env);
}

std::pair<Given, std::string> default_nspr_pc(const std::string &name, const std::vector<std::string> &env)
{
    Prefix p = with_copy(make_prefix(name));
    const std::string pkg_config = p.dir + "/pkg-config";
    // The script is named by its path and calls pkg-config through PATH, so it does not start
    // itself. It overrides any PKG_CONFIG_LIBDIR in env, but a PKG_CONFIG_PATH there is still
    // searched first.
    write_script(pkg_config, "PKG_CONFIG_LIBDIR=" + shell_quoted(p.pc_dir()) + " exec pkg-config \"$@\"\n");
    Given setup{env, {"-DPKG_CONFIG_EXECUTABLE=" + pkg_config}};
    setup.pkg_config_default = true;
    return std::make_pair(setup, p.library());
}

std::pair<Given, std::string> staged_under_its_sysroot(const std::string &name)
{
    Staged s = make_staged(name);
    // nspr.pc names the prefix's lib, which holds a copy too. The sysroot put before that path is
    // what turns it into the staged one.
    return std::make_pair(Given{{"PKG_CONFIG_SYSROOT_DIR=" + s.stage, "PKG_CONFIG_LIBDIR=" + s.pc.pc_dir()}},
                          s.staged_library());
}
