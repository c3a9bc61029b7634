// SPDX-License-Identifier: MIT
// GoogleTest's main, with a verdict of its own: installed, a run whose tests
// all skipped exits 77, which the runner of installed tests reports as a
// skip.
#include "layout.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    if (status == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count() &&
        layout().installed)
        return 77;
    return status;
}
