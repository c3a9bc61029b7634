// SPDX-License-Identifier: MIT
// The NSPR prefixes the build tests make, each with an nspr.pc of its own,
// and the files they write into them.
#pragma once

#include "layout.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A prefix whose nspr.pc, in its pkgconfig directory (by default
// lib/pkgconfig), names libdir (by default its lib/, as a path from /) and
// the headers of the NSPR this build checks.
struct Prefix {
    std::string dir;
    std::string libdir;
    std::string pkgconfig = "lib/pkgconfig";

    std::string pc_dir() const { return dir + "/" + pkgconfig; }
    // Configure's environment: this nspr.pc and no other.
    std::vector<std::string> env() const { return {"PKG_CONFIG_LIBDIR=" + pc_dir()}; }
    std::string library() const { return libdir + "/libnspr4.so"; }
    void copy_library(const std::string &to) const
    {
        fs::create_directories(fs::path(to).parent_path());
        fs::copy_file(layout().nspr4, to);
    }
};

// pkg-config splits its values at blanks, and reads quotes, unless escaped;
// the build tree's path may hold both.
std::string escaped(const std::string &path);

// Linker flags (LDFLAGS, CMAKE_EXE_LINKER_FLAGS) reach the shell as they
// are; the build tree's path may hold blanks and quotes.
std::string shell_quoted(const std::string &path);

// The prefix name, under the scratch directory. libs may name ${libdir};
// paths in it must be escaped. libdir and pkgconfig are the prefix's own
// directories (lib64, share/pkgconfig); libdir may be a path elsewhere.
Prefix make_prefix(const std::string &name, const std::string &libs = "-L${libdir} -lnspr4",
                   const std::string &libdir = "lib", const std::string &pkgconfig = "lib/pkgconfig");

// Directories that other users may enter and list, whatever the umask.
void open_to_others(std::initializer_list<std::string> dirs);

// The prefix, with a copy of the library configure found in its libdir.
Prefix with_copy(const Prefix &p);

void write_file(const std::string &path, const std::string &text);

// A shell script of the owner's, to stand in for a tool: body after its
// "#!/bin/sh" line, its directory made where missing.
void write_script(const std::string &path, const std::string &body);

// A GNU ld script of one command naming one file, quoted for the blanks
// and quotes a path may hold.
std::string linker_script(const std::string &command, const std::string &file);

// An NSPR installed with DESTDIR=stage, as a --prefix build installs it:
// its nspr.pc, in stage + the prefix's lib/pkgconfig, names the prefix's
// lib, which holds another copy (the machine's, say) unless installed_copy
// is false. The headers are also where a sysroot's -I leads.
struct Staged {
    std::string stage;
    std::string prefix;  // as it will be installed
    Prefix pc;           // the staged nspr.pc; its libdir the prefix's
    std::string staged_library() const { return stage + pc.library(); }
};

Staged make_staged(const std::string &name, bool installed_copy = true);
