// The plain-function interfaces, the callback logging helpers, the locks and the small platform helpers.
#include <limits.h>
#include <locale.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "logtext/log_text.h"
#include "pennor_internal.h"

namespace pennor {

// Gives callers two ways to reach the loggers, by number through the C functions and by pointer or
// name through Pennor_Open and its partners, and holds the locks, time, id and conversion helpers
// beneath them. Both ways go through LogManager and do nothing once g_bLogManagerInit is false.
// The numbered functions take stPennorMutex first and pennorMutex inside it; the object functions
// take pennorMutex alone. Keep that order, or two threads can block each other.
Mutex& pennorMutex() {
    // Allocated and never deleted, so the lock still works while static objects are destroyed at
    // exit, when the registry's teardown takes it.
    static Mutex* m = new Mutex();
    return *m;
}

Mutex& stPennorMutex() {
    static Mutex* m = new Mutex();
    return *m;
}

// Levels run from 0 to 3, so 2 gives "Inf". From 4 on the result is null, which PennorImpl takes
// as a reason to write no line.
const char* levelText(unsigned level) {
    static const char* const m_LogLvlStrs[] = {"Err", "War", "Inf", "Dbg"};
    return level < 4 ? m_LogLvlStrs[level] : nullptr;
}

// Cuts after the last slash of either kind: "src/a\b.cpp" gives "b.cpp", and a path ending in a
// slash gives an empty string. The pointer points into the argument, which must not be null.
const char* baseName(const char* file) {
    const char* last = file;
    for (const char* p = file; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            last = p + 1;
        }
    }
    return last;
}

}  // namespace pennor

// ---- Numbered interface ----

extern "C" int Pennor_StartLog(const PennorLogParam* param) {
    if (param == nullptr || param->fileName == nullptr || !pennor::g_bLogManagerInit.load()) {
        return 0;
    }
    Locker outer(pennor::stPennorMutex());
    Locker inner(pennor::pennorMutex());
    LogManager* manager = LogManager::instance();
    // When the name is already registered, PutLogPtr deletes this new object and returns the
    // earlier number, so the logger is fetched again by number and the settings below go to the
    // one that stays.
    const int number = manager->PutLogPtr(param->fileName, new PennorImpl(param->fileName));
    Pennor* logger = manager->GetLogPtr(number);
    if (logger == nullptr) {
        return 0;
    }
    // A size or file count below 1 leaves the logger's present value; the print level is set in
    // every case.
    if (param->maxSizeKB >= 1) {
        logger->SetMaxSizeKB(static_cast<unsigned>(param->maxSizeKB));
    }
    if (param->fileCount >= 1) {
        logger->SetFileCount(param->fileCount);
    }
    logger->SetPrintLevel(param->printLevel);
    return number;
}

// Deletes the logger, so pointers to it from Pennor_Open become invalid; Pennor_Release keeps the
// object alive instead.
extern "C" void Pennor_CloseLog(int number) {
    Locker outer(pennor::stPennorMutex());
    if (pennor::g_bLogManagerInit.load()) {
        LogManager::instance()->DelLogPtr(number);
    }
}

namespace {

// Runs f on the logger with that number under both locks; nothing for an unknown number or after teardown.
template <typename F>
void withLogger(int number, F f) {
    Locker outer(pennor::stPennorMutex());
    if (!pennor::g_bLogManagerInit.load()) {
        return;
    }
    // GetLogPtr releases pennorMutex before f runs, and the logger's methods take it again. The
    // outer lock, held across both, keeps Pennor_CloseLog from deleting the logger in between.
    if (Pennor* logger = LogManager::instance()->GetLogPtr(number)) {
        f(logger);
    }
}

}  // namespace

extern "C" void Pennor_SetPrintLevel(int number, unsigned int level) {
    withLogger(number, [&](Pennor* l) { l->SetPrintLevel(level); });
}

extern "C" void Pennor_SetMaxSizeKB(int number, unsigned int kilobytes) {
    withLogger(number, [&](Pennor* l) { l->SetMaxSizeKB(kilobytes); });
}

extern "C" void Pennor_FlushLog(int number) {
    withLogger(number, [&](Pennor* l) { l->FlushLogToFile(); });
}

extern "C" void Pennor_Outputf(int number, const char* module, unsigned int level, const char* function,
                               const char* file, int line, const char* format, va_list args) {
    withLogger(number, [&](Pennor* l) { l->TraceOutV(module, function, file, line, level, format, args); });
}

// ---- Object interface ----

Pennor* Pennor_Open(const char* name) {
    if (name == nullptr || !pennor::g_bLogManagerInit.load()) {
        return nullptr;
    }
    // Held from the lookup to the insertion, so that two threads opening one name get the same
    // logger.
    Locker lock(pennor::pennorMutex());
    LogManager* manager = LogManager::instance();
    int number = -1;
    Pennor* logger = manager->GetLogPtr(name, &number);
    if (logger == nullptr) {
        // A logger of this name closed for good comes back, so that closing and opening again costs nothing.
        PennorImpl* made = manager->TakeRetiredLogPtr(name);
        if (made != nullptr) {
            made->Reopen(name);
        } else {
            made = new PennorImpl(name);
        }
        logger = manager->GetLogPtr(manager->PutLogPtr(name, made));
    }
    if (logger != nullptr) {
        // Undoes an earlier Pennor_Close and reopens the log file if it was deleted meanwhile.
        logger->Resume();
    }
    return logger;
}

// Only pauses: the logger stays registered, every holder of it falls silent, and the next
// Pennor_Open of the name resumes it. After teardown the object is gone, so just the caller's
// pointer is cleared.
void Pennor_Close(Pennor*& logger) {
    if (logger == nullptr) {
        return;
    }
    Locker lock(pennor::pennorMutex());
    if (pennor::g_bLogManagerInit.load()) {
        logger->Pause();
    }
    logger = nullptr;
}

void Pennor_Close(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    Locker lock(pennor::pennorMutex());
    if (!pennor::g_bLogManagerInit.load()) {
        return;
    }
    int number = -1;
    if (Pennor* logger = LogManager::instance()->GetLogPtr(name, &number)) {
        logger->Pause();
    }
}

// Moves the logger to the retired list instead of deleting it, so a thread that still holds the
// pointer can call it and gets no output.
void Pennor_Release(Pennor*& logger) {
    if (logger == nullptr) {
        return;
    }
    Locker lock(pennor::pennorMutex());
    if (pennor::g_bLogManagerInit.load()) {
        LogManager::instance()->RetireLogPtr(logger);
    }
    logger = nullptr;
}

// ---- Callback logging ----

void WriteLog(LogPrintFunc print, const _LogBasicInfo* info, ...) {
    if (print == nullptr || info == nullptr || info->file == nullptr || info->format == nullptr ||
        info->module == nullptr) {
        return;
    }
    char line[4096];
    char now[64];
    GetCurTime(now, sizeof now);
    const int n = std::snprintf(line, sizeof line, "[%s][T:%lu][%s:%d]", now, static_cast<unsigned long>(GetThreadID()),
                                info->file, static_cast<int>(info->line));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof line) {
        return;
    }
    va_list args;
    va_start(args, info);
    // Writes over the terminator of the prefix, so prefix and message form one string in line.
    const int m = logtext::vformat(line + n, sizeof line - static_cast<size_t>(n), info->format, args);
    va_end(args);
    if (m <= 0) {
        return;
    }
    // The finished text goes through "%s", so a percent sign in it is not read as a format again.
    print(info->level, info->module, "%s", line);
}

// Writes the Enter line here and the Leave line in the destructor. Only the pointers are kept, so
// the strings and the logger variable must outlive this object.
FunctionTrace::FunctionTrace(Pennor** logger, const char* module, const char* function, const char* file, int line,
                             LogPrintFunc print, int mode, const char* tag)
    : logger_(logger),
      module_(module),
      function_(function),
      file_(file),
      line_(line),
      print_(print),
      mode_(mode),
      tag_(tag) {
    trace(true);
}

FunctionTrace::~FunctionTrace() { trace(false); }

void FunctionTrace::trace(bool enter) {
    if (module_ == nullptr || function_ == nullptr || file_ == nullptr) {
        return;
    }
    // Mode 1 without a callback falls through to the logger below.
    if (mode_ == 1 && print_ != nullptr) {
        char now[64];
        GetCurTime(now, sizeof now);
        print_(enter ? 7u : 6u, tag_ != nullptr ? tag_ : "",
               enter ? "[%s][T:%lu][%s:%d]Enter %s" : "[%s][T:%lu][%s:%d]Leave %s", now,
               static_cast<unsigned long>(GetThreadID()), function_, line_, function_);
        return;
    }
    // The caller's variable is read anew each time; if Pennor_Close has cleared it since the Enter
    // line, no Leave line is written.
    if (logger_ != nullptr && *logger_ != nullptr && pennor::g_bLogManagerInit.load()) {
        (*logger_)->FTraceOut(module_, function_, file_, line_, enter);
    }
}

// ---- Locks ----

Mutex::Mutex() {
    auto* m = new pthread_mutex_t;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive because locked code calls code that locks again: Pennor_StartLog holds pennorMutex
    // while PutLogPtr takes it. A plain mutex would block its own thread there.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
    impl_ = m;
}

Mutex::~Mutex() {
    auto* m = static_cast<pthread_mutex_t*>(impl_);
    pthread_mutex_destroy(m);
    delete m;
}

void Mutex::Lock() { pthread_mutex_lock(static_cast<pthread_mutex_t*>(impl_)); }
void Mutex::Unlock() { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(impl_)); }

// locked_ records whether this object holds the mutex, so repeated Lock or Unlock calls do nothing
// and the destructor does not unlock twice.
Locker::Locker(Mutex& mutex) : mutex_(mutex), locked_(true) { mutex_.Lock(); }

Locker::~Locker() {
    if (locked_) {
        mutex_.Unlock();
    }
}

void Locker::Lock() {
    if (!locked_) {
        mutex_.Lock();
        locked_ = true;
    }
}

void Locker::Unlock() {
    if (locked_) {
        mutex_.Unlock();
        locked_ = false;
    }
}

// ---- Helpers ----

char* GetCurTime(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) {
        return buffer;
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm local;
    time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as "2024-01"; 45678
    // microseconds print as ".045".
    const int n =
        std::snprintf(buffer, size, "%d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    // A time that does not fit becomes an empty string, not a cut one; a four-digit year needs 24
    // bytes with the terminator.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buffer[0] = '\0';
    }
    return buffer;
}

unsigned long long GetThreadID() { return static_cast<unsigned long long>(pthread_self()); }

namespace {
// The process id, asked of the system once per process (a forked child asks again).
std::atomic<unsigned long long> g_processId{0};
void forgetProcessId() { g_processId.store(0, std::memory_order_relaxed); }
}  // namespace

unsigned long long GetProcessID() {
    unsigned long long id = g_processId.load(std::memory_order_relaxed);
    if (id == 0) {
        static std::once_flag registered;
        // Registered before the id is first stored, so a child never keeps its parent's cached id.
        // Threads that race here store the same value.
        std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, forgetProcessId); });
        id = static_cast<unsigned long long>(getpid());
        g_processId.store(id, std::memory_order_relaxed);
    }
    return id;
}

// Gives the folder of the running executable, not the working directory, without a trailing slash:
// "/opt/app/tool" gives "/opt/app". On failure the buffer is left as it was.
int GetCurrentDir(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    char path[PATH_MAX];
    // readlink adds no terminator, so one byte is kept back for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return -1;
    }
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        return -1;
    }
    *slash = '\0';
    if (std::strlen(path) + 1 > size) {
        return -1;
    }
    std::memcpy(buffer, path, std::strlen(path) + 1);
    return 0;
}

namespace {

// Runs convert in the current locale and, when that fails, once more in the user's default character-type
// locale. The retry switches the calling thread only (uselocale), so other threads keep their conversions.
template <typename Convert>
size_t convertWithRetry(Convert convert) {
    size_t r = convert();
    if (r != static_cast<size_t>(-1)) {
        return r;
    }
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) {
        return r;
    }
    locale_t previous = uselocale(user);
    r = convert();
    // The earlier locale must be back in place before the new one is freed, as a locale in use
    // must not be freed.
    uselocale(previous);
    freelocale(user);
    return r;
}

}  // namespace

// On entry length is the room in wide characters, on success the number converted without the
// terminator. A null destination only counts. When the result fills the room exactly, no
// terminator is written.
int MultCharToWideChar(wchar_t* destination, const char* source, size_t* length) {
    if (source == nullptr || length == nullptr) {
        return -1;
    }
    const size_t limit = *length;
    const size_t r = convertWithRetry([&] { return std::mbstowcs(destination, source, destination ? limit : 0); });
    if (r == static_cast<size_t>(-1)) {
        return -1;
    }
    *length = r;
    return 0;
}

// The same contract counted in bytes. PennorImpl calls it first with a null destination to learn
// the size, then again to convert into its line.
int WideCharToMultiChar(char* destination, const wchar_t* source, size_t* length) {
    if (source == nullptr || length == nullptr) {
        return -1;
    }
    const size_t limit = *length;
    const size_t r = convertWithRetry([&] { return std::wcstombs(destination, source, destination ? limit : 0); });
    if (r == static_cast<size_t>(-1)) {
        return -1;
    }
    *length = r;
    return 0;
}

void Utf8ToWideChar() {}
