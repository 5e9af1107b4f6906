// The call frame every exported MEDIA_* operation shares, in its seven variants: standard, locked, quiet,
// held-lock, forwarder, switch and engine-result call. Each operation names its variant and fills in its own
// steps; the steps themselves live only here.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <new>
#include <optional>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"

namespace mediaframe {

// The exported operation a line is written for.
struct Site {
    const char* function;
    const char* file;
    int line;
};
#define MEDIA_SITE (mediaframe::Site{__func__, __FILE__, __LINE__})
#define MEDIA_FRAME_LOG(site, level, ...) MediaLogWrite((site).function, (site).file, (site).line, (level), __VA_ARGS__)

// Result codes of the interface.
enum : int32_t {
    MEDIA_OK = 0,
    MEDIA_FAIL = 1,
    MEDIA_NOT_INIT = 2,
    MEDIA_BAD_ARG = 3,
    MEDIA_NO_MEMORY = 4,
    MEDIA_UNSUPPORTED = 5,
};

// A required pointer argument and the line written when it is null ("pstVolume is null!").
struct PointerArg {
    const void* value;
    const char* nullText;
};

inline CMediaService& Service() { return *GetMediaServiceGlobal()->m_pMediaService; }
inline MediaMutex& Lock() { return GetMediaServiceGlobal()->m_mutex; }

// True while the interface is initialised and not being torn down.
inline bool Usable() { return g_bInitial && !g_bUninitialising; }

// Step 1: the entry and exit lines of the operation.
class Trace {
public:
    explicit Trace(const Site& site) : m_trace(site.function, site.file, site.line) {}

private:
    MediaTrace m_trace;
};

// Step 2: reads the initialised flag under the lock; a false flag writes "media has not init!" unless quiet.
bool InitTest(const Site& site, bool quiet);
// Step 3: the first null argument writes its line; false then.
bool ArgTest(const Site& site, std::initializer_list<PointerArg> args);

// The audio adapter, or null with "pAudio is NULL".
CAudio* AudioOf(const Site& site);

// The tail of a row on the audio adapter: "pAudio is NULL" and 1 without it; failText and 1 when call(CAudio&)
// answers non-zero; else 0.
template <class Call>
int32_t AudioStep(const Site& site, const char* failText, Call&& call) {
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    if (call(*audio) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", failText);
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

// The same on a video adapter (null: missingText and 1).
template <class Call>
int32_t VideoStep(const Site& site, CVideo* video, const char* missingText, const char* failText, Call&& call) {
    if (video == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", missingText);
        return MEDIA_FAIL;
    }
    if (call(*video) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", failText);
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

// The main video adapter, or null with "pVideo is NULL".
CVideo* VideoOf(const Site& site);

// Steps 2 and 3 for one record: the flag test (when testInit) and the record's null test with its line. -1 to go
// on, else the result (2 or 3).
int32_t RecordRefused(const Site& site, bool testInit, const void* record, const char* nullText);

// Steps 2 and 3 of a session row: the flag test, then the session of id ("pSession is NULL"). Null with the result
// (2 or 1) in refused.
CMediaSession* SessionOf(const Site& site, uint32_t id, int32_t& refused);

// What a standard or locked call fills in.
struct CallRows {
    Site site;
    std::initializer_list<PointerArg> args;
    const char* failText;     // "SetSpeakerVolume fail"
    bool locked = false;      // the service call runs under a second hold of the lock
    bool outputOnFailure = false;
};

// Standard and locked call. fill(Request&) returns false for an out-of-range argument (result 3); call(service,
// Request&) is the service operation; output(Request&) copies the results back.
template <class Request, class Fill, class Call, class Output>
int32_t StandardCall(const CallRows& rows, Fill&& fill, Call&& call, Output&& output) {
    Trace trace(rows.site);
    if (!InitTest(rows.site, false)) return MEDIA_NOT_INIT;
    if (!ArgTest(rows.site, rows.args)) return MEDIA_BAD_ARG;
    Request* request = new (std::nothrow) Request();
    if (request == nullptr) {
        MEDIA_FRAME_LOG(rows.site, MEDIA_LOG_ERR, "new request fail");
        return MEDIA_FAIL;
    }
    if (!fill(*request)) {
        delete request;
        return MEDIA_BAD_ARG;
    }
    int32_t rc;
    {
        std::optional<MediaLocker> hold;
        if (rows.locked) hold.emplace(Lock());
        rc = call(Service(), *request);
    }
    int32_t result = MEDIA_OK;
    if (rc != 0) {
        MEDIA_FRAME_LOG(rows.site, MEDIA_LOG_ERR, "%s", rows.failText);
        result = MEDIA_FAIL;
    }
    if (result == MEDIA_OK || rows.outputOnFailure) output(*request);
    delete request;
    return result;
}

// Quiet call on the audio adapter: a false flag returns 2 without a line; no adapter writes "pAudio is null" and
// returns 3; otherwise the adapter's result unchanged.
template <class Call>
int32_t QuietAudioCall(const Site& site, Call&& call) {
    Trace trace(site);
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is null");
        return MEDIA_BAD_ARG;
    }
    return call(*audio);
}

// Quiet call on a video adapter (main or data): the missing adapter's line and result are the operation's own.
template <class Call>
int32_t QuietVideoCall(const Site& site, bool data, const char* missingText, int32_t missingResult, Call&& call) {
    Trace trace(site);
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    CVideo* video = data ? Service().GetDataPtr() : Service().GetVideoPtr();
    if (video == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", missingText);
        return missingResult;
    }
    return call(*video);
}

// Held-lock call: the lock is held from after the entry line until the operation returns.
template <class Body>
int32_t HeldLockCall(const Site& site, Body&& body) {
    Trace trace(site);
    MediaLocker hold(Lock());
    return body();
}

// Forwarder: no trace, lock or flag test; the service's result unchanged.
template <class Call>
auto Forward(Call&& call) {
    return call(Service());
}

// The switch-call flag test: "g_bInitial false " and false when not initialised.
inline bool SwitchReady(const Site& site) {
    MediaLocker hold(Lock());
    if (Usable()) return true;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "g_bInitial false ");
    return false;
}

// 0 for a zero service result, else failText and 1.
inline int32_t Answer(const Site& site, int32_t result, const char* failText) {
    if (result == 0) return MEDIA_OK;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", failText);
    return MEDIA_FAIL;
}

// Switch call on the main video adapter: the value is logged with infoFormat and handed on; its result unused.
template <class Value, class Call>
int32_t SwitchCall(const Site& site, const char* infoFormat, Value value, Call&& call) {
    if (!SwitchReady(site)) return MEDIA_NOT_INIT;
    CVideo* video = Service().GetVideoPtr();
    if (video == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pVideo NULL ");
        return MEDIA_FAIL;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, infoFormat, value);
    call(*video, value);
    return MEDIA_OK;
}

// Engine-result call on the audio adapter: a non-zero result writes failFormat (with the result) and gives 1; zero
// writes successText and gives 0.
template <class Call>
int32_t EngineResultCall(const Site& site, const char* failFormat, const char* successText, Call&& call) {
    {
        MediaLocker hold(Lock());
        if (!Usable()) return MEDIA_NOT_INIT;
    }
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is NULL");
        return MEDIA_FAIL;
    }
    int32_t rc = call(*audio);
    if (rc != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, failFormat, rc);
        return MEDIA_FAIL;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "%s", successText);
    return MEDIA_OK;
}

} // namespace mediaframe
