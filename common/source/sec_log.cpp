// The security family's log: one line buffer, a callback or a file, a level filter and a size handler.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <ctime>

#include "logtext/log_text.h"
#include "sec_internal.h"
#include "sec_log.h"
#include "sec_sys.h"

namespace tamsec_rt {

int boundedFormat(char* dest, size_t destMax, size_t count, const char* format, va_list args) {
    if (dest == nullptr || destMax == 0 || format == nullptr) {
        return -1;
    }
    return tamsec_vsnprintf_s(dest, destMax, count, format, args);
}

// The caller's text of a line: as boundedFormat, with the arguments escaped, since a peer's names and answers
// reach these lines. A text that does not fit keeps its first count characters.
int messageFormat(char* dest, size_t destMax, size_t count, const char* format, va_list args) {
    if (dest == nullptr || destMax == 0 || format == nullptr) {
        return -1;
    }
    const size_t room = count < destMax ? count + 1 : destMax;
    const int n = logtext::vformat(dest, room, format, args);
    return n >= 0 && static_cast<size_t>(n) < room ? n : -1;
}

int boundedFormatf(char* dest, size_t destMax, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = boundedFormat(dest, destMax, count, format, args);
    va_end(args);
    return n;
}

}  // namespace tamsec_rt

using tamsec_rt::boundedFormat;
using tamsec_rt::messageFormat;
using tamsec_rt::boundedFormatf;

namespace {

const char* const kLevelNames[] = {"DISABLED", "FATAL", "ERROR", "WARNING", "INFO", "DBG", "TRC", "ALL"};

void defaultSizeHandler(FILE* file) {
    SEC_logNull(file);
}

uint32_t g_loglevel = SEC_LOG_ERROR;
// Read without a lock by the early test of every log call while another thread may open or close the log: atomic.
std::atomic<FILE*> g_logfile{nullptr};
uint32_t g_filecursize = 0;
uint32_t g_filemaxsize = 0xFFFFFFFFU;
SEC_LOG_SIZE_CB g_logsizecb = defaultSizeHandler;
std::atomic<SEC_LOG_CB> g_logcb{nullptr};
char g_logbuf[SEC_LOG_LINE_MAX];
TAMSEC_RWLOCK_HANDLE g_loglock = nullptr;
TAMSEC_RWLOCK_HANDLE g_loglevellock = nullptr;
int g_iLogLockMultiThreadCount = 0;
int g_iLogLevelMultiThreadCount = 0;
int g_iSetLogFileCount = 0;

// Binary log.
uint32_t g_eBinLogLevel = 1;
uint32_t g_uiBinLogType = 0x111;
TAMSEC_BINLOG_FIXLEN_FUNC g_pfLogFixLenFuncPtr = nullptr;
TAMSEC_BINLOG_VARLEN_FUNC g_pfLogVarLenFuncPtr = nullptr;

constexpr uint32_t kHighestLevel = SEC_LOG_ALL;
constexpr uint32_t kHighestBinLevel = 5;

bool takeInitLock() {
    return tamsec_create_atomic_glbInitLock() == 0 && tamsec_acquire_glbInitLock() == 0;
}

void releaseInitLock() {
    tamsec_release_glbInitLock();
}

// Creates lock unless count says it exists already.
bool createLockOnce(TAMSEC_RWLOCK_HANDLE& lock, int& count) {
    if (count == 0) {
        if (tamsec_rwlock_create(&lock) != 0) {
            return false;
        }
        count = 1;
    }
    return true;
}

bool createLogLock() {
    return createLockOnce(g_loglock, g_iLogLockMultiThreadCount);
}

bool createLevelLock() {
    return createLockOnce(g_loglevellock, g_iLogLevelMultiThreadCount);
}

// Takes the line lock when it exists.
bool takeLineLock() {
    return g_iLogLockMultiThreadCount == 0 || tamsec_rwlock_wrlock(g_loglock) == 0;
}

bool releaseLineLock() {
    return g_iLogLockMultiThreadCount == 0 || tamsec_rwlock_unlock(g_loglock) == 0;
}

// Whether a line of this level reaches the file.
bool levelPasses(uint32_t level) {
    if (g_iLogLevelMultiThreadCount != 0 && tamsec_rwlock_wrlock(g_loglevellock) != 0) {
        return false;
    }
    bool passes = level <= g_loglevel;
    if (g_iLogLevelMultiThreadCount != 0) {
        tamsec_rwlock_unlock(g_loglevellock);
    }
    return passes;
}

// The local time in the 24-character asctime layout, without its newline.
bool timeText(char (&text)[32]) {
    time_t now = time(nullptr);
    struct tm local;
    if (tamsec_localtime(now, &local) != 0 || tamsec_asctime(&local, text) != 0) {
        return false;
    }
    text[24] = '\0';
    return true;
}

const char* baseName(const char* path) {
    const char* slash = tamsec_strrchr(path, file_sep_char());
    return slash != nullptr ? slash + 1 : path;
}

int formatHeader(char* dest, size_t destMax, size_t count, uint32_t level, const char* file, uint32_t line,
                 const char* when) {
    void* thread = reinterpret_cast<void*>(tamsec_get_thread_id());
    if (file != nullptr && line != 0) {
        return boundedFormatf(dest, destMax, count, "[%s]:[%s]:[%p]:[%s:%d]:", when, kLevelNames[level], thread, file,
                              static_cast<int>(line));
    }
    return boundedFormatf(dest, destMax, count, "[%s]:[%s]:[%p]:", when, kLevelNames[level], thread);
}

// Counts bytes about to be written and lets the size handler act before the file passes its maximum.
void countBytes(uint32_t bytes) {
    uint64_t sum = static_cast<uint64_t>(g_filecursize) + bytes;
    if (sum > g_filemaxsize && g_logsizecb != nullptr) {
        g_logsizecb(g_logfile);
        g_filecursize = 0;
        return;
    }
    g_filecursize = static_cast<uint32_t>(sum);
}

int writeLineToFile(uint32_t level, const char* file, uint32_t line, const char* format, va_list args) {
    if (!levelPasses(level)) {
        return 0;
    }
    char when[32];
    if (!timeText(when)) {
        return -1;
    }
    const char* shortFile = file != nullptr ? baseName(file) : nullptr;
    int header = formatHeader(g_logbuf, sizeof(g_logbuf), sizeof(g_logbuf) - 1, level, shortFile, line, when);
    if (header >= 0) {
        size_t used = static_cast<size_t>(header);
        messageFormat(g_logbuf + used, sizeof(g_logbuf) - used, sizeof(g_logbuf) - used - 1, format, args);
    }
    // A line that does not fit is cut so that it fills the buffer exactly, its last byte the newline.
    size_t length = strnlen(g_logbuf, sizeof(g_logbuf) - 1);
    g_logbuf[length] = '\n';
    ++length;
    countBytes(static_cast<uint32_t>(length));
    if (g_logfile == nullptr) {
        return -1;
    }
    size_t written = tamsec_fwrite(g_logbuf, length, g_logfile);
    tamsec_fflush(g_logfile);
    return written == length ? 0 : -1;
}

int writeBufferToFile(uint32_t level, const char* file, uint32_t line, const void* buffer, uint32_t bufferLength) {
    if (!levelPasses(level)) {
        tamsec_fflush(g_logfile);
        return 0;
    }
    char when[32];
    if (!timeText(when)) {
        tamsec_fflush(g_logfile);
        return -1;
    }
    char header[256];
    formatHeader(header, sizeof(header), sizeof(header) - 1, level, file, line, when);
    size_t headerLength = strnlen(header, sizeof(header) - 1);
    countBytes(static_cast<uint32_t>(headerLength + bufferLength));
    if (g_logfile == nullptr) {
        return -1;
    }
    bool ok = tamsec_fwrite(header, headerLength, g_logfile) == headerLength;
    ok = tamsec_fwrite(buffer, bufferLength, g_logfile) == bufferLength && ok;
    ok = tamsec_fwrite("\n", 1, g_logfile) == 1 && ok;
    tamsec_fflush(g_logfile);
    return ok ? 0 : -1;
}

// Closes the log file if one is open.
void dropLogFile() {
    if (g_logfile != nullptr) {
        tamsec_fclose(g_logfile);
        g_logfile = nullptr;
    }
}

// Runs write with the init and line locks held: its result, or -1 when a lock cannot be taken or released.
template <class Write>
int underLogLocks(Write write) {
    if (!takeInitLock()) {
        return -1;
    }
    if (!takeLineLock()) {
        releaseInitLock();
        return -1;
    }
    int result = write();
    if (!releaseLineLock()) {
        result = -1;
    }
    releaseInitLock();
    return result;
}

// Stores value under the init lock; nothing when the lock cannot be taken.
template <class Target, class Value>
void setUnderInitLock(Target& target, Value value) {
    if (!takeInitLock()) {
        return;
    }
    target = value;
    releaseInitLock();
}

// 0 when create succeeds under the init lock, else -1.
int createUnderInitLock(bool (*create)()) {
    if (!takeInitLock()) {
        return -1;
    }
    int result = create() ? 0 : -1;
    releaseInitLock();
    return result;
}

// Opens and measures the log file; on failure the log has no file.
int openLogFile(const char* path) {
    dropLogFile();
    g_logfile = SEC_vfsFopen(path, "a");
    if (g_logfile == nullptr) {
        return -1;
    }
    long length = tamsec_filelength(path);
    if (length < 0) {
        dropLogFile();
        return -1;
    }
    g_filecursize = static_cast<uint32_t>(length);
    return 0;
}

}  // namespace

extern "C" {

int SEC_log(uint32_t level, const char* file, uint32_t line, const char* format, ...) {
    if (g_logcb == nullptr && g_logfile == nullptr) {
        return 0;  // Not configured: the common case costs one test.
    }
    if (level > kHighestLevel) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    int result = underLogLocks([&] {
        if (SEC_LOG_CB callback = g_logcb.load(); callback != nullptr) {
            // The callback filters by itself: it sees every line.
            messageFormat(g_logbuf, sizeof(g_logbuf), sizeof(g_logbuf) - 2, format, args);
            size_t length = strnlen(g_logbuf, sizeof(g_logbuf) - 2);
            g_logbuf[length] = '\n';
            g_logbuf[length + 1] = '\0';
            return callback(level, file, line, g_logbuf);
        }
        return writeLineToFile(level, file, line, format, args);
    });
    va_end(args);
    return result;
}

int SEC_logBuf(uint32_t level, const char* file, uint32_t line, const void* buffer, uint32_t length) {
    if (g_logcb == nullptr && g_logfile == nullptr) {
        return 0;
    }
    if (buffer == nullptr || length == 0 || level > kHighestLevel) {
        return -1;
    }
    return underLogLocks([&] {
        if (SEC_LOG_CB callback = g_logcb.load(); callback != nullptr) {
            // The callback takes a C string: it gets a terminated copy, never bytes it would read past.
            std::string text;
            try {
                text.assign(static_cast<const char*>(buffer), length);
            } catch (const std::bad_alloc&) {
                return -1;
            }
            int result = callback(level, file, line, text.c_str());
            if (g_logfile != nullptr) {
                tamsec_fflush(g_logfile);
            }
            return result;
        }
        return writeBufferToFile(level, file, line, buffer, length);
    });
}

int SEC_logNull(FILE* /*file*/) {
    return 0;
}

void SEC_setLogLevel_int(uint32_t level) {
    if (g_iLogLevelMultiThreadCount != 0) {
        if (tamsec_rwlock_wrlock(g_loglevellock) != 0) {
            return;
        }
        g_loglevel = level;
        tamsec_rwlock_unlock(g_loglevellock);
        return;
    }
    g_loglevel = level;
}

void SEC_setLogLevel(uint32_t level) {
    if (!takeInitLock()) {
        return;
    }
    SEC_setLogLevel_int(level);
    releaseInitLock();
}

uint32_t SEC_getLogLevel_int(void) {
    if (g_iLogLevelMultiThreadCount != 0) {
        if (tamsec_rwlock_wrlock(g_loglevellock) != 0) {
            return 0;
        }
        uint32_t level = g_loglevel;
        tamsec_rwlock_unlock(g_loglevellock);
        return level;
    }
    return g_loglevel;
}

int SEC_getLogLevel(void) {
    if (!takeInitLock()) {
        return -1;
    }
    int level = static_cast<int>(SEC_getLogLevel_int());
    releaseInitLock();
    return level;
}

void SEC_setLogCallback(SEC_LOG_CB callback) {
    setUnderInitLock(g_logcb, callback);
}

void SEC_setLogSizeHandler(SEC_LOG_SIZE_CB handler) {
    setUnderInitLock(g_logsizecb, handler);
}

void SEC_setLogMaxSize(uint32_t bytes) {
    setUnderInitLock(g_filemaxsize, bytes);
}

uint32_t SEC_getLogMaxSize(void) {
    return g_filemaxsize;
}

int SEC_setLogFile(const char* path) {
    if (path == nullptr) {
        return -1;
    }
    return openLogFile(path);
}

int SEC_setLogFile_MTSafe(const char* path, uint32_t level) {
    if (path == nullptr || !takeInitLock()) {
        return -1;
    }
    if (!createLevelLock() || !createLogLock() || tamsec_rwlock_wrlock(g_loglock) != 0) {
        releaseInitLock();
        return -1;
    }
    SEC_setLogLevel_int(level);
    int result = openLogFile(path);
    tamsec_rwlock_unlock(g_loglock);
    if (result == 0) {
        ++g_iSetLogFileCount;
    }
    releaseInitLock();
    return result;
}

int SEC_closeLogFile_MTSafe(void) {
    if (!takeInitLock()) {
        return -1;
    }
    int result = 0;
    if (g_iSetLogFileCount > 0) {
        --g_iSetLogFileCount;
        if (g_iSetLogFileCount == 0) {
            // The last user closes the shared file.
            if (takeLineLock()) {
                dropLogFile();
                releaseLineLock();
            } else {
                result = -1;
            }
        }
    }
    releaseInitLock();
    return result;
}

void SEC_closeLogFile(void) {
    dropLogFile();
}

FILE* SEC_getLogFile(void) {
    return g_logfile;
}

void SEC_setLogFilePointer(FILE* file) {
    g_logfile = file;
}

int SEC_initLogLock_int(void) {
    return createLogLock() ? 0 : -1;
}

int SEC_initLogLock(void) {
    return createUnderInitLock(createLogLock);
}

int SEC_initLogLevelLock(void) {
    return createUnderInitLock(createLevelLock);
}

int SEC_freeLogLock(void) {
    // The locks live until the process ends: other threads may still be logging.
    if (!takeInitLock()) {
        return -1;
    }
    releaseInitLock();
    return 0;
}

int SEC_freeLogLevelLock(void) {
    return SEC_freeLogLock();
}

int SEC_freeLogLock_int(void) {
    return 0;
}

int TAMSEC_BinLog_regLogFunc(const TAMSEC_BINLOG_FUNC_S* functions) {
    if (functions == nullptr || functions->pfFixLenFunc == nullptr || functions->pfVarLenFunc == nullptr) {
        return -1;
    }
    g_pfLogFixLenFuncPtr = functions->pfFixLenFunc;
    g_pfLogVarLenFuncPtr = functions->pfVarLenFunc;
    return 0;
}

int TAMSEC_BinLog_setLogLevel(uint32_t level) {
    if (level > kHighestBinLevel) {
        return -1;
    }
    g_eBinLogLevel = level;
    return 0;
}

uint32_t TAMSEC_BinLog_getLogLevel(void) {
    return g_eBinLogLevel;
}

int TAMSEC_BinLog_setLogType(uint32_t a, uint32_t b, uint32_t c) {
    if (a > 1 || b > 1 || c > 1) {
        return -1;
    }
    g_uiBinLogType = (a == 1 ? 0x1U : 0U) | (b == 1 ? 0x10U : 0U) | (c == 1 ? 0x100U : 0U);
    return 0;
}

int TAMSEC_BinLog_getLogType(uint32_t* a, uint32_t* b, uint32_t* c) {
    if (a == nullptr || b == nullptr || c == nullptr) {
        return -1;
    }
    *a = (g_uiBinLogType & 0x1U) != 0 ? 1 : 0;
    *b = (g_uiBinLogType & 0x10U) != 0 ? 1 : 0;
    *c = (g_uiBinLogType & 0x100U) != 0 ? 1 : 0;
    return 0;
}

static bool binaryRecordPasses(uint32_t level, uint32_t type) {
    return level <= g_eBinLogLevel && g_eBinLogLevel != kHighestBinLevel && (type & g_uiBinLogType) != 0;
}

int TAMSEC_BinLog_VarParamFunc(uint32_t first, uint32_t level, uint32_t type, ...) {
    if (!binaryRecordPasses(level, type)) {
        return -1;
    }
    if (g_pfLogVarLenFuncPtr != nullptr) {
        va_list args;
        va_start(args, type);
        uint32_t d = va_arg(args, uint32_t);
        uint32_t e = va_arg(args, uint32_t);
        uint32_t f = va_arg(args, uint32_t);
        va_end(args);
        g_pfLogVarLenFuncPtr(first, level, type, d, e, f);
    }
    return 0;
}

int TAMSEC_BinLog_FixParamFunc(uint32_t first, uint32_t level, uint32_t type, uint32_t d, uint32_t e, uint32_t f,
                               uint32_t g, uint32_t h) {
    if (!binaryRecordPasses(level, type)) {
        return -1;
    }
    if (g_pfLogFixLenFuncPtr != nullptr) {
        g_pfLogFixLenFuncPtr(first, level, type, d, e, f, g, h);
    }
    return 0;
}

}  // extern "C"
