// SPDX-License-Identifier: MIT
// nspr-timefmt-check: checks that the installed NSPR formats local time, and
// that PR_FormatTime fails cleanly when the buffer is too small.
//
// Only C stdio is used, so that nothing needs libstdc++ (CMakeLists.txt says
// why the executable loads libnspr4 and libc alone).

#include <prtime.h>

#include <cstddef>
#include <cstdio>

template <std::size_t N>
static int fail(const char (&message)[N])
{
    // Standard output is buffered and standard error is not: where both go to
    // one log, line 1 must come out first. A failed write must not change the
    // verdict, so no result is looked at.
    (void)fflush(stdout);
    (void)fwrite(message, 1, N - 1, stderr);
    return 1;
}

int main()
{
    static const char time_format[] = "%a %b %d %H:%M:%S %Z %Y";
    char buffer[256];
    // The expansion takes at least 19 characters, so 8 can never be enough:
    // the numeric fields, 2 for the day, 8 for the clock and 4 for the year,
    // and the 5 blanks between the fields, before any name or zone.
    char small_buffer[8];
    PRExplodedTime exploded;

    PR_ExplodeTime(PR_Now(), PR_LocalTimeParameters, &exploded);

    if (PR_FormatTime(buffer, sizeof buffer, time_format, &exploded) == 0)
        return fail("PR_FormatTime(buffer) failed\n");
    puts(buffer);

    // A sentinel: a failing call that never touches the buffer must not pass.
    small_buffer[0] = '?';
    if (PR_FormatTime(small_buffer, sizeof small_buffer, time_format, &exploded) != 0)
        return fail("PR_FormatTime(small_buffer) succeeded unexpectedly\n");
    if (small_buffer[0] != '\0')
        return fail("PR_FormatTime(small_buffer) did not output an empty string on failure\n");
    puts(small_buffer);

    PR_FormatTimeUSEnglish(buffer, sizeof buffer, time_format, &exploded);
    puts(buffer);
    return 0;
}
