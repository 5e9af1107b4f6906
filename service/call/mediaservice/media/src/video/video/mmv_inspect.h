// The inspect thread of a channel: once a second the engine's sending and receiving figures become the real-time
// report (event 22, or 34 for a multi-stream video channel), the network record (event 14) and the network
// quality level (event 13); with a collection period set, call-record samples every fifth pass and a call-record
// report (event 30) once per period; on a data-capture channel the encoder's over-adjust rate follows the loss.
#ifndef KELTO_CALL_VIDEO_MMV_INSPECT_H
#define KELTO_CALL_VIDEO_MMV_INSPECT_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "kelto_mmv_records.h"
#include "mmv_internal.h"

// Data of event 14.
struct ST_MMV_NETINFO {
    uint32_t uiRecvLost, uiRecvDelay, uiRecvJitter, uiSendLost, uiSendDelay, uiSendJitter;
};

// Data of event 30, fields in report order (natural alignment). Names say where a value comes from: Cap, Enc and
// Dec with the byte position in the engine's capture, encoder and decoder call-record figures; Max/Min the
// highest and lowest since the last report.
struct ST_MMV_CHRREPORT {
    uint32_t uiIsVideo, uiSvc, uiReserved3;
    uint16_t usCap4, usCap8;
    uint8_t ucCap12;
    uint16_t usCap16, usCap20;
    uint32_t uiCap24, uiCap32;
    uint16_t usEnc0, usEnc4, usEnc8, usEnc12;
    uint8_t ucEnc16;
    uint16_t usEnc36, usEnc40, usEnc44, usEnc56;
    uint32_t uiEnc168, uiEnc176;
    uint16_t usEnc96;
    uint64_t ullEnc120;
    uint32_t uiEnc68, uiEnc84, uiEnc104, uiEnc112;
    uint16_t usDec4, usDec4Max;
    uint16_t usDec8, usDec12, usDec32, usDec48;
    uint32_t uiDec192, uiDec200, uiDec224;
    uint64_t ullDec240;
    uint32_t uiDec232, uiDec120, uiDec128;
    uint64_t ullDec136;
    uint32_t uiDec144;
    uint64_t ullDec216;
    uint8_t ucDec128Rate, ucDec120Rate;  // per second over the last report period
    uint32_t uiDec76;
    uint8_t ucRmtDisplayMode;
    uint16_t usRmtRotate;
    uint8_t ucRmtMirror2, ucRmtMirror1;
    uint32_t uiEnc64, uiReserved52;
    uint64_t ullBytesSent, ullPacketsSent;  // encoder 128, 136
    uint16_t usEnc144;
    uint64_t ullEnc152, ullEnc160;
    uint16_t usSendPktRateMax, usSendBitRateMax, usSendPktRateMin, usSendBitRateMin;
    uint16_t usSendLossMax;
    uint32_t uiDec60, uiReserved64;
    uint64_t ullBytesRecv, ullPacketsRecv, ullDec104, ullPacketsLost;  // decoder 80, 96, 104, 112
    uint16_t usRecvPktRateMax, usRecvBitRateMax, usRecvPktRateMin, usRecvBitRateMin;
    uint16_t usRecvLossMax;
    uint16_t usDec20;
    uint64_t ullDec88;
    uint8_t ucEnc160Percent, ucEncRestPercent;  // of encoder 128
    uint16_t usEnc184;
    uint64_t ullDec152;
    uint32_t uiDec56;
    uint16_t usDec208;
    uint32_t uiEnc192, uiEnc200, uiEnc100;
    uint32_t uiDec36, uiDec52, uiDec64, uiDec68, uiDec72;
    uint16_t usAllOnes;
    uint32_t uiDec0, uiDec0Max;
    uint16_t usEnc24, usEnc28, usEnc32;
    uint64_t ullDec160, ullDec168, ullDec176, ullDec184;
    uint64_t ullDec184Rate, ullDec160To176Rate;  // per second over the last report period; all ones: none
    uint8_t ucSameWidth;
    uint16_t usDownStreamNum;
    uint8_t ucAllOnes;
};
static_assert(sizeof(ST_MMV_CHRREPORT) == 440, "call-record report");

// The work record one stream's figures are read into (cleared before it is filled). Bit rates in kbit/s.
struct tagMMVMediaInfo {
    char acSendFramesize[32];
    char acSendProfile[4];
    uint32_t uiEncFramerate, uiEncBitrate, uiEncWidth, uiEncHeight;
    char acRecvFramesize[32];
    char acRecvProfile[4];
    uint32_t uiDecFramerate, uiDecBitrate, uiDecWidth, uiDecHeight;
    uint32_t uiRecvPktLossNum, uiRecvPayloadType;
    uint16_t usRecvProfile, usRecvProtocol;
    uint32_t uiDecodeWidth, uiDecodeHeight, uiDecodeFramerate;
    uint32_t uiSendLost, uiSendDelay, uiSendJitter;
    uint8_t aucReserved[8];
    uint32_t uiRecvLost, uiRecvDelay, uiRecvJitter;
    uint64_t ullRecvBytes, ullLostPackets;
    uint32_t uiReserved;
};

// Clock of the inspect thread's call-record samples, in milliseconds; null: the monotonic clock. Tests put their
// own clock here.
typedef uint64_t (*PFN_MMV_NOW_MS)(void);
extern std::atomic<PFN_MMV_NOW_MS> g_pfnMmvNowMs;
uint64_t MmvNowMs();

// The channel fields the thread reads. The media thread changes them while the thread runs, so the thread works
// on a copy that the media thread refreshes, under the view's lock, after every operation that changes a channel.
struct MmvInspectFields {
    VIMO_V_HANDLE hCapture, hEncChannel, hDecChannel;
    uint32_t enCaptureType, enMediaType, uiStartedStatus, uiProfile;
    uint32_t bSvc, uiSvcDownStreamNum;
    struct {
        VIMO_V_HANDLE hEncChannel, hRtcpChannel;
        uint32_t bStarted, bRtcpStarted;
    } astUp[4];
    struct {
        VIMO_V_HANDLE hDecChannel;
        uint32_t uiSsrc, uiWidth, bDecStarted;
    } astDown[24];
    uint32_t uiRmtDisplayMode, uiRmtMirror, uiRmtRotate;
    uint32_t bArsDataShaping, bEncIsVirtual;
    float fOverAdjRate;
};
struct MmvInspectView {
    std::mutex lock;
    MmvInspectFields stFields{};
};
// The fields as they stand in the record (media thread, or a record no other thread uses).
MmvInspectFields MmvInspectFieldsOf(const tagMMV* pstMmv);
// Refreshes the channel's view (nothing without one); called on the media thread after a channel changed.
void MmvPublishInspectView(tagMMV* pstMmv);
// Refreshes the channel's view when the operation that changed the channel returns.
struct MmvInspectRefresh {
    tagMMV* pstMmv;
    ~MmvInspectRefresh() { MmvPublishInspectView(pstMmv); }
};
// Frees the view with the record (the thread has ended).
void MmvFreeInspectView(tagMMV* pstMmv);

// The thread's own state, zeroed at its start (lowest values at 0xFFFF); lives on the thread's stack.
struct MmvInspectState {
    uint32_t uiPass = 0, uiPeriod = 0;
    bool bDecStarted = false;
    uint64_t ullLastSampleMs = 0, ullPeriodStartMs = 0;
    uint64_t ullPrevBytesSent = 0, ullPrevPacketsSent = 0, ullPrevBytesRecv = 0, ullPrevPacketsRecv = 0;
    uint64_t ullPrevLost = 0;
    // Decoder counters at 120, 128, 160, 168, 176, 184 of the last sample and at the period start.
    uint64_t aullLastDec[6] = {}, aullPeriodDec[6] = {};
    ST_MMV_CHRREPORT stChr{};
    tagMMVRTREPORT stRealTime{};
    MmvInspectState();
};

// The network quality level (0 worst .. 5 best) of a receive loss in percent.
uint32_t MmvNetQualityLevel(uint32_t uiLossPercent);
// The encoder over-adjust rate for send loss and delay (the channel's own below 3 % and 201).
float MmvOverAdjRate(uint32_t uiSendLost, uint32_t uiSendDelay, float fChannelRate);
// A counter's change since the previous sample, modulo 2^64 (a counter that went back has wrapped).
uint64_t MmvCounterChange(uint64_t ullCurrent, uint64_t ullPrevious);
// A percentage or figure from the engine as an unsigned number, cut towards zero (negative or not a number: 0).
uint32_t MmvCutFloat(float fValue);
// Writes "%d*%d" (at most 32 characters): 1, or 0 for a size above 65535 or below 0 or no buffer (logged).
uint32_t VideoGetFrameSize(int32_t iWidth, int32_t iHeight, char* pcText, uint32_t uiSize);
// The first frame-size table name of exactly this size, else "W*H", else an empty text.
void MmvNameFrameSize(uint32_t uiWidth, uint32_t uiHeight, char (&acName)[32]);

// The three readers of one stream's figures (index 0 for a single-stream channel) into the work record.
void GetEncoderChnStatisInfo(const MmvInspectFields& mmv, tagMMVMediaInfo* pstInfo, uint32_t uiIndex);
void GetDecoderChanSendStatisInfo(const MmvInspectFields& mmv, tagMMVMediaInfo* pstInfo, uint32_t uiIndex);
void GetDecoderChanRecvStatisInfo(const MmvInspectFields& mmv, tagMMVMediaInfo* pstInfo, uint32_t uiIndex);
// The work record as a real-time report (bit rates times 1000).
void VideoSaveRtpInfo(const tagMMVMediaInfo* pstInfo, tagMMVRTREPORT* pstReport);

// One pass of the thread on the channel's view (the record itself when it has none): the call-record work when a
// collection period is set, then the statistics events.
void MmvInspectPass(MmvInspectState& state, tagMMV* pstMmv);

// The thread entry point (argument: the channel) and its start and stop for the channel's open and close.
void* VideoInspectThread(void* pArg);
bool MmvStartInspectThread(tagMMV* pstMmv);
void MmvStopInspectThread(tagMMV* pstMmv);

#endif
