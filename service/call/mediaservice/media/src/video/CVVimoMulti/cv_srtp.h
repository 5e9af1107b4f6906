// SRTP and SRTCP of the video channel: one SRTCP session per direction and per-SSRC SRTP sessions (4 send, 24
// receive blocks, each under its own recursive lock), all from the call's one key, over libsrtp2. A configured MKI
// is inserted after protection and removed before unprotection here.
#ifndef KELTO_CALL_VIDEO_CV_SRTP_H
#define KELTO_CALL_VIDEO_CV_SRTP_H

#include <stdint.h>

#include "vimo_video.h"

constexpr uint32_t kSrtpSendBlocks = 4;
constexpr uint32_t kSrtpRecvBlocks = 24;
constexpr uint32_t kSrtpNoSn = 0x10000;
constexpr uint32_t kSrtpRingSize = 25;

// Receive statistics of one block, with the roll-over estimate.
struct _VIMO_SRTP_RECV_STAT {
    uint32_t uiSsrc;
    uint32_t auiSn[kSrtpRingSize];
    uint32_t auiTs[kSrtpRingSize];
    uint32_t uiPos;
    uint32_t uiRecvSn;
    uint32_t uiRecvTs;
    uint32_t uiRecvPkt;
    uint32_t uiRecvErrPkt;
    uint32_t auiErr[3];  // results 7, 9, 10
    uint32_t uiRecvMaxSn;
    uint32_t uiMyRoc;
    uint64_t ullRocResult;
};

// srtp_init, then the module table cleared; the library's result.
uint32_t VIMO_SvcSrtpInit();
// srtp_shutdown, then the module table cleared.
void VIMO_SvcSrtpUninit();
// Allocates the missing locks (SRTCP send, 4 send, SRTCP receive, 24 receive): 0, or 1 when one cannot be made.
uint32_t VIMO_SvcSrtpLockInit();
// Frees every lock.
void VIMO_SvcSrtpLockUninit();

// Creates the direction's SRTCP session and block sessions (send when `send` is not 0) from the parameters: 0, or
// the first failing srtp_create result (sessions made before stay). The key copy is wiped when the direction is
// disabled.
uint32_t VIMO_EnableSvcSrtp(const _VIMO_V_SRTP_PARAMS* params, uint32_t send);
// Frees the direction's sessions, block SSRCs, statistics (receive) and MKI parameters; 0.
uint32_t VIMO_DisableSvcSrtp(uint32_t send);

// The send block of ssrc (a new SSRC takes the lowest free one): 0..3, or 4 for SSRC 0 or no free block.
uint32_t VIMO_SrtpGetSend(uint32_t ssrc);
// The receive block of ssrc likewise: 0..23, or 24.
uint32_t VIMO_SrtpGetRecv(uint32_t ssrc);

// Protects RTP in place through send block `index` and inserts the send MKI. `room` is the buffer's size; the
// tag and MKI must fit. 0, or 1 on any failure.
uint32_t VIMO_SrtpProtectById(uint32_t index, uint8_t* packet, int32_t* length, uint32_t room);
// Removes the receive MKI, then unprotects SRTP in place through receive block `index`, keeping its statistics:
// 0, 1 for a bad index, a packet too short for header, MKI and tag, or no session; else libsrtp2's result
// (7 authentication, 9 replay, 10 replay too old).
uint32_t VIMO_SrtpUnprotectById(uint32_t index, uint8_t* packet, int32_t* length);
// Protects an RTCP compound with the SRTCP send session (room as above): 0, 1 without a session or room, else
// libsrtp2's result.
uint32_t VIMO_SrtpProtectRtcp(uint8_t* packet, int32_t* length, uint32_t room);
// Removes the receive MKI and unprotects SRTCP: 0, 1 without a session or for a short packet, else libsrtp2's
// result.
uint32_t VIMO_SrtpUnprotectRtcp(uint8_t* packet, int32_t* length);

// The sequence number of the last packet protected for ssrc; 0x10000 when none (or no block, no session).
uint32_t VIMO_SrtpGetLastSendSn(uint32_t ssrc);
// Re-creates the session of ssrc's send block (its SSRC freed, last number 0x10000): 0, or 1 without a block.
uint32_t VIMO_SrtpReinitSendSession(uint32_t ssrc);

// The roll-over estimate for receive block `index` from its latest sequence number; 0.
uint32_t VIMO_SrtpCalcRocValue(uint32_t index);
// Clears receive block `index`'s statistics; 0.
uint32_t VIMO_SrtpResetRecvStat(uint32_t index);
// Writes receive block `index`'s statistics as one information line of the video trace log; 0.
uint32_t VIMO_SrtpPrintRecvStat(uint32_t index, int32_t code, const char* label);
// A copy of receive block `index`'s statistics (zeros for a bad index).
_VIMO_SRTP_RECV_STAT VIMO_SrtpGetRecvStat(uint32_t index);

#endif
