/* The road kit's thread record, preloaded into the program under test: once the program's exit has run its statics'
 * teardown and every library's destructors, it writes the threads still there to the file VELKARO_THREAD_RECORD
 * named at the start, "tid name" a line. A program that ends what it started leaves its main thread alone. Its
 * handler is registered while the libraries start, for no library, so the exit runs it after their teardown; a
 * process the program starts or forks records nothing and is not given the preload. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);

static char g_path[4096];
static pid_t g_pid;

enum { kMaxThreads = 4096 };

struct Task {
    char tid[24];
    char name[64];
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

static void Record(void* unused) {
    (void)unused;
    if (g_path[0] == '\0' || getpid() != g_pid) return;
    size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    struct dirent* e;
    while (tasks != NULL && count < kMaxThreads && (e = readdir(tasks)) != NULL) {
        if (e->d_name[0] == '.' || strlen(e->d_name) >= sizeof g_tasks[0].tid) continue;
        struct Task* t = &g_tasks[count++];
        strcpy(t->tid, e->d_name);
        ReadTaskFile(t->tid, "comm", t->name, sizeof t->name);
        char* end = strchr(t->name, '\n');
        if (end != NULL) *end = '\0';
        char stat[1024];
        ReadTaskFile(t->tid, "stat", stat, sizeof stat);
        const char* after = strrchr(stat, ')');
        int field = 2;
        for (; after != NULL && *after != '\0' && field < 22; ++after) field += *after == ' ';
        t->started = field == 22 ? strtoull(after, NULL, 10) : 0;
    }
    if (tasks != NULL) closedir(tasks);
    /* ThreadSanitizer's background thread is its own, not the program's: it starts before any other thread and
     * takes the program's name. */
    size_t background = count;
    if (dlsym(RTLD_DEFAULT, "__tsan_init") != NULL) {
        char self[24];
        snprintf(self, sizeof self, "%d", (int)g_pid);
        const char* mainName = NULL;
        for (size_t i = 0; i < count; ++i) {
            if (strcmp(g_tasks[i].tid, self) == 0) mainName = g_tasks[i].name;
        }
        for (size_t i = 0; i < count; ++i) {
            if (strcmp(g_tasks[i].tid, self) == 0) continue;
            if (background == count || g_tasks[i].started < g_tasks[background].started ||
                (g_tasks[i].started == g_tasks[background].started &&
                 atoi(g_tasks[i].tid) < atoi(g_tasks[background].tid))) {
                background = i;
            }
        }
        if (background != count && (mainName == NULL || strcmp(g_tasks[background].name, mainName) != 0))
            background = count;
    }
    const int out = open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return;
    for (size_t i = 0; i < count; ++i) {
        if (i == background) continue;
        char line[128];
        const int len = snprintf(line, sizeof line, "%s %s\n", g_tasks[i].tid, g_tasks[i].name);
        if (len > 0 && write(out, line, (size_t)len) != len) break;
    }
    close(out);
}

__attribute__((constructor)) static void Install(void) {
    const char* path = getenv("VELKARO_THREAD_RECORD");
    if (path == NULL || *path == '\0' || strlen(path) >= sizeof g_path) return;
    strcpy(g_path, path);
    g_pid = getpid();
    unsetenv("VELKARO_THREAD_RECORD");
    /* What the program starts (zip, a crash reporter, itself again) runs without it, and without a sanitizer
     * preloaded into a program not built for one. */
    unsetenv("LD_PRELOAD");
    __cxa_atexit(Record, NULL, NULL);
}
