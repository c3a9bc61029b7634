// SPDX-License-Identifier: MIT
// GoogleTest's main, and two verdicts of its own: a run that selects no test
// fails, since a filter that matches nothing would otherwise pass, doing
// nothing; installed, a run whose tests all skipped exits 77, which the
// runner of installed tests reports as a skip.
#include "layout.h"

#include <gtest/gtest.h>

#include <iostream>

#ifndef GTEST_FLAG_GET  // before GoogleTest 1.12
#define GTEST_FLAG_GET(name) ::testing::GTEST_FLAG(name)
#endif

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    if (GTEST_FLAG_GET(list_tests))
        return status;
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() == 0) {
        std::cerr << argv[0] << ": no test matches the filter \"" << GTEST_FLAG_GET(filter) << "\"\n";
        return 1;
    }
    if (status == 0 && unit.skipped_test_count() == unit.test_to_run_count() && layout().installed)
        return 77;
    return status;
}
