/* SPDX-License-Identifier: MIT */
/*
 * A faulty NSPR for the tests: preloaded ahead of the real libnspr4, it wraps
 * the calls the program makes and forwards them to the real library, except
 * where told otherwise through the environment:
 *
 *   NSPR_FAULTS_NOW=USECS   PR_Now returns this instant instead of the clock's.
 *   NSPR_FAULTS_BREAK=NAME  break one kind of call, as the table of faults
 *                           below says: big-* breaks PR_FormatTime into a
 *                           buffer of 19 bytes or more, small-* into a
 *                           smaller one, us-* PR_FormatTimeUSEnglish, and
 *                           tag has both formattings write their own name.
 *                           A name not in the table ends the process with
 *                           status 125 and a message, at load time.
 *   NSPR_FAULTS_LOG=PATH    append a line to PATH for every call the program
 *                           makes, with pointers shown as &1, &2... in order of
 *                           first appearance so that a log can be compared
 *                           as text, and " = RESULT, writes WHAT, fault NAME"
 *                           at the end of the line of a call that a fault
 *                           broke: what it returned, the first byte it
 *                           writes (0x..) or nothing, and the fault.
 */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <prtime.h>

/* Calls that NSPR makes to itself are forwarded but not logged. */
static int depth;

typedef PRUint32 (*format_fn)(char *, int, const char *, const PRExplodedTime *);
typedef PRUint32 (*us_english_fn)(char *, PRUint32, const char *, const PRExplodedTime *);

static PRTime (*real_now)(void);
static void (*real_explode)(PRTime, PRTimeParamFn, PRExplodedTime *);
static format_fn real_format;
static us_english_fn real_us_english;

/* POSIX lets a dlsym result be used as a function pointer; ISO C does not,
   hence the copy. A symbol that is missing stays null: the library is also
   preloaded into processes without NSPR, such as a shell or valgrind's
   launcher, which never call these. */
static void find(void *slot, void *handle, const char *name)
{
    void *fn = dlsym(handle, name);
    memcpy(slot, (const void *)&fn, sizeof fn);
}

static PRTimeParamFn local_time_parameters;
static PRTimeParamFn gmt_parameters;

__attribute__((constructor)) static void find_real_calls(void)
{
    find((void *)&real_now, RTLD_NEXT, "PR_Now");
    find((void *)&real_explode, RTLD_NEXT, "PR_ExplodeTime");
    find((void *)&real_format, RTLD_NEXT, "PR_FormatTime");
    find((void *)&real_us_english, RTLD_NEXT, "PR_FormatTimeUSEnglish");
    /* As the program sees them, to tell which one it passed. */
    find((void *)&local_time_parameters, RTLD_DEFAULT, "PR_LocalTimeParameters");
    find((void *)&gmt_parameters, RTLD_DEFAULT, "PR_GMTParameters");
}

/* The fault the current call applied and what it did, for its log line. */
static const char *applied;
static char effect[48];

/* " = RESULT, writes WHAT, fault NAME" for the line of a call that a fault
   broke, else "". Calls that NSPR makes to itself within a broken one leave
   it alone. */
static const char *fault_note(void)
{
    static char note[128];
    note[0] = '\0';
    if (depth > 1)
        return note;
    if (applied)
        (void)snprintf(note, sizeof note, "%s fault %s", effect, applied);
    applied = NULL;
    return note;
}

static int label(const void *p)
{
    static const void *seen[16];
    static int count;
    for (int i = 0; i < count; i++)
        if (seen[i] == p)
            return i + 1;
    if (count == 16)
        return 0;
    seen[count] = p;
    return ++count;
}

/* A test whose log stays empty must be told why: on standard error, which
   the test compares. */
static void complain(const char *what, const char *path)
{
    char text[4352];
    int n = snprintf(text, sizeof text, "nspr_faults: cannot %s log %s: %s\n", what, path, strerror(errno));
    if (n > (int)sizeof text - 1)
        n = (int)sizeof text - 1;
    if (n > 0 && write(STDERR_FILENO, text, (size_t)n) < 0)
        return;
}

static void append(const char *path, const char *line, size_t length)
{
    static int fd = -1;
    if (fd == -2)
        return;
    if (fd < 0) {
        int raw = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        /* Keep clear of descriptors 0-2, which a test may have closed. */
        fd = raw < 0 ? -1 : fcntl(raw, F_DUPFD_CLOEXEC, 10);
        if (raw >= 0)
            close(raw);
        if (fd < 0) {
            complain("open", path);
            fd = -2;
            return;
        }
    }
    if (write(fd, line, length) != (ssize_t)length) {
        complain("write", path);
        abort();
    }
}

__attribute__((format(printf, 1, 2))) static void log_line(const char *fmt, ...)
{
    const char *path = getenv("NSPR_FAULTS_LOG");
    if (!path || depth > 1)
        return;
    char line[512];
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(line, sizeof line - 1, fmt, args);
    va_end(args);
    if (n < 0)
        return;
    if (n > (int)sizeof line - 2)
        n = (int)sizeof line - 2;
    line[n++] = '\n';
    append(path, line, (size_t)n);
}

static const char *record(const PRExplodedTime *t)
{
    static char text[128];
    (void)snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d wday %d yday %d gmt %+d dst %+d", t->tm_year,
                   t->tm_month + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec, t->tm_usec, t->tm_wday, t->tm_yday,
                   t->tm_params.tp_gmt_offset, t->tm_params.tp_dst_offset);
    return text;
}

static const char *param_fn_name(PRTimeParamFn params)
{
    if (params == local_time_parameters)
        return "PR_LocalTimeParameters";
    if (params == gmt_parameters)
        return "PR_GMTParameters";
    return "another function";
}

PRTime PR_Now(void)
{
    depth++;
    const char *now = getenv("NSPR_FAULTS_NOW");
    PRTime t = now ? (PRTime)strtoll(now, NULL, 10) : real_now();
    log_line("PR_Now() = %lld", (long long)t);
    depth--;
    return t;
}

void PR_ExplodeTime(PRTime usecs, PRTimeParamFn params, PRExplodedTime *exploded)
{
    depth++;
    real_explode(usecs, params, exploded);
    log_line("PR_ExplodeTime(%lld, %s, &%d) -> %s", (long long)usecs, param_fn_name(params), label(exploded),
             record(exploded));
    depth--;
}

/* One formatting call: its arguments, the real call it wraps, and its name. */
struct call {
    char *buf;
    size_t size;
    const char *fmt;
    const PRExplodedTime *time;
    PRUint32 (*real)(const struct call *);
    const char *name;
};

static PRUint32 real_format_call(const struct call *c) { return real_format(c->buf, (int)c->size, c->fmt, c->time); }

static PRUint32 real_us_english_call(const struct call *c)
{
    return real_us_english(c->buf, (PRUint32)c->size, c->fmt, c->time);
}

/* Writes what the real call would, cut to fit the buffer, and returns its
   length. */
static PRUint32 truncated(const struct call *c)
{
    char full[256];
    struct call whole = *c;
    whole.buf = full;
    whole.size = sizeof full;
    PRUint32 n = c->real(&whole);
    (void)snprintf(c->buf, c->size, "%s", full);
    return n;
}

/* What a broken call does instead: what it leaves in the buffer, and what
   it returns. */
static PRUint32 fails_empty(const struct call *c)
{
    c->buf[0] = '\0';
    return 0;
}

static PRUint32 fails_keeping_text(const struct call *c)
{
    c->real(c);
    return 0;
}

static PRUint32 fails_untouched(const struct call *c)
{
    (void)c;
    return 0;
}

static PRUint32 fails_truncated(const struct call *c)
{
    truncated(c);
    return 0;
}

static PRUint32 odd_result(const struct call *c)
{
    c->real(c);
    return 0x80000000u;
}

static PRUint32 succeeds_empty(const struct call *c)
{
    c->buf[0] = '\0';
    return 1;
}

static PRUint32 succeeds_untouched(const struct call *c)
{
    (void)c;
    return 28;
}

static PRUint32 own_name(const struct call *c) { return (PRUint32)snprintf(c->buf, c->size, "from %s", c->name); }

/* What a formatting is for. PR_FormatTime's is told by its buffer rather
   than by its place among the calls: the small one is too small for any
   text of the format, which takes at least 19 characters; the big one is
   not. No fault breaks the calls NSPR makes to itself. */
enum role { nested, big, small, us_english };

/* Each fault: its name, the call it breaks, and what that call does. */
static const struct fault {
    const char *name;
    enum role role;
    PRUint32 (*action)(const struct call *);
} faults[] = {
    {"big-fails", big, fails_empty},
    {"big-fails-keeping-text", big, fails_keeping_text},
    {"big-odd-result", big, odd_result},
    {"tag", big, own_name},
    {"small-succeeds", small, truncated},
    {"small-succeeds-empty", small, succeeds_empty},
    {"small-succeeds-untouched", small, succeeds_untouched},
    {"small-fails-untouched", small, fails_untouched},
    {"small-fails-truncated", small, fails_truncated},
    {"us-fails", us_english, fails_keeping_text},
    {"us-fails-untouched", us_english, fails_untouched},
    {"us-fails-empty", us_english, fails_empty},
    {"tag", us_english, own_name},
};

static const size_t fault_count = sizeof faults / sizeof faults[0];

/* A mistyped or renamed fault would otherwise break nothing, and a test
   expecting a run with no visible fault would pass without its fault. */
__attribute__((constructor)) static void check_fault_name(void)
{
    const char *fault = getenv("NSPR_FAULTS_BREAK");
    if (!fault)
        return;
    for (size_t i = 0; i < fault_count; i++)
        if (strcmp(fault, faults[i].name) == 0)
            return;
    char message[256];
    int n = snprintf(message, sizeof message, "nspr_faults: unknown fault \"%.200s\" in NSPR_FAULTS_BREAK\n", fault);
    ssize_t written = write(STDERR_FILENO, message, (size_t)n);
    (void)written;
    _exit(125);
}

/* The first byte that a fault writes, or "nothing": seen in a buffer of its
   own, filled with a byte that no formatting writes, since in the program's
   a write can change nothing, as the US-English text over the same text. */
static const char *written(const struct fault *f, const struct call *c)
{
    char own[256];
    memset(own, 0xff, sizeof own);
    struct call copy = *c;
    copy.buf = own;
    copy.size = c->size < sizeof own ? c->size : sizeof own;
    (void)f->action(&copy);
    static char text[8];
    if ((unsigned char)own[0] == 0xff)
        return "nothing";
    (void)snprintf(text, sizeof text, "0x%02x", (unsigned char)own[0]);
    return text;
}

/* The call's result: that of the fault NSPR_FAULTS_BREAK names for a call
   of its role, which it notes, or else the real call's. */
static PRUint32 result_of(const struct call *c, enum role role)
{
    const char *fault = getenv("NSPR_FAULTS_BREAK");
    for (size_t i = 0; fault && i < fault_count; i++)
        if (faults[i].role == role && strcmp(fault, faults[i].name) == 0) {
            applied = faults[i].name;
            PRUint32 result = faults[i].action(c);
            (void)snprintf(effect, sizeof effect, " = %u, writes %s,", result, written(&faults[i], c));
            return result;
        }
    return c->real(c);
}

PRUint32 PR_FormatTime(char *buf, int buflen, const char *fmt, const PRExplodedTime *time)
{
    depth++;
    enum role role = depth > 1 ? nested : buflen < 19 ? small : big;
    /* The small buffer's first byte, which the program must have set. */
    char first[16] = "";
    if (role == small)
        (void)snprintf(first, sizeof first, " first 0x%02x", (unsigned char)buf[0]);

    struct call c = {buf, (size_t)buflen, fmt, time, real_format_call, "PR_FormatTime"};
    PRUint32 result = result_of(&c, role);
    log_line("PR_FormatTime(&%d%s, %d, \"%s\", &%d %s)%s", label(buf), first, buflen, fmt, label(time), record(time),
             fault_note());
    depth--;
    return result;
}

PRUint32 PR_FormatTimeUSEnglish(char *buf, PRUint32 bufSize, const char *format, const PRExplodedTime *time)
{
    depth++;
    struct call c = {buf, bufSize, format, time, real_us_english_call, "PR_FormatTimeUSEnglish"};
    PRUint32 result = result_of(&c, us_english);
    log_line("PR_FormatTimeUSEnglish(&%d, %u, \"%s\", &%d %s)%s", label(buf), bufSize, format, label(time),
             record(time), fault_note());
    depth--;
    return result;
}
