// One logger and its file: naming, header, line layout and rotation into numbered backups.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kelto_os_adapter.h"
#include "logrotate/log_rotate.h"
#include "logtext/log_text.h"
#include "pennor_internal.h"
#include "privatefiles/private_files.h"

namespace {

constexpr size_t kLineSize = 16384;
constexpr size_t kNameMax = 259;
constexpr const char* kFallbackFile = "MyLog.log";

std::string workingDir() {
    char buf[4096];
    if (getcwd(buf, sizeof buf) == nullptr) {
        return ".";
    }
    return buf;
}

// Makes every missing folder of path (which ends with "/"), each the user's alone.
bool makeFolders(const std::string& path) { return privatefiles::MakeFolders(path); }

struct Location {
    std::string folder;  // ends with "/"
    std::string file;
};

Location fallbackLocation() {
    Location loc{workingDir() + "/Log/", kFallbackFile};
    privatefiles::MakeFolders(loc.folder);
    return loc;
}

Location resolve(const char* name) {
    if (name == nullptr) {
        return fallbackLocation();
    }
    std::string n(name);
    std::replace(n.begin(), n.end(), '\\', '/');
    const size_t slash = n.rfind('/');
    Location loc;
    if (slash == std::string::npos) {
        loc = {workingDir() + "/", n};
    } else if (n[0] == '/') {
        loc = {n.substr(0, slash + 1), n.substr(slash + 1)};
    } else {
        // A relative folder, resolved against the working directory one component at a time.
        std::string built = workingDir();
        const std::string rel = n.substr(0, slash);
        size_t start = 0;
        while (start <= rel.size()) {
            size_t end = rel.find('/', start);
            if (end == std::string::npos) {
                end = rel.size();
            }
            const std::string part = rel.substr(start, end - start);
            start = end + 1;
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
                const size_t cut = built.rfind('/');
                if (built.empty() || built == "/" || cut == std::string::npos) {
                    return fallbackLocation();  // above the root
                }
                built.erase(cut);
                continue;
            }
            built += "/" + part;
        }
        loc = {built + "/", n.substr(slash + 1)};
    }
    if (loc.folder.size() > kNameMax || loc.file.size() > kNameMax) {
        return fallbackLocation();
    }
    if (!makeFolders(loc.folder)) {
        return fallbackLocation();
    }
    return loc;
}

void copyName(char (&dst)[260], const std::string& src) {
    const size_t n = std::min(src.size(), sizeof dst - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

}  // namespace

// Private steps of PennorImpl, all run under the library's lock.
struct PennorImpl::Internal {
    static std::string path(const PennorImpl& p) { return std::string(p.m_folder) + p.m_fileName; }

    // Opens the live file for appending, falling back to "MyLog.log" in the same folder.
    // The size is read once here and then counted, so that a line costs no seeks for the size check.
    static bool open(PennorImpl& p) {
        p.m_file = privatefiles::OpenStream(path(p).c_str(), "ab+");
        if (p.m_file == nullptr) {
            std::string fallback = std::string(p.m_folder) + kFallbackFile;
            p.m_file = privatefiles::OpenStream(fallback.c_str(), "ab+");
            if (p.m_file == nullptr) {
                return false;
            }
            copyName(p.m_fileName, kFallbackFile);
        }
        std::fseek(p.m_file, 0, SEEK_END);
        const long length = std::ftell(p.m_file);
        p.m_size = length > 0 ? static_cast<uint64_t>(length) : 0;
        return true;
    }

    static void firstWrite(PennorImpl& p) {
        Locker lock(pennor::pennorMutex());
        if (!p.m_headerPending) {
            return;
        }
        p.m_headerPending = false;
        if (p.m_file == nullptr && !open(p)) {
            return;
        }
        char now[64];
        GetCurTime(now, sizeof now);
        const int written = std::fprintf(p.m_file, "Pennor(v3.0) %s%s\r\n", "Begin Time:", now);
        p.m_size += written > 0 ? static_cast<uint64_t>(written) : 0;
        std::fflush(p.m_file);
    }

    // Renames the live file into numbered backups once it has reached the size limit, and starts a new one.
    static void rotateIfFull(PennorImpl& p) {
        Locker lock(pennor::pennorMutex());
        if (p.m_file == nullptr) {
            return;
        }
        if (p.m_size < p.m_maxSize) {
            return;
        }
        std::fclose(p.m_file);
        p.m_file = nullptr;
        // name_1 the newest; a name without "." rotates to name_N, so that it keeps being written.
        if (!logrotate::Rotate(path(p), p.m_fileCount, logrotate::Naming::Numbered)) {
            // The file cannot be moved: go on in the same file rather than losing every later line.
            open(p);
            return;
        }
        if (FILE* fresh = privatefiles::OpenStream(path(p).c_str(), "w")) {
            std::fclose(fresh);
        }
        p.m_headerPending = true;
        firstWrite(p);
    }

    // Size check or first write, as every line does before it is written.
    static void prepare(PennorImpl& p) {
        if (p.m_file != nullptr) {
            rotateIfFull(p);
        } else {
            firstWrite(p);
        }
    }

    // "[time][P:pid/T:thread][Lvl][module][file:line function]" into out; its length, or -1 when it does not fit.
    static int prefix(char* out, size_t size, const char* levelText, const char* module, const char* file, int line,
                      const char* function, bool mayCut = false) {
        char now[64];
        GetCurTime(now, sizeof now);
        char base[160];
        std::snprintf(base, sizeof base, "[%s][P:%llu/T:%llu]", now, GetProcessID(), GetThreadID());
        module = module != nullptr ? module : "";
        function = function != nullptr ? function : "";
        const char* source = pennor::baseName(file != nullptr ? file : "");
        int n = module[0] != '\0'
                    ? std::snprintf(out, size, "%s[%s][%s][%s:%d %s]", base, levelText, module, source, line, function)
                    : std::snprintf(out, size, "%s[%s][%s:%d %s]", base, levelText, source, line, function);
        if (n >= 0 && static_cast<size_t>(n) >= size && mayCut) {
            return static_cast<int>(size - 1);
        }
        return (n < 0 || static_cast<size_t>(n) >= size) ? -1 : n;
    }

    static bool wantsLine(const PennorImpl& p) {
        return ((p.m_strategy & 1u) != 0 && p.m_file != nullptr) || (p.m_strategy & 2u) != 0;
    }

    static void emit(PennorImpl& p, size_t length) {
        if ((p.m_strategy & 1u) != 0 && p.m_file != nullptr) {
            p.m_size += std::fwrite(p.m_line, 1, length, p.m_file);
            std::fflush(p.m_file);
        }
    }

    // The start of a trace line: the size check or first write, the level and strategy checks, then the
    // prefix in m_line. The prefix's length, or -1 when no line is to be written.
    static int startLine(PennorImpl& p, unsigned int level, const char* module, const char* file, int line,
                         const char* function) {
        prepare(p);
        const char* text = pennor::levelText(level);
        if (text == nullptr || level > p.m_printLevel || !wantsLine(p)) {
            return -1;
        }
        return prefix(p.m_line, kLineSize, text, module, file, line, function);
    }

    // Ends the text of length characters in m_line with "\r\n" and writes the line.
    static void endLine(PennorImpl& p, size_t length) {
        p.m_line[length++] = '\r';
        p.m_line[length++] = '\n';
        p.m_line[length] = '\0';
        emit(p, length);
    }
};

PennorImpl::PennorImpl(const char* name) {
    Location loc = resolve(name);
    copyName(m_folder, loc.folder);
    copyName(m_fileName, loc.file);
    m_line = static_cast<char*>(ZORP_MemMallocS(kLineSize, 0, __LINE__, __FILE__));
}

PennorImpl::~PennorImpl() { CloseForGood(); }

void PennorImpl::CloseForGood() {
    Locker lock(pennor::pennorMutex());
    m_closed = true;
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    ZORP_MemFreeD(m_line, __LINE__, __FILE__);
    m_line = nullptr;
}

void PennorImpl::Reopen(const char* name) {
    Location loc = resolve(name);
    Locker lock(pennor::pennorMutex());
    CloseForGood();
    copyName(m_folder, loc.folder);
    copyName(m_fileName, loc.file);
    m_paused = false;
    m_headerPending = true;
    m_size = 0;
    m_printLevel = LOG_LEVEL_DBG;
    m_maxSize = logrotate::LimitsOf(logrotate::Log::kPennorDefault).maxBytes;
    m_fileCount = logrotate::LimitsOf(logrotate::Log::kPennorDefault).backups;
    m_tag[0] = '\0';
    m_strategy = 1;
    m_line = static_cast<char*>(ZORP_MemMallocS(kLineSize, 0, __LINE__, __FILE__));
    m_closed = false;
}

void PennorImpl::TraceOut(const char* module, const char* function, const char* file, int line, unsigned int level,
                          const char* format, ...) {
    if (module == nullptr || function == nullptr || file == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    TraceOutV(module, function, file, line, level, format, args);
    va_end(args);
}

void PennorImpl::TraceOut(const char* module, const char* function, const char* file, int line, unsigned int level,
                          const wchar_t* format, ...) {
    if (module == nullptr || function == nullptr || file == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    TraceOutV(module, function, file, line, level, format, args);
    va_end(args);
}

void PennorImpl::TraceOutV(const char* module, const char* function, const char* file, int line, unsigned int level,
                           const char* format, va_list args) {
    if (!pennor::g_bLogManagerInit.load() || format == nullptr) {
        return;
    }
    Locker lock(pennor::pennorMutex());
    // Closed for good, or without a line buffer: a caller on another thread may still hold the logger.
    if (m_paused || m_closed || m_line == nullptr) {
        return;
    }
    const int n = Internal::startLine(*this, level, module, file, line, function);
    if (n < 0) {
        return;
    }
    va_list copy;
    va_copy(copy, args);
    // Arguments carry outside text (names, answers): escaped, so that a line stays one line.
    int m = logtext::vformat(m_line + n, kLineSize - static_cast<size_t>(n), format, copy);
    va_end(copy);
    // The line with its "\r\n" and terminator must fit whole; a longer one is dropped.
    if (m < 0 || static_cast<size_t>(n) + static_cast<size_t>(m) + 3 > kLineSize) {
        return;
    }
    Internal::endLine(*this, static_cast<size_t>(n + m));
}

void PennorImpl::TraceOutV(const char* module, const char* function, const char* file, int line, unsigned int level,
                           const wchar_t* format, va_list args) {
    if (!pennor::g_bLogManagerInit.load() || format == nullptr) {
        return;
    }
    Locker lock(pennor::pennorMutex());
    if (m_paused || m_closed || m_line == nullptr) {
        return;
    }
    const int n = Internal::startLine(*this, level, module, file, line, function);
    if (n < 0 || static_cast<size_t>(n) + 8 >= kLineSize) {
        return;
    }
    std::memcpy(m_line + n, "Content:", 8);
    size_t used = static_cast<size_t>(n) + 8;

    std::vector<wchar_t> wide(kLineSize);
    va_list copy;
    va_copy(copy, args);
    int w = logtext::vformat(wide.data(), wide.size(), format, copy);
    va_end(copy);
    if (w < 0 || static_cast<size_t>(w) >= wide.size()) {
        return;
    }
    size_t needed = 0;
    if (WideCharToMultiChar(nullptr, wide.data(), &needed) != 0 || used + needed + 3 > kLineSize) {
        return;
    }
    size_t room = kLineSize - used;
    if (WideCharToMultiChar(m_line + used, wide.data(), &room) != 0) {
        return;
    }
    Internal::endLine(*this, used + room);
}

void PennorImpl::FTraceOut(const char* module, const char* function, const char* file, int line, bool enter) {
    if (!pennor::g_bLogManagerInit.load() || function == nullptr || function[0] == '\0' || file == nullptr ||
        file[0] == '\0') {
        return;
    }
    Locker lock(pennor::pennorMutex());
    if (m_paused || m_closed) {
        return;
    }
    Internal::prepare(*this);
    if (m_printLevel <= LOG_LEVEL_INF) {
        return;
    }
    char head[260];
    // The Enter and Leave prefix is cut to 259 characters.
    if (Internal::prefix(head, sizeof head, "Dbg", module, file, line, function, true) < 0) {
        return;
    }
    if ((m_strategy & 1u) != 0 && m_file != nullptr) {
        const int written = std::fprintf(m_file, "%s[%s]%s", head, enter ? "Enter" : "Leave", "\r\n");
        m_size += written > 0 ? static_cast<uint64_t>(written) : 0;
        std::fflush(m_file);
    }
}

void PennorImpl::Pause() {
    Locker lock(pennor::pennorMutex());
    m_paused = true;
}

void PennorImpl::Resume() {
    Locker lock(pennor::pennorMutex());
    // Only a file that was open and has been deleted meanwhile is reopened; a logger that has not written yet
    // opens its file (with the header) at its first line.
    if (m_file != nullptr && access(Internal::path(*this).c_str(), F_OK) != 0 && errno == ENOENT) {
        std::fclose(m_file);
        m_file = nullptr;
        Internal::open(*this);
    }
    m_paused = false;
}

void PennorImpl::SetMaxSizeKB(unsigned int kilobytes) {
    Locker lock(pennor::pennorMutex());
    m_maxSize = static_cast<uint64_t>(kilobytes) * 1024u;
}

void PennorImpl::SetFileCount(int count) {
    if (count < 1) {
        return;
    }
    Locker lock(pennor::pennorMutex());
    m_fileCount = static_cast<unsigned>(count);
}

void PennorImpl::FlushLogToFile() {
    Locker lock(pennor::pennorMutex());
    if (m_file != nullptr) {
        std::fflush(m_file);
    }
}

void PennorImpl::SetPrintLevel(unsigned int level) {
    Locker lock(pennor::pennorMutex());
    m_printLevel = level;
}

void PennorImpl::SetPrintTag(const char* tag) {
    Locker lock(pennor::pennorMutex());
    const size_t n = tag != nullptr ? strnlen(tag, sizeof m_tag - 1) : 0;
    if (n != 0) {
        std::memcpy(m_tag, tag, n);
    }
    m_tag[n] = '\0';
}

void PennorImpl::SetPrintStrategy(unsigned int bits) {
    Locker lock(pennor::pennorMutex());
    m_strategy = bits;
}
