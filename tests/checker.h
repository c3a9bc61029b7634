// SPDX-License-Identifier: MIT
// Runs the built checker as the suite does: with the faulty NSPR of
// nspr_faults.c preloaded ahead of the real one, or with the real NSPR
// alone; through the build's emulator, or valgrind's memcheck, if any.
#pragma once

#include "child.h"

#include <cstdint>
#include <string>
#include <vector>

enum class Nspr : std::uint8_t { faulty, real };

struct Run {
    std::vector<std::string> env;  // NAME=VALUE, on top of the test's own
    Nspr nspr = Nspr::faulty;
    std::vector<std::string> args = {};
    Sink out = Sink::capture;
    Sink err = Sink::capture;  // with_stdout: into standard output's file
    std::string program{};     // the build's checker when empty
    std::string dir{};         // where it starts: the faulty NSPR's directory when empty
    // With the interposers of the suite's own clock preloaded
    // (clock_interposers), for a run whose time is held against the suite's.
    bool suites_clock = false;
};

Result run(const Run &r);
