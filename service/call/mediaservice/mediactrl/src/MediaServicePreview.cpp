// Local previews of the service object: an audio preview is a session of its own looped back to this host, a
// video preview a session of media type 16 drawing the camera locally.
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"

namespace {

constexpr uint32_t kAudioBoth = 0x30003;
constexpr uint32_t kVideoPreviewSwitch = 3;

} // namespace

template <class Params>
CMediaSession* CMediaService::NewPreviewSession(uint32_t& id, Params* (CMediaSession::*paramsOf)(), const char* what,
                                               Params*& params) {
    CMediaSession* fresh = nullptr;
    id = CreatSession(&fresh);
    CMediaSession* session = GetSessionById(id);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s, pSession is null!", what);
        return nullptr;
    }
    params = (session->*paramsOf)();
    if (params == nullptr) {
        DeleteSession(id);
        MEDIA_LOG(MEDIA_LOG_ERR, "pSessionParams is null");
        return nullptr;
    }
    return session;
}

int32_t CMediaService::StartAudioPreview(CStartAudioPreview* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pStartAudioPreview is null");
        return -1;
    }
    CMediaAudioParams* common = GetAudioParamsPtr();
    uint32_t id = 0;
    CMediaAudioParams* params = nullptr;
    CMediaSession* session =
        NewPreviewSession(id, &CMediaSession::GetAudioParamsPtr, "StartAudioPreview", params);
    req->uiSessionId = id;
    if (session == nullptr || common == nullptr) return -1;
    *params = *common;
    params->stDevice.ulCaptureIndex = static_cast<uint16_t>(req->sCaptureIndex);
    params->stDevice.ulPlaybackIndex = static_cast<uint16_t>(req->sPlaybackIndex);
    params->stDevice.stOptions.iOptionAnc = req->stOptions.iOptionAnc;
    params->stDevice.stOptions.iOptionAec = req->stOptions.iOptionAec;
    if (req->stOptions.iOptionAnc != 0 || req->stOptions.iOptionAec != 0) {
        params->stDevice.ulOptionWord = params->stDevice.stOptions.GetOption();
    }
    for (CMediaAudioCodec* codec : {&params->stEncoder, &params->stDecoder}) {
        codec->strName = req->stCodec.strName;
        codec->ulPayloadType = req->stCodec.ulPayloadType;
    }
    // The audio loops back to this host at the first configured port.
    CMediaTransAddr& local = params->stTrans.stLocal;
    local.strAddr = "127.0.0.1";
    local.uiAddrType = MEDIA_ADDR_IPV4;
    local.usRtpPort = m_pConfig != nullptr ? m_pConfig->audioPorts.usStartPort : 0;
    local.usRtcpPort = static_cast<uint16_t>(local.usRtpPort + 1);
    params->stTrans.stRemote = local;
    session->SetAudioTransOption(2);
    int32_t ret = session->OpenAudio(kAudioBoth);
    if (ret != 0) {
        DeleteSession(id);
        req->uiSessionId = 0;
        MEDIA_LOG(MEDIA_LOG_ERR, "StartAudioPreview, Open fail, errorcode=%d", static_cast<int>(ret));
        return ret;
    }
    ret = session->StartAudio(kAudioBoth);
    if (ret != 0) {
        session->CloseAudio(kAudioBoth);
        DeleteSession(id);
        req->uiSessionId = 0;
        return ret;
    }
    return 0;
}

int32_t CMediaService::StopAudioPreview(CStopAudioPreview* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pStopAudioPreview is null");
        return -1;
    }
    if (req->uiSessionId == 0) return 0;
    CMediaSession* session = GetSessionById(req->uiSessionId);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSession is not exist!");
        return 6;
    }
    session->StopAudio(kAudioBoth);
    session->CloseAudio(kAudioBoth);
    DeleteSession(req->uiSessionId);
    return 0;
}

int32_t CMediaService::StartVideoPreview(CStartVideoPreview* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pStartVideoPreview is null");
        return -1;
    }
    CMediaVideoParams* common = GetVideoParamsPtr();
    uint32_t id = 0;
    CMediaVideoParams* params = nullptr;
    CMediaSession* session =
        NewPreviewSession(id, &CMediaSession::GetVideoParamsPtr, "StartVideoPreview", params);
    req->uiSessionId = id;
    if (session == nullptr || common == nullptr) return -1;
    *params = *common;
    req->SetParams(&params);
    params->stTrans.stRemote = params->stTrans.stLocal;
    session->SetPreviewType(2);
    // A failed open or start leaves the session, whose id the caller holds, to MEDIA_EndVideoPreview.
    int32_t ret = session->OpenVideo(kVideoPreviewSwitch);
    if (ret == 0) {
        ret = session->StartVideo(kVideoPreviewSwitch);
        session->m_uiMediaType = MEDIA_KIND_VIDEO_PREVIEW;
    }
    MEDIA_LOG(MEDIA_LOG_DEBUG, "StartVideoPreview, iRet:%d", static_cast<int>(ret));
    return ret;
}

int32_t CMediaService::StopVideoPreview(CStopVideoPreview* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pStopVideoPreview is null");
        return -1;
    }
    if (req->uiSessionId == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "StopVideoPreview, Ssd is not availability! Ssd=%u", req->uiSessionId);
        return -1;
    }
    CMediaSession* session = GetSessionById(req->uiSessionId);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSession is not exist!");
        return 6;
    }
    session->StopVideo(kVideoPreviewSwitch);
    const int32_t ret = session->CloseVideo(kVideoPreviewSwitch);
    DeleteSession(req->uiSessionId);
    return ret;
}
