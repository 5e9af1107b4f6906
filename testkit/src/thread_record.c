/* The road kit's thread record, preloaded into the program under test. It writes the threads of the program twice,
 * "tid name" a line: the moment main returns, before exit runs its handlers and statics' teardown, to the file
 * VELKARO_THREAD_RECORD named at the start with ".main" added; and once that teardown and every library's
 * destructors have run, to the file itself. A program that ends what it started leaves its main thread alone at
 * both. The first comes from a main of its own that the C library's start is given in place of the program's;
 * the last from a handler registered while the libraries start, for no library, so the exit runs it after their
 * teardown. A process the program starts or forks records nothing and is not given the preload.
 *
 * A thread the program's end told to stop may still be on its way out at either point: its owner waited for its
 * word that it is done (as Qt's threads, which nobody joins, give it), not for the kernel to see it go, and on a
 * busy machine it has not run the last of its exit yet. Such a thread is runnable; one that nobody stopped sits in
 * its wait. So each record waits, for a bounded time, while a thread but the main one is runnable, and lists what
 * is left once all of them have been seen waiting a few times in a row: a thread that was left running is listed,
 * however long the wait. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

extern int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);

static char g_path[4096];
static char g_atMainPath[4096 + 8];
static pid_t g_pid;

enum { kMaxThreads = 4096 };
/* The kernel's mark on a task that has begun to exit: a thread that was joined may still be listed for a moment
 * after its joiner went on, but it has this mark by then. */
enum { kExiting = 0x4 };

/* How long a record waits at most for threads on their way out, how often it looks, and how many looks in a row
 * must find none runnable. */
enum { kSettleMs = 5000, kLookMs = 10, kQuietLooks = 3 };

struct Task {
    char tid[24];
    char name[64];
    char state;
    unsigned long long started;  // clock ticks after boot
};

static struct Task g_tasks[kMaxThreads];

static ssize_t ReadTaskFile(const char* tid, const char* what, char* into, size_t size) {
    char file[96];
    snprintf(file, sizeof file, "/proc/self/task/%s/%s", tid, what);
    const int in = open(file, O_RDONLY | O_CLOEXEC);
    const ssize_t n = in >= 0 ? read(in, into, size - 1) : 0;
    if (in >= 0) close(in);
    into[n > 0 ? n : 0] = '\0';
    return n;
}

/* Field `wanted` (counted from 1, as proc(5) does) of a stat line, past the name that may hold blanks. */
static const char* StatField(const char* stat, int wanted) {
    const char* at = strrchr(stat, ')');
    int field = 2;
    for (; at != NULL && *at != '\0' && field < wanted; ++at) field += *at == ' ';
    return field == wanted && at != NULL ? at : NULL;
}

/* The threads that have not begun to exit, into g_tasks: their count. */
static size_t Collect(void) {
    size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    struct dirent* e;
    while (tasks != NULL && count < kMaxThreads && (e = readdir(tasks)) != NULL) {
        if (e->d_name[0] == '.' || strlen(e->d_name) >= sizeof g_tasks[0].tid) continue;
        struct Task* t = &g_tasks[count];
        strcpy(t->tid, e->d_name);
        char stat[1024];
        if (ReadTaskFile(t->tid, "stat", stat, sizeof stat) <= 0) continue;  // gone meanwhile
        const char* state = StatField(stat, 3);
        const char* flags = StatField(stat, 9);
        const char* started = StatField(stat, 22);
        if (state != NULL && (*state == 'Z' || *state == 'X')) continue;
        if (flags != NULL && (strtoul(flags, NULL, 10) & kExiting) != 0) continue;
        t->state = state != NULL ? *state : '?';
        t->started = started != NULL ? strtoull(started, NULL, 10) : 0;
        ReadTaskFile(t->tid, "comm", t->name, sizeof t->name);
        char* end = strchr(t->name, '\n');
        if (end != NULL) *end = '\0';
        ++count;
    }
    if (tasks != NULL) closedir(tasks);
    return count;
}

static int IsMain(const struct Task* t) { return atoi(t->tid) == (int)g_pid; }

/* ThreadSanitizer's background thread is its own, not the program's: it starts before any other thread and takes
 * the program's name. Its index, or count when there is none. */
static size_t Background(size_t count) {
    if (dlsym(RTLD_DEFAULT, "__tsan_init") == NULL) return count;
    const char* mainName = NULL;
    for (size_t i = 0; i < count; ++i) {
        if (IsMain(&g_tasks[i])) mainName = g_tasks[i].name;
    }
    size_t background = count;
    for (size_t i = 0; i < count; ++i) {
        if (IsMain(&g_tasks[i])) continue;
        if (background == count || g_tasks[i].started < g_tasks[background].started ||
            (g_tasks[i].started == g_tasks[background].started &&
             atoi(g_tasks[i].tid) < atoi(g_tasks[background].tid))) {
            background = i;
        }
    }
    if (background != count && (mainName == NULL || strcmp(g_tasks[background].name, mainName) != 0))
        background = count;
    return background;
}

static long long NowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* Collects the threads once no thread but the main one is on its way: none runnable (or in the kernel's
 * uninterruptible work, as an exit's unmapping is) at kQuietLooks looks in a row, or the time is up. The index of
 * the background thread is left in *background. */
static size_t Settle(size_t* background) {
    const long long until = NowMs() + kSettleMs;
    int quiet = 0;
    for (;;) {
        const size_t count = Collect();
        *background = Background(count);
        int others = 0;
        int running = 0;
        for (size_t i = 0; i < count; ++i) {
            if (i == *background || IsMain(&g_tasks[i])) continue;
            ++others;
            running += g_tasks[i].state == 'R' || g_tasks[i].state == 'D';
        }
        quiet = running == 0 ? quiet + 1 : 0;
        if (others == 0 || quiet >= kQuietLooks || NowMs() >= until) return count;
        const struct timespec look = {0, kLookMs * 1000000L};
        nanosleep(&look, NULL);
    }
}

static void Record(const char* path) {
    if (path[0] == '\0' || getpid() != g_pid) return;
    size_t background = 0;
    const size_t count = Settle(&background);
    const int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return;
    for (size_t i = 0; i < count; ++i) {
        if (i == background) continue;
        char line[128];
        const int len = snprintf(line, sizeof line, "%s %s\n", g_tasks[i].tid, g_tasks[i].name);
        if (len > 0 && write(out, line, (size_t)len) != len) break;
    }
    close(out);
}

static void RecordAtEnd(void* unused) {
    (void)unused;
    Record(g_path);
}

typedef int (*MainFunction)(int, char**, char**);
typedef int (*StartFunction)(MainFunction, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);

static MainFunction g_main;

static int RecordingMain(int argc, char** argv, char** envp) {
    const int code = g_main(argc, argv, envp);
    Record(g_atMainPath);
    return code;
}

/* The C library's start of the program, which calls main and then exit with its value: given a main that records
 * in between. The libraries (this one too) have started by then. */
int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void* stackEnd) {
    const StartFunction start = (StartFunction)dlsym(RTLD_NEXT, "__libc_start_main");
    if (start == NULL) abort();
    g_main = main;
    return start(g_atMainPath[0] != '\0' ? RecordingMain : main, argc, argv, init, fini, rtldFini, stackEnd);
}

__attribute__((constructor)) static void Install(void) {
    const char* path = getenv("VELKARO_THREAD_RECORD");
    if (path == NULL || *path == '\0' || strlen(path) >= sizeof g_path) return;
    strcpy(g_path, path);
    snprintf(g_atMainPath, sizeof g_atMainPath, "%s.main", path);
    g_pid = getpid();
    unsetenv("VELKARO_THREAD_RECORD");
    /* What the program starts (zip, a crash reporter, itself again) runs without it, and without a sanitizer
     * preloaded into a program not built for one. */
    unsetenv("LD_PRELOAD");
    __cxa_atexit(RecordAtEnd, NULL, NULL);
}
