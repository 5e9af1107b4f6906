// Started processes (posix_spawn with an argument vector, never a shell) and priority classes as nice values.
#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"
#include "win32/win32.h"

extern char** environ;

namespace win32 {
namespace {

using detail::Kind;
using detail::Record;

bool blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Splits a command line as Windows does: the program word ends at the closing quote or the first blank, with no
// escapes; in the arguments 2n backslashes before a quote give n and the quote groups, 2n+1 give n and a quote,
// and "" inside quotes gives a quote.
std::vector<std::wstring> splitCommandLine(const wchar_t* line) {
    std::vector<std::wstring> words;
    const wchar_t* p = line;
    while (blank(*p)) ++p;
    if (!*p) return words;
    std::wstring program;
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p) program += *p;
        if (*p) ++p;
    }
    for (; *p && !blank(*p); ++p) program += *p;
    words.push_back(program);
    for (;;) {
        while (blank(*p)) ++p;
        if (!*p) break;
        std::wstring word;
        bool quoted = false;
        while (*p && (quoted || !blank(*p))) {
            if (*p == L'\\') {
                size_t slashes = 0;
                while (*p == L'\\') {
                    ++slashes;
                    ++p;
                }
                if (*p == L'"') {
                    word.append(slashes / 2, L'\\');
                    if (slashes % 2) {
                        word += L'"';
                        ++p;
                    }
                } else {
                    word.append(slashes, L'\\');
                }
            } else if (*p == L'"') {
                if (quoted && p[1] == L'"') {
                    word += L'"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                word += *p++;
            }
        }
        words.push_back(word);
    }
    return words;
}

// Waits for the child so that its end is recorded (and no zombie is left), whoever holds its handles.
void watch(std::shared_ptr<Record> rec) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(rec->pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    DWORD code = 0;
    if (r == rec->pid) {
        if (WIFEXITED(status)) code = static_cast<DWORD>(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) code = 128 + static_cast<DWORD>(WTERMSIG(status));
    }
    {
        std::lock_guard<std::mutex> lock(rec->mtx);
        rec->exitCode = code;
        rec->ended = true;
    }
    rec->cv.notify_all();
}

int niceOf(DWORD priorityClass) {
    switch (priorityClass) {
        case IDLE_PRIORITY_CLASS: return 19;
        case BELOW_NORMAL_PRIORITY_CLASS: return 10;
        case NORMAL_PRIORITY_CLASS: return 0;
        case ABOVE_NORMAL_PRIORITY_CLASS: return -5;
        case HIGH_PRIORITY_CLASS: return -10;
        case REALTIME_PRIORITY_CLASS: return -20;
        default: return 100;
    }
}

}  // namespace

BOOL CreateProcessW(const wchar_t* applicationName, const wchar_t* commandLine, void*, void*, BOOL,
                    DWORD creationFlags, void* environment, const wchar_t* currentDirectory, STARTUPINFOW* startup,
                    PROCESS_INFORMATION* info) {
    if (!startup || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Our handles are no file descriptors and a suspended start has no POSIX counterpart: refuse, never fake.
    if ((creationFlags & CREATE_SUSPENDED) || environment || (startup->dwFlags & STARTF_USESTDHANDLES)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    std::vector<std::wstring> words = splitCommandLine(commandLine ? commandLine : L"");
    std::wstring program = applicationName && *applicationName ? applicationName : L"";
    if (program.empty() && !words.empty()) program = words.front();
    if (program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (words.empty()) words.push_back(program);

    std::vector<std::string> args;
    for (const std::wstring& w : words) args.push_back(detail::toUtf8(w.c_str()));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string path = detail::toUtf8(program.c_str());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string folder;
    int rc = 0;
    if (currentDirectory && *currentDirectory) {
        folder = detail::toUtf8(currentDirectory);
        rc = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    pid_t pid = 0;
    if (rc == 0) {
        rc = path.find('/') != std::string::npos
                 ? posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ)
                 : posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        SetLastError(detail::fromErrno(rc));
        return 0;
    }

    auto rec = std::make_shared<Record>();
    rec->kind = Kind::Process;
    rec->pid = pid;
    std::thread(watch, rec).detach();
    info->hProcess = detail::addHandle(rec);
    info->hThread = detail::addHandle(rec);
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);  // the main thread's id is the process's
    return 1;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    std::shared_ptr<Record> rec = detail::lookup(process);
    if (!rec || rec->kind != Kind::Process || !exitCode) {
        SetLastError(rec && rec->kind == Kind::Process ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lock(rec->mtx);
    *exitCode = rec->ended ? rec->exitCode : STILL_ACTIVE;
    return 1;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
    pid_t pid = 0;
    if (process == GetCurrentProcess()) {
        pid = getpid();
    } else {
        std::shared_ptr<Record> rec = detail::lookup(process);
        if (!rec || rec->kind != Kind::Process) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        pid = rec->pid;
    }
    const int nice = niceOf(priorityClass);
    if (nice == 100) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Linux keeps a nice value per thread: set each thread of the process.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    int failure = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const auto tid = static_cast<id_t>(std::strtol(entry->d_name, nullptr, 10));
        // A thread that ended meanwhile is no failure.
        if (setpriority(PRIO_PROCESS, tid, nice) != 0 && errno != ESRCH) failure = errno;
    }
    closedir(dir);
    if (failure) {
        SetLastError(detail::fromErrno(failure));
        return 0;
    }
    return 1;
}

}  // namespace win32
