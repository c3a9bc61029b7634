// SPDX-License-Identifier: MIT
#include "scratch.h"

#include "layout.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Under the build tree rather than TMPDIR, which may be missing, read-only
// or shared with other users; installed, in the directory the runner gives
// each test. Absolute, since children start elsewhere.
const std::string &scratch()
{
    static const std::string dir = [] {
        std::string path = std::filesystem::absolute(layout().scratch_parent).string() + "/scratch.XXXXXX";
        if (!mkdtemp(path.data()))
            throw std::runtime_error("cannot make " + path + ": " + strerror(errno));
        return path;
    }();
    static const struct Remover {
        ~Remover()
        {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } remover;
    return dir;
}

std::string fresh_log(const std::string &name)
{
    std::string path = scratch() + "/" + name + ".log";
    (void)std::remove(path.c_str());
    return path;
}

std::string contents(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
