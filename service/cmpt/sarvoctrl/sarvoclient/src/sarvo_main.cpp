// The client's threads: the message layer's loop, the main thread that owns all connection state and dispatches
// the requests of queue "process", and the codec send thread; the message head and the posting functions.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kelto_os_adapter.h"
#include "sarvo_audio.h"
#include "sarvo_ctrl.h"
#include "sarvo_https_client.h"
#include "sarvo_internal.h"
#include "sarvo_media.h"
#include "sarvo_usb.h"
#include "sarvo_session.h"
#include "sarvo_share.h"
#include "sarvoclient/sarvo_web_ctrl.h"

const char SARVO_QUEUE_PROCESS[] = "process";
const char SARVO_QUEUE_NOTIFY[] = "notify";

namespace {

constexpr uint32_t kModuleTypeCount = 5;
constexpr uint32_t kReadyWaits = 3000;  // 30 s in steps of 10 ms
constexpr uint32_t kMsgpWaits = 500;    // 5 s in steps of 10 ms

// One per process. Flags polled across threads are atomics; the thread handles are touched by the starting and
// stopping thread only.
struct SarvoClientMng {
    uint32_t moduleType = 0;
    ZORP_THREAD_ID stMainThread{};
    ZORP_THREAD_ID stCodecSendThread{};
    bool mainThreadStarted = false;
    bool codecThreadStarted = false;
    std::atomic<uint32_t> bIsRuning{0};
    std::atomic<uint32_t> queueReady{0};
    std::atomic<uint32_t> codecSend{0};
    // Set once the main thread has handled the end message: it drains what was posted before it, such as the
    // search stop of uninit.
    std::atomic<bool> mainEnd{false};
};

SarvoClientMng g_stSarvoClientMng;
std::atomic<uint32_t> g_bStartMsgProc{1};

// The message layer's loop runs at most once per process: the one this library started is kept across uninit
// and init, and stopped when the library goes.
ZORP_THREAD_ID g_msgThread{};
bool g_msgThreadStarted = false;

// Requests posted and not yet taken by the main thread that end its waits on a peer: a disconnect ends any wait of
// a connection, a new connect the wait of a connect, the end of the client every wait.
std::atomic<uint32_t> g_disconnectsPosted{0};
std::atomic<uint32_t> g_connectsPosted{0};
std::atomic<bool> g_endPosted{false};

std::atomic<uint32_t>* WaitEnder(uint32_t msgId) {
    if (msgId == SARVO_E_MSG_DISCONNECT_DEV) return &g_disconnectsPosted;
    if (msgId == SARVO_E_MSG_CONNECT_DEV) return &g_connectsPosted;
    return nullptr;
}

void TakeWaitEnder(uint32_t msgId) {
    std::atomic<uint32_t>* count = WaitEnder(msgId);
    if (count == nullptr) return;
    uint32_t n = count->load();
    while (n > 0 && !count->compare_exchange_weak(n, n - 1)) {
    }
}

void ResetMng() {
    g_stSarvoClientMng.moduleType = 0;
    g_stSarvoClientMng.mainThreadStarted = false;
    g_stSarvoClientMng.codecThreadStarted = false;
    g_stSarvoClientMng.bIsRuning = 0;
    g_stSarvoClientMng.queueReady = 0;
    g_stSarvoClientMng.codecSend = 0;
    g_stSarvoClientMng.mainEnd = false;
    g_disconnectsPosted = 0;
    g_connectsPosted = 0;
    g_endPosted = false;
    SarvoClientNotifyReset();
}

// Messages whose coming and going is not logged: the encoder's periodic parameters, and the polls of the
// authentication outcome while they get the answer they got before.
bool IsQuietMsg(uint32_t msgId, uint32_t param1) {
    return (msgId == SARVO_E_MSG_SEND_ENC_PARAMS && param1 == 0) || msgId == SARVO_E_MSG_CTRL_RECEIVED ||
           (msgId == SARVO_E_MSG_REQUEST_AUTH_RESULT && SarvoSessionPollRepeats());
}

// Builds head and data in one cleared buffer; nullptr when it cannot be allocated.
uint8_t* BuildMsg(uint32_t msgId, uint32_t result, uint32_t param1, uint32_t param2, uint32_t param3,
                  const void* data, uint32_t dataLen) {
    auto* buf = static_cast<uint8_t*>(std::calloc(1, SARVO_MSG_MAX_LEN));
    if (buf == nullptr) return nullptr;
    KeltoMsgHeadWrite(buf, KeltoMsgHeadMake(msgId, result, param1, param2, param3, dataLen), data);
    return buf;
}

// The buffer may hold a password or key: wiped before it is freed.
void FreeMsg(uint8_t* buf) {
    kelto_memset_s(buf, SARVO_MSG_MAX_LEN, 0, SARVO_MSG_MAX_LEN);
    std::free(buf);
}

// ---- Main-thread handlers ----

// Requests whose work needs a part of the client this build does not carry: the caller learns of the failure
// through the event that reports a failed step of that work.
void AnswerUnavailable(uint32_t msgId) {
    uint32_t ret = SARVO_OK;
    switch (msgId) {
        case SARVO_E_MSG_CONNECT_DEV: ret = SarvoClientNotifyConnectStatus(SARVO_ERR_NOT_READY); break;
        case SARVO_E_MSG_DISCONNECT_DEV: ret = SarvoClientNotifyDisConnectStatus(SARVO_ERR); break;
        case SARVO_E_MSG_AUTH:
        case SARVO_E_MSG_REQ_NO_PARAM_IN: ret = SarvoClientNotifyAuthRst(SARVO_ERR_NOT_READY, SARVO_RETRY_UNKNOWN); break;
        case SARVO_E_MSG_SHARE_DATA: ret = SarvoClientNotifyRsqSendData(SARVO_ERR); break;
        case SARVO_E_MSG_STOP_SHARE_DATA: ret = SarvoClientNotifyStopShareData(SARVO_ERR); break;
        case SARVO_E_MSG_REQ_VERSION_INFO: ret = SarvoClientNotifyUpgradeInfo(SARVO_ERR, nullptr); break;
        case SARVO_E_MSG_REQ_AUX_TOKEN: ret = SarvoClientNotifyRsqReqDataToken(SARVO_ERR); break;
        case SARVO_E_MSG_SERARCH_PROJECTION_CODE: ret = SarvoClientNotifySearchProjectCodeRst(SARVO_ERR, nullptr); break;
        case SARVO_E_MSG_YELT_DETECT: ret = SarvoClientNotifyYeltDetectRst(SARVO_ERR, nullptr); break;
        default: break;
    }
    SARVO_LOG_DATA(SARVO_LOG_ERR, "msg %u not available in this build, failure reported (notify ret 0x%x)", msgId,
                   ret);
}

// The caller stored the item already; the media and audio parts hear of it here, in the order of the requests.
void HandleSetCfg(const KeltoMsgHead& head, const uint8_t* data) {
    SARVO_LOG_DATA(SARVO_LOG_INF, "SARVO_E_MSG_SET_CFG id:0x%x", head.param1);
    SarvoConfigHandOn(head.param1, data);
}

// Answers with the stored value; the request's data carries the first word of the caller's buffer (the audio
// device slot).
void HandleGetCfg(tagMSG_S_Block* block, const KeltoMsgHead& head, const uint8_t* data) {
    uint32_t size = head.param2 > SARVO_MSG_MAX_DATA ? SARVO_MSG_MAX_DATA : head.param2;
    auto* buf = static_cast<uint8_t*>(std::calloc(1, size == 0 ? 1 : size));
    uint32_t ret = SARVO_ERR_NO_MEMORY;
    uint32_t outLen = 0;
    if (buf != nullptr) {
        if (data != nullptr && head.dataLen != 0) std::memcpy(buf, data, head.dataLen < size ? head.dataLen : size);
        ret = SarvoConfigGetCfgParams(head.param1, buf, size);
        if (ret == SARVO_OK) outLen = size;
    }
    SARVO_LOG_DATA(SARVO_LOG_INF, "SARVO_E_MSG_GET_CFG id:0x%x uiRet:%u", head.param1, ret);
    SarvoClientMsgSendResp(block, SARVO_E_MSG_GET_CFG, ret, head.param1, 0, 0, buf, outLen, SARVO_MSG_PRIORITY);
    if (buf != nullptr) std::free(buf);
}

void SarvoClientProcessAppMsg(tagMSG_S_Block* block, const KeltoMsgHead& head, const uint8_t* data) {
    uint32_t moduleType = g_stSarvoClientMng.moduleType;
    TakeWaitEnder(head.msgId);
    if (SarvoCtrlHandleMsg(moduleType, head, data)) return;
    switch (head.msgId) {
        case SARVO_E_MSG_SET_CFG: HandleSetCfg(head, data); break;
        case SARVO_E_MSG_GET_CFG: HandleGetCfg(block, head, data); break;
        case SARVO_E_MSG_START_SEARCH_DEV: {
            tagSARVO_S_SEARCHDEV_INFO info;
            if (data == nullptr || head.dataLen < sizeof(info)) {
                SarvoClientStartSearchDev(nullptr);
                break;
            }
            std::memcpy(&info, data, sizeof(info));
            uint32_t ret = SarvoClientStartSearchDev(&info);
            if (ret != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoClientStartSearchDev fail : 0x%x", ret);
            break;
        }
        case SARVO_E_MSG_STOP_SEARCH_DEV: MainThreadSarvoClientStopSearchDev(head.param1, head.param2); break;
        case SARVO_E_MSG_DISCONNECT_DEV:
            if (moduleType == 1) {
                SARVO_LOG_DATA(SARVO_LOG_INF, "module type 1 ignores disconnect");
                break;
            }
            AnswerUnavailable(head.msgId);
            break;
        case SARVO_E_MSG_MAIN_THREAD_CLOSE_CONNECT:
            if (moduleType == 0 || moduleType == 2) {
                SARVO_LOG_DATA(SARVO_LOG_INF, "close connect: nothing connected in this build");
                break;
            }
            SarvoAudioDisconnectMainProcess();
            break;
        case SARVO_E_MSG_CONNECT_MAIN_PRECESS: {
            tagSARVO_S_CONNECT_INFO info{};
            bool whole = data != nullptr && head.dataLen >= sizeof(info);
            if (whole) std::memcpy(&info, data, sizeof(info));
            uint32_t ret = SarvoAudioConnectMainProcess(whole ? &info : nullptr);
            kelto_memset_s(&info, sizeof(info), 0, sizeof(info));
            if (ret != SARVO_OK) {
                SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoAudioConnectMainProcess fail: %u", ret);
                // The host learns of a link that was not made from the event that reports the audio session.
                SarvoClientNotifyAudioListenResult(SARVO_ERR, 0, nullptr);
            }
            break;
        }
        case SARVO_E_MSG_CLIENT_END:
            SARVO_LOG_DATA(SARVO_LOG_INF, "SARVO_E_MSG_CLIENT_END");
            g_stSarvoClientMng.mainEnd = true;
            break;
        case SARVO_E_MSG_MEDIA_SERVICE_CALLBACK:
            SARVO_LOG_DATA(SARVO_LOG_INF, "media service callback msg, type:%u, buffer:%u", head.param1, head.param2);
            SarvoCM_MediaEvent(data, data != nullptr ? head.dataLen : 0);
            break;
        case SARVO_E_MSG_CONNECT_DEV:
            if (moduleType != 0 && moduleType != 2) {
                AnswerUnavailable(head.msgId);
            } else if (data != nullptr && head.dataLen >= sizeof(tagSARVO_S_CONNECTDEV_INFO)) {
                SarvoClientCtrlConnect(reinterpret_cast<const tagSARVO_S_CONNECTDEV_INFO*>(data));
            } else {
                SarvoClientCtrlConnect(nullptr);
            }
            break;
        case SARVO_E_MSG_AUTH:
            if (moduleType != 0 && moduleType != 2) {
                AnswerUnavailable(head.msgId);
            } else {
                SarvoClientCtrlAuth(data != nullptr && head.dataLen >= sizeof(tagSARVO_S_AUTH_INFO)
                                        ? reinterpret_cast<const tagSARVO_S_AUTH_INFO*>(data)
                                        : nullptr);
            }
            break;
        case SARVO_E_MSG_REQ_NO_PARAM_IN:
            if (moduleType != 0 && moduleType != 2) {
                AnswerUnavailable(head.msgId);
            } else {
                SarvoClientReqInWithoutPassW();
            }
            break;
        case SARVO_E_MSG_REQUEST_AUTH_RESULT: MainThreadRequestAuthResult(); break;
        case SARVO_E_MSG_SCREEN_SIZE_CHANGE:
        case SARVO_E_MSG_FORCE_REFRESH_CAP: MainThreadUpdateEncoderResolution(); break;
        case SARVO_E_MSG_WEB_CTRL_CREATE_CHN:
            WebCtrlCreateChannel(data != nullptr && head.dataLen >= sizeof(tagSARVO_S_WEB_CTRL_CHN)
                                     ? reinterpret_cast<const tagSARVO_S_WEB_CTRL_CHN*>(data)
                                     : nullptr);
            break;
        case SARVO_E_MSG_WEB_CTRL_CLOSE_CHN: WebCtrlCloseChannel(); break;
        case SARVO_E_MSG_WEB_CTRL_OPR:
            WebCtrlOpr(static_cast<int32_t>(head.param1), data, data != nullptr ? head.dataLen : 0);
            break;
        case SARVO_E_MSG_SHARE_DATA:
        case SARVO_E_MSG_STOP_SHARE_DATA:
        case SARVO_E_MSG_REQ_VERSION_INFO:
        case SARVO_E_MSG_REQ_AUX_TOKEN:
        case SARVO_E_MSG_SERARCH_PROJECTION_CODE:
        case SARVO_E_MSG_YELT_DETECT: AnswerUnavailable(head.msgId); break;
        case SARVO_E_MSG_SET_LOCAL_MEDIA_CAPS: {
            tagSARVO_S_LOCAL_VIDEO_CAP caps{};
            bool whole = data != nullptr && head.dataLen >= sizeof(caps);
            if (whole) std::memcpy(&caps, data, sizeof(caps));
            uint32_t ret = SarvoCM_SetLocalCaps(whole ? &caps : nullptr);
            if (ret != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoCM_SetLocalCaps fail: %u", ret);
            break;
        }
        case SARVO_E_MSG_SET_CALLBACK_EVENTS: {
            tagSARVO_S_CALLBACK_EVENT_PROC proc{};
            bool whole = data != nullptr && head.dataLen >= sizeof(proc);
            if (whole) std::memcpy(&proc, data, sizeof(proc));
            uint32_t ret = SarvoCM_SetCallBackEvents(whole ? &proc : nullptr);
            if (ret != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoCM_SetCallBackEvents fail: %u", ret);
            break;
        }
        case SARVO_E_MSG_SET_VIDEO_CONTROL: {
            tagSARVO_S_VIDEO_CONTROL control{};
            bool whole = data != nullptr && head.dataLen >= sizeof(control);
            if (whole) std::memcpy(&control, data, sizeof(control));
            SarvoClientSetVideoControl(whole ? &control : nullptr);
            break;
        }
        case SARVO_E_MSG_SEND_ENC_PARAMS: SendEncParamsToTerminal(SARVO_ENC_PARAMS_REALTIME, head.param1); break;
        case SARVO_E_MSG_SET_CIPHER: {
            tagSARVO_S_CIPHER_LIST list{};
            if (data == nullptr || head.dataLen < sizeof(list)) break;
            std::memcpy(&list, data, sizeof(list));
            SarvoCipherListChange(list);
            break;
        }
        case SARVO_E_MSG_REG_USB_CALLBACK:
        case SARVO_E_MSG_SHARING_PPT:
        case SARVO_E_MSG_HTTP_DETECT_NOTIFY:
        case SARVO_E_MSG_YELT_SRV_RESULT:
        case SARVO_E_MSG_YELT_IP_RESULT:
        case SARVO_E_MSG_SEND_HTTP_DETECT:
        case SARVO_E_MSG_YELT_DETECT_TIMEOUT:
        case SARVO_E_MSG_SET_PROXY:
            if (!IsQuietMsg(head.msgId, head.param1)) {
                SARVO_LOG_DATA(SARVO_LOG_ERR, "msg %u not available in this build, not carried out", head.msgId);
            }
            break;
        default: SARVO_LOG_DATA(SARVO_LOG_ERR, "Error App Msg ID=0x%x", head.msgId); break;
    }
}

void SarvoClientPorcessZORPMsg(tagMSG_S_Block* block) {
    KeltoMsgHead head;
    const uint8_t* data = nullptr;
    if (!KeltoMsgHeadRead(block, &head, &data)) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "process msg malformed, length %u", block != nullptr ? block->ulLength : 0);
        return;
    }
    // The data follows the 60-byte head unaligned: the handlers read records from an aligned copy.
    uint8_t* copy = nullptr;
    if (data != nullptr) {
        copy = static_cast<uint8_t*>(std::malloc(head.dataLen));
        if (copy == nullptr) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "no memory for msg %u", head.msgId);
            return;
        }
        std::memcpy(copy, data, head.dataLen);
    }
    bool quiet = IsQuietMsg(head.msgId, head.param1);
    if (!quiet) SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo client process msg enter, msgId: %#x", head.msgId);
    SarvoClientProcessAppMsg(block, head, copy);
    if (!quiet) SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo client process msg leave, msgId: %#x", head.msgId);
    if (copy != nullptr) {
        // Records that carried a password leave the message wiped once used, the copy always.
        if (head.msgId == SARVO_E_MSG_AUTH || head.msgId == SARVO_E_MSG_WEB_CTRL_CREATE_CHN ||
            head.msgId == SARVO_E_MSG_SET_PROXY) {
            kelto_memset_s(const_cast<uint8_t*>(data), head.dataLen, 0, head.dataLen);
        }
        kelto_memset_s(copy, head.dataLen, 0, head.dataLen);
        std::free(copy);
    }
}

void SarvoClientDispatchMsg() {
    while (!g_stSarvoClientMng.mainEnd.load()) {
        uint32_t ret = ZORP_MSG_GetAndDispatchByName(SARVO_QUEUE_PROCESS, 0);
        if (ret == 0 || ret == ZORP_MSG_ERR_NOMSG) continue;
        SARVO_LOG_DATA(SARVO_LOG_ERR, "dispatch process msg fail: 0x%x, errno %d: %s", ret, ZORP_GetLastErr(),
                       ZORP_StrError(ZORP_GetLastErr()));
        if (ret == SARVO_ERR_TOO_LARGE) continue;
        g_stSarvoClientMng.bIsRuning = 0;
        break;
    }
}

// Set on sarvo_main itself.
thread_local bool t_onMainThread = false;

void* SarvoClientMainProcess(void*) {
    ZORP_PthreadSetName("sarvo_main");
    t_onMainThread = true;
    uint32_t waits = 0;
    bool queue = false;
    while (ZORP_MSGP_IsRuning() == 0) {
        if (++waits > kMsgpWaits) break;
        SARVO_LOG_DATA(SARVO_LOG_DBG, "wait msgp count : %u", waits);
        ZORP_SleepMs(10);
    }
    if (waits > kMsgpWaits) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "init msgp failed:0x%x!", SARVO_ERR_NOT_READY);
    } else if (uint32_t ret = ZORP_MSG_Init(SARVO_QUEUE_PROCESS, SARVO_QUEUE_BYTES, SARVO_QUEUE_MSGS); ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "init process msg queue failed : 0x%x!", ret);
    } else if (ret = ZORP_MSG_RegisterMIDByName(SARVO_QUEUE_PROCESS, 0, SarvoClientPorcessZORPMsg); ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "register process msg function failed : 0x%x", ret);
        ZORP_MSG_DestroyByName(SARVO_QUEUE_PROCESS);
    } else {
        queue = true;
    }
    if (queue) {
        g_stSarvoClientMng.queueReady = 1;
        if (SarvoCientCtrlInit() != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoCientCtrlInit fail");
        if (SarvoConfigInit() != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoConfigInit fail");
        bool session = g_stSarvoClientMng.moduleType == 0 || g_stSarvoClientMng.moduleType == 2;
        if (session && SarvoSessionInit() != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoSessionInit fail");
        // The web control channel exists in the desktop client over the network only; elsewhere its clients stay
        // absent and its requests fail.
        if (g_stSarvoClientMng.moduleType == 0 && WebCtrlInit() != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "WebCtrlInit fail");
        }
        // The audio process's link to its main process exists in module type 1 only.
        // The media service: video and data for the share in module types 0 and 2, audio only in the audio
        // process (after its link's block); without it the requests that need it fail.
        if (session && SarvoCM_MediaServiceInit(g_stSarvoClientMng.moduleType) != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoCM_MediaServiceInit fail");
        }
        if (g_stSarvoClientMng.moduleType == 1) {
            if (SarvoAudioInitBasicBlock() != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoAudioInitBasicBlock fail");
            if (SarvoCM_MediaServiceInit(1) != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoCM_MediaServiceInit fail");
        }
        g_stSarvoClientMng.bIsRuning = 1;
        SarvoClientDispatchMsg();
        ZORP_MSG_UnRegMIDByName(SARVO_QUEUE_PROCESS, 0);
        SarvoAudioUninitBasicBlock();
        WebCtrlUninit();
        SarvoClientCtrlUninit();
        SarvoSessionUninit();
        SarvoConfigUnInit();
        ZORP_MSG_DestroyByName(SARVO_QUEUE_PROCESS);
    }
    g_stSarvoClientMng.queueReady = 1;
    // Also when it was never started: its logs end.
    SarvoCM_MediaServiceUnInit();
    SARVO_LOG_DATA(SARVO_LOG_INF, "SarvoClientMainProcess leave");
    return nullptr;
}

void* SarvoClientMsgProcThread(void*) {
    ZORP_PthreadSetName("sarvo_msgp");
    uint32_t ret = ZORP_MSGP_Main();
    if (ret != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_MSGP_Main fail: 0x%x", ret);
    return nullptr;
}

// Uploads the share's frames and sound while the flag is set; it waits while there is nothing to send.
void* SarvoClientCodecDataSendThread(void*) {
    ZORP_PthreadSetName("sarvo_codec");
    while (g_stSarvoClientMng.codecSend.load() == 1) HttpsCodecDataSendThread(g_stSarvoClientMng.codecSend);
    return nullptr;
}

void Join(bool& started, ZORP_THREAD_ID thread, const char* name) {
    if (!started) return;
    started = false;
    if (ZORP_PthreadJoin(thread, nullptr) != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "join %s thread fail", name);
}

// A host may stop the loop under the client and end the process while the client's main thread winds down (its
// media service's stop among the rest): the library ends the client first, before the libraries it uses go. A
// client whose loop still runs is left as it is at the process's end, and so is its loop. Made at the first init,
// so it runs before the statics that existed by then are destroyed.
void RegisterExitStop() {
    struct ExitStop {
        ~ExitStop() {
            if (g_stSarvoClientMng.mainThreadStarted) {
                const bool onMain = pthread_equal(pthread_self(), g_stSarvoClientMng.stMainThread) != 0;
                if (onMain || ZORP_MSGP_IsRuning() != 0) return;
                SarvoClientUninit();
            }
            // The loop outlived the client: it goes with the library.
            if (g_msgThreadStarted) {
                ZORP_MSGP_Uninit();
                Join(g_msgThreadStarted, g_msgThread, "msgp");
            }
        }
    };
    static ExitStop stop;
}

}  // namespace

uint32_t sarvo_client_msg_asynsend(uint32_t msgId, uint32_t result, uint32_t param1, uint32_t param2,
                                   uint32_t param3, const void* data, uint32_t dataLen, const char* src,
                                   uint32_t srcMid, const char* dst, uint32_t dstMid, uint32_t priority) {
    if (data == nullptr) dataLen = 0;
    if (dataLen > SARVO_MSG_MAX_DATA) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "msg size err(%u too large)", SARVO_MSG_HEAD_LEN + dataLen);
        return SARVO_ERR_TOO_LARGE;
    }
    uint8_t* buf = BuildMsg(msgId, result, param1, param2, param3, data, dataLen);
    if (buf == nullptr) return SARVO_ERR;
    uint32_t ret = ZORP_MSG_AsynSend(buf, SARVO_MSG_HEAD_LEN + dataLen, src, srcMid, dst, dstMid, priority);
    FreeMsg(buf);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "ulResult : %08x, system errno is %d: %s", ret, ZORP_GetLastErr(),
                       ZORP_StrError(ZORP_GetLastErr()));
    } else if (!IsQuietMsg(msgId, param1)) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "post msg %u [%s -> %s] p1:%u p2:%u len:%u", msgId, src, dst, param1, param2,
                       dataLen);
    }
    return ret;
}

uint32_t sarvo_client_msg_synsend(uint32_t msgId, uint32_t result, uint32_t param1, uint32_t param2,
                                  uint32_t param3, const void* data, uint32_t dataLen, const char* src,
                                  uint32_t srcMid, const char* dst, uint32_t dstMid, tagMSG_S_Block** resp) {
    if (data == nullptr) dataLen = 0;
    if (dataLen > SARVO_MSG_MAX_DATA) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "msg size err(%u too large)", SARVO_MSG_HEAD_LEN + dataLen);
        return SARVO_ERR_TOO_LARGE;
    }
    if (std::strcmp(src, dst) == 0) {
        SARVO_LOG_DATA(SARVO_LOG_WAR,
                       "[%s] sends msg to itself using SynSend, this may cause problem, use AsynSend insteed", src);
    }
    uint8_t* buf = BuildMsg(msgId, result, param1, param2, param3, data, dataLen);
    if (buf == nullptr) return SARVO_ERR;
    uint32_t ret = ZORP_MSG_SynSend(buf, SARVO_MSG_HEAD_LEN + dataLen, src, srcMid, dst, dstMid,
                                    SARVO_SYNSEND_WAIT_MS, resp);
    FreeMsg(buf);
    if (ret != 0) return ret;
    if (*resp == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "pstRespMsg is NULL.");
        return SARVO_ERR;
    }
    return SARVO_OK;
}

uint32_t SarvoClientMsgSynSend(uint32_t msgId, uint32_t param1, uint32_t param2, uint32_t param3, const void* data,
                               uint32_t dataLen, void* out, uint32_t* outLen) {
    tagMSG_S_Block* resp = nullptr;
    uint32_t ret = sarvo_client_msg_synsend(msgId, 0, param1, param2, param3, data, dataLen, SARVO_QUEUE_NOTIFY, 0,
                                            SARVO_QUEUE_PROCESS, 0, &resp);
    if (ret == SARVO_OK) {
        KeltoMsgHead head;
        const uint8_t* respData = nullptr;
        if (!KeltoMsgHeadRead(resp, &head, &respData)) {
            ret = SARVO_ERR;
        } else {
            ret = head.result;
            if (out != nullptr && outLen != nullptr) {
                uint32_t n = head.dataLen < *outLen ? head.dataLen : *outLen;
                if (n != 0) std::memcpy(out, respData, n);
                *outLen = n;
            }
        }
        ZORP_MSG_SynRespFree(resp);
    }
    if (ret != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "SynSend MSG:%x failed! uiRet:%x", msgId, ret);
    return ret;
}

uint32_t SarvoClientMsgSendResp(tagMSG_S_Block* request, uint32_t msgId, uint32_t result, uint32_t param1,
                                uint32_t param2, uint32_t param3, const void* data, uint32_t dataLen,
                                uint32_t priority) {
    if (request == nullptr) return SARVO_ERR_INVALID_PARAM;
    if ((request->ulFlags & ZORP_MSG_FLAG_SYNC) == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "NOT Sync msg, msgid: %#x, from [%s, sendMid=%#x] to [%s, recvMid=%#x]", msgId,
                       request->acSrcName, request->ulSenderThread, request->acDstName, request->ulDstMid);
        return SARVO_ERR;
    }
    if (data == nullptr) dataLen = 0;
    if (dataLen > SARVO_MSG_MAX_DATA) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "msg size err(%u too large)", SARVO_MSG_HEAD_LEN + dataLen);
        return SARVO_ERR_TOO_LARGE;
    }
    uint8_t* buf = BuildMsg(msgId, result, param1, param2, param3, data, dataLen);
    if (buf == nullptr) return SARVO_ERR;
    uint32_t ret = ZORP_MSG_SendResp(request, buf, SARVO_MSG_HEAD_LEN + dataLen, priority);
    FreeMsg(buf);
    if (ret != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_MSG_SendResp fail: 0x%x", ret);
    return ret;
}

uint32_t SarvoPostRequest(uint32_t msgId, uint32_t param1, uint32_t param2, const void* data, uint32_t dataLen) {
    // Counted before it can be taken, so that a wait running now sees it.
    std::atomic<uint32_t>* count = WaitEnder(msgId);
    if (count != nullptr) ++*count;
    uint32_t ret = sarvo_client_msg_asynsend(msgId, 0, param1, param2, 0, data, dataLen, SARVO_QUEUE_PROCESS, 0,
                                             SARVO_QUEUE_PROCESS, 0, SARVO_MSG_PRIORITY);
    if (ret != SARVO_OK) TakeWaitEnder(msgId);
    return ret;
}

bool SarvoMainWaitEnded() {
    if (g_endPosted.load()) return true;
    const uint32_t status = SarvoCtrlGetStatus();
    if (g_disconnectsPosted.load() > 0 && status != SARVO_STATUS_FREE) return true;
    return g_connectsPosted.load() > 0 && status == SARVO_STATUS_CONNECTING;
}

bool SarvoOnMainThread() { return t_onMainThread; }

uint32_t SarvoClientModuleType() { return g_stSarvoClientMng.moduleType; }

void SarvoClientSetTestMode() { g_bStartMsgProc = 0; }
bool SarvoClientRunsMsgProc() { return g_bStartMsgProc.load() == 1; }

uint32_t SarvoClientInit(uint32_t moduleType) {
    SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo client version 2.1, built %s", __DATE__);
    if (moduleType >= kModuleTypeCount) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "module type invalid: %u", moduleType);
        return SARVO_ERR;
    }
    ResetMng();
    g_stSarvoClientMng.moduleType = moduleType;
    // Type 2 runs its control sockets and HTTPS requests through the dongle; set before any thread uses them.
    SetVelkaroModule(moduleType == 2 ? 1 : 0);
    CHttpsClient::SetHttpClientModule(moduleType == 2 ? 1 : 0);
    // A loop that another library of the process runs is left to it; the one started here stays for later inits.
    if (g_bStartMsgProc.load() == 1 && ZORP_MSGP_IsRuning() == 0 && !g_msgThreadStarted) {
        int ret = ZORP_PthreadCreate(&g_msgThread, nullptr, SarvoClientMsgProcThread, nullptr);
        if (ret != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_PthreadCreate MsgPthread failed : %x", ret);
            return SARVO_ERR;
        }
        g_msgThreadStarted = true;
    }
    RegisterExitStop();
    int ret = ZORP_PthreadCreate(&g_stSarvoClientMng.stMainThread, nullptr, SarvoClientMainProcess, nullptr);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_PthreadCreate MainThread failed : %x", ret);
        return SARVO_ERR;
    }
    g_stSarvoClientMng.mainThreadStarted = true;
    uint32_t waits = 0;
    while (g_stSarvoClientMng.queueReady.load() != 1 || g_stSarvoClientMng.bIsRuning.load() != 1) {
        if (++waits > kReadyWaits) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "sarvo client msg init fail!");
            return SARVO_ERR_NOT_READY;
        }
        ZORP_SleepMs(10);
    }
    g_stSarvoClientMng.codecSend = 1;
    SarvoShareSetRunning(true);
    SarvoCM_SetShareHook(SubmitDataFun);
    ret = ZORP_PthreadCreate(&g_stSarvoClientMng.stCodecSendThread, nullptr, SarvoClientCodecDataSendThread,
                             nullptr);
    if (ret != 0) {
        g_stSarvoClientMng.codecSend = 0;
        SarvoShareSetRunning(false);
        SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_PthreadCreate CodecSendThread failed : %x", ret);
        return SARVO_ERR;
    }
    g_stSarvoClientMng.codecThreadStarted = true;
    SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo client msg init finish, wait count : %u", waits);
    return SARVO_OK;
}

void SarvoClientUninit() {
    if (!g_stSarvoClientMng.mainThreadStarted && !g_stSarvoClientMng.codecThreadStarted) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "g_stSarvoClientMng.bIsRuning is false");
        return;
    }
    // A loop stopped under the client has ended its main thread's dispatch already: the thread winds down by
    // itself and is joined all the same, so that nothing of it runs once uninit returned.
    const bool running = g_stSarvoClientMng.bIsRuning.load() != 0;
    // The main thread handles the search stop before the end message (same priority, posted first), and the
    // notify thread keeps running until the main thread has ended, so the search's end event reaches the caller
    // before event 22.
    // A wait of the main thread on a peer ends now: the end is taken once that wait is over.
    if (running) g_endPosted = true;
    if (running) SarvoClientStopSearchDev(SARVO_SEARCH_STOP_CLIENT_END);
    g_stSarvoClientMng.bIsRuning = 0;
    g_stSarvoClientMng.codecSend = 0;
    // The encoder hook and the sound insert stop holding their items back.
    SarvoShareSetRunning(false);
    uint32_t ret = running ? SarvoPostRequest(SARVO_E_MSG_CLIENT_END, 0, 0, nullptr, 0) : SARVO_ERR;
    if (ret != SARVO_OK) {
        if (running) SARVO_LOG_DATA(SARVO_LOG_ERR, "post client end msg fail: 0x%x", ret);
        g_stSarvoClientMng.mainEnd = true;
    }
    Join(g_stSarvoClientMng.codecThreadStarted, g_stSarvoClientMng.stCodecSendThread, "codec send");
    Join(g_stSarvoClientMng.mainThreadStarted, g_stSarvoClientMng.stMainThread, "main");
    SarvoClientNotifyStop();
    ResetMng();
    SarvoCipherListFree();
}

extern "C" {

SARVO_API uint32_t kelto_sarvo_client_init(uint32_t moduleType) {
    SARVO_LOG_API(SARVO_LOG_INF, "Enter, module type:%u", moduleType);
    uint32_t ret = SarvoClientInit(moduleType);
    SARVO_LOG_API(SARVO_LOG_INF, "Leave:%u", ret);
    return ret;
}

SARVO_API uint32_t kelto_sarvo_client_uninit(void) {
    SARVO_LOG_API(SARVO_LOG_INF, "Enter");
    SarvoClientUninit();
    SarvoCM_LogStop();
    return SARVO_OK;
}

SARVO_API void kelto_sarvo_client_test_mode(void) { SarvoClientSetTestMode(); }

}  // extern "C"
