// SPDX-License-Identifier: MIT
// Runs the real executable, mostly with the faulty NSPR of nspr_faults.c
// preloaded, and compares exact output bytes and exit status.

#include "checker.h"
#include "clock.h"
#include "elf.h"
#include "layout.h"
#include "locales.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char kFormat[] = "%a %b %d %H:%M:%S %Z %Y";
const std::string kBufferFailed = "PR_FormatTime(buffer) failed\n";
const std::string kSmallSucceeded = "PR_FormatTime(small_buffer) succeeded unexpectedly\n";
const std::string kSmallNotEmpty = "PR_FormatTime(small_buffer) did not output an empty string on failure\n";

// What a successful run prints: line 1, the empty string that the failed
// formatting left, and line 3.
std::string three_lines(const std::string &line1, const std::string &line3) { return line1 + "\n\n" + line3 + "\n"; }
std::string three_lines(const std::string &line) { return three_lines(line, line); }

// The environment of a run at a fixed instant (microseconds since the
// epoch), in a zone, with more on top.
std::vector<std::string> at(const std::string &usecs, const std::string &tz, std::vector<std::string> more = {})
{
    more.insert(more.begin(), {"TZ=" + tz, "NSPR_FAULTS_NOW=" + usecs});
    return more;
}

// 2024-02-29 00:00:00.123456 UTC, a leap day.
const char kLeapDay[] = "1709164800123456";
const std::string kLeapDayText = "Thu Feb 29 00:00:00 UTC 2024";
const std::string kLine1 = kLeapDayText + "\n";
const std::string kLeapDayOutput = three_lines(kLeapDayText);

// How a run ended: exit status, or minus the signal that ended it.
int ending(const Result &r) { return WIFSIGNALED(r.status) ? -WTERMSIG(r.status) : WEXITSTATUS(r.status); }

// One comparison of all that a run shows, which names every difference.
testing::AssertionResult shows(const Result &r, const std::string &out, const std::string &err, int status)
{
    if (r.out == out && r.err == err && ending(r) == status)
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    if (r.out != out)
        failure << "standard output: \"" << r.out << "\", not \"" << out << "\"\n";
    if (r.err != err)
        failure << "standard error: \"" << r.err << "\", not \"" << err << "\"\n";
    if (ending(r) != status)
        failure << "ended with " << ending(r) << ", not " << status << " (status, or minus the signal)\n";
    return failure;
}

// What the C library makes of the instant under the same format, or "" when
// that does not fit in 256 characters.
std::string reference(const std::string &tz, time_t seconds)
{
    setenv("TZ", tz.c_str(), 1);
    tzset();
    struct tm tm;
    char text[256];
    size_t n = localtime_r(&seconds, &tm) ? strftime(text, sizeof text, kFormat, &tm) : 0;
    unsetenv("TZ");
    tzset();
    return std::string(text, n);
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::string microseconds(time_t seconds, long usec)
{
    return std::to_string(static_cast<long long>(seconds) * 1000000 + usec);
}

// What every test of named zones stands on: without zone data every named
// zone reads as UTC, and a test would compare UTC with UTC.
void require_zone_data()
{
    ASSERT_EQ(reference("Asia/Kathmandu", 1709164800), "Thu Feb 29 05:45:00 +0545 2024") << "is tzdata installed?";
}

// A test that cannot do its work here skips, saying why, for a packager;
// in CI (CI=true), which has all that the tests need, it fails, so that the
// news is not lost.
void cannot_check(const std::string &why)
{
    const char *ci = getenv("CI");
    if (ci && std::string(ci) == "true")
        FAIL() << why << " (a failure, since CI=true)";
    GTEST_SKIP() << why;
}

// What a program that sets the locale from the environment would take.
struct Locale {
    std::vector<std::string> env;  // NAME=VALUE
    std::string missing;           // why it cannot be had here, or ""
};

// Whether the locale name, looked up in dir, gives German names. (Not
// newlocale, which leaks LOCPATH's copy.)
bool german_in(const std::string &dir, const char *name)
{
    const char *was = getenv("LOCPATH");
    const std::string saved_path = was ? was : "";
    const std::string saved_locale = setlocale(LC_TIME, nullptr);
    setenv("LOCPATH", dir.c_str(), 1);
    std::string thursday;
    if (setlocale(LC_TIME, name)) {
        std::tm day{};
        day.tm_wday = 4;
        char text[64];
        thursday.assign(text, strftime(text, sizeof text, "%A", &day));
    }
    (void)setlocale(LC_TIME, saved_locale.c_str());
    if (was)
        setenv("LOCPATH", saved_path.c_str(), 1);
    else
        unsetenv("LOCPATH");
    return thursday == "Donnerstag";
}

// German, once for the build tree, since localedef takes a while and the
// real-clock check runs its test hundreds of times.
Locale german()
{
    const char name[] = "de_DE.UTF-8";
    const std::string dir = std::filesystem::absolute(layout().scratch_parent).string() + "/locales";
    std::string why;
    std::vector<std::string> env = made_locale(dir, name, why);
    if (env.empty())
        return {{}, why};
    if (!german_in(dir, name))
        return {{}, dir + " holds no German that the C library takes"};
    return {env, ""};
}

// A table row's name, as the test's: what its PrintTo says, each run of
// characters other than letters and digits one '_'.
template <class Row>
std::string by_printed_name(const testing::TestParamInfo<Row> &i)
{
    std::string name;
    for (char ch : testing::PrintToString(i.param)) {
        bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (plain)
            name += ch;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    if (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// --- the real installed NSPR, with nothing injected ------------------------

TEST(RealNspr, PrintsTheLocalTimeTwiceAroundAnEmptyLine)
{
    ASSERT_NO_FATAL_FAILURE(require_zone_data());
    const std::string tz = "Asia/Kathmandu";  // +05:45, so a zone mix-up shows
    // A program that set the locale would name the day and month in German.
    const Locale de = german();
    std::vector<std::string> env = de.env;
    env.push_back("TZ=" + tz);
    // Under an emulator the caller's LD_PRELOAD went to the suite's
    // emulator, whose clock it may fake, and not to the checker's.
    const char *preload = getenv("LD_PRELOAD");
    if (!emulator().empty() && preload && *preload)
        GTEST_SKIP() << "the caller's LD_PRELOAD=" << preload
                     << " went to the suite's emulator, which may read a faked clock that the checker's does not";
    // The checker is given the suite's clock, faked (libfaketime) or not.
    // Whether another program given it reads the same time in the
    // checker's zone: an absolute FAKETIME, say, is read in each one's.
    const std::vector<std::string> interposers = clock_interposers();
    if (!interposers.empty() && emulator().empty()) {
        std::string files;
        for (const std::string &file : interposers)
            files += file + ":";
        const time_t start = time(nullptr);
        Result probe = run_tool({"date", "+%s"}, {"TZ=" + tz, "LD_PRELOAD=" + files});
        const time_t end = time(nullptr);
        char *rest = nullptr;
        const long long read = std::strtoll(probe.out.c_str(), &rest, 10);
        if (!probe.exited(0) || rest == probe.out.c_str() || *rest != '\n' || read < start || read > end)
            GTEST_SKIP() << "the suite's clock is faked by " << files.substr(0, files.size() - 1)
                         << ", with which date, in TZ=" << tz << ", reads "
                         << probe.out.substr(0, rest - probe.out.c_str()) << " where the suite reads " << start
                         << (probe.err.empty() ? "" : ": " + probe.err)
                         << ": the checker's time cannot be held against the suite's";
    }
    ::Run checker{env, Nspr::real};
    checker.suites_clock = true;
    // Read as NSPR reads it: time() takes a coarser clock, which can still
    // be in the previous second when NSPR's is in the next.
    timespec before{};
    timespec after{};
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &before), 0);
    Result r = run(checker);
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &after), 0);

    auto l = lines(r.out);
    ASSERT_EQ(l.size(), 3u) << r.out;
    EXPECT_TRUE(shows(r, three_lines(l[0]), "", 0));
    // The C library's rendering of some second of the run, in the C locale.
    std::set<std::string> now;
    for (time_t t = before.tv_sec; t <= after.tv_sec; ++t)
        now.insert(reference(tz, t));
    EXPECT_EQ(now.count(l[0]), 1u) << l[0];
    if (!de.missing.empty())
        cannot_check("without German, the C locale was not put to the test: " + de.missing);
}

// The row above under libfaketime's clock, as reprotest and Debian's
// reproducibility tests fake it for the whole build: it passes where the
// checker can be given the same clock, and skips saying why where not.
struct FakedClock {
    const char *what;
    std::vector<std::string> faketime;  // faketime's arguments
    std::string skip;                   // what the row's skip says, or "" where it passes
};

void PrintTo(const FakedClock &f, std::ostream *os) { *os << f.what; }

class FakedClockRun : public testing::TestWithParam<FakedClock> {};

// Another run's output, as a failure shows it: not with a skip's mark,
// which CTest would take for this test's own.
std::string shown(const std::string &out)
{
    std::string text = out;
    const std::string mark = std::string("[  SKIPPED") + " ]";
    for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), "[  skipped ]");
    return text;
}

TEST_P(FakedClockRun, HoldsTheCheckersTimeAgainstTheSuites)
{
    if (!run_tool({"sh", "-c", "command -v faketime"}).exited(0))
        return cannot_check("faketime is not installed (apt-get install faketime)");
    // Its clock_gettime, called by the sanitizer's start before its own.
    if (layout().sanitized)
        GTEST_SKIP() << "a program built with AddressSanitizer hangs as it starts under libfaketime";
    const std::string test = "RealNspr.PrintsTheLocalTimeTwiceAroundAnEmptyLine";
    std::vector<std::string> argv = {"faketime"};
    argv.insert(argv.end(), GetParam().faketime.begin(), GetParam().faketime.end());
    const std::vector<std::string> emulate = emulator();
    argv.insert(argv.end(), emulate.begin(), emulate.end());
    argv.insert(argv.end(), {layout().suite, "--gtest_filter=" + test});
    Result r = spawn(argv, environment_with({}, {"GTEST_", "TESTBRIDGE_"}));
    const std::string skip = emulator().empty() ? GetParam().skip : "went to the suite's emulator";
    const bool all_skipped = layout().installed && !skip.empty();
    EXPECT_TRUE(r.exited(all_skipped ? 77 : 0)) << how_it_ended(r.status) << "\n" << shown(r.out) << r.err;
    const std::string failed = "[  FAILED  ]";
    EXPECT_EQ(r.out.find(failed), std::string::npos) << shown(r.out);
    if (!skip.empty()) {
        const std::string skipped = std::string("[  SKIPPED") + " ] " + test;
        EXPECT_NE(r.out.find(skipped), std::string::npos) << shown(r.out);
        EXPECT_NE(r.out.find(skip), std::string::npos) << shown(r.out);
    } else if (r.out.find("without German") == std::string::npos) {
        // Which skips after its comparison of the times.
        const std::string passed = "[       OK ] " + test;
        EXPECT_NE(r.out.find(passed), std::string::npos) << shown(r.out);
    }
}

INSTANTIATE_TEST_SUITE_P(RealNspr, FakedClockRun,
                         testing::Values(FakedClock{"shifted 236 days", {"+236 days"}, ""},
                                         // Which libfaketime reads in each program's own zone.
                                         FakedClock{"started at an instant",
                                                    {"-f", "@2008-12-24 08:15:42"},
                                                    "the checker's time cannot be held against the suite's"}),
                         by_printed_name<FakedClock>);

TEST(RealNspr, LackingACallStopsTheRunBeforeItStarts)
{
    Result r = run({{std::string("LD_LIBRARY_PATH=") + layout().incomplete_dir}, Nspr::real});
    EXPECT_TRUE(r.exited(127)) << how_it_ended(r.status);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("PR_FormatTimeUSEnglish"), std::string::npos) << r.err;
}

// --- the tools the tests run ------------------------------------------------

// As under env -i: groff run by name looks for itself on PATH, and crashes
// where there is none.
TEST(Tool, RunsWhereNoPathIsInherited)
{
    Result r = run_tool({"groff", "-z", "/dev/null"}, {}, {"PATH="});
    EXPECT_TRUE(r.exited(0)) << how_it_ended(r.status) << ": " << r.err;
}

// A program that cannot be run at all (a copy of the suite on a noexec
// filesystem) ends as a shell's would, saying why.
TEST(Tool, ThatCannotBeRunSaysWhy)
{
    Result r = run_tool({scratch() + "/no-such-tool"});
    EXPECT_TRUE(r.exited(127)) << how_it_ended(r.status);
    EXPECT_EQ(r.err, scratch() + "/no-such-tool: cannot run: No such file or directory\n");
}

struct Ending {
    const char *what;
    const char *script;
    std::string message;
};

void PrintTo(const Ending &e, std::ostream *os) { *os << e.what; }

class FailedTool : public testing::TestWithParam<Ending> {};

TEST_P(FailedTool, SaysHowItEnded)
{
    try {
        tool_output({"sh", "-c", GetParam().script});
        FAIL() << "no failure";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(e.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, FailedTool,
                         testing::Values(Ending{"exit", "echo why >&2; exit 1", "sh exited with 1: why\n"},
                                         Ending{"signal", "kill -TERM $$", "sh killed by signal 15 (Terminated): "}),
                         by_printed_name<Ending>);

// --- one call of the dependency broken at a time -----------------------------

struct Fault {
    const char *name;
    std::string out;
    std::string err;
    int status;
    size_t calls;  // how many of its calls the program made before it stopped
    // What each call it broke returned and wrote, as its log line says.
    std::vector<std::string> broken;
};

void PrintTo(const Fault &f, std::ostream *os) { *os << f.name; }

class BrokenCall : public testing::TestWithParam<Fault> {};

TEST_P(BrokenCall, ReportsTheFirstFailedCheck)
{
    const Fault &f = GetParam();
    std::string log = fresh_log(f.name);
    Result r = run({at(kLeapDay, "UTC", {std::string("NSPR_FAULTS_BREAK=") + f.name, "NSPR_FAULTS_LOG=" + log})});

    EXPECT_TRUE(shows(r, f.out, f.err, f.status));
    std::string calls = contents(log);
    EXPECT_EQ(lines(calls).size(), f.calls) << calls;
    // Some faults show nothing on their own: the library says it applied it.
    EXPECT_NE(calls.find(std::string(" fault ") + f.name + "\n"), std::string::npos) << calls;
    // Nor does the verdict tell apart faults that differ in what the broken
    // call returned or wrote: the library says that too.
    std::vector<std::string> broken;
    std::vector<std::string> expected;
    expected.reserve(f.broken.size());
    for (const std::string &line : lines(calls))
        if (line.find(" fault ") != std::string::npos)
            broken.push_back(line.substr(line.rfind(')') + 1));
    for (const std::string &e : f.broken)
        expected.push_back(" = " + e + ", fault " + f.name);
    EXPECT_EQ(broken, expected) << calls;
}

// Else a mistyped fault would break nothing, and its row pass without it.
TEST(BrokenCall, UnknownFaultStopsTheRun)
{
    Result r = run({at(kLeapDay, "UTC", {"NSPR_FAULTS_BREAK=big-fail"})});
    EXPECT_TRUE(shows(r, "", "nspr_faults: unknown fault \"big-fail\" in NSPR_FAULTS_BREAK\n", 125));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenCall,
    testing::Values(Fault{"big-fails", "", kBufferFailed, 1, 3, {"0, writes 0x00"}},
                    // Only the result counts, not what was left in the buffer.
                    Fault{"big-fails-keeping-text", "", kBufferFailed, 1, 3, {"0, writes 0x54"}},
                    Fault{"big-odd-result", kLeapDayOutput, "", 0, 5, {"2147483648, writes 0x54"}},
                    Fault{"small-succeeds", kLine1, kSmallSucceeded, 1, 4, {"28, writes 0x54"}},
                    Fault{"small-succeeds-empty", kLine1, kSmallSucceeded, 1, 4, {"1, writes 0x00"}},
                    Fault{"small-succeeds-untouched", kLine1, kSmallSucceeded, 1, 4, {"28, writes nothing"}},
                    Fault{"small-fails-untouched", kLine1, kSmallNotEmpty, 1, 4, {"0, writes nothing"}},
                    Fault{"small-fails-truncated", kLine1, kSmallNotEmpty, 1, 4, {"0, writes 0x54"}},
                    // The US-English result is printed but never tested.
                    Fault{"us-fails", kLeapDayOutput, "", 0, 5, {"0, writes 0x54"}},
                    Fault{"us-fails-untouched", kLeapDayOutput, "", 0, 5, {"0, writes nothing"}},
                    Fault{"us-fails-empty", three_lines(kLeapDayText, ""), "", 0, 5, {"0, writes 0x00"}},
                    // Each line comes from the call it should.
                    Fault{"tag",
                          three_lines("from PR_FormatTime", "from PR_FormatTimeUSEnglish"),
                          "",
                          0,
                          5,
                          {"18, writes 0x66", "27, writes 0x66"}}),
    by_printed_name<Fault>);

template <class Row>
class ZoneTable : public testing::TestWithParam<Row> {
protected:
    void SetUp() override { require_zone_data(); }
};

// --- fixed instants against the C library's rendering -----------------------

struct Instant {
    const char *tz;
    time_t seconds;
    long usec;
    const char *what;
};

void PrintTo(const Instant &i, std::ostream *os) { *os << i.tz << " " << i.seconds << " (" << i.what << ")"; }

class FixedInstant : public ZoneTable<Instant> {};

TEST_P(FixedInstant, MatchesTheCLibrary)
{
    const Instant &i = GetParam();
    std::string expected = reference(i.tz, i.seconds);
    ASSERT_NE(expected, "");
    Result r = run({at(microseconds(i.seconds, i.usec), i.tz)});

    EXPECT_TRUE(shows(r, three_lines(expected), "", 0));
}

INSTANTIATE_TEST_SUITE_P(Zones, FixedInstant,
                         testing::Values(Instant{"UTC", 0, 0, "the epoch"},
                                         Instant{"America/New_York", 0, 0, "the epoch, still 1969 there"},
                                         Instant{"Europe/London", 0, 0, "British Standard Time"},
                                         Instant{"UTC", 951782400, 0, "leap day of a century year"},
                                         Instant{"Europe/Berlin", 1709164800, 500000, "leap day"},
                                         Instant{"UTC", 2145916799, 999999, "end of 2037"},
                                         Instant{"Pacific/Kiritimati", 2145916799, 0, "2038 there, at +14"},
                                         Instant{"America/New_York", 1615705199, 999999, "before spring forward"},
                                         Instant{"America/New_York", 1615705200, 0, "after spring forward"},
                                         Instant{"America/New_York", 1636264799, 0, "before fall back"},
                                         Instant{"America/New_York", 1636264800, 0, "after fall back"},
                                         // Not London: NSPR takes its standard offset from 1970, when
                                         // Britain kept +1 all year, and so calls its summer time GMT.
                                         Instant{"Europe/Paris", 1616893199, 0, "before summer time"},
                                         Instant{"Europe/Paris", 1616893200, 0, "after summer time"},
                                         Instant{"Asia/Kolkata", 1709164800, 0, "+05:30"},
                                         Instant{"Asia/Kathmandu", 1709164800, 0, "+05:45"},
                                         Instant{"Asia/Kathmandu", 0, 0, "+05:30 before 1986"},
                                         Instant{"America/St_Johns", 1615699799, 0, "-03:30 before summer time"},
                                         Instant{"America/St_Johns", 1615699800, 0, "-02:30 after"},
                                         Instant{"Australia/Adelaide", 1617467399, 0, "+10:30 before winter time"},
                                         Instant{"Australia/Adelaide", 1617467400, 0, "+09:30 after"},
                                         Instant{"Australia/Lord_Howe", 1617461999, 0, "half-hour summer time"},
                                         Instant{"Australia/Lord_Howe", 1617462000, 0, "after it"},
                                         Instant{"Pacific/Chatham", 1617458399, 0, "+13:45"},
                                         Instant{"Pacific/Chatham", 1617458400, 0, "+12:45"},
                                         Instant{"<+0545>-5:45", 1709164800, 0, "POSIX zone, no tzdata"},
                                         Instant{"EST5EDT,M3.2.0,M11.1.0", 1615705200, 0, "POSIX rule"}),
                         by_printed_name<Instant>);

// Written out, since a 32-bit time_t cannot hold it for the C library.
TEST(FixedInstant, FirstSecondPast32BitTime)
{
    Result r = run({at("2147483648000000", "UTC")});
    EXPECT_TRUE(shows(r, three_lines("Tue Jan 19 03:14:08 UTC 2038"), "", 0));
}

// --- which calls, in which order, with which arguments ----------------------

TEST(Calls, OneClockReadOneExplosionThreeFormattingsOfTheSameRecord)
{
    std::string log = fresh_log("calls");
    // 2024-02-29 05:45:00.123456 in Kathmandu.
    Result r = run({at(kLeapDay, "Asia/Kathmandu", {"NSPR_FAULTS_LOG=" + log})});
    ASSERT_TRUE(r.exited(0));

    const std::string fields = "2024-02-29 05:45:00.123456 wday 4 yday 59 gmt +20700 dst +0";
    const std::string rec = "&1 " + fields;
    const std::string fmt = std::string("\"") + kFormat + "\"";
    EXPECT_EQ(contents(log), "PR_Now() = 1709164800123456\n"
                             "PR_ExplodeTime(1709164800123456, PR_LocalTimeParameters, &1) -> " +
                                 fields + "\n" + "PR_FormatTime(&2, 256, " + fmt + ", " + rec + ")\n" +
                                 "PR_FormatTime(&3 first 0x3f, 8, " + fmt + ", " + rec + ")\n" +
                                 "PR_FormatTimeUSEnglish(&2, 256, " + fmt + ", " + rec + ")\n");
}

// --- the command line is ignored --------------------------------------------

struct Args {
    const char *what;
    std::vector<std::string> args;
};

void PrintTo(const Args &a, std::ostream *os) { *os << a.what; }

class Arguments : public testing::TestWithParam<Args> {};

TEST_P(Arguments, ChangeNothing)
{
    Result r = run({at(kLeapDay, "UTC"), Nspr::faulty, GetParam().args});
    EXPECT_TRUE(shows(r, kLeapDayOutput, "", 0));
}

INSTANTIATE_TEST_SUITE_P(Ignored, Arguments,
                         testing::Values(Args{"none", {}}, Args{"--help", {"--help"}},
                                         Args{"options", {"-h", "--version", "-", "--", "x"}},
                                         Args{"a thousand", std::vector<std::string>(1000, "many")},
                                         Args{"odd bytes", {"", "\xff\xfe\x01", "%s%n%Z", "\n"}},
                                         Args{"a long one", {std::string(100000, 'a')}}),
                         by_printed_name<Args>);

// --- output that cannot be written ------------------------------------------

struct Streams {
    const char *what;
    Sink out;
    Sink err;
    const char *fault;  // nullptr for none
    std::string expected_out;
    std::string expected_err;
    int status;  // exit status, or -signal
};

void PrintTo(const Streams &s, std::ostream *os) { *os << s.what; }

class FailingStream : public testing::TestWithParam<Streams> {};

TEST_P(FailingStream, LeavesTheVerdictAlone)
{
    const Streams &s = GetParam();
    std::vector<std::string> env = at(kLeapDay, "UTC");
    if (s.fault)
        env.push_back(std::string("NSPR_FAULTS_BREAK=") + s.fault);
    Result r = run({env, Nspr::faulty, {}, s.out, s.err});

    EXPECT_TRUE(shows(r, s.expected_out, s.expected_err, s.status));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FailingStream,
    testing::Values(
        Streams{"stdout on a full device", Sink::full, Sink::capture, nullptr, "", "", 0},
        Streams{"stdout closed", Sink::closed, Sink::capture, nullptr, "", "", 0},
        Streams{"stdout closed, first call fails", Sink::closed, Sink::capture, "big-fails", "", kBufferFailed, 1},
        Streams{"stdout to a pipe nobody reads", Sink::no_reader, Sink::capture, nullptr, "", "", -SIGPIPE},
        Streams{"stderr closed, first call fails", Sink::capture, Sink::closed, "big-fails", "", "", 1},
        Streams{"stderr closed, small call succeeds", Sink::capture, Sink::closed, "small-succeeds", kLine1, "", 1},
        Streams{"stderr on a full device", Sink::capture, Sink::full, "small-fails-untouched", kLine1, "", 1},
        Streams{"both on a full device", Sink::full, Sink::full, "small-succeeds", "", "", 1},
        // As a harness keeps one log: a message comes after the line it follows.
        Streams{"stderr into stdout's file", Sink::capture, Sink::with_stdout, nullptr, kLeapDayOutput, "", 0},
        Streams{"stderr into stdout's file, first call fails", Sink::capture, Sink::with_stdout, "big-fails",
                kBufferFailed, "", 1},
        Streams{"stderr into stdout's file, small call succeeds", Sink::capture, Sink::with_stdout, "small-succeeds",
                kLine1 + kSmallSucceeded, "", 1},
        Streams{"stderr into stdout's file, small buffer untouched", Sink::capture, Sink::with_stdout,
                "small-fails-untouched", kLine1 + kSmallNotEmpty, "", 1},
        // Writing line 1 out first meets the broken pipe before the message.
        Streams{"stdout to a pipe nobody reads, small call succeeds", Sink::no_reader, Sink::capture, "small-succeeds",
                "", "", -SIGPIPE},
        Streams{"stdout past the file size limit", Sink::past_size_limit, Sink::capture, nullptr, "", "", -SIGXFSZ},
        Streams{"stdout past the file size limit, small call succeeds", Sink::past_size_limit, Sink::capture,
                "small-succeeds", "", "", -SIGXFSZ},
        // Where the caller ignores SIGPIPE, the write fails like any other.
        Streams{"stdout to a pipe nobody reads, SIGPIPE ignored", Sink::no_reader_sigpipe_ignored, Sink::capture,
                nullptr, "", "", 0},
        Streams{"stdout to a pipe nobody reads, SIGPIPE ignored, small call succeeds", Sink::no_reader_sigpipe_ignored,
                Sink::capture, "small-succeeds", "", kSmallSucceeded, 1}),
    by_printed_name<Streams>);

// --- time zones the C library has to make sense of --------------------------

struct Zone {
    const char *what;
    std::string tz;
};

void PrintTo(const Zone &z, std::ostream *os) { *os << z.what; }

class OddZone : public ZoneTable<Zone> {};

TEST_P(OddZone, GivesThreeLinesOrTheFirstMessage)
{
    const time_t seconds = 1709164800;
    std::string expected = reference(GetParam().tz, seconds);
    Result r = run({at(microseconds(seconds, 0), GetParam().tz)});

    if (expected.empty()) {
        EXPECT_TRUE(shows(r, "", kBufferFailed, 1));
    } else {
        // US English renders very long zone names differently, so only line 1
        // is held against the C library.
        auto l = lines(r.out);
        ASSERT_EQ(l.size(), 3u) << r.out;
        EXPECT_TRUE(shows(r, three_lines(expected, l[2]), "", 0));
    }
}

// 230 letters is the longest zone name that leaves the line within 255.
INSTANTIATE_TEST_SUITE_P(Zones, OddZone,
                         testing::Values(Zone{"empty", ""}, Zone{"a colon", ":"},
                                         Zone{"unknown name", "Nowhere/Unknown"}, Zone{"missing file", ":/nonexistent"},
                                         Zone{"not a zone file", "../../../etc/passwd"}, Zone{"odd bytes", "\xff\xfe"},
                                         Zone{"no offset", "XYZ"}, Zone{"200-letter name", std::string(200, 'A') + "5"},
                                         Zone{"230-letter name", std::string(230, 'A') + "5"},
                                         Zone{"231-letter name", std::string(231, 'A') + "5"},
                                         Zone{"300-letter name", std::string(300, 'A') + "5"},
                                         Zone{"300-letter quoted name", "<" + std::string(300, 'A') + ">5"},
                                         Zone{"100000 letters", std::string(100000, 'A')}),
                         by_printed_name<Zone>);

// --- what the manual page says --------------------------------------------------

// Whether the manual page is there, as is or compressed, as distributions
// compress an installed page.
bool has_man_page()
{
    return std::filesystem::exists(layout().man_page) || std::filesystem::exists(layout().man_page + ".gz");
}

// The tests of the manual page, on top of Base's. Installed, they skip where
// the system installs no manual page (dpkg's path-exclude, as in slim
// images); the build tree always has it.
template <class Base = testing::Test>
class ManPageTest : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (layout().installed && !testing::Test::IsSkipped() && !testing::Test::HasFatalFailure() && !has_man_page())
            GTEST_SKIP() << "the manual page " << layout().man_page << " is not installed (nor " << layout().man_page
                         << ".gz)";
    }
};

// The manual page as a reader sees it, without hyphenation, each paragraph
// on one line and each run of blanks one blank, so that a text can be looked
// up; a heading is a line that starts with no blank.
std::string man_page()
{
    std::string source = layout().man_page;
    if (!std::filesystem::exists(source) && std::filesystem::exists(source + ".gz")) {
        const std::string gzipped = source + ".gz";
        source = scratch() + "/nspr-timefmt-check.1";
        std::ofstream(source) << tool_output({"gzip", "-dc", gzipped});
    }
    std::string page = tool_output({layout().groff, "-man", "-Tascii", "-P-cbou", "-rLL=5000n", "-rHY=0", source});
    std::string text;
    for (char ch : page)
        if (ch != ' ' || text.empty() || text.back() != ' ')
            text += ch;
    return text;
}

// The lines of one section, from its heading to the next.
std::vector<std::string> section(const std::string &page, const std::string &heading)
{
    std::vector<std::string> result;
    bool in = false;
    for (const std::string &line : lines(page)) {
        if (!line.empty() && line[0] != ' ')
            in = line == heading;
        else if (in && !line.empty())
            result.push_back(line.substr(1));
    }
    return result;
}

class ManPage : public ManPageTest<> {};

TEST_F(ManPage, ListsTheProgramsMessagesAndNoOther)
{
    std::set<std::string> listed;
    for (const std::string &line : section(man_page(), "DIAGNOSTICS"))
        if (line.rfind("PR_", 0) == 0)
            listed.insert(line + "\n");
    EXPECT_EQ(listed, (std::set<std::string>{kBufferFailed, kSmallSucceeded, kSmallNotEmpty}));
}

// A fault of NSPR's that the manual page states: at this instant and zone,
// line 1 or 3 holds what NSPR prints, where the C library prints the other.
struct Fact {
    const char *what;
    const char *tz;
    long long seconds;
    std::string page;  // where the manual page says so, figures included
    size_t line;
    std::string nspr;
    std::string libc;
};

void PrintTo(const Fact &f, std::ostream *os) { *os << f.what; }

class ManPageFact : public ManPageTest<ZoneTable<Fact>> {};

TEST_P(ManPageFact, HoldsForThisNspr)
{
    const Fact &f = GetParam();
    EXPECT_NE(man_page().find(f.page), std::string::npos) << "the manual page no longer says: " << f.page;
    Result r = run({at(std::to_string(f.seconds * 1000000), f.tz)});
    auto l = lines(r.out);
    ASSERT_TRUE(r.exited(0) && l.size() == 3u) << r.out << r.err;
    const std::string &shown = l[f.line - 1];
    // A 32-bit time_t cannot hold every instant for the C library.
    const bool comparable = static_cast<long long>(static_cast<time_t>(f.seconds)) == f.seconds;
    const std::string expected = comparable ? reference(f.tz, static_cast<time_t>(f.seconds)) : "";
    if (comparable && shown == expected)
        return cannot_check("this NSPR prints " + shown +
                            " as the C library does: the fault is fixed here, and the manual page needs the news");
    EXPECT_NE(shown.find(f.nspr), std::string::npos) << shown;
    if (comparable) {
        EXPECT_NE(expected.find(f.libc), std::string::npos) << expected;
    }
}

// A fact that a mended NSPR no longer shows skips for a packager, and fails
// in CI, where the news must reach the manual page.
TEST(ManPageFact, FixedByAMendedNsprSkipsButFailsInCi)
{
    if (layout().installed)
        GTEST_SKIP() << "the mended NSPR stays in the build tree";
    const std::string fact = "Bugs/ManPageFact.HoldsForThisNspr/london_summer";
    std::vector<std::string> argv = emulator();
    argv.insert(argv.end(), {layout().suite, "--gtest_filter=" + fact});
    for (const char *ci : {"CI=false", "CI=true"}) {
        std::vector<std::string> env = {std::string("LD_LIBRARY_PATH=") + layout().mended_dir, ci};
        Result r = spawn(argv, environment_with(env, {"GTEST_"}));
        const bool in_ci = std::string(ci) == "CI=true";
        EXPECT_TRUE(r.exited(in_ci ? 1 : 0)) << ci << ": " << how_it_ended(r.status) << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("the fault is fixed here"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find((in_ci ? "[  FAILED  ] " : "[  SKIPPED ] ") + fact), std::string::npos) << r.out;
    }
}

const std::string kLong = std::string(40, 'A');

INSTANTIATE_TEST_SUITE_P(
    Bugs, ManPageFact,
    testing::Values(
        Fact{"london_summer", "Europe/London", 1719835200,  // 2024-07-01 12:00 UTC
             "Europe/London summer time is shown as GMT, not BST; the hour is right.", 1, "13:00:00 GMT",
             "13:00:00 BST"},
        Fact{"new_york_2040", "America/New_York", 2224756800,  // 2040-07-01 12:00 UTC
             "In New York, July 2040 is shown in EST, an hour behind the C library's EDT.", 1, "07:00:00 EST",
             "08:00:00 EDT"},
        Fact{"chatham_2038", "Pacific/Chatham", 2147558400,  // 2038-01-20 00:00 UTC
             "At 2038-01-20 00:00 UTC, Pacific/Chatham shows 12:45:00 +1245 where the C library gives 13:45:00 +1345",
             1, "12:45:00 +1245", "13:45:00 +1345"},
        Fact{"dublin_2038", "Europe/Dublin", 2147558400,
             "and Europe/Dublin, in winter, 01:00:00 IST where it gives 00:00:00 GMT.", 1, "01:00:00 IST",
             "00:00:00 GMT"},
        Fact{"behind_24_30", "XXX-24:30", 1709250600,  // 2024-02-29 23:50 UTC
             "at 2024-02-29 23:50 UTC with TZ=XXX-24:30, Fri Mar 01 24:20:00 where the C library gives Sat Mar 02 "
             "00:20:00",
             1, "Fri Mar 01 24:20:00", "Sat Mar 02 00:20:00"},
        Fact{"ahead_24_30", "XXX+24:30", 1709164800,  // 2024-02-29 00:00 UTC
             "at 2024-02-29 00:00 UTC with TZ=XXX+24:30, Wed Feb 28 -1:30:00 where it gives Tue Feb 27 23:30:00.", 1,
             "Wed Feb 28 -1:30:00", "Tue Feb 27 23:30:00"},
        Fact{"year_0", "UTC", -62135596801,
             "0000-12-31 23:59:59 UTC, is shown as Sun Jan 00 23:59:59 UTC 1 where the C library gives Sun Dec 31 "
             "23:59:59 UTC 0.",
             1, "Sun Jan 00 23:59:59 UTC 1", "Sun Dec 31 23:59:59 UTC 0"},
        Fact{"st_johns_1899", "America/St_Johns", -2227478400,  // 1899-06-01 00:00 UTC
             "at 1899-06-01 00:00 UTC, America/St_Johns shows 20:30:00 NST where the C library gives 20:29:08 NST.", 1,
             "20:30:00 NST", "20:29:08 NST"},
        // Line 3, where PR_FormatTimeUSEnglish differs from PR_FormatTime.
        Fact{"us_long_zone_name", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA5", 1709164800,
             "PR_FormatTimeUSEnglish prints nothing for a zone name of 40 or more characters", 3, "19:00:00  2024",
             "19:00:00 " + kLong + " 2024"},
        Fact{"us_year_999", "UTC", -30628713600,  // 0999-06-01 00:00 UTC
             "pads years below 1000 to four digits", 3, "UTC 0999", "UTC 999"},
        Fact{"us_negative_hour", "XXX+24:30", 1709164800,
             "pads a negative hour to two digits (-01:30:00 at 2024-02-29 00:00 UTC with TZ=XXX+24:30), where "
             "PR_FormatTime prints the name, the year and the hour as they are (-1:30:00).",
             3, "Wed Feb 28 -01:30:00", "Tue Feb 27 23:30:00"}),
    by_printed_name<Fact>);

// --- what the executable loads ----------------------------------------------

// What the sanitizer runtimes bring along: GCC's libasan and libubsan, and
// for Clang's, libstdc++, libm and libgcc_s.
bool sanitizer_runtime(const std::string &library)
{
    for (const char *prefix : {"libasan.so.", "libubsan.so.", "libstdc++.so.", "libm.so.", "libgcc_s.so."})
        if (library.rfind(prefix, 0) == 0)
            return true;
    return false;
}

TEST(Linkage, NeedsOnlyLibnspr4AndLibc)
{
    std::set<std::string> needed;
    for (const std::string &library : dynamic_values(layout().program, "NEEDED"))
        if (!(layout().sanitized && sanitizer_runtime(library)))
            needed.insert(library);
    EXPECT_EQ(needed, (std::set<std::string>{"libnspr4.so", "libc.so.6"}));
}

// The reader of readelf's answer fails where readelf cannot read the file,
// so that no row takes a checker that is no program for one without entries.
TEST(Linkage, ReadingWhatIsNoProgramFails)
{
    EXPECT_THROW(dynamic_values(layout().man_page, "RUNPATH|RPATH"), std::runtime_error);
}

// The reader of the loader's listing, the tests' and CI's, on listings of
// the loader's form: a file for each library but the kernel's, a line for a
// NEEDED entry the listing has no file for, and a failure that names each
// library not found.
struct Listing {
    const char *name;
    const char *text;
    const char *needed;  // "" for every file mapped
    bool fails;
    const char *says;  // the reader's output, or the library its error names
};

void PrintTo(const Listing &l, std::ostream *os) { *os << l.name; }

class LoaderListing : public testing::TestWithParam<Listing> {};

TEST_P(LoaderListing, IsReadAsTheBuildReadsIt)
{
    const Listing &l = GetParam();
    const std::string file = scratch() + "/listing-" + l.name;
    std::ofstream(file) << l.text;
    Result r = run_tool({layout().cmake, "-DLISTING=" + file, std::string("-DNEEDED=") + l.needed, "-P",
                         layout().readers_dir + "/loader-listing.cmake"});
    EXPECT_TRUE(r.exited(l.fails ? 1 : 0)) << how_it_ended(r.status) << ": " << r.err;
    if (l.fails) {
        const size_t at = r.err.find("the loader finds no file for:");
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_NE(r.err.find(l.says, at), std::string::npos) << r.err;
    } else
        EXPECT_EQ(r.out, l.says);
}

const char kMapped[] = "\tlinux-vdso.so.1 (0x00007ffd6b5e1000)\n"
                       "\tlibnspr4.so => /opt/nspr/lib/libnspr4.so (0x00007f0c1b5a0000)\n"
                       "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x00007f0c1b3bf000)\n"
                       "\t/lib64/ld-linux-x86-64.so.2 (0x00007f0c1b5f2000)\n";

INSTANTIATE_TEST_SUITE_P(
    Readers, LoaderListing,
    testing::Values(
        Listing{"every_file", kMapped, "", false,
                "/opt/nspr/lib/libnspr4.so\n/lib/x86_64-linux-gnu/libc.so.6\n/lib64/ld-linux-x86-64.so.2\n"},
        Listing{"needed", kMapped, "libnspr4.so", false, "/opt/nspr/lib/libnspr4.so\n"},
        Listing{"needed_without_a_line", kMapped, "libplc4.so", false, "\n"},
        // A line that is not one of the loader's, without its tab.
        Listing{"a_line_of_another",
                "\tlibnspr4.so => /opt/nspr/lib/libnspr4.so (0x00007f0c1b5a0000)\n"
                "libnspr4.so => /elsewhere/libnspr4.so\n",
                "libnspr4.so", false, "/opt/nspr/lib/libnspr4.so\n"},
        Listing{"needed_not_found", "\tlibnspr4.so => not found\n", "libnspr4.so", false, "\n"},
        Listing{"not_found",
                "\tlibnspr4.so => not found\n"
                "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x00007f0c1b3bf000)\n",
                "", true, "libnspr4.so"}),
    by_printed_name<Listing>);

// The reader of what the loader says it binds (LD_DEBUG=bindings), the
// build's and the tests': each call's object, from the program's lines
// alone, a call bound nowhere named alone, a name that ends another's
// not taken for it.
TEST(LoaderBindings, AreReadAsTheBuildReadsThem)
{
    const std::string file = scratch() + "/bindings";
    std::ofstream(file) << "     100:\tbinding file /opt/nspr/lib/libnspr4.so [0] to /lib/libc.so.6 [0]: normal symbol "
                           "`PR_ExplodeTime' [GLIBC_2.2.5]\n"
                           "     100:\tbinding file /b/checker [0] to /lib/libc.so.6 [0]: normal symbol `printf' "
                           "[GLIBC_2.2.5]\n"
                           "     100:\t\n"
                           "     100:\tbinding file /b/checker [0] to /lib/libx.so [0]: normal symbol `XPR_Now'\n"
                           "     100:\tbinding file /lib/libx.so [0] to /lib/libc.so.6 [0]: normal symbol "
                           "`PR_ExplodeTime'\n"
                           "     100:\tbinding file /b/checker [0] to /opt/nspr/lib/libnspr4.so [0]: normal symbol "
                           "`PR_Now' [NSPR_4.0]\n"
                           "     100:\tbinding file /b/checker [0] to /other/libnspr4.so [0]: normal symbol "
                           "`PR_FormatTime'\n";
    Result r =
        run_tool({layout().cmake, "-DBINDINGS=" + file, "-DPROGRAM=/b/checker",
                  "-DCALLS=PR_Now,PR_FormatTime,PR_ExplodeTime", "-P", layout().readers_dir + "/loader-listing.cmake"});
    EXPECT_TRUE(r.exited(0)) << how_it_ended(r.status) << ": " << r.err;
    EXPECT_EQ(r.out, "PR_Now /opt/nspr/lib/libnspr4.so\nPR_FormatTime /other/libnspr4.so\nPR_ExplodeTime\n");
}

// A RUNPATH, which LD_LIBRARY_PATH comes before, that names the directory
// configure chose, and no relative one: an empty entry, or ".", would make
// the loader take a libnspr4.so from whatever directory the checker is run
// in. (The packager's flags may add others; the build has asked the loader.)
// Installed, it is what CMAKE_INSTALL_RPATH said, by default none.
TEST(Linkage, RunPathNamesTheDirectoryAndNoRelativeOne)
{
    if (layout().installed) {
        EXPECT_EQ(dynamic_values(layout().program, "RUNPATH|RPATH"),
                  layout().install_rpath.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{layout().install_rpath});
        return;
    }
    EXPECT_EQ(dynamic_values(layout().program, "RPATH"), std::vector<std::string>{});
    ASSERT_EQ(dynamic_values(layout().program, "RUNPATH").size(), 1u);
    std::vector<std::string> entries = run_path_entries(layout().program);
    for (const std::string &entry : entries)
        EXPECT_EQ(entry.rfind('/', 0), 0u) << "a relative entry: \"" << entry << "\"";
    EXPECT_NE(std::find(entries.begin(), entries.end(), layout().nspr4_dir), entries.end()) << layout().nspr4_dir;
}

// The caller's loader variables but the library path, which the suite's
// runs of the checker go without (inherited()).
std::vector<std::string> callers_loader_variables()
{
    std::vector<std::string> found;
    for (char **e = environ; *e; ++e)
        for (const std::string &start : layout().loader_variables)
            if (std::string(*e).rfind(start, 0) == 0 && std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0)
                found.emplace_back(*e);
    return found;
}

// The calls that the loader binds to another object than file, or nowhere,
// each followed by that object; "" where every one binds to file.
std::string bound_elsewhere(const std::vector<Binding> &bound, const std::string &file)
{
    std::string astray;
    std::error_code error;
    for (const Binding &b : bound)
        if (b.object.empty())
            astray += " " + b.call + " nowhere";
        else if (!std::filesystem::equivalent(b.object, file, error))
            astray += " " + b.call + " to " + b.object;
    return astray;
}

// Every other test is about whichever libnspr4 the loader binds the
// checker's NSPR calls to, as the build asks it: in the build tree, it must
// be the one configure named, whatever the flags, the loader's cache or the
// directory run from did; installed, it is the one the loader maps for the
// installed checker, which the test names. A libnspr4 that the caller's
// LD_PRELOAD, or another of the loader's variables, brings in is one that no
// test ran the checker with.
TEST(Linkage, LoadsTheLibnspr4ConfigureNamed)
{
    const std::vector<Binding> bound = bindings(layout().program, layout().faults_dir, "PR_");
    ASSERT_FALSE(bound.empty()) << "readelf reads no NSPR call in " << layout().program;
    std::string loaded = loaded_library(layout().program, layout().faults_dir, "libnspr4.so");
    // Preloaded (/etc/ld.so.preload), it has no line of its own: the calls say.
    if (loaded.empty())
        loaded = bound[0].object;
    ASSERT_NE(loaded, "") << "the loader finds no libnspr4.so for " << layout().program;
    const std::vector<std::string> callers = callers_loader_variables();
    if (!callers.empty()) {
        std::vector<std::string> env = inherited();
        env.insert(env.end(), callers.begin(), callers.end());
        const std::vector<std::string> plain = loaded_libraries(layout().program, layout().faults_dir, inherited());
        const std::vector<std::string> theirs = loaded_libraries(layout().program, layout().faults_dir, env);
        std::string named;
        for (const std::string &file : theirs)
            if (std::filesystem::path(file).filename().string().rfind("libnspr4", 0) == 0 &&
                std::find(plain.begin(), plain.end(), file) == plain.end())
                named += " " + file;
        if (std::find(theirs.begin(), theirs.end(), loaded) == theirs.end())
            named += " in place of " + loaded;
        std::string variables;
        for (const std::string &v : callers)
            variables += " " + v;
        if (!named.empty())
            GTEST_SKIP() << "the environment's" << variables << " maps" << named
                         << " for the checker, which the suite ran without them: it checked " << loaded;
    }
    if (layout().installed) {
        EXPECT_EQ(bound_elsewhere(bound, loaded), "") << "the loader binds, for " << layout().program << ", not to "
                                                      << loaded << ", which it maps for libnspr4.so:";
        std::cout << "the installed checker " << layout().program << " loads " << loaded << "\n";
        return;
    }
    std::error_code error;
    if (std::filesystem::equivalent(loaded, layout().nspr4, error)) {
        EXPECT_EQ(bound_elsewhere(bound, layout().nspr4), "")
            << "the loader binds, for " << layout().program << ", not to " << layout().nspr4 << ":";
        return;
    }
    const char *library_path = getenv("LD_LIBRARY_PATH");
    std::istringstream dirs(library_path ? library_path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && std::filesystem::equivalent(dir, std::filesystem::path(loaded).parent_path(), error))
            GTEST_SKIP() << "LD_LIBRARY_PATH names another NSPR: the suite checked " << loaded << ", not "
                         << layout().nspr4;
    FAIL() << "the checker loads " << loaded << ", not " << layout().nspr4 << ", which configure named";
}

// The suite itself, run for one test with env on top of its variables, or
// with env first, ahead of them.
Result suite_run(const std::string &test, const std::vector<std::string> &env, bool first = false)
{
    std::vector<std::string> argv = emulator();
    argv.insert(argv.end(), {layout().suite, "--gtest_filter=" + test});
    std::vector<std::string> dropped = {"GTEST_", "TESTBRIDGE_"};
    if (!first)
        return spawn(argv, environment_with(env, dropped));
    for (const std::string &v : env)
        dropped.push_back(v.substr(0, v.find('=') + 1));
    std::vector<std::string> all = env;
    for (const std::string &v : inherited(dropped))
        all.push_back(v);
    return spawn(argv, all);
}

// The suite run with a variable of the caller's that steers the loader: a
// preloaded libnspr4, wherever it stands in the environment, is named in a
// skip; a library path is kept, and the suite tests the NSPR it names.
struct CallersVariable {
    const char *name;
    bool first;  // the environment's first entry
    bool preload;
};

void PrintTo(const CallersVariable &c, std::ostream *os) { *os << c.name; }

class CallersLoaderVariable : public testing::TestWithParam<CallersVariable> {};

TEST_P(CallersLoaderVariable, NamesTheLibnspr4ItMaps)
{
    const CallersVariable &c = GetParam();
    if (!emulator().empty())
        GTEST_SKIP() << "the caller's loader variables would go to the emulator";
    const std::string test = "Linkage.LoadsTheLibnspr4ConfigureNamed";
    // Not in one piece, which CTest would take for this test's own skip.
    const std::string skipped = std::string("[  SKIPPED") + " ] " + test;
    if (!c.preload) {
        // Another build of a sound NSPR: a copy of the one the checker loads.
        if (runnable_scratch().dir.empty())
            return cannot_check(runnable_scratch().why);
        const std::string dir = runnable_scratch().dir + "/other-nspr-" + c.name;
        const std::string other = dir + "/libnspr4.so";
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(
            loaded_library(layout().program, layout().faults_dir, "libnspr4.so", {"LD_LIBRARY_PATH="}), other);
        Result r = suite_run(test, {"LD_LIBRARY_PATH=" + dir}, c.first);
        EXPECT_TRUE(r.exited(0)) << how_it_ended(r.status) << "\n" << r.out << r.err;
        if (layout().installed) {
            EXPECT_NE(r.out.find("the installed checker " + layout().program + " loads " + other + "\n"),
                      std::string::npos)
                << r.out;
            return;
        }
        EXPECT_NE(r.out.find(skipped), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("LD_LIBRARY_PATH names another NSPR: the suite checked " + other + ", not"),
                  std::string::npos)
            << r.out;
        return;
    }
    // The loader splits LD_PRELOAD at blanks and colons, which the tree's
    // path may hold: the library is named from the directory that the
    // loader's listing starts in.
    const std::string preloaded = "/proc/self/cwd/" +
                                  std::filesystem::relative(layout().incomplete_dir, layout().faults_dir).string() +
                                  "/libnspr4.so";
    Result r = suite_run(test, {"LD_PRELOAD=" + preloaded}, c.first);
    EXPECT_TRUE(r.exited(layout().installed ? 77 : 0)) << how_it_ended(r.status) << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(skipped), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("LD_PRELOAD=" + preloaded + " maps " + preloaded), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Linkage, CallersLoaderVariable,
                         testing::Values(CallersVariable{"preload", false, true},
                                         CallersVariable{"preload_first", true, true},
                                         CallersVariable{"library_path", false, false},
                                         CallersVariable{"library_path_first", true, false}),
                         by_printed_name<CallersVariable>);

// Full RELRO, immediate binding and, for a program, PIE, as distributions
// harden their binaries.
testing::AssertionResult hardened(const std::string &binary)
{
    std::string elf = tool_output({layout().readelf, "-h", "-l", "-d", binary});
    for (const char *mark : {"BIND_NOW", "DYN (", "GNU_RELRO"})
        if (elf.find(mark) == std::string::npos)
            return testing::AssertionFailure() << binary << " lacks " << mark << ":\n" << elf;
    return testing::AssertionSuccess();
}

TEST(Linkage, FullRelroImmediateBindingAndPie) { EXPECT_TRUE(hardened(layout().program)); }

// The installed tests' own binaries, which a package ships as well.
struct Binary {
    const char *what;
    std::string (*path)();
};

void PrintTo(const Binary &b, std::ostream *os) { *os << b.what; }

class SuiteBinary : public testing::TestWithParam<Binary> {};

TEST_P(SuiteBinary, IsHardenedAsTheChecker) { EXPECT_TRUE(hardened(GetParam().path())); }

INSTANTIATE_TEST_SUITE_P(
    Tests, SuiteBinary,
    testing::Values(Binary{"the suite", [] { return layout().suite; }},
                    Binary{"the faulty NSPR", [] { return layout().faults_dir + "/" + layout().faults_name; }},
                    Binary{"the libnspr4 lacking a call", [] { return layout().incomplete_dir + "/libnspr4.so"; }}),
    by_printed_name<Binary>);

// The symbols the executable takes from the libraries it needs.
std::set<std::string> imported()
{
    std::set<std::string> names;
    std::istringstream symbols(tool_output({layout().nm, "-D", "--undefined-only", layout().program}));
    for (std::string kind, name; symbols >> kind >> name;)
        names.insert(name.substr(0, name.find('@')));
    return names;
}

TEST(Linkage, CallsNoOtherPartOfNspr)
{
    std::set<std::string> nspr;
    for (const std::string &name : imported())
        if (name.rfind("PR_", 0) == 0)
            nspr.insert(name);
    EXPECT_EQ(nspr, (std::set<std::string>{"PR_ExplodeTime", "PR_FormatTime", "PR_FormatTimeUSEnglish",
                                           "PR_LocalTimeParameters", "PR_Now"}));
}

// Whatever path a run takes: the program reads no variable of its own and
// sets no locale, so that only TZ, through NSPR, and the C locale apply.
TEST(Linkage, ReadsNoVariableAndSetsNoLocale)
{
    const std::set<std::string> names = imported();
    for (const char *call :
         {"getenv", "secure_getenv", "__secure_getenv", "environ", "__environ", "setlocale", "newlocale", "uselocale"})
        EXPECT_EQ(names.count(call), 0u) << call;
}

// --- the suite itself ------------------------------------------------------

// GoogleTest's variables, which would narrow what CTest and install list,
// and so what runs: the suite ignores them, and says so.
struct Variable {
    const char *what;
    const char *entry;
};

void PrintTo(const Variable &v, std::ostream *os) { *os << v.what; }

class GoogleTestVariable : public testing::TestWithParam<Variable> {};

TEST_P(GoogleTestVariable, NarrowsNoListing)
{
    std::vector<std::string> argv = emulator();
    argv.insert(argv.end(), {layout().suite, "--gtest_list_tests"});
    Result plain = spawn(argv, inherited({"GTEST_", "TESTBRIDGE_"}));
    Result narrowed = spawn(argv, environment_with({GetParam().entry}, {"GTEST_", "TESTBRIDGE_"}));
    ASSERT_TRUE(plain.exited(0) && narrowed.exited(0)) << plain.err << narrowed.err;
    EXPECT_EQ(narrowed.out, plain.out);
    const std::string entry = GetParam().entry;
    EXPECT_NE(narrowed.err.find("ignoring " + entry.substr(0, entry.find('='))), std::string::npos) << narrowed.err;
}

INSTANTIATE_TEST_SUITE_P(Suite, GoogleTestVariable,
                         testing::Values(Variable{"filter", "GTEST_FILTER=Linkage.*"},
                                         Variable{"Bazel's filter", "TESTBRIDGE_TEST_ONLY=Linkage.*"}),
                         by_printed_name<Variable>);

// A copy of the build tree's suite, its test-layout with it, would test the
// build tree's checker in place of the one beside it: it does not run.
TEST(Suite, RefusesToRunBesideTheTestLayoutOfAnotherDirectory)
{
    if (layout().installed)
        GTEST_SKIP() << "the installed test-layout names its files from the suite's own directory";
    if (runnable_scratch().dir.empty())
        return cannot_check(runnable_scratch().why);
    const std::filesystem::path suite = layout().suite;
    const std::filesystem::path copy = std::filesystem::path(runnable_scratch().dir) / "copied";
    std::filesystem::create_directories(copy);
    std::filesystem::copy_file(suite, copy / suite.filename());
    std::filesystem::copy_file(suite.parent_path() / "test-layout", copy / "test-layout");
    std::vector<std::string> argv = emulator();
    argv.insert(argv.end(), {(copy / suite.filename()).string(), "--gtest_filter=Tool.RunsWhereNoPathIsInherited"});
    Result r = spawn(argv, inherited({"GTEST_", "TESTBRIDGE_"}));
    EXPECT_TRUE(r.exited(1)) << how_it_ended(r.status) << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find("is not in the directory that its test-layout is for, " + suite.parent_path().string()),
              std::string::npos)
        << r.err;
}

// Started as a path that is not the program running, it does not take the
// test-layout beside that path.
TEST(Suite, RefusesToRunStartedAsAnotherFile)
{
    if (!emulator().empty())
        GTEST_SKIP() << "the emulator starts the suite as it is given";
    const std::string other = scratch() + "/elsewhere/" + std::filesystem::path(layout().suite).filename().string();
    Result r = spawn(
        {"bash", "-c", "exec -a \"$1\" \"$0\" --gtest_filter=Tool.RunsWhereNoPathIsInherited", layout().suite, other},
        inherited({"GTEST_", "TESTBRIDGE_"}));
    EXPECT_TRUE(r.exited(1)) << how_it_ended(r.status) << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find("the suite was started as " + other + ", which is not this program"), std::string::npos)
        << r.err;
}

// Found on PATH and started by its name, from another directory, it takes
// the test-layout beside the program running.
TEST(Suite, RunsStartedByANameFoundOnPath)
{
    if (!emulator().empty())
        GTEST_SKIP() << "the emulator starts the suite as it is given";
    const std::filesystem::path suite = layout().suite;
    Result r = spawn({"bash", "-c", "PATH=\"$0:$PATH\" && exec \"$1\" --gtest_filter=Tool.RunsWhereNoPathIsInherited",
                      suite.parent_path().string(), suite.filename().string()},
                     inherited({"GTEST_", "TESTBRIDGE_"}), scratch());
    EXPECT_TRUE(r.exited(0)) << how_it_ended(r.status) << "\n" << r.out << r.err;
}

// Installed trees made from this suite, which run one test: each its suite,
// its test-layout and the test's .test file, as install lays them, the
// checker in bin a link to the one tested here. A copy of a tree, or a tree
// whose installed-tests directory is a link into another, runs the other
// tree's suite, which tests that tree's checker: it fails, saying so. The
// test reads the suite alone, so that what fails is the suite's refusal.
namespace fs = std::filesystem;

// A parameterised test, whose .test file is in a directory of its own.
const char *const tree_test = "Tests/SuiteBinary.IsHardenedAsTheChecker/the_suite";
const fs::path tree_suite_dir = "libexec/installed-tests/nspr-timefmt-check";
const fs::path tree_test_files = "share/installed-tests";

// A word of a .test file's Exec: quoted for the shell, then escaped for the
// key file, its backslashes doubled.
std::string exec_word(const std::string &word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\\\''") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return quoted + "'";
}

void make_tree(const fs::path &root)
{
    const fs::path suite = root / tree_suite_dir / "check_test";
    fs::create_directories(suite.parent_path());
    fs::copy_file(layout().suite, suite);
    fs::create_directories(root / "bin");
    fs::create_symlink(layout().program, root / "bin/nspr-timefmt-check");
    const std::string up = "../../../";
    std::ofstream lines(suite.parent_path() / "test-layout");
    lines << "installed=1\nprogram=" << up << "bin/nspr-timefmt-check\ntest_files_dir=" << up
          << (tree_test_files / "nspr-timefmt-check").string() << "\nfaults_dir=" << layout().faults_dir
          << "\nfaults_name=" << layout().faults_name << "\nincomplete_dir=" << layout().incomplete_dir
          << "\nman_page=" << layout().man_page << "\nreadelf=" << layout().readelf << "\nnm=" << layout().nm
          << "\ngroff=" << layout().groff << "\ncmake=" << layout().cmake << "\nreaders_dir=" << layout().readers_dir
          << "\nscratch_parent=" << scratch() << "\nmemcheck=0\nsanitized=" << layout().sanitized
          << "\nasan_preload=" << layout().asan_preload << "\n";
    for (const std::string &variable : layout().loader_variables)
        lines << "loader_variable=" << variable << "\n";
    const fs::path test_file = root / tree_test_files / "nspr-timefmt-check" / (std::string(tree_test) + ".test");
    fs::create_directories(test_file.parent_path());
    std::ofstream(test_file) << "[Test]\nType=session\nExec=" << exec_word(suite.string())
                             << " --gtest_filter=" << tree_test << " " << from_test_file << "\n";
}

void replace_checker(const fs::path &root)
{
    fs::remove(root / "bin/nspr-timefmt-check");
    fs::copy_file("/bin/false", root / "bin/nspr-timefmt-check");
}

std::vector<fs::path> alone(const fs::path &original) { return {original}; }

// Another tree installed at its own prefix, whose tests run its own suite
// on its own checker.
std::vector<fs::path> beside_another(const fs::path &original)
{
    const fs::path other = original.parent_path() / "other";
    make_tree(other);
    fs::remove(other / "bin/nspr-timefmt-check");
    fs::copy_file(layout().program, other / "bin/nspr-timefmt-check");
    return {original, other};
}

// A copy of the original tree, its checker one that checks nothing.
std::vector<fs::path> copied(const fs::path &original)
{
    const fs::path copy = original.parent_path() / "copy";
    fs::copy(original, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    replace_checker(copy);
    return {copy};
}

// The same, its .test files starting the suite through a wrapper that forks.
std::vector<fs::path> copied_through_a_wrapper(const fs::path &original)
{
    const fs::path test_file = original / tree_test_files / "nspr-timefmt-check" / (std::string(tree_test) + ".test");
    const std::string text = contents(test_file.string());
    const std::string exec = "Exec=";
    std::ofstream(test_file) << text.substr(0, text.find(exec) + exec.size()) << "timeout 600 "
                             << text.substr(text.find(exec) + exec.size());
    return copied(original);
}

std::vector<fs::path> copied_then_tests_moved(const fs::path &original)
{
    std::vector<fs::path> copy = copied(original);
    fs::rename(original / tree_test_files, original.parent_path() / "moved");
    return copy;
}

// A tree of its own but for its installed-tests directory, a link into the original's.
std::vector<fs::path> linking_its_installed_tests(const fs::path &original)
{
    const fs::path tree = original.parent_path() / "linking";
    fs::create_directories(tree / "bin");
    fs::copy_file("/bin/false", tree / "bin/nspr-timefmt-check");
    fs::create_directories(tree / "share");
    fs::create_directory_symlink(original / tree_test_files, tree / tree_test_files);
    return {tree};
}

struct SharedTree {
    const char *name;
    std::vector<fs::path> (*make)(const fs::path &original);  // the trees to run
    bool by_runner;    // gnome-desktop-testing-runner on the tree, or the Exec of its .test file
    const char *says;  // why it fails; none: it passes
};

void PrintTo(const SharedTree &t, std::ostream *os) { *os << t.name; }

class InstalledTree : public testing::TestWithParam<SharedTree> {};

TEST_P(InstalledTree, TestsItsOwnCheckerOrFails)
{
    const SharedTree &t = GetParam();
    const char *runner = "gnome-desktop-testing-runner";
    if (t.by_runner && !emulator().empty())
        GTEST_SKIP() << "the runner starts the suite natively";
    if (runnable_scratch().dir.empty())
        return cannot_check(runnable_scratch().why);
    const fs::path original = fs::path(runnable_scratch().dir) / t.name / "original";
    make_tree(original);
    const std::vector<fs::path> trees = t.make(original);
    Result r;
    if (t.by_runner) {
        // Its own directories for the tests go in the scratch directory,
        // whatever TMPDIR the caller gave.
        std::vector<std::string> argv = {runner, "nspr-timefmt-check"};
        for (const fs::path &tree : trees)
            argv.push_back("--dir=" + (tree / "share").string());
        r = run_tool(argv, {"TMPDIR=" + scratch()}, {"GTEST_", "TESTBRIDGE_"});
        if (r.exited(127) && r.out.empty() && r.err.empty())
            return cannot_check(std::string(runner) + " is not installed (apt-get install gnome-desktop-testing)");
    } else {
        std::vector<std::string> argv = emulator();
        argv.insert(argv.end(), {(original / tree_suite_dir / "check_test").string(),
                                 std::string("--gtest_filter=") + tree_test, from_test_file});
        r = spawn(argv, inherited({"GTEST_", "TESTBRIDGE_"}));
    }
    if (!t.says) {
        EXPECT_TRUE(r.exited(0)) << how_it_ended(r.status) << "\n" << r.out << r.err;
        return;
    }
    EXPECT_FALSE(r.exited(0)) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(t.says), std::string::npos) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Suite, InstalledTree,
    testing::Values(SharedTree{"sound", alone, true, nullptr}, SharedTree{"sound_started_alone", alone, false, nullptr},
                    SharedTree{"beside_another_tree_of_the_same_tests", beside_another, true, nullptr},
                    SharedTree{"copy_whose_original_lost_its_tests", copied_then_tests_moved, true,
                               "but its own tree has none"},
                    SharedTree{"copy_whose_original_lost_its_tests_started_alone", copied_then_tests_moved, false,
                               "but its own tree has none"},
                    SharedTree{"copy_beside_its_original", copied, true, "runs the suite of another tree"},
                    SharedTree{"copy_beside_its_original_through_a_wrapper", copied_through_a_wrapper, true,
                               "runs the suite of another tree"},
                    SharedTree{"installed_tests_a_link_into_another", linking_its_installed_tests, true,
                               "which resolves into another tree"}),
    by_printed_name<SharedTree>);

// A test-layout that names what the suite does not know, or less than it
// needs, stops it before any test: the copy of the suite beside it says why.
struct FaultyLayout {
    const char *name;
    const char *line;         // the start of the line replaced: "NAME="; none: no test-layout
    const char *replacement;  // that line's replacement, "" for none
    const char *says;
};

void PrintTo(const FaultyLayout &f, std::ostream *os) { *os << f.name; }

class FaultyTestLayout : public testing::TestWithParam<FaultyLayout> {};

TEST_P(FaultyTestLayout, StopsTheSuite)
{
    const FaultyLayout &f = GetParam();
    if (runnable_scratch().dir.empty())
        return cannot_check(runnable_scratch().why);
    const std::filesystem::path suite = layout().suite;
    const std::filesystem::path copy = std::filesystem::path(runnable_scratch().dir) / f.name;
    std::filesystem::create_directories(copy);
    std::filesystem::copy_file(suite, copy / suite.filename());
    if (f.line) {
        std::ifstream in(suite.parent_path() / "test-layout");
        std::string text;
        for (std::string line; std::getline(in, line);)
            text += (line.rfind(f.line, 0) == 0 ? std::string(f.replacement) : line + "\n");
        std::ofstream(copy / "test-layout") << text;
    }
    std::vector<std::string> argv = emulator();
    argv.insert(argv.end(), {(copy / suite.filename()).string(), "--gtest_filter=Tool.RunsWhereNoPathIsInherited"});
    Result r = spawn(argv, inherited({"GTEST_", "TESTBRIDGE_"}));
    EXPECT_TRUE(r.exited(1)) << how_it_ended(r.status) << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(f.says), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Suite, FaultyTestLayout,
                         testing::Values(FaultyLayout{"none", nullptr, "", "has no test-layout beside it"},
                                         FaultyLayout{"unknown_name", "nm=", "nm=nm\nno_such_name=1\n",
                                                      "has a line that sets nothing the suite knows: no_such_name=1"},
                                         FaultyLayout{"no_equals_sign", "nm=", "nm=nm\nnm\n",
                                                      "has a line that sets nothing the suite knows: nm"},
                                         FaultyLayout{"set_twice", "nm=", "nm=nm\nnm=nm\n", "sets nm twice"},
                                         FaultyLayout{"required_name_missing", "nm=", "", "names no nm"},
                                         FaultyLayout{"flag_neither_0_nor_1", "installed=", "installed=2\n",
                                                      "installed is neither 0 nor 1: 2"}),
                         by_printed_name<FaultyLayout>);

// Where the directory a test starts in, and TMPDIR, are on a noexec
// filesystem (a hardened server's /tmp, where gnome-desktop-testing-runner
// makes each test's directory), the copies of the suite run from another
// place, or skip saying what to set. In a mount namespace of the run's own,
// so that nothing of the mount is left.
struct Noexec {
    const char *what;
    bool tmpdir_too;  // TMPDIR the noexec directory, not one that programs can run from
};

void PrintTo(const Noexec &n, std::ostream *os) { *os << n.what; }

class NoexecScratch : public testing::TestWithParam<Noexec> {};

TEST_P(NoexecScratch, CopiesOfTheSuiteRunElsewhereOrSkipSayingWhy)
{
    if (runnable_scratch().dir.empty())
        return cannot_check(runnable_scratch().why);
    const std::string noexec = scratch() + "/noexec-" + testing::PrintToString(GetParam().tmpdir_too);
    const std::string elsewhere = runnable_scratch().dir + "/runnable";
    std::filesystem::create_directories(noexec);
    std::filesystem::create_directories(elsewhere);
    Result mount = run_tool({"unshare", "-m", "mount", "-t", "tmpfs", "-o", "noexec", "tmpfs", noexec});
    if (!mount.exited(0))
        GTEST_SKIP() << "cannot mount a noexec tmpfs in a mount namespace of its own (unshare -m, as root): "
                     << how_it_ended(mount.status) << ": " << mount.err;
    const std::string test = "Suite/FaultyTestLayout.StopsTheSuite/none";
    // As the runner starts a test: in a directory of its own in TMPDIR.
    const std::string script = R"(mount -t tmpfs -o noexec tmpfs "$1" && cd "$1" && export TMPDIR="$2" && shift 2 &&
                                  exec "$@")";
    std::vector<std::string> argv = {"unshare", "-m", "sh", "-c", script, "sh", noexec};
    argv.push_back(GetParam().tmpdir_too ? noexec : elsewhere);
    const std::vector<std::string> emulate = emulator();
    argv.insert(argv.end(), emulate.begin(), emulate.end());
    argv.insert(argv.end(), {layout().suite, "--gtest_filter=" + test});
    Result r = spawn(argv, environment_with({"CI=false"}, {"GTEST_", "TESTBRIDGE_", "TMPDIR="}));
    // The build tree's scratch directory is in the build tree.
    const bool skips = layout().installed && GetParam().tmpdir_too;
    EXPECT_TRUE(r.exited(skips ? 77 : 0)) << how_it_ended(r.status) << "\n" << shown(r.out) << r.err;
    if (skips) {
        const std::string skipped = std::string("[  SKIPPED") + " ] " + test;
        EXPECT_NE(r.out.find(skipped), std::string::npos) << shown(r.out);
        EXPECT_NE(r.out.find("TMPDIR's " + noexec +
                             " is on a filesystem mounted noexec: set TMPDIR to a directory "
                             "on a filesystem mounted without noexec"),
                  std::string::npos)
            << shown(r.out);
    } else {
        const std::string passed = "[       OK ] " + test;
        EXPECT_NE(r.out.find(passed), std::string::npos) << shown(r.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Suite, NoexecScratch,
                         testing::Values(Noexec{"the test's directory", false},
                                         Noexec{"the test's directory and TMPDIR", true}),
                         by_printed_name<Noexec>);

// A shard of a run for one test would run none of it, or all of it.
TEST(Suite, RunsTheTestItIsGivenWhateverTheShardVariablesSay)
{
    Result r = suite_run("Tool.RunsWhereNoPathIsInherited", {"GTEST_TOTAL_SHARDS=2", "GTEST_SHARD_INDEX=1"});
    EXPECT_TRUE(r.exited(0)) << how_it_ended(r.status) << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("[       OK ] Tool.RunsWhereNoPathIsInherited"), std::string::npos) << r.out;
}

}  // namespace
