// SPDX-License-Identifier: MIT
#include "checker.h"

#include "clock.h"
#include "layout.h"
#include "scratch.h"

Result run(const Run &r)
{
    std::vector<std::string> added = r.env;
    // valgrind keeps a copy of the command line in TMPDIR, and leaves it
    // there when a file size limit stops its writing: the test's scratch
    // directory goes with the test.
    if (layout().memcheck)
        added.push_back("TMPDIR=" + scratch());
    std::vector<std::string> env = environment_with(added, {"TZ=", "NSPR_FAULTS_"});
    std::vector<std::string> args = emulator();
    if (layout().memcheck)
        args = {layout().valgrind, "-q", "--error-exitcode=99", "--leak-check=full",
                "--show-leak-kinds=definite,indirect,possible", "--errors-for-leak-kinds=definite,indirect,possible",
                // libc's clean-up at exit crashes under valgrind when the
                // loader gives up on a libnspr4 that lacks a call.
                "--run-libc-freeres=no",
                // Not standard error, which a test may close or fill.
                "--log-fd=3"};
    // The loader splits LD_PRELOAD at blanks and colons, and knows no
    // escape, so the faulty NSPR is named relative to its own directory,
    // which the child starts in.
    std::string preload;
    if (r.suites_clock)
        for (const std::string &file : clock_interposers())
            preload += file + ":";
    if (r.nspr == Nspr::faulty)
        preload += "./" + layout().faults_name;
    if (!preload.empty())
        give_to_target("LD_PRELOAD=" + layout().asan_preload + preload, args, env);
    args.push_back(r.program.empty() ? layout().program : r.program);
    args.insert(args.end(), r.args.begin(), r.args.end());
    return spawn(args, env, r.dir.empty() ? layout().faults_dir : r.dir, r.out, r.err, layout().memcheck);
}
