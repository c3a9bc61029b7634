// SPDX-License-Identifier: MIT
// Where the suite finds what it tests. Run from its build tree: the build's
// checker, manual page and tools. Installed, beside the installed-paths file
// that install writes: the checker and manual page installed with it, found
// from its own directory, whatever the prefix or wherever the tree was
// copied, and the tools on PATH, run natively.
#pragma once

#include <string>
#include <vector>

struct Layout {
    bool installed = false;
    std::string suite;           // this test program
    std::string program;         // the checker
    std::string faults_dir;      // the faulty NSPR's directory
    std::string incomplete_dir;  // the libnspr4 that lacks a call
    std::string man_page;
    std::string readelf;
    std::string nm;
    std::string groff;
    std::string cmake;
    std::string readers_dir;     // cmake/'s readers of readelf and the loader
    std::string scratch_parent;  // where the scratch directory goes
    std::vector<std::string> emulator;
    bool memcheck = false;
};

// Read on first use; throws when the suite is neither in its build tree nor
// installed.
const Layout &layout();
