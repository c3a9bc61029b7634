// SPDX-License-Identifier: MIT
// Runs the built program, or a tool, as a child process and collects what it
// wrote and how it ended.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

enum class Sink { capture, closed, full, no_reader, with_stdout };

struct Child {
    std::vector<std::string> env;  // NAME=VALUE, on top of the test's own
    std::vector<std::string> args = {};
    bool preload = true;  // the faulty NSPR in front of the real one
    Sink out = Sink::capture;
    Sink err = Sink::capture;  // with_stdout: into standard output's file
    std::string program = "";  // the build's checker when empty
    std::string dir = "";      // where it starts: the faulty NSPR's directory when empty
};

struct Result {
    std::string out;
    std::string err;
    int status = 0;

    bool exited(int code) const;
    bool signalled(int signal) const;
};

// The program, through the emulator when the build has one.
Result run(const Child &c);

// The file the loader maps for a program's NEEDED entry soname, as ldd tells
// it, started in dir without the test's variables that start with one of
// dropped; "" when it finds none.
std::string loaded_library(const std::string &program, const std::string &dir, const std::string &soname,
                           const std::vector<std::string> &dropped = {});

// A tool (readelf, cmake...) in the C locale, with no preload, with env
// (NAME=VALUE) on top of the test's own variables, less those that start
// with one of dropped.
Result run_tool(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
                const std::vector<std::string> &dropped = {}, const std::string &dir = "");

// What a tool prints on standard output; it must succeed.
std::string tool_output(const std::vector<std::string> &argv);

// The bracketed values of a program's dynamic entries with these tags, such
// as "(NEEDED)": the parts of readelf's lines that no locale changes.
std::vector<std::string> dynamic_values(const std::string &program, std::initializer_list<const char *> tags);

// A path for the faulty NSPR's call log, in a directory of this process's
// own that is removed when it exits.
std::string fresh_log(const std::string &name);

// That directory.
const std::string &scratch();

std::string contents(const std::string &path);
