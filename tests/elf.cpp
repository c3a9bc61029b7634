// SPDX-License-Identifier: MIT
#include "elf.h"

#include "child.h"
#include "layout.h"
#include "scratch.h"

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
    // cmake sees only the definitions that come before -P, so the script goes last.
    argv.insert(argv.end(), {"-P", layout().readers_dir + "/" + reader});
    std::vector<std::string> lines;
    // tool_output throws unless cmake exits with 0, so a reader that fails is not taken for one
    // that found nothing.
    std::istringstream out(tool_output(argv));
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

std::vector<std::string> dynamic_values(const std::string &program, const std::string &tags)
{
    return read_by("elf.cmake", {"READELF=" + layout().readelf, "FILE=" + program, "TAG=" + tags});
}

std::vector<std::string> run_path_entries(const std::string &program)
{
    std::vector<std::string> entries;
    for (const std::string &run_path : dynamic_values(program, "RUNPATH")) {
        // getline gives no last entry after a final colon, so one more is added: "a:" becomes
        // "a::" and yields "a" and "", and an empty RUNPATH yields one empty entry.
        std::istringstream list(run_path + ":");
        for (std::string entry; std::getline(list, entry, ':');)
            entries.push_back(entry);
    }
    return entries;
}

namespace {

// What the loader lists for a program started in dir with the whole
// environment env, as a file for loader-listing.cmake.
std::string listing(const std::string &program, const std::string &dir, std::vector<std::string> env, Result &r)
{
    std::vector<std::string> args = emulator();
    // With this variable set the loader lists the libraries and does not run the program. It has
    // to be given before the program's name is added, as under an emulator it is an option in
    // args.
    give_to_target("LD_TRACE_LOADED_OBJECTS=1", args, env);
    args.push_back(program);
    r = spawn(args, env, dir);
    static int count;
    std::string file = scratch() + "/listing." + std::to_string(++count);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // reader opens it.
    std::ofstream(file) << r.out;
    return file;
}

}  // namespace

std::string loaded_library(const std::string &program, const std::string &dir, const std::string &soname,
                           const std::vector<std::string> &dropped)
{
    Result r;
    const std::string file = listing(program, dir, inherited(dropped), r);
    std::vector<std::string> mapped = read_by("loader-listing.cmake", {"LISTING=" + file, "NEEDED=" + soname});
    // The exit status counts only when no file was found: a listing that names one for soname is
    // an answer even if the loader failed over something else.
    if (mapped.empty() || mapped[0].empty()) {
        if (!r.exited(0))
            throw std::runtime_error("the loader cannot list what " + program + " loads: " + r.err);
        return "";
    }
    return mapped[0];
}

std::vector<std::string> loaded_libraries(const std::string &program, const std::string &dir,
                                          const std::vector<std::string> &env)
{
    Result r;
    const std::string file = listing(program, dir, env, r);
    // Here the whole list is the answer, so a listing from a loader that failed is refused,
    // however much it printed.
    if (!r.exited(0))
        throw std::runtime_error("the loader cannot list what " + program + " loads: " + r.err);
    return read_by("loader-listing.cmake", {"LISTING=" + file});
}

std::vector<Binding> bindings(const std::string &program, const std::string &dir, const std::string &prefix,
                              const std::vector<std::string> &dropped)
{
    std::string calls;
    for (const std::string &call :
         read_by("elf.cmake", {"READELF=" + layout().readelf, "FILE=" + program, "UNDEFINED=" + prefix}))
        calls += (calls.empty() ? "" : ",") + call;
    std::vector<std::string> args = emulator();
    std::vector<std::string> env = inherited(dropped);
    // LD_BIND_NOW resolves functions at once, not at their first call, and when tracing the loader
    // relocates only if LD_WARN is set: without them there would be few bindings to report.
    for (const char *variable : {"LD_TRACE_LOADED_OBJECTS=1", "LD_BIND_NOW=1", "LD_WARN=yes", "LD_DEBUG=bindings"})
        give_to_target(variable, args, env);
    args.push_back(program);
    Result r = spawn(args, env, dir);
    if (!r.exited(0))
        throw std::runtime_error("the loader cannot list what " + program + " loads: " + r.err);
    static int count;
    const std::string file = scratch() + "/bindings." + std::to_string(++count);
    // The loader writes its LD_DEBUG lines to standard error.
    std::ofstream(file) << r.err;
    std::vector<Binding> bound;
    for (const std::string &line :
         read_by("loader-listing.cmake", {"BINDINGS=" + file, "PROGRAM=" + program, "CALLS=" + calls})) {
        // Only the first blank separates, so a path with blanks stays whole. A line without one is
        // a call that has no object.
        const size_t blank = line.find(' ');
        bound.push_back({line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1)});
    }
    return bound;
}
