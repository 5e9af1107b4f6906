#ifndef PENNOR_PENNOR_H
#define PENNOR_PENNOR_H
/*
 * The Pennor logging library: named loggers that each own one text file.
 *
 * A logger opens its file at its first line and writes the header "Pennor(v3.0) Begin Time:<time>\r\n", then one
 * line per call: "[time][P:pid/T:thread][Lvl][module][file:line function]text\r\n". Lines at or below the print
 * level are kept (0 error, 1 warning, 2 information, 3 debug). Before a line would land in a file that has reached
 * its size limit the file is renamed into numbered backups (name_1 newest) and a new one is started.
 *
 * File names: a name starting with "/" is used as given; any other is taken relative to the process's working
 * directory. Missing folders are made with mode 0700 and new files with mode 0600 (privatefiles). When a folder
 * cannot be made the log goes to "MyLog.log" in the folder "Log" of the working directory; a file that cannot be
 * opened is replaced by "MyLog.log" in its folder.
 *
 * WARNING: the logger writes the caller's text as it is. Callers mask passwords, keys, session ids, tokens and
 * projection codes (as asterisks) before they log them.
 *
 * Threads: every call is safe from any thread; all file and registry work runs under one process-wide recursive
 * lock. After the registry is torn down at process exit every call does nothing.
 */
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#ifndef PENNOR_API
#define PENNOR_API __attribute__((visibility("default")))
#endif

typedef enum tagE_LOG_LEVEL {
    LOG_LEVEL_ERR = 0,
    LOG_LEVEL_WAR = 1,
    LOG_LEVEL_INF = 2,
    LOG_LEVEL_DBG = 3,
} E_LOG_LEVEL;

/* Settings of Pennor_StartLog. A size or count below 1 keeps the default (5,120 KB, one backup). */
typedef struct PennorLogParam {
    const char* fileName;
    int32_t maxSizeKB;
    int32_t fileCount;
    uint32_t printLevel;
} PennorLogParam;

/* A caller's log function: level, module, printf format and its arguments. */
typedef void (*LogPrintFunc)(unsigned int level, const char* module, const char* format, ...);

/* The call site handed to WriteLog. */
typedef struct _LogBasicInfo {
    const char* format;
    const char* module;
    const char* file;
    int32_t line;
    uint32_t level;
} _LogBasicInfo;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Numbered interface: each call works on the logger with that number; an unknown number does nothing ---- */

/* Creates and registers a logger for param->fileName and returns its number (from 1; never reused in a process),
 * or 0 for a null record or name. A name already registered keeps its logger: the new one is dropped and the
 * existing number returned, and the settings are applied to that logger. */
PENNOR_API int Pennor_StartLog(const PennorLogParam* param);
/* Removes the logger from the registry and deletes it (its file is closed). */
PENNOR_API void Pennor_CloseLog(int number);

/* Change or flush the numbered logger; an unknown number does nothing. */
PENNOR_API void Pennor_SetPrintLevel(int number, unsigned int level);
PENNOR_API void Pennor_SetMaxSizeKB(int number, unsigned int kilobytes);
PENNOR_API void Pennor_FlushLog(int number);
/* Writes one line with the format and its argument list. */
PENNOR_API void Pennor_Outputf(int number, const char* module, unsigned int level, const char* function,
                               const char* file, int line, const char* format, va_list args);

#ifdef __cplusplus
}

/* ---- The logger ---- */

/* The interface of one named logger. Loggers registered with LogManager belong to it and are deleted by it. */
class PENNOR_API Pennor {
public:
    /* One line from a printf format; nothing when module, function or file is null. */
    virtual void TraceOut(const char* module, const char* function, const char* file, int line, unsigned int level,
                          const char* format, ...) = 0;
    /* The same from a wide format; the text follows "Content:". */
    virtual void TraceOut(const char* module, const char* function, const char* file, int line, unsigned int level,
                          const wchar_t* format, ...) = 0;
    virtual void TraceOutV(const char* module, const char* function, const char* file, int line, unsigned int level,
                           const char* format, va_list args) = 0;
    virtual void TraceOutV(const char* module, const char* function, const char* file, int line, unsigned int level,
                           const wchar_t* format, va_list args) = 0;
    /* An "Enter" or "Leave" line at debug level, written only when the print level is 3. */
    virtual void FTraceOut(const char* module, const char* function, const char* file, int line, bool enter) = 0;
    /* Closes the file. */
    virtual ~Pennor() {}
    /* Stops writing; the file stays open. */
    virtual void Pause() = 0;
    /* Reopens the file when it was deleted meanwhile, and writes again. */
    virtual void Resume() = 0;
    /* Size limit in KB (0: every line starts a new file). */
    virtual void SetMaxSizeKB(unsigned int kilobytes) = 0;
    /* Number of numbered backups; values below 1 are ignored. */
    virtual void SetFileCount(int count) = 0;
    virtual void FlushLogToFile() = 0;
    virtual void SetPrintLevel(unsigned int level) = 0;
    /* Keeps a tag of at most 255 characters; lines do not show it. */
    virtual void SetPrintTag(const char* tag) = 0;
    /* Bit 0 (1) writes lines to the file; other bits write nothing. */
    virtual void SetPrintStrategy(unsigned int bits) = 0;
};

/* ---- Object interface ---- */

/* Creates and registers a logger for name (a registered one of that name is kept), resumes it and returns it;
 * null for a null name. The logger belongs to the registry. */
PENNOR_API Pennor* Pennor_Open(const char* name);
/* Pauses the logger and clears the caller's pointer; it stays registered and keeps its file. */
PENNOR_API void Pennor_Close(Pennor*& logger);
/* Pauses the logger registered under name; nothing for a null, empty or unknown name. */
PENNOR_API void Pennor_Close(const char* name);
/* Closes the logger for good and clears the caller's pointer: it leaves the registry, its file is closed and its
 * line buffer freed. A thread that still holds the pointer may go on calling it: it writes nothing, as the library
 * keeps the object (until the process ends) and makes it the logger of the next Pennor_Open of the same name.
 * Nothing for a null pointer, a logger that is not registered, or after the registry has been torn down. */
PENNOR_API void Pennor_Release(Pennor*& logger);

/* Formats "[time][T:thread][file:line]" and the text into at most 4,096 bytes and calls print with the record's
 * level, its module, "%s" and the line. Nothing when print, the record, or its file, format or module is null. */
PENNOR_API void WriteLog(LogPrintFunc print, const _LogBasicInfo* info, ...);

/* A scope object writing the Enter line when made and the Leave line when it ends: through print at levels 7 and 6
 * in mode 1 with a print function, otherwise through the logger *logger when there is one. */
class PENNOR_API FunctionTrace {
public:
    FunctionTrace(Pennor** logger, const char* module, const char* function, const char* file, int line,
                  LogPrintFunc print, int mode, const char* tag);
    ~FunctionTrace();
    FunctionTrace(const FunctionTrace&) = delete;
    FunctionTrace& operator=(const FunctionTrace&) = delete;

private:
    void trace(bool enter);

    Pennor** logger_;
    const char* module_;
    const char* function_;
    const char* file_;
    int line_;
    LogPrintFunc print_;
    int mode_;
    const char* tag_;
};

/* ---- Locks ---- */

/* A recursive mutex. */
class PENNOR_API Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void Lock();
    void Unlock();

private:
    void* impl_;
};

/* Locks a Mutex for its scope; Unlock and Lock may be called in between. */
class PENNOR_API Locker {
public:
    explicit Locker(Mutex& mutex);
    ~Locker();
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;
    void Lock();
    void Unlock();

private:
    Mutex& mutex_;
    bool locked_;
};

/* ---- Helpers ---- */

/* The local time as "YYYY-MM-DD hh:mm:ss.mmm" into buffer; returns buffer (empty when size is too small). */
PENNOR_API char* GetCurTime(char* buffer, size_t size);

/* The calling thread's handle (pthread_self) and the process id. */
PENNOR_API unsigned long long GetThreadID();
PENNOR_API unsigned long long GetProcessID();
/* The folder of the running program (from /proc/self/exe, without the last "/"); 0, or -1 on failure. */
PENNOR_API int GetCurrentDir(char* buffer, size_t size);
/* Converts multibyte text in the locale's encoding to wide text. With a null destination *length receives the
 * wide characters needed; else at most *length characters are converted and *length receives the count. A text
 * the current locale cannot convert is retried once in the user's default locale. 0, or -1 on failure. */
PENNOR_API int MultCharToWideChar(wchar_t* destination, const char* source, size_t* length);
/* The other direction; *length counts bytes. */
PENNOR_API int WideCharToMultiChar(char* destination, const wchar_t* source, size_t* length);
/* Does nothing; kept for callers of the older interface. */
PENNOR_API void Utf8ToWideChar();

/* ---- The implementation and the registry ---- */

/* The file logger: a logger named name owns one file, opened at its first line and closed with it. */
class PENNOR_API PennorImpl : public Pennor {
public:
    explicit PennorImpl(const char* name);
    ~PennorImpl() override;
    PennorImpl(const PennorImpl&) = delete;
    PennorImpl& operator=(const PennorImpl&) = delete;

    void TraceOut(const char* module, const char* function, const char* file, int line, unsigned int level,
                  const char* format, ...) override __attribute__((format(printf, 7, 8)));
    void TraceOut(const char* module, const char* function, const char* file, int line, unsigned int level,
                  const wchar_t* format, ...) override;
    void TraceOutV(const char* module, const char* function, const char* file, int line, unsigned int level,
                   const char* format, va_list args) override;
    void TraceOutV(const char* module, const char* function, const char* file, int line, unsigned int level,
                   const wchar_t* format, va_list args) override;
    void FTraceOut(const char* module, const char* function, const char* file, int line, bool enter) override;
    void Pause() override;
    void Resume() override;
    void SetMaxSizeKB(unsigned int kilobytes) override;
    void SetFileCount(int count) override;
    void FlushLogToFile() override;
    void SetPrintLevel(unsigned int level) override;
    void SetPrintTag(const char* tag) override;
    void SetPrintStrategy(unsigned int bits) override;

    /* The folder (ending with "/") and the file name worked out from the name given. */
    const char* Folder() const { return m_folder; }
    const char* FileName() const { return m_fileName; }

    /* Closes the file and frees the line buffer: from now on the logger writes nothing, until Reopen. */
    void CloseForGood();
    /* Starts again as a new logger of name would: default settings, the file opened at the first line. */
    void Reopen(const char* name);

private:
    struct Internal;
    friend struct Internal;

    bool m_closed = false;
    bool m_paused = false;
    bool m_headerPending = true;
    char m_fileName[260] = {};
    char m_folder[260] = {};
    FILE* m_file = nullptr;
    uint64_t m_size = 0; /* bytes in the live file, counted as they are written */
    unsigned int m_printLevel = LOG_LEVEL_DBG;
    uint64_t m_maxSize = 5242880;
    unsigned int m_fileCount = 1;
    char m_tag[256] = {};
    unsigned int m_strategy = 1;
    char* m_line = nullptr; /* 16,384 bytes */
};

/* The process-wide registry of loggers by name and by number. */
class PENNOR_API LogManager {
public:
    static LogManager* instance();

    /* Registers logger under name and returns its new number; when name is registered already, deletes logger
     * and returns the registered number. 0 for a null logger or name. */
    int PutLogPtr(const char* name, Pennor* logger);
    /* The logger of name and its number in *number (-1 and null when unknown). */
    Pennor* GetLogPtr(const char* name, int* number);
    Pennor* GetLogPtr(int number);
    /* Remove and delete a logger; the current logger is cleared. */
    void DelLogPtr(int number);
    void DelLogPtr(Pennor* logger);
    void DelLogPtr(const char* name);
    /* Removes a registered logger without deleting it and closes it for good (Pennor_Release): the object is kept
     * until the process ends, since other threads may still hold it. False for a logger that is not registered. */
    bool RetireLogPtr(Pennor* logger);
    /* A retired file logger of name, taken out of the kept ones to be reopened; null when there is none. */
    PennorImpl* TakeRetiredLogPtr(const char* name);
    bool IsLogExist(const char* name);
    void SetCurrentLog(int number);
    void SetCurrentLog(Pennor* logger);
    Pennor* GetCurrentLogPtr();
    void addRef();
    void release();
    /* Does nothing: the registry lives until the process ends. */
    void destroy();

    /* Deletes every logger; later calls of the library do nothing. Run at process exit. */
    void teardown();

private:
    LogManager() = default;
    struct Entries;
    Entries* m_entries = nullptr;
    int m_lastNumber = 0;
    int m_refs = 0;
    Pennor* m_current = nullptr;

    static LogManager* m_instance;
};

#endif /* __cplusplus */
#endif
