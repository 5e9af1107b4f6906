// The share encoder of a terminal connection: opened and closed with the 500 ms frame-rate report, the encoding
// parameters sent as control message 20007, and the local capabilities sent as 20004.

#include <atomic>
#include <mutex>

#include "kelto_os_adapter.h"
#include "sarvo_ctrl.h"
#include "sarvo_internal.h"
#include "sarvo_media.h"
#include "sarvo_session.h"
#include "wirebytes/wire_bytes.h"

namespace {

constexpr uint32_t kFrameReportMs = 500;

std::mutex g_frameTimerMutex;
ZORP_RELTIMER_HANDLE g_frameTimer = nullptr;
std::atomic<uint32_t> g_frameTicks{0};
std::atomic<SARVO_AUX_DATA_FUNC> g_shareHook{nullptr};

// Timer thread: every report goes to the main thread; every tenth (the first included) with its log lines.
void FrameRateExpired(void*) {
    const uint32_t tick = g_frameTicks.fetch_add(1);
    const uint32_t logFlag = tick % 10 == 0 ? 1 : 0;
    uint32_t ret = SarvoPostRequest(SARVO_E_MSG_SEND_ENC_PARAMS, logFlag, 0, nullptr, 0);
    if (ret != SARVO_OK && logFlag == 1) SARVO_LOG_CTRL(SARVO_LOG_ERR, "send msg fail: %u", ret);
}

void FreeFrameTimerLocked() {
    if (g_frameTimer == nullptr) return;
    ZORP_FreeRelTimer(g_frameTimer);
    g_frameTimer = nullptr;
}

uint32_t StartTimerforRealTimeFrame() {
    std::lock_guard<std::mutex> lock(g_frameTimerMutex);
    if (g_frameTimer == nullptr) {
        g_frameTimer = ZORP_CreateRelTimer(FrameRateExpired, ZORP_TIMER_MODE_PERIODIC);
        if (g_frameTimer == nullptr) return SARVO_ERR_NOT_READY;
    }
    g_frameTicks = 0;
    if (ZORP_StartRelTimer(g_frameTimer, kFrameReportMs, nullptr) != 0) {
        FreeFrameTimerLocked();
        return SARVO_ERR_NOT_READY;
    }
    return SARVO_OK;
}

}  // namespace

uint32_t MediaOpenEncoder() {
    const uint32_t sess = SarvoCM_MediaSession();
    if (sess == 0 || SarvoCM_OpenChannel(sess, SarvoCtrlConfState()) != SARVO_OK) return SARVO_ERR_NOT_READY;
    uint32_t ret = StartTimerforRealTimeFrame();
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "StartTimerforRealTimeFrame fail: 0x%x", ret);
        // Without its timer the encoder could never be closed by MediaCloseEncoder.
        SarvoCM_CloseChannel(sess);
        return ret;
    }
    return DataHttpConnect();
}

void MediaCloseEncoder() {
    {
        std::lock_guard<std::mutex> lock(g_frameTimerMutex);
        if (g_frameTimer == nullptr) return;
        FreeFrameTimerLocked();
    }
    uint32_t ret = SarvoCM_CloseChannel(SarvoCM_MediaSession());
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_CloseChannel fail: 0x%x", ret);
}

uint32_t SendEncParamsToTerminal(uint32_t kind, uint32_t logFlag) {
    tagSARVO_S_ENC_PARAMS_REPORT r{};
    if (kind == SARVO_ENC_PARAMS_REALTIME) {
        const uint32_t sess = SarvoCM_MediaSession();
        if (sess == 0) return SARVO_ERR;
        SarvoCM_GetRealTimeFrameRate(sess, &r);
    } else {
        tagSARVO_S_FINAL_ENC_PARAM f{};
        if (SarvoCM_GetFinalEncParam(&f) != SARVO_OK) return SARVO_ERR;
        r = {0, f.frame_rate, f.width, f.height, 0, f.data_frame_rate, f.data_width, f.data_height, f.screen_width,
             f.screen_height};
    }
    r.kind = kind;
    if (logFlag == 1) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "Format:%u, %ux%u@%ufps, data %ux%u@%ufps, screen %ux%u, type:%u[0:realtime, 1:policy]",
                       r.format, r.width, r.height, r.frame_rate, r.data_width, r.data_height, r.data_frame_rate,
                       r.screen_width, r.screen_height, r.kind);
    }
    const uint32_t host[10] = {r.format,          r.frame_rate, r.width,       r.height,       r.kind,
                               r.data_frame_rate, r.data_width, r.data_height, r.screen_width, r.screen_height};
    uint8_t wire[sizeof host];
    wirebytes::Writer w(wire, sizeof wire);
    for (uint32_t field : host) w.be32(field);
    uint32_t ret = SendCtrlMessageToDev(SARVO_TCP_CLT2SRV_ENC_PARAMS, 0, sizeof(wire), wire, logFlag);
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SendCtrlMessageToDev[%u] send encoder param fail", ret);
    return ret;
}

void SarvoCM_SetShareHook(SARVO_AUX_DATA_FUNC hook) { g_shareHook = hook; }

uint32_t SarvoMediaPrepareShare(bool newTerminal) {
    if (newTerminal) {
        uint32_t ret = SarvoCM_SetLocalCapsEX(1);
        if (ret != SARVO_OK) return ret;
    }
    uint32_t ret = SarvoCM_RegisterSarvoAuxDataCallback(g_shareHook.load());
    if (ret != SARVO_OK) return ret;
    // The session id text stays out of the media service's logs.
    uint32_t sess = 0;
    return SarvoCM_CreateSession("share", &sess);
}

uint32_t SarvoMediaSendLocalCaps() {
    tagSARVOIN_S_LOCAL_VIDEO_CAP caps{};
    uint32_t ret = SarvoCM_GetLocalCaps(SarvoCM_MediaSession(), &caps);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "get media localcaps fail: %u", ret);
        return ret;
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "SarvoCM_GetLocalCaps H264_payLoad is %u", caps.entry[0].payload);
    ret = SendCtrlMessageToDev(SARVO_TCP_CLT2SRV_LOCAL_CAPS, 0, sizeof(caps), &caps, 1);
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SendCtrlMessageToDev[%u] send submit data error", ret);
    return ret;
}

uint32_t SarvoClientSetVideoControl(const tagSARVO_S_VIDEO_CONTROL* control) {
    if (control == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "invalid params![%p]", nullptr);
        return SARVO_ERR;
    }
    uint32_t ret = DataHttpConnect();
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "http connect fail: %u", ret);
        return ret;
    }
    ret = SarvoCM_SetVideoControl(SarvoCM_MediaSession(), control);
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_SetVideoControl failed[%u]!", ret);
    return ret;
}
