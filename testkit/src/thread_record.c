/* The road kit's thread record, preloaded into the program under test: once the program's exit has run its statics'
 * teardown and every library's destructors, it writes the threads still there to the file VELKARO_THREAD_RECORD
 * named at the start, "tid name" a line. A program that ends what it started leaves its main thread alone. Its
 * handler is registered while the libraries start, for no library, so the exit runs it after their teardown; a
 * process the program starts or forks records nothing and is not given the preload. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);

static char g_path[4096];
static pid_t g_pid;

static void Record(void* unused) {
    (void)unused;
    if (g_path[0] == '\0' || getpid() != g_pid) return;
    const int out = open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return;
    DIR* tasks = opendir("/proc/self/task");
    struct dirent* e;
    while (tasks != NULL && (e = readdir(tasks)) != NULL) {
        if (e->d_name[0] == '.') continue;
        char name[64] = "";
        char file[320];
        snprintf(file, sizeof file, "/proc/self/task/%s/comm", e->d_name);
        const int in = open(file, O_RDONLY | O_CLOEXEC);
        const ssize_t n = in >= 0 ? read(in, name, sizeof name - 1) : 0;
        if (in >= 0) close(in);
        name[n > 0 ? n : 0] = '\0';
        char* end = strchr(name, '\n');
        if (end != NULL) *end = '\0';
        char line[128];
        const int len = snprintf(line, sizeof line, "%s %s\n", e->d_name, name);
        if (len > 0 && write(out, line, (size_t)len) != len) break;
    }
    if (tasks != NULL) closedir(tasks);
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
