// SPDX-License-Identifier: MIT
#include "locales.h"

#include "child.h"
#include "scratch.h"

#include <cstdio>
#include <filesystem>

// Builds the locale in the scratch directory and renames it into dir only when finished, so that a
// run alongside does not pick up a half-written one.
std::vector<std::string> made_locale(const std::string &dir, const std::string &name, std::string &why)
{
    if (!std::filesystem::exists(dir + "/" + name)) {
        const std::string made = scratch() + "/" + name;
        // "de_DE.UTF-8" gives source de_DE and charmap UTF-8; without a dot, substr up to npos
        // keeps the whole name as source.
        const size_t dot = name.find('.');
        const std::string source = name.substr(0, dot);
        const std::string charmap = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
        Result r = run_tool({"localedef", "-i", source, "-f", charmap,
                             __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? "--big-endian" : "--little-endian", made});
        // Returning before the rename leaves dir without the name, so a later call tries again.
        if (!r.exited(0)) {
            why = "localedef " + how_it_ended(r.status) + " (apt-get install locales): " + r.out + r.err;
            return {};
        }
        // Where a test run alongside came first, its copy stays.
        std::filesystem::create_directories(dir);
        (void)std::rename(made.c_str(), (dir + "/" + name).c_str());
    }
    return {"LOCPATH=" + dir, "LC_ALL=" + name};
}
