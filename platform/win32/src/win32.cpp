// Handle table and thread records behind the Win32 stand-ins.
#include "win32/win32.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "internal.h"

namespace win32 {
namespace {

// Windows hands out handle values in steps of four; so does this table.
constexpr uintptr_t kHandleStep = 4;
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

using detail::Kind;
using detail::Record;

struct Table {
    std::mutex mtx;
    uintptr_t next = kHandleStep;
    std::map<uintptr_t, std::shared_ptr<Record>> handles;
};

Table& table() {
    // Never destroyed: threads may close handles while the process exits.
    static Table* t = new Table;
    return *t;
}

thread_local DWORD t_lastError = 0;
thread_local _se_translator_function t_translator = nullptr;

}  // namespace

std::shared_ptr<Record> detail::lookup(HANDLE handle) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mtx);
    auto it = t.handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.handles.end()) return nullptr;
    return it->second;
}

HANDLE detail::addHandle(const std::shared_ptr<Record>& rec) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mtx);
    uintptr_t h = t.next;
    t.next += kHandleStep;
    t.handles.emplace(h, rec);
    ++rec->handles;
    return reinterpret_cast<HANDLE>(h);
}

long detail::openHandles(const Record& rec) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mtx);
    return rec.handles;
}

namespace {

using detail::addHandle;
using detail::lookup;

void* threadMain(void* p) {
    std::shared_ptr<Record> rec(*static_cast<std::shared_ptr<Record>*>(p));
    delete static_cast<std::shared_ptr<Record>*>(p);
    {
        std::lock_guard<std::mutex> lock(rec->mtx);
        rec->id = GetCurrentThreadId();
        rec->idKnown = true;
    }
    rec->cv.notify_all();
    unsigned result = rec->start(rec->arg);
    {
        std::lock_guard<std::mutex> lock(rec->mtx);
        rec->exitCode = result;
        rec->ended = true;
    }
    rec->cv.notify_all();
    return nullptr;
}

}  // namespace

DWORD detail::fromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM:
        case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_INVALID_PARAMETER;
    }
}

HANDLE GetCurrentThread() { return kCurrentThread; }
HANDLE GetCurrentProcess() { return kCurrentProcess; }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }
DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*start)(void*), void* arg, unsigned initFlags,
                         unsigned* thrdaddr) {
    if (start == nullptr || (initFlags & CREATE_SUSPENDED) != 0) {
        // A suspended start has no POSIX counterpart; refuse it rather than start the thread at once.
        errno = EINVAL;
        return 0;
    }
    auto rec = std::make_shared<Record>();
    rec->start = start;
    rec->arg = arg;

    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) {
        errno = rc;
        return 0;
    }
    if (stackSize != 0) rc = pthread_attr_setstacksize(&attr, stackSize);
    // The record, not a join, tells when the thread ended.
    if (rc == 0) rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t tid;
    auto* handoff = new std::shared_ptr<Record>(rec);
    if (rc == 0) rc = pthread_create(&tid, &attr, threadMain, handoff);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete handoff;
        errno = rc;
        return 0;
    }
    if (thrdaddr) {
        // The id the new thread itself sees (GetCurrentThreadId), not the handle.
        std::unique_lock<std::mutex> lock(rec->mtx);
        rec->cv.wait(lock, [&] { return rec->idKnown; });
        *thrdaddr = rec->id;
    }
    return reinterpret_cast<uintptr_t>(addHandle(rec));
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<Record> rec = lookup(handle);
    if (!rec) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (detail::isRemote(*rec)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(rec->mtx);
    // A thread or process is signalled once it ended; a semaphore while its count is above 0; an event while set.
    auto signalled = [&] {
        switch (rec->kind) {
            case Kind::Semaphore: return rec->count > 0;
            case Kind::Event: return rec->signalled;
            default: return rec->ended;
        }
    };
    bool ready = true;
    if (milliseconds == INFINITE) {
        rec->cv.wait(lock, signalled);
    } else {
        ready = rec->cv.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled);
    }
    if (!ready) return WAIT_TIMEOUT;
    if (rec->kind == Kind::Semaphore) --rec->count;
    if (rec->kind == Kind::Event && !rec->manualReset) rec->signalled = false;
    return WAIT_OBJECT_0;
}

HANDLE CreateSemaphoreW(void*, long initial, long maximum, const wchar_t* name) {
    if (name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (maximum < 1 || initial < 0 || initial > maximum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto rec = std::make_shared<Record>();
    rec->kind = Kind::Semaphore;
    rec->count = initial;
    rec->maximum = maximum;
    return addHandle(rec);
}

BOOL ReleaseSemaphore(HANDLE semaphore, long count, long* previous) {
    std::shared_ptr<Record> rec = lookup(semaphore);
    if (!rec || rec->kind != Kind::Semaphore) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (count < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(rec->mtx);
        if (count > rec->maximum - rec->count) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return 0;
        }
        if (previous) *previous = rec->count;
        rec->count += count;
    }
    rec->cv.notify_all();
    return 1;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    std::shared_ptr<Record> rec = lookup(handle);
    if (rec && rec->kind != Kind::Thread && rec->kind != Kind::Process) rec = nullptr;
    if (!rec || exitCode == nullptr) {
        SetLastError(rec ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lock(rec->mtx);
    *exitCode = rec->ended ? rec->exitCode : STILL_ACTIVE;
    return 1;
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == kCurrentThread || handle == kCurrentProcess) return 1;
    Table& t = table();
    std::shared_ptr<Record> rec;
    {
        std::lock_guard<std::mutex> lock(t.mtx);
        auto it = t.handles.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        rec = std::move(it->second);
        t.handles.erase(it);
        --rec->handles;
    }
    if (rec->named) detail::releaseNamed(rec);
    // The record goes when the thread, too, has let it go.
    return 1;
}

BOOL GetHandleInformation(HANDLE handle, DWORD* flags) {
    if (!lookup(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (flags) *flags = 0;
    return 1;
}

BOOL GetProcessHandleCount(HANDLE process, DWORD* count) {
    if (process != kCurrentProcess || count == nullptr) {
        SetLastError(process != kCurrentProcess ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mtx);
    *count = static_cast<DWORD>(t.handles.size());
    return 1;
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

_se_translator_function _set_se_translator(_se_translator_function translator) {
    _se_translator_function previous = t_translator;
    t_translator = translator;
    return previous;
}

void RaiseException(DWORD code, DWORD flags, DWORD, const uintptr_t*) {
    EXCEPTION_RECORD record{code, flags, nullptr};
    CONTEXT context{0, 0};
    EXCEPTION_POINTERS pointers{&record, &context};
    if (t_translator) t_translator(code, &pointers);
    std::abort();
}

}  // namespace win32
