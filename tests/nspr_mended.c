/* SPDX-License-Identifier: MIT */
/*
 * A libnspr4 whose faults are mended: each call does what the C library
 * does, so that every fault of NSPR's that the manual page states shows as
 * fixed, as it would in a later NSPR.
 */
#include <string.h>
#include <time.h>

#include <prtime.h>

PRTime PR_Now(void)
{
    struct timespec now;
    (void)clock_gettime(CLOCK_REALTIME, &now);
    return (PRTime)now.tv_sec * PR_USEC_PER_SEC + now.tv_nsec / 1000;
}

/* Only passed to PR_ExplodeTime, which takes local time whatever it is
   given. */
PRTimeParameters PR_LocalTimeParameters(const PRExplodedTime *gmt)
{
    (void)gmt;
    PRTimeParameters none = {0, 0};
    return none;
}

/* Local time, which is all the program asks for. The tests' instants are
   whole seconds, or past 1970. */
void PR_ExplodeTime(PRTime usecs, PRTimeParamFn params, PRExplodedTime *exploded)
{
    (void)params;
    time_t seconds = (time_t)(usecs / PR_USEC_PER_SEC);
    struct tm local = {0};
    (void)localtime_r(&seconds, &local);
    memset(exploded, 0, sizeof *exploded);
    exploded->tm_usec = (PRInt32)(usecs % PR_USEC_PER_SEC);
    exploded->tm_sec = local.tm_sec;
    exploded->tm_min = local.tm_min;
    exploded->tm_hour = local.tm_hour;
    exploded->tm_mday = local.tm_mday;
    exploded->tm_month = local.tm_mon;
    exploded->tm_year = (PRInt16)(local.tm_year + 1900);
    exploded->tm_wday = (PRInt8)local.tm_wday;
    exploded->tm_yday = (PRInt16)local.tm_yday;
    exploded->tm_params.tp_gmt_offset = (PRInt32)local.tm_gmtoff;
}

/* The instant the record holds, in local time again, for strftime's %Z.
   Returns 0, leaving an empty string, when the text does not fit. */
static PRUint32 format(char *buf, size_t size, const char *fmt, const PRExplodedTime *time)
{
    struct tm fields = {.tm_year = time->tm_year - 1900,
                        .tm_mon = time->tm_month,
                        .tm_mday = time->tm_mday,
                        .tm_hour = time->tm_hour,
                        .tm_min = time->tm_min,
                        .tm_sec = time->tm_sec};
    time_t seconds = timegm(&fields) - time->tm_params.tp_gmt_offset - time->tm_params.tp_dst_offset;
    struct tm local = {0};
    (void)localtime_r(&seconds, &local);
    size_t n = strftime(buf, size, fmt, &local);
    if (n == 0)
        buf[0] = '\0';
    return (PRUint32)n;
}

/* NOLINTNEXTLINE(readability-non-const-parameter): NSPR's own signature */
PRUint32 PR_FormatTime(char *buf, int buflen, const char *fmt, const PRExplodedTime *time)
{
    return format(buf, (size_t)buflen, fmt, time);
}

/* NOLINTNEXTLINE(readability-non-const-parameter): NSPR's own signature */
PRUint32 PR_FormatTimeUSEnglish(char *buf, PRUint32 bufSize, const char *format_string, const PRExplodedTime *time)
{
    return format(buf, bufSize, format_string, time);
}
