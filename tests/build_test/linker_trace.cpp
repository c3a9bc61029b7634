// SPDX-License-Identifier: MIT
// The file configure takes from what each linker printed of its search.

#include "project.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a linker printed with --trace and --trace-symbol=PR_Now, and the
// file that configure takes from it: the one that defines PR_Now, or else
// the static archive it opened.
struct Trace {
    // Goes into the log's file name and, through the lambda at the end of the suite, into the
    // test's name, so each must be unique and hold just letters, digits and underscores.
    const char *name;
    std::string log;
    // Empty where the log shows neither a definition nor an archive, as in the "undefined" case.
    std::string file;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Trace;
// without it a failure would show the struct as raw bytes.
void PrintTo(const Trace &t, std::ostream *os) { *os << t.name; }

class LinkerTrace : public testing::TestWithParam<Trace> {};

TEST_P(LinkerTrace, NamesTheFileConfigureTakes)
{
    const Trace &t = GetParam();
    const std::string log = scratch() + "/trace-" + t.name + ".log";
    write_file(log, t.log);
    // No linker runs here: the script reads the canned log, so every format is tested whichever
    // linker is installed. CMake wants -D ahead of -P for the script to see LOG.
    Result r = cmake({"-DLOG=" + log, "-P", layout().source_dir + "/cmake/configure/linker-trace.cmake"});
    // Holds for the "undefined" case too: finding no file is an answer, not an error.
    ASSERT_TRUE(r.exited(0)) << r.err;
    // The whole output is compared, so a stray line fails the test, and an empty file still
    // expects a lone newline.
    EXPECT_EQ(r.out, t.file + "\n");
}

const std::string kSystem = "/usr/lib/x86_64-linux-gnu/libnspr4.so";

// The spaces and the apostrophe check that a path is taken whole, not cut at a blank or a quote.
const std::string kReal = "/tmp/it's a dir/real/libnspr4.so.1";  // named by a script in lib/

// The formats differ in order and wrapping: gold gives the definition ahead of the plain path, bfd
// and lld after it, and mold puts "trace: " or "trace-symbol: " in front. In "bfd_script" the log
// lists lib/libnspr4.so first, yet kReal is expected, since the definition line names it.
// Parentheses mean two things: "-lnspr4 (/tmp/so/lib/libnspr4.a)" yields the path inside them,
// while "libnspr4.a(unix.o)" keeps its member.
INSTANTIATE_TEST_SUITE_P(
    Linkers, LinkerTrace,
    testing::Values(
        Trace{"bfd",
              "/usr/bin/ld.bfd: /tmp/ccX.o: reference to PR_Now\n" + kSystem + "\n/usr/bin/ld.bfd: " + kSystem +
                  ": definition of PR_Now\n",
              kSystem},
        Trace{"bfd_script",
              "/usr/bin/ld.bfd: /tmp/ccX.o: reference to PR_Now\n/tmp/it's a dir/lib/libnspr4.so\n" + kReal +
                  "\n/usr/bin/ld.bfd: " + kReal + ": definition of PR_Now\n",
              kReal},
        Trace{"bfd_later",
              "/usr/bin/ld: /tmp/ccX.o: reference to PR_Now\n-lnspr4 (" + kSystem + ")\n/usr/bin/ld: " + kSystem +
                  ": definition of PR_Now\n",
              kSystem},
        Trace{"gold", "/tmp/ccX.o: reference to PR_Now\n" + kSystem + ": definition of PR_Now\n" + kSystem + "\n",
              kSystem},
        Trace{"gold_script", "/tmp/ccX.o: reference to PR_Now\n" + kReal + ": definition of PR_Now\n" + kReal + "\n",
              kReal},
        Trace{"lld", "/tmp/ccX.o: reference to PR_Now\n" + kSystem + "\n" + kSystem + ": shared definition of PR_Now\n",
              kSystem},
        Trace{"lld_script",
              "/tmp/ccX.o: reference to PR_Now\n" + kReal + "\n" + kReal + ": shared definition of PR_Now\n", kReal},
        Trace{"mold",
              "trace: " + kSystem + "\ntrace-symbol: /tmp/ccX.o: reference to PR_Now\ntrace-symbol: " + kSystem +
                  ": definition of PR_Now\n",
              kSystem},
        Trace{"mold_script",
              "trace: " + kReal + "\ntrace-symbol: /tmp/ccX.o: reference to PR_Now\ntrace-symbol: " + kReal +
                  ": definition of PR_Now\n",
              kReal},
        // An archive after the program gives a member; before it, nothing.
        Trace{"bfd_archive_member", "/usr/bin/ld: /tmp/so/lib/libnspr4.a(unix.o): definition of PR_Now\n",
              "/tmp/so/lib/libnspr4.a(unix.o)"},
        Trace{"bfd_archive_unused", "/usr/bin/ld: /tmp/ccX.o: reference to PR_Now\n/tmp/so/lib/libnspr4.a\n",
              "/tmp/so/lib/libnspr4.a"},
        Trace{"mold_archive_unused", "trace: /tmp/so/lib/libnspr4.a\ntrace-symbol: /tmp/ccX.o: reference to PR_Now\n",
              "/tmp/so/lib/libnspr4.a"},
        Trace{"undefined", "/usr/bin/ld: /tmp/ccX.o: reference to PR_Now\nundefined reference to `PR_Now'\n", ""},
        Trace{"bfd_later_archive_unused",
              "/usr/bin/ld: /tmp/ccX.o: reference to PR_Now\n-lnspr4 (/tmp/so/lib/libnspr4.a)\n",
              "/tmp/so/lib/libnspr4.a"}),
    [](const testing::TestParamInfo<Trace> &i) { return std::string(i.param.name); });

}  // namespace
