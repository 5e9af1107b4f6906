// The terminal's control messages: the frames of one received buffer read in order and the action of each id.
// Runs on sarvo_main, to which the control receive thread hands each buffer; actions that end the connection post
// message 46 and never close it here.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "sarvo_ctrl.h"
#include "sarvo_internal.h"
#include "sarvo_media.h"
#include "sarvo_share.h"

namespace {

// Flags kept between messages.
std::atomic<uint32_t> g_encCapsReceived{0};
std::atomic<uint32_t> g_firstCapSent{0};
// The two capability flags move together: what a capability answer is, is decided and marked at once, so a share
// starting on the main thread meanwhile finds both as they were before it or both as they are after.
std::mutex g_capsMutex;
std::atomic<uint32_t> g_stopMsgPending{0};
std::atomic<uint32_t> g_cmdAsHeartbeat{0};
std::atomic<uint32_t> g_confState{0};
std::atomic<uint32_t> g_hbAnswered{0};
std::atomic<uint32_t> g_missedHb{0};
std::atomic<uint32_t> g_authReason{0};
// The terminal's session answer announced remote support ("supportRemote", 1 when it says nothing).
std::atomic<bool> g_remoteSupport{false};
// Why the last dropped input was dropped (logged once per reason until input is taken again).
std::atomic<uint32_t> g_inputDropLogged{0};
// The share the user asked for, as far as the terminal answered it; the terminal's own claims change nothing.
std::atomic<SarvoShareAsk> g_shareAsk{SarvoShareAsk::None};
// Requests of this client whose one answer is awaited: the sending token (30002) and the upgrade information
// (30000). An answer nobody asked for is dropped.
std::atomic<bool> g_tokenAsked{false};
// Until when (the steady clock, in ms) the upgrade information is awaited; 0 while it is not.
std::atomic<int64_t> g_upgradeDeadline{0};
std::atomic<uint32_t> g_upgradeWaitMs{5000};

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// Kinds of unasked messages logged already (one line each until this client asks again).
std::atomic<uint32_t> g_unaskedLogged{0};
// The user's stop whose answer (21007) is awaited (its number, 0 for none), and the answers still owed by stops the
// client stopped waiting for. Numbers are never reused, so that a late expiry finds nothing to give up.
std::atomic<uint32_t> g_stopAwaited{0};
std::atomic<uint32_t> g_stopOwed{0};
std::atomic<uint32_t> g_stopSerial{0};

enum Unasked : uint32_t {
    kUnaskedCodecInfo = 1u << 0,
    kUnaskedShareAnswer = 1u << 1,
    kUnaskedStartSend = 1u << 2,
    kUnaskedToken = 1u << 3,
    kUnaskedUpgrade = 1u << 4,
    kUnaskedStopSend = 1u << 5,
    kUnaskedStopShare = 1u << 6,
};

// Input went to the host's receiver since the way last closed: what the terminal pressed may still be held. Taken
// and handed on under the mutex, so that no record passes the gate while its close is being told.
std::mutex g_inputMutex;
bool g_inputTaken = false;

// The terminal ended the share it showed: a share the user asks for meanwhile is a new one and stays.
void EndRunningShare() {
    SarvoShareAsk sharing = SarvoShareAsk::Sharing;
    g_shareAsk.compare_exchange_strong(sharing, SarvoShareAsk::None);
    SarvoInputMayHaveEnded();
}

void DropUnasked(uint32_t kind, uint16_t id, const char* what) {
    if ((g_unaskedLogged.fetch_or(kind) & kind) != 0) return;
    SARVO_LOG_CTRL(SARVO_LOG_WAR, "terminal message %u dropped: %s", id, what);
}

// 21007 taken: back to the connected state, event 8 with 0; nothing of the share goes after.
void StopSending() {
    EndRunningShare();
    SarvoShareEnd();
    uint32_t sending = SARVO_STATUS_SEND;
    if (!SarvoCtrlStatusFromTo(&sending, SARVO_STATUS_CONNECT)) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "current status is not SARVO_STATUS_SEND: %u", sending);
    }
    SarvoClientNotifyDevStopSendData(SARVO_OK);
}

bool TakeOwedStopAnswer() {
    uint32_t owed = g_stopOwed.load();
    while (owed != 0 && !g_stopOwed.compare_exchange_weak(owed, owed - 1)) {
    }
    return owed != 0;
}

enum : uint16_t {
    SRV2CLT_CONNECT_ACK = 21000,
    SRV2CLT_AUTH_RESULT = 21001,
    SRV2CLT_HEART_ACK = 21003,
    SRV2CLT_ENC_CAPS = 21004,
    SRV2CLT_CLOSE = 21005,
    SRV2CLT_START_SEND = 21006,
    SRV2CLT_STOP_SEND = 21007,
    SRV2CLT_NEW_ENC_CAPS = 21008,
    SRV2CLT_IFRAME_REQ = 21009,
    SRV2CLT_SHARE_ACK = 21010,
    SRV2CLT_FLOW_CTRL = 21011,
    SRV2CLT_FRAME_CTRL = 21012,
    SRV2CLT_MTU = 21013,
    SRV2CLT_CONF_STATE = 21014,
    SRV2CLT_UPGRADE_INFO = 31000,
    SRV2CLT_TOKEN_ACK = 31002,
    SRV2CLT_STOP_SHARE = 31003,
    SRV2CLT_DEBUG_CMD = 31004,
    SRV2CLT_ICP_HEART = 36001,
    SRV2CLT_ICP_AUDIO_END_CALL = 36007,
    SRV2CLT_HID_DATA = 36102,
};

enum InputRefusal : uint32_t { kInputTaken = 0, kInputNotSharing = 1, kInputNoRemoteSupport = 2 };

// Why the terminal's input would be dropped now (kInputTaken: it is not).
uint32_t InputRefusalNow() {
    const bool shared = g_shareAsk.load() == SarvoShareAsk::Sharing && SarvoCtrlGetStatus() == SARVO_STATUS_SEND;
    return !shared ? kInputNotSharing : !g_remoteSupport.load() ? kInputNoRemoteSupport : kInputTaken;
}

// The terminal drives this computer only while a share runs that the user started and has not stopped, and it
// said it supports remote control; anything else is dropped, with one log line per reason.
bool InputAllowed() {
    const uint32_t why = InputRefusalNow();
    uint32_t logged = g_inputDropLogged.exchange(why);
    if (why == kInputTaken) return true;
    if (logged != why) {
        SARVO_LOG_CTRL(SARVO_LOG_WAR, "terminal input dropped: %s",
                       why == kInputNotSharing ? "no share the user started runs"
                                               : "the terminal did not announce remote support");
    }
    return false;
}

// What an action says about the rest of the buffer and the heartbeat.
struct Outcome {
    bool endBuffer = false;
    bool heartbeat = true;
};

// A frame that should carry data and carries none: the rest of the buffer is dropped, and it is no heartbeat.
Outcome NullData() {
    SARVO_LOG_CTRL(SARVO_LOG_ERR, "Receive null data");
    Outcome o;
    o.endBuffer = true;
    o.heartbeat = false;
    return o;
}

void OnConnectAck(const SarvoTermFrame& f) {
    MsgProcChangeMTU(SARVO_MEDIA_MTU_MAX);
    SarvoCtrlFreeConnectTimer();
    if (f.param == 1) {
        SarvoClientNotifyConnectStatus(SARVO_OK);
    } else {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Connect [terminal] failed, reason: %u[4: busy]", f.param1);
        SarvoCtrlPostClose();
        SarvoClientNotifyConnectStatus(f.param1);
    }
}

void OnStartSend(uint16_t id) {
    if (g_encCapsReceived.load() != 1) {
        SARVO_LOG_CTRL(SARVO_LOG_WAR, "Receive the state msg before submit data. so return!");
        return;
    }
    // The terminal takes the share this client asked for (its answer 21010 may come first); a start of the
    // terminal's own, or one after the user stopped, starts nothing.
    SarvoShareAsk asked = SarvoShareAsk::Requested;
    if (!g_shareAsk.compare_exchange_strong(asked, SarvoShareAsk::Sharing) &&
        !(asked == SarvoShareAsk::Accepted && g_shareAsk.compare_exchange_strong(asked, SarvoShareAsk::Sharing))) {
        DropUnasked(kUnaskedStartSend, id, "a start of sending for no share request of this client");
        return;
    }
    g_stopMsgPending = 0;
    SarvoCtrlSetStatus(SARVO_STATUS_SEND);
    SarvoClientNotifyDevSendData();
}

void OnStopSend(uint16_t id) {
    SARVO_LOG_CTRL(SARVO_LOG_INF, "the current connect status: %u[1:connecting; 5:send]", SarvoCtrlGetStatus());
    if (g_stopAwaited.exchange(0) != 0) {
        // The answer to the user's stop, whatever state the share had reached: it ends.
        StopSending();
    } else if (TakeOwedStopAnswer()) {
        SARVO_LOG_CTRL(SARVO_LOG_WAR, "late answer to a stop given up on, dropped");
    } else if (g_encCapsReceived.load() != 1) {
        SARVO_LOG_CTRL(SARVO_LOG_WAR, "Receive the state msg before submit data. so return!");
    } else if (g_stopMsgPending.load() == 1) {
        SARVO_LOG_CTRL(SARVO_LOG_WAR, "Receive 21007 between 20005 and 21010/21006. so return!");
    } else if (SarvoCtrlGetStatus() == SARVO_STATUS_SEND) {
        // The terminal stops taking the stream on its own: nothing more goes to it.
        StopSending();
    } else {
        DropUnasked(kUnaskedStopSend, id, "a stop of sending while nothing is sent");
    }
}

Outcome OnNewEncCaps(const SarvoTermFrame& f) {
    if (f.dataLen == 0) return NullData();
    Outcome o;
    if (SarvoCtrlGetSolutionVersion() == SARVO_SOLUTION_2_0 && SarvoCtrlGetStatus() != SARVO_STATUS_SEND) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "no need to re-create the encoder while nothing is sent");
        o.heartbeat = false;
        return o;
    }
    MsgProcStartEncode(f.data, f.dataLen);
    return o;
}

void OnShareAck(const SarvoTermFrame& f, uint16_t id) {
    // The one answer to this client's share request: a refusal ends the request, an acceptance awaits the start
    // (21006). Any other 21010 is the terminal's own and changes nothing.
    SarvoShareAsk asked = SarvoShareAsk::Requested;
    const SarvoShareAsk next = f.param1 != 0 ? SarvoShareAsk::None : SarvoShareAsk::Accepted;
    if (!g_shareAsk.compare_exchange_strong(asked, next)) {
        DropUnasked(kUnaskedShareAnswer, id, "a share answer for no share request of this client");
        return;
    }
    SarvoClientNotifyRsqSendData(f.param1 != 0 ? f.param2 : SARVO_OK);
    g_stopMsgPending = 0;
    if (SarvoCtrlIsNewVersion()) g_encCapsReceived = 1;
    if (f.param1 != 0) MsgProcShareRefused();
}

Outcome OnUpgradeInfo(const SarvoTermFrame& f, uint16_t id) {
    if (f.dataLen == 0) return NullData();
    // Shown to the user only as the answer to this client's request (30000), once, within its wait.
    const int64_t deadline = g_upgradeDeadline.exchange(0);
    if (deadline == 0) {
        DropUnasked(kUnaskedUpgrade, id, "upgrade information nobody asked for");
        return Outcome();
    }
    if (SteadyMs() >= deadline) {
        DropUnasked(kUnaskedUpgrade, id, "upgrade information after its request's wait");
        return Outcome();
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "GetDataLen: %u, VersionSize: %zu", f.dataLen, sizeof(tagSARVO_S_APP_VER_INFO));
    // Bounded by the record, each text ending inside its own field: a longer payload is cut, a shorter one leaves
    // the rest zero.
    tagSARVO_S_APP_VER_INFO info{};
    std::memcpy(&info, f.data, f.dataLen < sizeof(info) ? f.dataLen : sizeof(info));
    info.app_version[sizeof info.app_version - 1] = '\0';
    info.download_address[sizeof info.download_address - 1] = '\0';
    SarvoClientNotifyUpgradeInfo(SARVO_OK, &info);
    return Outcome();
}

void OnStopShare(uint16_t id) {
    // The share ends here; the answer to a stop the user asked for may still follow, and ends nothing. While
    // nothing is shared (none asked for, none sent, no stop awaited) it is a stop of nothing: an idle encoder may
    // close, and nothing is reported.
    const bool shared = g_shareAsk.load() != SarvoShareAsk::None || g_stopAwaited.load() != 0 ||
                        SarvoCtrlGetStatus() == SARVO_STATUS_SEND;
    if (!shared) DropUnasked(kUnaskedStopShare, id, "a stop of the share while nothing is shared");
    if (g_stopAwaited.exchange(0) != 0) ++g_stopOwed;
    EndRunningShare();
    MsgProcCloseEncoder(shared);
}

void OnDebugCommand(const SarvoTermFrame& f, uint16_t id) {
    SARVO_LOG_CTRL(SARVO_LOG_INF, "[tcp]clt<-srv:%u, SARVO_TCP_SRV2CLT_SEND_DEBUG_CMD_IND, len=%u.", id, f.dataLen);
    if (f.dataLen == 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Invalid param!");
        return;
    }
    tagSARVO_S_DEBUG_CMD cmd{};
    std::memcpy(&cmd, f.data, f.dataLen < sizeof(cmd) ? f.dataLen : sizeof(cmd));
    SarvoClientNotifyDbgCmd(&cmd, f.dataLen);
}

void OnHidData(const SarvoTermFrame& f) {
    SARVO_HID_RECV_FUNC hid = SarvoGetHidRecv();
    if (hid == nullptr) return;
    std::lock_guard<std::mutex> lock(g_inputMutex);
    if (!InputAllowed()) return;
    g_inputTaken = true;
    int ret = hid(f.data, f.dataLen);
    if (ret != 0) SARVO_LOG_CTRL(SARVO_LOG_ERR, "g_hidDataToVelkaro ret %d!", ret);
}

// An id no case takes: the audio process link's are ignored, any other ends the buffer.
Outcome OnOther(uint16_t id) {
    Outcome o;
    o.heartbeat = false;
    if (id >= SRV2CLT_ICP_HEART && id <= SRV2CLT_ICP_AUDIO_END_CALL) {
        // The audio process link is not part of this build.
        SARVO_LOG_CTRL(SARVO_LOG_INF, "audio process message %u ignored", id);
        return o;
    }
    SARVO_LOG_CTRL(SARVO_LOG_ERR, "unknow cmd: %u", id);
    o.endBuffer = true;
    return o;
}

Outcome Act(const SarvoTermFrame& f, uint16_t id) {
    Outcome o;
    switch (id) {
        case SRV2CLT_CONNECT_ACK: OnConnectAck(f); break;
        case SRV2CLT_AUTH_RESULT: MsgProcCertificate(f.param, f.param1); break;
        case SRV2CLT_HEART_ACK:
            SarvoCtrlHeartbeatAnswered();
            SARVO_LOG_CTRL(SARVO_LOG_DBG, "Receive the response of the heart beat!");
            o.heartbeat = false;
            break;
        case SRV2CLT_ENC_CAPS:
            if (f.dataLen == 0) return NullData();
            MsgProcSubmitData(f.data, f.dataLen);
            break;
        case SRV2CLT_CLOSE:
            SARVO_LOG_CTRL(SARVO_LOG_INF, "Dev close connect");
            SarvoCtrlPostClose();
            SarvoClientNotifyDevDisConnect(f.param1);
            break;
        case SRV2CLT_START_SEND: OnStartSend(id); break;
        case SRV2CLT_STOP_SEND: OnStopSend(id); break;
        case SRV2CLT_NEW_ENC_CAPS: return OnNewEncCaps(f);
        case SRV2CLT_IFRAME_REQ: MsgProcSendIFrameReq(); break;
        case SRV2CLT_SHARE_ACK: OnShareAck(f, id); break;
        case SRV2CLT_FLOW_CTRL: MsgProcFlowCtrl(f.param1); break;
        case SRV2CLT_FRAME_CTRL: MsgProcChangeFrameCode(f.param1, f.param2); break;
        case SRV2CLT_MTU: MsgProcChangeMTU(f.param1); break;
        case SRV2CLT_CONF_STATE:
            g_confState = f.param1;
            SarvoClientNotifyDevConfState(f.param1, f.param2);
            break;
        case SRV2CLT_UPGRADE_INFO: return OnUpgradeInfo(f, id);
        case SRV2CLT_TOKEN_ACK:
            // A granted token starts the host's share: only the answer to this client's request (30002) counts.
            if (!g_tokenAsked.exchange(false)) {
                DropUnasked(kUnaskedToken, id, "a sending token nobody asked for");
                break;
            }
            SarvoClientNotifyRsqReqDataToken(f.param1);
            break;
        case SRV2CLT_STOP_SHARE: OnStopShare(id); break;
        case SRV2CLT_DEBUG_CMD: OnDebugCommand(f, id); break;
        case SRV2CLT_HID_DATA: OnHidData(f); break;
        default: return OnOther(id);
    }
    return o;
}

enum class CapsAnswer { kAuthentication, kShare, kRenewal, kUnasked };

// What a capability answer (21004) with data is, the flags moved on for it: the answer to the capabilities of a
// "2.0" authentication (taken, nothing started), the share's, new capabilities while an encoder has its own, or a
// newer terminal's codec information for no share the user asked for (flags left alone).
CapsAnswer TakeCapsAnswer() {
    std::lock_guard<std::mutex> lock(g_capsMutex);
    if (g_firstCapSent.load() == 1) {
        g_firstCapSent = 0;
        g_encCapsReceived = 1;
        return CapsAnswer::kAuthentication;
    }
    if (g_encCapsReceived.load() == 1) return CapsAnswer::kRenewal;
    if (SarvoCtrlIsNewVersion() && g_shareAsk.load() != SarvoShareAsk::Preparing) return CapsAnswer::kUnasked;
    g_encCapsReceived = 1;
    return CapsAnswer::kShare;
}

}  // namespace

void SarvoInputMayHaveEnded() {
    std::lock_guard<std::mutex> lock(g_inputMutex);
    if (!g_inputTaken || InputRefusalNow() == kInputTaken) return;
    g_inputTaken = false;
    SARVO_HID_END_FUNC end = SarvoGetHidEnd();
    SARVO_LOG_CTRL(SARVO_LOG_INF, "terminal input ended: %s", end != nullptr ? "what it holds is let go" : "no receiver's end");
    if (end != nullptr) end();
}

void SarvoCtrlResetFlags() {
    {
        std::lock_guard<std::mutex> lock(g_capsMutex);
        g_encCapsReceived = 0;
        g_firstCapSent = 0;
    }
    g_stopMsgPending = 0;
    g_cmdAsHeartbeat = 0;
    g_confState = 0;
    g_hbAnswered = 0;
    g_missedHb = 0;
    g_authReason = 0;
    g_remoteSupport = false;
    g_inputDropLogged = kInputTaken;
    g_shareAsk = SarvoShareAsk::None;
    g_tokenAsked = false;
    g_upgradeDeadline = 0;
    g_unaskedLogged = 0;
    g_stopAwaited = 0;
    g_stopOwed = 0;
    SarvoInputMayHaveEnded();
}

void SarvoShareAskPreparing() {
    g_unaskedLogged = 0;
    g_shareAsk = SarvoShareAsk::Preparing;
}

bool SarvoShareAskRequest() {
    if (!SarvoCtrlIsNewVersion()) {
        g_unaskedLogged = 0;
        g_shareAsk = SarvoShareAsk::Requested;
        return true;
    }
    SarvoShareAsk asked = SarvoShareAsk::Preparing;
    return g_shareAsk.compare_exchange_strong(asked, SarvoShareAsk::Requested);
}

SarvoShareAsk SarvoShareAskEnd() {
    const SarvoShareAsk was = g_shareAsk.exchange(SarvoShareAsk::None);
    SarvoInputMayHaveEnded();
    return was;
}

uint32_t SarvoStopAwait() {
    uint32_t serial = ++g_stopSerial;
    if (serial == 0) serial = ++g_stopSerial;
    // A stop asked while an earlier one still waits: the earlier one's answer is owed from here on.
    if (g_stopAwaited.exchange(serial) != 0) ++g_stopOwed;
    return serial;
}

void SarvoStopNotAwaited() { g_stopAwaited = 0; }

bool SarvoStopGiveUp(uint32_t serial) {
    if (serial == 0 || !g_stopAwaited.compare_exchange_strong(serial, 0)) return false;
    ++g_stopOwed;
    return true;
}
SarvoShareAsk SarvoShareAskState() { return g_shareAsk.load(); }

void SarvoCtrlExpectToken(bool on) {
    if (on) g_unaskedLogged &= ~static_cast<uint32_t>(kUnaskedToken);
    g_tokenAsked = on;
}

void SarvoCtrlExpectUpgrade(bool on) {
    if (on) g_unaskedLogged &= ~static_cast<uint32_t>(kUnaskedUpgrade);
    g_upgradeDeadline = on ? SteadyMs() + g_upgradeWaitMs.load() : 0;
}
uint32_t SarvoCtrlUpgradeWaitMs() { return g_upgradeWaitMs.load(); }
void SarvoCtrlSetUpgradeWaitMs(uint32_t ms) { g_upgradeWaitMs = ms; }
void SarvoCtrlSetRemoteSupport(bool on) {
    g_remoteSupport = on;
    if (!on) SarvoInputMayHaveEnded();
}
void SarvoCtrlClearCapsReceived() {
    std::lock_guard<std::mutex> lock(g_capsMutex);
    g_encCapsReceived = 0;
}
void SarvoCtrlStartShareCaps() {
    std::lock_guard<std::mutex> lock(g_capsMutex);
    g_encCapsReceived = 0;
    g_firstCapSent = 0;
}
void SarvoCtrlSetCmdAsHeartbeat(bool on) { g_cmdAsHeartbeat = on ? 1 : 0; }
void SarvoCtrlSetFirstCapSent(bool on) {
    std::lock_guard<std::mutex> lock(g_capsMutex);
    g_firstCapSent = on ? 1 : 0;
}
void SarvoCtrlSetAuthReason(uint32_t reason) { g_authReason = reason; }
void SarvoCtrlNotifyOlderAuthResult() {
    SARVO_LOG_CTRL(SARVO_LOG_INF, "AuthResult: %u", g_authReason.load());
    SarvoClientNotifyAuthRst(g_authReason.load(), SARVO_RETRY_UNKNOWN);
}
void SarvoCtrlSetStopMsgPending() { g_stopMsgPending = 1; }
void SarvoCtrlClearStopMsgPending() { g_stopMsgPending = 0; }
uint32_t SarvoCtrlConfState() { return g_confState.load(); }
bool SarvoCtrlTakeHeartbeatAnswer() { return g_hbAnswered.exchange(0) == 1; }
uint32_t SarvoCtrlCountMissedHeartbeat() { return ++g_missedHb; }
void SarvoCtrlHeartbeatAnswered() {
    g_hbAnswered = 1;
    g_missedHb = 0;
}

void ParseCtrlReceive(const uint8_t* bytes, int32_t len) {
    if (bytes == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "invalid params");
        return;
    }
    if (len < 1) return;
    size_t n = static_cast<size_t>(len);
    size_t off = 0;
    uint32_t param1 = 0;
    uint32_t param2 = 0;
    while (off < n) {
        SarvoTermFrame f;
        SarvoFrameRead r = SarvoReadTermFrame(bytes + off, n - off, &f);
        if (r == SarvoFrameRead::BadMagic) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "[tcp]clt<-srv: unsupport msg!");
            return;
        }
        if (r == SarvoFrameRead::Short) return;
        if (f.command) {
            param1 = f.param1;
            param2 = f.param2;
            SARVO_LOG_CTRL(SARVO_LOG_DBG, "[tcp]clt<-srv: cmd [%u-%u], param1 = %d, param2 = %d", f.id, f.param,
                           static_cast<int32_t>(f.param1), static_cast<int32_t>(f.param2));
        } else {
            // A data frame keeps the parameters of the buffer's last command frame.
            f.param1 = param1;
            f.param2 = param2;
            SARVO_LOG_CTRL(SARVO_LOG_DBG, "[tcp]clt<-srv: data [%u-%u], datalen = %u", f.id, f.param, f.dataLen);
        }
        uint16_t id = f.id;
        if (id == SRV2CLT_ENC_CAPS && f.dataLen != 0) {
            const CapsAnswer answer = TakeCapsAnswer();
            if (answer == CapsAnswer::kAuthentication) {
                SARVO_LOG_CTRL(SARVO_LOG_INF, "the first capability message was answered");
                off += f.frameLen;
                continue;
            }
            if (answer == CapsAnswer::kUnasked) {
                DropUnasked(kUnaskedCodecInfo, id, "codec information for a share the user did not ask for");
                off += f.frameLen;
                continue;
            }
            if (answer == CapsAnswer::kRenewal) {
                SARVO_LOG_CTRL(SARVO_LOG_INF, "need re-create enc");
                id = SRV2CLT_NEW_ENC_CAPS;
            }
        }
        Outcome o = Act(f, id);
        if (o.endBuffer) return;
        if (o.heartbeat && g_cmdAsHeartbeat.load() == 1) SarvoCtrlHeartbeatAnswered();
        off += f.frameLen;
    }
}
