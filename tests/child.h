// SPDX-License-Identifier: MIT
// Runs a child process and collects what it wrote and how it ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where one of the child's output streams goes. past_size_limit captures
// it, with a file size limit of 0 for the whole child;
// no_reader_sigpipe_ignored is no_reader for a child that inherits SIGPIPE
// ignored, as from a shell's trap '' PIPE.
enum class Sink : std::uint8_t {
    capture,
    closed,
    full,
    no_reader,
    no_reader_sigpipe_ignored,
    with_stdout,
    past_size_limit
};

struct Result {
    std::string out;
    std::string err;
    int status = 0;

    bool exited(int code) const;
    bool signalled(int signal) const;
};

// How a child ended, from its wait status: "exited with 1", "killed by
// signal 11 (Segmentation fault)".
std::string how_it_ended(int status);

// argv[0] found on PATH; env is the whole environment; dir is where it
// starts ("" for here). Where it cannot be run, it exits with 127, saying
// why on standard error. With log_fd_3, what the child writes to descriptor
// 3 is added to the standard error collected.
Result spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &dir = "",
             Sink out = Sink::capture, Sink err = Sink::capture, bool log_fd_3 = false);

// The test's own environment, less the variables that start with one of
// dropped, and less the loader's (cmake/readers/loader-env.cmake: LD_DEBUG,
// LD_PRELOAD...), which make a child print, write or load more: all but its
// library path, which may name the NSPR to check.
std::vector<std::string> inherited(const std::vector<std::string> &dropped = {});

// env (NAME=VALUE) on top of the test's own environment (inherited), less
// the variables that start with one of dropped and those that env sets.
std::vector<std::string> environment_with(const std::vector<std::string> &env, std::vector<std::string> dropped = {});

// The build's emulator and its arguments, if it has one.
std::vector<std::string> emulator();

// A variable for a program of the target, added to the emulator's argv, or
// else to env: under an emulator it goes to the emulated loader, not to the
// emulator's own.
void give_to_target(const std::string &variable, std::vector<std::string> &argv, std::vector<std::string> &env);

// A tool (readelf, cmake...) in the C locale unless env sets LC_ALL, with
// env (NAME=VALUE) on top of the test's own variables, less those that
// start with one of dropped, and the system's default PATH where that
// leaves none.
Result run_tool(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
                const std::vector<std::string> &dropped = {}, const std::string &dir = "");

// What a tool prints on standard output; it must succeed.
std::string tool_output(const std::vector<std::string> &argv);
