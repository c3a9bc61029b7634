// SPDX-License-Identifier: MIT
// A scratch directory of this test process's own, under the build tree.
#pragma once

#include <string>

// Made on first use, removed when the process exits.
const std::string &scratch();

// A directory of this process's own that a program copied there can run
// from, as the copies of the suite must: scratch(), unless the filesystem
// it is on is mounted noexec, then one in TMPDIR (/tmp where unset), made
// on first use and removed when the process exits. Where that one's is
// noexec too, dir is "" and why says so.
struct RunnableScratch {
    std::string dir;
    std::string why;
};
const RunnableScratch &runnable_scratch();

// A path there for the faulty NSPR's call log, not yet written.
std::string fresh_log(const std::string &name);

std::string contents(const std::string &path);
