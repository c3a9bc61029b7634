// SPDX-License-Identifier: MIT
// What a binary of the target is made of, and what the loader makes of it,
// asked of readelf and of the loader itself.
#pragma once

#include <string>
#include <vector>

// The values of a program's dynamic entries whose tags match tags (a
// regular expression: NEEDED, "RUNPATH|RPATH"), in their order, as the
// build's reader of readelf's output (cmake/readers/elf.cmake) gives them.
std::vector<std::string> dynamic_values(const std::string &program, const std::string &tags);

// The entries of a program's RUNPATH, in order, empty ones included; none
// when it has no RUNPATH.
std::vector<std::string> run_path_entries(const std::string &program);

// The file the loader maps for a program's NEEDED entry soname, as it lists
// them, started in dir without the test's variables that start with one of
// dropped, read as the build reads the listing (cmake/readers/loader-listing.cmake);
// "" when it finds none.
std::string loaded_library(const std::string &program, const std::string &dir, const std::string &soname,
                           const std::vector<std::string> &dropped = {});

// Every file the loader maps for a program started in dir with the whole
// environment env, in the order it lists them.
std::vector<std::string> loaded_libraries(const std::string &program, const std::string &dir,
                                          const std::vector<std::string> &env);

// A call of a program's and the object the loader binds it to, "" for none.
struct Binding {
    std::string call;
    std::string object;
};

// Where the loader binds each of a program's undefined symbols whose names
// begin with prefix (PR_), started in dir without the test's variables that
// start with one of dropped, asked as the build asks it (as `ldd -r` does,
// with LD_DEBUG=bindings), read as the build reads it
// (cmake/readers/loader-listing.cmake); the calls as the build reads them from
// readelf (cmake/readers/elf.cmake).
std::vector<Binding> bindings(const std::string &program, const std::string &dir, const std::string &prefix,
                              const std::vector<std::string> &dropped = {});
