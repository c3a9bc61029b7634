// SPDX-License-Identifier: MIT
#include "layout.h"

#include "test_config.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The lines NAME=PATH of the file install writes beside the installed
// suite, each path relative to that directory.
std::map<std::string, std::string> read_paths(const fs::path &file)
{
    std::ifstream in(file);
    std::map<std::string, std::string> paths;
    for (std::string line; std::getline(in, line);) {
        size_t equals = line.find('=');
        if (!line.empty() && line[0] != '#' && equals != std::string::npos)
            paths[line.substr(0, equals)] = line.substr(equals + 1);
    }
    for (const char *name : {"program", "man_page"})
        if (paths.count(name) == 0)
            throw std::runtime_error(file.string() + " names no " + name);
    return paths;
}

Layout find_layout()
{
    Layout l;
    l.suite = fs::read_symlink("/proc/self/exe").string();
    const fs::path dir = fs::path(l.suite).parent_path();
    const fs::path paths_file = dir / INSTALLED_PATHS;
    if (fs::exists(paths_file)) {
        std::map<std::string, std::string> paths = read_paths(paths_file);
        l.installed = true;
        l.program = (dir / paths["program"]).lexically_normal().string();
        l.faults_dir = dir.string();
        l.incomplete_dir = (dir / "incomplete").string();
        l.man_page = (dir / paths["man_page"]).lexically_normal().string();
        l.readelf = "readelf";
        l.nm = "nm";
        l.groff = "groff";
        l.cmake = "cmake";
        l.readers_dir = dir.string();
        l.scratch_parent = ".";
        l.memcheck = false;
        return l;
    }
    // Never the build tree's checker from anywhere else: a copy of the
    // suite that lost its installed-paths would test it in place of the
    // checker installed beside it.
    std::error_code error;
    if (!fs::equivalent(dir, BUILT_SUITE_DIR, error))
        throw std::runtime_error("the suite at " + dir.string() +
                                 " is neither in its build tree, " BUILT_SUITE_DIR
                                 ", nor installed with " INSTALLED_PATHS " beside it");
    l.installed = false;
    l.program = BUILT_PROGRAM;
    l.faults_dir = BUILT_FAULTS_DIR;
    l.incomplete_dir = BUILT_INCOMPLETE_NSPR_DIR;
    l.man_page = BUILT_MAN_PAGE;
    l.readelf = BUILT_READELF;
    l.nm = BUILT_NM;
    l.groff = BUILT_GROFF;
    l.cmake = BUILT_CMAKE;
    l.readers_dir = BUILT_READERS_DIR;
    l.scratch_parent = BUILT_SCRATCH_PARENT;
    l.emulator = {BUILT_EMULATOR};
    l.memcheck = BUILT_MEMCHECK;
    return l;
}

}  // namespace

const Layout &layout()
{
    static const Layout found = find_layout();
    return found;
}
