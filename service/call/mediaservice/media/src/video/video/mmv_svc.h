// Multi-stream (SVC) channels: the receive streams (down-streams, each a decoder, an RTCP-only encoder and maybe a
// render), the send streams (up-streams, each an encoder and an RTCP-only decoder), the send procedure every SVC
// encoder hands its packets to, and the TMMBR bandwidth requests with the channel's RTCP send thread.
//
// Locking: the media thread changes a channel's stream slots under the channel's svcLock, which the receive thread
// holds while it hands packets to the streams' decoders; so no thread uses a handle of a slot being released. The
// send procedure takes no slot lock (it reads SSRCs only, atomically). The saved TMMBR table and the resend timer
// are guarded by svcLock too.
#ifndef KELTO_CALL_VIDEO_MMV_SVC_H
#define KELTO_CALL_VIDEO_MMV_SVC_H

#include "mmv_internal.h"

constexpr uint32_t kSvcUpStreams = 4;
constexpr uint32_t kSvcDownStreams = 24;
constexpr uint32_t kSvcModeZeph = 2;
constexpr uint32_t kSvcMaxLevels = 16;
constexpr uint32_t kSvcFailIndex = 24;

extern uint32_t g_enChannelMode;

// A word written on the media thread that engine threads read without a lock (the channel's multi-stream switch).
inline void SvcStore(uint32_t& word, uint32_t value) { __atomic_store_n(&word, value, __ATOMIC_RELAXED); }

// Empties a stream slot and gives it ssrc, under the channel's svcSsrcLock: the send procedure never sees a slot
// half written.
template <class Slot>
void SvcResetSlot(tagMMV* pstMmv, Slot& slot, uint32_t uiSsrc = 0) {
    std::lock_guard<std::mutex> hold(pstMmv->svcSsrcLock);
    slot = Slot{};
    slot.uiSsrc = uiSsrc;
}

// The checks of the exported multi-stream operations: 2 before the module start, 1 for a null channel or record
// or a channel not listed (logged with the function's name); 0 when all pass.
int32_t SvcCheck(const char* function, MMV_HANDLE hMmv, const void* record);

// ---- Down-streams ----

// 0 and the index of the up-stream (direction 0) or down-stream (else) with ssrc; 1 when none (or a null argument).
uint32_t SVCGetStreamIndex(tagMMV* pstMmv, uint32_t uiSsrc, uint32_t uiDirection, uint32_t* puiIndex);
// Index 0..23 of the new (or already existing) down-stream of the request; 24 on any failure (nothing left behind).
uint32_t SVCCreateDownStream(tagMMV* pstMmv, const tagMMVSVCRENDER* pstRender);
// Render of down-stream uiIndex into window: 1 runs (or ran already), 0 failure.
uint32_t MMVEnableSvcRemoteRender(tagMMV* pstMmv, void* hWindow, uint32_t uiIndex);
// Release and re-creation of down-stream uiIndex with the request when anything differs: 0 done or unchanged, 1
// failure.
uint32_t mmvUpdateSvcRemoteRenderById(tagMMV* pstMmv, uint32_t uiIndex, const tagMMVSVCRENDER* pstRender);
// Removes the frame hook of down-stream uiIndex's decoder (logged).
void DeRegisterSVCFrameCallbak(tagMMV* pstMmv, uint32_t uiIndex);
// The down-streams (direction 0) or up-streams (else) to the video trace log.
void PrintSvcStreamParam(tagMMV* pstMmv, uint32_t uiDirection);
// The SSRC of the largest up-stream (both sides at least the current choice's, so ties go to the higher index); 0
// when there is none.
uint32_t SvcLargestUpStreamSsrc(const tagMMV* pstMmv);
// Hands {flag 0, remote, local} to an encoder; the engine's result.
int32_t SvcSetLocalSsrc(VIMO_V_HANDLE hEncoder, uint32_t uiRemote, uint32_t uiLocal);

// ---- Up-streams ----

// Adds, changes and removes up-streams to match the table (its count lowered to 4 when above, logged).
void SVCUpdateUpStream(tagMMV* pstMmv, tagMMV_SVC_RESOLUTION_TABLE* pstTable);
void SVCAddUpStream(tagMMV* pstMmv, uint32_t uiIndex);
// Gives every down-stream encoder the largest up-stream's SSRC as its own.
void SVCUpdateDownStreamEncSsrc(tagMMV* pstMmv);
// The encoder record and the quality levels of up-stream uiIndex (from its copied entry); sets g_enChannelMode.
void SvcEncoderParams(tagMMV* pstMmv, uint32_t uiIndex, VIMO_V_ENCODER_PARAMS* pstParams,
                      VIMO_V_ENCODER_QUALITY_PARAMS* pstQuality);

// ---- Send procedure ----

// The packet callback's user value of stream uiIndex of the channel: the index in the low word, the channel's id
// plus one in the high word, so that packets leave by their own channel.
uint64_t SvcUserId(const tagMMV* pstMmv, uint32_t uiIndex);
void VideoSvcEncoderSendProcAddMutex(uint64_t ullUser, uint32_t uiKind, uint8_t* pucPktBuf, uint32_t uiPktLen,
                                     int32_t iExtra);
// 1 when the compound carries TMMBR or TMMBN feedback; *puiFirSsrc gets the media SSRC of a FIR met first.
uint32_t CheckTmmbrPacket(const uint8_t* pucPkt, uint32_t uiLen, uint32_t* puiFirSsrc);
// *puiError = 1 for a compound whose first report block names SSRC 0.
void CheckErrorPacket(const uint8_t* pucPkt, uint32_t uiLen, uint32_t* puiError);
// Takes the channel's queued RTCP records off the queue (under g_hSvcHanderLock): the first uiMax (newest first) are
// copied to pstOut, all are freed; the number copied.
uint32_t SvcTakeQueuedRtcp(tagMMV* pstMmv, _RTCP_PACKET* pstOut, uint32_t uiMax);

// ---- TMMBR ----

void SVCSendTmmbrPacket(tagMMV* pstMmv, const tagMMV_SVC_TMMBR_SET_TABLE* pstTable, uint32_t bNewRequest);
void SVCWatiForTmmbnTimeout(void* pArg);
// A TMMBN arrived (receive thread): the resend timer is stopped.
void SvcTmmbnReceived(tagMMV* pstMmv);
// Channel close: the resend timer is stopped and freed.
void SvcFreeTmmbrTimer(tagMMV* pstMmv);
void* SvcRtcpSendThreadProcess(void* pArg);
bool MmvStartSvcRtcpThread(tagMMV* pstMmv);
// Cycle length of the RTCP send thread in 20 ms ticks (tests shorten it).
extern std::atomic<uint32_t> g_uiSvcRtcpCycleTicks;

#endif
