// The reporter's mutex, scoped lock, bound events, worker thread and timing functions.
#include "Vexalo/ReporterThread.h"

#include <new>
#include <stdexcept>

namespace Vexalo {

ReporterMutex::ReporterMutex() {
    section_ = new (std::nothrow) win32::CRITICAL_SECTION;
    if (!section_ || !win32::InitializeCriticalSectionAndSpinCount(section_, 0)) {
        delete section_;
        section_ = nullptr;
        throw std::runtime_error("Mutex construction fail");
    }
}

ReporterMutex::~ReporterMutex() {
    if (!section_) return;
    win32::DeleteCriticalSection(section_);
    delete section_;
}

void ReporterMutex::Lock() {
    if (section_) win32::EnterCriticalSection(section_);
}

void ReporterMutex::Unlock() {
    if (section_) win32::LeaveCriticalSection(section_);
}

ReporterMutexLock::ReporterMutexLock(ReporterMutex* mutex) : mutex_(mutex) {
    if (mutex_) {
        mutex_->Lock();
        locked_ = true;
    }
}

ReporterMutexLock& ReporterMutexLock::operator=(const ReporterMutexLock&) {
    // An assigned lock holds nothing: what it held is left first.
    Unlock();
    mutex_ = nullptr;
    return *this;
}

ReporterMutexLock::~ReporterMutexLock() {
    try {
        Unlock();
    } catch (...) {
    }
    mutex_ = nullptr;
}

void ReporterMutexLock::Unlock() {
    if (locked_ && mutex_) {
        mutex_->Unlock();
        locked_ = false;
    }
}

void ReporterMutexLock::Lock() {
    if (!locked_ && mutex_) {
        mutex_->Lock();
        locked_ = true;
    }
}

member_fun_ptr& member_fun_ptr::operator=(const member_fun_ptr& other) {
    if (this != &other) set(other.callable_ ? other.callable_->clone() : nullptr);
    return *this;
}

member_fun_ptr::~member_fun_ptr() {
    try {
        release();
    } catch (...) {
    }
}

void member_fun_ptr::release() {
    Callable* callable = callable_;
    callable_ = nullptr;
    delete callable;
}

void member_fun_ptr::set(Callable* callable) {
    release();
    callable_ = callable;
}

TheadNodifyEvent Thread::GlobalStartHook;
TheadNodifyEvent Thread::GlobalEndHook;

Thread::Thread() : wakeUp_(win32::CreateSemaphoreW(nullptr, 0, 0xFFFF, nullptr)) {}

Thread::Thread(const Thread& other)
    : OnAfterRun(other.OnAfterRun), OnBegin(other.OnBegin), OnEnd(other.OnEnd), OnBeforeRun(other.OnBeforeRun) {}

Thread& Thread::operator=(const Thread& other) {
    if (this != &other) {
        OnAfterRun = other.OnAfterRun;
        OnBegin = other.OnBegin;
        OnEnd = other.OnEnd;
        OnBeforeRun = other.OnBeforeRun;
    }
    return *this;
}

Thread::~Thread() {
    try {
        endThread();
        if (wakeUp_) win32::CloseHandle(wakeUp_);
        wakeUp_ = nullptr;
    } catch (...) {
    }
}

// Stops the last run and waits until its thread has ended: the thread uses this object to its last stage, so it
// must not outlive it, nor may two runs overlap.
void Thread::endThread() {
    if (!thread_) return;
    RequestStop();
    win32::WaitForSingleObject(thread_, win32::INFINITE);
    win32::CloseHandle(thread_);
    thread_ = nullptr;
    id_ = 0;
}

bool Thread::Start() {
    // A run still going: the thread itself says so, also when a stage threw before the finished flag.
    if (thread_ && win32::WaitForSingleObject(thread_, 0) == win32::WAIT_TIMEOUT) return true;
    endThread();
    finished_ = false;
    stopRequested_ = false;
    unsigned id = 0;
    thread_ = reinterpret_cast<win32::HANDLE>(win32::_beginthreadex(nullptr, 0, body, this, 0, &id));
    if (!thread_) return false;
    id_ = id;
    return true;
}

void Thread::RequestStop() {
    stopRequested_ = true;
    if (wakeUp_) win32::ReleaseSemaphore(wakeUp_, 1, nullptr);
    ++wakeUps_;
}

bool Thread::Wait(win32::DWORD milliseconds) {
    return thread_ && win32::WaitForSingleObject(thread_, milliseconds) == win32::WAIT_OBJECT_0;
}

bool Thread::Run() { return !OnBeforeRun.bound(); }

void Thread::AfterRun() {}

unsigned Thread::body(void* argument) {
    Thread* self = static_cast<Thread*>(argument);
    if (!self) return 0;
    try {
        self->running_ = true;
        GlobalStartHook(*self);
        self->OnBegin(*self);
        self->OnBeforeRun(*self);
        self->Run();
        self->OnAfterRun(*self);
        self->AfterRun();
        self->OnEnd(*self);
        GlobalEndHook(*self);
        self->finished_ = true;
    } catch (...) {
        // The remaining stages are skipped; the run is over all the same.
    }
    self->running_ = false;
    return 0;
}

void ThreadSleep(win32::DWORD milliseconds) { win32::Sleep(milliseconds); }

win32::DWORD ThreadCurrentId() { return win32::GetCurrentThreadId(); }

win32::DWORD ThreadTickCount() { return win32::GetTickCount(); }

int64_t ThreadMicroseconds() {
    win32::LARGE_INTEGER counter{};
    win32::LARGE_INTEGER frequency{};
    win32::QueryPerformanceCounter(&counter);
    win32::QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart == 0) return 0;
    return static_cast<int64_t>(static_cast<long double>(counter.QuadPart) * 1000000.0L /
                                static_cast<long double>(frequency.QuadPart));
}

}  // namespace Vexalo
