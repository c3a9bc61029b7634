// SPDX-License-Identifier: MIT
#include "clock.h"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

// Asks the dynamic loader for each time call twice, once past the suite and once in the C library
// alone, and collects the file behind each definition where the two answers differ.
std::vector<std::string> clock_interposers()
{
    // RTLD_NOLOAD yields a handle only if the library is already mapped, and dlclose gives that
    // reference back.
    void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!libc)
        throw std::runtime_error(std::string("the C library is not loaded: ") + dlerror());
    std::vector<std::string> files;
    for (const char *call : {"clock_gettime", "gettimeofday", "time"}) {
        // The first definition past the suite's own, as the loader finds it.
        void *taken = dlsym(RTLD_NEXT, call);
        if (!taken || taken == dlsym(libc, call))
            continue;
        Dl_info info{};
        if (dladdr(taken, &info) == 0 || !info.dli_fname || !*info.dli_fname) {
            dlclose(libc);
            throw std::runtime_error(std::string("the loader names no file for the suite's ") + call);
        }
        if (std::find(files.begin(), files.end(), info.dli_fname) == files.end())
            files.emplace_back(info.dli_fname);
    }
    dlclose(libc);
    return files;
}
