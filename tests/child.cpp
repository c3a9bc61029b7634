// SPDX-License-Identifier: MIT
#include "child.h"

#include "layout.h"
#include "scratch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

bool Result::exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

bool Result::signalled(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

// waitpid is never asked about stopped children: a child that did not exit
// was killed.
std::string how_it_ended(int status)
{
    if (WIFEXITED(status))
        return "exited with " + std::to_string(WEXITSTATUS(status));
    return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
}

namespace {

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what + ": " + strerror(errno)); }

// An unnamed file for one stream of one child.
int capture_file()
{
    static int count;
    std::string path = scratch() + "/capture." + std::to_string(++count);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot open " + path);
    unlink(path.c_str());
    return fd;
}

std::string drain(int fd)
{
    std::string text;
    char chunk[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n)
        text.append(chunk, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Points fd at what the sink asks for; runs in the child, before exec.
void attach(int fd, Sink sink, int capture, int pipe_write_end)
{
    switch (sink) {
    case Sink::capture:
        dup2(capture, fd);
        break;
    case Sink::closed:
        close(fd);
        break;
    case Sink::full:
        dup2(open("/dev/full", O_WRONLY), fd);
        break;
    case Sink::no_reader:
        dup2(pipe_write_end, fd);
        break;
    case Sink::no_reader_sigpipe_ignored:
        dup2(pipe_write_end, fd);
        (void)signal(SIGPIPE, SIG_IGN);
        break;
    case Sink::with_stdout:
        dup2(STDOUT_FILENO, fd);
        break;
    case Sink::past_size_limit: {
        dup2(capture, fd);
        // No core file either, which SIGXFSZ would otherwise leave.
        const rlimit none{0, 0};
        (void)setrlimit(RLIMIT_FSIZE, &none);
        (void)setrlimit(RLIMIT_CORE, &none);
        break;
    }
    }
}

// What execve takes: a null-terminated array of C strings.
std::vector<char *> c_strings(const std::vector<std::string> &strings)
{
    std::vector<char *> result;
    result.reserve(strings.size() + 1);
    for (const auto &s : strings)
        result.push_back(const_cast<char *>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

// The system's search path for its standard tools (getconf PATH).
std::string default_path()
{
    std::string path(confstr(_CS_PATH, nullptr, 0), '\0');
    (void)confstr(_CS_PATH, path.data(), path.size());
    path.pop_back();  // confstr's NUL
    return path;
}

}  // namespace

Result spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &dir,
             Sink out, Sink err, bool log_fd_3)
{
    std::vector<char *> args = c_strings(argv);
    std::vector<char *> envp = c_strings(env);
    int out_fd = capture_file();
    int err_fd = capture_file();
    int log_fd = log_fd_3 ? capture_file() : -1;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        fail("pipe");
    close(pipe_fds[0]);  // a pipe whose reader has gone

    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        (void)signal(SIGPIPE, SIG_DFL);  // whatever the test runner set
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(126);
        attach(STDOUT_FILENO, out, out_fd, pipe_fds[1]);
        attach(STDERR_FILENO, err, err_fd, pipe_fds[1]);
        if (log_fd == 3)
            (void)fcntl(log_fd, F_SETFD, 0);
        else if (log_fd >= 0)
            (void)dup2(log_fd, 3);
        execvpe(args[0], args.data(), envp.data());
        // As a shell says it, which the status alone does not.
        const std::string why = std::string(args[0]) + ": cannot run: " + strerror(errno) + "\n";
        (void)!write(STDERR_FILENO, why.data(), why.size());
        _exit(127);
    }
    close(pipe_fds[1]);
    Result r;
    while (waitpid(pid, &r.status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    r.out = drain(out_fd);
    r.err = drain(err_fd);
    if (log_fd >= 0)
        r.err += drain(log_fd);
    return r;
}

std::vector<std::string> inherited(const std::vector<std::string> &dropped)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string v = *e;
        // The library path is kept: it may name the NSPR to check. A
        // caller that wants none drops it too.
        bool keep = true;
        for (const std::string &loader : layout().loader_variables)
            keep = keep && (v.rfind(loader, 0) != 0 || v.rfind("LD_LIBRARY_PATH=", 0) == 0);
        for (const std::string &prefix : dropped)
            keep = keep && v.rfind(prefix, 0) != 0;
        if (keep)
            env.push_back(v);
    }
    return env;
}

std::vector<std::string> environment_with(const std::vector<std::string> &env, std::vector<std::string> dropped)
{
    for (const std::string &v : env)
        dropped.push_back(v.substr(0, v.find('=') + 1));
    std::vector<std::string> all = inherited(dropped);
    all.insert(all.end(), env.begin(), env.end());
    return all;
}

std::vector<std::string> emulator() { return layout().emulator; }

void give_to_target(const std::string &variable, std::vector<std::string> &argv, std::vector<std::string> &env)
{
    if (emulator().empty())
        env.push_back(variable);
    else
        argv.insert(argv.end(), {"-E", variable});
}

Result run_tool(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                const std::vector<std::string> &dropped, const std::string &dir)
{
    // binutils translates its output, unless the test asks for a language.
    std::vector<std::string> unwanted = {"LC_", "LANG=", "LANGUAGE="};
    unwanted.insert(unwanted.end(), dropped.begin(), dropped.end());
    std::vector<std::string> all = environment_with(env, unwanted);
    if (std::none_of(env.begin(), env.end(), [](const std::string &v) { return v.rfind("LC_ALL=", 0) == 0; }))
        all.emplace_back("LC_ALL=C");
    // Tools run others by name (cmake its build tool, groff troff), and
    // groff run by name finds itself on PATH: without one it crashes.
    if (std::none_of(all.begin(), all.end(), [](const std::string &v) { return v.rfind("PATH=", 0) == 0; }))
        all.push_back("PATH=" + default_path());
    return spawn(argv, all, dir);
}

std::string tool_output(const std::vector<std::string> &argv)
{
    Result r = run_tool(argv);
    if (!r.exited(0))
        throw std::runtime_error(argv[0] + " " + how_it_ended(r.status) + ": " + r.err);
    return r.out;
}
