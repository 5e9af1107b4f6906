// A second process for the tests: a second instance of a named event's user, a program whose argument vector
// and folder are checked, a process that sets its own priority.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "win32/win32.h"

using namespace win32;

namespace {

std::wstring wide(const char* text) {
    std::wstring out(std::strlen(text) + 1, L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) - 1 : 0);
    return out;
}

// The start-up of a single-instance program: signal a running instance, or become it and hold the event until
// the file `done` exists. 10: signalled another; 11: created but it existed; 12/13: owner, signalled or not;
// 14: neither.
int instance(const char* name, const char* done) {
    const std::wstring n = wide(name);
    if (HANDLE other = OpenEventW(EVENT_ALL_ACCESS, 1, n.c_str())) {
        const BOOL set = SetEvent(other);
        CloseHandle(other);
        return set ? 10 : 14;
    }
    HANDLE own = CreateEventW(nullptr, 1, 0, n.c_str());
    if (!own) return 14;
    if (GetLastError() == ERROR_ALREADY_EXISTS) return 11;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (access(done, F_OK) != 0 && std::chrono::steady_clock::now() < deadline) Sleep(2);
    const int result = WaitForSingleObject(own, 0) == WAIT_OBJECT_0 ? 12 : 13;
    CloseHandle(own);
    return result;
}

int reset(const char* name) {
    HANDLE h = OpenEventW(EVENT_MODIFY_STATE, 0, wide(name).c_str());
    if (!h) return 14;
    const BOOL done = ResetEvent(h);
    CloseHandle(h);
    return done ? 0 : 15;
}

// Writes the folder and every argument, each ended by a zero byte; exits with the argument count.
int arguments(int argc, char** argv) {
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 99;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 99;
    std::fwrite(cwd, 1, std::strlen(cwd) + 1, out);
    for (int i = 0; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
    std::fclose(out);
    return argc;
}

// Raises its own priority with a second thread running: 0 when done for both threads, 5 when refused with
// nothing changed, 99 otherwise.
int priority() {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    pid_t other = 0;
    std::thread t([&] {
        std::unique_lock<std::mutex> lock(m);
        other = static_cast<pid_t>(syscall(SYS_gettid));
        cv.notify_all();
        cv.wait(lock, [&] { return stop; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return other != 0; });
    }
    const BOOL raised = SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    const DWORD error = GetLastError();
    const int self = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    const int second = getpriority(PRIO_PROCESS, static_cast<id_t>(other));
    {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
    }
    cv.notify_all();
    t.join();
    if (raised && self == -10 && second == -10) return 0;
    if (!raised && error == ERROR_ACCESS_DENIED && self == 0 && second == 0) return 5;
    return 99;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "instance" && argc == 4) return instance(argv[2], argv[3]);
    if (mode == "reset" && argc == 3) return reset(argv[2]);
    if (mode == "argv" && argc >= 3) return arguments(argc, argv);
    if (mode == "priority") return priority();
    if (mode == "sleep" && argc == 4) {
        Sleep(static_cast<DWORD>(std::atoi(argv[2])));
        return std::atoi(argv[3]);
    }
    return 98;
}
