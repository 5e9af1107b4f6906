// Translation of raw engine events (handed back by the caller) into processed notifications.
#ifndef KELTO_MEDIA_CALLBACK_H
#define KELTO_MEDIA_CALLBACK_H

#include <stddef.h>
#include <stdint.h>

#include "kelto_call_mediaservice.h"

// The engine's parameter buffer with its length; every read is checked against the length.
struct MediaEventBuffer {
    const uint8_t* data;
    uint32_t len;

    bool Has(size_t bytes) const { return data != nullptr && len >= bytes; }
    bool HasWords(size_t words) const { return Has(words * 4); }
    uint32_t Word(size_t i) const;
};

// Byte n of the parameter area as the notification tables count it (word k holds bytes 4k to 4k+3): the matching
// byte of the pointer-sized word k.
uint8_t* MediaNtfByte(_CallBackParams& params, size_t byte);

class CMediaSession;

// Stateless; one instance for the process. Media kinds of the shared handlers: 1 audio, 2 video, 4 data.
class CMediaCallBack {
public:
    // Translates one raw audio event and notifies the plain function. 1 when no service or no plain function
    // exists, else 0.
    int MEDIA_AudioCallBackProc(void* hMMA, uint32_t ulEventId, const void* pvParam, uint32_t ulLen) const;
    // The same for a raw video or data (second video) event; the third argument is not used.
    int MEDIA_VideoCallBackProc(void* hMMV, uint32_t ulEventId, const void* pvUnused, const void* pvParam,
                                uint32_t ulLen) const;
    int MEDIA_DataCallBackProc(void* hMMV, uint32_t ulEventId, const void* pvUnused, const void* pvParam,
                               uint32_t ulLen) const;

private:
    int VideoOrDataCallBackProc(bool data, void* hMMV, uint32_t ulEventId, const MediaEventBuffer& buf) const;
    // The shared handlers fill params and answer whether there is something to send.
    bool ProcessErrorInfo(uint32_t kind, uint32_t session, uint8_t direction, _CallBackParams& params) const;
    bool ProcessNetQuality(uint32_t kind, uint32_t session, const MediaEventBuffer& buf,
                           _CallBackParams& params) const;
    bool ProcessNetInfo(uint32_t kind, uint32_t session, const MediaEventBuffer& buf, _CallBackParams& params) const;
    bool ProcessCodecInfo(uint32_t kind, uint32_t session, const MediaEventBuffer& buf,
                          _CallBackParams& params) const;
    void ProcessAudioDeviceChange(uint32_t ulEventId) const;
    void ProcessAudioQOS(uint32_t session, const MediaEventBuffer& buf, _CallBackParams& params) const;
    // Sends a copy of the report, freed once the notify call returns.
    void ProcessChr(uint32_t ulSession, const MediaEventBuffer& buf, size_t copyLen, uint32_t reportKind) const;
    void ProcessVimoAudioThreadInfo(const MediaEventBuffer& buf) const;
    void ProcessVideoOperation(bool data, uint32_t session, uint32_t ulEventId, _CallBackParams& params) const;
    void ProcessVideoState(bool data, uint32_t session, uint32_t ulEventId, _CallBackParams& params) const;
    void ProcessVideoDeviceChange(uint32_t session, const MediaEventBuffer& buf) const;
};

CMediaCallBack& GetMediaCallBack();

// Whether id is one of the quiet ids, which the entry points do not log.
template <size_t N>
bool MediaIsQuietEvent(const uint32_t (&quiet)[N], uint32_t id) {
    for (uint32_t q : quiet) {
        if (q == id) return true;
    }
    return false;
}

// The session of id, or null: noId is logged for id 0 (or no service), notFound for an unknown id (null: silent).
CMediaSession* MediaEventSession(uint32_t session, const char* noId, const char* notFound);

#endif
