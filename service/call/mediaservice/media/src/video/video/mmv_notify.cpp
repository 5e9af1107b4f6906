// Engine messages turned into channel events. Runs on engine threads without a lock; the channel fields it
// writes are atomics read by the channel's own threads.
#include <string.h>

#include "mmv_internal.h"

// Turns engine messages into events for the application. NotifyFromVIMO refuses a message that
// lacks its data or names an unlisted channel, then picks a handler by type. Most handlers end in
// MmvRaiseEvent, which reads the channel's callback once, so that the pointer tested is the
// pointer called, and runs it on the calling thread. A camera change goes through the callback of
// g_MMV instead, as it belongs to no channel, and an IDR request only leaves a count and a flag in
// the channel.
bool MmvRaiseEvent(tagMMV* mmv, uint32_t event, void* data, uint32_t length) {
    PFN_MMV_EVENT_CALLBACK callback = mmv->pfnEventCallback.load();
    if (callback == nullptr) return false;
    callback(mmv, event, mmv->pEventUser.load(), data, length);
    return true;
}

// Compares one bit of the two words and logs the matching text. The case is also the index into
// texts, so a table must follow the order of StateCase. With bit 4, actual 12 and wanted 8 give
// kOnlyActual.
StateCase MmvSwitchState(const char* step, const char* const texts[4], uint32_t bit, uint32_t actual,
                         uint32_t wanted) {
    const bool a = (actual & bit) != 0, w = (wanted & bit) != 0;
    const StateCase which = a && w ? kBoth : (!a && !w ? kNeither : (a ? kOnlyActual : kOnlyWanted));
    MMV_LOG_INFO("%s: %s", step, texts[which]);
    return which;
}

const char* const kOpenTexts[4] = {"Opened, Opening", "not Opened, not Opening", "Opened, not Opening",
                                   "not Opened, Opening"};
const char* const kStartTexts[4] = {"Started, Starting", "not Started, not Starting", "Started, not Starting",
                                    "not Started, Starting"};
// Here the bits read the other way round: a bit set in actual means not stopped yet, and a bit
// missing in wanted means that the stop is asked for.
const char* const kStopTexts[4] = {"not Stoped, not Stoping", "Stoped, Stoping", "not Stoped, Stoping",
                                   "Stoped, not Stoping"};
const char* const kCloseTexts[4] = {"not Closed, not Closing", "Closed, Closing", "not Closed, Closing",
                                    "Closed, not Closing"};

namespace {

// The user value is the channel's address carried as a 64-bit number; 0 becomes null, for messages
// registered without a channel.
tagMMV* ChannelOf(uint64_t user) { return reinterpret_cast<tagMMV*>(static_cast<uintptr_t>(user)); }

// Reads the one 32-bit word a message carries (checked non-null by the dispatcher).
uint32_t Word(const void* data) {
    uint32_t word;
    // Copied rather than read through a cast, so the data need not be aligned for a 32-bit word.
    memcpy(&word, data, sizeof word);
    return word;
}

// Messages that carry data.
bool NeedsData(uint32_t type) {
    // The handlers read their data without a test, so a new message type that uses pData has to be
    // added here.
    return type == VIMO_V_MSG_CAMERA_CHANGED || type == VIMO_V_MSG_DECODE_SIZE_CHANGED ||
           type == VIMO_V_MSG_RECV_TMMBR || type == VIMO_V_MSG_SENDER_TMMBR || type == VIMO_V_MSG_BITRATE_REPORT ||
           type == VIMO_V_MSG_ENCODER_ERROR;
}

void CameraChanged(const void* data) {
    tagMMVENGINECAMERA camera;
    memcpy(&camera, data, sizeof camera);
    // Both names are ended by force before they are logged and compared, as either array may be
    // full.
    camera.acName[sizeof camera.acName - 1] = '\0';
    camera.acUniqueName[sizeof camera.acUniqueName - 1] = '\0';
    MMV_LOG_INFO("Capture Name:%s, ID:%s", camera.acName, camera.acUniqueName);
    uint32_t lost = 0;
    // With no camera open there is no current camera to lose.
    if (g_acCurrCaptureID[0] != '\0' &&
        strncmp(g_acCurrCaptureID, camera.acUniqueName, sizeof camera.acUniqueName) == 0) {
        MMV_LOG_INFO("CurrCapture lost!");
        lost = 1;
    }
    void* current = g_hMMVCurr.load();
    MMV_LOG_INFO("Current hMMV:%p, bIsCurrCaptureLost:%u", current, lost);
    PFN_MMV_EVENT_CALLBACK callback = g_MMV.pfnEventCallback.load();
    // The first argument is the current channel and may be null. The lost flag is a local, so its
    // address holds only during the callback.
    if (callback != nullptr) callback(current, MMV_CAMERA_CHANGED, g_MMV.pEventUser.load(), &lost, sizeof lost);
}

void DecodeSizeChanged(tagMMV* mmv, const void* data) {
    const uint32_t word = Word(data);
    // Width is the low half and height the high half: 0x02D00500 gives 1280 x 720.
    MMV_FRAME_SIZE size{word & 0xFFFFu, word >> 16};
    MMV_LOG_INFO("VIMO_V_MSG_DECODE_SIZE_CHANGED(%d x %d)", size.uiWidth, size.uiHeight);
    if (mmv == nullptr) {
        MMV_LOG_ERR("pstMmv NULL !");
        return;
    }
    // Leaves before the exchange below, so without a callback the first decode success is not used
    // up and can still be reported later.
    if (mmv->pfnEventCallback.load() == nullptr) return;
    MMV_LOG_INFO("enCaptureType:%u", mmv->enCaptureType);
    MMV_LOG_INFO("FRAMESIZE_CHANGE_MSG(%d x %d)", size.uiWidth, size.uiHeight);
    MmvRaiseEvent(mmv, MMV_FRAMESIZE_CHANGE, &size, sizeof size);
    uint32_t expected = 0;
    // Only the thread that turns 0 into 1 raises the event, so two messages arriving together
    // still give one MMV_DECODE_SUCCESS.
    if (mmv->bDecodeSuccessReported.compare_exchange_strong(expected, 1)) {
        MMV_LOG_INFO("MMV_DECODE_SUCCESS");
        MmvRaiseEvent(mmv, MMV_DECODE_SUCCESS, nullptr, 0);
    }
}

void IdrRequest(tagMMV* mmv) {
    if (mmv == nullptr) {
        MMV_LOG_ERR("pstMmv NULL !");
        return;
    }
    // fetch_add gives the old value, so 1 is added to count this request too; the log gets a line
    // at 100, 200 and so on.
    const uint32_t count = mmv->uiIdrRequestCount.fetch_add(1) + 1;
    if (count % 100 == 0) MMV_LOG_INFO("NotifyFromVIMO VIMO_V_MSG_IDR_REQUEST:%d", count);
    // No event is raised here. Requests that come while the flag is still set merge into one.
    mmv->bIdrRequestPending.store(1);
}

void IdrReceived(tagMMV* mmv) {
    MMV_LOG_INFO("VIMO_V_MSG_IDR_RECIEVE");
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>mmv is null");
        return;
    }
    if (mmv->uiForceIdrInfo == MMV_IDR_INFO_FORCE_OPEN) {
        MMV_LOG_INFO("do not send MMV_IDR_REQUEST_RECEIVED(MMV_IDR_INFO_FORCE_OPEN == pstMmv->uiForceIdrInfo)");
        return;
    }
    // Key frames are held back only when a callback was there to hear of the request.
    if (MmvRaiseEvent(mmv, MMV_IDR_REQUEST_RECEIVED, nullptr, 0)) mmv->bKeyFrameAllowed.store(0);
}

void Tmmbr(tagMMV* mmv, uint32_t event, uint32_t first, const void* data) {
    if (mmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return;
    }
    MMV_TMMBR_INFO info{first, mmv->uiCallId, Word(data)};
    MmvRaiseEvent(mmv, event, &info, sizeof info);
}

void SenderTmmbr(tagMMV* mmv, const void* data) {
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>mmv is null");
        return;
    }
    uint32_t rate = Word(data);
    // One of the two modes at 1 is enough; with neither, the rate is dropped.
    if (mmv->uiGrellMode1 != 1 && mmv->uiGrellMode2 != 1) return;
    // A repeated rate is not reported: after 512 has gone out, another 512 raises nothing and 256
    // raises an event.
    if (rate == mmv->uiLastFlowCtrlRate.load()) return;
    MMV_LOG_INFO("mmvProcessSendFlowCtrlReq, uiRate: %d enMediaType: %d", rate, mmv->enMediaType);
    MmvRaiseEvent(mmv, MMV_SEND_FLOWCTRL_REQ, &rate, sizeof rate);
    MMV_LOG_INFO("mmvProcessSendFlowCtrlReq leave");
    mmv->uiLastFlowCtrlRate.store(rate);
}

// The engine cannot code the channel's frames (its coder cannot be set up for them): as a failed start of the
// send side, which the application hears of.
void EncoderError(tagMMV* mmv, const void* data) {
    int32_t reason = 0;
    memcpy(&reason, data, sizeof reason);
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>mmv is null");
        return;
    }
    MMV_LOG_ERR("err>the engine cannot code the channel's frames:%d, %s", static_cast<int>(reason),
                CaptureTypeText(mmv->enCaptureType));
    MmvRaiseEvent(mmv, MMV_ERROR_START_SEND_ERROR, nullptr, 0);
}

}  // namespace

void NotifyFromVIMO(uint64_t ullUser, uint32_t uiType, void* pData) {
    if (pData == nullptr && NeedsData(uiType)) {
        MMV_LOG_ERR("err>message %u without data", uiType);
        return;
    }
    tagMMV* mmv = ChannelOf(ullUser);
    // A registration that outlived its channel must not reach a freed record.
    if (mmv != nullptr && !CheckInstance(mmv)) {
        MMV_LOG_ERR("err>message %u for a channel that is not listed", uiType);
        return;
    }
    switch (uiType) {
    case VIMO_V_MSG_CAMERA_CHANGED: CameraChanged(pData); break;
    case VIMO_V_MSG_DECODE_SIZE_CHANGED: DecodeSizeChanged(mmv, pData); break;
    case VIMO_V_MSG_IDR_REQUEST: IdrRequest(mmv); break;
    // Accepted without a word; without this case it would be logged as unknown.
    case 403: break;
    case VIMO_V_MSG_IDR_RECIEVE: IdrReceived(mmv); break;
    case VIMO_V_MSG_RECV_TMMBR:
        // The channel may be null, so its capture type is read only after a test; Tmmbr then logs
        // the null and returns.
        Tmmbr(mmv, MMV_VIDEO_TMMBR_INFO, mmv != nullptr ? mmv->enCaptureType : 0, pData);
        break;
    case VIMO_V_MSG_SENDER_TMMBR: SenderTmmbr(mmv, pData); break;
    case VIMO_V_MSG_ENCODER_ERROR: EncoderError(mmv, pData); break;
    case VIMO_V_MSG_RECORDER_OVERFLOW:
    case VIMO_V_MSG_RECORDER_ERROR_UNKNOWN: MMV_LOG_ERR("Record error:%d", uiType); break;
    case VIMO_V_MSG_BITRATE_REPORT: Tmmbr(mmv, MMV_LOCAL_TMMBR_INFO, 0, pData); break;
    default: MMV_LOG_ERR("unknown:%d", uiType); break;
    }
}

extern "C" {

void MMVEnableNetAte(uint32_t uiMode) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return;
    }
    const int32_t ret = VIMO_V_Engine_SetNetATEMode(uiMode);
    if (ret == 0) {
        MMV_LOG_INFO("VIMO_V_Engine_SetNetATEMode(netATE:%d) ok", static_cast<int32_t>(uiMode));
    } else {
        MMV_LOG_ERR("err>VIMO_V_Engine_SetNetATEMode:%d", ret);
    }
}

int32_t MMVDoVIMONotify(void) { return MMV_RESULT_OK; }

}  // extern "C"
