// SPDX-License-Identifier: MIT
// A scratch directory of this test process's own, under the build tree.
#pragma once

#include <string>

// Made on first use, removed when the process exits.
const std::string &scratch();

// A path there for the faulty NSPR's call log, not yet written.
std::string fresh_log(const std::string &name);

std::string contents(const std::string &path);
