// SPDX-License-Identifier: MIT
#include "elf.h"

#include "child.h"
#include "test_config.h"

#include <sstream>
#include <stdexcept>

std::vector<std::string> dynamic_values(const std::string &program, std::initializer_list<const char *> tags)
{
    std::vector<std::string> values;
    std::istringstream dynamic(tool_output({READELF, "-d", program}));
    for (std::string line; std::getline(dynamic, line);) {
        size_t start = line.find('[');
        bool wanted = false;
        for (const char *tag : tags)
            wanted = wanted || line.find(tag) != std::string::npos;
        // The value runs to the last bracket: it may hold one itself.
        if (wanted && start != std::string::npos)
            values.push_back(line.substr(start + 1, line.rfind(']') - start - 1));
    }
    return values;
}

std::vector<std::string> run_path_entries(const std::string &program)
{
    std::vector<std::string> entries;
    for (const std::string &run_path : dynamic_values(program, {"(RUNPATH)"})) {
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
    give("LD_TRACE_LOADED_OBJECTS=1", args, env);
    args.push_back(program);
    Result r = spawn(args, env, dir);
    // Lines such as "\tlibnspr4.so => /usr/lib/libnspr4.so (0x7f0000000000)".
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        size_t arrow = line.find(" => ");
        size_t start = line.find_first_not_of(" \t");
        if (arrow == std::string::npos || line.compare(start, arrow - start, soname) != 0)
            continue;
        std::string file = line.substr(arrow + 4);
        size_t address = file.rfind(" (0x");
        if (address != std::string::npos)
            file.resize(address);
        return file == "not found" ? "" : file;
    }
    if (!r.exited(0))
        throw std::runtime_error("the loader cannot list what " + program + " loads: " + r.err);
    return "";
}
