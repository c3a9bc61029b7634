// SPDX-License-Identifier: MIT
#include "layout.h"

#include "child.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string started_as;

// How one line NAME=VALUE of test-layout fills its field. A path is taken
// from the suite's directory when relative, lexically, so that a link on
// the way leads nowhere outside the tree that the suite was started in; a
// text is kept as it is (a command found on PATH, a directory of the one a
// test runs in); a list has a line for each item.
struct Key {
    const char *name;
    bool required;
    bool list;
    std::function<void(Layout &, const fs::path &, const std::string &)> set;
};

Key path(const char *name, std::string Layout::*field, bool required = false)
{
    return {name, required, false, [field](Layout &l, const fs::path &dir, const std::string &value) {
                l.*field = (dir / value).lexically_normal().string();
            }};
}

Key text(const char *name, std::string Layout::*field, bool required = false)
{
    return {name, required, false,
            [field](Layout &l, const fs::path &, const std::string &value) { l.*field = value; }};
}

Key flag(const char *name, bool Layout::*field)
{
    return {name, true, false, [name, field](Layout &l, const fs::path &, const std::string &value) {
                if (value != "0" && value != "1")
                    throw std::runtime_error(std::string(name) + " is neither 0 nor 1: " + value);
                l.*field = value == "1";
            }};
}

Key list(const char *name, std::vector<std::string> Layout::*field, bool required = false)
{
    return {name, required, true,
            [field](Layout &l, const fs::path &, const std::string &value) { (l.*field).push_back(value); }};
}

const std::vector<Key> &keys()
{
    static const std::vector<Key> all = {
        flag("installed", &Layout::installed),
        path("suite_dir", &Layout::suite),  // checked, then replaced by the suite itself
        path("program", &Layout::program, true),
        path("faults_dir", &Layout::faults_dir, true),
        text("faults_name", &Layout::faults_name, true),
        path("incomplete_dir", &Layout::incomplete_dir, true),
        path("man_page", &Layout::man_page, true),
        text("readelf", &Layout::readelf, true),
        text("nm", &Layout::nm, true),
        text("groff", &Layout::groff, true),
        text("cmake", &Layout::cmake, true),
        path("readers_dir", &Layout::readers_dir, true),
        text("scratch_parent", &Layout::scratch_parent, true),
        list("emulator", &Layout::emulator),
        flag("memcheck", &Layout::memcheck),
        text("valgrind", &Layout::valgrind),
        flag("sanitized", &Layout::sanitized),
        text("asan_preload", &Layout::asan_preload),
        list("loader_variable", &Layout::loader_variables, true),
        text("install_rpath", &Layout::install_rpath),
        path("test_files_dir", &Layout::test_files_dir),
        path("mended_dir", &Layout::mended_dir),
        path("renamed_nspr", &Layout::renamed_nspr),
        path("shim", &Layout::shim),
        path("nspr4", &Layout::nspr4),
        path("nspr4_dir", &Layout::nspr4_dir),
        path("nspr_include_dir", &Layout::nspr_include_dir),
        path("source_dir", &Layout::source_dir),
        text("generator", &Layout::generator),
        text("cxx_compiler", &Layout::cxx_compiler),
        text("cxx_flags", &Layout::cxx_flags),
        text("toolchain_file", &Layout::toolchain_file),
        text("sysroot", &Layout::sysroot),
        text("gtest_dir", &Layout::gtest_dir),
    };
    return all;
}

// The suite as started: argv[0] made absolute, unless it was found on PATH,
// and never another file than the one running.
fs::path suite_path()
{
    fs::path running = fs::read_symlink("/proc/self/exe");
    if (started_as.find('/') == std::string::npos)
        return running;
    fs::path suite = fs::absolute(started_as).lexically_normal();
    std::error_code error;
    if (!fs::equivalent(suite, running, error))
        throw std::runtime_error("the suite was started as " + started_as + ", which is not this program, " +
                                 running.string());
    return suite;
}

Layout read_layout()
{
    Layout l;
    const fs::path suite = suite_path();
    const fs::path dir = suite.parent_path();
    const fs::path file = dir / "test-layout";
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("the suite at " + suite.string() + " has no " + file.filename().string() +
                                 " beside it: it runs in its build tree or installed, where configure or "
                                 "install writes one");
    std::vector<std::string> seen;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        const std::string name = line.substr(0, equals);
        const Key *key = nullptr;
        for (const Key &k : keys())
            key = name == k.name ? &k : key;
        if (equals == std::string::npos || !key)
            throw std::runtime_error(file.string() + " has a line that sets nothing the suite knows: " + line);
        if (!key->list && std::find(seen.begin(), seen.end(), name) != seen.end())
            throw std::runtime_error(file.string() + " sets " + name + " twice");
        seen.push_back(name);
        key->set(l, dir, line.substr(equals + 1));
    }
    for (const Key &k : keys())
        if (k.required && std::find(seen.begin(), seen.end(), k.name) == seen.end())
            throw std::runtime_error(file.string() + " names no " + k.name);
    // A copy of the build tree's suite, its test-layout with it, would test
    // the build tree's checker in place of the one it was copied beside.
    std::error_code error;
    if (!l.suite.empty() && !fs::equivalent(dir, l.suite, error))
        throw std::runtime_error("the suite at " + dir.string() + " is not in the directory that its " +
                                 file.filename().string() + " is for, " + l.suite);
    l.suite = suite.string();
    return l;
}

}  // namespace

void suite_started_as(const char *argv0) { started_as = argv0 ? argv0 : ""; }

const Layout &layout()
{
    static const Layout found = read_layout();
    return found;
}

namespace {

std::string file_text(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The NUL-separated strings of a file of /proc.
std::vector<std::string> strings_of(const fs::path &file)
{
    std::vector<std::string> strings;
    std::istringstream in(file_text(file));
    for (std::string s; std::getline(in, s, '\0');)
        strings.push_back(s);
    return strings;
}

// The parent of process pid, or 0.
pid_t parent_of(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("PPid:", 0) == 0)
            return static_cast<pid_t>(std::stol(line.substr(5)));
    return 0;
}

// The nearest gnome-desktop-testing-runner among the suite's ancestors, or
// "": a wrapper (valgrind, env, a shell) may stand between them.
fs::path runner_process()
{
    for (pid_t pid = getppid(); pid > 1; pid = parent_of(pid)) {
        fs::path process = "/proc/" + std::to_string(pid);
        std::error_code error;
        if (fs::read_symlink(process / "exe", error).filename() == "gnome-desktop-testing-runner")
            return process;
    }
    return "";
}

}  // namespace

std::string not_its_own_tree(const std::string &test, bool from_file)
{
    const fs::path own = fs::path(layout().test_files_dir) / (test + ".test");
    std::error_code error;
    // A copy of the tree runs the suite its .test files name, the original's,
    // whose own tree must then hold the file: this asks nothing of the copy.
    if (from_file && !fs::is_regular_file(own, error))
        return "the suite " + layout().suite + " was started by a .test file for " + test +
               ", but its own tree has none, " + own.string() +
               ": another tree's .test file, a copy of this one's, named it; a tree that was copied or moved "
               "still runs the suite of the tree it was installed in: install it again at its own prefix";
    const fs::path runner = runner_process();
    if (runner.empty())
        return "";
    // The runner itself says which .test files it reads, as started.
    std::vector<std::string> argv = strings_of(runner / "cmdline");
    if (argv.empty())
        return "";
    argv[0] = fs::read_symlink(runner / "exe", error).string();
    argv.emplace_back("--list");
    const fs::path cwd = fs::read_symlink(runner / "cwd", error);
    Result r = spawn(argv, strings_of(runner / "environ"), cwd.string());
    if (!r.exited(0))
        return "the runner that started the suite cannot list its tests: " + how_it_ended(r.status) + ": " + r.err;
    const std::string own_text = file_text(own);
    // From the directory of a tree's .test files to its checker, taken
    // lexically, as the suite takes its own tree.
    const fs::path to_checker = fs::path(layout().program).lexically_relative(layout().test_files_dir);
    std::istringstream listed(r.out);
    for (std::string line; std::getline(listed, line);) {
        // NAME (DIRECTORY), NAME relative to that directory.
        const size_t open = line.rfind(" (");
        if (open == std::string::npos || line.back() != ')')
            continue;
        const std::string name = line.substr(0, open);
        const fs::path file = (cwd / line.substr(open + 2, line.size() - open - 3) / name).lexically_normal();
        const std::string end = "/" + test + ".test";
        if (name.size() < end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0)
            continue;
        const bool same = fs::equivalent(file, own, error);
        if (!same && (own_text.empty() || file_text(file) != own_text))
            continue;  // another tree's test of the same name, which runs its own suite
        // A parameterised test's .test file is in a directory of its own.
        fs::path files_dir = file;
        const fs::path relative = test + ".test";
        for (auto step = relative.begin(); step != relative.end(); ++step)
            files_dir = files_dir.parent_path();
        const fs::path checker = (files_dir / to_checker).lexically_normal();
        if (fs::equivalent(checker, layout().program, error))
            continue;
        if (same)
            return "the runner reads " + file.string() + ", which resolves into another tree: it is " + own.string() +
                   ", whose suite tests that tree's checker, " + layout().program +
                   ", not the one of the tree the runner reads, " + checker.string() +
                   "; install each tree whole, its installed tests its own";
        return file.string() + " runs the suite of another tree, " + layout().suite +
               ": the tree it is in was copied or moved, and its .test files still name the tree they were "
               "installed in; install it again at its own prefix";
    }
    return "";
}
