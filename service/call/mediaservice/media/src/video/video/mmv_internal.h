// Internals of the call-video library shared by its source files: the module state, the channel record, the
// channel list and the log statements.
#ifndef KELTO_CALL_VIDEO_MMV_INTERNAL_H
#define KELTO_CALL_VIDEO_MMV_INTERNAL_H

#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "kelto_call_video.h"
#include "kelto_os_adapter.h"
#include "cv_rtcp.h"
#include "media_log.h"
#include "vimo_video.h"

// Log statements: nearly everything on the video log, per-codec and per-frame detail on the video trace log.
#define MMV_LOG_ERR(...) MEDIA_LOG(MEDIA_LOG_VIDEO, MediaLogLevel::Error, __VA_ARGS__)
#define MMV_LOG_INFO(...) MEDIA_LOG(MEDIA_LOG_VIDEO, MediaLogLevel::Info, __VA_ARGS__)
#define MMV_LOG_DEBUG(...) MEDIA_LOG(MEDIA_LOG_VIDEO, MediaLogLevel::Debug, __VA_ARGS__)
#define MMV_TRACE_INFO(...) MEDIA_LOG(MEDIA_LOG_VIDEO_TRACE, MediaLogLevel::Info, __VA_ARGS__)
#define MMV_RETURN(code)        \
    do {                        \
        MMV_LOG_DEBUG("RETURN"); \
        return (code);          \
    } while (0)

// ---- Module state (one per process) ----

// The module event callback and its user data (event 9 only), the MMVRecordEx channel recorder, the CHR collect
// duration and the CABAC shut-down flag. The callback pair is read on engine threads while the host may set it.
struct MmvModule {
    std::atomic<PFN_MMV_EVENT_CALLBACK> pfnEventCallback{nullptr};
    std::atomic<void*> pEventUser{nullptr};
    std::atomic<VIMO_V_HANDLE> hRecorderEx{0};
    std::atomic<uint32_t> uiChrCollectDuration{0};
    std::atomic<uint32_t> bShutDownCabac{0};
};

extern std::atomic<uint8_t> g_bMMVInited;
extern ZORP_MUTEX_S* g_hSvcHanderLock;
extern ZORP_MUTEX_S* g_hSvcSendLock;
extern ZORP_MUTEX_S* g_hSvcModifyMmv;
extern uint32_t g_uiVIMOLogMode;
extern uint32_t g_uiVIMOLogSize;
extern char g_acCurrLogPath[236];
extern uint32_t g_CameraCount;
extern uint8_t g_bSupportH264HdEncoder;
extern uint8_t g_bSupportH264HdDecoder;
extern uint32_t g_uiH264HdEncoderMaxCount;
extern uint32_t g_uiMaxScalePNum;
extern MmvModule g_MMV;
// The channel whose capture opened the current camera, and that camera's name and unique id (set by the capture).
extern std::atomic<void*> g_hMMVCurr;
extern char g_acCurrCaptureName[256];
extern char g_acCurrCaptureID[1024];
// Frame callbacks: local, remote, data stream, multi-stream; read by the frame hooks on engine threads.
enum { MMV_FRAME_LOCAL = 0, MMV_FRAME_REMOTE = 1, MMV_FRAME_DATA = 2, MMV_FRAME_SVC = 3 };
extern std::atomic<void*> g_ExRenderCallBack[4];
extern std::atomic<PFN_MMV_TAKE_PICTURE_CALLBACK> g_OtherCallback;
extern std::atomic<uint32_t> g_bSendEcPktInStream;

// Engine log level of a level index: 0 and 1 give 2, 2 gives 3, 3 gives 4, above 3 gives 1.
uint32_t MmvEngineLogLevel(uint32_t index);
// The engine log record of a level index, a size in MB and a folder (copied bounded).
tagMMVENGINELOGPARAMS MmvEngineLogRecord(uint32_t level_index, uint32_t size_mb, const char* folder);

// ---- Channel record ----

// Capture types.
enum { MMV_CAPTURE_NONE = 0, MMV_CAPTURE_DEFAULT = 1, MMV_CAPTURE_EMPTY = 2, MMV_CAPTURE_CAMERA = 3,
       MMV_CAPTURE_PICTURE = 4, MMV_CAPTURE_DATA = 5, MMV_CAPTURE_SARVO_AUX = 6 };
// Forced IDR settings.
enum { MMV_IDR_INFO_AUTO = 0, MMV_IDR_INFO_FORCE_OPEN = 1, MMV_IDR_INFO_FORCE_CLOSE = 2 };

// RTP and RTCP sockets of a channel with their four IPv4 addresses (local RTP, local RTCP, remote RTP, remote
// RTCP); a closed socket is -1.
struct tagMMVMEDIASOCKET {
    int32_t iRtpSock;
    int32_t iRtcpSock;
    struct sockaddr_in stLocalRtp;
    struct sockaddr_in stLocalRtcp;
    struct sockaddr_in stRemoteRtp;
    struct sockaddr_in stRemoteRtcp;
};

struct MmvSvcUpStream {
    uint32_t uiSsrc, uiWidth, uiHeight, uiFrameRate;
    VIMO_V_HANDLE hEncChannel;
    uint32_t bStarted, bConnectedToDecoder, bConnectedToCapture, bHardware, uiPacketNum;
    VIMO_V_HANDLE hRtcpChannel;
    uint32_t bRtcpStarted;
    // Receive-thread counters (they only thin its log lines).
    uint32_t uiRtcpInCount, uiRtcpNotStartCount;
    // The table entry the stream was last built from, and its RTP packets sent (send procedure only).
    tagMMV_SVC_RESOLUTION_STREAM stEntry;
    uint32_t uiSendCount;
};

struct MmvSvcDownStream {
    uint32_t uiSsrc, uiWidth, uiHeight, uiFrameRate;
    VIMO_V_HANDLE hRtcpEncChannel;
    uint32_t bRtcpEncStarted, bRtcpEncConnected;
    VIMO_V_HANDLE hDecChannel;
    uint32_t bDecStarted;
    void* hWindow;
    VIMO_V_HANDLE hRender;
    uint32_t bRenderStarted;
    // Receive-thread counters (they only thin its log lines).
    uint32_t uiRtpInCount, uiRtcpInCount, uiRtpNotStartCount, uiRtcpDropCount;
    // Key-frame requests sent for the stream (send procedure, atomically).
    uint32_t uiKeyReqCount;
};

// One entry of the adaptive-rate resolution table.
struct MmvResolutionAdj {
    uint32_t uiWidth, uiHeight, uiMaxFrameRate, uiMinFrameRate, uiMaxBitRate, uiMinBitRate;
};

// The application's size function (width, height) beside its frame function (PFN_MMV_CAPTURE_DATA,
// kelto_mmv_records.h).
typedef void (*PFN_MMV_CAPTURE_DATA_SIZE)(int32_t* piWidth, int32_t* piHeight);

// The channel record: the handle the media service holds, shared by every channel step. Created value-initialised
// (all zero) by MMVOpenChannel. Fields written on engine or worker threads and read elsewhere are atomics.
struct tagMMV {
    // Identity and capture.
    uint32_t uiChannelId;
    VIMO_V_HANDLE hCapture;
    uint32_t bCaptureConnected;
    uint32_t enCaptureType;
    uint32_t uiCaptureId;
    uint32_t uniDeviceId;
    uint32_t uiCamWidth, uiCamHeight;
    uint32_t uiCamFrameRate;
    VIMO_V_CAMERA_CAPABILITY stCapability;
    char acCaptureFile[256];
    std::atomic<uint32_t> bCaptureThreadExit;
    pthread_t hCaptureThread;
    PFN_MMV_CAPTURE_DATA pfnCaptureData;
    PFN_MMV_CAPTURE_DATA_SIZE pfnCaptureDataSize;
    // Renders.
    VIMO_V_HANDLE hLclRender;
    void* hLclWindow;
    tagMMVRECT stLclRect;
    uint32_t uiLclDisplayMode, uiLclMirror, uiLclRotate;
    char acLclStartImage[256];
    VIMO_V_HANDLE hRmtRender;
    void* hRmtWindow;
    tagMMVRECT stRmtRect;
    uint32_t uiRmtDisplayMode, uiRmtMirror, uiRmtRotate;
    char acRmtStartImage[256];
    // Encoder.
    VIMO_V_HANDLE hEncChannel;
    int32_t iEncCodNo;
    // Atomic: the capture input thread paces itself by it while an update of the open channel changes it.
    std::atomic<uint32_t> uiEncFrameRate{0};
    uint32_t uiEncBitRate, uiEncMinBitrate, uiEncMaxBitrate;
    uint32_t uiEncWidth, uiEncHeight, uiEncMinWidth, uiEncMinHeight;
    uint32_t uiEncPayloadType;
    uint32_t bEncIsVirtual;
    uint32_t uiSarvoAuxEncMode;
    uint32_t bClarity;
    uint32_t uiMinFramerate;
    PFN_MMV_SARVO_AUX_SEND pfnSarvoAuxSend;
    std::atomic<uint32_t> uiHookTimeStamp, uiHookFrameCount;
    uint64_t ullAuxFormatCap;
    uint32_t uiProfileLevel, bPeerIsMCU, bPeerIsQxX0, bComplexityCtrl, uiFirResponseInterval;
    uint32_t bInsertSkipFrame, bEnableEmptyFrame, eResizeMode;
    // Decoder.
    VIMO_V_HANDLE hDecChannel;
    uint32_t bIsNewDec;
    int32_t iDecCodNo;
    uint32_t uiDecWidth, uiDecHeight, uiDecPayloadType;
    uint32_t bDecIsVirtual, bEncDecConnected;
    uint16_t ausDecPtList[18];
    uint16_t ausDecPtCodec[18];
    uint16_t usDecPtNum;
    uint32_t uiProfile, uiDecProfile;
    uint8_t ucPacketMode;
    std::atomic<uint32_t> bDecodeSuccessReported;
    // Bit 8 of uiStartedStatus as the receive thread reads it while the media thread starts and stops the decoder.
    std::atomic<uint32_t> bDecStarted;
    // Transport.
    uint32_t bIPv6;
    char acLocalAddr[40], acRemoteAddr[40];
    uint16_t usLocalPort, usRemotePort;
    std::atomic<uint32_t> uiRtpSendCount, uiRtcpSendCount, uiRtpSendErrCount;
    std::atomic<uint32_t> uiOption;  // re-read by the receive thread while a re-open applies new options
    uint32_t uiMtu;
    // Events, state and threads.
    std::atomic<PFN_MMV_EVENT_CALLBACK> pfnEventCallback;
    std::atomic<void*> pEventUser;
    std::atomic<uint32_t> uiIdrRequestCount;
    std::atomic<uint32_t> bIdrRequestPending;
    std::atomic<uint32_t> bIFrameThreadExit;
    uint32_t uiCallId, uiLineBandwidth, enMediaType;
    uint32_t uiOpenSwitch, uiStartSwitch, uiOpenedStatus, uiStartedStatus;
    pthread_t hRecvThread, hNetThread, hIFrameThread;
    std::atomic<uint32_t> bNetThreadExit;
    void* hIFrameThreadSem;
    void* hNetThreadSem;
    void* hRecvThreadSem;
    pthread_t hSvcRtcpSendThread;
    std::atomic<uint32_t> bSvcRtcpSendThreadExit;
    void* hSvcRtcpSendThreadSem;
    // Codec and transport options.
    uint32_t uiKeyFrameInterval, uiKeyFrameType, bPliIdr, bSupportNack, bRmtLyncGate;
    uint32_t uiForceIdrInfo;
    std::atomic<uint32_t> bKeyFrameAllowed;
    uint32_t uiArq, uiAuxRateDeduct, uiArqPktStoreTime, uiArqLatency;
    uint32_t uiSendFecType, uiDecFecType, uiFecPt2, uiFecPt1, uiDecFecPt1, uiDecFecPt2;
    uint8_t ucFecIRedRate, ucFecXRedRate;
    float fLossRate;
    uint32_t bEnableArs, bVideoPreview, bArsCtrlFec, bArsCtrlFrameSize, bArsCtrlFrameRate;
    uint32_t bVideoRateSubAux, bArsDataShaping, bHDEncoder, bHDDecoder;
    uint32_t uiRotation, uiQos, uiDecBitRate;
    tagMMVMEDIASOCKET* pstMediaSocket;
    uint32_t bSocketByCaller;
    std::atomic<uint32_t> bRecvThreadExit;
    // Multi-stream.
    uint32_t bSvc, uiSvcMode;
    // The per-SSRC SRTP switches, read on engine and worker threads while the media thread switches them.
    std::atomic<uint32_t> bSvcSrtpSend, bSvcSrtpRecv;
    uint32_t uiSvcUpStreamNum, uiSvcDownStreamNum;
    MmvSvcUpStream astSvcUpStream[4];
    MmvSvcDownStream astSvcDownStream[24];
    void* hTmmbrResendTimer;
    std::atomic<uint32_t> uiSvcSsrcDropCount;
    uint32_t uiSvcSsrcLow, uiSvcSsrcHigh;
    uint8_t ucSvcFlags;  // bit 3: a multi-stream decoder has been configured
    // The last TMMBR table sent and whether its resend is due. The streams' slots, the table and the resend timer
    // are used by the media, receive and timer threads under svcLock.
    tagMMV_SVC_TMMBR_SET_TABLE stSvcTmmbrTable;
    uint32_t bSvcTmmbrResendDue;
    std::recursive_mutex svcLock;
    // The streams' SSRCs and send counters as the send procedure reads them on engine threads; held only for the
    // read or write itself, never across an engine call.
    std::mutex svcSsrcLock;
    uint32_t uiResolutionAdjNum;
    MmvResolutionAdj astResolutionAdj[4];
    // Settings kept at the end.
    uint32_t uiGrellMode1, uiGrellMode2;
    uint32_t bEnableTmmbr, bSrtpSend, bSrtpRecv;
    uint32_t uiTmmbrBitRate, uiTmmbrMaxBitRate, uiTmmbrMinBitRate;
    uint32_t uiRtpHdrExtId;
    float fOverAdjRate;
    std::atomic<uint32_t> uiLastFlowCtrlRate;
    uint32_t uiDecChannelModeFlag;
    uint32_t bEnableCrop;
    pthread_t hKeepAliveThread;
    std::atomic<uint32_t> bKeepAliveExit;
    uint32_t uiKeepAliveInterval;
    uint32_t uiCabac;
    // The inspect thread's copy of the fields it reads, refreshed by the media thread (made with the thread).
    struct MmvInspectView* pstInspectView;
};

// True when hMmv is a listed channel; a null handle logs "pstMmv is null!" and gives false.
bool CheckInstance(const void* hMmv);
// The listed channels now (taken under the list's lock; the media thread, which closes channels, works on them).
std::vector<tagMMV*> MmvChannels();
// The listed multi-stream channel (switch 1) whose id is uiIdPlusOne - 1, or the first one for 0; null when none.
// Walks the list without allocating (the send path calls it per packet).
tagMMV* MmvFindSvcChannel(uint32_t uiIdPlusOne);
// Number of listed channels (tests and diagnostics).
uint32_t MmvChannelCount();

// The checks every channel operation makes first, in this order: initialised (2), not null (3), listed (1).
// 0 when all pass.
int32_t MmvCheckChannel(const char* function, MMV_HANDLE hMmv);

// The checks of the operations that change an open channel by a record, in this order: initialised (2), channel
// not null (3), record not null (4, logging nullText), noRender (4: a render change naming no render, before the
// list is searched), listed (1). 0 when all pass.
int32_t MmvCheckChange(MMV_HANDLE hMmv, const void* record, const char* nullText, bool noRender);

// The engine message callback (registered per channel object, or engine-wide with user value 0).
void NotifyFromVIMO(uint64_t ullUser, uint32_t uiType, void* pData);

// The capability of camera uiCaptureId that best fits the wanted size and frame rate (clarity: keep the size,
// else keep the rate), written to pstCapability with its rate at most 30. 1 found, 0 none or engine failure;
// the record is used as the enumeration buffer, so it is overwritten either way.
uint32_t GetCaptureCapability(uint32_t uiCaptureId, uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFrameRate,
                              uint32_t bClarity, VIMO_V_CAMERA_CAPABILITY* pstCapability);

// ---- Pipeline steps ----

// Which of the four cases a part's bit is in: in both the wanted and the actual word, in neither, only actual,
// only wanted.
enum StateCase { kBoth, kNeither, kOnlyActual, kOnlyWanted };
// Logs "<step>: <text>" with the text of the case (texts in the order of StateCase) and gives the case.
StateCase MmvSwitchState(const char* step, const char* const texts[4], uint32_t bit, uint32_t actual,
                         uint32_t wanted);
// The state texts of opening, starting, stopping and closing (in the order of StateCase).
extern const char* const kOpenTexts[4];
extern const char* const kStartTexts[4];
extern const char* const kStopTexts[4];
extern const char* const kCloseTexts[4];
// Raises a channel event through the channel's event callback; false when none is set.
bool MmvRaiseEvent(tagMMV* pstMmv, uint32_t uiEvent, void* pData, uint32_t uiLength);

// ---- Open parameters ----

// The intake of an open: renders, codecs (the encoder's and decoder's only for the sides being opened), then
// transport and events (uiSwitch: the parts being opened) and the bandwidth estimation. Adaptive-rate tables and
// decoder payload lists longer than the record's are cut (logged).
void SetLocalRenderParams(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams);
void SetRmtRenderParams(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams);
void SetBasicEncoderParam(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams);
void SetBasicDecoderParam(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams);
void SetOtherParam(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams, uint32_t uiSwitch);
void SetBweParam(tagMMV* pstMmv);
// Takes an adaptive-rate table of count entries (more than the record's 4 are logged and cut; the rest is zeroed).
void MmvTakeArsTable(tagMMV* pstMmv, uint32_t uiCount, const tagMMVRESOLUTIONADJ* pstEntries);

// ---- Media sockets ----

// The socket step of an open (not for a preview): nothing for the projection stream; a pre-opened pair from the
// parameters (kept by the media service) or an own pair created and bound to the local addresses; buffer sizes and
// time-outs by socket type; the DSCP marking when uiSwitch opens the local side. 0 success; 1 an own pair already
// attached, no memory, or an address that is not IPv4 (logged).
uint32_t SetOtherSocketParam(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams, uint32_t uiSwitch);
// Creates and binds the channel's own pair: 0 done (a failed socket or bind is logged and left at -1), 1 refused.
uint32_t VideoOpenMediaSocket(tagMMV* pstMmv);
// Type of service DSCP x 4 on both sockets (a value of 64 or more, or no pair: logged, nothing set).
void VideoSetQos(tagMMV* pstMmv);
// Closes the pair's open sockets (the pair stays attached): 1 closed, 0 no pair.
uint32_t VideoCloseMediaSocket(tagMMV* pstMmv);
// Closes and frees an own pair (a pre-opened one belongs to the media service and stays).
void VideoFreeMediaSocket(tagMMV* pstMmv);
// The remote RTP and RTCP addresses of a pair, read or replaced together under one lock: the send callbacks, the
// keep-alive and the receive thread read them while the media thread may give the channel a new remote address.
void MmvRemoteAddrs(const tagMMVMEDIASOCKET* socks, sockaddr_in* rtp, sockaddr_in* rtcp);
void MmvSetRemoteAddrs(tagMMVMEDIASOCKET* socks, const sockaddr_in& rtp, const sockaddr_in& rtcp);

// ---- Tunnels and keep-alive ----

// Sleep of the library's own worker threads, in milliseconds; null: the system's. Tests put their own clock here.
typedef void (*PFN_MMV_SLEEP_MS)(uint32_t uiMs);
extern std::atomic<PFN_MMV_SLEEP_MS> g_pfnMmvSleepMs;
// The keep-alive schedule in 50 ms ticks: once a second for the first 30 s (31 packets), then once per interval.
struct MmvKeepAliveState {
    uint32_t tick = 0;
    bool slow = false;
};
// Whether this tick sends an empty packet; advances the schedule.
bool MmvKeepAliveTick(MmvKeepAliveState& state, uint32_t ticksPerInterval);
// Starts the channel's keep-alive thread (not when it runs, without a socket pair or without an interval) and
// stops it (joined).
void mmvStartRTPKeepAliveThread(tagMMV* pstMmv);
void mmvStopRTPKeepAliveThread(tagMMV* pstMmv);

// Sleep of the library's worker threads through g_pfnMmvSleepMs.
void MmvSleepMs(uint32_t ms);

// ---- Worker threads ----

// Starts a joinable worker of the channel that posts *sem (made here) as its last act, with exitFlag cleared;
// false (logged) when the semaphore or the thread cannot be made.
bool MmvStartWorkerThread(pthread_t* thread, void** sem, std::atomic<uint32_t>& exitFlag, void* (*entry)(void*),
                          tagMMV* mmv, const char* name);
// Sets exitFlag, waits at most 2000 ms for the worker's post (logged "<name> closed! Ret:%d"), then joins the
// worker (a late one too) and frees the semaphore; the handle is cleared. Nothing when no worker runs.
void MmvStopWorkerThread(pthread_t* thread, void** sem, std::atomic<uint32_t>& exitFlag, const char* name);

// Ends the channel's worker threads in turn (multi-stream RTCP send, IDR request, inspect, receive): each is
// told to stop, waited for at most 2000 ms (logged) and joined.
void DeleteThread(tagMMV* pstMmv);
// True while a worker or the keep-alive thread of the channel runs (the record must stay).
bool MmvThreadsRunning(const tagMMV* pstMmv);

// ---- IDR request thread ----

struct MmvIdrState {
    uint32_t ticks = 0;
    bool raised = false;  // an event 10 went out already
};
// One examination of the 20 ms loop: event 10 when due and pending (true when raised).
bool MmvIdrTick(MmvIdrState& state, tagMMV* pstMmv);
// The thread entry point (argument: the channel) and its start and stop for the channel's open and close.
void* VideoIdrRequest(void* pArg);
bool MmvStartIdrThread(tagMMV* pstMmv);
void MmvStopIdrThread(tagMMV* pstMmv);

// ---- Decoder ----

// The address as a masked text for the log ("*" when it cannot be masked).
void MmvMaskedAddress(const sockaddr_in& addr, char* out, uint32_t size);

// Decoder parameter words: the channel mode (word 1) and the anti-packet-loss mode (word 11) of the channel.
uint32_t DecoderChannelMode(const tagMMV* pstMmv);
uint32_t DecoderAntiPktLoss(const tagMMV* pstMmv);
// The parameter steps: 0 done (DecoderSetParams and DecoderSetFecParams always, engine refusals logged), 1 the
// engine refused the parameter record (or the FIR method), 4 null channel.
uint32_t DecoderSetParams(tagMMV* pstMmv);
uint32_t DecoderSetBasicParams(tagMMV* pstMmv);
uint32_t DecoderSetFecParams(tagMMV* pstMmv, VIMO_V_HANDLE hDecChannel);
uint32_t DecoderSetRtcpParams(tagMMV* pstMmv, VIMO_V_HANDLE hDecChannel);
// The Grell switch and jitter buffer of a decoder of the channel (Grell tunnel: 1500 ms build delay, 6000 ms depth;
// else 0 and 2500): 0, or the engine's refusal (logged).
int32_t DecoderSetJitterParams(tagMMV* pstMmv, VIMO_V_HANDLE hDecChannel);
// The decoder steps: 1 done or nothing to do, 0 null channel or an engine refusal (create, jitter buffer, start).
uint32_t OpenDecoder(tagMMV* pstMmv);
uint32_t CloseDecoder(tagMMV* pstMmv);
uint32_t StartDecoder(tagMMV* pstMmv);
uint32_t StopDecoder(tagMMV* pstMmv);
// One packet (kind 0 RTP, 1 RTCP) to the engine decoder; a refusal is logged.
void EngineDecoderInputPacket(VIMO_V_HANDLE hDecChannel, const uint8_t* pucPacket, uint32_t uiLength, uint32_t uiKind);
// Releases the multi-stream down-stream of ssrc with its render, encoder and decoder (the slot is zeroed).
void SVCReleaseDownStream(tagMMV* pstMmv, uint32_t uiSsrc);

// ---- Receive thread ----

// The receive thread's buffers, made once for its life.
struct MmvRecvContext {
    uint8_t aucBuf[1500];
    uint32_t uiRtpReadCount = 0;
    _RTCP_PACKET astSplit[20];
    _RTCP_FBTMMBR_INFO stFeedback;
    uint8_t aucTmmbn[1500];
};
// Timed RTP reads of all receive threads (paces one log line).
extern std::atomic<uint64_t> g_printRecvFormTimeCount;
// The sender check: a read result above 0 from the remote address (unless loose IP) and the remote RTP or RTCP
// port (unless loose port).
bool MmvRecvSenderOk(const tagMMV* pstMmv, int32_t iResult, const sockaddr_in& from, bool bRtcp);
// One datagram read into ctx.aucBuf (iResult: the read's result) from its sender: checked and handed on.
void MmvRecvRtpDatagram(tagMMV* pstMmv, MmvRecvContext& ctx, int32_t iResult, const sockaddr_in& from,
                        uint64_t ullUseMs);
void MmvRecvRtcpDatagram(tagMMV* pstMmv, MmvRecvContext& ctx, int32_t iResult, const sockaddr_in& from);
void VideoSvcDecoderRecvRtpPacket(tagMMV* pstMmv, MmvRecvContext& ctx, uint8_t* pucBuf, int32_t iLen);
void VideoSvcDecoderRecvRtcpPacket(tagMMV* pstMmv, MmvRecvContext& ctx, uint8_t* pucBuf, int32_t iLen);
void SVCSendTmmbnPacket(tagMMV* pstMmv, MmvRecvContext& ctx, const _RTCP_FBTMMBR_INFO& info);
// The thread entry point (argument: the channel) and its start and stop for the channel's open and close.
void* VideoDecoderRecvThread(void* pArg);
bool MmvStartRecvThread(tagMMV* pstMmv);
void MmvStopRecvThread(tagMMV* pstMmv);

// ---- Encoder ----

// One record of the frame-size table.
struct MmvFrameSize {
    uint32_t uiWidth, uiHeight;
    char acName[32];
};
// 25 records, record 0 empty; records 1 to 4 are the standard H.263 sizes.
extern const MmvFrameSize g_astFrameSizes[25];

// The parameter steps: 0 done, 1 the engine refused a record, 4 null channel. EncoderSetParams hides the
// refusals of its basic and FEC steps (logged) and gives 0.
uint32_t EncoderSetParams(tagMMV* pstMmv);
uint32_t EncoderSetBasicParams(tagMMV* pstMmv);
uint32_t EncoderSetArsParams(tagMMV* pstMmv, uint32_t uiSvcIndex);
uint32_t EncoderSetH264Params(tagMMV* pstMmv);
uint32_t EncoderSetRtcpParams(tagMMV* pstMmv, uint32_t uiSvcIndex);
// Replaces the size by the largest standard H.263 size within it: 1 found, 0 none fits or a null argument.
uint32_t GetH263StantardSize(uint32_t* puiWidth, uint32_t* puiHeight);

// The encoder steps: 1 done or nothing to do, 0 failure (null channel, no H.263 size, engine create or start
// refused).
uint32_t OpenEncoder(tagMMV* pstMmv);
uint32_t CloseEncoder(tagMMV* pstMmv);
uint32_t StartEncoder(tagMMV* pstMmv);
uint32_t StopEncoder(tagMMV* pstMmv);
void EngineStopEncoder(VIMO_V_HANDLE hEncChannel);
// 0 when the engine linked the encoder to the decoder, else the engine's result.
int32_t EngineEncoderConnect(VIMO_V_HANDLE hEncChannel, VIMO_V_HANDLE hDecChannel);

// Engine callbacks of the encoder (the user value is the channel).
void HookEncoderOutput(uint64_t ullUser, uint32_t uiPoint, VIMO_V_FRAME* pstFrame);
void VideoEncoderSendProc(uint64_t ullUser, uint32_t uiRtcp, uint8_t* pucPktBuf, uint32_t uiPktLen, int32_t iExtra);
void VideoEncoderVirtualProc(uint64_t ullUser, uint32_t uiRtcp, uint8_t* pucPktBuf, uint32_t uiPktLen,
                             int32_t iExtra);
uint32_t VideoGrellGetSockLen(uint64_t ullUser);
// Subscribes the channel to the engine's bit-rate reports: 0 registered, 1 refused.
uint32_t RegisterLocalTmmbrCallback(tagMMV* pstMmv);
// The SSRC word of an RTP (bytes 8..11) or RTCP (bytes 4..7) packet as it stands; 0 for null or short packets.
uint32_t VideoGetSsrc(const uint8_t* pucPktBuf, uint32_t uiPktLen, uint32_t bRtcp);

// ---- Capture ----


// Size and depth of a BMP picture.
struct ST_MMV_BMP_INFO {
    uint32_t uiWidth, uiHeight, uiBitCount;
};

// Takes the capture source of a device into the channel: camera (flag bit 1, with its index, unique id and
// rotation; the capability is chosen again), data source (flag 16: the frame function from the pointer field, no
// size function), picture file ("empty": the empty capture) or else the default capture.
void MmvTakeCaptureSource(tagMMV* pstMmv, const tagMMVDEVICE* pstDevice);
// The log text of a capture type ("capture type:default" ... "capture type:unknown").
const char* CaptureTypeText(uint32_t type);
// The capture steps: 1 done or nothing to do, 0 failure (null channel, engine refusal, no camera capability).
uint32_t OpenCapture(tagMMV* pstMmv);
uint32_t CloseCapture(tagMMV* pstMmv);
uint32_t StartCapture(tagMMV* pstMmv);
uint32_t StopCapture(tagMMV* pstMmv);
void CaptureRefreshView(tagMMV* pstMmv, uint32_t bAddView);
// Applies stCapability (bounded) and the rotation to a camera capture, restarting it when the size or rate grows
// while it runs. 0 success, 1 an engine refusal.
uint32_t CaptureSetParams(tagMMV* pstMmv);
// The capture input thread of every capture type but camera; its argument is the channel.
void* MMVActiveCapture(void* pArg);
// Reads a 24-bit BMP file: fills pstInfo and, with a buffer and length, copies the pixel rows that follow byte 54
// (at most uiLength bytes). 0 success, -1 failure (logged).
int32_t VideoBmpReader(const char* pcFile, uint8_t* pBuffer, uint32_t uiLength, ST_MMV_BMP_INFO* pstInfo);

// Engine frame hooks passing frames on to the external render callbacks (counters traced every 300 or 20).
void CallbackLocalFrame(uint64_t ullUser, uint32_t uiPoint, VIMO_V_FRAME* pstFrame);
void CallbackRemoteFrame(uint64_t ullUser, uint32_t uiPoint, VIMO_V_FRAME* pstFrame);
void CallbackDataFrame(uint64_t ullUser, uint32_t uiPoint, VIMO_V_FRAME* pstFrame);
void CallbackSVCFrame(uint64_t ullUser, uint32_t uiPoint, VIMO_V_FRAME* pstFrame);
// Hands the render the start picture named in the channel (local or remote), read whole and passed as format 300:
// 0 set, 1 a file or engine failure or an empty file, 4 null channel or empty path.
uint32_t RenderSetStartImg(tagMMV* pstMmv, bool bLocal);
// ---- Renders ----

// The render steps (local render shows the capture, remote render the decoder): 1 done or nothing to do, 0 an
// engine refusal or a null channel. A missing window or stream source at open gives 1 with the render not open.
uint32_t OpenLocalRender(tagMMV* pstMmv);
uint32_t OpenRemoteRender(tagMMV* pstMmv);
uint32_t CloseLocalRender(tagMMV* pstMmv);
uint32_t CloseRemoteRender(tagMMV* pstMmv);
uint32_t StartLocalRender(tagMMV* pstMmv);
uint32_t StartRemoteRender(tagMMV* pstMmv);
uint32_t StopLocalRender(tagMMV* pstMmv);
uint32_t StopRemoteRender(tagMMV* pstMmv);
// Hands the channel's display mode, rotation and frame rate to the local render, or with the remote settings to
// the given render: 0 applied or no render, 1 refused, 4 null channel.
uint32_t LocalRenderSetParams(tagMMV* pstMmv);
uint32_t RemoteRenderSetParams(tagMMV* pstMmv, VIMO_V_HANDLE hRender);
// Starts or stops an engine render (logged); the source is not passed on. Start gives the engine's result.
int32_t EngineStartRender(VIMO_V_HANDLE hRender, VIMO_V_HANDLE hSource);
void EngineStopRender(VIMO_V_HANDLE hRender, VIMO_V_HANDLE hSource);
// Closes the render of whichever channel uses the window first (multi-stream entries, then local, then remote
// window); that channel keeps wanting the render but forgets the window.
void DelWindowInUse(void* hWindow);
// Stops, detaches and deletes the render of multi-stream receive entry uiIndex (0..23) and clears its window:
// 1 done or no render, 0 a null channel, a bad index or an engine refusal (the entry is left).
uint32_t MMVDisableSvcRemoteRender(tagMMV* pstMmv, uint32_t uiIndex);

// ---- Recording ----

// The stand-alone recording (no channel): with a path starts it unless one runs, without one stops it when one
// runs. False when a start could not make its capture, encoder or recorder (logged; nothing is left behind).
bool RecordWithoutSess(const char* pcPath);
// Stops and deletes every recording of the module (MMVRecord, MMVRecordEx with a channel, the stand-alone one).
void MmvStopRecordings();

// ---- Still pictures ----

// The context of one MMVTakePicture call, cleared before use.
struct tagMMVTAKEPICCTX {
    uint32_t uiCaptureId, uiWidth, uiHeight;
    char acFilePath[256];
    char acErrInfo[256];
    void* hMmv;               // the request's channel, when it is still open
    VIMO_V_HANDLE hCapture;   // the capture the picture is taken from
    uint32_t bBorrowed;       // hCapture is the channel's own (set back afterwards), not opened for the picture
    uint32_t uiCapWidth, uiCapHeight, uiCapFrameRate;
    uint32_t uiOldWidth, uiOldHeight, uiOldFrameRate;
    uint32_t uiPicWidth, uiPicHeight;
};
// The steps of MMVTakePicture: 1 for success (Restore: also nothing to do), 0 for a failure; TakePic sets
// acErrInfo on failure. Init refuses a width or height of 0 and an empty or unterminated path ("param error!").
uint32_t mmvTakePicInit(tagMMVTAKEPICCTX* pstCtx, const tagMMVTAKEPICTURE* pstParams);
uint32_t mmvTakePicCapReopen(tagMMVTAKEPICCTX* pstCtx);
uint32_t mmvTakePic(tagMMVTAKEPICCTX* pstCtx);
// Writes the picture's bytes to the context's path (UTF-8; its folder must exist): 1 written whole, else 0.
uint32_t mmvSavePicture(tagMMVTAKEPICCTX* pstCtx, const uint8_t* pucData, uint32_t uiLength);
uint32_t mmvTakePicRestore(tagMMVTAKEPICCTX* pstCtx);
// Calls the take-picture callback with the result (0 success), the picture's size and the path or failure text.
void mmvTakePicReportResult(tagMMVTAKEPICCTX* pstCtx, uint32_t uiResult);
void mmvTakePicSetErrInfo(tagMMVTAKEPICCTX* pstCtx, const char* pcText);

// Stops (logged) every started render of the channel's received streams, or starts every stopped one; an engine
// refusal is logged and the stream's flag changes all the same.
void StopRemoteSvcRender(tagMMV* pstMmv);
void StartRemoteSvcRender(tagMMV* pstMmv);

// Frame counters of the multi-stream, data and local callbacks.
struct MmvFrameCounters {
    std::atomic<uint32_t> uiSvc{0}, uiData{0}, uiLocal{0};
};
extern MmvFrameCounters g_stCBFrameCount;

// The uninverted reflected CRC-32 (zlib's table, register started at all ones, no final inversion).
uint32_t MMVCRC32(const uint8_t* data, uint32_t length);
// Low 31 bits of MMVCRC32 over the unique id; 0 for null or empty.
uint32_t MMVGetDeviceIDFromName(const char* unique);

#endif
