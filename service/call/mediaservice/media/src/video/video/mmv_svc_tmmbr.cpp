// TMMBR bandwidth control of multi-stream channels: the far end's assigned rates for the up-streams, this side's
// own requests for the down-streams (Zeph mode, one resend after 500 ms unless a TMMBN comes), and the channel's RTCP
// send thread that merges the queued feedback of the down-stream encoders and sends it when the rates change.
// The saved table and the resend timer are used by the media, timer and receive threads under the channel's
// svcLock.
#include <string.h>

#include <condition_variable>
#include <mutex>

#include "cv_rtcp_compose.h"
#include "cv_srtp.h"
#include "media_sock.h"
#include "mmv_svc.h"

// Counts 20 ms ticks between merges: 60 means about 1.2 seconds. It is read at every tick, so a
// new value takes effect within the running cycle; 0 and 1 both merge at every tick.
std::atomic<uint32_t> g_uiSvcRtcpCycleTicks{60};

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr uint32_t kVideoSlot = 1;
constexpr uint32_t kResendMs = 500;
// Kept below kProtectBytes so that a full compound still leaves 100 bytes for what SRTCP appends.
constexpr uint32_t kComposeBytes = 1400;
constexpr uint32_t kProtectBytes = 1500;
// Only this many leading entries are compared, traced and remembered; a change further back
// triggers no send. It must not exceed kRtcpBandwidthEntries, the size of both arrays.
constexpr uint32_t kComparedEntries = 7;

// A table count above the table's 24 entries is clamped (logged).
uint32_t TableCount(const tagMMV_SVC_TMMBR_SET_TABLE* table) {
    if (table->uiNum <= MMV_TMMBR_MAX) return table->uiNum;
    MMV_LOG_ERR("tmmbr table count(%u) above %u, cut", table->uiNum, MMV_TMMBR_MAX);
    return MMV_TMMBR_MAX;
}

// Sends an RTCP compound on the channel's RTCP socket, protected first when SRTP is on; false when not sent.
bool SendRtcp(tagMMV* mmv, uint8_t* packet, uint32_t length) {
    uint8_t protectedPacket[kProtectBytes];
    int32_t outLen = static_cast<int32_t>(length);
    const uint8_t* out = packet;
    if (mmv->bSvcSrtpSend != 0) {
        if (length > kProtectBytes) return false;
        memcpy(protectedPacket, packet, length);
        const uint32_t ret = VIMO_SrtpProtectRtcp(protectedPacket, &outLen, kProtectBytes);
        if (ret != 0) {
            MMV_LOG_ERR("VIMO_SrtpProtectRtcp fail, iResult:%d !", static_cast<int>(ret));
            return false;
        }
        out = protectedPacket;
    }
    sockaddr_in rtp{}, rtcp{};
    MmvRemoteAddrs(mmv->pstMediaSocket, &rtp, &rtcp);
    const int32_t ret = MediaSendTo(kVideoSlot, mmv->pstMediaSocket->iRtcpSock, out, static_cast<uint32_t>(outLen), 0,
                                    reinterpret_cast<const sockaddr*>(&rtcp), 16);
    if (ret < 0) {
        MMV_LOG_ERR("err>SendRtcp  -- iRet:%d, sendto", ret);
        return false;
    }
    return true;
}

// Switches the engine's own RTCP of down-streams 0..3 off while this side requests a rate for them, on again when
// the request turns to 0 (only against a saved table).
void AdjustRtcpStrategy(tagMMV* mmv, const tagMMV_SVC_TMMBR_SET_TABLE* table, uint32_t count) {
    // Must run before the new table is saved, since the switch depends on the difference between
    // the two.
    const tagMMV_SVC_TMMBR_SET_TABLE& saved = mmv->stSvcTmmbrTable;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ssrc = table->astEntry[i].uiSsrc, rate = table->astEntry[i].uiBitRate;
        if (ssrc == 0) continue;
        // 1 stops the engine's RTCP, 0 lets it run again, and -1 below means leave it alone.
        int32_t stop = rate != 0 ? 1 : 0;
        for (uint32_t s = 0; s < MMV_TMMBR_MAX; ++s) {
            if (saved.astEntry[s].uiSsrc != ssrc) continue;
            const bool savedZero = saved.astEntry[s].uiBitRate == 0;
            // Only a step between zero and nonzero counts. Saved 300 and new 500 gives -1; saved
            // 300 and new 0 keeps stop at 0; saved 0 and new 500 keeps it at 1. An SSRC absent
            // from the saved table keeps its initial value.
            stop = savedZero == (rate == 0) ? -1 : stop;
            break;
        }
        if (stop < 0) continue;
        for (uint32_t k = 0; k < 4; ++k) {
            const MmvSvcDownStream& d = mmv->astSvcDownStream[k];
            if (d.uiSsrc != ssrc || d.hRtcpEncChannel == 0) continue;
            const uint32_t value = static_cast<uint32_t>(stop);
            const int32_t ret =
                VIMO_V_Encoder_SetHighExtAttribute(d.hRtcpEncChannel, VIMO_V_ENCODER_STOP_SEND_RTCP, &value);
            if (ret != 0)
                MMV_LOG_ERR("err>VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_ENCODER_STOP_SEND_RTCP):ret(%d)", ret);
            MMV_TRACE_INFO("set:ssrc[%u],handle[%u],bStopSendRtcp[%d]", ssrc,
                           static_cast<uint32_t>(d.hRtcpEncChannel), static_cast<int>(stop));
        }
    }
}

// Runs under the caller's svcLock, so a firing cannot get past its own lock until the due flag
// below is set. An existing timer is stopped and restarted, which counts the 500 ms from the
// latest request.
void ArmResendTimer(tagMMV* mmv) {
    auto timer = static_cast<ZORP_RELTIMER_HANDLE>(mmv->hTmmbrResendTimer);
    if (timer != nullptr) {
        ZORP_StopRelTimer_Safe(timer, nullptr, nullptr);
        MMV_LOG_INFO("stop reltimer for resending tmmbr!");
    } else {
        timer = ZORP_CreateRelTimerM(SVCWatiForTmmbnTimeout, ZORP_TIMER_MODE_ONESHOT, __LINE__, __FILE__);
        if (timer == nullptr) {
            MMV_LOG_ERR("Fail to create reltimer!");
            return;
        }
        mmv->hTmmbrResendTimer = timer;
        MMV_LOG_INFO("create reltimer for resending tmmbr!");
    }
    if (ZORP_StartRelTimer(timer, kResendMs, mmv) != 0) {
        MMV_LOG_ERR("start timer error!");
        // After a failed start the handle is cleared too, so the next request creates a new timer
        // instead of reusing the freed one.
        ZORP_FreeRelTimer(timer);
        mmv->hTmmbrResendTimer = nullptr;
        return;
    }
    mmv->bSvcTmmbrResendDue = 1;
    MMV_LOG_INFO("start timer for resend tmmbr!");
}

}  // namespace

void SVCSendTmmbrPacket(tagMMV* pstMmv, const tagMMV_SVC_TMMBR_SET_TABLE* pstTable, uint32_t bNewRequest) {
    if (pstMmv == nullptr || pstTable == nullptr) return;
    tagMMV* mmv = pstMmv;
    if (mmv->uiSvcMode != kSvcModeZeph) {
        MMV_TRACE_INFO("NOT MMV_SVC_PKT_MODE_Zeph return");
        return;
    }
    const uint32_t count = TableCount(pstTable);
    if (count == 0) {
        MMV_LOG_INFO("uiTableNum is 0");
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        MMV_TRACE_INFO("send tmmbr:ssrc(%u), tmmbr(%u)", pstTable->astEntry[i].uiSsrc, pstTable->astEntry[i].uiBitRate);
    // svcLock is recursive because the timeout handler calls in here already holding it.
    Lock hold(mmv->svcLock);
    // A resend compares the saved table with itself, so an SSRC listed once switches nothing.
    if (mmv->stSvcTmmbrTable.uiNum != 0) {
        MMV_TRACE_INFO("SVCAdjustRtcpStragy");
        AdjustRtcpStrategy(mmv, pstTable, count);
    }
    const tagMMV_SVC_TMMBR_SET_TABLE table = *pstTable;  // the caller's table may be the saved one itself
    mmv->stSvcTmmbrTable = table;
    // The clamped count replaces the caller's, so the table saved here claims no more than 24
    // entries. Saving comes before the checks below, so the table is kept even if nothing is sent.
    mmv->stSvcTmmbrTable.uiNum = count;
    _RTCP_TMMBR_INFO entries[MMV_TMMBR_MAX];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries without an SSRC are left out and the rest close up: SSRCs 11, 0 and 22 give n =
        // 2. An entry with an SSRC and a rate of 0 does go out.
        if (table.astEntry[i].uiSsrc == 0) continue;
        entries[n++] = {table.astEntry[i].uiSsrc, table.astEntry[i].uiBitRate};
    }
    if (n == 0) {
        MMV_LOG_INFO("uiTmmbrCount is 0");
        return;
    }
    if (mmv->pstMediaSocket == nullptr) {
        MMV_LOG_ERR("err>socket is null");
        return;
    }
    uint8_t packet[kProtectBytes];
    uint32_t length = 0;
    if (VIMO_ComposeTMMBRStream(SvcLargestUpStreamSsrc(mmv), entries, static_cast<uint8_t>(n), packet, &length) != 0)
        return;
    if (!SendRtcp(mmv, packet, length)) return;
    MMV_LOG_INFO("send tmmbr success!");
    // Only a new request that was sent arms the timer; the resend passes 0, which keeps it to one
    // repeat.
    if (bNewRequest == 1) ArmResendTimer(mmv);
}

void SVCWatiForTmmbnTimeout(void* pArg) {
    auto* mmv = static_cast<tagMMV*>(pArg);
    if (mmv == nullptr) return;
    Lock hold(mmv->svcLock);
    // A timer stopped or freed meanwhile (TMMBN, close) may still fire once: it sends nothing more.
    if (mmv->hTmmbrResendTimer == nullptr || mmv->bSvcTmmbrResendDue == 0) return;
    mmv->bSvcTmmbrResendDue = 0;
    const tagMMV_SVC_TMMBR_SET_TABLE saved = mmv->stSvcTmmbrTable;
    SVCSendTmmbrPacket(mmv, &saved, 0);
    MMV_LOG_INFO("resend tmmbr ok!");
}

// Any call cancels the pending resend; which rates were acknowledged is not looked at here.
// Clearing the flag covers a firing that is already waiting for svcLock, for which the stop comes
// too late. The timer handle stays for ArmResendTimer to reuse.
void SvcTmmbnReceived(tagMMV* pstMmv) {
    Lock hold(pstMmv->svcLock);
    if (pstMmv->hTmmbrResendTimer == nullptr) return;
    pstMmv->bSvcTmmbrResendDue = 0;
    ZORP_StopRelTimer_Safe(static_cast<ZORP_RELTIMER_HANDLE>(pstMmv->hTmmbrResendTimer), nullptr, nullptr);
    MMV_LOG_INFO("recv tmmbn, stop hTmmbrResendTimer!");
}

// Must not be called with svcLock held: the wait below would then block a firing that needs that
// lock, and neither would go on. Nor may it run on the timer thread, which has to carry out the
// stop being waited for.
void SvcFreeTmmbrTimer(tagMMV* pstMmv) {
    ZORP_RELTIMER_HANDLE timer = nullptr;
    {
        Lock hold(pstMmv->svcLock);
        timer = static_cast<ZORP_RELTIMER_HANDLE>(pstMmv->hTmmbrResendTimer);
        if (timer == nullptr) return;
        // Clearing the handle under the lock lets only one caller free the timer and makes a late
        // firing return at once.
        pstMmv->hTmmbrResendTimer = nullptr;
        pstMmv->bSvcTmmbrResendDue = 0;
    }
    // A firing already under way may wait for the lock: the record outlives it. The stop is carried out on the
    // timer thread after that firing returned, and only then may the record be freed.
    struct Stopped {
        std::mutex lock;
        std::condition_variable done;
        bool stopped = false;
    } stopped;
    auto markStopped = [](void* argument) {
        auto* s = static_cast<Stopped*>(argument);
        std::lock_guard<std::mutex> hold(s->lock);
        s->stopped = true;
        // Notified with the lock still held: the waiter cannot return and destroy this stack
        // object until the callback has let go.
        s->done.notify_all();
    };
    if (ZORP_StopRelTimer_Safe(timer, markStopped, &stopped) == 0) {
        std::unique_lock<std::mutex> hold(stopped.lock);
        stopped.done.wait(hold, [&] { return stopped.stopped; });
    }
    ZORP_FreeRelTimer(timer);
    MMV_LOG_INFO("stop tmmbr resend timer");
}

void* SvcRtcpSendThreadProcess(void* pArg) {
    auto* mmv = static_cast<tagMMV*>(pArg);
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>input is null");
        return nullptr;
    }
    MMV_LOG_INFO("SvcRtcpSendThreadProcess enter!pstMmv(%p) hSvcRtcpSendThread(%x)", static_cast<void*>(mmv),
                 static_cast<uint32_t>(mmv->hSvcRtcpSendThread));
    struct State {
        uint8_t compose[kComposeBytes];
        _RTCP_PACKET packets[kRtcpMaxMergedPackets];
        _RTCP_TMMBR_INFO previous[kRtcpBandwidthEntries];
        _RTCP_TMMBR_INFO current[kRtcpBandwidthEntries];
    };
    // Kept off the thread's stack, and zeroed below so that the first merge yielding a nonzero
    // entry counts as a change.
    auto state = std::make_unique<State>();
    memset(state.get(), 0, sizeof(State));
    uint32_t ticks = 0;
    while (mmv->bSvcRtcpSendThreadExit.load() == 0) {
        MmvSleepMs(20);
        if (++ticks < g_uiSvcRtcpCycleTicks.load()) continue;
        ticks = 0;
        memset(state->compose, 0, sizeof state->compose);
        // The merge starts from the last known values, so entries it does not write compare as
        // unchanged.
        memcpy(state->current, state->previous, sizeof state->current);
        const uint32_t count = SvcTakeQueuedRtcp(mmv, state->packets, kRtcpMaxMergedPackets);
        if (count == 0) continue;
        uint32_t length = 0;
        VIMO_ComposeOneTrackRtcp(state->packets, static_cast<uint8_t>(count), state->compose, &length, kComposeBytes,
                                 state->current);
        if (length == 0) {
            MMV_LOG_ERR("err>VIMO_ComposeOneTrackRtcp fail");
            continue;
        }
        // The queued records have been consumed by now: when the compared rates are the same, the
        // composed packet is not sent and the next cycle starts from newly queued ones.
        if (memcmp(state->current, state->previous, kComparedEntries * sizeof(_RTCP_TMMBR_INFO)) == 0) continue;
        for (uint32_t i = 0; i < kComparedEntries; ++i) {
            const _RTCP_TMMBR_INFO &was = state->previous[i], &now = state->current[i];
            if (now.uiSsrc != 0)
                MMV_TRACE_INFO("tmmbr-change: index[%u], sendSsrc[%u,%u], maxTotalBitrate[%u,%u]", i, was.uiSsrc,
                               now.uiSsrc, was.uiBitRate, now.uiBitRate);
        }
        memcpy(state->previous, state->current, kComparedEntries * sizeof(_RTCP_TMMBR_INFO));
        if (mmv->pstMediaSocket != nullptr) SendRtcp(mmv, state->compose, length);
    }
    // A null output frees what is still queued for this channel. The nodes hold its bare address,
    // so a record left behind could match a later channel created at the same address.
    SvcTakeQueuedRtcp(mmv, nullptr, 0);
    MMV_LOG_INFO("SvcRtcpSendThreadProcess leave");
    auto* sem = static_cast<ZORP_SEM_S*>(mmv->hSvcRtcpSendThreadSem);
    // Nothing in this thread may touch mmv after the post, as a waiter can take it for the sign
    // that the thread is done.
    if (sem != nullptr) ZORP_SemPost(sem);
    return nullptr;
}

bool MmvStartSvcRtcpThread(tagMMV* pstMmv) {
    if (pstMmv->hSvcRtcpSendThread != 0) return true;
    return MmvStartWorkerThread(&pstMmv->hSvcRtcpSendThread, &pstMmv->hSvcRtcpSendThreadSem,
                                pstMmv->bSvcRtcpSendThreadExit, SvcRtcpSendThreadProcess, pstMmv,
                                "SvcRtcpSendThreadProcess");
}

extern "C" {

int32_t MMVUpdateSvcBitRate(MMV_HANDLE hMmv, tagMMV_SVC_TMMBR_SET_TABLE* pstTable, uint32_t uiValue) {
    (void)uiValue;
    const int32_t check = SvcCheck("MMVUpdateSvcBitRate", hMmv, pstTable);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    const uint32_t count = TableCount(pstTable);
    MMV_LOG_INFO("UPPER SVC TMMBR TABLE(%d)", static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
        MMV_LOG_INFO("%d %d %dBR", static_cast<int>(i), static_cast<int>(pstTable->astEntry[i].uiSsrc),
                     static_cast<int>(pstTable->astEntry[i].uiBitRate));
    MMV_LOG_INFO("FIND IN SVC UPSTREAM");
    Lock hold(mmv->svcLock);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ssrc = pstTable->astEntry[i].uiSsrc, rate = pstTable->astEntry[i].uiBitRate;
        for (uint32_t k = 0; k < kSvcUpStreams; ++k) {
            const MmvSvcUpStream& up = mmv->astSvcUpStream[k];
            // There is no break after a match, so every up-stream slot holding the SSRC gets the
            // rate. SSRC 0 is skipped so that slots holding 0 are not matched.
            if (ssrc == 0 || up.uiSsrc != ssrc) continue;
            MMV_LOG_INFO("index(%d) ssrc(%d) %dBR ->>> index(%d) ssrc(%d) dec(%p)", static_cast<int>(i),
                         static_cast<int>(ssrc), static_cast<int>(rate), static_cast<int>(k),
                         static_cast<int>(up.uiSsrc), reinterpret_cast<void*>(up.hRtcpChannel));
            const int32_t ret = VIMO_V_Decoder_SetAssignedTMMBR(up.hRtcpChannel, rate);
            if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Decoder_SetAssignedTMMBR:ret(%d)", ret);
        }
    }
    return MMV_RESULT_OK;
}

int32_t MMVSvcSendDownStreamTmmbr(MMV_HANDLE hMmv, tagMMV_SVC_TMMBR_SET_TABLE* pstTable) {
    const int32_t check = SvcCheck("MMVSvcSendDownStreamTmmbr", hMmv, pstTable);
    if (check != MMV_RESULT_OK) return check;
    // The 1 marks a new request, so the resend timer is armed once it is sent. SVCSendTmmbrPacket
    // returns nothing: OK here means the arguments passed the check, not that a packet went out.
    SVCSendTmmbrPacket(static_cast<tagMMV*>(hMmv), pstTable, 1);
    return MMV_RESULT_OK;
}

}  // extern "C"
