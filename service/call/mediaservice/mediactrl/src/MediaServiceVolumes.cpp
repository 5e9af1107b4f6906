// Device volumes, DTMF digits and audio file playback of the service object.
#include "MediaAudio.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"

namespace {

// Which word of the common volume block a setter keeps.
constexpr size_t kMicrophone = 0;
constexpr size_t kSpeaker = 1;

} // namespace

int32_t CMediaService::GetSpeakerVolume(CMediaParserVolume* req) {
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pMediaVolume is null");
        return -1;
    }
    // Without an audio engine the call fails and the record stays as it came in. With one, the
    // engine is given the address of uiValue, so the level comes back in the caller's own record.
    if (m_pAudio == nullptr) return -1;
    return m_pAudio->GetSpeakerVolume(req->uiDeviceIndex, &req->uiValue);
}

int32_t CMediaService::GetMicroPhoneVolume(CMediaParserVolume* req) {
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pMediaVolume is null");
        return -1;
    }
    if (m_pAudio == nullptr) return -1;
    // A zero uiKind reads the input level, any other value the microphone volume. Both answers
    // land in the same uiValue field, so the caller has to remember which one it asked for.
    if (req->uiKind == 0) return m_pAudio->GetMicroInputLevel(req->uiDeviceIndex, &req->uiValue);
    return m_pAudio->GetMicroPhoneVolume(req->uiDeviceIndex, &req->uiValue);
}

// Shared body of both setters: the flag picks the engine call and the matching word of the common
// block. The return value speaks for the engine call alone, so -1 can come back although the level
// was stored.
int32_t CMediaService::StoreVolume(const CMediaParserVolume* req, bool speaker) {
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pMediaVolume is null");
        return -1;
    }
    int32_t ret = -1;
    if (m_pAudio != nullptr) {
        ret = speaker ? m_pAudio->SetSpeakerVolume(req->uiDeviceIndex, req->uiValue)
                      : m_pAudio->SetMicroPhoneVolume(req->uiDeviceIndex, req->uiValue);
    }
    // Kept for the next session whatever the engine answered.
    CMediaAudioParams* common = GetAudioParamsPtr();
    if (common != nullptr) {
        // The stored word keeps just the low 16 bits of uiValue, while the engine call above is
        // given the value as it came.
        common->stVolume.ausLevel[speaker ? kSpeaker : kMicrophone] = static_cast<uint16_t>(req->uiValue);
    }
    return ret;
}

int32_t CMediaService::SetSpeakerVolume(CMediaParserVolume* req) { return StoreVolume(req, true); }

int32_t CMediaService::SetMicroPhoneVolume(CMediaParserVolume* req) { return StoreVolume(req, false); }

int32_t CMediaService::ReDial(CReDial* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "NULL == pReDial !");
        return -1;
    }
    CMediaSession* session = GetSessionById(req->uiSessionId);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "---ReDial, no ssn!");
        // A missing session is also reported inside the record, beside the -1 return.
        req->uiResult = 6;
        return -1;
    }
    // The digit is sent on the session's audio handle, so the session's audio must have been
    // opened before.
    void* handle = session->GetAudioHandle();
    if (handle == nullptr || m_pAudio == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "err: handle : %p, m_pAudio : %p", handle, static_cast<void*>(m_pAudio));
        return -1;
    }
    return m_pAudio->ReDial(handle, req->uiDtmfKey, req->uiDtmfMode);
}

int32_t CMediaService::StartPlayFile(CStartPlayFile* req) { return PlayFile(req, true); }

int32_t CMediaService::StopPlayFile(CStopPlayFile* req) { return PlayFile(req, false); }

// Start and stop pass the same request type, and the engine works on the params inside the
// caller's request, not on a copy made here.
int32_t CMediaService::PlayFile(CStartPlayFile* req, bool start) {
    MEDIA_TRACE();
    if (req == nullptr || m_pAudio == nullptr) return -1;
    const int32_t ret = start ? m_pAudio->StartPlayFile(&req->params) : m_pAudio->StopPlayFile(&req->params);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s", start ? "StartPlayFile fail" : "StopPlayFile fail");
    return ret;
}
