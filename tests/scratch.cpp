// SPDX-License-Identifier: MIT
#include "scratch.h"

#include "layout.h"

#include <sys/statvfs.h>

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

namespace {

// A directory made in parent, removed when the process exits; once.
const std::string &made_in(const std::string &parent)
{
    static std::string made;
    made = std::filesystem::absolute(parent).string() + "/nspr-timefmt-check.XXXXXX";
    if (!mkdtemp(made.data()))
        throw std::runtime_error("cannot make " + made + ": " + strerror(errno));
    static const struct Remover {
        ~Remover()
        {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        }
    } remover;
    return made;
}

// Why a program in dir cannot run: its filesystem is mounted noexec, or
// cannot be read; or "".
std::string why_nothing_runs_in(const std::string &dir)
{
    struct statvfs fs = {};
    if (statvfs(dir.c_str(), &fs) != 0)
        return "cannot read the filesystem of " + dir + ": " + strerror(errno);
    return (fs.f_flag & ST_NOEXEC) != 0 ? dir + " is on a filesystem mounted noexec" : "";
}

}  // namespace

const RunnableScratch &runnable_scratch()
{
    static const RunnableScratch found = []() -> RunnableScratch {
        const std::string own = why_nothing_runs_in(scratch());
        if (own.empty())
            return {scratch(), ""};
        const char *tmpdir = getenv("TMPDIR");
        const std::string temporary = tmpdir && *tmpdir ? tmpdir : "/tmp";
        const std::string theirs = why_nothing_runs_in(temporary);
        if (theirs.empty())
            return {made_in(temporary), ""};
        return {"", "no copied program can run: " + own + ", and TMPDIR's " + theirs +
                        (tmpdir && *tmpdir ? "" : " (TMPDIR is unset)") +
                        ": set TMPDIR to a directory on a filesystem mounted without noexec "
                        "(gnome-desktop-testing-runner makes each test's directory there)"};
    }();
    return found;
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
