#pragma once
// Runs a test body in a child process that sees an empty "/proc": a private mount namespace with an empty file
// system mounted over it, as on a system that has no such file system.
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelto_test {

constexpr int kCannotHideProc = -1;

// The child's exit code (the body's result), kCannotHideProc when this machine does not let the test hide
// "/proc" (no privilege for a mount namespace), or -2 when the child died. The body's standard output goes to
// outPath when it is given.
template <typename Body>
int runWithoutProc(Body body, const char* outPath = nullptr) {
    fflush(stdout);
    pid_t child = fork();
    if (child < 0) {
        return -2;
    }
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, "size=16k") != 0) {
            _exit(77);
        }
        if (outPath != nullptr && freopen(outPath, "w", stdout) == nullptr) {
            _exit(78);
        }
        int result = body();
        fflush(stdout);
        _exit(result);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -2;
    }
    return WEXITSTATUS(status) == 77 ? kCannotHideProc : WEXITSTATUS(status);
}

}  // namespace kelto_test
