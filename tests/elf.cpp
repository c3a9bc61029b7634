// SPDX-License-Identifier: MIT
#include "elf.h"

#include "child.h"
#include "scratch.h"
#include "test_config.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The lines that a reader in cmake/, the build's own, prints, run as a
// script with these definitions (NAME=VALUE).
std::vector<std::string> read_by(const std::string &reader, const std::vector<std::string> &definitions)
{
    std::vector<std::string> argv = {layout().cmake};
    for (const std::string &definition : definitions)
        argv.push_back("-D" + definition);
    argv.insert(argv.end(), {"-P", layout().readers_dir + "/" + reader});
    std::vector<std::string> lines;
    std::istringstream out(tool_output(argv));
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

std::vector<std::string> dynamic_values(const std::string &program, const std::string &tags)
{
    return read_by("elf.cmake", {"READELF=" + std::string(READELF), "FILE=" + program, "TAG=" + tags});
}

std::vector<std::string> run_path_entries(const std::string &program)
{
    std::vector<std::string> entries;
    for (const std::string &run_path : dynamic_values(program, "RUNPATH")) {
        std::istringstream list(run_path + ":");
        for (std::string entry; std::getline(list, entry, ':');)
            entries.push_back(entry);
    }
    return entries;
}

std::string loaded_library(const std::string &program, const std::string &dir, const std::string &soname,
                           const std::vector<std::string> &dropped)
{
    std::vector<std::string> env = inherited(dropped);
    std::vector<std::string> args = emulator();
    give_to_target("LD_TRACE_LOADED_OBJECTS=1", args, env);
    args.push_back(program);
    Result r = spawn(args, env, dir);
    static int count;
    const std::string listing = scratch() + "/listing." + std::to_string(++count);
    std::ofstream(listing) << r.out;
    std::vector<std::string> file = read_by("loader-listing.cmake", {"LISTING=" + listing, "NEEDED=" + soname});
    if (file.empty() || file[0].empty()) {
        if (!r.exited(0))
            throw std::runtime_error("the loader cannot list what " + program + " loads: " + r.err);
        return "";
    }
    return file[0];
}
