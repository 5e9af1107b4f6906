// The terminal's share messages, run on sarvo_main as the control channel's receive thread hands them over: the
// encoder started on the terminal's codec information (21004) and restarted on a new one (21008), the share request
// (20005), the I-frame, flow, frame-rate and MTU controls, the encoder closed by the terminal (31003); and the
// screen size change (message 43). Whatever ends the connection posts message 46.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "sarvo_ctrl.h"
#include "sarvo_internal.h"
#include "sarvo_media.h"
#include "sarvo_session.h"
#include "sarvo_share.h"

namespace {

// Passed to CloseWithAuthResult when the codec information cannot be applied at the first start;
// kErrShare goes out through CloseWithConnectStatus instead, so the two numbers reach different
// notifications.
constexpr uint32_t kErrMedia = 8;
constexpr uint32_t kErrShare = 7;

// Set by SarvoShareSetRequestSentHook and read in SarvoClientShareData; atomic, so it may be set
// from a thread other than the one that sends the request. Null means no call.
std::atomic<void (*)()> g_requestSentHook{nullptr};

// Decides where the encoder opens: true lets MsgProcSubmitData open it with the connection, false
// leaves it to SarvoClientShareData once the request is out. A missing configuration counts as
// type 0, so it gives true.
bool ConnectAndSend() {
    // The copy has to stay a local of this function, because cfg points into it.
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    uint32_t type = cfg != nullptr ? cfg->uiConSendType : 0;
    SARVO_LOG_CTRL(SARVO_LOG_INF, "ConSendType : %u[0:ConAndSend, 1:ConNotSend]", type);
    return type == 0;
}

// Closing is only posted here, so control comes back to the caller, which has to return by itself
// before it does more work on the connection.
void CloseWithAuthResult(uint32_t result, uint32_t cause) {
    SarvoCtrlPostClose();
    SarvoClientNotifyAuthRst(result, cause);
}

void CloseWithConnectStatus(uint32_t status) {
    SarvoCtrlPostClose();
    SarvoClientNotifyConnectStatus(status);
}

// Steps 4 and 5 of both starts: the codec information applied, the policy's parameters to the terminal.
uint32_t ApplyCodecInfo(const tagSARVOIN_S_CODEC_INFO& info, const char* policyLog) {
    uint32_t policy = 0;
    // policy is filled by the call; left at 0, nothing is sent to the terminal and the result is
    // still SARVO_OK.
    uint32_t ret = SarvoCM_SetCommonCaps(SarvoCM_MediaSession(), SarvoCtrlIsNewVersion() ? 1 : 0, &info, &policy);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_SetCommonCaps set media data fail: 0x%x", ret);
        return ret;
    }
    if (policy != 0) {
        SendEncParamsToTerminal(SARVO_ENC_PARAMS_POLICY, 1);
        SARVO_LOG_CTRL(SARVO_LOG_INF, "%s", policyLog);
    }
    return SARVO_OK;
}

}  // namespace

// Runs the first start in a fixed order: state check, payload check, codec information, encoder,
// share request. An older terminal must already be in SARVO_STATUS_VERIFIED and gets no share
// request from here; a newer one skips the status and heartbeat steps and ends with the request.
void MsgProcSubmitData(const uint8_t* data, uint32_t len) {
    bool older = !SarvoCtrlIsNewVersion();
    if (older) {
        uint32_t status = SarvoCtrlGetStatus();
        if (status != SARVO_STATUS_VERIFIED) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoStatus is not verify: %u", status);
            CloseWithAuthResult(SARVO_ERR, SARVO_RETRY_UNKNOWN);
            return;
        }
        // Freed before the payload is looked at, so the failure exits below need not deal with the
        // timer.
        SarvoSessionFreeVerifyTimer();
    }
    // Has to come before the one-byte case, which reads data[0].
    if (data == nullptr || len == 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Not support the sarvo client, the data is null");
        CloseWithAuthResult(SARVO_ERR, SARVO_RETRY_UNKNOWN);
        return;
    }
    // A single byte is an error code in place of codec information and is handed on as the result:
    // a message holding just 5 closes with auth result 5.
    if (len == 1) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Not support the sarvo client, the datalen is: %u, the errcode is: %u", len,
                       data[0]);
        CloseWithAuthResult(data[0], SARVO_RETRY_UNKNOWN);
        return;
    }
    tagSARVOIN_S_CODEC_INFO info{};
    if (SarvoCM_ReadCodecInfo(data, len, &info) != SARVO_OK) {
        CloseWithAuthResult(SARVO_ERR, SARVO_RETRY_UNKNOWN);
        return;
    }
    if (older) {
        SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
        SARVO_LOG_CTRL(SARVO_LOG_INF, "the current sarvostatus: %u", SarvoCtrlGetStatus());
        SarvoCtrlNotifyOlderAuthResult();
        SARVO_LOG_CTRL(SARVO_LOG_INF, "old dev, send the heart alive");
        uint32_t ret = StartSendHeart();
        if (ret != SARVO_OK) {
            CloseWithAuthResult(ret, SARVO_RETRY_UNKNOWN);
            return;
        }
    }
    // Comes before MediaOpenEncoder, as in MsgProcStartEncode, so that the media session has the
    // terminal's values when the encoder opens.
    if (ApplyCodecInfo(info, "2.SendEncParamsToTerminal(SARVO_E_ENC_PARAMS_POLICY)") != SARVO_OK) {
        CloseWithAuthResult(kErrMedia, SARVO_RETRY_UNKNOWN);
        return;
    }
    if (ConnectAndSend()) {
        uint32_t ret = MediaOpenEncoder();
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "MediaOpenEncoder fail: 0x%x", ret);
            CloseWithAuthResult(ret, SARVO_RETRY_UNKNOWN);
            return;
        }
    }
    // SARVO_OK also covers a share the user stopped before its request went out, so that case
    // keeps the connection.
    if (!older) {
        uint32_t ret = SarvoClientShareData();
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoClientShareData fail : 0x%x", ret);
            CloseWithConnectStatus(kErrShare);
        }
    }
}

// Unlike the first start, unreadable codec information is only logged here: the connection and a
// running encoder stay as they were.
void MsgProcStartEncode(const uint8_t* data, uint32_t len) {
    tagSARVOIN_S_CODEC_INFO info{};
    if (SarvoCM_ReadCodecInfo(data, len, &info) != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Receive null data");
        return;
    }
    // Only a pure bandwidth change keeps the encoder open. An encoder that was not open stays closed: the
    // terminal's new codec information starts no capture while nothing is shared.
    bool reopen = info.fps != 0 || info.profile != 0 || info.bw == 0;
    // Read before the close below; read after it, a running encoder would look closed and would
    // not be opened again.
    const bool wasOpen = SarvoCM_IsEncOpened();
    // With fps 0, profile 0 and bw 2000 the encoder keeps running and SarvoCM_UpdateChannel takes
    // the change; with fps 30, or with all three at 0, it is closed here and opened again below.
    if (reopen) MediaCloseEncoder();
    uint32_t ret = ApplyCodecInfo(info, "3.SendEncParamsToTerminal(SARVO_E_ENC_PARAMS_POLICY)");
    if (ret == SARVO_OK && !wasOpen) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "new codec information taken, the encoder stays closed");
    } else if (ret == SARVO_OK) {
        if (reopen) {
            ret = MediaOpenEncoder();
            if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "MediaOpenEncoder fail: 0x%x", ret);
        } else {
            ret = SarvoCM_UpdateChannel(SarvoCM_MediaSession());
            if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_UpdateChannel fail: 0x%x", ret);
        }
    }
    // Reached with an error from applying, reopening or updating; an encoder that merely stays
    // closed leaves ret at SARVO_OK.
    if (ret != SARVO_OK) CloseWithConnectStatus(kErrShare);
}

uint32_t SarvoClientShareData() {
    // Marked before it goes out: the terminal's answers (21010, 21006), taken on this thread once this request is
    // done, find the pending state.
    if (!SarvoShareAskRequest()) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "share stopped by the user before its request went out");
        return SARVO_OK;
    }
    SarvoCtrlSetStopMsgPending();
    // The share's uploads are taken from its request on.
    SarvoShareBegin();
    uint32_t ret = SendCtrlMessageToDev(SARVO_TCP_CLT2SRV_SHARE_REQ, 0, 0, nullptr, 1);
    if (ret != SARVO_OK) {
        // Takes back the marks set before the send, since no answer will come for a request that
        // did not go out.
        SarvoShareAskEnd();
        SarvoCtrlClearStopMsgPending();
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SendCtrlMessageToDev[%u] dev share data fail", ret);
        SarvoClientNotifyShareData(ret);
        return ret;
    }
    // Loaded once into a local, so a hook cleared at the same moment cannot turn null between the
    // test and the call. It runs after a successful send and before the encoder opens.
    if (void (*hook)() = g_requestSentHook.load()) hook();
    if (!ConnectAndSend()) {
        ret = MediaOpenEncoder();
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "MediaOpenEncoder fail: 0x%x", ret);
            // The listener gets the encoder's own error, while the caller only sees SARVO_ERR.
            SarvoClientNotifyShareData(ret);
            return SARVO_ERR;
        }
    }
    return SARVO_OK;
}

void SarvoShareSetRequestSentHook(void (*hook)()) { g_requestSentHook = hook; }

// Accepted in SARVO_STATUS_CONNECT too, not only while sending; in other states the request is
// dropped without an answer.
void MsgProcSendIFrameReq() {
    uint32_t status = SarvoCtrlGetStatus();
    if (status != SARVO_STATUS_CONNECT && status != SARVO_STATUS_SEND) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "SarvoStatus is not SARVO_STATUS_SEND and SARVO_STATUS_CONNECT: %u", status);
        return;
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "Dev Send I Frame Request");
    uint32_t ret = SarvoCM_ForceSendIFrame(SarvoCM_MediaSession());
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_ForceSendIFrame fail: 0x%x", ret);
}

void MsgProcFlowCtrl(uint32_t rate) {
    SARVO_LOG_CTRL(SARVO_LOG_INF, "Receive flow ctrl udwCodeRate: %u, mediaid: %u", rate, SarvoCM_MediaSession());
    uint32_t ret = SarvoCM_FlowControl(SarvoCM_MediaSession(), rate, SarvoCtrlConfState());
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_FlowControl fail: %u", ret);
}

// The code rate goes first, and if it is refused the frame rate is left unchanged. Neither failure
// ends the connection.
void MsgProcChangeFrameCode(uint32_t frameRate, uint32_t rate) {
    uint32_t session = SarvoCM_MediaSession();
    SARVO_LOG_CTRL(SARVO_LOG_INF, "Receive FrameCode FrameRate: %u, udwCodeRate: %u, mediaid: %u", frameRate, rate,
                   session);
    uint32_t ret = SarvoCM_FlowControl(session, rate, SarvoCtrlConfState());
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_FlowControl fail: %u", ret);
        return;
    }
    ret = SarvoCM_FrameControl(session, frameRate, SarvoCtrlConfState());
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_FrameControl fail: %u", ret);
}

void MsgProcChangeMTU(uint32_t mtu) {
    uint32_t ret = SarvoCM_MTUControl(mtu);
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_MTUControl fail: %u", ret);
}

void MsgProcCloseEncoder(bool shared) {
    SARVO_LOG_CTRL(SARVO_LOG_INF, "the current connect status: %u[1:connecting; 5:send]", SarvoCtrlGetStatus());
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    // Here a missing configuration is not taken as type 0, as ConnectAndSend does: the function
    // leaves before it touches the share or the status.
    if (cfg == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoConfig is %p", static_cast<const void*>(cfg));
        return;
    }
    // With type 0 the encoder was opened with the connection, not for one share, so it stays open
    // when the share ends.
    if (cfg->uiConSendType == 1) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "the ConSendType: %u", cfg->uiConSendType);
        MediaCloseEncoder();
        SarvoShareClearFrameNo();
    }
    if (!shared) return;
    // The terminal ended the share: nothing of it goes after.
    SarvoShareEnd();
    // Back to the connected state rather than closed; the listener is told last, when the share
    // and the status are already reset.
    SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
    SarvoClientNotifyDevStopSendData(1);
}

void MsgProcShareRefused() {
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    if (!cfgCopy || cfgCopy->uiConSendType != 1) return;
    // The encoder was opened for the share request: nothing is captured for a share the terminal refused.
    SARVO_LOG_CTRL(SARVO_LOG_INF, "share refused by the terminal, the encoder closes");
    MediaCloseEncoder();
    SarvoShareClearFrameNo();
}

void MainThreadUpdateEncoderResolution() {
    uint32_t ret = SarvoCM_UpdateEncResolution(SarvoCM_MediaSession(), SarvoCtrlConfState());
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_UpdateEncResolution err:%u", ret);
        return;
    }
    // Sent only after the update succeeded, so the terminal is not given parameters for a
    // resolution the encoder did not take.
    SendEncParamsToTerminal(SARVO_ENC_PARAMS_POLICY, 1);
    SARVO_LOG_CTRL(SARVO_LOG_INF, "1.SendEncParamsToTerminal(SARVO_E_ENC_PARAMS_POLICY)");
}
