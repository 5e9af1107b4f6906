/*
 * Holds the library's single global record and routes its log lines. The record is built at load
 * time and owns the service, the media thread object, the lock and the open log. MediaLogWrite and
 * MediaTrace read the log pointer, the host's function and the mode from it on each call, so a
 * switch of the log takes effect without a restart. The played-file list stands apart from the
 * record and has its own lock.
 */
#include "MediaServiceGlobal.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "MediaMsg.h"
#include "MediaServiceImpl.h"
#include "kelto_os_mem.h"
#include "logtext/log_text.h"

namespace {

constexpr const char* kModule = "MediaService";

// Built when the library is loaded; ended with the library's statics (below) when the service is not running.
CMediaServiceGlobal* const g_mediaServiceGlobal = new CMediaServiceGlobal();

// A host that ends the process with the service still started may have threads in it (its own, closing a session;
// the media thread): the record, and what it holds, the lock among it, stay to the process's end rather than ending
// under them.
struct MediaServiceGlobalEnd {
    ~MediaServiceGlobalEnd() {
        if (!g_bInitial.load() && !g_bUninitialising.load()) delete g_mediaServiceGlobal;
    }
} g_mediaServiceGlobalEnd;

// Maps a service level to the number the host's function expects. Debug and any unknown level
// become 7.
unsigned int CallerLevel(unsigned int level) {
    switch (level) {
    case MEDIA_LOG_ERR: return 3;
    case MEDIA_LOG_WARN: return 4;
    case MEDIA_LOG_INFO: return 6;
    default: return 7;
    }
}

} // namespace

// Initialised at compile time and trivially destroyed, so both flags can be read while other
// statics are built or ended, as the end object above does.
std::atomic<bool> g_bInitial{false};
std::atomic<bool> g_bUninitialising{false};

// Runs before g_mediaServiceGlobal is assigned, so the constructors called here must not log or
// ask for the global record.
CMediaServiceGlobal::CMediaServiceGlobal() : m_mutex(*new MediaMutex()) {
    m_pMediaService = new CMediaService();
    m_pMediaMsg = new CMediaMsg();
}

CMediaServiceGlobal::~CMediaServiceGlobal() {
    // The service goes first, while the log is still open, so that its teardown can write lines.
    delete m_pMediaService;
    m_pMediaService = nullptr;
    delete m_pMediaMsg;
    m_pMediaMsg = nullptr;
    Pennor* log = m_pLog.exchange(nullptr);
    Pennor_Release(log);
    m_pfnLog = nullptr;
    m_ulDisconnectReason = 0;
    delete &m_mutex;
}

CMediaServiceGlobal* GetMediaServiceGlobal() { return g_mediaServiceGlobal; }

void MediaLogWrite(const char* function, const char* file, int line, unsigned int level, const char* format, ...) {
    CMediaServiceGlobal* global = GetMediaServiceGlobal();
    // Read once, so that the function tested is the one called even if the host clears it in
    // between.
    LogPrintFunc print = global->m_pfnLog;
    if (global->m_iLogMode == MEDIA_LOG_MODE_CALLBACK && print != nullptr) {
        char text[4096];
        va_list args;
        va_start(args, format);
        logtext::vformat(text, sizeof(text), format, args);
        va_end(args);
        // The host sees the operation's name where the logging library puts the source file.
        _LogBasicInfo info{"%s", kModule, function, line, CallerLevel(level)};
        WriteLog(print, &info, text);
        return;
    }
    // Also reached in callback mode when no function is set.
    Pennor* log = global->m_pLog.load();
    if (log == nullptr) return;
    va_list args;
    va_start(args, format);
    log->TraceOutV(kModule, function, file, line, level, format, args);
    va_end(args);
}

// m_trace receives the address of m_log, so m_log must stay declared before it.
MediaTrace::MediaTrace(const char* function, const char* file, int line)
    : m_log(GetMediaServiceGlobal()->m_pLog.load()),
      m_trace(&m_log, kModule, function, file, line, GetMediaServiceGlobal()->m_pfnLog,
              GetMediaServiceGlobal()->m_iLogMode, kModule) {}

// The size must cover the whole block, or its tail is freed unwiped. Null is ignored.
void MediaWipeFree(void* block, size_t size) {
    if (block == nullptr) return;
    kelto_memset_s(block, size, 0, size);
    ZORP_MemFreeD(block, __LINE__, __FILE__);
}

void CMediaPlayFileList::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.clear();
}

// Duplicates are accepted; Remove takes out every entry with the handle.
void CMediaPlayFileList::Add(int32_t handle, bool openMedia) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.push_back({handle, openMedia});
}

void CMediaPlayFileList::Remove(int32_t handle) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [handle](const Entry& e) { return e.handle == handle; }),
                    m_entries.end());
}

bool CMediaPlayFileList::Contains(int32_t handle) {
    std::lock_guard<std::mutex> hold(m_lock);
    return std::any_of(m_entries.begin(), m_entries.end(), [handle](const Entry& e) { return e.handle == handle; });
}

// Works on a copy because logging may call the host's function, which must not run under the
// list's lock. With entries 5/false and 5/true, handle 5 gives true.
bool CMediaPlayFileList::IsOpenMedia(int32_t handle) {
    std::vector<Entry> copy;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        copy = m_entries;
    }
    for (const Entry& e : copy) {
        MEDIA_LOG(MEDIA_LOG_INFO, "handle:%d, mediaFileInfo.iHandle: %d, mediaFileInfo.bOpenMedia:%u", handle, e.handle,
                  e.openMedia ? 1u : 0u);
        if (e.handle == handle && e.openMedia) return true;
    }
    return false;
}

CMediaPlayFileList& GetMediaPlayFileList() {
    static CMediaPlayFileList list;
    return list;
}
