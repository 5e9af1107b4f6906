/*
 * libkelto_call_mediaservice: the media service behind a flat C interface. One process-wide record owns the
 * service, the media thread and one recursive lock; the functions here set the service up and down, switch its
 * logs and store the host's callbacks.
 *
 * Result codes of the MEDIA_* functions: 0 success, 1 the service operation failed, 2 the service is not
 * initialised, 3 a null record or a rejected argument, 4 an array for the caller could not be allocated, 5 an
 * unsupported command. Threads: any thread may call; the lock is recursive, so a notify function running inside
 * the service may call back into it on the same thread.
 */
#ifndef KELTO_CALL_MEDIASERVICE_H
#define KELTO_CALL_MEDIASERVICE_H

#include <stddef.h>
#include <stdint.h>

#include "kelto_mmv_records.h"

struct sockaddr_in;

#define MEDIA_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ---- */

/* What MEDIA_Init starts (176 bytes). A non-zero audio or video switch loads that engine library from the folder
 * of this library; the data switch decides whether new sessions get second-video parameters. */
typedef struct _MediaInit {
    uint32_t ulAudioSwitch;
    uint32_t ulVideoSwitch;
    uint32_t ulDataSwitch;
    uint32_t ulReserved;
    char acUserId[128];
    char acAudioDevice[32];
} _MediaInit;

/* The seven adaptive-rate words of a video part, copied as a whole. */
typedef struct _MediaArsConfig {
    uint32_t bArs;
    uint32_t bArsCtrlFec;
    uint32_t uiMaxFecProFac;
    uint32_t bArsCtrlBitRate;
    uint32_t bArsCtrlFrameRate;
    uint32_t bArsCtrlFrameSize;
    uint32_t bArsCtrlDataShaping;
} _MediaArsConfig;

/* Audio part of _MediaConfig (84 bytes). Port words hold the start port in the low and the end port in the high
 * 16 bits. ulFlags selects the fields applied: 0x1 ports, 0x2 Mostime (0 is stored as 1), 0x4 Qos, 0x8
 * NetAteLevel, 0x10 the QoS notification values, 0x20 ICP ports, 0x40 the 36-byte block. */
typedef struct _AudioConfig {
    uint32_t ulPorts;
    uint32_t ulIcpPorts;
    uint32_t Mostime;
    uint32_t Qos;
    uint32_t NetAteLevel;
    uint32_t NotifyQos;
    uint32_t QosTime;
    float MosVal;
    uint32_t NetLostVal;
    uint32_t DelayVal;
    uint32_t JitterVal;
    uint32_t ulFlags;
    uint8_t aucBlock[36];
} _AudioConfig;

/* The leading 72 bytes both video parts of _MediaConfig share. */
typedef struct _MediaVideoCommonConfig {
    uint32_t ulPorts;
    uint32_t Qos;
    uint32_t ulValue;
    uint32_t bHdEncoder;
    uint32_t bHdDecoder;
    _MediaArsConfig stArs;
    uint32_t keyFrameInterval;
    uint32_t arqLatency;
    uint32_t ulValue200;
    uint32_t ulValue400;
    uint32_t ulValue800;
    uint32_t ulMultiSliceMode;
} _MediaVideoCommonConfig;

/* Main-video part of _MediaConfig (96 bytes). ulFlags bits: 0x1 ports, 0x2 Qos, 0x4 ulValue, 0x10 and 0x20 the HD
 * switches, 0x40 the ARS block, 0x80 key-frame interval, 0x100 ARQ latency, 0x200/0x400/0x800 the three values,
 * 0x1000 multi-slice mode, 0x2000 fixed rotation, 0x4000 the float, 0x8000 the byte pair, 0x80000 and 0x100000
 * the last two values. */
typedef struct _VideoConfig {
    _MediaVideoCommonConfig stCommon;
    uint32_t ulFixedRotation;
    float fValue;
    uint32_t ulFlags;
    uint16_t usBytePair;
    uint16_t usReserved;
    uint32_t ulValue80000;
    uint32_t ulValue100000;
} _VideoConfig;

/* Second-video (data) part of _MediaConfig (88 bytes). ulFlags bits as _VideoConfig for 0x1 to 0x1000 and 0x4000,
 * and 0x20000 the insert-skip-frame value, 0x40000 the empty-frame value. */
typedef struct _SecondVideoConfig {
    _MediaVideoCommonConfig stCommon;
    float fValue;
    uint32_t ulFlags;
    uint32_t ulInsertSkipFrame;
    uint32_t ulEmptyFrame;
} _SecondVideoConfig;

/* RDC ports of _MediaConfig. */
typedef struct _AppConfig {
    uint16_t usStartPort;
    uint16_t usEndPort;
} _AppConfig;

/* The record of MEDIA_Config (316 bytes). ulFlags selects the parts applied: 0x1 audio, 0x2 video, 0x4 second
 * video, 0x8 bLoosePortNego, 0x10 keep-alive interval, 0x20 RDC ports, 0x1000 second session flag, 0x2000
 * RtpRedirectInterval, 0x4000 session value, 0x8000 ForceIdrInfo. Flags 0 change nothing. */
typedef struct _MediaConfig {
    _AudioConfig stAudio;
    _VideoConfig stVideo;
    _SecondVideoConfig stSecondVideo;
    _AppConfig stApp;
    uint32_t ForceIdrInfo;
    uint32_t bLoosePortNego;
    uint32_t aulReserved[4];
    uint32_t ulSecondSession;
    uint32_t RtpRedirectInterval;
    uint32_t ulKeepAliveInterval;
    uint32_t ulSessionValue;
    uint32_t ulFlags;
} _MediaConfig;

/* The host's log function: level (3 error, 4 warning, 6 information, 7 debug), module and a printf format. */
typedef void (*MEDIA_LOG_PRINT_FUNC)(unsigned int level, const char* module, const char* format, ...);

/* The record of MEDIA_SetLog. Mode 0 writes the service's own file <acPath>/kelto_mediaservice.log, mode 1 hands
 * every line to pfnLog. A level outside 0 to 3, a size of 0 and a file count of 0 keep the defaults (5,120 KB,
 * 2 files, information level); ulSizeMB is in MB (kept as ulSizeMB x 1,024 KB). */
typedef struct _MediaSetLog {
    uint32_t ulSwitch;
    int8_t cMode;
    MEDIA_LOG_PRINT_FUNC pfnLog;
    char acPath[256];
    int8_t cLevel;
    uint32_t ulSizeMB;
    uint32_t ulFileCount;
} _MediaSetLog;

/* The record of MEDIA_SetSupportLog: the engines' log folder and their levels and sizes in MB (read at MEDIA_Init;
 * the audio engine rotates its log at that size, the video engine at the size it is given in MB). */
typedef struct _MediaSupportLog {
    char acPath[256];
    int32_t iAudioLogLevel;
    int32_t iAudioLogSizeMB;
    int8_t cAudioTrace;
    int32_t iVideoLogLevel;
    int32_t iVideoLogSizeMB;
} _MediaSupportLog;

/* Records handed to the coder-action and decode-success callbacks. The coder action (24 bytes): channel kind (1
 * video, 2 second video, 3 third kind, 5 unknown), three values of the engine, stream kind (0 video, 1 second
 * video, 3 projection stream, 4 other), a fourth value of the engine. */
typedef struct _tagMediaCoderInfo {
    uint32_t aulWord[6];
} _tagMediaCoderInfo;
typedef struct _tagMediaDecSuccInfo {
    uint32_t aulWord[4];
} _tagMediaDecSuccInfo;

/* Callbacks stored by the setters below. */
typedef int (*MEDIA_CODER_ACTION_CALLBACK)(unsigned int, _tagMediaCoderInfo*);
typedef int (*MEDIA_DEC_SUCC_CALLBACK)(unsigned int, _tagMediaDecSuccInfo*);
typedef int (*MEDIA_SARVO_IFRAME_CALLBACK)(unsigned int);
typedef int (*MEDIA_SARVO_SECCAPS_CALLBACK)(unsigned int, unsigned int);
typedef int (*MEDIA_SARVO_MTU_CALLBACK)(unsigned int, unsigned int);
typedef void (*MEDIA_RENDER_FRAME_CALLBACK)(unsigned int, unsigned int, char*, unsigned int);
typedef void (*MEDIA_TAKE_PICTURE_CALLBACK)(unsigned int, unsigned int, unsigned int, char*);

/* ---- Notifications ---- */

/* Notify types of the raw engine events (words 1 to 5: handle, event id, user data, buffer, length). */
#define MEDIA_NTF_RAW_AUDIO 100u
#define MEDIA_NTF_RAW_VIDEO 101u
#define MEDIA_NTF_RAW_DATA 102u
/* Notify type of a channel side that failed to start or cannot go on (word 1 the session; in word 2 its first byte
 * the kind, 1 audio, 2 video, 3 data, and its second byte the side, 1 send, 2 receive). */
#define MEDIA_NTF_START_ERROR 18u
/* Number of parameter words after the notify type. */
#define MEDIA_NTF_WORDS 68

/* One notification: the notify type, then 68 pointer-sized parameter words (word n is auWord[n - 1]), so that
 * handles, user data, buffers and list pointers travel whole. A text placed "from word n" starts at the first byte
 * of auWord[n - 1]. The sender zeroes the record; it is valid only during the notify call, and everything it points
 * to belongs to the sender, so a receiver copies what it keeps. */
typedef struct _CallBackParams {
    uint32_t notifyType;
    uintptr_t auWord[MEDIA_NTF_WORDS];
} _CallBackParams;

/* One engine event as the service's notify function receives it. Media type 1 audio, 2 video, 3 data. */
typedef struct tagMediaserviceNtfStruct {
    uint32_t ulMediaType;
    void* hHandle;
    uint32_t ulEvent;
    void* pUserData;
    void* pvParam;
    uint32_t ulLen;
} tagMediaserviceNtfStruct;

/* The caller's notify function: its user pointer and the notification. */
typedef void (*PFN_MEDIA_NOTIFY_CALLBACK)(void* pvUser, _CallBackParams* pstParams);

/* ---- Set up and down ---- */

/* Starts the service: loads the engine libraries the record asks for, switches their logs and starts the media
 * thread. 0 success (also when already initialised), 1 the start-up failed (it is undone, so a later call tries
 * again), 3 null record. */
MEDIA_API int32_t MEDIA_Init(_MediaInit* pstMediaInit);
/* Stops the media thread and unloads the engines. Always 0; writes "media has not init!" when not initialised. */
MEDIA_API int32_t MEDIA_Uninit(void);
/* Applies the parts of the record that its flags select to the service's configuration. 0, 1 failure, 2 not
 * initialised, 3 null record. */
MEDIA_API int32_t MEDIA_Config(_MediaConfig* pstMediaConfig);

/* ---- Logs (work before MEDIA_Init) ---- */

/* Opens, changes or closes the service log. 3 for a null record, or with the switch on for mode 0 with a path of
 * more than 255 characters or mode 1 without a function; 1 when the log file cannot be opened; else 0. */
MEDIA_API int32_t MEDIA_SetLog(_MediaSetLog* pstSetLog);
/* Stores the engines' log folder and values for the next MEDIA_Init. 0, or 3 for a null record. */
MEDIA_API int32_t MEDIA_SetSupportLog(_MediaSupportLog* pstSetLog);

/* ---- Callback setters: no lock, work before MEDIA_Init; null clears the slot ---- */

/* Called when the video engine reports a coder action. */
MEDIA_API void MEDIA_SetCoderHandlerActionCallback(MEDIA_CODER_ACTION_CALLBACK pfnCallback);
/* Called when the video engine reports a successful decode. */
MEDIA_API void MEDIA_SetDecSuccCallback(MEDIA_DEC_SUCC_CALLBACK pfnCallback);
/* Called when the video engine asks the projection stream for an I-frame. */
MEDIA_API void MEDIA_SetSarvoIFrameCallBack(MEDIA_SARVO_IFRAME_CALLBACK pfnCallback);
/* Called with the projection stream's security capability. */
MEDIA_API void MEDIA_SetSarvoSecCapsCallBack(MEDIA_SARVO_SECCAPS_CALLBACK pfnCallback);
/* Called with the projection stream's MTU. */
MEDIA_API void MEDIA_SetSarvoMTUCallBack(MEDIA_SARVO_MTU_CALLBACK pfnCallback);
/* Called for each frame handed to an external renderer: local, remote and data frames. */
MEDIA_API void MEDIA_SetExRenderFrameCallBack(MEDIA_RENDER_FRAME_CALLBACK pfnLocal, MEDIA_RENDER_FRAME_CALLBACK pfnRemote,
                                              MEDIA_RENDER_FRAME_CALLBACK pfnData);
/* Called when a snapshot request completes. */
MEDIA_API void MEDIA_SetTakePictureCallBack(MEDIA_TAKE_PICTURE_CALLBACK pfnCallback);

/* ---- Caller notification (no initialised check; work before MEDIA_Init and survive MEDIA_Uninit) ---- */

/* Registers the plain notify function and its user pointer, replacing the former pair; null switches raw
 * notifications off. Every engine event then reaches it raw (types 100 audio, 101 video, 102 data) on the thread
 * that raised it. Always 0. */
MEDIA_API int32_t MEDIA_SetNotifyCallback(PFN_MEDIA_NOTIFY_CALLBACK pfnCallback, void* pvUser);
/* Registers the Ex notify function: it alone gets the end-of-play events (audio event 0) of files played with media
 * callbacks; every other event still goes to the plain function. Always 0. */
MEDIA_API int32_t MEDIA_SetNotifyCallbackEx(PFN_MEDIA_NOTIFY_CALLBACK pfnCallback, void* pvUser);
/* 1 when a played file of this handle was opened with media callbacks, else 0. No lock of the service taken. */
MEDIA_API int32_t MEDIA_IsOpenMediaPlayFileCallBack(int32_t iHandle);
/* Translates a raw audio event (words 1, 2, 4 and 5 of a notification 100: handle, event id, buffer, length) and
 * hands the processed notification to the plain notify function on this thread, nested in the raw one, under the
 * service lock (so the notify function may call back into the service). The buffer is read no further than the
 * length; a missing or short buffer sends nothing. Always 0, also for unknown event ids. */
MEDIA_API int32_t MEDIA_DoAudioCallBack(void* hHandle, uint32_t ulEvent, void* pvParam, uint32_t ulLen);
/* As MEDIA_DoAudioCallBack for a raw video event (notification 101). Always 0. */
MEDIA_API int32_t MEDIA_DoVideoCallBack(void* hHandle, uint32_t ulEvent, void* pvParam, uint32_t ulLen);
/* As MEDIA_DoAudioCallBack for a raw data (second video) event (notification 102): the projection client hands its
 * shared screen's events back here. Always 0. */
MEDIA_API int32_t MEDIA_DoSecondVideoCallBack(void* hHandle, uint32_t ulEvent, void* pvParam, uint32_t ulLen);
/* Kept for callers that register a T.140 text function: does nothing. */
MEDIA_API void MEDIA_RDCSetT140CallBack(void);

/* ---- Capability records ----
 * The setters read only the parts their mask words select; the getters allocate arrays that belong to the caller
 * until MEDIA_ReleaseMem. Results: 0; 1 the service failed; 2 not initialised; 3 null record or a rejected field;
 * 4 an array could not be allocated (none is left allocated). */

/* Audio devices: device mask 0x1 capture index, 0x2 input file (only without 0x1), 0x4 playback index, 0x8 the four
 * processing options. Values below -1 count as -1. */
typedef struct tagMEDIA_AUDIO_DEVICE {
    int32_t iCapturerIndex;
    char strInfileName[256];
    int32_t iPlaybackIndex;
    uint32_t uiReserved;
    int32_t iOptionAnc;
    int32_t iOptionAec;
    int32_t iOptionAgc;
    int32_t iOptionAlt;
    uint32_t uiParamMask;
} tagMEDIA_AUDIO_DEVICE;

/* Audio parameters: mask 0x1 input gain, 0x2 output gain, 0x4 Dvi/Dvo (each by its DV mask bit 0x1/0x2), 0x10 the
 * VAD flag (any non-zero value is 1). */
typedef struct tagMEDIA_AUDIO_PARAMS {
    int32_t iInGain;
    int32_t iOutGain;
    int32_t iDvi;
    int32_t iDvo;
    uint32_t uiDvMask;
    uint32_t uiReserved;
    uint32_t uiParamMask;
    uint32_t bVadFlag;
} tagMEDIA_AUDIO_PARAMS;

/* The audio settings of a session (iSsd 0: the common settings); top mask 0x1 devices, 0x2 parameters. */
typedef struct tagMEDIA_AUDIO_CAPS {
    uint32_t iSsd;
    tagMEDIA_AUDIO_DEVICE stAudioDevice;
    tagMEDIA_AUDIO_PARAMS stAudioParams;
    uint32_t uiParamMask;
} tagMEDIA_AUDIO_CAPS;

/* One device of a getter's answer (orientation and id: cameras only). */
typedef struct tagMEDIA_DEVICE_ITEM {
    uint8_t index;
    uint32_t orientation;
    char name[256];
    uint32_t deviceId;
} tagMEDIA_DEVICE_ITEM;

/* One video codec: name, payload type, the hardware encoder and decoder words. */
typedef struct tagMEDIA_CODEC_ITEM {
    char codecName[31];
    uint8_t uiPt;
    uint32_t uiHdEncoder;
    uint32_t uiHdDecoder;
} tagMEDIA_CODEC_ITEM;

/* One audio codec: name and the first byte of the engine's codec block. */
typedef struct tagMEDIA_AUDIO_CODEC_ITEM {
    char name[32];
    uint32_t uiValue;
    uint32_t auiReserved[2];
} tagMEDIA_AUDIO_CODEC_ITEM;

/* One entry of the resolution table (15 entries, 255 bytes). */
#define MEDIA_RESOLUTION_NUM 15
typedef struct tagMEDIA_RESOLUTION_ITEM {
    char name[16];
    uint8_t id;
} tagMEDIA_RESOLUTION_ITEM;

/* The audio engine's version, devices, codecs and gains of a session (Ssd 0: the common ones). */
typedef struct tagMEDIA_AUDIO_CAPS_INFO {
    uint32_t Ssd;
    char acVersion[128];
    uint8_t InputNum;
    uint8_t OutputNum;
    tagMEDIA_DEVICE_ITEM* pstInput;
    tagMEDIA_DEVICE_ITEM* pstOutput;
    uint8_t uiCodecNum;
    uint32_t uiInGain;
    uint32_t uiOutGain;
    uint32_t auiReserved1[3];
    uint8_t uiMinVolume;
    uint8_t uiMaxVolume;
    int8_t iMinPitch;
    int8_t iMaxPitch;
    uint32_t auiReserved2[2];
    tagMEDIA_AUDIO_CODEC_ITEM* pstCodec;
} tagMEDIA_AUDIO_CAPS_INFO;

/* The cameras, video codecs and resolution table. */
typedef struct tagMEDIA_VIDEO_CAPS_INFO {
    uint32_t Ssd;
    uint32_t uiReserved1;
    struct {
        uint8_t CaptureNum;
        tagMEDIA_DEVICE_ITEM* pstCapture;
        uint32_t uiReserved;
    } stDeviceInfo;
    struct {
        uint8_t ResolutionNum;
        uint8_t CodecNum;
        tagMEDIA_RESOLUTION_ITEM* pstResolution;
        tagMEDIA_CODEC_ITEM* pstVideoCodec;
    } stCodecInfo;
    uint32_t uiReserved;
} tagMEDIA_VIDEO_CAPS_INFO;

/* The second-video codecs. */
typedef struct tagMEDIA_SECOND_VIDEO_CAPS_INFO {
    uint32_t Ssd;
    uint8_t CodecNum;
    tagMEDIA_CODEC_ITEM* pstVideoCodec;
    uint32_t uiReserved;
} tagMEDIA_SECOND_VIDEO_CAPS_INFO;

/* One capture mode, device and list of MEDIA_GetCaptureCaps. */
typedef struct _MEDIA_CAPTURE_CAPS {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiMaxFrameRate;
} _MEDIA_CAPTURE_CAPS;
typedef struct _MEDIA_CAPTURE_DEVICE {
    char acName[257];
    uint32_t uiCapsNum;
    _MEDIA_CAPTURE_CAPS* pstCaps;
} _MEDIA_CAPTURE_DEVICE;
typedef struct _MEDIA_CAPTURE_INFO {
    uint8_t ucDeviceNum;
    _MEDIA_CAPTURE_DEVICE* pstDevice;
} _MEDIA_CAPTURE_INFO;

/* Free types of MEDIA_ReleaseMem: which record's arrays are freed. */
typedef enum ENUM_MEDIA_FREE_TYPE {
    ENUM_FREE_AUDIO_CAPS = 1,
    ENUM_FREE_VIDEO_CAPS = 2,
    ENUM_FREE_DATA_CAPS = 3,
    ENUM_FREE_CAPTURE_INFO = 4
} ENUM_MEDIA_FREE_TYPE;

/* A render part of the video setters: mask 0x1 window (a null one is refused), 0x4 display type, 0x10 mirror, 0x20
 * rotation (not read by the second-video setter), 0x8 the picture shown before the first frame. */
typedef struct tagMEDIA_RENDER_PARAMS {
    void* pRender;
    uint32_t auiReserved[2];
    uint8_t uiDisplayType;
    uint8_t uiMirrorType;
    uint8_t uiRotateType;
    char StartImage[257];
    uint32_t uiParamMask;
} tagMEDIA_RENDER_PARAMS;

/* The main video's device: mask 0x1 camera index (with the unified device id), 0x2 input file, 0x4 rotation, 0x40
 * capture function value (taken when not 0), 0x80 orientation bytes, 0x10/0x20 local and remote renders. */
typedef struct tagMEDIA_VIDEO_DEVICE {
    int32_t iCaptureIdx;
    char strInfileName[256];
    uint8_t iCaptureRotation;
    uint32_t uiCaptureFunc;
    uint8_t ucOrientType;
    uint8_t ucPortraitRotation;
    uint8_t ucLandscapeRotation;
    uint8_t ucSeascapeRotation;
    tagMEDIA_RENDER_PARAMS stLocalRender;
    tagMEDIA_RENDER_PARAMS stRemoteRender;
    uint32_t uiParamMask;
} tagMEDIA_VIDEO_DEVICE;

/* One SVC render pair (taken when its SSRC is not 0). */
typedef struct tagMEDIA_SVC_RENDER_ITEM {
    uint32_t uiRender;
    uint32_t uiSsrc;
    uint32_t auiReserved[3];
} tagMEDIA_SVC_RENDER_ITEM;

/* The on-screen-display block (60 bytes), as the caller gives it and the service keeps it. */
typedef struct tagMEDIA_VIDEO_OSD {
    uint32_t bEnable;
    uint32_t ulStartX;
    uint32_t ulStartY;
    uint32_t aulReserved[3];
    char acOsdString[36];
} tagMEDIA_VIDEO_OSD;

/* The main video settings of a session (iSsd 0: the common ones); device mask 0x100 the render table, 0x200 the
 * on-screen-display block; top mask 0x1 the device part. */
typedef struct tagMEDIA_VIDEO_CAPS {
    uint32_t iSsd;
    tagMEDIA_VIDEO_DEVICE stVideoDevice;
    tagMEDIA_SVC_RENDER_ITEM astRender[7];
    tagMEDIA_VIDEO_OSD stOsd;
    uint32_t uiUniDeviceID;
    uint32_t uiParamMask;
} tagMEDIA_VIDEO_CAPS;

/* The second video's (shared screen's) device: mask 0x40 the capture function, 0x80 the encoded-stream send
 * function, 0x100 the resolution function (each taken when not null), 0x10/0x20 the renders. */
typedef struct tagMEDIA_SECOND_VIDEO_DEVICE {
    PFN_MMV_CAPTURE_DATA pCaptureFunc;
    tagMEDIA_RENDER_PARAMS stLocalRender;
    tagMEDIA_RENDER_PARAMS stRemoteRender;
    PFN_MMV_SARVO_AUX_SEND pSarvoAuxSendFunc;
    void* pResolutionFunc;
    uint32_t uiParamMask;
} tagMEDIA_SECOND_VIDEO_DEVICE;

/* The second-video settings of a session (0: the common ones); top mask 0x1 the device part. */
typedef struct tagMEDIA_SECOND_VIDEO_CAPS {
    uint32_t m_uiSsd;
    tagMEDIA_SECOND_VIDEO_DEVICE stSecondVideoDevice;
    uint32_t uiParamMask;
} tagMEDIA_SECOND_VIDEO_CAPS;

/* Applies the selected main-video settings under the service lock. 3 for a negative camera index (nothing
 * applied) or a refused render window (the rest applied). */
MEDIA_API int32_t MEDIA_SetVideoCaps(tagMEDIA_VIDEO_CAPS* pstVideoCaps);
/* Applies the selected second-video settings (the projection client's capture and send functions) under the
 * service lock. 3 when the remote window was refused (the rest applied); a refused local window does not count. */
MEDIA_API int32_t MEDIA_SetSecondVideoCaps(tagMEDIA_SECOND_VIDEO_CAPS* pstSecondVideoCaps);

/* A local audio preview: devices by its own mask (as tagMEDIA_AUDIO_CAPS), the codec, and by the parameter mask
 * 0x1 input gain, 0x2 output gain, 0x4 Dvi and Dvo. The preview's handle is written back. */
typedef struct tagMEDIA_AUDIO_PREVIEW {
    uint32_t uiHandle;
    tagMEDIA_AUDIO_DEVICE stDevice;
    char acCodecName[32];
    uint32_t uiCodecValue;
    uint16_t usInGain;
    uint16_t usOutGain;
    uint32_t uiDvi;
    uint32_t uiDvo;
    uint32_t auiReserved[2];
    uint32_t uiParamMask;
} tagMEDIA_AUDIO_PREVIEW;

/* A local video preview: mask 0x1 camera index, 0x2 input file, 0x4 rotation, 0x8 capture function value (taken
 * when not 0), 0x10 the render part (a null window is passed on: the preview runs without one). */
typedef struct tagMEDIA_VIDEO_PREVIEW {
    uint32_t uiHandle;
    int32_t iCaptureIdx;
    char strInfileName[256];
    uint8_t iCaptureRotation;
    uint32_t uiCaptureFunc;
    tagMEDIA_RENDER_PARAMS stRender;
    uint32_t uiParamMask;
} tagMEDIA_VIDEO_PREVIEW;

/* Starts an audio preview (a session looped back to this host) under the service lock; its handle is written back
 * also after a failure (1). 3 for a refused device index. */
MEDIA_API int32_t MEDIA_AudioPreview(tagMEDIA_AUDIO_PREVIEW* pstAudioPreview);
/* Ends an audio preview; handle 0 does nothing (0); 1 for an unknown one. */
MEDIA_API int32_t MEDIA_EndAudioPreview(uint32_t uiHandle);
/* Starts a video preview under the service lock; its handle is written back also after a failure (1), and a failed
 * preview is ended with MEDIA_EndVideoPreview. 3 for a refused camera index. */
MEDIA_API int32_t MEDIA_VideoPreview(tagMEDIA_VIDEO_PREVIEW* pstVideoPreview);
/* Ends a video preview; 1 for handle 0 or an unknown one. */
MEDIA_API int32_t MEDIA_EndVideoPreview(uint32_t uiHandle);

/* Applies the selected audio settings under the service lock. 3 for a capture or playback index below 0 or not
 * below the number of devices (index 0 is always taken), or an empty input file name; nothing is applied then. */
MEDIA_API int32_t MEDIA_SetAudioCaps(tagMEDIA_AUDIO_CAPS* pstAudioCaps);
/* The audio engine's version, devices and codecs into the record; release its arrays with ENUM_FREE_AUDIO_CAPS. */
MEDIA_API int32_t MEDIA_GetAudioCaps(tagMEDIA_AUDIO_CAPS_INFO* pstAudioCapsInfo);
/* The cameras, codecs and the 15-entry resolution table; release with ENUM_FREE_VIDEO_CAPS. */
MEDIA_API int32_t MEDIA_GetVideoCaps(tagMEDIA_VIDEO_CAPS_INFO* pstVideoCapsInfo);
/* The second-video codecs; release with ENUM_FREE_DATA_CAPS. */
MEDIA_API int32_t MEDIA_GetSecondVideoCaps(tagMEDIA_SECOND_VIDEO_CAPS_INFO* pstSecondVideoCapsInfo);
/* Frees the arrays a getter put into the record and nulls their pointers, so a second release does nothing. 0;
 * 3 for a null record or a free type outside 1 to 4. No lock and no initialised test. */
MEDIA_API int32_t MEDIA_ReleaseMem(void* pFreeMem, uint32_t eFreeType);

/* ---- Devices, volumes, played files and stream controls ----
 * Each checks the initialised flag (2) and its record (3) first; 1 when the service or engine refused. */

/* A device (index, passed on unchanged) and a volume or level. */
typedef struct tagMEDIA_VOLUME_INFO {
    uint8_t ucIndex;
    uint16_t usVolume;
} tagMEDIA_VOLUME_INFO;

/* An audio file to play into a call; the service writes the handle back. */
typedef struct tagMEDIA_PLAY_FILE {
    uint32_t playmode;           /* 1: a coded stream, whose codec name is at most 31 characters */
    int32_t tcFileValue;
    uint32_t handle;
    char fileName[256];
    uint32_t loops;
    int32_t iFileFormat;
    float fVolumeScale;
    int32_t iForceLocalPlay;
    char codecName[32];
    uint32_t clockRate;
    int32_t iMediaType;
    uint32_t bOpenMedia;         /* 1: the file's end goes to the Ex notify function */
} tagMEDIA_PLAY_FILE;

/* A module control of a session's video or second-video stream. */
typedef struct tagMEDIA_STREAM_CONTROL {
    uint32_t ulSsd;
    uint8_t ucOption;
    uint8_t ucModule;
    uint32_t ulSync;
} tagMEDIA_STREAM_CONTROL;

/* An operation on a session's second-video stream; switch 1 forgets its remote window. */
typedef struct tagMEDIA_STREAM_OPERATE {
    uint32_t ulSsd;
    uint8_t ucDirection;
    uint8_t ucSwitch;
} tagMEDIA_STREAM_OPERATE;

/* A DTMF digit for a session: session id, mode, key. */
typedef struct tagMEDIA_REDIAL {
    uint32_t ulSsd;
    uint32_t ulMode;
    uint32_t ulKey;
} tagMEDIA_REDIAL;

/* The audio and video switches (tunnel) or firewall modes (1 and 2 select the two Grell socket types). */
typedef struct tagMEDIA_TUNNEL_FLAG {
    uint32_t ulAudio;
    uint32_t ulVideo;
} tagMEDIA_TUNNEL_FLAG;

/* The speaker volume of a device into the record (written also after a failure). */
MEDIA_API int32_t MEDIA_GetSpeakVolume(tagMEDIA_VOLUME_INFO* pstVolume);
/* Sets a device's speaker volume; the value is kept for later sessions even when the engine refuses. */
MEDIA_API int32_t MEDIA_SetSpeakerVolume(tagMEDIA_VOLUME_INFO* pstVolume);
/* The microphone volume of a device into the record (written also after a failure). */
MEDIA_API int32_t MEDIA_GetMicVolume(tagMEDIA_VOLUME_INFO* pstVolume);
/* Sets a device's microphone volume; kept as MEDIA_SetSpeakerVolume keeps its value. */
MEDIA_API int32_t MEDIA_SetMicVolume(tagMEDIA_VOLUME_INFO* pstVolume);
/* The microphone input level (low 8 bits) into the record; 3 also without an audio adapter. */
MEDIA_API int32_t MEDIA_GetMicInputLevel(tagMEDIA_VOLUME_INFO* pstLevel);
/* The speaker output level (low 8 bits) into the record; 3 also without an audio adapter. */
MEDIA_API int32_t MEDIA_GetSpeakOutputLevel(tagMEDIA_VOLUME_INFO* pstLevel);
/* The engine's volume scale of a device type: its result; 2 (no line) before MEDIA_Init, 3 without an adapter. */
MEDIA_API int32_t MEDIA_SetAudioVolumeScale(uint32_t uiDeviceType, float fScale);
/* As MEDIA_SetAudioVolumeScale, reading the scale; a null pointer gives 3 without a line. */
MEDIA_API int32_t MEDIA_GetAudioVolumeScale(uint32_t uiDeviceType, float* pfScale);
/* The engine's redundant payload switch: its result (2 before MEDIA_Init, 3 without an adapter). */
MEDIA_API int32_t MEDIA_SetAudioIsToUseRedPt(uint32_t uiSwitch);
/* The engine's speed adaptation switch: its result (2 before MEDIA_Init, 3 without an adapter). */
MEDIA_API int32_t MEDIA_EnableUpDownSpeed(uint32_t uiSwitch);
/* Plays a file; its handle is written back and it joins the list of played files. 3 for play mode 1 with a codec
 * name of 32 characters. */
MEDIA_API int32_t MEDIA_PlayFile(tagMEDIA_PLAY_FILE* pstPlayFile);
/* Stops a listed played file (or handle 5, listed or not) and drops it from the list even when the engine
 * refuses (1). 3 for any other unlisted handle. */
MEDIA_API int32_t MEDIA_EndPlayFile(uint32_t uiHandle, uint32_t uiPlayMode);
/* Sends a DTMF digit on the session's audio channel. */
MEDIA_API int32_t MEDIA_Redial(tagMEDIA_REDIAL* pstReDial);
/* Tunnel socket type 1 for each switched-on stream, to both engines. */
MEDIA_API int32_t MEDIA_SetKavun(tagMEDIA_TUNNEL_FLAG* pstKavunFlag);
/* The socket types of the two firewall modes, to both engines. */
MEDIA_API int32_t MEDIA_SetFireWallMode(tagMEDIA_TUNNEL_FLAG* pstGrellFlag);
/* The audio route of the engine. */
MEDIA_API int32_t MEDIA_SetAudioRoute(uint8_t ucRoute);
/* The audio route of the engine into the byte. */
MEDIA_API int32_t MEDIA_GetAudioRoute(uint8_t* puiAudioRoute);
/* The audio device status into the byte. */
MEDIA_API int32_t MEDIA_GetDeviceStatus(uint8_t* puiStatus);
/* A module control of the session's main video. */
MEDIA_API int32_t MEDIA_VideoControl(tagMEDIA_STREAM_CONTROL* pstVideoControl);
/* A module control of the session's second video (the projection client's shared screen). */
MEDIA_API int32_t MEDIA_SecondVideoControl(tagMEDIA_STREAM_CONTROL* pstSecondVideoControl);
/* An operation on the session's second video. */
MEDIA_API int32_t MEDIA_SecondVideoOperate(tagMEDIA_STREAM_OPERATE* pstSecondVideoOperate);
/* Hands a handle to the video engine; 1 without a video adapter or when the engine refuses. */
MEDIA_API int32_t MEDIA_SetIpcHandle(uint32_t uiHandle);

/* ---- Projection aux stream, key frames and TMMBR ---- */

/* A TMMBR request: the third word is the requested value; the first two are not read. */
typedef struct tagMEDIA_TMMBR_REQ {
    uint32_t aulWord[3];
} tagMEDIA_TMMBR_REQ;

/* Asks for a key frame: stream 2 the second video (aux), any other the main video. 0, or 1 ("SendKeyFrame fail")
 * also for an unknown session. No lock: may be called from inside the notify function. */
MEDIA_API int32_t MEDIA_SendIdr(uint32_t ulSsd, int32_t iStream);
/* Hands a TMMBR value on: stream 1 the second video, any other the main video. 0, 1, or 3 for a null record. */
MEDIA_API int32_t MEDIA_RecvTmmbr(uint32_t ulSsd, int32_t iStream, tagMEDIA_TMMBR_REQ* pstTmmbrReq);
/* The MTU of the session's second video. 0, 1, or 2 ("g_bInitial false ") before MEDIA_Init. */
MEDIA_API int32_t MEDIA_SetSarvoAuxMTU(uint32_t ulSsd, uint32_t uiMtu);
/* The slice mode (session 0: the engine only). 0, 1, or 2 before MEDIA_Init. */
MEDIA_API int32_t MEDIA_SetMultiSliceMode(uint32_t ulSsd, uint32_t uiMode);
/* A new size and frame rate for the aux encoder: the service's result unchanged (-1 for an unknown session). */
MEDIA_API int32_t MEDIA_UpdateSarvoAuxCodec(uint32_t ulSsd, uint32_t uiWidth, uint32_t uiHeight,
                                            uint32_t uiFrameRate);
/* The TMMBR bandwidth of a channel type, under the lock: the service's result; 2 (no line) before MEDIA_Init. */
MEDIA_API int32_t MEDIA_SetTmmbr(uint32_t ulSsd, uint32_t enMediaType, uint32_t uiValue);
/* The main video's stored TMMBR bandwidth into the word: the service's result unchanged. */
MEDIA_API int32_t MEDIA_GetVideoTmmbrBuffer(uint32_t ulSsd, uint32_t* puiValue);
/* The key-frame window of the data stream. 0, 1, or 2 before MEDIA_Init. */
MEDIA_API int32_t MEDIA_SetReqIdrUpdateDataWin(uint32_t uiWindow);
/* The aux stream's remote port, posted to the engine: 0 once posted (the engine's answer is not seen); 1 without a
 * video adapter; 2 before MEDIA_Init. */
MEDIA_API int32_t MEDIA_SetAuxRemotePort(uint32_t uiCallIndex, uint32_t uiRmtPort);
/* Network adaptation of the main video, under the lock; nothing is reported. */
MEDIA_API void MEDIA_EnableVideoNetAte(uint32_t uiSwitch);
/* Not supported here: always 1, nothing changes. */
MEDIA_API int32_t MEDIA_SetRemoteAuxRtpAddr(void);

/* ---- Audio engine controls ----
 * Mute readers, loops and MEDIA_SetAllDecParams write "media has not init!" before MEDIA_Init (2); the engine
 * calls return 2 without a line. 1 for a missing session or adapter or an engine failure. */

/* The microphone mute state into the int. 3 for a null pointer ("piMute is NULL"). */
MEDIA_API int32_t MEDIA_GetMicDevMute(int32_t* piMute);
/* The speaker mute state; 3 for a null pointer, without a line. */
MEDIA_API int32_t MEDIA_GetSpkDevMute(int32_t* piMute);
/* The wave-out mute state; 3 for a null pointer, without a line. */
MEDIA_API int32_t MEDIA_GetWaveoutMute(int32_t* piMute);
/* The local audio loop of the session. */
MEDIA_API int32_t MEDIA_SetLocalAudioLoop(uint32_t ulSsd, uint32_t bEnable);
/* The remote audio loop of the session. */
MEDIA_API int32_t MEDIA_SetRmtAudioLoop(uint32_t ulSsd, uint32_t uiLoopType);
/* Connects the engine's TC link; the engine writes the reason. 3 (no line) for a null text or reason. */
MEDIA_API int32_t MEDIA_ConnectTC(const char* pcText, int32_t* piReason);
/* Disconnects the engine's TC link. */
MEDIA_API int32_t MEDIA_DisconnectTC(void);
/* The engine's network adaptation mode. */
MEDIA_API int32_t MEDIA_SetNetAte(int32_t iMode);
/* The engine's jitter buffer; 3 (no line) for a null record. */
MEDIA_API int32_t MEDIA_SetJitBuf_Params(tagMEDIA_S_JITBUF_PARAMS* pstParams);
/* The engine's close wait. */
MEDIA_API int32_t MEDIA_SetAudioCloseWait(int32_t iCloseWait);
/* The engine's OpenSL ES mode. */
MEDIA_API int32_t MEDIA_SetOpenSLESMode(int32_t iMode);
/* The packet redundancy inside the Grell tunnel; 3 (no line) for a null record. */
MEDIA_API int32_t MEDIA_SetAudioPktRedNumInGrell(tagMedia_S_AUDIO_PKT_RED_NUM_GRELL* pstRedNum);
/* The engine's link type. */
MEDIA_API int32_t MEDIA_SetLinkType(uint32_t uiLinkType);
/* Switches the audio engine; 2 (no line) before MEDIA_Init, 3 without an audio adapter. */
MEDIA_API int32_t MEDIA_MediaEnableAudioEngine(uint32_t uiSwitch);
/* The engines' automatic test mode (audio, then video); 1 when an adapter is missing. No lock, no flag test. */
MEDIA_API int32_t MEDIA_EnableTestCallback(int32_t iSwitch);
/* Empty audio packets while muted: the service's result unchanged (-1 without an audio adapter). */
MEDIA_API int32_t MEDIA_SetSendEmptyAudioPktEnable(uint32_t uiSwitch);
/* Chip encryption of the audio engine: the service's result unchanged (-1 without an audio adapter). */
MEDIA_API int32_t MEDIA_SetAudioEnableChipEncrypt(uint32_t uiSwitch);

/* ---- Audio mixing, mute, routes and conference file play ----
 * 0; 1 no audio adapter, no session or the engine refused; 2 not initialised; 3 a null pointer. Routes, channel,
 * mix and up/down-mix settings are posted to the engine: 0 means queued. */

/* Whether the session's audio is mixed, under the service lock. */
MEDIA_API int32_t MEDIA_SetMixAudio(uint32_t ulSsd, uint32_t uiMix);
/* The session's mix flag into the word (0 for an unknown session), under the service lock; never 1. */
MEDIA_API int32_t MEDIA_GetMixAudio(uint32_t ulSsd, uint32_t* pbMix);
/* The conference downlink mute of the session, under the service lock. */
MEDIA_API int32_t MEDIA_SetConfMute(uint32_t ulSsd, uint32_t uiMute);
/* The audio device's input route. */
MEDIA_API int32_t MEDIA_SetInputRoute(uint32_t uiRoute);
/* The input route into the word, written only after a successful read. */
MEDIA_API int32_t MEDIA_GetInputRoute(uint32_t* puiInputRoute);
/* The audio device's output route. */
MEDIA_API int32_t MEDIA_SetOutputRoute(uint32_t uiRoute);
/* The output route into the word, written only after a successful read. */
MEDIA_API int32_t MEDIA_GetOutputRoute(uint32_t* puiOutputRoute);
/* The output sound channel. */
MEDIA_API int32_t MEDIA_SetOutSoundChannel(uint32_t uiChannel);
/* The play-out delay. */
MEDIA_API int32_t MEDIA_SetAudioPlayDelay(int32_t iDelay);
/* Plays a file into the conference: name, loops + 1, format and volume of the record are read. */
MEDIA_API int32_t MEDIA_PlayFileConf(tagMEDIA_PLAY_FILE* pstPlayFile);
/* Pauses or resumes the conference play. */
MEDIA_API int32_t MEDIA_PausePlayFileConf(uint32_t uiPause);
/* Stops the conference play. */
MEDIA_API int32_t MEDIA_StopPlayFileConf(void);
/* The up-mix of the session's audio channel; 1 ("pSession is NULL") for an unknown session. */
MEDIA_API int32_t MEDIA_SetSessionUpMix(uint32_t ulSsd, uint32_t uiMix);
/* The down-mix of the session's audio channel; 1 for an unknown session. */
MEDIA_API int32_t MEDIA_SetSessionDownMix(uint32_t ulSsd, uint32_t uiMix);

/* ---- Equaliser, echo canceller and audio device commands ---- */

/* The equaliser of one direction (1 send, 2 receive) followed by the engine's equaliser fields. */
typedef struct _MEDIA_EQ_CONFIG {
    uint32_t setDirection;
    tagAUDIOEQCONFIG stConfig;
} _MEDIA_EQ_CONFIG;

/* The echo canceller's settings. */
typedef struct _MEDIA_AEC_PARAMS {
    uint8_t ucCngMode;
    uint8_t ucPureDelay;
    uint16_t usNearAllPassEnergy;
    uint8_t ucNearCleanSupEnergy;
    uint8_t ucMode;
    uint8_t ucSampleRate;
} _MEDIA_AEC_PARAMS;

/* Sets the equaliser of the record's direction. 0; 1 another direction, no audio adapter or the engine refused;
 * 2 not initialised; 3 null record. */
MEDIA_API int32_t MEDIA_SetEQParams(_MEDIA_EQ_CONFIG* pstEqConfig);
/* Reads the equaliser of the record's direction into every field but the direction; a failed read leaves the
 * record as it was (1). */
MEDIA_API int32_t MEDIA_GetEQParams(_MEDIA_EQ_CONFIG* pstEqConfig);
/* Sets the echo canceller. */
MEDIA_API int32_t MEDIA_SetAecParams(_MEDIA_AEC_PARAMS* pstAecParams);
/* Command 1 noise reduction (word 0; word 1 split into its low and high 16 bits), 2 microphone mute, 3 speaker
 * mute, 4 wave-out mute (word 0). 0; 1 failed; 5 another command; 3 (no line) for a null parameter pointer. */
MEDIA_API int32_t MEDIA_ExeCmdOperation(uint32_t uiCmd, uint32_t* puiParams);

/* ---- Session statistics and end-of-call quality ---- */

/* A session's audio figures. Fields marked "untouched" are never written by the service. */
typedef struct _SessAudioStatistic {
    uint32_t uiReserved1;        /* untouched */
    uint32_t uiEncLost;
    uint32_t uiEncFurther;
    uint32_t uiEncDelay;
    uint32_t uiEncJitter;
    uint32_t uiZero1;            /* always 0 */
    float fMos;                  /* MOS x 1000 */
    uint32_t auiReserved2[3];    /* untouched */
    uint32_t uiEncLostPkts;
    uint32_t auiReserved3[4];    /* untouched */
    uint32_t uiDecLost;
    uint32_t uiDecFurther;
    uint32_t uiDecDelay;
    uint32_t uiDecJitter;
    uint32_t auiReserved4[5];    /* untouched */
    uint32_t uiDecLostPkts;
    uint32_t auiFurther[3];
    uint32_t uiEncBitRate;
    uint32_t uiDecBitRate;
    uint32_t uiZero2;            /* always 0 */
    char acEncCodec[31];
    char acDecCodec[31];
    uint32_t uiSrtp;             /* the audio transport's SRTP switch */
    char acRemoteAddr[40];
} _SessAudioStatistic;

/* The figures of one video stream (200 bytes). */
typedef struct _VideoStreamStatistic {
    char acEncCodec[31];
    char acDecCodec[31];
    char acEncFramesize[16];
    char acDecFramesize[16];
    uint32_t uiEncFramerate;     /* the projection client's current frame rate in the data block */
    uint32_t uiDecFramerate;
    uint32_t uiEncBitrate;
    uint32_t uiDecBitrate;
    char acEncProfile[8];
    char acDecProfile[8];
    uint32_t uiEncLost;
    uint32_t uiEncDelay;
    uint32_t uiEncJitter;
    uint32_t uiDecLost;
    uint32_t uiDecDelay;
    uint32_t uiDecJitter;
    uint32_t uiSrtp;             /* the stream's SRTP switch */
    uint32_t auiLayer[5];        /* SVC layer blocks only: receive layer, send height and width, receive height
                                    and width */
    uint32_t auiGroup[6];        /* main block: an eight-byte figure (low word first), then four figures; layer
                                    blocks: the four figures, then the eight-byte one */
} _VideoStreamStatistic;

#define MEDIA_SVC_STAT_LAYERS 24

/* A session's video figures (5,280 bytes): main video, data (second video), 24 SVC layers, remote addresses. */
typedef struct _SessVideoStatistic {
    _VideoStreamStatistic stVideo;
    _VideoStreamStatistic stData;
    _VideoStreamStatistic astSvc[MEDIA_SVC_STAT_LAYERS];
    char acVideoAddr[40];
    char acDataAddr[40];
} _SessVideoStatistic;

/* The end-of-call quality of a session. */
typedef struct _SessStatisticQos {
    uint32_t uiReserved;         /* untouched */
    float fMos;                  /* means over the sampled period ... */
    uint32_t uiLost;
    uint32_t uiNetLost;
    uint32_t uiDelay;
    uint32_t uiJitter;
    uint32_t uiDuration;         /* ... of this many seconds (samples x 5) */
    uint32_t uiDisconnectReason; /* the last disconnect reason */
    uint32_t auiReport1[4];      /* from here on: the engine's end-of-call report, when present */
    float fReport;
    uint32_t uiSecondLost;       /* mean of the second loss figure, or the report's */
    uint32_t auiReport2[4];
    uint32_t uiPeak;
    uint32_t uiReportPresent;    /* non-zero once the engine's end-of-call report arrived */
    uint8_t aucReport[44];
} _SessStatisticQos;

/* A session's audio figures into the caller's record. 0; 1 for an unknown session (the written fields are then
 * zeros and empty texts); 2 not initialised; 3 null record. */
MEDIA_API int32_t MEDIA_GetSessAudioStatistic(uint32_t ulSsd, _SessAudioStatistic* pstStatistic);
/* The main-video and data blocks and their address texts. 0 when the data figures were read, else 1; a failed
 * main-video read leaves its block as it was and does not change the result. 2 not initialised; 3 null record. */
MEDIA_API int32_t MEDIA_GetSessVideoStatistic(uint32_t ulSsd, _SessVideoStatistic* pstStatistic);
/* The 24 SVC layer blocks and the main-video address, then the data block as MEDIA_GetSessVideoStatistic. No
 * initialised check and no lock: works before MEDIA_Init. 3 null record. */
MEDIA_API int32_t MEDIA_GetSessSvcVideoStatistic(uint32_t ulSsd, _SessVideoStatistic* pstStatistic);
/* 0 when the session exists, else 1; the record is not written. 2 not initialised; 3 null record. */
MEDIA_API int32_t MEDIA_GetSessStatistic(uint32_t ulSsd, void* pstStatistic);
/* The end-of-call quality: means over the call, replaced by the engine's report where it came (its fields are
 * otherwise left as the caller had them). 0; 1 unknown session; 2 not initialised; 3 null record (2 and 3 write no
 * log line). */
MEDIA_API int32_t MEDIA_GetSessStatisticQos(uint32_t ulSsd, _SessStatisticQos* pstQos);
/* Whether the call ends inside a run of abnormal quality samples: the flag 1 with the means of that run in the
 * record, else 0 with zeros (the second loss figure then keeps the caller's value). Results as
 * MEDIA_GetSessStatisticQos; a null flag pointer gives 3. */
MEDIA_API int32_t MEDIA_CheckNeedLastQosNotify(uint32_t ulSsd, _SessStatisticQos* pstQos,
                                               uint32_t* pIsNeedLastQosNotify);

/* Resets the output device of the session's audio channel (posted to the engine). 0; 1 for an unknown session or
 * a refusal; 2 not initialised. May be called from inside the notify function. */
MEDIA_API int32_t MEDIA_ResetOutputDevice(uint32_t ulSsd);

/* The service object (never null while the library is loaded); for hosts that reach it directly. */
MEDIA_API void* GetMediaService(void);

/* ---- Capability sets (comparison of a local and a remote set into a common one) ----
 *
 * Entry numbers identify a capability in its side's capability table; 0xFFFF means none. A security row holds
 * one boolean per security mechanism 0 to 9. Counts read from a set are clamped to their arrays. */

#define MEDIA_CAP_NO_ENTRY 0xFFFF
#define MEDIA_CAP_SEC_MECHANISMS 10
#define MEDIA_CAP_AAC_LD_MAX 8
#define MEDIA_CAP_AUDIO_ENTRIES 26
#define MEDIA_CAP_CUSTOM_PICTURES 8
#define MEDIA_CAP_CUSTOM_PAIRS 256
#define MEDIA_CAP_CUSTOM_VALUES 14
#define MEDIA_CAP_H264_ENTRIES 4
#define MEDIA_CAP_H265_ENTRIES 4
#define MEDIA_CAP_H263_FORMATS 5
#define MEDIA_CAP_H264EC_STREAMS 10
#define MEDIA_VIDEO_ORIENT_UNKNOWN 0x0FFFFFFF

/* One boolean per security mechanism. */
typedef struct _MediaSecurityRow {
    uint32_t abFlag[MEDIA_CAP_SEC_MECHANISMS];
} _MediaSecurityRow;

/* One AAC-LD entry. */
typedef struct _MediaAacLdCap {
    uint8_t ucPresent;
    uint32_t ulMaxBitRate;
    uint8_t ucProfileLevel; /* 15, or one of 23, 24, 25, 30, 31, 35, 36, 52 */
    uint8_t ucFormatType;
    uint16_t usMinValue;
    uint16_t usRemoteValue;
    uint8_t ucAudioObjectTypeFlag;
    uint8_t ucAudioObjectType; /* 23 AAC-LD, 2 AAC-LC */
    uint8_t ucConfig1Flag;
    uint32_t ulConfig1Len;
    uint8_t aucConfig1[128];
    uint8_t ucMaxAudioObjectsFlag;
    uint8_t ucMaxAudioObjects;
    uint8_t aucLocalBytes[2];
    uint8_t ucConfig2Flag;
    uint32_t ulConfig2Len;
    uint8_t aucConfig2[128];
    uint8_t ucConfig3Flag;
    uint32_t ulConfig3Len;
    uint8_t aucConfig3[128];
    uint32_t ulProfileLevelDiffers;
} _MediaAacLdCap;

/* Block A of the audio set: a value, a result byte and three sub-modes. */
typedef struct _MediaAudioBlockA {
    uint8_t ucFlag;
    uint16_t usValue;
    uint8_t ucResult;
    uint16_t ausSubMode[3];
    uint16_t usMode;
} _MediaAudioBlockA;

/* The audio codec of mask bit 12. */
typedef struct _MediaAudioModeCap12 {
    uint32_t ulRate;
    uint16_t usMode;
    uint16_t usValue;
    uint8_t ucByte;
    uint16_t usRemoteWord;
} _MediaAudioModeCap12;

/* The audio codecs of mask bits 13 and 14. */
typedef struct _MediaAudioModeCap {
    uint32_t ulRate;
    uint16_t usMode;
    uint16_t usValue;
    uint16_t usRemoteWord;
} _MediaAudioModeCap;

/* G.719. */
typedef struct _MediaG719Cap {
    uint8_t ucPresent;
    uint8_t ucChannelMode; /* 1 or 2 */
    uint8_t ucBitRateMask;
    uint16_t usValue;
    uint32_t ulRate;
} _MediaG719Cap;

/* Block B of the audio set. */
typedef struct _MediaAudioBlockB {
    uint8_t ucFlag;
    uint16_t usWord;
    uint32_t ulValue; /* 20 when the remote gives 0 */
    uint32_t ulRate;
} _MediaAudioBlockB;

/* Block C of the audio set. */
typedef struct _MediaAudioBlockC {
    uint8_t ucFlag;
    uint16_t usRemoteWord;
    uint32_t ulValue;
    uint32_t ulRate;
    uint16_t usSwitch;
    uint32_t ulSwitch;
} _MediaAudioBlockC;

/* The audio part of a capability set. Entry numbers: mask bits 0 to 8 (0 to 8), bit 10 (9), bit 11 (10), AAC-LD
 * entries (11 to 18), block A (19), bit 12 (20), bit 14 (21), bit 13 (22), G.719 (23), block B (24), block C (25). */
typedef struct _MediaAudioCapSet {
    uint16_t usCodecMask;
    uint8_t ucMaskByte;
    uint8_t aucParam[11]; /* bits 0 to 8, 10 and 11 */
    uint32_t ulBit15Word;
    uint8_t ucAacLdFlag;
    uint8_t nAAC; /* at most 8 */
    _MediaAacLdCap astAacLd[MEDIA_CAP_AAC_LD_MAX];
    _MediaAudioBlockA stBlockA;
    _MediaAudioModeCap12 stBit12;
    _MediaAudioModeCap stBit13;
    _MediaAudioModeCap stBit14;
    _MediaG719Cap stG719;
    _MediaAudioBlockB stBlockB;
    _MediaAudioBlockC stBlockC;
    uint8_t ucAudioFlag;
    uint32_t aulWords[3];
    uint16_t ausEntryNumber[MEDIA_CAP_AUDIO_ENTRIES];
    uint32_t ulRateWord;
    uint32_t aulSwitch[3];
    _MediaSecurityRow astSecurity[18];
    _MediaSecurityRow astAuthentication[18];
    uint32_t ulTailWord;
} _MediaAudioCapSet;

/* H.261: bit 0 the first picture format (bits 1, 2 its options), bit 3 the second (bits 4, 5). */
typedef struct _MediaH261Cap {
    uint8_t ucBits;
    uint8_t ucMpi1;
    uint8_t ucMpi2;
    uint32_t ulRate1;
    uint32_t ulRate2;
    uint16_t usEntryNumber2;
    uint16_t usEntryNumber1;
    uint8_t ucMask;
    _MediaSecurityRow stSecurity1;
    _MediaSecurityRow stSecurity2;
    _MediaSecurityRow stAuthentication1;
    _MediaSecurityRow stAuthentication2;
    uint8_t aucFlag[4];
    uint16_t usWord;
} _MediaH261Cap;

/* One H.263 standard picture format (bit 0 of usBits: offered). */
typedef struct _MediaH263Cap {
    uint16_t usBits;
    uint8_t ucMpi;
    uint32_t ulRate;
    uint16_t usEntryNumber;
    uint8_t ucMask;
    _MediaSecurityRow stSecurity;
    _MediaSecurityRow stAuthentication;
    uint8_t aucFlag[4];
    uint16_t ausWord[3];
} _MediaH263Cap;

/* One H.264 entry. Levels are ten times the level number, with the custom levels 211, 212 and 301. */
typedef struct _MediaH264Cap {
    uint8_t ucPresent;
    uint8_t ucProfile; /* 66, 77, 100, 80 ... */
    uint16_t usLevel;
    uint16_t usWord;
    uint8_t ucFrameRate;
    uint32_t bCustomMaxMBPS;
    uint32_t ulCustomMaxMBPS;
    uint32_t bCustomMaxFS;
    uint32_t ulCustomMaxFS;
    uint32_t ulMaxBitRate;
    uint16_t usEntryNumber;
    uint8_t ucMask;
    _MediaSecurityRow stSecurity;
    _MediaSecurityRow stAuthentication;
    uint8_t aucFlag[4];
    uint8_t ucSelector;
    uint8_t ucSelector2;
    uint16_t ausAltWord[3];
} _MediaH264Cap;

/* One H.265 entry. */
typedef struct _MediaH265Cap {
    uint8_t ucPresent;
    uint8_t ucRemoteByte;
    uint8_t ucLocalByte;
    uint8_t ucProfile;
    uint8_t aucRemoteBytes[3];
    uint8_t ucLevel; /* level value: 30, 33 ... 156 */
    uint16_t usFrameRate;
    uint32_t ulMaxBitRate;
    uint32_t ulMaxLumaPs;
    uint32_t ulMaxLumaSr;
    _MediaSecurityRow stSecurity;
    _MediaSecurityRow stAuthentication;
    uint8_t aucFlag[4];
    uint16_t usEntryNumber;
    uint8_t ucMask;
} _MediaH265Cap;

/* MPEG-4. */
typedef struct _MediaMpeg4Cap {
    uint16_t usPresent;
    uint16_t usLevel;
    uint32_t ulRate;
    uint16_t usWord;      /* starts at 0xFFFF in the common set */
    uint16_t usLocalWord;
} _MediaMpeg4Cap;

/* MPEG (bit 0 of ucBits: offered). */
typedef struct _MediaMpegCap {
    uint8_t ucBits;
    uint32_t ulWord;
    uint32_t ulRate;
    uint32_t ulMaxValue;
    uint32_t ulRate2;
    uint16_t ausWord[2];  /* start at 0xFFFF in the common set */
    uint16_t usRemoteWord;
} _MediaMpegCap;

/* Video options. */
typedef struct _MediaVideoOptionCap {
    uint32_t ulWord0;
    uint32_t ulWord1;
    uint32_t abFlagA[5];
    uint32_t ulUserInputMode;
    uint32_t abFlagB[4];
    uint32_t ulUntouched;
    uint32_t abFlagC[2];
    uint32_t bTIPVideo;
    uint32_t bEitherSide;
    uint32_t bTipStreamFlag;
    uint32_t bMultiPic;
    uint8_t ucAuxInPic;
    uint8_t ucLocmainInPic;
    uint32_t abFlagD[3];
    uint8_t ucLastFlagByte;
} _MediaVideoOptionCap;

/* One H.263 custom picture; an entry whose width or height word is 0 ends the list. */
typedef struct _MediaCustomPictureCap {
    uint16_t usMaxWidth;
    uint16_t usMaxHeight;
    uint16_t usMinWidth;
    uint16_t usMinHeight;
    uint32_t ulWord;
    uint8_t ucKind;
    uint8_t ucPairGate;
    uint16_t usPairCount; /* at most 256 */
    uint8_t aucPairs[MEDIA_CAP_CUSTOM_PAIRS][2];
    uint32_t ulRate;
    uint8_t ucMask;
    uint16_t usEntryNumber;
    _MediaSecurityRow stSecurity;
    _MediaSecurityRow stAuthentication;
    uint8_t aucFlag[4];
    uint16_t ausWord[3];
    uint32_t aulValues[MEDIA_CAP_CUSTOM_VALUES];
    uint8_t ucValueGate;
    uint8_t ucValueCount; /* at most 14 */
} _MediaCustomPictureCap;

/* The UC H.264 block: offered when its first two words are both non-zero. */
typedef struct _MediaMsH264UcCap {
    uint32_t aulWord[4];
} _MediaMsH264UcCap;

/* One stream of the extended H.264 capability; direction 0 send, 1 receive, seen from the set's owner. */
typedef struct _MediaH264ECStream {
    uint8_t ucPresent;
    uint32_t aulValue[3];
    uint8_t ucDirection;
} _MediaH264ECStream;

/* The extended H.264 capability. */
typedef struct _MediaH264ECCap {
    uint8_t ucPresent;
    uint8_t ucRemoteByte;
    uint16_t usLevel;
    uint8_t ucSendCount;
    uint8_t ucRecvCount;
    uint32_t ulRate;
    uint8_t ucPktMode; /* 1 or 2 */
    uint8_t aucFlag[4];
    uint16_t usWord;   /* starts at 0xFFFF in the main video's common set */
    _MediaH264ECStream astStream[MEDIA_CAP_H264EC_STREAMS];
} _MediaH264ECCap;

/* A video part of a capability set (main or second video). The five H.263 formats are SQCIF, QCIF, CIF, 4CIF,
 * 16CIF in this order. */
typedef struct _MediaVideoCapSet {
    _MediaH261Cap stH261;
    _MediaH263Cap astH263[MEDIA_CAP_H263_FORMATS];
    _MediaH264Cap astH264[MEDIA_CAP_H264_ENTRIES];
    _MediaH265Cap astH265[MEDIA_CAP_H265_ENTRIES];
    _MediaMpeg4Cap stMpeg4;
    _MediaMpegCap stMpeg;
    _MediaVideoOptionCap stOption;
    _MediaCustomPictureCap astCustom[MEDIA_CAP_CUSTOM_PICTURES];
    _MediaMsH264UcCap stUc;
    uint32_t ulNumberingWord;
    uint32_t ulEqualityWord;
    int32_t lOrientation; /* 0 none, 1 portrait, 3 seascape, 0x0FFFFFFF unknown */
    _MediaH264ECCap stH264EC;
    uint32_t ulLimitWord;
} _MediaVideoCapSet;

/* Data capability: bit 0 first kind, bit 1 second kind, bit 2 its option, bit 3 third kind. */
typedef struct _MediaDataCap {
    uint8_t ucBits;
    uint32_t ulSecondKindWord;
    _MediaSecurityRow stSecurity;
    _MediaSecurityRow stAuthentication;
    uint16_t usFirstKindWord;
} _MediaDataCap;

/* User input capability: bits 0, 3, 5 capabilities both sides must have; bits 1, 2, 4 properties of the peer. The
 * mode's low byte is a mask of two input methods. */
typedef struct _MediaUserInputCap {
    uint8_t ucBits;
    uint32_t abFlag[2];
    uint32_t ulMode;
    uint32_t bSecurity;
    _MediaSecurityRow stSecurity;
    _MediaSecurityRow stAuthentication;
    uint8_t ucBit5Byte;
} _MediaUserInputCap;

/* H.239 generic control: non-zero when supported. */
typedef struct _MediaGenericControlCap {
    uint8_t ucSupported;
} _MediaGenericControlCap;

/* A whole capability set: local, remote or common. */
typedef struct _MediaCapSet {
    _MediaAudioCapSet stAudio;
    _MediaVideoCapSet stVideo;
    _MediaVideoCapSet stSecondVideo;
    _MediaDataCap stData;
    _MediaUserInputCap stUserInput;
    _MediaGenericControlCap stGenericControl;
    uint32_t bJoint;
} _MediaCapSet;

/* ---- Video format and level tables (stateless, work before MEDIA_Init) ----
 * H.264 levels are ten times the level number with the custom levels 211, 212 and 301 (21 < 211 < 212 < 22 <
 * 30 < 301 < 31); H.265 levels are the byte values 30 to 156. The H.264 limits are this system's own. */

/* The resolution id of an H.264 level; 4 with a warning line for a level outside the table. */
MEDIA_API uint32_t MEDIAGetH264FmtByLevel(uint16_t usLevel);

/* Width and height of the level's resolution. 0, or 1 for a null pointer (with a line) or an unknown id; the
 * outputs are written only on success. */
MEDIA_API uint32_t MEDIAGetH264MaxPixel(uint16_t usLevel, uint32_t* pulWidth, uint32_t* pulHeight);

/* MaxMBPS and MaxFS of an H.264 level (0 and 0 for levels without limits); nothing for a null pointer. */
MEDIA_API void MediaGetH264ParamByLevel(int16_t sLevel, uint32_t* pulMaxMBPS, uint32_t* pulMaxFS);

/* The level's MaxFS (0 for levels without limits); nothing for a null pointer. */
MEDIA_API void MediaGetH264FpsByLevel(int16_t sLevel, uint32_t* pulValue);

/* With a non-zero custom flag, the level of the MaxFS ladder when it is numerically larger (not ranked: 31 with
 * MaxFS 2400 gives 301); else the level unchanged. */
MEDIA_API uint16_t MEDIADoGetH264LevelByParam(uint16_t usLevel, uint32_t ulCustom, uint32_t ulMaxFS);

/* MaxMBPS = frame rate x MaxFS for frame rates 1 to 70; a zero argument writes a line and nothing else. */
MEDIA_API void MediaGetH264ParamByFrameRate(uint8_t ucFrameRate, uint32_t ulMaxFS, uint32_t* pulMaxMBPS);

/* 1 when level a ranks below level b, else 0. */
MEDIA_API uint32_t MEDIADoCompH264Level(uint16_t usLevelA, uint16_t usLevelB);

/* The common frame rate of two H.264 level and frame-rate pairs, from their pixel rates. */
MEDIA_API uint8_t MediaCmpH264FrameRate(uint16_t usLevelA, uint8_t ucRateA, uint16_t usLevelB, uint8_t ucRateB);

/* The quotient rounded to nearest, halves up; 0 for divisor 0. */
MEDIA_API uint32_t MEDIA_Divider(uint32_t ulDividend, uint32_t ulDivisor);

/* MEDIA_Divider cut to its low 8 bits (1000 / 2 gives 244). */
MEDIA_API uint8_t MEDIA_CalcH264FrameRate(uint32_t ulDividend, uint32_t ulDivisor);

/* MaxLumaPs of an H.265 level value (983,040 for unlisted values, 93 included) and MaxLumaSr = frame rate x
 * MaxLumaPs; nothing for a null pointer. */
MEDIA_API void MediaGetH265ParamByLevel(int16_t sLevel, uint32_t* pulMaxLumaPs, uint32_t* pulMaxLumaSr,
                                        const uint32_t* pulFrameRate);

/* The H.265 level value of a MaxLumaPs into *pucLevel (93 with a line when too large); returns 0. */
MEDIA_API uint32_t MEDIADoGetHevcLevelValueByMaxLumaPs(uint32_t ulMaxLumaPs, uint8_t* pucLevel);

/* Width and height of an H.265 level value; 0, or 1 for a value not in the table. */
MEDIA_API uint32_t MediaGetH265Pixel(int16_t sLevel, uint32_t* pulWidth, uint32_t* pulHeight);

/* Fills whichever of MaxLumaPs and MaxLumaSr is missing from the other and the frame rate; the final MaxLumaPs. */
MEDIA_API uint32_t MEDIADoResetGetHevcParam(uint32_t* pulMaxLumaPs, uint32_t* pulMaxLumaSr,
                                            const uint32_t* pulFrameRate);

/* Width and height of an H.263 picture id; nothing for other ids. */
MEDIA_API void MediaGetH263Pixel(uint32_t ulPictureId, uint32_t* pulWidth, uint32_t* pulHeight);

/* The first custom picture of the set with the picture id's width and height; null when none. */
MEDIA_API _MediaCustomPictureCap* MediaH263CustomDetailById(_MediaVideoCapSet* pstVideo, uint32_t ulPictureId);

/* Index 0 to 7 of the first custom picture with these four dimensions (the scan stops at an empty width); 8 when
 * none or for a null list. */
MEDIA_API uint32_t MEDIADoGetH263CustomID(uint16_t usMaxWidth, uint16_t usMaxHeight, uint16_t usMinWidth,
                                          uint16_t usMinHeight, const _MediaCustomPictureCap* pstEntries);

/* count + 1 for a 352x240 picture or a 704x480 minimum, else count. */
MEDIA_API uint8_t MEDIADoGetH263CustomNum(const _MediaCustomPictureCap* pstEntry, uint8_t ucCount);

/* The first present H.264 entry with the profile; null when none. */
MEDIA_API _MediaH264Cap* MediaGetH264DetailByProfile(_MediaVideoCapSet* pstVideo, uint8_t ucProfile);

/* The first present H.265 entry with the profile; null when none. */
MEDIA_API _MediaH265Cap* MediaGetH265DetailByProfile(_MediaVideoCapSet* pstVideo, uint8_t ucProfile);

/* A pointer into the set by detail type: 1 to 4 H.264 profiles 66, 77, 100, 80; 5 to 9 custom pictures; 10, 11,
 * 13, 16, 18 H.263 formats when offered; 21 extended H.264; 22 H.265 profile 1; null otherwise. */
MEDIA_API void* MediaGetVideoDetail(_MediaVideoCapSet* pstVideo, uint32_t ulType);

/* Exported access: each forwards to the function named after "MEDIA_" above and returns its result. */
MEDIA_API void MEDIA_GetH264ParamByLevel(int16_t sLevel, uint32_t* pulMaxMBPS, uint32_t* pulMaxFS);
MEDIA_API void MEDIA_GetH265ParamByLevel(int16_t sLevel, uint32_t* pulMaxLumaPs, uint32_t* pulMaxLumaSr,
                                         const uint32_t* pulFrameRate);
MEDIA_API uint32_t MEDIA_GetH265PixByLevel(int16_t sLevel, uint32_t* pulWidth, uint32_t* pulHeight);
MEDIA_API uint32_t MEDIA_GetH264PixByLevel(uint16_t usLevel, uint32_t* pulWidth, uint32_t* pulHeight);
MEDIA_API uint32_t MEDIA_DoGetHevcLevelValueByMaxLumaPs(uint32_t ulMaxLumaPs, uint8_t* pucLevel);
MEDIA_API void MEDIA_GetH263Pixel(uint32_t ulPictureId, uint32_t* pulWidth, uint32_t* pulHeight);
MEDIA_API void* MEDIA_GetVideoDetail(_MediaVideoCapSet* pstVideo, uint32_t ulType);
MEDIA_API _MediaH264Cap* MEDIA_GetH264DetailByProfile(_MediaVideoCapSet* pstVideo, uint8_t ucProfile);
MEDIA_API uint16_t MEDIA_GetH264LevelByParam(uint16_t usLevel, uint32_t ulCustom, uint32_t ulMaxFS);
MEDIA_API void MEDIA_GetH264ParamByFrameRate(uint8_t ucFrameRate, uint32_t ulMaxFS, uint32_t* pulMaxMBPS);
MEDIA_API uint32_t MEDIA_GetH263CustomID(uint16_t usMaxWidth, uint16_t usMaxHeight, uint16_t usMinWidth,
                                         uint16_t usMinHeight, const _MediaCustomPictureCap* pstEntries);
MEDIA_API _MediaCustomPictureCap* MEDIA_H263CustomDetailById(_MediaVideoCapSet* pstVideo, uint32_t ulPictureId);

/* ---- Capability comparison (no lock, no state; works before MEDIA_Init) ----
 * Each operation reads the remote and local records and writes only the common one. Results: 0, or 1 after
 * "%s PTR is Null." naming the first null pointer. callType 1 compares data, user input and H.235 and takes audio
 * numbers from the local set; 2 compares data; useLocalNumbers picks the side whose entry numbers are copied. */

/* Clears the common set, marks its entry numbers 0xFFFF and compares every kind; 1 for a null pointer or when no
 * audio capability is common (nothing after audio is compared then). */
MEDIA_API uint32_t Media_CompCapSet(uint32_t ulCallType, int32_t lUseLocalNumbers, const _MediaCapSet* pRemoteCapSet,
                                    const _MediaCapSet* pLocalCapSet, _MediaCapSet* pstCurCommonCapSet);

/* Forwards to Media_CompCapSet. */
MEDIA_API uint32_t MEDIA_CompareCapSet(uint32_t ulCallType, int32_t lUseLocalNumbers,
                                       const _MediaCapSet* pRemoteCapSet, const _MediaCapSet* pLocalCapSet,
                                       _MediaCapSet* pstCurCommonCapSet);

/* Common orientation: unknown when either is unknown, 1 or 3 when both agree, else 0. */
MEDIA_API uint32_t MEDIADoCompOrientLine(int32_t* pCommonOrient, int32_t lRemoteOrient, int32_t lLocalOrient);

/* Forwards to MEDIADoCompOrientLine. */
MEDIA_API uint32_t MEDIA_CompOrientLine(int32_t* pCommonOrient, int32_t lRemoteOrient, int32_t lLocalOrient);

/* Audio: 0 when at least one audio capability is common, else 1 ("do not have common audio cap!"). */
MEDIA_API uint32_t MEDIADoCompAudioCapSet(uint32_t ulCallType, int32_t lUseLocalNumbers, _MediaAudioCapSet* pCommon,
                                          const _MediaAudioCapSet* pRemote, const _MediaAudioCapSet* pLocal);

/* AAC-LD pairing, de-duplication and completion (at most eight common entries); *pbHasCommon becomes 1 on a match. */
MEDIA_API void MEDIADoCompAACLDCapSet(uint32_t ulCallType, int32_t lUseLocalNumbers, _MediaAudioCapSet* pCommon,
                                      const _MediaAudioCapSet* pRemote, const _MediaAudioCapSet* pLocal,
                                      uint32_t* pbHasCommon);

/* Compares one AAC-LD pair into pCommonAAC[ulIndex]; 0 on a match, else 1. */
MEDIA_API uint32_t MEDIADoCompAACLDCapInline(const _MediaAacLdCap* pLocalAAC, const _MediaAacLdCap* pRemoteAAC,
                                             _MediaAacLdCap* pCommonAAC, uint32_t ulIndex);

/* G.719; *pbHasCommon becomes 1 when the bit-rate masks share a bit. */
MEDIA_API void MEDIADoCompG719CapSet(uint32_t ulCallType, int32_t lUseLocalNumbers, _MediaAudioCapSet* pCommon,
                                     const _MediaAudioCapSet* pRemote, const _MediaAudioCapSet* pLocal,
                                     uint32_t* pbHasCommon);

/* Both-true flags of the eighteen audio security (authentication) rows. */
MEDIA_API void MEDIADoComAudioSecCapSet(_MediaAudioCapSet* pCommon, const _MediaAudioCapSet* pRemote,
                                        const _MediaAudioCapSet* pLocal);
MEDIA_API void MEDIADoComAudioAuthCapSet(_MediaAudioCapSet* pCommon, const _MediaAudioCapSet* pRemote,
                                         const _MediaAudioCapSet* pLocal);

/* Main video (every kind) and second video (no MPEG, MPEG-4 or extended H.264); 0 whatever was common. */
MEDIA_API uint32_t MEDIADoCompVideoCapSet(int32_t lUseLocalNumbers, _MediaVideoCapSet* pCommon,
                                          const _MediaVideoCapSet* pRemote, const _MediaVideoCapSet* pLocal);
MEDIA_API uint32_t MEDIADoCompSecondVideoCapSet(int32_t lUseLocalNumbers, _MediaVideoCapSet* pCommon,
                                                const _MediaVideoCapSet* pRemote, const _MediaVideoCapSet* pLocal);

/* The per-codec video comparisons; 0, or 1 for a null pointer. */
MEDIA_API uint32_t MEDIADoCompH261CapSet(int32_t lUseLocalNumbers, _MediaVideoCapSet* pCommon,
                                         const _MediaVideoCapSet* pRemote, const _MediaVideoCapSet* pLocal);
MEDIA_API uint32_t MEDIADoCompH263CapSet(int32_t lUseLocalNumbers, _MediaH263Cap* pCommon, const _MediaH263Cap* pRemote,
                                         const _MediaH263Cap* pLocal);
MEDIA_API uint32_t MEDIADoCompH263CustomPictureCapSet(int32_t lUseLocalNumbers, _MediaCustomPictureCap* pCommon,
                                                      const _MediaCustomPictureCap* pRemote,
                                                      const _MediaCustomPictureCap* pLocal);
MEDIA_API uint32_t MEDIADoCompNsVideoCapSet(_MediaVideoOptionCap* pCommon, const _MediaVideoOptionCap* pRemote,
                                            const _MediaVideoOptionCap* pLocal);
MEDIA_API uint32_t MEDIADoCompH264CapSet(_MediaH264Cap* pCommon, const _MediaH264Cap* pRemote,
                                         const _MediaH264Cap* pLocal);
MEDIA_API uint32_t MEDIADoCompH265CapSet(_MediaH265Cap* pCommon, const _MediaH265Cap* pRemote,
                                         const _MediaH265Cap* pLocal);
MEDIA_API uint32_t MEDIADoCompMpegCapSet(_MediaMpegCap* pCommon, const _MediaMpegCap* pRemote,
                                         const _MediaMpegCap* pLocal);
MEDIA_API uint32_t MEDIADoCompMpeg4CapSet(_MediaMpeg4Cap* pCommon, const _MediaMpeg4Cap* pRemote,
                                          const _MediaMpeg4Cap* pLocal);
MEDIA_API uint32_t MEDIADoCompH264ECCapSet(_MediaH264ECCap* pCommon, const _MediaH264ECCap* pRemote,
                                           const _MediaH264ECCap* pLocal);

/* The UC H.264 block rule (the video comparisons apply it themselves). */
MEDIA_API void MEDIADoCompMsH264UCCap(_MediaMsH264UcCap* pCommon, const _MediaMsH264UcCap* pRemote,
                                      const _MediaMsH264UcCap* pLocal);

/* Common H.265 level value and MaxLumaPs from the two sides' MaxLumaPs and levels (93 when neither gives any). */
MEDIA_API void MEDIADoCompH265PS(uint32_t ulLocalLumaPs, uint32_t ulRemoteLumaPs, uint8_t ucLocalLevel,
                                 uint8_t ucRemoteLevel, _MediaH265Cap* pCommon);

/* Common H.265 frame rate from the luma rates (30 when nothing is given). */
MEDIA_API uint32_t MEDIADoGetHevcMaxFps(const _MediaH265Cap* pstLocalHevcCap, const _MediaH265Cap* pstRmtHevcCap,
                                        _MediaH265Cap* pstCommHevcCap);

/* H.239 generic control: both-true. */
MEDIA_API uint32_t MEDIADoCompH239ControlCapSet(_MediaGenericControlCap* pCommon, const _MediaGenericControlCap* pLocal,
                                                const _MediaGenericControlCap* pRemote);

/* Data capabilities. */
MEDIA_API uint32_t MEDIADoCompDataCapSet(_MediaDataCap* pCommon, const _MediaDataCap* pRemote,
                                         const _MediaDataCap* pLocal);

/* User input; also writes the common mode into the common main video option record. */
MEDIA_API uint32_t MEDIADoCompUserInputCapSet(_MediaUserInputCap* pCommon, const _MediaUserInputCap* pRemote,
                                              const _MediaUserInputCap* pLocal,
                                              _MediaVideoOptionCap* pCommonVideoOptionCap);

/* H.235 security and authentication rows of every kind. */
MEDIA_API uint32_t MEDIADoCompSecurityCapSet(_MediaCapSet* pCommon, const _MediaCapSet* pRemote,
                                             const _MediaCapSet* pLocal);

/* The video security (authentication) rows of one video set. */
MEDIA_API void MEDIADoComVideoSecCapSet(_MediaVideoCapSet* pCommon, const _MediaVideoCapSet* pRemote,
                                        const _MediaVideoCapSet* pLocal);
MEDIA_API void MEDIADoComVideoAuthCapSet(_MediaVideoCapSet* pCommon, const _MediaVideoCapSet* pRemote,
                                         const _MediaVideoCapSet* pLocal);


/* ---- Video records of the C interface ---- */

/* Encoder limits, handed to the video engine as four values in order. */
typedef struct tagMEDIA_S_ENCODER_MAX_CAP {
    unsigned int auiCap[4];
} tagMEDIA_S_ENCODER_MAX_CAP;

/* One SVC receive window. */
typedef struct tagMEDIA_S_SVC_WIN_INFO {
    unsigned int uiSsrc;
    unsigned int uiWindow;
    unsigned int uiWidth;
    unsigned int uiHeight;
    unsigned int uiFrameRate;
} tagMEDIA_S_SVC_WIN_INFO;

/* SVC SSRC range: three words. */
typedef struct tagMEDIA_S_SVC_SSRC_INFO {
    unsigned int auiWord[3];
} tagMEDIA_S_SVC_SSRC_INFO;

/* SVC TMMBR table (196 bytes): count (at most 24), then (SSRC, bit rate) pairs. */
typedef struct tagMEDIA_S_SVC_TMMBR_TABLE {
    unsigned int uiNum;
    struct {
        unsigned int uiSsrc;
        unsigned int uiBitRate;
    } astEntry[24];
} tagMEDIA_S_SVC_TMMBR_TABLE;

/* One send stream of the SVC resolution table (212 bytes). */
typedef struct tagMEDIA_S_SVC_RESOLUTION_STREAM {
    unsigned int uiWord1;
    unsigned int uiWord2;
    unsigned short usWidth;
    unsigned short usHeight;
    unsigned short usBitRate; /* kbit/s */
    unsigned short usFrameRate;
    unsigned int uiSubNum;    /* at most 16 */
    unsigned short ausSub[16][6];
} tagMEDIA_S_SVC_RESOLUTION_STREAM;

/* SVC send-stream table (3404 bytes). */
typedef struct tagMEDIA_S_SVC_RESOLUTION_TABLE {
    unsigned int uiMinSsrc;
    unsigned int uiMaxSsrc;
    unsigned int uiStreamNum; /* at most 16 */
    tagMEDIA_S_SVC_RESOLUTION_STREAM astStream[16];
} tagMEDIA_S_SVC_RESOLUTION_TABLE;


/* ---- Channel records of the C interface ---- */

/* Channel type. */
typedef enum _MEDIA_CHANNEL_TYPE_E {
    MEDIA_TYPE_AUDIO = 0,
    MEDIA_TYPE_VIDEO = 1,
    MEDIA_TYPE_SECOND_VIDEO = 2, /* the data stream */
    MEDIA_TYPE_ICP_AUDIO = 4     /* local-address query only */
} _MEDIA_CHANNEL_TYPE_E;

/* Channel direction. */
typedef enum _MEDIA_DIRECTION_E {
    MEDIA_DIR_RX = 0,
    MEDIA_DIR_TX = 1,
    MEDIA_DIR_TXRX = 2
} _MEDIA_DIRECTION_E;

/* Address types of _MEDIA_NET_ADDR_S: values of this interface, not the platform's address families. */
#define MEDIA_NET_ADDR_IPV4 2u
#define MEDIA_NET_ADDR_IPV6 23u

/* Network address of a channel (52 bytes). */
typedef struct _MEDIA_NET_ADDR_S {
    unsigned int enAddrType; /* MEDIA_NET_ADDR_IPV4 or MEDIA_NET_ADDR_IPV6 */
    union {
        char addrIpV4[40];
        char addrIpV6[40];
    } unAddrIP;              /* the address as text, NUL-terminated */
    unsigned int ulScopeId;  /* IPv6 only */
    unsigned short usRtpPort;
    unsigned short usRtcpPort;
} _MEDIA_NET_ADDR_S;

/* Audio part of a channel record. */
typedef struct tagMEDIA_AUDIO_CHAN_PARAMS {
    unsigned int enProtocolType;      /* 0 .. 14 */
    unsigned int ulPayloadType;
    unsigned int ulPacketTime;        /* ms; 0 means 20 */
    unsigned int ulSampleRate;        /* kHz */
    unsigned int ulCodecParamA;
    char acCodecName[12];             /* output only */
    _MEDIA_NET_ADDR_S stRemoteAddr;
    _MEDIA_NET_ADDR_S stLocalAddr;    /* output only */
    _MEDIA_NET_ADDR_S stICPClientAddr;
    unsigned int bUse2833;
    unsigned int ui2833PTValue;
    unsigned char aucReserved1[16];
    unsigned int bIsPositiveSeq;      /* protocol 4 only */
    unsigned int enBrMode;
    unsigned char bFormatType;        /* AAC_LD only */
    unsigned char aucReserved2[15];
    unsigned int ulAacSecondConfigLen;
    unsigned char aucAacSecondConfig[128];
    unsigned char aucReserved3[2];
    unsigned char bMuxConfigPresent;
    unsigned char aucReserved4[5];
    unsigned int ulStreamMuxConfig;
    unsigned char aucStreamMuxConfig[128];
    unsigned char aucReserved5[152];
    unsigned int ulAudioOptA;
    unsigned int bAudioOptBValid;
    unsigned char ucAudioOptB;
    unsigned char aucReserved6[3];
    unsigned int ulAudioOptC;
    unsigned int ulAudioOptD;
    unsigned int ulAudioOptE;
    unsigned short usAudioOptF;
    unsigned char aucReserved7[310];
} tagMEDIA_AUDIO_CHAN_PARAMS;

/* One decoder capability entry (24 bytes). */
typedef struct tagMEDIA_VIDEO_DEC_PARAM {
    unsigned short usProtocol;
    unsigned short usReserved1;
    unsigned short usPayloadType;
    unsigned short usProfile;
    unsigned int uiReserved2;
    unsigned int uiWidth;
    unsigned int uiHeight;
    unsigned int uiFrameRate;
} tagMEDIA_VIDEO_DEC_PARAM;

/* One SVC layer (16 bytes). */
typedef struct tagMEDIA_SVC_LAYER {
    unsigned int uiSsrc;
    unsigned int uiWidth;
    unsigned int uiHeight;
    unsigned int uiFrameRate;
} tagMEDIA_SVC_LAYER;

/* Video part of a channel record; 4-byte packed: the 64-bit capability word lies at a 4-byte boundary. */
#pragma pack(push, 4)
typedef struct tagMEDIA_VIDEO_CHAN_PARAMS {
    unsigned int enStreamSrcType;     /* 3: the projection client's share stream */
    unsigned int enProtocolType;      /* 0 H.264, 1 H.263, 2 H.265 */
    unsigned int ulPayloadType;
    unsigned int uiEncoderMode;       /* main video: 1 local preview only */
    unsigned char ucProfile;
    unsigned char ucReserved;
    unsigned short usLevel;
    unsigned int uiFrameWidth;
    unsigned int uiFrameHeight;
    unsigned int uiMinDataRate;
    unsigned int uiMaxDataRate;
    unsigned int uiFrameRate;
    unsigned int uiMinFrameRate;
    unsigned int bUseRtcpFir;
    unsigned int bUseRtcpPli;
    unsigned int bUseRtcpNack;
    unsigned long long ulAuxEncFormatCap;
    unsigned int uiTransExtra;        /* output only */
    _MEDIA_NET_ADDR_S stRemoteAddr;
    _MEDIA_NET_ADDR_S stLocalAddr;    /* output only */
    tagMEDIA_VIDEO_DEC_PARAM astDecParam[18];
    unsigned short usDecParamNum;     /* at most 18 */
    unsigned short usReserved;
    unsigned int resolutionNum;       /* at most 4 */
    unsigned char astResolution[4][32];
    unsigned int enPacketMode;
    unsigned char aucReserved[40];
    unsigned int nRfcNum;             /* H.263: 2429 keeps the payload type, else 34 */
    unsigned int enVideoOrient;
    unsigned int uiCaptureRotation;
    unsigned int uiLineBandwidth;
    unsigned int bVideoRateSubAux;
    unsigned int bPeerIsMCU;
    unsigned int bPeerIsQxX0;
    unsigned int bSvc;
    unsigned int uiSvcLayerNum;       /* at most 7 */
    tagMEDIA_SVC_LAYER astSvcLayer[7];
    unsigned int uiVideoExtA;
    unsigned int uiVideoExtB;
    unsigned int aulEncoderCtrl[4];
    unsigned int uiDataEncQuality;
    unsigned int bTmmbrEnabled;
    unsigned int uiVideoExtC;
    unsigned int uiVideoExtD;
    unsigned int uiFrmHeightForLimitedGrell;
    unsigned int uiFrmWidthForLimitedGrell;
    unsigned int uiFrameRateForLimitedGrell;
    unsigned int uiMinFrameRateForLimitedGrell;
    unsigned int uiSvcExtra;
    unsigned int uiSecondVideoExtra;
} tagMEDIA_VIDEO_CHAN_PARAMS;

/* One channel (1,032 bytes): the common header, then the audio or the video part over the same bytes. */
typedef struct tagMEDIA_CHAN_PARAMS {
    unsigned int enMediaType;         /* _MEDIA_CHANNEL_TYPE_E */
    unsigned int enMediaDir;          /* _MEDIA_DIRECTION_E */
    unsigned int bChange;             /* set by the caller before an update; not read by the service */
    unsigned int bSecs;
    unsigned int bSrtp;
    unsigned int uiBandwidth;         /* kbit/s */
    unsigned int bIsVirtualChan;
    unsigned int uiEncryptBandwidth;
    unsigned int uiReserved;
    union {
        tagMEDIA_AUDIO_CHAN_PARAMS stAudioParam;
        tagMEDIA_VIDEO_CHAN_PARAMS stVideoParam;
    } unMediaParam;
} tagMEDIA_CHAN_PARAMS;
#pragma pack(pop)

/* Channel information of a session (MEDIA_GetChannelInfo): six channel records, audio send, audio receive, main
 * video send, main video receive, second video send, second video receive. */
typedef struct tagMEDIA_CHAN_INFO {
    tagMEDIA_CHAN_PARAMS astChanParams[6];
} tagMEDIA_CHAN_INFO;

/* Real-time figures of one audio direction. */
typedef struct tagMEDIA_AUDIO_RT_INFO {
    unsigned int uiBitRate;
    unsigned int uiLost;
    unsigned int uiSecond;            /* receive only */
    unsigned int uiLostPkts;
    unsigned int uiDelay;
    unsigned int uiJitter;
    float fMos;
    unsigned char aucReserved[932];
} tagMEDIA_AUDIO_RT_INFO;

/* Real-time figures of one video direction without SVC. */
typedef struct tagMEDIA_VIDEO_RT_INFO {
    char acFramesize[32];
    char acProfile[4];
    unsigned int uiWidth;
    unsigned int uiHeight;
    unsigned int uiFramerate;
    unsigned int uiBitrate;
    unsigned int uiLost;
    unsigned int uiDelay;
    unsigned int uiJitter;
    unsigned int uiPktLossNum;        /* receive only */
    unsigned int uiExtra;             /* receive only */
    unsigned char aucReserved[888];
} tagMEDIA_VIDEO_RT_INFO;

/* One SVC layer's real-time figures: layer, width, height, frame rate, bit rate, lost, delay, jitter, lost packets
 * and a tenth word (receive rows only). */
typedef struct tagMEDIA_SVC_RT_ROW {
    unsigned int auiWord[10];
} tagMEDIA_SVC_RT_ROW;

/* One direction's part of the real-time record: 12 bytes the service does not write, then the figures. */
typedef struct tagMEDIA_REALTIME_PART {
    unsigned char aucHead[12];
    union {
        tagMEDIA_AUDIO_RT_INFO stAudio;
        tagMEDIA_VIDEO_RT_INFO stVideo;
        tagMEDIA_SVC_RT_ROW astSvc[24];
    } unInfo;
} tagMEDIA_REALTIME_PART;

/* Real-time figures of a session (MEDIA_GetRealTimeInfo), in the order of tagMEDIA_CHAN_INFO. */
typedef struct tagMEDIA_REALTIME_INFO {
    tagMEDIA_REALTIME_PART astPart[6];
} tagMEDIA_REALTIME_INFO;

/* Crypto types of _MEDIA_CRYPTO_PARAMS. */
#define MEDIA_CRYPTO_SECS 1u
#define MEDIA_CRYPTO_SRTP 2u

/* SRTP keys of one channel direction. */
typedef struct tagMEDIA_SRTP_PARAMS {
    unsigned int enCryptoSuiteType;   /* 1 or 2 */
    unsigned char aucSrtpKey[64];
    unsigned int ulSrtpKeyLen;        /* at most 64 */
    unsigned int ulSrtpParamA;
    unsigned int ulSrtpParamB;
} tagMEDIA_SRTP_PARAMS;

/* SECS keys of one channel direction. */
typedef struct tagMEDIA_SECS_PARAMS {
    unsigned int ulSecsParamA;
    unsigned int ulSecsParamB;
    unsigned char aucSecsKeyA[64];
    unsigned int ulSecsKeyLenA;       /* at most 64 */
    unsigned int ulSecsParamC;
    unsigned int ulSecsParamD;
    unsigned char aucSecsKeyB[64];
    unsigned int ulSecsKeyLenB;       /* at most 64 */
    unsigned char ucSecsParamE;
    unsigned char aucReserved[3];
} tagMEDIA_SECS_PARAMS;

/* Crypto record of MEDIA_SetCryptoInfo: the type selects the view. */
typedef struct _MEDIA_CRYPTO_PARAMS {
    unsigned int enCryptoType;        /* MEDIA_CRYPTO_SECS or MEDIA_CRYPTO_SRTP; others are refused */
    union {
        tagMEDIA_SRTP_PARAMS stSrtp;
        tagMEDIA_SECS_PARAMS stSecs;
    } unCrypto;
} _MEDIA_CRYPTO_PARAMS;

/* ---- Sessions and channels ----
 * A session groups the channels of one call. The channel calls are forwarders: no lock and no initialised test;
 * an unknown session id gives -1 (the two questions 0) with an error line of the service. A host serialises the
 * calls on one session itself. */

/* Creates a session under the service lock; protocols 0 and 1 also reserve an RTP index in the audio engine (a
 * failed reservation is logged, the session is made all the same). 0 with the id stored; 1 no audio adapter or
 * the service failed; 2 not initialised; 3 null id pointer. */
MEDIA_API int32_t MEDIA_CreateSession(uint32_t uiCallId, uint32_t enCallProtocol, uint32_t bRtpRedirection,
                                      uint32_t* puiSessionId);
/* Releases the session's RTP index (a failure is logged) and deletes it. 0 (also for an unknown id); 2 not
 * initialised. */
MEDIA_API int32_t MEDIA_DeleteSession(uint32_t ulSsd);
/* FEC, ARQ or HARQ of one stream of the session; the outcome is not reported. 0; 2 not initialised. */
MEDIA_API int32_t MEDIA_StartAntiLossCaps(uint32_t ulSsd, uint32_t uiAntiLossMethod, uint32_t uiSteamType,
                                          uint32_t enMediaDir);
/* The RTP header extension of the main video (stream type 1) or second video (2). 0; 1 unknown session, other
 * stream type, no channel, or the engine refused; 2 not initialised. */
MEDIA_API int32_t MEDIA_SetExtendRtpHeadId(uint32_t ulSsd, uint32_t uiStreamType, uint32_t bEnableExtRtpHead,
                                           uint32_t uiExtendRtpHeadId);
/* The local address and ports of a channel type (4: the ICP audio address); ports are pre-opened on the first
 * query. */
MEDIA_API int32_t MEDIA_GetLocalAddr(uint32_t ulSsd, uint32_t enMediaType, _MEDIA_NET_ADDR_S* pstAddr);
/* Stores the remote address of a channel type. */
MEDIA_API int32_t MEDIA_SetRemoteAddr(uint32_t ulSsd, uint32_t enMediaType, _MEDIA_NET_ADDR_S* pstAddr);
/* Stores the keys of one direction of a channel type; call before the channel is opened. */
MEDIA_API int32_t MEDIA_SetCryptoInfo(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir, uint8_t ucValue,
                                      _MEDIA_CRYPTO_PARAMS* pstCrypto);
/* Opens the channel the record describes (its type and direction). */
MEDIA_API int32_t MEDIA_OpenChannel(uint32_t ulSsd, tagMEDIA_CHAN_PARAMS* pstChanParams);
/* Applies the stored keys of a direction to the running main video. */
MEDIA_API int32_t MEDIA_UpdateSrtp(uint32_t ulSsd, uint32_t enMediaDir);
/* Closes a channel direction; a receive or both-ways close first stops the session's recording. */
MEDIA_API int32_t MEDIA_CloseChannel(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir);
/* Starts an opened channel direction. */
MEDIA_API int32_t MEDIA_StartChannel(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir);
/* Stops a channel direction (the main video's capture stops too). */
MEDIA_API int32_t MEDIA_StopChannel(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir);
/* As MEDIA_StopChannel; ulValue 0 keeps the capture of a send main video running. */
MEDIA_API int32_t MEDIA_StopChannelEx(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir, uint32_t ulValue);
/* Non-zero when the keys of the direction changed since the channel was opened; 0 for an unknown session. */
MEDIA_API uint32_t MEDIA_IsChanSrtpInfoChanged(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir);
/* Non-zero when the record needs the channel restarted; 0 for an unknown session. */
MEDIA_API uint32_t MEDIA_IsNeedRestartChannel(uint32_t ulSsd, tagMEDIA_CHAN_PARAMS* pstChanParams);
/* Applies a changed record to a running channel: nothing, a new address, a codec update or a restart. */
MEDIA_API int32_t MEDIA_UpdateChannel(uint32_t ulSsd, tagMEDIA_CHAN_PARAMS* pstChanParams);
/* The six channel records of the session; -1 for a null record. */
MEDIA_API int32_t MEDIA_GetChannelInfo(uint32_t ulSsd, tagMEDIA_CHAN_INFO* pstChanInfo);
/* The latest real-time figures of the session's streams; -1 for a null record. */
MEDIA_API int32_t MEDIA_GetRealTimeInfo(uint32_t ulSsd, tagMEDIA_REALTIME_INFO* pstRealTimeInfo);
/* Stores a second-video record without telling the engine. */
MEDIA_API int32_t MEDIA_SaveChanParam(uint32_t ulSsd, tagMEDIA_CHAN_PARAMS* pstChanParams);
/* (Audio engine controls, declared here beside the channel record.) Fills the codec fields (payload type, rate in Hz, name) of count audio records from their protocols and hands
 * them to the session's decoders. A first record of another channel type changes nothing (0). 3 for a null array. */
MEDIA_API int32_t MEDIA_SetAllDecParams(uint32_t ulSsd, uint32_t uiCount, tagMEDIA_CHAN_PARAMS* pstChanParams);

/* ---- Audio multicast (IPv4 groups only) ----
 * 0; 1 no audio adapter or the engine refused; 2 not initialised; 3 null record; 5 an IPv6 address. */

/* The multicast codec: name, payload type, two words not read, clock rate in Hz. */
typedef struct tagMEDIA_MUTICAST_CODEC {
    char acCodecName[32];
    uint32_t uiPayloadType;
    uint32_t auiReserved[2];
    uint32_t uiClockRate;
} tagMEDIA_MUTICAST_CODEC;

/* Opens the engine's multicast channel with the codec (its name cut to 15 characters by the engine adapter); a
 * null record gives 3 without a line. */
MEDIA_API int32_t MEDIA_OpenMutiCastChannel(tagMEDIA_MUTICAST_CODEC* pstCodec);
/* Changes the multicast codec. */
MEDIA_API int32_t MEDIA_SetMutiCastCodec(tagMEDIA_MUTICAST_CODEC* pstCodec);
/* Joins a group address (type, text and RTP port of the record). */
MEDIA_API int32_t MEDIA_AddMutiCast(_MEDIA_NET_ADDR_S* pstInetAddr);
/* Leaves a group address. */
MEDIA_API int32_t MEDIA_RemoveMutiCast(_MEDIA_NET_ADDR_S* pstInetAddr);
/* Sets the play flag of a group address. */
MEDIA_API int32_t MEDIA_SelectMutiCast(_MEDIA_NET_ADDR_S* pstInetAddr, uint32_t uiPlayFlag);
/* The receive time-out of one address, or with a null record of no particular address. */
MEDIA_API int32_t MEDIA_SetMutiCastTimeout(_MEDIA_NET_ADDR_S* pstInetAddr, uint32_t uiTimeout);
/* Closes the multicast channel. */
MEDIA_API int32_t MEDIA_CloseMutiCastChannel(void);

/* ---- Engine information queries ---- */

/* The audio engine's version texts into the two buffers. 0; 1 the engine failed or no audio adapter; 2 (no line)
 * before MEDIA_Init; 3 (no line) for a null buffer. */
MEDIA_API int32_t MEDIA_GetVersion(char* pszVersion, uint32_t uiVersionLen, char* pszTCVersion, uint32_t uiTCLen);
/* The session's audio codec name: at most uiLen - 1 characters and a zero (a length of 0 writes nothing). 0; -1 for
 * a null buffer or an unknown session; 2 (no line) before MEDIA_Init. */
MEDIA_API int32_t MEDIA_GetAudioCodec(uint32_t ulSsd, uint32_t uiLen, char* pszCodec);
/* The session's local and remote audio address texts, bounded as MEDIA_GetAudioCodec; -1 when either buffer is null
 * (neither is written). */
MEDIA_API int32_t MEDIA_GetCurIPAddr(uint32_t ulSsd, uint32_t uiLen, char* pszLocal, char* pszRemote);
/* Asks the audio engine to write its TC log. 0; 1 refused or no audio adapter; 2 before MEDIA_Init. */
MEDIA_API int32_t MEDIA_GetTCLog(void);
/* The audio engine's mode into the word (what a failing engine wrote stays). 0; 1; 2; 3 for a null pointer. */
MEDIA_API int32_t MEDIA_GetAudioMode(uint32_t* puiAuidoMode);
/* The TC side's IPv4 address (family 2, text of at most 15 characters, RTP port); other fields are left. 0; 1 the
 * engine failed (nothing written); 2; 3 for a null record. */
MEDIA_API int32_t MEDIA_GetTCIpAddr(_MEDIA_NET_ADDR_S* pstNetAddr);

/* ---- Video devices, capture lists and loops ----
 * 0; 1 no video adapter, no session or the engine refused; 2 not initialised ("media has not init!"); 3 null
 * record. */

/* Camera parameters: mask bit 0x1 brightness, 0x2 contrast, 0x4 digital zoom (other bits ignored). */
typedef struct _MEDIA_HARDWARE_PARAMS {
    uint32_t uiBrightness;
    uint32_t uiContrast;
    uint32_t uiZoomLeft;
    uint32_t uiZoomTop;
    uint32_t uiZoomWidth;
    uint32_t uiZoomHeight;
    uint32_t uiParamMask;
} _MEDIA_HARDWARE_PARAMS;

/* The local image of a session: session id in, width and height out. */
typedef struct _MEDIA_FRAME_SIZE {
    uint32_t uiSsd;
    uint32_t uiWidth;
    uint32_t uiHeight;
} _MEDIA_FRAME_SIZE;

/* Mutes the main video's sending. */
MEDIA_API int32_t MEDIA_SetVideoMute(uint32_t uiMute);
/* The cameras and their capture modes into the record. The device array and each mode array belong to the caller
 * until MEDIA_ReleaseMem with ENUM_FREE_CAPTURE_INFO (a second release is harmless). A camera without modes has a
 * mode count of 0 and a null array. 1 with a device count of 0 when there is no camera; 4 when the device array
 * cannot be allocated (nothing is left allocated). */
MEDIA_API int32_t MEDIA_GetCaptureCaps(_MEDIA_CAPTURE_INFO* pstCaptureInfo);
/* Sets the parameters the mask selects; every one is tried and any failure gives 1 (mask 0 gives 0). No lock and no
 * initialised test: works before MEDIA_Init when the service has a video adapter. */
MEDIA_API int32_t MEDIA_SetHardwareParams(_MEDIA_HARDWARE_PARAMS* pstParams);
/* Reads brightness, contrast and zoom into the record (the mask is not read); any failed read gives 1, and a failed
 * zoom read leaves the zoom fields. No lock and no initialised test. */
MEDIA_API int32_t MEDIA_GetHardwareParams(_MEDIA_HARDWARE_PARAMS* pstParams);
/* The size of the session's local image. */
MEDIA_API int32_t MEDIA_GetLocalResolution(_MEDIA_FRAME_SIZE* pstFrameSize);
/* The local video loop of the session (posted to the media thread). */
MEDIA_API int32_t MEDIA_SetLocalVideoLoop(uint32_t ulSsd, uint32_t bEnable);
/* The remote video loop of the session (posted). */
MEDIA_API int32_t MEDIA_SetRmtVideoLoop(uint32_t ulSsd, uint32_t bEnable);
/* Freezes the session's video decoder (posted). */
MEDIA_API int32_t MEDIA_FreezeDecoder(uint32_t ulSsd, uint32_t uiValue);

/* ---- Transport settings and flow control ----
 * Channel kinds: 0 audio, 1 main video, 2 second video. 0; 1 missing adapter or session, or the engine refused;
 * 2 not initialised. */

/* The H.460 traversal type of the audio engine. */
MEDIA_API int32_t MEDIA_SetH460Type(uint8_t ucType);
/* The send-side multiplex mode of the audio engine. */
MEDIA_API int32_t MEDIA_SetMultiplexMode(uint32_t uiValue);
/* The client keep-alive of a channel kind: time, payload type (8 bits: 256 arrives as 0) and the peer address,
 * handed through. uiReserved is not read. A kind outside 0 to 2 gives 0 and changes nothing. */
MEDIA_API int32_t MEDIA_SetClientKeepAlive(uint32_t uiCallId, uint32_t enMediaType, uint32_t uiReserved,
                                           uint32_t uiKeepAliveTime, uint32_t uiKeepAlivePT,
                                           const struct sockaddr_in* pstAddr);
/* The receive multiplexing of a channel kind; a kind outside 0 to 2 gives 0. */
MEDIA_API int32_t MEDIA_SetRecvMultiplexMode(uint32_t uiCallId, uint32_t enMediaType, uint32_t bRecMultiplexMode,
                                             uint32_t ulRecMultiplexID);
/* The interval of the audio engine's network report. */
MEDIA_API int32_t MEDIA_SetMosTime(uint32_t uiMosTime);
/* A bandwidth flow-control request on the session's main video (kind 1) or second video (kind 2); other kinds give
 * 1. Posted to the media thread: 0 once handed on. */
MEDIA_API int32_t MEDIA_SendFlowCtrlReq(uint32_t ulSsd, uint32_t enMediaType, uint32_t uiBandWidth);
/* A bandwidth flow-control indication, as MEDIA_SendFlowCtrlReq. */
MEDIA_API int32_t MEDIA_SendFlowCtrlInd(uint32_t ulSsd, uint32_t enMediaType, uint32_t uiBandWidth);

/* ---- Video tuning switches and encoder settings ----
 * The switch calls hand one value to the main video engine: 0 once handed on (the engine's answer is not seen);
 * 1 without a video adapter ("pVideo NULL "); 2 not initialised ("g_bInitial false "). */

/* RTP bandwidth limit modes, given to the audio engine and to the video engine's RTP flow control unchanged. */
typedef uint32_t _MEDIA_BWLIMITMODE_E;

/* (switch call) */
MEDIA_API int32_t MEDIA_SetSporadicAntiPkt(uint32_t bSporadicAntiPkt);
/* (switch call) */
MEDIA_API int32_t MEDIA_SetH264CifEncFmt(uint32_t bH264CifEnc);
/* (switch call) */
MEDIA_API int32_t MEDIA_SetDecArtifactFreezeCtrlMode(uint32_t uiMode);
/* (switch call) */
MEDIA_API int32_t MEDIA_SetSecCloseTime(uint32_t uiCloseTime);
/* (switch call) */
MEDIA_API int32_t MEDIA_SetDelayedPktMode(uint32_t bDelayedMode);
/* (switch call) */
MEDIA_API int32_t MEDIA_SetReDecMode(uint32_t bReDecMode);
/* (switch call) */
MEDIA_API int32_t MEDIA_SetSuperDecMode(uint32_t bSuperDecMode);
/* (switch call) */
MEDIA_API int32_t MEDIA_SetH263PlusAuxEncFmt(uint32_t bPCSAuxEncFmt);
/* (switch call) */
MEDIA_API int32_t MEDIA_SetH265FrAdaptMode(uint32_t eH265FrAdaptMode);
/* The clarity/fluency policy of a channel kind: the service keeps it (its non-zero result is returned unchanged);
 * the engine is told only while a session exists. */
MEDIA_API int32_t MEDIA_SetVideoClarityFluencyPolicy(uint32_t enMediaType, uint32_t bClarity);
/* The RTP bandwidth limit of both engines; an audio refusal is only logged. 1 without either adapter. */
MEDIA_API int32_t MEDIA_SetRtpBandWidthLimitMode(_MEDIA_BWLIMITMODE_E enRtpBwLimitMode);
/* The send QoS of media type 0 (audio) or 1 (video); other types give 1. */
MEDIA_API int32_t MEDIA_SetSendQos(uint32_t uiQos, uint32_t enMediaType);
/* The line bandwidth: 0, 1 refused, 2 not initialised. */
MEDIA_API int32_t MEDIA_SetLineBandWidth(uint32_t ulSsd, uint32_t uiBandWidth);
/* The session's encoder limits, the four values in argument order. 0, 1, 2 (no line) not initialised. */
MEDIA_API int32_t MEDIA_SetEncoderMaxCap(uint32_t ulSsd, uint32_t uiCap1, uint32_t uiCap2, uint32_t uiCap3,
                                         uint32_t uiCap4);
/* The number of hardware encoders into the word. No lock and no initialised test. 0 or 1. */
MEDIA_API int32_t MEDIA_GetHdEncoderMaxCount(uint32_t ulSsd, uint32_t* puiCount);
/* The session's capture index into the word. 2 (no line, even with a null pointer) before MEDIA_Init; 3 for a
 * null pointer; 1 refused. */
MEDIA_API int32_t MEDIA_GetVideoIndex(uint32_t ulSsd, uint32_t* puiIndex);
/* CABAC of the session's second video (channel kind 2) or main video (any other kind). 0 or 1; no initialised
 * test. */
MEDIA_API int32_t MEDIA_SetCabacEnableEx(uint32_t ulSsd, uint32_t bEnable, uint32_t enMediaType);
/* The forwarders below return the service's result unchanged (-1 for a missing session, handle or adapter) and
 * work before MEDIA_Init. CABAC of the video engine. */
MEDIA_API int32_t MEDIA_SetVideoCabacEnable(uint32_t bEnable);
/* The main video encoder's resize mode of the session. */
MEDIA_API int32_t MEDIA_SetVideoResizeMode(uint32_t ulSsd, uint32_t uiMode);
/* The host application's state for the video engine. */
MEDIA_API int32_t MEDIA_SetVideoAppState(uint32_t uiState);
/* The session's remain-frame values. */
MEDIA_API int32_t MEDIA_SetNeedRemainFrame(uint32_t ulSsd, uint32_t uiValue1, uint32_t uiValue2);
/* Linked information for the session's main video: the bytes behind pInfo, uiLength of them (1 for a missing
 * session). */
MEDIA_API int32_t MEDIA_SetVideoLinkedInfo(uint32_t ulSsd, const void* pInfo, uint32_t uiLength);
/* Error-concealment packets of both engines. */
MEDIA_API int32_t MEDIA_SetSendECPktEnable(uint32_t bEnable);

/* ---- SVC renders and tables ---- */

/* Attaches a render window to an SSRC of the session. The (SSRC, window) pair is first recorded in the video
 * settings through MEDIA_SetVideoCaps in the given slot (0 to 6; a larger slot or SSRC 0 records nothing). The
 * service's result unchanged; 3 for a null window. */
MEDIA_API int32_t MEDIA_AddSvcRender(uint32_t ulSsd, uint32_t uiIndex, tagMEDIA_S_SVC_WIN_INFO* pstWinInfo);
/* Moves a render window, as MEDIA_AddSvcRender. */
MEDIA_API int32_t MEDIA_UpdateSvcRender(uint32_t ulSsd, uint32_t uiIndex, tagMEDIA_S_SVC_WIN_INFO* pstWinInfo);
/* Detaches a render window: the slot records the SSRC with window 0. As MEDIA_AddSvcRender. */
MEDIA_API int32_t MEDIA_RemoveSvcRender(uint32_t ulSsd, uint32_t uiIndex, tagMEDIA_S_SVC_WIN_INFO* pstWinInfo);
/* Sets all render windows of the session: the service's result unchanged. */
MEDIA_API int32_t MEDIA_SetAllSvcRenders(uint32_t ulSsd, tagMEDIA_S_SVC_WIN_INFO* pstWinInfo, uint32_t uiCount);
/* The session's SSRC range. 0; 1 refused; 2 not initialised; 3 null record. */
MEDIA_API int32_t MEDIA_SetSvcSsrcRange(uint32_t ulSsd, tagMEDIA_S_SVC_SSRC_INFO* pstSsrcInfo);
/* The upstream layer table. 0; 1 for a null table, a count above 16 or the service's refusal (nothing is called
 * for the first two). No initialised test. */
MEDIA_API int32_t MEDIA_UpdateSvcResolutionTable(uint32_t ulSsd,
                                                 tagMEDIA_S_SVC_RESOLUTION_TABLE* pstSvcResolutionTable);
/* The layers' bit rates (pairs beyond the table's 24 are not read). 0; 1 refused; 3 null table. */
MEDIA_API int32_t MEDIA_UpdateSvcBitRate(uint32_t ulSsd, tagMEDIA_S_SVC_TMMBR_TABLE* pstTmmbrTable, uint32_t uiValue);
/* Sends the downstream TMMBR table. 0; 1 refused; 3 null table. */
MEDIA_API int32_t MEDIA_SvcDownStreamTmmbrSendReq(uint32_t ulSsd, tagMEDIA_S_SVC_TMMBR_TABLE* pstTmmbrTable);

/* ---- Recording, conference mode, logs and diagnostics ---- */

/* A recording: session id, record type, capture index, file size value (0 keeps the default 100), sample frequency,
 * a value for the audio file recorder, file name and codec name (empty keeps the default). MEDIA_StopRecord reads
 * the first three fields. */
typedef struct tagMEDIA_RECORD_PARAMS {
    uint32_t ulSsd;
    uint8_t ucRecordType;
    uint8_t ucCaptureIndex;
    uint16_t usFileSize;
    uint32_t uiSampleFreq;
    uint32_t uiRecorderValue;
    char acFileName[256];
    char acCodecName[32];
} tagMEDIA_RECORD_PARAMS;

/* Debug commands of MEDIA_ExecDebugCommand. */
typedef enum KELTO_DEBUG_COMMAND {
    KELTO_DEBUG_DUMP_CONFIG = 0x30000,
    KELTO_DEBUG_DUMP_CHANNEL = 0x30001
} KELTO_DEBUG_COMMAND;

/* Grell tunnel actions of a data conference, handed through. */
typedef uint32_t _MEDIA_DATACONF_ACTION_E;

/* Starts a recording. 0; 1 the service refused; 2 not initialised; 3 null record. */
MEDIA_API int32_t MEDIA_StartRecord(tagMEDIA_RECORD_PARAMS* pstRecord);
/* Stops a recording. As MEDIA_StartRecord. */
MEDIA_API int32_t MEDIA_StopRecord(tagMEDIA_RECORD_PARAMS* pstRecord);
/* Takes a snapshot of the session into the file; it completes through the take-picture callback. 0, 1, 2. */
MEDIA_API int32_t MEDIA_TakePicture(uint32_t ulSsd, uint32_t uiValue1, uint32_t uiValue2, uint32_t uiValue3,
                                    const char* pszFilePath);
/* Tells the video engine a conference of the type starts: the engine's result unchanged (1 without a video
 * adapter, 2 not initialised). */
MEDIA_API int32_t MEDIA_StartQXConf(uint32_t enConfType);
/* Tells the video engine the conference ended: as MEDIA_StartQXConf. */
MEDIA_API int32_t MEDIA_EndQXConf(void);
/* The log level and maximum size (KB) of the service and both engines (missing engines are skipped). 0 or 2. */
MEDIA_API int32_t MEDIA_UpdateLogParams(int32_t iLogLevel, int32_t iMaxSizeKB);
/* The engines' own log values: the first two for audio, the last two for video. 0 or 2. */
MEDIA_API int32_t MEDIA_UpdateVIMOLogParams(int32_t iAudioLevel, int32_t iAudioSize, int32_t iVideoLevel,
                                            int32_t iVideoSize);
/* Flushes the logs of the service and both engines (nothing before MEDIA_Init). */
MEDIA_API void MEDIA_FlushLog(void);
/* The call-history collection period of both engines; an audio failure stops before the video engine. 0; 1; 2 (no
 * line) not initialised. */
MEDIA_API int32_t MEDIA_SetCHRCollectDur(uint32_t uiDuration);
/* Runs a debug command; the text goes into pCmdBuff and its length into *puiBufLen (in: the buffer's size). Command
 * 0x30000 dumps the configuration; 0x30001 a session's channels (its index in the first argument string, 1 without
 * one; "No media chan exist !" for an empty index). The text is cut to fit, always NUL-terminated. A null buffer
 * gives 0 and does nothing; an unknown command, a null or zero size, or an empty text give -1. No lock. */
MEDIA_API int32_t MEDIA_ExecDebugCommand(KELTO_DEBUG_COMMAND enCmd, int32_t iArgc, char** ppcArgv, char* pCmdBuff,
                                         uint32_t* puiBufLen);
/* The Grell tunnel action of the session's data conference. 0 or 1; no initialised test. */
MEDIA_API int32_t MEDIA_SetGrellTunnelForDataconf(uint32_t ulSsd, _MEDIA_DATACONF_ACTION_E enAction);
/* Kept for compatibility: always 0. */
MEDIA_API int32_t MEDIA_GetAudioHandle(void);
/* Kept for compatibility: always 0. */
MEDIA_API int32_t MEDIA_GetVideoHandle(void);
/* Kept for compatibility: always 0. */
MEDIA_API int32_t MEDIA_GetSecondVideoHandle(void);

#ifdef __cplusplus
static_assert(sizeof(tagMEDIA_VIDEO_OSD) == 60, "on-screen-display block");
static_assert(offsetof(tagMEDIA_VIDEO_OSD, acOsdString) == 24, "text after six words");
static_assert(sizeof(_MEDIA_NET_ADDR_S) == 52, "network address");
static_assert(sizeof(tagMEDIA_AUDIO_CHAN_PARAMS) == 996, "audio part");
static_assert(sizeof(tagMEDIA_VIDEO_CHAN_PARAMS) == 996, "video part");
static_assert(offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, ulAuxEncFormatCap) == 56, "format capability after the NACK switch");
static_assert(sizeof(tagMEDIA_CHAN_PARAMS) == 1032, "channel record");
static_assert(sizeof(_MEDIA_CRYPTO_PARAMS) == 160, "crypto record");
static_assert(sizeof(tagMEDIA_CHAN_INFO) == 6 * 1032, "channel information");
static_assert(sizeof(tagMEDIA_REALTIME_PART) == 972, "real-time part");
static_assert(sizeof(tagMEDIA_REALTIME_INFO) == 6 * 972, "real-time record");
#endif

#ifdef __cplusplus
}
#endif

#endif
