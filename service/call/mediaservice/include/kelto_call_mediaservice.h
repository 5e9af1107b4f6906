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

#include <stdint.h>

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
 * 2 files, information level); ulSize is in MB (kept as ulSize x 1,024 KB). */
typedef struct _MediaSetLog {
    uint32_t ulSwitch;
    int8_t cMode;
    MEDIA_LOG_PRINT_FUNC pfnLog;
    char acPath[256];
    int8_t cLevel;
    uint32_t ulSize;
    uint32_t ulFileCount;
} _MediaSetLog;

/* The record of MEDIA_SetSupportLog: the engines' log folder and their levels and sizes (read at MEDIA_Init). */
typedef struct _MediaSupportLog {
    char acPath[256];
    int32_t iAudioLogLevel;
    int32_t iAudioLogSize;
    int8_t cAudioTrace;
    int32_t iVideoLogLevel;
    int32_t iVideoLogSize;
} _MediaSupportLog;

/* Records the video engine hands to the coder-action and decode-success callbacks. */
typedef struct _tagMediaCoderInfo {
    uint32_t aulWord[5];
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

/* The service object (never null while the library is loaded); for hosts that reach it directly. */
MEDIA_API void* GetMediaService(void);

#ifdef __cplusplus
}
#endif

#endif
