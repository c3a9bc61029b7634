// SPDX-License-Identifier: MIT
// Runs the built program, or a tool, as a child process and collects what it
// wrote and how it ended.
#pragma once

#include <string>
#include <vector>

enum class Sink { capture, closed, full, no_reader, with_stdout };

struct Child {
    std::vector<std::string> env;  // NAME=VALUE, on top of the test's own
    std::vector<std::string> args = {};
    bool preload = true;  // the faulty NSPR in front of the real one
    Sink out = Sink::capture;
    Sink err = Sink::capture;  // with_stdout: into standard output's file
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

// A tool of the build's toolchain, in the C locale, with no preload; its
// standard output.
std::string tool_output(const std::vector<std::string> &argv);

// A path for the faulty NSPR's call log, in a directory of this process's
// own that is removed when it exits.
std::string fresh_log(const std::string &name);

std::string contents(const std::string &path);
