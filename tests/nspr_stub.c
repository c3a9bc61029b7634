/* SPDX-License-Identifier: MIT */
/*
 * A libnspr4 whose calls abort, built twice: without PR_FormatTimeUSEnglish
 * (NSPR_STUB_INCOMPLETE), which the program binds at start, so the loader
 * must stop it before any of these is reached; and whole, under a SONAME
 * that names another file, for the tests of the build.
 */
#include <stdlib.h>

#include <prtime.h>

PRTime PR_Now(void) { abort(); }

void PR_ExplodeTime(PRTime usecs, PRTimeParamFn params, PRExplodedTime *exploded)
{
    (void)usecs;
    (void)params;
    (void)exploded;
    abort();
}

PRTimeParameters PR_LocalTimeParameters(const PRExplodedTime *gmt)
{
    (void)gmt;
    abort();
}

/* NOLINTNEXTLINE(readability-non-const-parameter): NSPR's own signature */
PRUint32 PR_FormatTime(char *buf, int buflen, const char *fmt, const PRExplodedTime *time)
{
    (void)buf;
    (void)buflen;
    (void)fmt;
    (void)time;
    abort();
}

#ifndef NSPR_STUB_INCOMPLETE
/* NOLINTNEXTLINE(readability-non-const-parameter): NSPR's own signature */
PRUint32 PR_FormatTimeUSEnglish(char *buf, PRUint32 bufSize, const char *format, const PRExplodedTime *time)
{
    (void)buf;
    (void)bufSize;
    (void)format;
    (void)time;
    abort();
}
#endif
