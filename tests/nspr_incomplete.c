/* SPDX-License-Identifier: MIT */
/*
 * A libnspr4 that lacks PR_FormatTimeUSEnglish. The program binds every call
 * at start, so the loader must stop it before any of these is reached.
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
