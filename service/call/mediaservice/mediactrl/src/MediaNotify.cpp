// Engine events to the caller: the engines call the service's entry points on their own threads; each event is
// wrapped once and handed raw to the caller's notify function on that same thread.
#include "MediaNotify.h"

#include <string.h>

#include "MediaFrame.h"
#include "MediaMsg.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"

std::atomic<PFN_MEDIA_NOTIFY_CALLBACK> g_pfnMEDIACallback{nullptr};
std::atomic<void*> g_pvKELTOInstance{nullptr};
std::atomic<PFN_MEDIA_NOTIFY_CALLBACK> g_pfnMEDIACallbackEx{nullptr};
std::atomic<void*> g_pvKELTOInstanceEx{nullptr};
std::atomic<PFN_MEDIA_SERVICE_NOTIFY> g_pfnMEDIAServiceCallback{nullptr};

namespace {

constexpr uint32_t kMediaAudio = 1;
constexpr uint32_t kMediaVideo = 2;
constexpr uint32_t kMediaData = 3;
constexpr uint32_t kEventPlayFileEnd = 0;
constexpr uint32_t kEventEngineNotify = 20;

// The user pointer is stored before the function, so that an event that sees the new function sees its pointer.
void StorePair(std::atomic<PFN_MEDIA_NOTIFY_CALLBACK>& fn, std::atomic<void*>& user, PFN_MEDIA_NOTIFY_CALLBACK pfn,
               void* pvUser) {
    user.store(pvUser);
    fn.store(pfn);
}

void CallPair(const std::atomic<PFN_MEDIA_NOTIFY_CALLBACK>& fn, const std::atomic<void*>& user,
              _CallBackParams* params) {
    PFN_MEDIA_NOTIFY_CALLBACK pfn = fn.load();
    if (pfn != nullptr) pfn(user.load(), params);
}

int32_t EngineEvent(uint32_t mediaType, void* hHandle, uint32_t ulEvent, void* pUserData, void* pvParam,
                    uint32_t ulLen) {
    if (pUserData == nullptr) return 1;
    if (ulEvent == kEventEngineNotify && mediaType != kMediaData) {
        // The engine finishes its own notification on the media thread; a failed post is logged by the sender.
        const bool audio = mediaType == kMediaAudio;
        CMediaMsg::MediaMsgAsynSend(audio ? MEDIA_MSG_AUDIO_DO_VIMO_NTF : MEDIA_MSG_VIDEO_DO_VIMO_NTF, 0, 0,
                                    kEventEngineNotify, 0, pvParam, ulLen, MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_SERVICE,
                                    MEDIA_MSG_QUEUE, audio ? MEDIA_MSG_MODULE_AUDIO : MEDIA_MSG_MODULE_VIDEO,
                                    MEDIA_MSG_PRIORITY_POST);
        return 0;
    }
    tagMediaserviceNtfStruct ntf{mediaType, hHandle, ulEvent, pUserData, pvParam, ulLen};
    PFN_MEDIA_SERVICE_NOTIFY pfn = g_pfnMEDIAServiceCallback.load();
    if (pfn != nullptr) pfn(&ntf);
    return 0;
}

} // namespace

void Media_setNotifyCallback(PFN_MEDIA_NOTIFY_CALLBACK pfn, uint32_t flag, void* pvUser) {
    if (flag == 0) {
        StorePair(g_pfnMEDIACallback, g_pvKELTOInstance, pfn, pvUser);
    } else {
        StorePair(g_pfnMEDIACallbackEx, g_pvKELTOInstanceEx, pfn, pvUser);
    }
}

void Media_CallPlainNotify(_CallBackParams* pstParams) { CallPair(g_pfnMEDIACallback, g_pvKELTOInstance, pstParams); }

void Media_NotifyCallback(tagMediaserviceNtfStruct* pstNtf) {
    if (pstNtf == nullptr) return;
    _CallBackParams params;
    memset(&params, 0, sizeof(params));
    params.auWord[0] = reinterpret_cast<uintptr_t>(pstNtf->hHandle);
    params.auWord[1] = pstNtf->ulEvent;
    params.auWord[2] = reinterpret_cast<uintptr_t>(pstNtf->pUserData);
    params.auWord[3] = reinterpret_cast<uintptr_t>(pstNtf->pvParam);
    params.auWord[4] = pstNtf->ulLen;
    switch (pstNtf->ulMediaType) {
    case kMediaData:
    case kMediaVideo:
        params.notifyType = pstNtf->ulMediaType == kMediaData ? MEDIA_NTF_RAW_DATA : MEDIA_NTF_RAW_VIDEO;
        Media_CallPlainNotify(&params);
        return;
    case kMediaAudio:
        params.notifyType = MEDIA_NTF_RAW_AUDIO;
        // The end of a file played with media callbacks goes to the Ex function alone. The handle is read only
        // when the buffer holds one.
        if (pstNtf->ulEvent == kEventPlayFileEnd && g_pfnMEDIACallbackEx.load() != nullptr) {
            MEDIA_LOG(MEDIA_LOG_INFO, "g_pfnMEDIACallbackEx not null !");
            int32_t handle = 0;
            if (pstNtf->pvParam != nullptr && pstNtf->ulLen >= sizeof(handle)) {
                memcpy(&handle, pstNtf->pvParam, sizeof(handle));
                if (MEDIA_IsOpenMediaPlayFileCallBack(handle) == 1) {
                    CallPair(g_pfnMEDIACallbackEx, g_pvKELTOInstanceEx, &params);
                    return;
                }
            }
        }
        Media_CallPlainNotify(&params);
        return;
    default:
        MEDIA_LOG(MEDIA_LOG_ERR, "unknown media type(%u)", pstNtf->ulMediaType);
        return;
    }
}

void CMediaService::SetNotifyCallback(PFN_MEDIA_SERVICE_NOTIFY pfn) { g_pfnMEDIAServiceCallback.store(pfn); }

int32_t CMediaService::OnAudioCallBack(void* hHandle, uint32_t ulEvent, void* pUserData, void* pvParam,
                                       uint32_t ulLen) {
    return EngineEvent(kMediaAudio, hHandle, ulEvent, pUserData, pvParam, ulLen);
}

int32_t CMediaService::OnVideoCallBack(void* hHandle, uint32_t ulEvent, void* pUserData, void* pvParam,
                                       uint32_t ulLen) {
    return EngineEvent(kMediaVideo, hHandle, ulEvent, pUserData, pvParam, ulLen);
}

int32_t CMediaService::OnDataCallBack(void* hHandle, uint32_t ulEvent, void* pUserData, void* pvParam,
                                      uint32_t ulLen) {
    return EngineEvent(kMediaData, hHandle, ulEvent, pUserData, pvParam, ulLen);
}

extern "C" int32_t MEDIA_SetNotifyCallback(PFN_MEDIA_NOTIFY_CALLBACK pfnCallback, void* pvUser) {
    MediaLocker hold(mediaframe::Lock());
    Media_setNotifyCallback(pfnCallback, 0, pvUser);
    CMediaService::SetNotifyCallback(Media_NotifyCallback);
    return 0;
}

extern "C" int32_t MEDIA_SetNotifyCallbackEx(PFN_MEDIA_NOTIFY_CALLBACK pfnCallback, void* pvUser) {
    MediaLocker hold(mediaframe::Lock());
    Media_setNotifyCallback(pfnCallback, 1, pvUser);
    CMediaService::SetNotifyCallback(Media_NotifyCallback);
    return 0;
}

extern "C" int32_t MEDIA_IsOpenMediaPlayFileCallBack(int32_t iHandle) {
    return GetMediaPlayFileList().IsOpenMedia(iHandle) ? 1 : 0;
}

extern "C" void MEDIA_RDCSetT140CallBack(void) {}
