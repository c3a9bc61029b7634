// SPDX-License-Identifier: MIT
// The clock the suite reads, as the loader binds its calls for the time.
#pragma once

#include <string>
#include <vector>

// The files, other than the C library, that the loader binds the suite's
// calls for the time of day to (clock_gettime, gettimeofday, time), past
// the suite's own (a sanitizer's, which hands them on): an interposer that
// fakes the clock, libfaketime's from LD_PRELOAD or /etc/ld.so.preload;
// none where the suite reads the C library's clock.
std::vector<std::string> clock_interposers();
