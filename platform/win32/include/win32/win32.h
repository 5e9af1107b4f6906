#pragma once
// The few Win32 and C run-time calls that the framework's Windows code paths use (thread handles,
// thread exit codes, structured-exception translators), answered on Linux by a table of our own.
//
// What it can do: handles are small numbers in a process-wide table, as on Windows; a thread begun
// with _beginthreadex is a POSIX thread whose end and result the table records; CloseHandle closes a
// handle exactly once. What it cannot do: Linux has no structured exceptions, so a hardware fault
// (SIGSEGV, SIGFPE) never reaches a translator. A translator installed with _set_se_translator runs
// only for software-raised codes (RaiseException) or when called directly.
#include <pthread.h>

#include <cstdint>

#define WIN32_API __attribute__((visibility("default")))

// A loaded library; declared as the window layer declares it, so both name one type.
struct HMODULE__;

namespace win32 {

using HANDLE = void*;
using DWORD = uint32_t;
using BOOL = int;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x4;

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;

constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    void* ExceptionAddress;
};
// Only the two registers the framework reads; widened to pointer size.
struct CONTEXT {
    uintptr_t Ebp;
    uintptr_t Eip;
};
struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};
using _se_translator_function = void (*)(unsigned int code, EXCEPTION_POINTERS* info);

// The pseudo handle of the calling thread; CloseHandle on it does nothing and succeeds.
WIN32_API HANDLE GetCurrentThread();
WIN32_API DWORD GetCurrentThreadId();

// Per-thread last error of this layer's calls.
WIN32_API DWORD GetLastError();
WIN32_API void SetLastError(DWORD code);

// Begins a thread running start(arg). Returns its handle as a number, or 0 with errno set
// (EINVAL for CREATE_SUSPENDED, which this layer cannot do; the system's code otherwise).
// thrdaddr, when not null, receives the id that the new thread's GetCurrentThreadId gives.
WIN32_API uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* arg,
                                   unsigned initFlags, unsigned* thrdaddr);
// WAIT_OBJECT_0 once the thread or process has ended (a semaphore: once a count was taken; an event: once it is
// set, and an auto-reset event is reset again for this one waiter), WAIT_TIMEOUT when the span passed first,
// WAIT_FAILED for a handle that is not open (last error ERROR_INVALID_HANDLE) and for an event owned by another
// process (ERROR_NOT_SUPPORTED: only its owner can wait on it).
WIN32_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// STILL_ACTIVE while the thread runs, its result once it has ended (the thread handle of a started process: the
// process's exit code). FALSE for a bad, semaphore or event handle.
WIN32_API BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode);
// Closes the handle; FALSE with ERROR_INVALID_HANDLE when it is not open (for example closed twice).
WIN32_API BOOL CloseHandle(HANDLE handle);
// TRUE and the flags (always 0 here) for an open handle; FALSE otherwise.
WIN32_API BOOL GetHandleInformation(HANDLE handle, DWORD* flags);
// The number of open handles of this process; only the current-process pseudo handle (-1) is accepted.
WIN32_API BOOL GetProcessHandleCount(HANDLE process, DWORD* count);
// The current-process pseudo handle (-1), never closed.
WIN32_API HANDLE GetCurrentProcess();
// Sleeps the calling thread at least that long.
WIN32_API void Sleep(DWORD milliseconds);

// Installs the calling thread's translator and returns the previous one (null when none).
WIN32_API _se_translator_function _set_se_translator(_se_translator_function translator);
// Raises a software structured exception on the calling thread: the thread's translator runs with
// the code and a context of zero registers. With no translator, or one that returns, the process
// ends, as an unhandled structured exception ends it.
[[noreturn]] WIN32_API void RaiseException(DWORD code, DWORD flags, DWORD argc, const uintptr_t* argv);

// ---- Critical sections ----

// A recursive mutex: the owning thread may enter again and leaves as often as it entered.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

// TRUE when the section is ready (the spin count is ignored); FALSE when the system refuses a mutex.
WIN32_API BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount);
// Frees what the section holds; it must not be held.
WIN32_API void DeleteCriticalSection(CRITICAL_SECTION* section);
// Waits for and takes the section (again, when this thread holds it).
WIN32_API void EnterCriticalSection(CRITICAL_SECTION* section);
// Leaves one entry of this thread.
WIN32_API void LeaveCriticalSection(CRITICAL_SECTION* section);

// ---- Semaphores ----

constexpr DWORD ERROR_TOO_MANY_POSTS = 298;

// A semaphore handle of the handle table with initial count and maximum (0 <= initial <= maximum, maximum >= 1);
// null with ERROR_INVALID_PARAMETER otherwise, and with ERROR_NOT_SUPPORTED for a named one. WaitForSingleObject
// on it takes one count (WAIT_OBJECT_0) or times out; CloseHandle closes it.
WIN32_API HANDLE CreateSemaphoreW(void* attributes, long initial, long maximum, const wchar_t* name);
// Adds count (>= 1) and stores the count before it in *previous when given; FALSE with ERROR_TOO_MANY_POSTS when
// the maximum would be passed (nothing added), ERROR_INVALID_HANDLE for a handle that is not a semaphore.
WIN32_API BOOL ReleaseSemaphore(HANDLE semaphore, long count, long* previous);

// ---- Clocks (monotonic) ----

struct LARGE_INTEGER {
    int64_t QuadPart;
};

// Milliseconds since the system started, cut to 32 bits.
WIN32_API DWORD GetTickCount();
// Nanoseconds of the monotonic clock. FALSE for a null pointer.
WIN32_API BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
// Counts per second of QueryPerformanceCounter: 10^9. FALSE for a null pointer.
WIN32_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// ---- Code pages ----
//
// Numbered code pages are iconv character sets: 65001 UTF-8, 936 CP936, 1252 CP1252, 437 CP437, 20127 ASCII,
// 28591 ISO-8859-1, 54936 GB18030 and any other n that iconv knows as "CPn". The system (CP_ACP) and OEM
// (CP_OEMCP) code pages are the environment locale's character set, UTF-8 when the locale names none. Wide
// characters are wchar_t (UTF-32).

constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_OEMCP = 1;
constexpr unsigned CP_UTF8 = 65001;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

// Converts count bytes of text (-1: up to and including its terminating zero) into out. Returns the number of
// wide characters written, or, when outSize is 0, the number needed. 0 with last error ERROR_INVALID_PARAMETER
// for an unknown code page, a null text or a count of 0, ERROR_INSUFFICIENT_BUFFER when out is too small. A byte
// sequence the code page does not know becomes U+FFFD. flags are ignored.
WIN32_API int MultiByteToWideChar(unsigned codePage, DWORD flags, const char* text, int count, wchar_t* out,
                                  int outSize);
// The reverse: count wide characters (-1: up to and including the terminating zero) into out bytes. A character
// the code page cannot hold becomes defaultChar's first byte ("?" when null) and sets *usedDefault when given.
// Results and errors as for MultiByteToWideChar.
WIN32_API int WideCharToMultiByte(unsigned codePage, DWORD flags, const wchar_t* text, int count, char* out,
                                  int outSize, const char* defaultChar, BOOL* usedDefault);

// ---- Modules ----

// The path of the running program (module must be null: only the program itself is known) into out, cut to
// size - 1 characters and terminated; returns its length, or 0 with ERROR_INVALID_PARAMETER (a module other than
// null, a null out or a size of 0) or ERROR_INSUFFICIENT_BUFFER (cut).
WIN32_API DWORD GetModuleFileNameW(HANDLE module, wchar_t* out, DWORD size);

// ---- Events ----
//
// An unnamed event lives in this process. A named one is per user and seen by the user's other processes: the
// process that creates it owns it, holding a lock on "<dir>/velkaro-event-<name>.lock" and listening on
// "<dir>/velkaro-event-<name>.sock", where dir is $XDG_RUNTIME_DIR or, when that is unset, the folder
// velkaro-runtime-<host> of mode 0700 in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache), which no other
// user can make first. Characters of the name other than letters, digits, '.', '_' and '-' are
// written as %XX of their UTF-8 bytes; names are case-sensitive. Another process's handle to it can set and reset
// it (the owner takes only the same user's requests), not wait on it. The event ends when its owner closes its
// last handle or ends, even a crash: a lock file left behind without a live owner counts as no event.
// WARNING: unlike Windows, another process's open handle does not keep the event alive.

constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD SYNCHRONIZE = 0x00100000u;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002u;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003u;

// An event handle, manual reset (stays set until ResetEvent) or auto reset (a wait that sees it set resets it),
// set or not at first. For a name that already exists here or in another process of the user: a handle to that
// event (manualReset and initialState do not apply) with last error ERROR_ALREADY_EXISTS; for a new one last error
// 0. Null on failure: ERROR_FILENAME_EXCED_RANGE for a name of more than 260 characters or too long for a socket
// path, ERROR_ACCESS_DENIED when the folder is not the user's own, the system's error otherwise. A null or empty
// name makes an unnamed event.
WIN32_API HANDLE CreateEventW(void* attributes, BOOL manualReset, BOOL initialState, const wchar_t* name);
// A handle to the named event that this process or a live process of the user holds; null with
// ERROR_FILE_NOT_FOUND when there is none, ERROR_INVALID_PARAMETER for a null or empty name. access and
// inheritHandle are accepted and have no effect.
WIN32_API HANDLE OpenEventW(DWORD access, BOOL inheritHandle, const wchar_t* name);
// Sets the event. FALSE with ERROR_INVALID_HANDLE for a handle that is not an event, or whose owner process has
// closed it or ended.
WIN32_API BOOL SetEvent(HANDLE event);
// Resets the event; fails as SetEvent does.
WIN32_API BOOL ResetEvent(HANDLE event);

// ---- Processes ----

constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD STARTF_USESHOWWINDOW = 0x1;
constexpr DWORD STARTF_USESTDHANDLES = 0x100;

struct STARTUPINFOW {
    DWORD cb;
    wchar_t* lpReserved;
    wchar_t* lpDesktop;
    wchar_t* lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    uint16_t wShowWindow;
    uint16_t cbReserved2;
    uint8_t* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// Starts a program with an argument vector, never through a shell. commandLine is split as Windows splits it:
// the first word is the program (a quoted path may hold blanks), the arguments follow (blanks and tabs part them,
// "..." groups, \" is a quote, "" inside quotes is a quote, other backslashes are kept). applicationName, when
// given, is the program and the whole command line its argument vector. A program without '/' is looked up on
// PATH. The new process has this one's environment and, unless currentDirectory is given, its folder; it
// inherits no handle of this layer and no file this layer opened. info receives a process handle and a thread
// handle, both waitable until the process ends, with GetExitCodeProcess giving STILL_ACTIVE until then, then its
// exit status (128 + the signal for one killed by a signal); close both. The show state of startup is accepted
// and has no effect. FALSE with ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED or ERROR_BAD_EXE_FORMAT when the
// program cannot run, ERROR_INVALID_PARAMETER for a missing program, startup or info, ERROR_NOT_SUPPORTED for
// CREATE_SUSPENDED, an environment block or STARTF_USESTDHANDLES. Other creation flags have no meaning here and
// are ignored.
WIN32_API BOOL CreateProcessW(const wchar_t* applicationName, const wchar_t* commandLine, void* processAttributes,
                              void* threadAttributes, BOOL inheritHandles, DWORD creationFlags, void* environment,
                              const wchar_t* currentDirectory, STARTUPINFOW* startup, PROCESS_INFORMATION* info);
// STILL_ACTIVE while the process runs, its exit code once it has ended. FALSE for a handle that is not a process.
WIN32_API BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// ---- Priority ----

constexpr DWORD IDLE_PRIORITY_CLASS = 0x40;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;

// Sets the nice value of every thread of this process (GetCurrentProcess()) or of a started one: idle 19, below
// normal 10, normal 0, above normal -5, high -10, realtime -20 (a nice value, not a real-time policy). Raising
// needs privilege: FALSE with ERROR_ACCESS_DENIED when it is refused (threads already changed stay changed),
// ERROR_INVALID_PARAMETER for another class, ERROR_INVALID_HANDLE for a handle that is not a process.
WIN32_API BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);

// ---- Libraries ----

using HMODULE = ::HMODULE__*;
// Callers cast it to the export's own type; void (*)() is the type the compiler lets them cast from silently.
using FARPROC = void (*)();

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// Loads a shared library. A file name "X.dll" (any case of ".dll", or no extension at all) stands for "libX.so"
// in the same folder; any other name is taken as it is ('\\' as '/'). A name with a folder is loaded from there;
// a bare name from the program's folder first, then where the dynamic loader looks. Null with ERROR_MOD_NOT_FOUND
// when it cannot be loaded, ERROR_INVALID_PARAMETER for a null name. Each load is undone by one FreeLibrary.
WIN32_API HMODULE LoadLibraryW(const wchar_t* name);
// The same for a name in the file system's bytes (UTF-8).
WIN32_API HMODULE LoadLibraryA(const char* name);
// The address of an exported name; null with ERROR_PROC_NOT_FOUND when it has none, ERROR_INVALID_HANDLE for a
// module this layer did not load, ERROR_NOT_SUPPORTED for an ordinal (a "name" below 65536).
WIN32_API FARPROC GetProcAddress(HMODULE module, const char* name);
// Undoes one load; FALSE with ERROR_INVALID_HANDLE for a module that is not loaded.
WIN32_API BOOL FreeLibrary(HMODULE module);

}  // namespace win32
