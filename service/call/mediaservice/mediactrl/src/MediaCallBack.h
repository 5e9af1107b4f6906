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

// Stateless; one instance for the process.
class CMediaCallBack {
public:
    // Translates one raw audio event and notifies the plain function. 1 when no service or no plain function
    // exists, else 0.
    int MEDIA_AudioCallBackProc(void* hMMA, uint32_t ulEventId, const void* pvParam, uint32_t ulLen) const;

private:
    void ProcessAudioDeviceChange(uint32_t ulEventId) const;
    void ProcessChr(uint32_t ulSession, const MediaEventBuffer& buf, size_t copyLen) const;
    void ProcessVimoAudioThreadInfo(const MediaEventBuffer& buf) const;
};

CMediaCallBack& GetMediaCallBack();

#endif
