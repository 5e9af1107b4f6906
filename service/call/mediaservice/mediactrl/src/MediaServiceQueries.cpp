// The remaining operations of the service object: session forwarders, calls that need a session's main-video
// handle, adapter forwarders, and text and handle queries on a session.
#include <string.h>

#include <algorithm>

#include "MediaAudio.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaVideo.h"

namespace {

// Copies text into buffer of len bytes: at most len - 1 characters and a zero. A length of 0 writes nothing.
void CopyBounded(char* buffer, uint32_t len, const std::string& text) {
    if (len == 0) return;
    const size_t n = std::min<size_t>(text.size(), len - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace

int32_t CMediaService::GetHdEncoderMaxCount(uint32_t id, uint32_t* count) {
    return SessionForward(id, "GetHdEncoderMaxCount failed!",
                          [&](CMediaSession& s) { return s.GetHdEncoderMaxCount(count); });
}

int32_t CMediaService::UpdateSvcUpStream(uint32_t id, const tagMEDIA_S_SVC_RESOLUTION_TABLE* table) {
    return SessionForward(id, "UpdateSvcUpStream failed!", [&](CMediaSession& s) { return s.UpdateSvcUpStream(table); });
}

int32_t CMediaService::UpdateSvcBitRate(uint32_t id, const tagMEDIA_S_SVC_TMMBR_TABLE* table, uint32_t count) {
    return SessionForward(id, "UpdateSvcTmmbr failed!",
                          [&](CMediaSession& s) { return s.UpdateSvcBitRate(table, count); });
}

int32_t CMediaService::SvcDownStreamTmmbrSendReq(uint32_t id, const tagMEDIA_S_SVC_TMMBR_TABLE* table) {
    return SessionForward(id, "SvcDownStreamTmmbrSendReq failed!",
                          [&](CMediaSession& s) { return s.SvcDownStreamTmmbrSendReq(table); });
}

int32_t CMediaService::SetGrellTunnelForDataconf(uint32_t id, uint32_t action) {
    return SessionForward(id, "SetGrellTunnelForDataconf failed!",
                          [&](CMediaSession& s) { return s.SetGrellTunnelForDataconf(action); });
}

int32_t CMediaService::SetEncoderMaxCap(uint32_t id, const tagMEDIA_S_ENCODER_MAX_CAP* cap) {
    MEDIA_TRACE();
    return SessionForward(id, "SetEncoderMaxCap failed!", [&](CMediaSession& s) { return s.SetEncoderMaxCap(cap); });
}

int32_t CMediaService::SetCabacEnableEx(uint32_t id, uint32_t enable, uint32_t second) {
    return SessionForward(id, "SetCabacEnableEx failed!",
                          [&](CMediaSession& s) { return s.SetCabacEncoderEx(second, enable); });
}

// ---- Calls on a session's main-video handle ----

void* CMediaService::MainVideoHandle(uint32_t id, int32_t& refused, int32_t missing) {
    CMediaSession* session = m_pSessionManager != nullptr ? m_pSessionManager->GetSessionById(id) : nullptr;
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSession is null!");
        refused = missing;
        return nullptr;
    }
    void* handle = session->GetVideoHandle();
    if (handle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "handle is null!");
        refused = missing;
    }
    return handle;
}

int32_t CMediaService::SetMainVideoEncResizeMode(uint32_t id, uint32_t mode) {
    MEDIA_TRACE();
    int32_t refused = 0;
    void* handle = MainVideoHandle(id, refused, -1);
    if (handle == nullptr) return refused;
    return m_pVideo != nullptr ? m_pVideo->SetVideoEncResizeMode(handle, mode) : 0;
}

int32_t CMediaService::SvcRenderCall(uint32_t id, const tagMEDIA_S_SVC_WIN_INFO* info, bool needVideo,
                                     const std::function<int32_t(CVideo&, void*)>& call) {
    MEDIA_TRACE();
    if (info == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pstWinInfo is null!");
        return -1;
    }
    int32_t refused = 0;
    void* handle = MainVideoHandle(id, refused, -1);
    if (handle == nullptr) return refused;
    if (m_pVideo == nullptr) {
        if (!needVideo) return 0;
        MEDIA_LOG(MEDIA_LOG_ERR, "m_pVideo is null!");
        return -1;
    }
    // The engine's answer about a window is not the caller's concern.
    call(*m_pVideo, handle);
    return 0;
}

int32_t CMediaService::AddSvcRender(uint32_t id, const tagMEDIA_S_SVC_WIN_INFO* info) {
    return SvcRenderCall(id, info, true, [&](CVideo& v, void* h) { return v.AddSvcRender(h, info); });
}

int32_t CMediaService::SetAllSvcRenders(uint32_t id, const tagMEDIA_S_SVC_WIN_INFO* infos, uint32_t count) {
    return SvcRenderCall(id, infos, true, [&](CVideo& v, void* h) { return v.SetAllSvcRenders(h, infos, count); });
}

int32_t CMediaService::UpdateSvcRender(uint32_t id, const tagMEDIA_S_SVC_WIN_INFO* info) {
    return SvcRenderCall(id, info, false, [&](CVideo& v, void* h) { return v.UpdateSvcRender(h, info); });
}

int32_t CMediaService::RemoveSvcRender(uint32_t id, const tagMEDIA_S_SVC_WIN_INFO* info) {
    return SvcRenderCall(id, info, false, [&](CVideo& v, void* h) { return v.RemoveSvcRender(h, info); });
}

int32_t CMediaService::SetMainVideoLinkedInfo(uint32_t id, const void* info, uint32_t length) {
    MEDIA_TRACE();
    int32_t refused = 0;
    void* handle = MainVideoHandle(id, refused, 1);
    if (handle == nullptr) return refused;
    return m_pVideo != nullptr ? m_pVideo->SetLinkedInfo(handle, info, length) : 0;
}

int32_t CMediaService::SetNeedRemainFrame(uint32_t id, uint32_t first, uint32_t second) {
    MEDIA_TRACE();
    int32_t refused = 0;
    void* handle = MainVideoHandle(id, refused, -1);
    if (handle == nullptr) return refused;
    return m_pVideo != nullptr ? m_pVideo->SetNeedRemainFrame(handle, first, second) : -1;
}

int32_t CMediaService::TakePicture(uint32_t id, uint32_t device, uint32_t width, uint32_t height, const char* path) {
    MEDIA_TRACE();
    void* handle = nullptr;
    if (id != 0) {
        int32_t refused = 0;
        handle = MainVideoHandle(id, refused, -1);
        if (handle == nullptr) return refused;
    }
    return m_pVideo != nullptr ? m_pVideo->TakePicture(handle, device, width, height, path) : 0;
}

// ---- Adapter forwarders ----

int32_t CMediaService::SetSvcRange(uint32_t id, const tagMEDIA_S_SVC_SSRC_INFO* info) {
    MEDIA_TRACE();
    if (info == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pstSsrcInfo is null!");
        return -1;
    }
    // The engine takes the session id in the handle's place.
    if (m_pVideo != nullptr) m_pVideo->SvcSetSsrcRange(reinterpret_cast<void*>(static_cast<uintptr_t>(id)), info);
    return 0;
}

int32_t CMediaService::SetLineBandWidth(uint32_t first, uint32_t second) {
    MEDIA_TRACE();
    if (m_pVideo != nullptr) m_pVideo->SetLineBandWidth(first, second);
    return 0;
}

int32_t CMediaService::SetVideoAppState(uint32_t state) {
    MEDIA_TRACE();
    return m_pVideo != nullptr ? m_pVideo->SetVideoAppState(state) : -1;
}

int32_t CMediaService::SetVideoCabacEnable(uint32_t on) {
    MEDIA_TRACE();
    return m_pVideo != nullptr ? m_pVideo->SetCabacEnable(on) : -1;
}

// ---- Queries ----

const CMediaAudioParams* CMediaService::QueriedAudio(uint32_t id, bool buffersGiven) {
    if (!buffersGiven) {
        MEDIA_LOG(MEDIA_LOG_ERR, "The param is NULL\n");
        return nullptr;
    }
    if (m_pSessionManager == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "The m_pSessionManager is not founded\n");
        return nullptr;
    }
    CMediaSession* session = m_pSessionManager->GetSessionById(id);
    const CMediaAudioParams* params = session != nullptr ? session->GetAudioParamsPtr() : nullptr;
    if (params == nullptr) MEDIA_LOG(MEDIA_LOG_ERR, "The Session is not founded\n");
    return params;
}

int32_t CMediaService::GetAudioCodec(uint32_t id, uint32_t len, char* buffer) {
    const CMediaAudioParams* params = QueriedAudio(id, buffer != nullptr);
    if (params == nullptr) return -1;
    CopyBounded(buffer, len, params->stEncoder.strName);
    return 0;
}

int32_t CMediaService::GetCurIPAddr(uint32_t id, uint32_t len, char* local, char* remote) {
    const CMediaAudioParams* params = QueriedAudio(id, local != nullptr && remote != nullptr);
    if (params == nullptr) return -1;
    CopyBounded(local, len, params->stTrans.stLocal.strAddr);
    CopyBounded(remote, len, params->stTrans.stRemote.strAddr);
    return 0;
}

int32_t CMediaService::HandleBySessionId(uint32_t id, void** out, int kind) {
    static const char* const kFound[] = {"Audio Handle is %p", "Video Handle is %p", "Data Handle is %p"};
    static const char* const kMissing[] = {"handleAudio is null!", "handleVideo is null!", "handleData is null!"};
    CMediaSession* session = m_pSessionManager != nullptr ? m_pSessionManager->GetSessionById(id) : nullptr;
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSession is null!");
        return -1;
    }
    void* handle = kind == 0 ? session->GetAudioHandle() : kind == 1 ? session->GetVideoHandle()
                                                                     : session->GetDataHandle();
    if (handle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", kMissing[kind]);
        return -1;
    }
    if (out != nullptr) *out = handle;
    MEDIA_LOG(MEDIA_LOG_INFO, kFound[kind], handle);
    return 0;
}

int32_t CMediaService::GetAudioHandleBySessionID(uint32_t id, void** out) { return HandleBySessionId(id, out, 0); }

int32_t CMediaService::GetVideoHandleBySessionID(uint32_t id, void** out) { return HandleBySessionId(id, out, 1); }

int32_t CMediaService::GetDataHandleBySessionID(uint32_t id, void** out) { return HandleBySessionId(id, out, 2); }

int32_t CMediaService::ResetVideoParamByData(uint32_t id) {
    MEDIA_TRACE();
    int32_t refused = 0;
    void* handle = MainVideoHandle(id, refused, -1);
    if (handle == nullptr) return refused;
    CMediaSession* session = m_pSessionManager->GetSessionById(id);
    if (m_pVideo != nullptr && session->GetVideoParamsPtr() != nullptr) {
        m_pVideo->ModifyCodec(handle, &session->GetVideoParamsPtr()->stEncoder, 1);
    }
    return 0;
}

int32_t CMediaService::SetVideoClarityFluencyPolicy(uint32_t mediaType, uint32_t policy) {
    MEDIA_TRACE();
    CMediaVideoParams* params = nullptr;
    if (mediaType == MEDIA_TYPE_VIDEO) {
        params = GetVideoParamsPtr();
    } else if (mediaType == MEDIA_TYPE_SECOND_VIDEO) {
        params = GetDataParamsPtr();
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "mediaType not support, mediaType: %d", static_cast<int>(mediaType));
        return -1;
    }
    if (params != nullptr) params->stEncoder.uiClarityFluencyPolicy = policy;
    return 0;
}

int32_t CMediaService::GetVideoIndex(uint32_t id, uint32_t* index) {
    const CMediaVideoParams* params = nullptr;
    if (id == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "get video index from service");
        params = GetVideoParamsPtr();
    } else {
        MEDIA_LOG(MEDIA_LOG_INFO, "get video index from session");
        CMediaSession* session = GetSessionById(id);
        params = session != nullptr ? session->GetVideoParamsPtr() : nullptr;
    }
    if (params == nullptr || index == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pVideoParams is null");
        return -1;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "get device index id:%u", params->stDevice.uiCaptureId);
    *index = params->stDevice.uiCaptureId;
    return 0;
}
