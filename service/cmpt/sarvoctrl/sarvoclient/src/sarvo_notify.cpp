// Events: the queue "notify", its thread calling the one registered callback, and one emitter per event.
#include <atomic>
#include <cstring>

#include "kelto_os_adapter.h"
#include "sarvo_internal.h"

namespace {

std::atomic<uint32_t> g_bIsNotifyInit{0};
// Set when the thread has passed the end event on: the thread runs until then, so the callback always sees it.
std::atomic<bool> g_notifyEndSeen{false};
std::atomic<KELTO_SARVO_NOTIFY_CALLBACK> g_notifyCallback{nullptr};
ZORP_THREAD_ID g_stMsgNotifyThread{};
bool g_notifyThreadStarted = false;

void SarvoClientNotifyProc(tagMSG_S_Block* block) {
    KeltoMsgHead head;
    const uint8_t* data = nullptr;
    if (block == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "input notify msg is null");
        return;
    }
    if (!KeltoMsgHeadRead(block, &head, &data)) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "notify msg malformed, length %u", block->ulLength);
        return;
    }
    KELTO_SARVO_NOTIFY_CALLBACK callback = g_notifyCallback.load();
    if (callback != nullptr) callback(head.msgId, head.param1, head.param2, const_cast<uint8_t*>(data));
    if (head.msgId == SARVO_E_C_EVT_CLIENT_END && g_bIsNotifyInit.load() == 0) g_notifyEndSeen = true;
}

void* SarvoClientNotifyThread(void*) {
    ZORP_PthreadSetName("sarvo_notify");
    // Runs until the stop's end event has been passed on (checking only the cleared flag could end the loop
    // before the end event reaches the callback).
    while (!g_notifyEndSeen.load()) {
        uint32_t ret = ZORP_MSG_GetAndDispatchByName(SARVO_QUEUE_NOTIFY, 0);
        if (ret == 0 || ret == ZORP_MSG_ERR_NOMSG) continue;
        SARVO_LOG_DATA(SARVO_LOG_ERR, "dispatch notify msg fail: 0x%x (%s)", ret, ZORP_MSG_StrError(ret));
        // A queue that is gone never delivers again.
        if (ret == ZORP_MSG_ERR_QRECV || ret == ZORP_MSG_ERR_NOMODULE) break;
    }
    ZORP_MSG_UnRegMIDByName(SARVO_QUEUE_NOTIFY, 0);
    ZORP_MSG_DestroyByName(SARVO_QUEUE_NOTIFY);
    SARVO_LOG_DATA(SARVO_LOG_INF, "SarvoClientNotifyThread leave, bIsNotifyInit : %u", g_bIsNotifyInit.load());
    return nullptr;
}

uint32_t Emit(const char* name, uint32_t eventId, uint32_t param1, uint32_t param2, const void* data,
              uint32_t dataLen) {
    SARVO_LOG_DATA(SARVO_LOG_INF, "%s: event %u p1:%u p2:%u", name, eventId, param1, param2);
    return SarvoClientNotifyEvent(eventId, param1, param2, data, dataLen);
}

}  // namespace

uint32_t SarvoClientNotifyEvent(uint32_t eventId, uint32_t param1, uint32_t param2, const void* data,
                                uint32_t dataLen) {
    return sarvo_client_msg_asynsend(eventId, 0, param1, param2, 0, data, dataLen, SARVO_QUEUE_NOTIFY, 0,
                                     SARVO_QUEUE_NOTIFY, 0, SARVO_MSG_PRIORITY);
}

void SarvoClientNotifyReset() {
    // A notify thread left running by an uninit that found the client stopped keeps its handle: it is joined by
    // the next stop.
    if (!g_notifyThreadStarted) {
        g_bIsNotifyInit = 0;
        g_notifyCallback = nullptr;
    }
}

uint32_t SarvoClientRegisterNotifyProc(KELTO_SARVO_NOTIFY_CALLBACK callback) {
    if (g_bIsNotifyInit.load() == 1) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "notify callback already registered");
        return SARVO_ERR_TOO_LARGE;
    }
    uint32_t ret = ZORP_MSG_Init(SARVO_QUEUE_NOTIFY, SARVO_QUEUE_BYTES, SARVO_QUEUE_MSGS);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "init notify msg queue failed : 0x%x!", ret);
        return ret;
    }
    ret = ZORP_MSG_RegisterMIDByName(SARVO_QUEUE_NOTIFY, 0, SarvoClientNotifyProc);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "register app msg failed");
        ZORP_MSG_DestroyByName(SARVO_QUEUE_NOTIFY);
        return ret;
    }
    g_notifyCallback = callback;
    g_notifyEndSeen = false;
    g_bIsNotifyInit = 1;
    if (ZORP_PthreadCreate(&g_stMsgNotifyThread, nullptr, SarvoClientNotifyThread, nullptr) != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "create app notify thread failed");
        ZORP_MSG_UnRegMIDByName(SARVO_QUEUE_NOTIFY, 0);
        ZORP_MSG_DestroyByName(SARVO_QUEUE_NOTIFY);
        return SARVO_ERR_TOO_LARGE;
    }
    g_notifyThreadStarted = true;
    return SARVO_OK;
}

void SarvoClientNotifyStop() {
    g_bIsNotifyInit = 0;
    if (!g_notifyThreadStarted) return;
    // Wakes the thread, which passes event 22 to the callback and then ends. A full queue is retried while the
    // thread drains it.
    uint32_t ret = SARVO_ERR;
    for (int tries = 0; tries < 500; ++tries) {
        ret = SarvoClientNotifyEvent(SARVO_E_C_EVT_CLIENT_END, 0, 0, nullptr, 0);
        if (ret == SARVO_OK || ret == ZORP_MSG_ERR_NOMODULE) break;
        ZORP_SleepMs(10);
    }
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "post notify end msg fail: 0x%x", ret);
        g_notifyEndSeen = true;
    }
    if (ZORP_PthreadJoin(g_stMsgNotifyThread, nullptr) != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "join notify thread fail");
    g_notifyThreadStarted = false;
    g_notifyCallback = nullptr;
}

uint32_t SarvoClientNotifySearchRlt(const tagSARVO_S_SEARCHDEV_NOTIFY* record) {
    if (record == nullptr) return SARVO_ERR_INVALID_PARAM;
    return Emit("SARVO_E_C_EVT_DEV_SEARCHED", SARVO_E_C_EVT_DEV_SEARCHED, 0, 0, record, sizeof(*record));
}

uint32_t SarvoClientNotifySearchStop(uint32_t reason, uint32_t searchId) {
    return Emit("SARVO_E_C_EVT_DEV_SEARCHED_STOP", SARVO_E_C_EVT_DEV_SEARCHED_STOP, reason, searchId, nullptr, 0);
}

uint32_t SarvoClientNotifyConnectStatus(uint32_t status) {
    return Emit("SARVO_E_C_EVT_CONNECT_STATUS", SARVO_E_C_EVT_CONNECT_STATUS, status, 0, nullptr, 0);
}

uint32_t SarvoClientNotifyDisConnectStatus(uint32_t result) {
    return Emit("SARVO_E_C_EVT_DISCONNECT_STATUS", SARVO_E_C_EVT_DISCONNECT_STATUS, result, 0, nullptr, 0);
}

uint32_t SarvoClientNotifyDevDisConnect(uint32_t reason) {
    return Emit("SARVO_E_C_EVT_DEVDISCONNECT_STATUS", SARVO_E_C_EVT_DEVDISCONNECT_STATUS, reason, 0, nullptr, 0);
}

uint32_t SarvoClientNotifyAuthRst(uint32_t result, uint32_t retryCount) {
    return Emit("SARVO_E_C_EVT_AUTH_RESULT", SARVO_E_C_EVT_AUTH_RESULT, result, retryCount, nullptr, 0);
}

uint32_t SarvoClientNotifyDevSendData() {
    return Emit("SARVO_E_C_EVT_DEV_SHARE_DATA", SARVO_E_C_EVT_DEV_SHARE_DATA, 0, 0, nullptr, 0);
}

uint32_t SarvoClientNotifyDevStopSendData(uint32_t reason) {
    return Emit("SARVO_E_C_EVT_DEV_STOPSHARE_DATA", SARVO_E_C_EVT_DEV_STOPSHARE_DATA, reason, 0, nullptr, 0);
}

uint32_t SarvoClientNotifyRsqSendData(uint32_t result) {
    return Emit("SARVO_E_C_EVT_SEND_DATA_RESULT", SARVO_E_C_EVT_SEND_DATA_RESULT, result, 0, nullptr, 0);
}

uint32_t SarvoClientNotifyShareData(uint32_t result) {
    return Emit("SARVO_E_C_EVT_SHARE_DATA", SARVO_E_C_EVT_SHARE_DATA, result, 0, nullptr, 0);
}

uint32_t SarvoClientNotifyStopShareData(uint32_t result) {
    return Emit("SARVO_E_C_EVT_STOPSHARE_DATA", SARVO_E_C_EVT_STOPSHARE_DATA, result, 0, nullptr, 0);
}

uint32_t SarvoClientNotifyRsqReqDataToken(uint32_t result) {
    return Emit("SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT", SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT, result, 0, nullptr, 0);
}

uint32_t SarvoClientNotifyDevConfState(uint32_t state, uint32_t inUse) {
    return Emit("SARVO_E_C_EVT_DEV_CONF_STATE", SARVO_E_C_EVT_DEV_CONF_STATE, state, inUse, nullptr, 0);
}

uint32_t SarvoClientNotifyUpgradeInfo(uint32_t result, const tagSARVO_S_APP_VER_INFO* info) {
    if (result != SARVO_OK) {
        return Emit("SARVO_E_C_EVT_UPGRADE_INFO", SARVO_E_C_EVT_UPGRADE_INFO, result, 0, nullptr, 0);
    }
    if (info == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "upgrade info is null");
        return SARVO_ERR;
    }
    return Emit("SARVO_E_C_EVT_UPGRADE_INFO", SARVO_E_C_EVT_UPGRADE_INFO, 0, 0, info, sizeof(*info));
}

uint32_t SarvoClientNotifySrvVersion(const tagSARVO_S_TERMINAL_INFO* info) {
    return Emit("SARVO_E_C_EVT_TEMINAL_INFO", SARVO_E_C_EVT_TEMINAL_INFO, 0, 0, info,
                info != nullptr ? sizeof(*info) : 0);
}

uint32_t SarvoClientNotifyCtrlSessInfo(const tagSARVO_S_CTRL_SESSINFO* info) {
    if (info == nullptr) return SARVO_ERR_INVALID_PARAM;
    // The session id is a secret: only the event's name is logged.
    return Emit("SARVO_E_C_EVT_CTRL_SESSION_INFO", SARVO_E_C_EVT_CTRL_SESSION_INFO, 0, 0, info, sizeof(*info));
}

uint32_t SarvoClientNotifyAudioListenResult(uint32_t result, uint32_t id, const tagSARVO_S_CONNECTDEV_INFO* info) {
    return Emit("SARVO_E_C_LISTEN_LOCAL_AUDIO", SARVO_E_C_LISTEN_LOCAL_AUDIO, result, id, info,
                info != nullptr ? sizeof(*info) : 0);
}

uint32_t SarvoClientNotifyAudioDeviceSetResult(uint32_t result, const tagSARVO_S_AUDIO_DEVICE* device) {
    return Emit("SARVO_E_C_AUDIO_DEVICE", SARVO_E_C_AUDIO_DEVICE, result, 0, device,
                device != nullptr ? sizeof(*device) : 0);
}

uint32_t SarvoClientNotifySearchProjectCodeRst(uint32_t result, const tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT* rst) {
    SARVO_LOG_DATA(SARVO_LOG_INF, "projection code result:%u key:%s", result,
                   rst != nullptr && rst->acTempKey[0] != '\0' ? "***" : "NULL");
    return Emit("SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT", SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT, result, 0, rst,
                rst != nullptr ? sizeof(*rst) : 0);
}

uint32_t SarvoClientNotifyDbgCmd(const tagSARVO_S_DEBUG_CMD* cmd, uint32_t frameLen) {
    uint32_t len = cmd == nullptr ? 0 : (frameLen < sizeof(*cmd) ? frameLen : sizeof(*cmd));
    return Emit("SARVO_E_C_EVT_DBG_CMD_INFO", SARVO_E_C_EVT_DBG_CMD_INFO, 0, 0, cmd, len);
}

uint32_t SarvoClientNotifyYeltDetectRst(uint32_t result, const tagSARVO_S_CTRL_DETECT_INFO* info) {
    if (info == nullptr) {
        return Emit("SARVO_E_C_EVT_YELT_DETECT_RESULT", SARVO_E_C_EVT_YELT_DETECT_RESULT, SARVO_ERR, 0, nullptr, 0);
    }
    return Emit("SARVO_E_C_EVT_YELT_DETECT_RESULT", SARVO_E_C_EVT_YELT_DETECT_RESULT, result, 0, info, sizeof(*info));
}

uint32_t SarvoClientNotifyWebCreChnStatus(uint32_t result) {
    return Emit("SARVO_E_C_EVT_WEB_CTRL_CRECHN_STATUS", SARVO_E_C_EVT_WEB_CTRL_CRECHN_STATUS, result, 0, nullptr, 0);
}

uint32_t SarvoClientNotifyWebCloChnStatus(uint32_t result) {
    return Emit("SARVO_E_C_EVT_WEB_CTRL_CLOCHN_STATUS", SARVO_E_C_EVT_WEB_CTRL_CLOCHN_STATUS, result, 0, nullptr, 0);
}

uint32_t SarvoClientNotifyWebCtrlOprResult(uint32_t opr, uint32_t result) {
    return Emit("SARVO_E_C_EVT_WEB_CTRL_OPRRESULT", SARVO_E_C_EVT_WEB_CTRL_OPRRESULT, opr, result, nullptr, 0);
}

uint32_t SarvoClientNotifyWebContinueStatus(uint32_t status) {
    return Emit("SARVO_E_C_EVT_WEB_CTRL_CONTINUE_STATUS", SARVO_E_C_EVT_WEB_CTRL_CONTINUE_STATUS, status, 0, nullptr,
                0);
}

uint32_t SarvoClientNotifyWebCtrlMailContent(const tagSARVO_S_WEB_CTRL_MAIL_CONTENT* content) {
    if (content == nullptr) return SARVO_ERR_INVALID_PARAM;
    return Emit("SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT", SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT, 0, 0, content,
                sizeof(*content));
}

uint32_t SarvoClientNotifyWebCtrlSpeakerVolume(uint32_t result, uint32_t volume,
                                               const tagSARVO_S_WEB_CTRL_SPEAKERVOLUME* record) {
    if (record == nullptr) return SARVO_ERR_INVALID_PARAM;
    return Emit("SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME", SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME, result, volume, record,
                sizeof(*record));
}

uint32_t SarvoClientNotifyWebCtrlGeneralRespResult(uint32_t eventId, uint32_t result, uint32_t errorId,
                                                   const tagSARVO_S_GENE_RESPONSE* record) {
    if (eventId < SARVO_E_C_EVT_WEB_CTRL_GENERAL_FIRST || eventId > SARVO_E_C_EVT_WEB_CTRL_GENERAL_LAST) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "general response event %u out of range", eventId);
        return SARVO_ERR_INVALID_PARAM;
    }
    return Emit("SARVO_E_C_EVT_WEB_CTRL_GENERAL_RESP", eventId, result, errorId, record,
                record != nullptr ? sizeof(*record) : 0);
}

extern "C" SARVO_API uint32_t kelto_sarvo_client_register_process_notifiy(KELTO_SARVO_NOTIFY_CALLBACK callback) {
    SARVO_LOG_API(SARVO_LOG_INF, "register notify callback %p", reinterpret_cast<void*>(callback));
    return SarvoClientRegisterNotifyProc(callback);
}
