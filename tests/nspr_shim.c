/* SPDX-License-Identifier: MIT */
/*
 * A library that is not libnspr4 but defines one of its calls, as a
 * packager's link flags may put ahead of it: the build must refuse it.
 */
#include <stdlib.h>

#include <prtime.h>

/* NOLINTNEXTLINE(readability-non-const-parameter): NSPR's own signature */
PRUint32 PR_FormatTime(char *buf, int buflen, const char *fmt, const PRExplodedTime *time)
{
    (void)buf;
    (void)buflen;
    (void)fmt;
    (void)time;
    abort();
}
