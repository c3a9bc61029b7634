// SPDX-License-Identifier: MIT
// The build's check of the manual page.

#include "project.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The manual page's check of page, with the groff configure found.
Result man_page_check(const std::string &page, const std::vector<std::string> &env = {})
{
    return cmake(
        {"-DGROFF=" + layout().groff, "-DMAN_PAGE=" + page, "-P", layout().source_dir + "/tests/man_page.cmake"}, env);
}

// The manual page's check holds when the suite runs with the loader's
// debugging output on, which groff would print too.
TEST(ManPageCheck, HoldsUnderTheLoadersDebuggingOutput)
{
    Result r = man_page_check(layout().man_page, {"LD_DEBUG=libs"});
    EXPECT_TRUE(r.exited(0)) << r.err;
}

// It runs that groff, not whichever PATH names first.
TEST(ManPageCheck, RunsTheGroffConfigureFound)
{
    const std::string dir = scratch() + "/other-groff";
    write_script(dir + "/groff", "echo another groff >&2\nexit 1\n");
    Result r = man_page_check(layout().man_page, {"PATH=" + dir});
    EXPECT_TRUE(r.exited(0)) << r.err;
}

// Where an exported shell function, as a cluster's module command is,
// holds a '[' and a ';': the loader's variables after it are cleared too.
TEST(ManPageCheck, HoldsUnderTheLoadersDebuggingOutputBesideAnExportedShellFunction)
{
    Result r =
        man_page_check(layout().man_page,
                       {"BASH_FUNC_module%%=() {  local _mlre;\n if [ \"$1\" = load ]; then\n eval \"$(modulecmd bash "
                        "\"$@\")\";\n fi\n}",
                        "LD_DEBUG=libs"});
    EXPECT_TRUE(r.exited(0)) << r.err;
}

// And fails on a page that draws a warning, of a kind groff gives only
// when asked for all.
TEST(ManPageCheck, FailsOnAPageWithAWarning)
{
    const std::string page = scratch() + "/warned.1";
    write_file(page, ".TH X 1\n.SH NAME\nx \\- y\n.UNDEFINED\n");
    Result r = man_page_check(page);
    EXPECT_FALSE(r.exited(0)) << r.out;
    EXPECT_NE(r.err.find("UNDEFINED"), std::string::npos) << r.err;
}

}  // namespace
