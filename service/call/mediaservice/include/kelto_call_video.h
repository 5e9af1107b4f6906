/*
 * The call-video library libkelto_call_video: the MMV* interface the media service loads by name.
 *
 * Result codes of the int32_t entry points (MMV_RESULT_*): 0 success; 1 failure (a channel not in the channel
 * list, an engine call failed, or a resource step failed); 2 the library is not initialised; 3 a null channel or
 * a null record of a channel operation; 4 a null argument of a module call, a null output or a value out of
 * range; 5 out of memory. MMVLogSwitch answers 0 or -1.
 *
 * A channel is the MMV_HANDLE that MMVOpenChannel hands out; every channel operation checks, in this order, that
 * the library is initialised, that the handle is not null and that it is a listed channel. Entry points whose
 * work this build does not carry yet make those checks and then answer 1 with an error log line.
 *
 * Threads: the media service calls the module and channel operations from its own threads, one at a time per
 * channel; events and frames come back on engine threads and on the library's own threads.
 */
#ifndef KELTO_CALL_VIDEO_H
#define KELTO_CALL_VIDEO_H

#include <stdint.h>

#include "kelto_mmv_records.h"

#define KELTO_MMV_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef void* MMV_HANDLE;

#define MMV_RESULT_OK 0
#define MMV_RESULT_FAIL 1
#define MMV_RESULT_UNINIT 2
#define MMV_RESULT_NULL_CHANNEL 3
#define MMV_RESULT_BAD_ARGUMENT 4
#define MMV_RESULT_NO_MEMORY 5

/* Media types of a channel. */
typedef enum EN_MMV_MEDIATYPE { MMV_VIDEO = 1, MMV_AUX = 2, MMV_SARVO_AUX = 4 } EN_MMV_MEDIATYPE;

/* Switch mask bits of the open, start, stop and close operations. */
#define MMV_SWITCH_CAPTURE 1u
#define MMV_SWITCH_LOCAL_RENDER 2u
#define MMV_SWITCH_ENCODER 4u
#define MMV_SWITCH_DECODER 8u
#define MMV_SWITCH_REMOTE_RENDER 16u

/* Channel events (the event number of the event callback) and the data passed with them. */
typedef enum EN_MMV_EVENT {
    MMV_LOCAL_OPEN = 0,
    MMV_LOCAL_CLOSE = 1,
    MMV_LOCAL_START = 2,
    MMV_LOCAL_STOP = 3,
    MMV_REMOTE_OPEN = 4,
    MMV_REMOTE_CLOSE = 5,
    MMV_REMOTE_START = 6,
    MMV_REMOTE_STOP = 7,
    MMV_FRAMESIZE_CHANGE = 8,        /* MMV_FRAME_SIZE, 8 bytes */
    MMV_CAMERA_CHANGED = 9,          /* u32 current-camera-lost flag, 4 bytes; module callback */
    MMV_NEED_I_FRAME = 10,
    MMV_ERROR_START_SEND_ERROR = 11,
    MMV_ERROR_START_RECV_ERROR = 12,
    MMV_NET_QUALITY = 13,
    MMV_NET_INFO = 14,
    MMV_CODEC_INFO = 15,             /* MMV_CODEC_INFO_DATA, 36 bytes */
    MMV_IDR_REQUEST_RECEIVED = 16,
    MMV_IDR_REQUEST_RESET = 17,
    MMV_DECODE_SUCCESS = 19,
    MMV_REALTIME_INFO = 22,
    MMV_SEND_FLOWCTRL_REQ = 26,      /* u32 rate, 4 bytes */
    MMV_VIDEO_TMMBR_INFO = 28,       /* MMV_TMMBR_INFO, 12 bytes */
    MMV_VIDEO_CHR = 30,
    MMV_RECV_SVC_TMMBR = 31,
    MMV_LOCAL_TMMBR_INFO = 32,       /* MMV_TMMBR_INFO, 12 bytes */
    MMV_SVC_REALTIME_INFO = 34
} EN_MMV_EVENT;

/* Data of event 8. */
typedef struct MMV_FRAME_SIZE {
    uint32_t uiWidth;
    uint32_t uiHeight;
} MMV_FRAME_SIZE;

/* Data of events 28 (first word: the channel's capture type) and 32 (first word 0). */
typedef struct MMV_TMMBR_INFO {
    uint32_t uiFirst;
    uint32_t uiCallId;
    uint32_t uiBitRate;
} MMV_TMMBR_INFO;

/* Data of event 15 (36 bytes): direction 1 encoder, 2 decoder; the codec name "H264", "H263" or "Unknown". */
typedef struct MMV_CODEC_INFO_DATA {
    uint32_t uiDirection;
    char acCodecName[32];
} MMV_CODEC_INFO_DATA;

/* Callback shapes. The event callback's user data is pointer-sized; its result is not used. */
typedef int32_t (*PFN_MMV_EVENT_CALLBACK)(MMV_HANDLE hMmv, uint32_t uiEvent, void* pUser, void* pData,
                                          uint32_t uiLength);
typedef void (*PFN_MMV_FRAME_CALLBACK)(uint32_t uiWidth, uint32_t uiHeight, uint8_t* pData, uint32_t uiLength);
typedef void (*PFN_MMV_SVC_FRAME_CALLBACK)(uint32_t uiSsrc, uint32_t uiWidth, uint32_t uiHeight, uint8_t* pData,
                                           uint32_t uiLength);
typedef void (*PFN_MMV_TAKE_PICTURE_CALLBACK)(uint32_t uiFirst, uint32_t uiSecond, uint32_t uiThird, void* pData);
typedef void (*PFN_MMV_LOG_FUNC)(unsigned int uiLevel, const char* pcModule, const char* pcFormat, ...);

/* ---- Module and logs ---- */

/* Starts the module and the video engine; pstInitParams->pcLogPath is the engine's log folder. 0 (also when
 * already started), 1 a socket or engine start failed (a later call retries), 4 null argument. */
KELTO_MMV_API int32_t MMVInit(tagMMVINITPARAMS* pstInitParams);
/* Stops the engine and the module; open channels are not touched. 0 (also when not started), 1 the engine
 * refused to stop (the module stays started). */
KELTO_MMV_API int32_t MMVExit(void);
/* Engine log level index (0..3, above 3 the least) and size in MB for the next engine start; always 0. */
KELTO_MMV_API int32_t MMVSetLog(uint32_t uiLevel, uint32_t uiSizeMB);
/* Always 0; does nothing. */
KELTO_MMV_API int32_t MMVTraceSample(void);
/* Switches the video and video trace logs: enable 0 closes them; mode 1 hands lines to pfnLog; otherwise files
 * "kelto_video.log" and "kelto_videotrace.log" in pcFolder. level -1 keeps the level; pause 1 pauses, -1 no
 * change, other resumes. 0 when both logs took it, -1 otherwise (a null or empty folder in file mode). */
KELTO_MMV_API int32_t MMVLogSwitch(uint32_t uiEnable, const char* pcFolder, uint32_t uiMaxSizeKB, uint32_t uiFileCount,
                                   int32_t iLevel, int32_t iPause, PFN_MMV_LOG_FUNC pfnLog, uint32_t uiMode);
/* Print level and size (KB, capped at 10240) of both video logs, then the engine's log settings; nothing in
 * callback mode. */
KELTO_MMV_API void MMVUpdateLogParams(int32_t iLevel, uint32_t uiSizeKB);
/* Engine log settings from these values (not stored); nothing in callback mode. */
KELTO_MMV_API void MMVUpdateVIMOLogParams(uint32_t uiLevel, uint32_t uiSizeMB);
/* Flushes both video logs to their files. */
KELTO_MMV_API void MMVFlushLog(void);
/* Logs the value; always 0. */
KELTO_MMV_API int32_t MMVEnableAutoTest(uint32_t uiValue);
/* The engine's network test mode; logs "mmv is uninit!" when not started. */
KELTO_MMV_API void MMVEnableNetAte(uint32_t uiMode);
/* Always 0; does nothing. */
KELTO_MMV_API int32_t MMVDoVIMONotify(void);

/* ---- Capabilities ---- */

/* Writes the number of codecs (2); 4 for a null out. */
KELTO_MMV_API int32_t MMVGetCodecsCount(uint32_t* puiCodecsCount);
/* Codec uiCodecID: 0 "H264" (pt 106, hardware flags as found at start), 1 "H263" (pt 34). 4 for an index above 1
 * or a null record. */
KELTO_MMV_API int32_t MMVGetCodecCaps(uint32_t uiCodecID, tagMMVCODECCAPS* pstCodecCaps);
/* Writes the number of cameras (0 first). 4 null out, 1 the engine failed. */
KELTO_MMV_API int32_t MMVGetCaptureCount(uint32_t* puiCount);
/* Name, unique id and capability count (at most 60; left as the caller set it when the engine has none) of the
 * camera at pstCaptureInfo->uiIndex. 4 null, 1 no such camera. */
KELTO_MMV_API int32_t MMVGetCaptureCapsCount(tagMMVCAPTUREINFO* pstCaptureInfo);
/* Width, height and frame rate of one capability of one camera. 2 not started, 4 null, 1 not found (caps
 * unchanged). */
KELTO_MMV_API int32_t MMVEnumCaptureCaps(uint32_t uiCamera, uint32_t uiCapability, _tagMMVCAPS* pstCaps);
/* Name and device id (MMVGetDeviceIDFromName of the unique id) of camera uiDeviceID. 4 null or index not below
 * the count, 1 the engine failed. */
KELTO_MMV_API int32_t MMVGetCaptureCaps(uint32_t uiDeviceID, tagMMVCAPTURECAPS* pstDeviceCaps);
/* Writes the hardware encoder count (0 without a layered hardware encoder). 4 for a null out. */
KELTO_MMV_API int32_t MMVGetHdEncoderMaxCount(uint32_t* puiCount);
/* Writes "BP", "MP" or "HP" for profile 66, 77 or 100 into pcText (4 bytes); other profiles leave it. 1 for a
 * null text. Not bound by the media service. */
KELTO_MMV_API int32_t MMVGetProfileStr(uint32_t uiProfile, char* pcText);

/* ---- Channels ---- */

/* Creates a channel record into *phMmv, or answers 0 with the same record when *phMmv is listed already.
 * 2 not started, 4 null address, 5 no memory, 1 no memory for the list. */
KELTO_MMV_API int32_t MMVOpenChannel(MMV_HANDLE* phMmv);
/* Frees a channel whose parts are all closed (0; 0 and nothing done while a part is open). 3 null handle,
 * 1 a handle that is not listed (nothing freed). */
KELTO_MMV_API int32_t MMVCloseChannel(MMV_HANDLE hMmv);
/* Opens the parts of uiSwitch from the open record. */
KELTO_MMV_API int32_t MMVOpenWithSwitch(MMV_HANDLE hMmv, tagMMVOPENPARAMS* pstParams, uint32_t uiSwitch);
/* Closes the parts of uiSwitch. */
KELTO_MMV_API int32_t MMVCloseWithSwitch(MMV_HANDLE hMmv, uint32_t uiSwitch);
/* Starts the parts of uiSwitch. */
KELTO_MMV_API int32_t MMVStartWithSwitch(MMV_HANDLE hMmv, uint32_t uiSwitch);
/* Stops the parts of uiSwitch. */
KELTO_MMV_API int32_t MMVStopWithSwitch(MMV_HANDLE hMmv, uint32_t uiSwitch);
/* Opens, closes, starts or stops single parts by the control word. */
KELTO_MMV_API int32_t MMVVideoControl(MMV_HANDLE hMmv, uint32_t uiControl);
/* Changes the codec settings of an open channel. */
KELTO_MMV_API int32_t MMVModifyCodec(MMV_HANDLE hMmv, tagMMVCODEC* pstCodec, uint32_t uiWhich);
/* Changes the capture device of an open channel. */
KELTO_MMV_API int32_t MMVModifyDevice(MMV_HANDLE hMmv, tagMMVDEVICE* pstDevice);
/* Transport change: checks and logs only. */
KELTO_MMV_API int32_t MMVModifyTrans(MMV_HANDLE hMmv, tagMMVTRANS* pstTrans);
/* Changes a render of an open channel. */
KELTO_MMV_API int32_t MMVModifyRender(MMV_HANDLE hMmv, tagMMVRENDER* pstRender, uint32_t uiWhich);
/* Changes sizes and rates of an open channel. */
KELTO_MMV_API int32_t MMVUpdateChanParams(MMV_HANDLE hMmv, tagMMVCHANPARAMS* pstParams, uint32_t uiDirection);
/* Changes the remote address of an open channel. */
KELTO_MMV_API int32_t MMVSetRemoteAddr(MMV_HANDLE hMmv, tagMMVTRANS* pstTrans);
/* The local picture size query (the record is logged). */
KELTO_MMV_API int32_t MMVGetLocalImage(MMV_HANDLE hMmv, tagMMVIMAGE* pstResolution);

/* ---- Tunnels, pre-opened sockets, keep-alive ---- */

/* Starts the Grell sub-tunnels. */
KELTO_MMV_API int32_t MMVGrellInitSubTunnel(void);
/* Stops the Grell sub-tunnels. */
KELTO_MMV_API int32_t MMVGrellUninitSubTunnel(void);
/* Binds the Grell tunnel of a stream. */
KELTO_MMV_API int32_t MMVGrellBindSubTunnel(uint32_t uiDataFlag, uint32_t uiTunnel);
/* Opens an RTP/RTCP socket pair ahead of the channel; *pOut receives the pair. */
KELTO_MMV_API int32_t MMVPreOpen(void** pOut, tagMMVPREOPENPARAMS* pstParams);
/* Closes a pre-opened pair. */
KELTO_MMV_API int32_t MMVPostClose(void* pPair);
/* Chooses the socket type of the video slot. */
KELTO_MMV_API int32_t MMVInitTunnel(uint32_t uiType);
/* Sends one empty RTP packet on a pre-opened pair. */
KELTO_MMV_API void MMVSendEmptyPacket(void* pPair);
/* Accepts its arguments; always 0. */
KELTO_MMV_API int32_t MMVSetRecvMultiplexMode(uint32_t uiA, uint32_t uiB, uint32_t uiC, uint32_t uiD);
/* Accepts its arguments; always 0. */
KELTO_MMV_API int32_t MMVSetClientKeepAlive(uint32_t uiA, uint32_t uiB, uint32_t uiC, uint8_t ucD, const void* pAddr);

/* ---- Callbacks and options ---- */

/* Module event callback (event 9) and its user data, kept when started: 0; 2 when not started. */
KELTO_MMV_API int32_t MMVSetCallback(PFN_MMV_EVENT_CALLBACK pfnCallback, void* pUser);
/* Logged only, never called: 0; 2 when not started. */
KELTO_MMV_API int32_t MMVSetCodecActionResCallback(void* pfnCallback);
/* Logged only, never called: 0; 2 when not started. */
KELTO_MMV_API int32_t MMVSetDecDuccCallback(void* pfnCallback);
/* Logged only, never called: 0; 2 when not started. */
KELTO_MMV_API int32_t MMVSetSarvoIFrameCallBack(void* pfnCallback);
/* Logged only, never called: 0; 2 when not started. */
KELTO_MMV_API int32_t MMVSetSarvoSecCapsCallBack(void* pfnCallback);
/* Logged only, never called: 0; 2 when not started. */
KELTO_MMV_API int32_t MMVSetMTUCallBack(void* pfnCallback);
/* The local, remote and data frame callbacks (null clears), kept in any state. */
KELTO_MMV_API void MMVSetExRenderCallBack(PFN_MMV_FRAME_CALLBACK pfnLocal, PFN_MMV_FRAME_CALLBACK pfnRemote,
                                          PFN_MMV_FRAME_CALLBACK pfnData);
/* The multi-stream frame callback (null clears), kept in any state. Not bound by the media service. */
KELTO_MMV_API void MMVSetSVCFrameCallBack(PFN_MMV_SVC_FRAME_CALLBACK pfnCallback);
/* The take-picture result callback (null clears), kept in any state. */
KELTO_MMV_API void MMVSetTakePictureCallBack(PFN_MMV_TAKE_PICTURE_CALLBACK pfnCallback);
/* CHR collect duration when started: 0; 2 (no log) when not started. */
KELTO_MMV_API int32_t MMVSetCHRCollectDuration(uint32_t uiDuration);
/* CABAC on (non-zero) or shut down (0) when started: 0; 2 (no log) when not started. */
KELTO_MMV_API int32_t MMVSetCabacEnable(uint32_t uiEnable);
/* EC packet ahead of every 100th packet when non-zero; always 0. */
KELTO_MMV_API int32_t MMVSetEnableECPkt(uint32_t uiEnable);

/* Inert: each logs "RETURN" and answers 0 in any state. */
KELTO_MMV_API int32_t MMVStartQXConf(uint32_t uiValue);
KELTO_MMV_API int32_t MMVEndQXConf(void);
KELTO_MMV_API int32_t MMVSetLocalLoopInConf(MMV_HANDLE hMmv, uint32_t uiSwitch);
KELTO_MMV_API int32_t MMVSetRemoteLoop(MMV_HANDLE hMmv, uint32_t uiSwitch);
KELTO_MMV_API int32_t MMVFreezeDecoder(MMV_HANDLE hMmv, uint32_t uiSwitch);
KELTO_MMV_API int32_t MMVSetIpcHandle(void);
KELTO_MMV_API int32_t MMVSetExtendRtpHeadId(MMV_HANDLE hMmv, uint32_t uiA, uint32_t uiB);

/* Inert: each answers 0 and does nothing. */
KELTO_MMV_API int32_t MMVSetReqIdrUpdateDataWin(uint32_t uiValue);
KELTO_MMV_API int32_t MMVSetLinkedInfo(void* pHandle, uint32_t uiLength, void* pInfo);
KELTO_MMV_API int32_t MMVSetAppState(uint32_t uiState);
KELTO_MMV_API int32_t MMVSetNeedRemainFrame(MMV_HANDLE hMmv, uint32_t uiA, uint32_t uiB);
KELTO_MMV_API int32_t MMVSetEncoderMaxCap(MMV_HANDLE hMmv, uint32_t uiA, uint32_t uiB, uint32_t uiC, uint32_t uiD);
KELTO_MMV_API int32_t MMVSvcSetSsrcRange(uint32_t uiA, uint32_t uiB);
KELTO_MMV_API int32_t MMVSetLineBandWidth(MMV_HANDLE hMmv, uint32_t uiBandWidth);
KELTO_MMV_API int32_t MMVSetRmtAuxDetectAddr(uint32_t uiValue, const char* pcAddr, uint16_t usPort1, uint16_t usPort2);

/* Inert: each does nothing. */
KELTO_MMV_API void MMVSetSporadicAntiPkt(uint32_t uiMode);
KELTO_MMV_API void MMVSetH264CIFEncFmt(uint32_t uiFormat);
KELTO_MMV_API void MMVSetSecCloseTime(uint32_t uiTime);
KELTO_MMV_API void MMVSetMultiSliceMode(uint32_t uiMode);
KELTO_MMV_API void MMVSetRtpFlowCtrlMode(uint32_t uiMode);
KELTO_MMV_API void MMVSetDelayedPktMode(uint32_t uiMode);
KELTO_MMV_API void MMVSetReDecMode(uint32_t uiMode);
KELTO_MMV_API void MMVSetSuperDecMode(uint32_t uiMode);
KELTO_MMV_API void MMVSetDecArtifactFreezeCtrlMode(uint32_t uiMode);
KELTO_MMV_API void MMVSetH263PlusAuxEncFmt(uint32_t uiFormat);
KELTO_MMV_API void MMVSetAuxRemotePort(uint32_t uiA, uint32_t uiB);
KELTO_MMV_API void MMVSetSendQos(uint32_t uiValue);
KELTO_MMV_API void MMVSetH265FrAdaptMode(uint32_t uiMode);

/* ---- Recording and pictures ---- */

/* Records the channel to the record's file (null stops). */
KELTO_MMV_API int32_t MMVRecord(MMV_HANDLE hMmv, tagMMVRECORDPARAMS* pstParams);
/* Pauses (non-zero) or resumes (0) the MMVRecordEx recorder. */
KELTO_MMV_API int32_t MMVRecordPause(MMV_HANDLE hMmv, uint32_t uiPause);
/* Starts or stops a channel or stand-alone recording; *ppProc may receive MMVRecordStreamProc. */
KELTO_MMV_API int32_t MMVRecordEx(tagMMVRECORDEXPARAMS* pstParams, void** ppProc);
/* Hands audio (pData, or pData2 when pData is null; *puiLength bytes) to the MMVRecordEx channel recorder.
 * Not bound by the media service. */
KELTO_MMV_API void MMVRecordStreamProc(void* pData, void* pData2, uint32_t* puiLength);
/* Takes a still picture of a camera. */
KELTO_MMV_API int32_t MMVTakePicture(tagMMVTAKEPICTURE* pstParams);

/* ---- Key frames, flow control, SRTP ---- */

/* Forces a key frame. */
KELTO_MMV_API int32_t MMVSendKeyFrame(MMV_HANDLE hMmv);
/* Flow-control indication (value not read). */
KELTO_MMV_API int32_t MMVEncoderSendFlowCtrlInd(MMV_HANDLE hMmv, uint32_t uiValue);
/* Flow-control request of the far end. */
KELTO_MMV_API int32_t MMVEncoderSendFlowCtrlReq(MMV_HANDLE hMmv, uint32_t uiRate);
/* TMMBR bandwidth of the channel. */
KELTO_MMV_API int32_t MMVSetTmmbrBandwidth(MMV_HANDLE hMmv, uint32_t uiBandwidth);
/* TMMBR received from the far end. */
KELTO_MMV_API int32_t MMVRecvTmmbr(MMV_HANDLE hMmv, uint32_t uiBitRate);
/* Switches SRTP on for one direction (1 send, 0 receive). */
KELTO_MMV_API int32_t MMVEnableSrtpInfo(MMV_HANDLE hMmv, tagMMVSRTPPARAMS* pstParams, uint32_t uiDirection);
/* SECS keys of one direction. */
KELTO_MMV_API int32_t MMVEnableSecsInfo(MMV_HANDLE hMmv, uint32_t uiPt, tagMMVSECSPARAMS* pstParams,
                                        uint32_t uiDirection);
/* Switches SRTP off for sending. */
KELTO_MMV_API int32_t MMVDisableSrtpSend(MMV_HANDLE hMmv);
/* Switches SRTP off for receiving. */
KELTO_MMV_API int32_t MMVDisableSrtpRecv(MMV_HANDLE hMmv);

/* ---- Error resilience and encoder settings ---- */

/* Send FEC record: two FEC payload types and the send FEC type (u32 each). */
KELTO_MMV_API int32_t MMVSetFecSend(MMV_HANDLE hMmv, const uint32_t* pauiFec);
/* Receive FEC record: two FEC words and the FEC type (u32 each). */
KELTO_MMV_API int32_t MMVSetFecRecv(MMV_HANDLE hMmv, const uint32_t* pauiFec);
/* Largest adaptive bit rate. */
KELTO_MMV_API int32_t MMVSetModifyARSMaxBR(MMV_HANDLE hMmv, uint32_t uiBitRate);
/* ARQ on (1) or off (0). */
KELTO_MMV_API int32_t MMVSetARQCaps(MMV_HANDLE hMmv, uint32_t uiArq);
/* Channel mode that the decoder of a data channel with the channel-mode flag takes; 0 at load, never written by
 * the library. */
KELTO_MMV_API extern uint32_t g_enChannelMode;
/* HARQ capability. */
KELTO_MMV_API int32_t MMVSetHarqCap(MMV_HANDLE hMmv, uint32_t uiCap);
/* CABAC value of the channel's encoder. */
KELTO_MMV_API int32_t MMVEnableCabacEncode(MMV_HANDLE hMmv, uint32_t uiCabac);
/* Clarity (non-zero) or fluency policy of every channel of media type uiMediaType (1 video, 2 aux); a changed
 * policy re-applies the encoder's parameters. No checks, no result. */
KELTO_MMV_API void MMVSetClarityFluencyPolicy(uint32_t uiMediaType, uint32_t uiClarity);
/* MTU of the projection stream. */
KELTO_MMV_API int32_t MMVSetSarvoAuxMTUValue(MMV_HANDLE hMmv, uint32_t uiMtu);
/* Encoder resize mode. */
KELTO_MMV_API int32_t MMVSetEncoderResizeMode(MMV_HANDLE hMmv, uint32_t uiMode);

/* ---- Camera settings ---- */

/* Backgrounded state of the application. */
KELTO_MMV_API int32_t MMVSetBackgrounded(uint32_t uiBackground);
/* Camera brightness. */
KELTO_MMV_API int32_t MMVSetBrightness(uint32_t uiValue);
/* Reads back the camera brightness. */
KELTO_MMV_API int32_t MMVGetBrightness(uint32_t* puiValue);
/* Camera contrast. */
KELTO_MMV_API int32_t MMVSetContrast(uint32_t uiValue);
/* Reads back the camera contrast. */
KELTO_MMV_API int32_t MMVGetContrast(uint32_t* puiValue);
/* Digital zoom window. */
KELTO_MMV_API int32_t MMVSetDigitalZoom(tagMMVDIGITALZOOM* pstZoom);
/* Reads back the digital zoom window. */
KELTO_MMV_API int32_t MMVGetDigitalZoom(tagMMVDIGITALZOOM* pstZoom);
/* Mutes (non-zero) the local video. */
KELTO_MMV_API int32_t MMVVideoMute(uint32_t uiMute);

/* ---- Multi-stream (SVC) ---- */

/* Adds a down-stream render. */
KELTO_MMV_API int32_t MMVAddSvcRemoteRender(MMV_HANDLE hMmv, tagMMVSVCRENDER* pstRender);
/* Changes a down-stream render. */
KELTO_MMV_API int32_t MMVUpdateSvcRemoteRender(MMV_HANDLE hMmv, tagMMVSVCRENDER* pstRender);
/* Removes a down-stream render. */
KELTO_MMV_API int32_t MMVRemoveSvcRemoteRender(MMV_HANDLE hMmv, tagMMVSVCRENDER* pstRender);
/* Replaces every down-stream render by uiCount records. */
KELTO_MMV_API int32_t MMVSetAllSvcRemoteRenders(MMV_HANDLE hMmv, tagMMVSVCRENDER* pstRenders, uint32_t uiCount);
/* Rebuilds the up-streams from the resolution table. */
KELTO_MMV_API int32_t MMVUpdateSvcUpStream(MMV_HANDLE hMmv, tagMMV_SVC_RESOLUTION_TABLE* pstTable);
/* Up-stream bit rates. */
KELTO_MMV_API int32_t MMVUpdateSvcBitRate(MMV_HANDLE hMmv, tagMMV_SVC_TMMBR_SET_TABLE* pstTable, uint32_t uiValue);
/* Sends TMMBR for the down-streams. */
KELTO_MMV_API int32_t MMVSvcSendDownStreamTmmbr(MMV_HANDLE hMmv, tagMMV_SVC_TMMBR_SET_TABLE* pstTable);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KELTO_CALL_VIDEO_H */
