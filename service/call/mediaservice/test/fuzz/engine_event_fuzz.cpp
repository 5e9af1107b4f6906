// Hands arbitrary engine events back for translation, as a caller hands the raw notifications it received: the
// first byte picks the engine (audio, data, video) and whether the handle names a session, the next four the event
// id, the rest is the engine's buffer with its exact length.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "kelto_call_mediaservice.h"

namespace {

void* const kAudio = reinterpret_cast<void*>(0xA1);
void* const kVideo = reinterpret_cast<void*>(0xB1);
void* const kData = reinterpret_cast<void*>(0xD1);

// Swallows every notification; reads what the pointer words of the lists and copies point to.
void Notify(void*, _CallBackParams* params) {
    volatile uint8_t sink = 0;
    if (params->notifyType == 112 && params->auWord[2] != 0) {
        const uint8_t* copy = reinterpret_cast<const uint8_t*>(params->auWord[2]);
        for (uintptr_t i = 0; i < params->auWord[3]; ++i) sink = sink + copy[i];
    }
}

// One session holding the three handles, made once.
bool Setup() {
    MEDIA_SetNotifyCallback(Notify, nullptr);
    CMediaService* service = GetMediaServiceGlobal()->m_pMediaService;
    uint32_t id = 0;
    if (service == nullptr || service->CreateSession(1, 3, 0, &id) != 0) return false;
    CMediaSession* session = service->GetSessionById(id);
    session->SetAudioHandle(kAudio);
    session->SetVideoHandle(kVideo);
    session->SetDataHandle(kData);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    if (!ready || size < 5) return 0;
    const uint8_t pick = data[0];
    uint32_t event = 0;
    memcpy(&event, data + 1, 4);
    // Ids past the engines' ranges are folded in most of the time, so the handlers are reached.
    if (pick & 0x80) event %= 80;
    // An exact-size copy, so that a read past the length is caught.
    std::vector<uint8_t> buf(data + 5, data + size);
    void* param = (pick & 0x40) != 0 ? nullptr : buf.data();
    const uint32_t len = static_cast<uint32_t>(buf.size());
    const bool known = (pick & 0x20) == 0;
    switch (pick % 3) {
    case 0:
        MEDIA_DoAudioCallBack(known ? kAudio : nullptr, event, param, len);
        break;
    case 1:
        MEDIA_DoSecondVideoCallBack(known ? kData : nullptr, event, param, len);
        break;
    default:
        MEDIA_DoVideoCallBack(known ? kVideo : nullptr, event, param, len);
        break;
    }
    return 0;
}
