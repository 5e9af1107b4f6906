// Video and data (second video) event translation, and the handlers the audio translation shares with it. Runs
// under the global lock that MEDIA_DoVideoCallBack or MEDIA_DoSecondVideoCallBack holds.
#include <string.h>

#include <memory>
#include <new>

#include "MediaCallBack.h"
#include "MediaNotify.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaVideo.h"

namespace {

constexpr uint32_t kKindAudio = 1;
constexpr uint32_t kKindVideo = 2;
constexpr uint32_t kKindData = 4;
constexpr uint32_t kKindVideoPreview = 16;

// Kind code C of the error and codec notifications; 0 for a kind no translator passes.
uint8_t KindCodeC(uint32_t kind) {
    switch (kind) {
    case kKindAudio:
        return 1;
    case kKindVideo:
        return 2;
    case kKindData:
        return 3;
    default:
        return 0;
    }
}

// Kind code A of the flow-control, re-invite and no-response notifications.
uint32_t KindCodeA(uint32_t kind) { return kind == kKindVideo ? 1 : kind == kKindData ? 2 : 5; }

// The codec name: at most 30 characters from byte 4, ending inside the buffer, else the field stays empty.
void CopyCodecName(_CallBackParams& params, const MediaEventBuffer& buf) {
    if (!buf.Has(5)) return;
    const char* src = reinterpret_cast<const char*>(buf.data + 4);
    const size_t n = strnlen(src, buf.len - 4);
    if (n == buf.len - 4 || n > 30) return;
    memcpy(MediaNtfByte(params, 10), src, n);
}

void SetSession(_CallBackParams& params, uint32_t session) { params.auWord[0] = session; }

} // namespace

bool CMediaCallBack::ProcessErrorInfo(uint32_t kind, uint32_t session, uint8_t direction,
                                      _CallBackParams& params) const {
    if (KindCodeC(kind) == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Session Type error![%u]", kind);
        return false;
    }
    if (MediaEventSession(session, "ulSsd is invalid or g_MediaService is null!", "The Session is not founded") ==
        nullptr) {
        return false;
    }
    if (kind == kKindAudio) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s", direction == 1 ? "MMA_ERROR_START_SEND_ERROR" : "MMA_ERROR_START_RECV_ERROR");
    }
    params.notifyType = MEDIA_NTF_START_ERROR;
    SetSession(params, session);
    *MediaNtfByte(params, 8) = KindCodeC(kind);
    *MediaNtfByte(params, 9) = direction;
    return true;
}

bool CMediaCallBack::ProcessNetQuality(uint32_t kind, uint32_t session, const MediaEventBuffer& buf,
                                       _CallBackParams& params) const {
    const uint32_t type = kind == kKindAudio ? 7 : kind == kKindVideo ? 11 : kind == kKindData ? 27 : 0;
    if (type == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Session Type error![%u]", kind);
        return false;
    }
    if (!buf.Has(1)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is null!");
        return false;
    }
    if (session == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ulSsd is invalid");
        return false;
    }
    params.notifyType = type;
    SetSession(params, session);
    *MediaNtfByte(params, 8) = 0;
    *MediaNtfByte(params, 9) = buf.data[0];
    return true;
}

bool CMediaCallBack::ProcessNetInfo(uint32_t kind, uint32_t session, const MediaEventBuffer& buf,
                                    _CallBackParams& params) const {
    // Notify type, buffer words it needs, then (word, buffer word) pairs.
    struct Layout {
        uint32_t type;
        size_t words;
        struct {
            uint8_t word, from;
        } copy[6];
        size_t count;
    };
    static constexpr Layout kAudio{8, 4, {{2, 0}, {4, 2}, {5, 3}}, 3};
    static constexpr Layout kVideo{10, 6, {{2, 0}, {3, 3}, {4, 1}, {5, 2}, {9, 4}, {10, 5}}, 6};
    static constexpr Layout kData{28, 3, {{2, 0}, {4, 1}, {5, 2}}, 3};
    const Layout* layout = kind == kKindAudio ? &kAudio : kind == kKindVideo ? &kVideo : kind == kKindData ? &kData
                                                                                                            : nullptr;
    if (layout == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Session Type error![%u]", kind);
        return false;
    }
    if (!buf.HasWords(layout->words)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is null!");
        return false;
    }
    if (session == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ulSsd is invalid");
        return false;
    }
    params.notifyType = layout->type;
    SetSession(params, session);
    for (size_t i = 0; i < layout->count; ++i) params.auWord[layout->copy[i].word - 1] = buf.Word(layout->copy[i].from);
    return true;
}

bool CMediaCallBack::ProcessCodecInfo(uint32_t kind, uint32_t session, const MediaEventBuffer& buf,
                                      _CallBackParams& params) const {
    if (session == 0 || !buf.HasWords(1)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "input error, ssd(%u), param(%p)", session, static_cast<const void*>(buf.data));
        return false;
    }
    if (KindCodeC(kind) == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Session Type error![%u]", kind);
        return false;
    }
    if (MediaEventSession(session, nullptr, "The Session is not founded") == nullptr) return false;
    const uint32_t type = buf.Word(0);
    params.notifyType = 19;
    SetSession(params, session);
    *MediaNtfByte(params, 8) = KindCodeC(kind);
    *MediaNtfByte(params, 9) = type == 1 || type == 2 ? static_cast<uint8_t>(type) : 0;
    CopyCodecName(params, buf);
    MEDIA_LOG(MEDIA_LOG_INFO, "%s, codec type:%d, code name:%s", kind == kKindAudio ? "MMA_CODEC_INFO" : "MMV_CODEC_INFO",
              *MediaNtfByte(params, 9), reinterpret_cast<const char*>(MediaNtfByte(params, 10)));
    return true;
}

void CMediaCallBack::ProcessVideoOperation(bool data, uint32_t session, uint32_t ulEventId,
                                           _CallBackParams& params) const {
    const bool closing = ulEventId % 2 == 1;
    if (session == 0) {
        if (closing) {
            MEDIA_LOG(MEDIA_LOG_WARN, "err>ulSsd is invalid");
        } else {
            MEDIA_LOG(MEDIA_LOG_ERR, "ulSsd is invalid");
        }
        return;
    }
    if (GetMediaServiceGlobal()->m_pMediaService == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "The g_MediaService is not founded");
        return;
    }
    CMediaSession* stored = MediaEventSession(session, nullptr, "The Session is not founded");
    if (stored == nullptr) return;
    params.notifyType = data ? 29 : 3;
    MEDIA_LOG(MEDIA_LOG_DEBUG, "%s", data ? "data operation" : "video operation");
    CMediaVideoParams* video = data ? stored->GetDataParamsPtr() : stored->GetVideoParamsPtr();
    if (video == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Get video params fail");
        return;
    }
    static const char* const kNames[] = {"LOCAL_OPEN_MSG",  "LOCAL_CLOSE_MSG",  "LOCAL_START_MSG",  "LOCAL_STOP_MSG",
                                         "REMOTE_OPEN_MSG", "REMOTE_CLOSE_MSG", "REMOTE_START_MSG", "REMOTE_STOP_MSG"};
    const bool local = ulEventId < 4;
    SetSession(params, session);
    *MediaNtfByte(params, 8) = static_cast<uint8_t>(1u << (ulEventId % 4));
    params.auWord[2] = reinterpret_cast<uintptr_t>(local ? video->stLocalRender.hRender : video->stRemoteRender.hRender);
    *MediaNtfByte(params, 16) = local ? 1 : 2;
    MEDIA_LOG(MEDIA_LOG_INFO, "%s", kNames[ulEventId]);
    if (data && (ulEventId == 0 || ulEventId == 4)) stored->SetDataRunState(ulEventId);
    if (!data && (ulEventId == 2 || ulEventId == 6)) stored->SetVideoRunState(ulEventId);
}

void CMediaCallBack::ProcessVideoState(bool data, uint32_t session, uint32_t ulEventId,
                                       _CallBackParams& params) const {
    if (session == 0) return;
    CMediaSession* stored = MediaEventSession(session, nullptr, data ? "The Session is not founded" : "The Session is not founded\n");
    if (stored == nullptr) return;
    params.notifyType = 31;
    SetSession(params, session);
    params.auWord[1] = params.auWord[2] = params.auWord[3] = 0;
    const bool due = data ? (ulEventId == 0 || ulEventId == 4) : (ulEventId == 2 || ulEventId == 6);
    if (!due) return;
    const uint32_t video = stored->GetVideoRunState();
    const uint32_t dataState = stored->GetDataRunState();
    MEDIA_LOG(MEDIA_LOG_INFO, "GetVideoRunState:%u, GetDataRunState:%u", video, dataState);
    if ((video & 0x0A) == 0x0A && (dataState & 0x05) == 0x05) {
        MEDIA_LOG(MEDIA_LOG_INFO, "[media state]video & data ready");
        params.auWord[1] = 0;
        params.auWord[2] = 2;
        params.auWord[3] = 1;
        Media_CallPlainNotify(&params);
    }
}

void CMediaCallBack::ProcessVideoDeviceChange(uint32_t session, const MediaEventBuffer& buf) const {
    // Without a buffer the engine said nothing about the current camera: not lost.
    const uint32_t lost = buf.HasWords(1) ? buf.Word(0) : 0;
    MEDIA_LOG(MEDIA_LOG_INFO, "ssd:%u, bIsDeviceLost:%d", session, static_cast<int>(lost));
    CMediaVideoDeviceCapsList list;
    CVideo* video = GetMediaServiceGlobal()->m_pMediaService->GetVideoPtr();
    if (video == nullptr || video->GetDeviceCaps(&list) != 0 || list.items.size() > 255) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ProcessVideoDeviceChange failed!");
        return;
    }
    constexpr size_t kEntry = 268;
    const size_t count = list.items.size();
    MEDIA_LOG(MEDIA_LOG_INFO, "CaptureNum:%d", static_cast<int>(count));
    // The array lives only during the notify call; the receiver copies what it keeps.
    std::unique_ptr<uint8_t[]> array;
    if (count != 0) {
        array.reset(new (std::nothrow) uint8_t[count * kEntry]());
        if (!array) {
            MEDIA_LOG(MEDIA_LOG_ERR, "pstCapture malloc fail!");
            MEDIA_LOG(MEDIA_LOG_ERR, "ProcessVideoDeviceChange failed!");
            return;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        uint8_t* entry = array.get() + i * kEntry;
        const CMediaVideoCaptureCaps& caps = *list.items[i];
        entry[0] = static_cast<uint8_t>(i);
        memcpy(entry + 4, &caps.uiOrientation, 4);
        memcpy(entry + 8, caps.strName.c_str(), strnlen(caps.strName.c_str(), 254));
        memcpy(entry + 264, &caps.uiDeviceID, 4);
        MEDIA_LOG(MEDIA_LOG_INFO, "CaptureIndex:%u, Orientation:%u, strName:%s, uiDeviceID:%u",
                  static_cast<unsigned>(i), caps.uiOrientation, reinterpret_cast<const char*>(entry + 8),
                  caps.uiDeviceID);
    }
    _CallBackParams params;
    memset(&params, 0, sizeof(params));
    params.notifyType = 26;
    SetSession(params, session);
    *MediaNtfByte(params, 8) = static_cast<uint8_t>(count);
    params.auWord[2] = reinterpret_cast<uintptr_t>(array.get());
    params.auWord[3] = lost;
    Media_CallPlainNotify(&params);
}

int CMediaCallBack::MEDIA_VideoCallBackProc(void* hMMV, uint32_t ulEventId, const void*, const void* pvParam,
                                            uint32_t ulLen) const {
    const MediaEventBuffer buf{static_cast<const uint8_t*>(pvParam), pvParam != nullptr ? ulLen : 0};
    return VideoOrDataCallBackProc(false, hMMV, ulEventId, buf);
}

int CMediaCallBack::MEDIA_DataCallBackProc(void* hMMV, uint32_t ulEventId, const void*, const void* pvParam,
                                           uint32_t ulLen) const {
    const MediaEventBuffer buf{static_cast<const uint8_t*>(pvParam), pvParam != nullptr ? ulLen : 0};
    return VideoOrDataCallBackProc(true, hMMV, ulEventId, buf);
}

namespace {

// Event 8: the picture's size changed (two words: width, height).
bool FrameSizeChanged(bool data, uint32_t session, const MediaEventBuffer& buf, _CallBackParams& params) {
    if (session == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ulSsd is invalid");
        return false;
    }
    params.notifyType = data ? 30 : 12;
    SetSession(params, session);
    if (buf.HasWords(2)) {
        params.auWord[1] = buf.Word(0) & 0xFFFF;
        params.auWord[2] = buf.Word(1) & 0xFFFF;
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "pTmp is null");
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "ssd:%u, isdata:%u, framesize change:%u x %u", session, data ? 1u : 0u,
              static_cast<unsigned>(params.auWord[1]), static_cast<unsigned>(params.auWord[2]));
    return true;
}

// Events 10, 16 and 17: a key frame is needed, an IDR request came in, or it was reset.
bool KeyFrameEvent(bool data, uint32_t session, uint32_t event, _CallBackParams& params) {
    static const char* const kVideoNames[] = {"MMV_NEED_I_FRAME, ssd:%u", "MMV_IDR_REQUEST_RECEIVED, ssd:%u",
                                              "MMV_IDR_REQUEST_RESET, ssd:%u"};
    static const char* const kDataNames[] = {"MMV_NEED_I_FRAME, ssD:%u", "MMV_IDR_REQUEST_RECEIVED, ssD:%u",
                                             "MMV_IDR_REQUEST_RESET, ssD:%u"};
    const size_t which = event == 10 ? 0 : event == 16 ? 1 : 2;
    MEDIA_LOG(MEDIA_LOG_INFO, data ? kDataNames[which] : kVideoNames[which], session);
    if (MediaEventSession(session, "ulSsd is invalid or g_MediaService is null!", "The Session is not founded") ==
        nullptr) {
        return false;
    }
    params.notifyType = 35;
    SetSession(params, session);
    *MediaNtfByte(params, 8) = data ? 2 : 1;
    memcpy(MediaNtfByte(params, 10), data ? "12" : "11", 2);
    *MediaNtfByte(params, 9) = event == 10 ? 2 : event == 16 ? 1 : 0;
    return true;
}

// Events 18 and 21: a camera view to add or remove (one word, not 0 to add); 21 is the preview's.
bool CameraViewRefresh(uint32_t kind, uint32_t session, uint32_t event, const MediaEventBuffer& buf,
                       _CallBackParams& params) {
    const uint32_t view = event == 21 ? kKindVideoPreview : kind;
    if (session == 0 || !buf.HasWords(1)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "input error, ssd(%u), param(%p)", session, static_cast<const void*>(buf.data));
        return false;
    }
    if (MediaEventSession(session, nullptr, "The Session is not founded") == nullptr) return false;
    params.notifyType = 32;
    SetSession(params, session);
    *MediaNtfByte(params, 8) = view == kKindVideo ? 2 : view == kKindData ? 3 : 4;
    const bool add = buf.Word(0) != 0;
    MEDIA_LOG(MEDIA_LOG_INFO, "%s", add ? "MMV_NEED_REFRESH_CAMERA_VIEW:ADD" : "MMV_NEED_REFRESH_CAMERA_VIEW:REMOVE");
    *MediaNtfByte(params, 9) = add ? 1 : 2;
    return true;
}

// Events 22 and 34: the channel's run-time parameters, kept in the session (34 the SVC channel's); no notification.
void SaveRunTimeParams(bool data, uint32_t session, uint32_t event, const MediaEventBuffer& buf) {
    if (buf.data == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is null !");
        return;
    }
    CMediaSession* stored = MediaEventSession(session, "ulSsd is invalid !", "The Session is not founded");
    if (stored == nullptr) return;
    if (event == 34) {
        stored->SessionSaveSvcVideoRTParam(buf.data, buf.len);
    } else if (data) {
        stored->SessionSaveSecondVideoRTParam(buf.data, buf.len);
    } else {
        stored->SessionSaveVideoRTParam(buf.data, buf.len);
    }
}

// Events 23 to 27: flow control asked for or indicated, a re-invite, flow control sent, IDR requests unanswered.
bool FlowControlEvent(uint32_t kind, uint32_t session, uint32_t event, const MediaEventBuffer& buf,
                      const CMediaService* service, _CallBackParams& params) {
    static const char* const kNames[] = {"MMV_RECV_FLOWCTRL_REQ, ssd:%u", "MMV_RECV_FLOWCTRL_IND, ssd:%u",
                                         "MMV_RECV_REINVITE_REQ, ssd:%u", "MMV_SEND_FLOWCTRL_REQ, ssd:%u",
                                         "MMV_IDR_NORES_COUNT, ssd:%u"};
    static constexpr uint32_t kTypes[] = {40, 41, 43, 44, 45};
    MEDIA_LOG(MEDIA_LOG_INFO, kNames[event - 23], session);
    if (session == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ulSsd: %u, g_MediaService: %p", session, static_cast<const void*>(service));
        return false;
    }
    if (MediaEventSession(session, nullptr, "The Session is not founded !") == nullptr) return false;
    const bool readsBuffer = event != 25;
    if (readsBuffer && !buf.HasWords(1)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is null");
        return false;
    }
    params.notifyType = kTypes[event - 23];
    SetSession(params, session);
    params.auWord[1] = KindCodeA(kind);
    if (readsBuffer) params.auWord[2] = buf.Word(0);
    return true;
}

// Event 28: the terminal's TMMBR bandwidth (three words), kept in the session when it is still there.
bool TmmbrBandwidth(uint32_t session, const MediaEventBuffer& buf, _CallBackParams& params) {
    if (session == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ulSsd is invalid");
        return false;
    }
    if (!buf.HasWords(3)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is null");
        return false;
    }
    params.notifyType = 46;
    params.auWord[0] = buf.Word(1);
    params.auWord[1] = buf.Word(2);
    params.auWord[2] = buf.Word(0);
    // The notification goes out even when the session to store in is gone.
    CMediaSession* stored = MediaEventSession(session, nullptr, "The Session is not founded");
    if (stored != nullptr) stored->SessionSaveVideoTmmbrBandWidth(buf.data);
    return true;
}

// Events 32 (three words, two passed on) and 36 (four words, all passed on with the session).
bool BandwidthWords(uint32_t session, uint32_t event, const MediaEventBuffer& buf, _CallBackParams& params) {
    if (session == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ulSsd is invalid");
        return false;
    }
    if (!buf.HasWords(event == 32 ? 3 : 4)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is null");
        return false;
    }
    if (event == 32) {
        params.notifyType = 49;
        params.auWord[0] = buf.Word(1);
        params.auWord[1] = buf.Word(2);
    } else {
        params.notifyType = 51;
        SetSession(params, session);
        for (size_t i = 0; i < 4; ++i) params.auWord[1 + i] = buf.Word(i);
    }
    return true;
}

// Events 19, 35 and 37: a notification that carries only the (valid) session, whose record must exist for some.
bool SessionOnly(uint32_t session, uint32_t type, bool mustExist, _CallBackParams& params) {
    if (mustExist && MediaEventSession(session, nullptr, "The Session is not founded") == nullptr) return false;
    params.notifyType = type;
    SetSession(params, session);
    return true;
}

}  // namespace

int CMediaCallBack::VideoOrDataCallBackProc(bool data, void* hMMV, uint32_t ulEventId,
                                            const MediaEventBuffer& buf) const {
    CMediaService* service = GetMediaServiceGlobal()->m_pMediaService;
    if (service == nullptr || g_pfnMEDIACallback.load() == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, data ? "The g_MediaService or g_pfnMEDIACallback is NULL\n"
                                      : "The g_MediaService or g_pfnMEDIACallback is NULL");
        return 1;
    }
    _CallBackParams params;
    memset(&params, 0, sizeof(params));
    uint32_t session = 0;
    if (hMMV != nullptr) {
        session = data ? service->GetSessionIdByDataHandle(hMMV) : service->GetSessionIdByVideoHandle(hMMV);
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "The hMMV is NULL");
    }
    const uint32_t kind = data ? kKindData : kKindVideo;
    // Ids the video translator knows and the data translator does not.
    const bool videoOnly = ulEventId == 9 || ulEventId == 21 || (ulEventId >= 31 && ulEventId <= 37);
    if (ulEventId == 20 || ulEventId == 29 || ulEventId == 33 || ulEventId > 37 ||
        (data && ulEventId >= 31)) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "EventId(%u) not support !", ulEventId);
        return 0;
    }
    if (data && videoOnly) return 0;

    bool notify = false;
    switch (ulEventId) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
        ProcessVideoOperation(data, session, ulEventId, params);
        if (params.notifyType != 0) Media_CallPlainNotify(&params);
        ProcessVideoState(data, session, ulEventId, params);
        return 0;
    case 8:
        notify = FrameSizeChanged(data, session, buf, params);
        break;
    case 9:
        ProcessVideoDeviceChange(session, buf);
        return 0;
    case 10:
    case 16:
    case 17:
        notify = KeyFrameEvent(data, session, ulEventId, params);
        break;
    case 11:
    case 12:
        notify = ProcessErrorInfo(kind, session, ulEventId == 11 ? 1 : 2, params);
        break;
    case 13:
        notify = ProcessNetQuality(kind, session, buf, params);
        break;
    case 14:
        notify = ProcessNetInfo(kind, session, buf, params);
        break;
    case 15:
        notify = ProcessCodecInfo(kind, session, buf, params);
        break;
    case 18:
    case 21:
        notify = CameraViewRefresh(kind, session, ulEventId, buf, params);
        break;
    case 19:
        if (session == 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "input error, ssd(%u), param(%p)", session, static_cast<const void*>(buf.data));
            return 0;
        }
        notify = SessionOnly(session, data ? 34 : 33, true, params);
        break;
    case 22:
    case 34:
        SaveRunTimeParams(data, session, ulEventId, buf);
        return 0;
    case 23: case 24: case 25: case 26: case 27:
        notify = FlowControlEvent(kind, session, ulEventId, buf, service, params);
        break;
    case 28:
        notify = TmmbrBandwidth(session, buf, params);
        break;
    case 30: {
        if (session == 0) return 0;
        if (MediaEventSession(session, nullptr, "The Session is not founded\n") == nullptr) return 0;
        constexpr size_t kReport = 412;
        ProcessChr(session, buf, kReport, buf.HasWords(1) && buf.Word(0) != 0 ? 65 : 66);
        return 0;
    }
    case 31:
        if (session == 0 || !buf.HasWords(1)) return 0;
        MEDIA_LOG(MEDIA_LOG_INFO, "MMV_RECV_SVC_TMMBR, ssd:%u", session);
        params.notifyType = 113;
        SetSession(params, session);
        params.auWord[1] = buf.Word(0);
        notify = true;
        break;
    case 32:
    case 36:
        notify = BandwidthWords(session, ulEventId, buf, params);
        break;
    case 35:
        if (session == 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "input error, ssd(%u)", session);
            return 0;
        }
        notify = SessionOnly(session, 50, true, params);
        break;
    case 37:
        if (session == 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "ulSsd is invalid");
            return 0;
        }
        notify = SessionOnly(session, 52, false, params);
        break;
    default:
        return 0;
    }
    if (notify && params.notifyType != 0) Media_CallPlainNotify(&params);
    return 0;
}

extern "C" int32_t MEDIA_DoVideoCallBack(void* hHandle, uint32_t ulEvent, void* pvParam, uint32_t ulLen) {
    MediaLocker hold(GetMediaServiceGlobal()->m_mutex);
    static constexpr uint32_t kQuiet[] = {13, 14, 22, 34};
    if (!MediaIsQuietEvent(kQuiet, ulEvent)) MEDIA_LOG(MEDIA_LOG_INFO, "handle:%p, event:%u", hHandle, ulEvent);
    GetMediaCallBack().MEDIA_VideoCallBackProc(hHandle, ulEvent, nullptr, pvParam, ulLen);
    return 0;
}

extern "C" int32_t MEDIA_DoSecondVideoCallBack(void* hHandle, uint32_t ulEvent, void* pvParam, uint32_t ulLen) {
    MediaLocker hold(GetMediaServiceGlobal()->m_mutex);
    static constexpr uint32_t kQuiet[] = {13, 14, 22};
    if (!MediaIsQuietEvent(kQuiet, ulEvent)) MEDIA_LOG(MEDIA_LOG_INFO, "handle:%p, event:%u", hHandle, ulEvent);
    GetMediaCallBack().MEDIA_DataCallBackProc(hHandle, ulEvent, nullptr, pvParam, ulLen);
    return 0;
}
