// The exported transport settings: H.460 type, multiplexing, keep-alive and receive multiplexing per channel kind,
// the network report interval, and the bandwidth flow control of a session's video streams.
#include <netinet/in.h>

#include "MediaAudio.h"
#include "MediaFrame.h"
#include "MediaSessionImpl.h"
#include "MediaVideo.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

namespace {

// A per-kind row: audio runs audioCall, main video videoCall(video, flag 1), second video videoCall(data, flag 0);
// other kinds give 0 and touch nothing.
template <class AudioCall, class VideoCall>
int32_t ByKind(const Site& site, uint32_t kind, const char* audioFail, const char* videoFail, const char* dataFail,
               AudioCall&& audioCall, VideoCall&& videoCall) {
    switch (kind) {
    case MEDIA_TYPE_AUDIO:
        return AudioStep(site, audioFail, audioCall);
    case MEDIA_TYPE_VIDEO:
        return VideoStep(site, Service().GetVideoPtr(), "pVideo is NULL", videoFail,
                         [&](CVideo& v) { return videoCall(v, 1u); });
    case MEDIA_TYPE_SECOND_VIDEO:
        return VideoStep(site, Service().GetDataPtr(), "pSecondVideo is NULL", dataFail,
                         [&](CVideo& v) { return videoCall(v, 0u); });
    default:
        return MEDIA_OK;
    }
}

// The flow-control body shared by the request and the indication.
int32_t SendFlowCtrl(uint32_t id, uint32_t kind, uint32_t bandwidth, bool request) {
    const Site site{"media_SendFlowCtrl", __FILE__, __LINE__};
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SendFlowCtrl enMediaType: %d, uiBandWidth: %d, bReq: %d", kind, bandwidth,
                    request ? 1 : 0);
    CMediaSession* session = Service().GetSessionById(id);
    if (session == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pSession is NULL");
        return MEDIA_FAIL;
    }
    CVideo* video = nullptr;
    void* handle = nullptr;
    if (kind == MEDIA_TYPE_SECOND_VIDEO) {
        video = Service().GetDataPtr();
        handle = session->GetDataHandle();
    } else if (kind == MEDIA_TYPE_VIDEO) {
        video = Service().GetVideoPtr();
        handle = session->GetVideoHandle();
    } else {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "Mediatype not support, Mediatype: %d", kind);
        return MEDIA_FAIL;
    }
    if (video == nullptr || handle == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pVideo: %p, handle: %p", static_cast<void*>(video), handle);
        return MEDIA_FAIL;
    }
    const int32_t rc = request ? video->SendFlowCtrlReq(handle, bandwidth) : video->SendFlowCtrlInd(handle, bandwidth);
    if (rc != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s fail, Mediatype: %d", request ? "SendFlowCtrlReq" : "SendFlowCtrlInd",
                        kind);
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

} // namespace

extern "C" int32_t MEDIA_SetH460Type(uint8_t ucType) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    return AudioStep(site, "SetH460Type fail", [&](CAudio& a) { return a.SetH460Type(ucType); });
}

extern "C" int32_t MEDIA_SetMultiplexMode(uint32_t uiValue) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "MEDIA_SetMultiplexMode uiCallId: %d", uiValue);
    return AudioStep(site, "SetMultiplexMode fail", [&](CAudio& a) { return a.SetMultiplexMode(uiValue); });
}

extern "C" int32_t MEDIA_SetClientKeepAlive(uint32_t uiCallId, uint32_t enMediaType, uint32_t /*uiReserved*/,
                                           uint32_t uiKeepAliveTime, uint32_t uiKeepAlivePT,
                                           const struct sockaddr_in* pstAddr) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    // The payload type is an 8-bit field of the engines.
    const uint8_t pt = static_cast<uint8_t>(uiKeepAlivePT);
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "MEDIA_SetClientKeepAlive uiCallId(%d) KeepAliveTime(%d) KeepAlivePT(%d)",
                    uiCallId, uiKeepAliveTime, pt);
    return ByKind(
        site, enMediaType, "Audio SetClientKeepAlive fail", "Video SetClientKeepAlive fail",
        "SecondVideo SetClientKeepAlive fail",
        [&](CAudio& a) { return a.SetClientKeepAlive(uiCallId, uiKeepAliveTime, pt, pstAddr); },
        [&](CVideo& v, uint32_t main) { return v.SetClientKeepAlive(uiCallId, main, uiKeepAliveTime, pt, pstAddr); });
}

extern "C" int32_t MEDIA_SetRecvMultiplexMode(uint32_t uiCallId, uint32_t enMediaType, uint32_t bRecMultiplexMode,
                                             uint32_t ulRecMultiplexID) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO,
                    "MEDIA_SetRecvMultiplexMode uiCallId(%d) enMediaType(%d) bRecMultiplexMode(%d) ulRecMultiplexID(%d)",
                    uiCallId, enMediaType, bRecMultiplexMode, ulRecMultiplexID);
    return ByKind(
        site, enMediaType, "SetRecvMultiplexMode fail", "Video SetRecvMultiplexMode fail",
        "SecondVideo SetRecvMultiplexMode fail",
        [&](CAudio& a) { return a.SetRecvMultiplexMode(uiCallId, bRecMultiplexMode, ulRecMultiplexID); },
        [&](CVideo& v, uint32_t main) {
            return v.SetRecvMultiplexMode(uiCallId, main, bRecMultiplexMode, ulRecMultiplexID);
        });
}

extern "C" int32_t MEDIA_SetMosTime(uint32_t uiMosTime) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "MEDIA_SetMosTime uiMosTime: %d", uiMosTime);
    return AudioStep(site, "SetNetInfoInterval fail", [&](CAudio& a) { return a.SetNetInfoInterval(uiMosTime); });
}

extern "C" int32_t MEDIA_SendFlowCtrlReq(uint32_t ulSsd, uint32_t enMediaType, uint32_t uiBandWidth) {
    return SendFlowCtrl(ulSsd, enMediaType, uiBandWidth, true);
}

extern "C" int32_t MEDIA_SendFlowCtrlInd(uint32_t ulSsd, uint32_t enMediaType, uint32_t uiBandWidth) {
    return SendFlowCtrl(ulSsd, enMediaType, uiBandWidth, false);
}
