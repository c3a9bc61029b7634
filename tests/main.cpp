// SPDX-License-Identifier: MIT
// GoogleTest's main, and verdicts of its own: GoogleTest's variables
// (GTEST_FILTER, GTEST_TOTAL_SHARDS...) are ignored, so that the caller's
// environment never narrows a listing or a run; installed, a run that a
// .test file started fails where the suite's own tree has no such file, or
// where the runner of installed tests read it in a tree whose checker is not
// the one tested; a run that selects no test fails, since a filter that
// matches nothing would otherwise pass, doing nothing; installed, a run whose tests all skipped exits 77, which the
// runner of installed tests reports as a skip.
#include "layout.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#ifndef GTEST_FLAG_GET  // before GoogleTest 1.12
#define GTEST_FLAG_GET(name) ::testing::GTEST_FLAG(name)
#endif

namespace {

std::vector<std::string> &ignored()
{
    static std::vector<std::string> names;
    return names;
}

// Before any other initializer, and so before GoogleTest (a static
// library) takes its flags' defaults from the environment.
__attribute__((constructor(101))) void ignore_googletest_variables()
{
    for (bool again = true; again;) {
        again = false;
        for (char **e = environ; *e && !again; ++e) {
            const std::string entry = *e;
            if (entry.rfind("GTEST_", 0) == 0 || entry.rfind("TESTBRIDGE_", 0) == 0) {
                ignored().push_back(entry.substr(0, entry.find('=')));
                unsetenv(ignored().back().c_str());
                again = true;
            }
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    suite_started_as(argv[0]);
    for (const std::string &name : ignored())
        std::cerr << argv[0] << ": ignoring " << name << ": GoogleTest's flags come from the command line alone\n";
    testing::InitGoogleTest(&argc, argv);
    const bool from_file = std::find(argv + 1, argv + argc, std::string(from_test_file)) != argv + argc;
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    try {
        const std::string why = layout().installed ? not_its_own_tree(GTEST_FLAG_GET(filter), from_file) : "";
        if (!why.empty()) {
            std::cerr << argv[0] << ": " << why << "\n";
            return 1;
        }
    } catch (const std::exception &e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    int status = RUN_ALL_TESTS();
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() == 0) {
        std::cerr << argv[0] << ": no test matches the filter \"" << GTEST_FLAG_GET(filter) << "\"\n";
        return 1;
    }
    if (status == 0 && unit.skipped_test_count() == unit.test_to_run_count() && layout().installed)
        return 77;
    return status;
}
