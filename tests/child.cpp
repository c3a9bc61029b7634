// SPDX-License-Identifier: MIT
#include "child.h"

#include "test_config.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

bool Result::exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

bool Result::signalled(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

namespace {

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what + ": " + strerror(errno)); }

}  // namespace

// Under the build tree rather than TMPDIR, which may be missing, read-only
// or shared with other users; made on first use and removed at exit.
const std::string &scratch()
{
    static const std::string dir = [] {
        std::string path = std::string(SCRATCH_PARENT) + "/scratch.XXXXXX";
        if (!mkdtemp(path.data()))
            fail("cannot make " + path);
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
    case Sink::with_stdout:
        dup2(STDOUT_FILENO, fd);
        break;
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

// The test's own environment, less the variables that start with any of
// these prefixes, and less the loader's (LD_DEBUG, LD_PROFILE...), which
// make a child print or write more: all but its library path, which may
// name the NSPR to check.
std::vector<std::string> inherited(const std::vector<std::string> &dropped)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string v = *e;
        bool keep = v.rfind("LD_", 0) != 0 || v.rfind("LD_LIBRARY_PATH=", 0) == 0;
        for (const std::string &prefix : dropped)
            keep = keep && v.rfind(prefix, 0) != 0;
        if (keep)
            env.push_back(v);
    }
    return env;
}

// With memcheck, valgrind writes to descriptor 3, which the child's
// standard error cannot stand in for: it may be closed, or full. What it
// wrote is added to the standard error collected, so that a test that met an
// error sees it there, as well as in the exit status.
Result spawn(const std::vector<std::string> &args, const std::vector<std::string> &env, const char *dir, Sink out,
             Sink err, bool memcheck = false)
{
    std::vector<char *> argv = c_strings(args);
    std::vector<char *> envp = c_strings(env);
    int out_fd = capture_file();
    int err_fd = capture_file();
    int log_fd = memcheck ? capture_file() : -1;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        fail("pipe");
    close(pipe_fds[0]);  // a pipe whose reader has gone

    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        (void)signal(SIGPIPE, SIG_DFL);  // whatever the test runner set
        if (dir && chdir(dir) != 0)
            _exit(126);
        attach(STDOUT_FILENO, out, out_fd, pipe_fds[1]);
        attach(STDERR_FILENO, err, err_fd, pipe_fds[1]);
        if (log_fd == 3)
            (void)fcntl(log_fd, F_SETFD, 0);
        else if (log_fd >= 0)
            (void)dup2(log_fd, 3);
        execvpe(argv[0], argv.data(), envp.data());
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

// The prefixes of the variables that env sets, which replace the test's.
std::vector<std::string> names(const std::vector<std::string> &env, std::vector<std::string> dropped)
{
    for (const std::string &v : env)
        dropped.push_back(v.substr(0, v.find('=') + 1));
    return dropped;
}

// Under an emulator a variable for the program goes to the emulated loader,
// not to the emulator's own.
void give(const std::string &variable, std::vector<std::string> &args, std::vector<std::string> &env)
{
    if (std::vector<std::string>{EMULATOR}.empty())
        env.push_back(variable);
    else
        args.insert(args.end(), {"-E", variable});
}

}  // namespace

Result run(const Child &c)
{
    std::vector<std::string> env = inherited(names(c.env, {"TZ=", "NSPR_FAULTS_"}));
    env.insert(env.end(), c.env.begin(), c.env.end());
    std::vector<std::string> args = {EMULATOR};
    if (MEMCHECK)
        args = {VALGRIND, "-q", "--error-exitcode=99", "--leak-check=full",
                "--show-leak-kinds=definite,indirect,possible", "--errors-for-leak-kinds=definite,indirect,possible",
                // libc's clean-up at exit crashes under valgrind when the
                // loader gives up on a libnspr4 that lacks a call.
                "--run-libc-freeres=no", "--log-fd=3"};
    // The loader splits LD_PRELOAD at blanks and colons, and knows no
    // escape, so the faulty NSPR is named relative to its own directory,
    // which the child starts in.
    if (c.preload)
        give(std::string("LD_PRELOAD=") + ASAN_RUNTIME + "./" + FAULTS_NAME, args, env);
    args.push_back(c.program.empty() ? PROGRAM : c.program);
    args.insert(args.end(), c.args.begin(), c.args.end());
    return spawn(args, env, c.dir.empty() ? FAULTS_DIR : c.dir.c_str(), c.out, c.err, MEMCHECK);
}

std::string loaded_library(const std::string &program, const std::string &dir, const std::string &soname,
                           const std::vector<std::string> &dropped)
{
    std::vector<std::string> env = inherited(dropped);
    std::vector<std::string> args = {EMULATOR};
    give("LD_TRACE_LOADED_OBJECTS=1", args, env);
    args.push_back(program);
    Result r = spawn(args, env, dir.c_str(), Sink::capture, Sink::capture);
    // Lines such as "\tlibnspr4.so => /usr/lib/libnspr4.so (0x7f0000000000)".
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        size_t arrow = line.find(" => ");
        size_t start = line.find_first_not_of(" \t");
        if (arrow == std::string::npos || line.compare(start, arrow - start, soname) != 0)
            continue;
        std::string file = line.substr(arrow + 4);
        size_t address = file.rfind(" (0x");
        if (address != std::string::npos)
            file.resize(address);
        return file == "not found" ? "" : file;
    }
    if (!r.exited(0))
        throw std::runtime_error("the loader cannot list what " + program + " loads: " + r.err);
    return "";
}

Result run_tool(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                const std::vector<std::string> &dropped, const std::string &dir)
{
    // binutils translates its output.
    std::vector<std::string> unwanted = {"LC_", "LANG=", "LANGUAGE="};
    unwanted.insert(unwanted.end(), dropped.begin(), dropped.end());
    std::vector<std::string> all = inherited(names(env, unwanted));
    all.insert(all.end(), env.begin(), env.end());
    all.emplace_back("LC_ALL=C");
    return spawn(argv, all, dir.empty() ? nullptr : dir.c_str(), Sink::capture, Sink::capture);
}

std::string tool_output(const std::vector<std::string> &argv)
{
    Result r = run_tool(argv);
    if (!r.exited(0))
        throw std::runtime_error(argv[0] + " failed with status " + std::to_string(r.status) + ": " + r.err);
    return r.out;
}

std::vector<std::string> dynamic_values(const std::string &program, std::initializer_list<const char *> tags)
{
    std::vector<std::string> values;
    std::istringstream dynamic(tool_output({READELF, "-d", program}));
    for (std::string line; std::getline(dynamic, line);) {
        size_t start = line.find('[');
        bool wanted = false;
        for (const char *tag : tags)
            wanted = wanted || line.find(tag) != std::string::npos;
        // The value runs to the last bracket: it may hold one itself.
        if (wanted && start != std::string::npos)
            values.push_back(line.substr(start + 1, line.rfind(']') - start - 1));
    }
    return values;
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
