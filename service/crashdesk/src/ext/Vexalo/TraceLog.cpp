#include "Vexalo/TraceLog.h"
#include "fd_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FPath.h"
#include "Vexalo/FString.h"
#include "Vexalo/ReporterThread.h"
#include "app_bundle/app_bundle.h"
#include "logtext/log_text.h"
#include "private_profile/private_profile.h"
#include "privatefiles/private_files.h"

namespace {

constexpr uint32_t kLogLimit = 5242880;
constexpr const wchar_t* kVersion = L"1.0.0.4";

struct Log {
    Log(const char* name, const char* backup) : fileName(name), backupName(backup) {}
    const char* fileName;
    const char* backupName;
    Vexalo::ReporterMutex mutex;
    int fd = -1;
    std::atomic<bool> open{false};
    uint32_t size = 0;
    std::string folder;  // with its separator
};

Log& funLog() {
    static Log log("crashdesk_fun.log", "crashdesk_fun_bak.log");
    return log;
}

Log& traceLog() {
    static Log log("crashdesk_trace.log", "crashdesk_trace_bak.log");
    return log;
}

std::string toPosix(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'\\') c = L'/';
    }
    return Vexalo::FString::WideToUtf8(path);
}

// folder (null: the report root) with "crashdesk_exception/" after it; empty without a root (never the working
// folder).
std::string logFolder(const wchar_t* folder) {
    std::wstring dir = folder != nullptr ? std::wstring(folder) : GetLogRootDir();
    if (dir.empty()) return std::string();
    if (dir.back() != L'/' && dir.back() != L'\\') dir += L'/';
    return toPosix(dir + L"crashdesk_exception/");
}

const char* baseName(const char* path) {
    if (path == nullptr) return "";
    const char* name = path;
    for (const char* p = path; *p != 0; ++p) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}

bool writeAll(int fd, const std::string& text) { return crashdesk::writeAll(fd, text.data(), text.size()); }

bool copyFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = privatefiles::Open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    bool ok = out >= 0;
    char buf[65536];
    while (ok) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = writeAll(out, std::string(buf, static_cast<size_t>(n)));
    }
    close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    return ok;
}

// Under the log's lock.
bool openLogFile(Log& log, const wchar_t* folder) {
    try {
        const std::string dir = logFolder(folder);
        if (dir.empty()) return false;
        privatefiles::MakeFolders(dir);
        const std::string path = dir + log.fileName;
        log.size = static_cast<uint32_t>(GetLogFileSize(Vexalo::FString::Utf8ToWide(path)));
        if (log.fd >= 0) {
            close(log.fd);
            log.fd = -1;
        }
        log.folder = dir;
        log.fd = privatefiles::Open(path.c_str(), O_RDWR | O_APPEND | O_CREAT);
        if (log.fd < 0) log.fd = privatefiles::Open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT);
        return log.fd >= 0;
    } catch (...) {
        return false;
    }
}

// Under the log's lock: a full log is copied to its backup (the old one replaced) and started afresh, also when
// the copy fails.
void backupLogIfFull(Log& log) {
    if (log.size < kLogLimit) return;
    if (log.fd >= 0) {
        close(log.fd);
        log.fd = -1;
    }
    const std::string path = log.folder + log.fileName;
    const std::string backup = log.folder + log.backupName;
    unlink(backup.c_str());
    copyFile(path, backup);
    log.size = 0;
    log.fd = privatefiles::Open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC);
}

// "YYYY-MM-DD hh:mm:ss.mmm P(pid) T(tid) " in local time.
std::wstring linePrefix() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm t;
    localtime_r(&tv.tv_sec, &t);
    wchar_t buf[400];
    swprintf(buf, 400, L"%04d-%02d-%02d %02d:%02d:%02d.%03d P(%u) T(%u) ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(tv.tv_usec / 1000), static_cast<unsigned>(getpid()),
             static_cast<unsigned>(syscall(SYS_gettid)));
    return buf;
}

void writeLine(Log& log, const std::wstring& prefix, const wchar_t* message) {
    if (!log.open.load()) return;
    try {
        // Messages carry the report server's answers and file names: escaped, one message one line.
        const std::wstring msg = logtext::escaped(std::wstring_view(message != nullptr ? message : L""));
        const std::string text = Vexalo::FString::WideToUtf8(prefix + L"  " + msg) + "\r\n";
        Vexalo::ReporterMutexLock lock(&log.mutex);
        backupLogIfFull(log);
        if (log.fd >= 0) writeAll(log.fd, text);
        // Counted in characters, line end left out, also when nothing could be written.
        log.size += static_cast<uint32_t>(prefix.size() + 2 + msg.size());
    } catch (...) {
    }
}

bool openLog(Log& log, const wchar_t* folder) {
    Vexalo::ReporterMutexLock lock(&log.mutex);
    const bool ok = openLogFile(log, folder);
    log.open = ok;
    return ok;
}

void closeLog(Log& log) {
    Vexalo::ReporterMutexLock lock(&log.mutex);
    if (log.fd >= 0) close(log.fd);
    log.fd = -1;
    log.open = false;
}

}  // namespace

std::wstring GetLogRootDir() { return GetReportRootDir(Vexalo::FPath::GetModuleDir() + L"crashdesk_config.ini"); }

std::wstring GetReportRootDir(const std::wstring& settings) {
    wchar_t buf[1024];
    GetPrivateProfileStringW(L"CRASHDESKREPORTPATH", L"crashdeskreportpath", L"", buf, 1024, settings.c_str());
    std::wstring root = buf;
    if (root.empty()) return GetUserReportRoot();
    ExpandPath(root);
    return root;
}

namespace {

struct ReportProgram {
    Vexalo::ReporterMutex mutex;
    std::wstring name;
};

ReportProgram& reportProgram() {
    static ReportProgram program;
    return program;
}

}  // namespace

void SetReportProgram(const std::wstring& program) {
    if (program.empty() || program == L"." || program == L".." || program.find_first_of(L"/\\") != std::wstring::npos)
        return;
    ReportProgram& p = reportProgram();
    Vexalo::ReporterMutexLock lock(&p.mutex);
    p.name = program;
}

std::wstring GetUserReportRoot() {
    char support[4096];
    if (app_bundle_user_support_dir(support, sizeof support) <= 0) return std::wstring();
    std::wstring program;
    {
        ReportProgram& p = reportProgram();
        Vexalo::ReporterMutexLock lock(&p.mutex);
        program = p.name;
    }
    if (program.empty()) {
        char own[256];
        if (app_bundle_name(own, sizeof own) <= 0) return std::wstring();
        program = Vexalo::FString::Utf8ToWide(own);
    }
    return Vexalo::FString::Utf8ToWide(support) + L"/" + program + L"/";
}

bool OpenFunLog(const wchar_t* folder) { return openLog(funLog(), folder); }
bool OpenTraceLog(const wchar_t* folder) { return openLog(traceLog(), folder); }
void CloseFunLog() { closeLog(funLog()); }
void CloseTraceLog() { closeLog(traceLog()); }
bool IsFunLogOpen() { return funLog().open.load(); }
bool IsTraceLogOpen() { return traceLog().open.load(); }

int32_t GetLogFileSize(const std::wstring& path) {
    if (path.empty()) return 0;
    const int fd = ::open(toPosix(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const off_t end = lseek(fd, 0, SEEK_END);
    close(fd);
    if (end < 0) return 0;
    return end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
}

void WriteTraceLog(const wchar_t* message, const char* operation, const char* sourcePath, int line) {
    Log& log = traceLog();
    if (!log.open.load()) return;
    try {
        std::wstring prefix = linePrefix();
        wchar_t tail[400];
        swprintf(tail, 400, L"V(%ls) %s(%s:%d) ", kVersion, operation != nullptr ? operation : "", baseName(sourcePath),
                 line);
        prefix += tail;
        writeLine(log, prefix, message);
    } catch (...) {
    }
}

void WriteFunLog(const wchar_t* message) {
    Log& log = funLog();
    if (!log.open.load()) return;
    try {
        writeLine(log, linePrefix(), message);
    } catch (...) {
    }
}

void CrashdeskTraceFormat(const char* operation, const char* sourcePath, int line, const wchar_t* format, ...) {
    if (!IsTraceLogOpen() || format == nullptr) return;
    wchar_t buf[4096];
    va_list args;
    va_start(args, format);
    const int n = vswprintf(buf, 4096, format, args);
    va_end(args);
    if (n < 0) buf[4095] = 0;
    WriteTraceLog(buf, operation, sourcePath, line);
}

TraceScope::TraceScope(const char* operation, const char* sourcePath, int line) {
    if (!IsFunLogOpen() || operation == nullptr) return;
    m_operation = operation;
    m_fileName = baseName(sourcePath);
    m_line = line;
    wchar_t buf[4096];
    swprintf(buf, 4096, L"Enter %s(%s:%d)", m_operation, m_fileName, m_line);
    WriteFunLog(buf);
}

TraceScope::~TraceScope() {
    try {
        if (m_operation != nullptr && IsFunLogOpen()) {
            wchar_t buf[4096];
            swprintf(buf, 4096, L"Leave %s(%s:%d)", m_operation, m_fileName, m_line);
            WriteFunLog(buf);
        }
    } catch (...) {
    }
    m_operation = nullptr;
}
