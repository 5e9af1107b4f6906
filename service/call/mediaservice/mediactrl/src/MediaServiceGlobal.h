// The process-wide record of the media service: service, media thread object, the global lock and the two log
// back ends, and the helpers every file of the library logs through.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "kelto_call_mediaservice.h"
#include "mediamutex.h"
#include "pennor/Pennor.h"

class CMediaService;
class CMediaMsg;

// Levels of the service log (those of the logging library); lines handed to the host's function use 3, 4, 6, 7.
enum MediaLogLevel : unsigned int {
    MEDIA_LOG_ERR = LOG_LEVEL_ERR,
    MEDIA_LOG_WARN = LOG_LEVEL_WAR,
    MEDIA_LOG_INFO = LOG_LEVEL_INF,
    MEDIA_LOG_DEBUG = LOG_LEVEL_DBG,
};

// Log mode 1: every line goes to the host's function.
constexpr int32_t MEDIA_LOG_MODE_CALLBACK = 1;

class CMediaServiceGlobal {
public:
    CMediaServiceGlobal();
    virtual ~CMediaServiceGlobal();
    CMediaServiceGlobal(const CMediaServiceGlobal&) = delete;
    CMediaServiceGlobal& operator=(const CMediaServiceGlobal&) = delete;

    CMediaService* m_pMediaService = nullptr;
    CMediaMsg* m_pMediaMsg = nullptr;
    // The global lock; on the heap, so that it outlives the record when the process ends with the service in use.
    MediaMutex& m_mutex;
    // Read by every trace on any thread while the host switches the log: a trace that read it just before the
    // log was closed for good still calls a live logger (the logging library keeps it), which writes nothing.
    std::atomic<Pennor*> m_pLog{nullptr};
    std::atomic<LogPrintFunc> m_pfnLog{nullptr};
    std::atomic<int32_t> m_iLogMode{0};
    uint32_t m_ulDisconnectReason = 0;
    // The TC state the audio engine last reported (its events 67 and 68).
    std::atomic<uint32_t> m_ulTcState{0};
};

// Never null while the library is loaded.
CMediaServiceGlobal* GetMediaServiceGlobal();

// The interface's state: initialised by MEDIA_Init; uninitialising while MEDIA_Uninit stops the media thread
// outside the lock, during which entry points refuse.
extern std::atomic<bool> g_bInitial;
extern std::atomic<bool> g_bUninitialising;

// Writes one line through the back end chosen for it: the host's function in mode 1 when one is set, else the
// service log when open, else nowhere.
void MediaLogWrite(const char* function, const char* file, int line, unsigned int level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

#define MEDIA_LOG(level, ...) MediaLogWrite(__func__, __FILE__, __LINE__, (level), __VA_ARGS__)

// The entry and exit lines of an operation, named function.
class MediaTrace {
public:
    MediaTrace(const char* function, const char* file, int line);

private:
    // The service log as the operation found it: its Leave line goes where its Enter line went.
    Pennor* m_log;
    FunctionTrace m_trace;
};

#define MEDIA_TRACE() MediaTrace mediaTrace_(__func__, __FILE__, __LINE__)

// Frees a block after wiping it, so that keys carried in messages do not linger in freed memory.
void MediaWipeFree(void* block, size_t size);

// The list of played files (handle and whether it was opened with media callbacks). Its own lock is never held
// while calling out, so engine threads may read it while the interface changes it.
class CMediaPlayFileList {
public:
    void Clear();
    void Add(int32_t handle, bool openMedia);
    void Remove(int32_t handle);
    // True when an entry of this handle is listed.
    bool Contains(int32_t handle);
    // True for the first entry of this handle opened with media callbacks.
    bool IsOpenMedia(int32_t handle);

private:
    struct Entry {
        int32_t handle;
        bool openMedia;
    };
    std::mutex m_lock;
    std::vector<Entry> m_entries;
};

CMediaPlayFileList& GetMediaPlayFileList();
