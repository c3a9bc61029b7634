// SPDX-License-Identifier: MIT
#include "prefix.h"

#include "scratch.h"

#include <cctype>
#include <fstream>

std::string escaped(const std::string &path)
{
    std::string result;
    for (char ch : path) {
        // Without the cast, a byte above 127 could reach isalnum as a negative value, which is
        // undefined.
        if (!std::isalnum(static_cast<unsigned char>(ch)) && std::string("/._$,+-").find(ch) == std::string::npos)
            result += '\\';
        result += ch;
    }
    return result;
}

std::string shell_quoted(const std::string &path)
{
    std::string result = "'";
    // A single quote cannot stand inside single quotes, so the string is closed, an escaped quote
    // added and the string reopened: it's becomes 'it'\''s'.
    for (char ch : path)
        result += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return result + "'";
}

Prefix make_prefix(const std::string &name, const std::string &libs, const std::string &libdir,
                   const std::string &pkgconfig)
{
    const std::string dir = scratch() + "/" + name;
    Prefix p{dir, fs::path(libdir).is_absolute() ? libdir : dir + "/" + libdir, pkgconfig};
    fs::create_directories(p.pc_dir());
    fs::create_directories(p.libdir);
    // The temporary stream closes at the end of this statement, so nspr.pc is whole when the
    // function returns.
    std::ofstream(p.pc_dir() + "/nspr.pc")
        << "libdir=" << escaped(p.libdir) << "\n"
        << "Name: NSPR\nDescription: a prefix for the tests\nVersion: 4.0\n"
        << "Libs: " << libs << "\nCflags: -I" << escaped(layout().nspr_include_dir) << "\n";
    return p;
}

void open_to_others(std::initializer_list<std::string> dirs)
{
    for (const std::string &dir : dirs)
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
}

Prefix with_copy(const Prefix &p)
{
    // copy_file throws where its target exists, so a prefix takes one copy.
    p.copy_library(p.library());
    return p;
}

void write_file(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

void write_script(const std::string &path, const std::string &body)
{
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
}

std::string linker_script(const std::string &command, const std::string &file)
{
    return command + "(\"" + file + "\")\n";
}

Staged make_staged(const std::string &name, bool installed_copy)
{
    const std::string stage = scratch() + "/" + name + "/stage";
    const std::string prefix = scratch() + "/" + name + "/installed";
    // make_prefix puts scratch() in front, so nspr.pc lands below stage + prefix, while an
    // absolute libdir is kept without the stage.
    Prefix pc = make_prefix(name + "/stage" + prefix, "-L${libdir} -lnspr4", prefix + "/lib");
    pc.copy_library(stage + pc.library());
    if (installed_copy)
        pc.copy_library(pc.library());
    // The symlink call makes the link alone, so its parent must exist first.
    fs::create_directories(fs::path(stage + layout().nspr_include_dir).parent_path());
    fs::create_directory_symlink(layout().nspr_include_dir, stage + layout().nspr_include_dir);
    return {stage, prefix, pc};
}
