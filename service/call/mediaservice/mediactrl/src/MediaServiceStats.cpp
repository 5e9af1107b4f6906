// Small operations of the service object: tunnel socket types for the engines, the audio device status, module
// controls of the video and data streams, the data stream's remote window, error-concealment packets, the audio
// route, the conference downlink mute, and a session's audio, video and multi-stream statistics.
#include <string.h>

#include <algorithm>
#include <functional>

#include "MediaAudio.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaVideo.h"

namespace {

// A text into a caller's field of size bytes, cut to fit with its zero.
void PutField(char* field, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

int32_t CMediaService::SessionForward(uint32_t id, const char* failText,
                                      const std::function<int32_t(CMediaSession&)>& call) {
    CMediaSession* session = GetSessionById(id);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ssD invalid!");
        return -1;
    }
    const int32_t ret = call(*session);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s", failText);
    return ret;
}

int32_t CMediaService::ResetOutputDevice(uint32_t id) {
    return SessionForward(id, "ResetOutputDevice failed!", [](CMediaSession& s) { return s.ResetOutputDevice(); });
}

int32_t CMediaService::SetTmmbr(uint32_t id, uint32_t mediaType, uint32_t value) {
    return SessionForward(id, "SetTmmbr failed!", [&](CMediaSession& s) { return s.SetTmmbr(mediaType, value); });
}

int32_t CMediaService::GetVideoTmmbrBuffer(uint32_t id, uint32_t* out) {
    return SessionForward(id, "GetVideoTmmbrBuffer failed!",
                          [&](CMediaSession& s) { return s.GetVideoTmmbrBuffer(out); });
}

int32_t CMediaService::SetReqIdrUpdateDataWin(uint32_t value) {
    MEDIA_TRACE();
    return m_pVideo != nullptr ? m_pVideo->SetReqIdrUpdateDataWin(value) : 0;
}

int32_t CMediaService::SetSendEmptyAudioPktEnable(uint32_t on) {
    MEDIA_TRACE();
    if (m_pAudio == nullptr) return -1;
    const int32_t ret = m_pAudio->SetSendEmptyAudioPktEnable(on);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "m_pAudio->SetSendEmptyAudioPktEnable failed, ret:%d", static_cast<int>(ret));
    return ret;
}

int32_t CMediaService::SetAudioEnableChipEncrypt(uint32_t on) {
    MEDIA_TRACE();
    if (m_pAudio == nullptr) return -1;
    const int32_t ret = m_pAudio->SetAudioEnableChipEncrypt(on);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "m_pAudio->SetAudioEnableChipEncrypt failed, ret:%d", static_cast<int>(ret));
    return ret;
}

uint32_t FirewallModeConvert2MediaSockType(uint32_t mode) { return mode == 1 ? 2 : mode == 2 ? 3 : 0; }

int32_t CMediaService::SetTunnelSockTypes(uint32_t audioType, uint32_t videoType) {
    // Both adapters are told; a missing adapter fails like a refusing one.
    const int32_t audio = m_pAudio != nullptr ? m_pAudio->SetKavunOrGrellTunnel(audioType) : -1;
    const int32_t video = m_pVideo != nullptr ? m_pVideo->SetKavunOrGrellTunnel(videoType) : -1;
    return audio == 0 && video == 0 ? 0 : -1;
}

int32_t CMediaService::SetKAVUNTunnel(const CSetKAVUNTunnel* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSetSVN is null!");
        return -1;
    }
    return SetTunnelSockTypes(req->uiAudio != 0 ? 1 : 0, req->uiVideo != 0 ? 1 : 0);
}

int32_t CMediaService::SetGrellTunnel(const CSetGrellTunnel* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSetStg is null!");
        return -1;
    }
    return SetTunnelSockTypes(FirewallModeConvert2MediaSockType(req->uiAudio),
                              FirewallModeConvert2MediaSockType(req->uiVideo));
}

int32_t CMediaService::GetDeviceStatus(CGetDeviceStatus* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pGetDeviceStatus is null!");
        return -1;
    }
    if (m_pAudio == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "m_pAudio is null!\n");
        return -1;
    }
    uint32_t status = 0;
    const int32_t ret = m_pAudio->GetDeviceStautus(&status);
    req->uiStatus = status;
    return ret;
}

int32_t CMediaService::StreamControl(bool data, const CVideoControl* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", data ? "pDataControl is null!" : "pVideoControl is null!");
        return -1;
    }
    CVideo* adapter = data ? m_pData : m_pVideo;
    if (adapter == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", data ? "m_pData is null!\n" : "m_pVideo is null!\n");
        return -1;
    }
    CMediaSession* session = GetSessionById(req->uiSessionId);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSsn is null");
        return -1;
    }
    void* handle = data ? session->GetDataHandle() : session->GetVideoHandle();
    if (handle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "handle is null");
        return -1;
    }
    const int32_t ret = adapter->VideoControl(handle, req->uiOption, req->uiModule, req->uiSync);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "VideoControl failed");
    return ret;
}

int32_t CMediaService::VideoControl(const CVideoControl* req) { return StreamControl(false, req); }

int32_t CMediaService::DataControl(const CVideoControl* req) { return StreamControl(true, req); }

int32_t CMediaService::DataOperate(CGetDataOperation* req) {
    MEDIA_TRACE();
    if (req == nullptr) return -1;
    if (req->uiSessionId == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "The Ssn id is not correct");
        req->uiWord = 7;
        return -1;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "MediaDataOperate, ssn operation");
    CMediaSession* session = GetSessionById(req->uiSessionId);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "The Ssn is not found");
        req->uiWord = 6;
        return -1;
    }
    if (req->uiSwitch != 1) return 0;
    CMediaVideoParams* params = session->GetDataParamsPtr();
    if (params == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pDataParams is null!");
        return -1;
    }
    // Only the stored window is forgotten; the engine keeps drawing until the channel is reopened.
    if (params->stRemoteRender.hRender != nullptr) {
        MEDIA_LOG(MEDIA_LOG_INFO, "reset data remote render from %p to NULL", params->stRemoteRender.hRender);
        params->stRemoteRender.hRender = nullptr;
    }
    return 0;
}

int32_t CMediaService::SetEnableSendECPkt(uint32_t on) {
    MEDIA_TRACE();
    if (m_pAudio == nullptr || m_pVideo == nullptr) return -1;
    m_pAudio->SetAudioSendECPkt(on);
    return m_pVideo->SetVideoSendECPkt(on);
}

int32_t CMediaService::SetAudioRoute(const CSetAudioRoute* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSetAudioRoute is null!");
        return -1;
    }
    if (m_pAudio == nullptr) return -1;
    return m_pAudio->SetRoute(static_cast<int32_t>(req->uiRoute));
}

int32_t CMediaService::SetConfMute(uint32_t id, uint32_t mute) {
    MEDIA_TRACE();
    if (m_pAudio == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "m_pAudio is null!");
        return -1;
    }
    CMediaSession* session = GetSessionById(id);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSsn is null");
        return -1;
    }
    if (session->GetAudioHandle() == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "handle is null");
        return -1;
    }
    return m_pAudio->SetConfDownMute(session->GetAudioHandle(), mute);
}

int32_t CMediaService::GetSessStatistic(CSessStatistic* req) {
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSessStatis is null!");
        return -1;
    }
    if (m_pSessionManager == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "m_pSessionManager is null!");
        return -1;
    }
    CMediaSession* session = m_pSessionManager->GetSessionById(req->uiSessionId);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSsn is null!");
        return -1;
    }
    const CMediaAudioParams* params = session->GetAudioParamsPtr();
    if (params == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pAudioParams is null!");
        return -1;
    }
    // The real-time blocks: bit rate, loss, second loss, lost packets, delay, jitter, MOS; send then receive.
    const uint32_t* rt = params->stRTInfo.aulFigures;
    const uint32_t* send = rt;
    const uint32_t* recv = rt + 7;
    const uint32_t figures[15] = {send[4], send[1], send[2], send[5], send[3], recv[4], recv[1], recv[2],
                                  recv[5], recv[3], send[6], 0,       send[0], recv[0], 0};
    memcpy(req->auiFigures, figures, sizeof(figures));
    req->strText1 = params->stEncoder.strName;
    req->strText2 = params->stDecoder.strName;
    req->uiWord = params->stTrans.ulSrtp;
    req->strText3 = params->stTrans.stRemote.strAddr;
    memcpy(req->auiTail, rt + 14, sizeof(req->auiTail));
    return 0;
}

int32_t CMediaService::GetSessVideoStatistic(uint32_t dataFlag, CSessVideoStatistic* req) {
    if (req == nullptr) return -1;
    if (req->uiSessionId == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "GetVideoStatistic fail, m_uiSsD is invalid!");
        return -1;
    }
    CMediaSession* session = GetSessionById(req->uiSessionId);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSsn is NULL!");
        return -1;
    }
    const CMediaVideoParams* params = dataFlag == 1 ? session->GetDataParamsPtr() : session->GetVideoParamsPtr();
    if (params == nullptr) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "GetStatisticInfo, get none params! bIsData = [%u]", dataFlag);
        return 0;
    }
    const CMediaVideoRTInfo& rt = params->stRtInfo;
    req->astrTexts1[0] = params->stEncoder.strCodecName;
    req->astrTexts1[1] = params->stDecoder.strCodecName;
    req->astrTexts1[2] = rt.stSend.acFramesize;
    req->astrTexts1[3] = rt.stRecv.acFramesize;
    const uint32_t rates[4] = {rt.stSend.uiFramerate, rt.stRecv.uiFramerate, rt.stSend.uiBitrate,
                               rt.stRecv.uiBitrate};
    memcpy(req->auiFigures1, rates, sizeof(rates));
    req->astrTexts2[0] = rt.stSend.acProfile;
    req->astrTexts2[1] = rt.stRecv.acProfile;
    const uint32_t sendFigures[3] = {rt.stSend.uiLost, rt.stSend.uiDelay, rt.stSend.uiJitter};
    memcpy(req->auiFigures2, sendFigures, sizeof(sendFigures));
    req->ullValue = rt.ullValue;
    const uint32_t recvFigures[3] = {rt.stRecv.uiLost, rt.stRecv.uiDelay, rt.stRecv.uiJitter};
    memcpy(req->auiFigures3, recvFigures, sizeof(recvFigures));
    memcpy(req->aucRaw, rt.auiFurther, sizeof(req->aucRaw));
    req->uiFigure = params->stTrans.bSrtp;
    req->strText = params->stTrans.stRemote.strAddr;
    return 0;
}

int32_t CMediaService::GetSessSvcVideoStatistic(uint32_t id, _SessVideoStatistic* out) {
    if (out == nullptr) return -1;
    if (id == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "GetVideoStatistic fail, m_uiSsD is invalid!");
        return -1;
    }
    CMediaSession* session = GetSessionById(id);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSsn is NULL!");
        return -1;
    }
    const CMediaVideoParams* params = session->GetVideoParamsPtr();
    if (params == nullptr) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "GetStatisticInfo, get none params!");
        return 0;
    }
    for (size_t i = 0; i < MEDIA_SVC_STAT_LAYERS; ++i) {
        const CMediaVideoSvcRTInfo& layer = params->astSvcRtInfo[i];
        _VideoStreamStatistic& entry = out->astSvc[i];
        PutField(entry.acEncCodec, sizeof(entry.acEncCodec), params->stEncoder.strCodecName);
        PutField(entry.acDecCodec, sizeof(entry.acDecCodec), params->stDecoder.strCodecName);
        PutField(entry.acEncFramesize, sizeof(entry.acEncFramesize), layer.stSend.acFramesize);
        PutField(entry.acDecFramesize, sizeof(entry.acDecFramesize), layer.stRecv.acFramesize);
        entry.uiEncFramerate = layer.stSend.uiFramerate;
        entry.uiDecFramerate = layer.stRecv.uiFramerate;
        entry.uiEncBitrate = layer.stSend.uiBitrate;
        entry.uiDecBitrate = layer.stRecv.uiBitrate;
        PutField(entry.acEncProfile, sizeof(entry.acEncProfile), layer.stSend.acProfile);
        PutField(entry.acDecProfile, sizeof(entry.acDecProfile), layer.stRecv.acProfile);
        entry.uiEncLost = layer.stSend.uiLost;
        entry.uiEncDelay = layer.stSend.uiDelay;
        entry.uiEncJitter = layer.stSend.uiJitter;
        entry.uiDecLost = layer.stRecv.uiLost;
        entry.uiDecDelay = layer.stRecv.uiDelay;
        entry.uiDecJitter = layer.stRecv.uiJitter;
        entry.uiSrtp = params->stTrans.bSrtp;
        entry.auiLayer[0] = layer.stRecv.uiLayer;
        entry.auiLayer[1] = layer.stSend.uiHeight;
        entry.auiLayer[2] = layer.stSend.uiWidth;
        entry.auiLayer[3] = layer.stRecv.uiHeight;
        entry.auiLayer[4] = layer.stRecv.uiWidth;
        // The layer blocks carry the four figures first, then the eight-byte value.
        memcpy(entry.auiGroup, layer.auiFurther, sizeof(layer.auiFurther));
        entry.auiGroup[4] = static_cast<uint32_t>(layer.ullValue);
        entry.auiGroup[5] = static_cast<uint32_t>(layer.ullValue >> 32);
    }
    PutField(out->acVideoAddr, sizeof(out->acVideoAddr), params->stTrans.stRemote.strAddr);
    return 0;
}
