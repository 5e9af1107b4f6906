/*
 * The video engine libVIMO_Video as the call-video library drives it: results, handles, callback shapes, the
 * engine-wide family (start, stop, logs, message callbacks, cameras, codecs, network test mode, bandwidth
 * estimation), the hook registry and the records passed byte by byte. Shared by the engine and its callers.
 *
 * Results are int32_t: 0 success, one of VIMO_V_ERR_* otherwise. Object handles are uintptr_t from a table of
 * the engine's own (0 is "none"); a handle the engine did not hand out, or one already deleted, gets
 * VIMO_V_ERR_HANDLE, never a crash. User values handed to callbacks are 64 bits wide and passed back unchanged.
 */
#ifndef VIMO_VIDEO_H
#define VIMO_VIDEO_H

#include <stddef.h>
#include <stdint.h>

#define VIMO_V_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results ---- */
#define VIMO_V_OK 0
#define VIMO_V_ERR_PARAM 1       /* null or out-of-range argument */
#define VIMO_V_ERR_STATE 2       /* engine not started, or started twice */
#define VIMO_V_ERR_HANDLE 3      /* handle not handed out by this engine, or deleted */
#define VIMO_V_ERR_NOT_FOUND 4   /* no camera, codec or capability of that index or id */
#define VIMO_V_ERR_UNSUPPORTED 5 /* this build cannot do it */
#define VIMO_V_ERR_NO_MEMORY 6

typedef uintptr_t VIMO_V_HANDLE;

/* ---- Records ---- */

/* Engine log settings (256 bytes), zeroed by the caller before it fills them. */
typedef struct tagMMVENGINELOGPARAMS {
    uint32_t uiLogLevel;
    uint32_t uiLogSize;     /* megabytes << 20, bit 0 set */
    char acLogPath[236];    /* NUL-terminated, ending in '/', or empty */
    uint32_t uiReserved1;
    uint32_t uiReserved2;
    uint32_t uiLastWord;    /* 95 */
} tagMMVENGINELOGPARAMS;

/* One codec the engine offers (24 bytes). */
typedef struct tagMMVENGINECODEC {
    uint32_t uiCodecType;   /* VIMO_V_CODEC_* */
    uint32_t uiMaxWidth;
    uint32_t uiMaxHeight;
    uint32_t uiMaxFrameRate;
    uint32_t uiHdEncoderCount;
    uint32_t uiScaleLayers; /* hierarchical layers */
} tagMMVENGINECODEC;

#define VIMO_V_CODEC_H264_SOFT 1     /* software H.264 encoder and decoder */
#define VIMO_V_CODEC_H264_HD_ENC 1001
#define VIMO_V_CODEC_H264_HD_DEC 2001
#define VIMO_V_CODEC_H264_HD_DEC2 2002

/* One camera (1280 bytes); both texts NUL-terminated. */
typedef struct tagMMVENGINECAMERA {
    char acName[256];
    char acUniqueName[1024]; /* bus information: stable while the camera stays plugged in */
} tagMMVENGINECAMERA;

/* One capture capability of a camera (16 bytes). */
typedef struct VIMO_V_CAMERA_CAPABILITY {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiFrameRate;
    uint32_t uiType;        /* VIMO_V_PIXEL_* */
} VIMO_V_CAMERA_CAPABILITY;

#define VIMO_V_PIXEL_OTHER 0
#define VIMO_V_PIXEL_YUYV 1
#define VIMO_V_PIXEL_MJPEG 2
#define VIMO_V_PIXEL_NV12 3
#define VIMO_V_PIXEL_I420 4

/* Bandwidth estimation settings (20 bytes). */
typedef struct VIMO_V_BWE_PARAM {
    uint32_t uiTunnelMode;
    uint32_t uiStartBitRate;
    uint32_t uiMinBitRate;
    uint32_t uiMaxBitRate;
    uint32_t uiReserved;
} VIMO_V_BWE_PARAM;

/* One picture handed to a hook. */
typedef struct VIMO_V_FRAME {
    uint32_t uiFormat;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint8_t* pData;
    uint32_t uiLength;
} VIMO_V_FRAME;

/* Frame formats of VIMO_V_FRAME.uiFormat. */
#define VIMO_V_FORMAT_I420 100    /* planar 4:2:0: luma, then U and V at ((w+1)/2) x ((h+1)/2) */
#define VIMO_V_FORMAT_RGB24 201   /* three bytes per pixel (B, G, R), bottom row first, no row padding */
#define VIMO_V_FORMAT_PICTURE 300 /* a whole picture file (BMP) */

/* Hook points of VIMO_V_DFX_SetHookCallback. */
#define VIMO_V_HOOK_CAPTURE_FRAME 1  /* capture: every frame it delivers, I420 */
#define VIMO_V_HOOK_ENCODER_OUTPUT 3 /* encoder: every access unit, Annex-B */
#define VIMO_V_HOOK_DECODER_FRAME 7  /* decoder: every decoded picture */

/* Capture settings (20 bytes). */
typedef struct VIMO_V_CAPTURE_PARAMS {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiFrameRate;
    uint32_t uiRotation; /* degrees: 0, 90, 180 or 270 */
    uint32_t uiSource;   /* 0 */
} VIMO_V_CAPTURE_PARAMS;

/* Call-record settings of a capture (16 bytes): word 0 the record kind; the others are kept. */
typedef struct VIMO_V_CAPTURE_CHR_PARAMS {
    uint32_t auiWord[4];
} VIMO_V_CAPTURE_CHR_PARAMS;

/* Call-record figures of a capture (40 bytes). */
typedef struct VIMO_V_CAPTURE_CHR_STATISTICS {
    uint32_t uiWidth;          /* size of the last frame delivered */
    uint32_t uiHeight;
    uint32_t uiFrameRate;      /* frames delivered in the last whole second */
    uint32_t uiFramesIn;       /* frames taken (input or camera) since the start */
    uint32_t uiFramesDropped;  /* frames replaced in the slot before they were delivered */
    uint32_t uiFramesOut;      /* frames delivered */
    uint32_t uiInputRefused;   /* input frames refused (bad size, length or format) */
    uint32_t uiReserved[3];
} VIMO_V_CAPTURE_CHR_STATISTICS;

/* Encoder kinds (VIMO_V_ENCODER_PARAMS.uiCodecType). */
#define VIMO_V_ENCODER_H264 1000
#define VIMO_V_ENCODER_H264_HD 1001
#define VIMO_V_ENCODER_H263 1010
#define VIMO_V_ENCODER_H265 0

/* Encoder settings (204 bytes). Bit rates in kbit/s. */
typedef struct VIMO_V_ENCODER_RANGE {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiMinFrameRate;
    uint32_t uiMaxFrameRate;
} VIMO_V_ENCODER_RANGE;

typedef struct VIMO_V_ENCODER_PARAMS {
    uint32_t uiVersion;            /* 2 */
    uint32_t uiReserved;
    uint32_t uiInputKind;          /* 0 camera or picture, 1 application frames */
    uint32_t uiCodecType;          /* VIMO_V_ENCODER_* */
    uint32_t uiPayloadType;        /* RTP payload type */
    uint32_t uiEncMode;
    uint32_t uiEffectPriority;
    uint32_t uiRangeCount;         /* 0..4 entries of astRange in use (kept) */
    VIMO_V_ENCODER_RANGE astRange[8];
    int32_t iKeyFrameInterval;     /* frames between key frames; -1 or 0: only the first */
    uint32_t uiWidth;              /* 0 with 0 height: the size of the first input frame */
    uint32_t uiHeight;
    float fFrameRate;
    uint32_t uiInputKind2;
    uint32_t uiBitRate;
    uint32_t uiMaxBitRate;
    uint32_t uiBaseBitRate;
    uint32_t uiMaxPacketLength;    /* bytes; 0: 1200 */
    uint32_t bHarqHeaderExt;
    uint32_t uiAntiLossMode;       /* kept */
} VIMO_V_ENCODER_PARAMS;

/* H.264 settings (44 bytes). */
typedef struct VIMO_V_ENCODER_H264_PARAMS {
    uint32_t uiPacketMode;   /* 0 single NAL units within the packet length, 1 fragmented units */
    uint32_t uiReserved1;
    uint32_t uiProfile;      /* 66 baseline, 77 main (100 high is taken as main) */
    uint32_t uiCabac;        /* non-zero: CABAC (main profile only) */
    uint32_t uiSliceSize;    /* bytes per slice, 0: no limit */
    uint32_t uiContentKind;  /* 2 camera, 3 other, 4 screen (projection); kept */
    uint32_t uiReserved2;
    uint32_t bEmptyFrame;    /* kept */
    uint32_t uiAlwaysOne;
    uint32_t auiReserved[2];
} VIMO_V_ENCODER_H264_PARAMS;

/* Send settings (144 bytes): local and remote port words and addresses. The engine sends through the packet
 * callback only, so they are kept. */
typedef struct VIMO_V_ENCODER_SEND_PARAMS {
    uint32_t uiLocalPort;
    char acLocalAddr[64];
    uint32_t uiRemotePort;
    char acRemoteAddr[64];
    uint32_t uiReserved;
    uint32_t uiMask;
} VIMO_V_ENCODER_SEND_PARAMS;

/* Recorder settings: a mode word (kept), the file (UTF-8, zero-terminated), the largest file size in bytes and the
 * encoder or decoder whose H.264 stream is recorded. */
typedef struct VIMO_V_RECORDER_PARAMS {
    uint32_t uiMode;
    char acFilePath[256];
    uint32_t uiMaxFileSize;
    VIMO_V_HANDLE hChannel;
} VIMO_V_RECORDER_PARAMS;

/* Quality modes (30 bytes): count of pairs in use (0..7), then pairs of (minimum, maximum) bit rate in kbit/s.
 * Kept only. */
typedef struct VIMO_V_ENCODER_QUALITY_PARAMS {
    uint16_t usCount;
    uint16_t ausRate[7][2];
} VIMO_V_ENCODER_QUALITY_PARAMS;

/* Adaptive-rate settings (36 bytes), passed with an enable word. Kept only. */
typedef struct VIMO_V_ENCODER_ARS_PARAMS {
    uint32_t bCtrlResolution;
    uint32_t bMotionDetect;
    uint32_t bCtrlFrameRate;
    uint32_t bCtrlFec;
    uint32_t bDataShaping;
    uint32_t uiMaxBitRate;
    uint32_t uiMinBitRate;
    uint32_t uiMaxFrameRate;
    uint32_t uiMinFrameRate;
} VIMO_V_ENCODER_ARS_PARAMS;

/* RTCP settings (12 bytes). */
typedef struct VIMO_V_ENCODER_RTCP_PARAMS {
    uint32_t uiVersion;     /* 1 */
    uint32_t bEnableTmmbr;  /* kept */
    uint32_t uiReserved;
} VIMO_V_ENCODER_RTCP_PARAMS;

/* Forward error correction settings (8 bytes). Kept only. */
typedef struct VIMO_V_ENCODER_FEC_PARAMS {
    float fLossRate;
    uint32_t bFrameRateAbove5;
} VIMO_V_ENCODER_FEC_PARAMS;

/* Private FEC payload types (8 bytes). Kept only. */
typedef struct VIMO_V_ENCODER_PRIVATE_FEC_PARAMS {
    uint32_t uiPayloadType1;
    uint32_t uiPayloadType2;
} VIMO_V_ENCODER_PRIVATE_FEC_PARAMS;

/* Network type (8 bytes). Kept only. */
typedef struct VIMO_V_ENCODER_NETTYPE_PARAMS {
    uint32_t uiUpType;
    uint32_t uiDownType;
} VIMO_V_ENCODER_NETTYPE_PARAMS;

/* Call-record settings of an encoder (12 bytes). Kept only. */
typedef struct VIMO_V_ENCODER_CHR_PARAMS {
    uint32_t auiWord[3];
} VIMO_V_ENCODER_CHR_PARAMS;

/* Pre-processing (12 bytes): word 2 the resize mode (kept). */
typedef struct VIMO_V_ENCODER_PREPROCESS_PARAMS {
    uint32_t uiReserved1;
    uint32_t uiReserved2;
    uint32_t uiResizeMode;
} VIMO_V_ENCODER_PREPROCESS_PARAMS;

/* Extended attributes of VIMO_V_Encoder_SetHighExtAttribute and the size of the value each reads. All kept. */
#define VIMO_V_ENCODER_WIRELESS_SKIP 100      /* uint8_t flag */
#define VIMO_V_ENCODER_RTPHEADEXT_HARQ_ID 101 /* uint8_t id 1..14 */
#define VIMO_V_ENCODER_OVERADJ_RATE 102       /* float */
#define VIMO_V_ENCODER_GRELL_MODE 103         /* two uint32_t: local, remote */
#define VIMO_V_ENCODER_16BIT_CROP 105         /* uint32_t */
/* These two act at once rather than being kept: */
#define VIMO_V_ENCODER_NEXT_SEQUENCE 104      /* uint16_t: RTP sequence number of the encoder's next packet */
#define VIMO_V_ENCODER_STOP_SEND_RTCP 106     /* uint32_t: non-zero drops every RTCP packet of the encoder */
/* Read only (the setter refuses it), a uint64_t: when the picture of the unit the encoder-output hook has in hand was
 * captured (steady clock, ms; 0 before the first). */
#define VIMO_V_ENCODER_HOOK_CAPTURED_MS 107

/* Create modes (third argument of VIMO_V_Encoder_Create and VIMO_V_Decoder_Create). */
#define VIMO_V_MODE_MEDIA 0     /* an encoder of frames, a decoder of RTP pictures */
#define VIMO_V_MODE_RTCP_ONLY 2 /* an object that only carries the RTCP of a stream coded elsewhere */

/* The SSRCs of an encoder (12 bytes): the own SSRC its RTP and RTCP carry, and the far-end stream it reports on. */
typedef struct VIMO_V_LOCAL_SSRC {
    uint8_t ucFlag;         /* 0 */
    uint8_t aucPad[3];
    uint32_t uiRemoteSsrc;  /* kept */
    uint32_t uiLocalSsrc;   /* the encoder's own SSRC from now on; 0 keeps the one it has */
} VIMO_V_LOCAL_SSRC;

/* Encoder figures. */
typedef struct VIMO_V_ENCODER_STATISTICS {
    uint32_t uiFramesIn;       /* frames taken from captures */
    uint32_t uiFramesEncoded;  /* access units handed out */
    uint32_t uiFramesDropped;  /* replaced in the slot, skipped by rate control or refused */
    uint32_t uiKeyFrames;
    uint64_t ullBytesOut;
    uint32_t uiWidth;          /* encoded size */
    uint32_t uiHeight;
    uint32_t uiBitRate;        /* target in kbit/s now */
    uint32_t uiFrameRate;      /* access units in the last whole second */
} VIMO_V_ENCODER_STATISTICS;

/* Call-record figures of an encoder (208 bytes): the items a call record lists, at fixed places. */
typedef struct VIMO_V_ENCODER_CHR_STATISTICS {
    uint32_t uiFramesIn;        /* byte 0: frames taken from captures */
    uint32_t uiFramesEncoded;   /* byte 4 */
    uint32_t uiFramesDropped;   /* byte 8 */
    uint32_t uiKeyFrames;       /* byte 12 */
    uint32_t uiWidth;           /* byte 16: encoded size */
    uint32_t uiHeight;          /* byte 20 */
    uint32_t uiFrameRate;       /* byte 24: access units in the last whole second */
    uint32_t uiBitRate;         /* byte 28: target in kbit/s now */
    uint32_t auiReserved1[24];  /* 0 */
    uint64_t ullBytesSent;      /* byte 128: RTP payload bytes handed to the packet callback */
    uint64_t ullPacketsSent;    /* byte 136: RTP packets handed to the packet callback */
    uint64_t aullReserved2[8];  /* 0 (this engine sends no FEC or retransmissions) */
} VIMO_V_ENCODER_CHR_STATISTICS;

/* ---- Messages ---- */
typedef enum VIMO_V_MSG_TYPE {
    VIMO_V_MSG_CAMERA_CHANGED = 100,          /* data: tagMMVENGINECAMERA of the camera plugged or unplugged */
    VIMO_V_MSG_DECODE_SIZE_CHANGED = 400,     /* data: u32, width low 16 bits, height high 16 bits */
    VIMO_V_MSG_IDR_REQUEST = 401,
    VIMO_V_MSG_IDR_RECIEVE = 404,
    VIMO_V_MSG_RECV_TMMBR = 408,              /* data: u32 bit rate */
    VIMO_V_MSG_SENDER_TMMBR = 409,            /* data: u32 rate */
    /* data: int32_t, the VIMO_V_ERR_* why a started encoder's coder cannot be set up for its frames (their size or
     * its settings); once for each refusal, on the coder's thread. Its frames are dropped until the settings (or,
     * with no size configured, the frames' size) change. */
    VIMO_V_MSG_ENCODER_ERROR = 410,
    VIMO_V_MSG_RECORDER_OVERFLOW = 600,
    VIMO_V_MSG_RECORDER_ERROR_UNKNOWN = 609,
    VIMO_V_MSG_BITRATE_REPORT = 620           /* data: u32 bit rate */
} VIMO_V_MSG_TYPE;

/* Callback shapes. All run on engine threads. */
typedef void (*VIMO_V_MSG_CALLBACK)(uint64_t ullUser, uint32_t uiType, void* pData);
typedef void (*VIMO_V_HOOK_CALLBACK)(uint64_t ullUser, uint32_t uiPoint, VIMO_V_FRAME* pstFrame);
/* uiKind 0 RTP, non-zero RTCP; the buffer belongs to the engine for the call only. */
typedef void (*VIMO_V_PKT_CALLBACK)(uint64_t ullUser, uint32_t uiKind, uint8_t* pBuffer, uint32_t uiLength,
                                    int32_t iExtra);
/* The bytes the transport under the packet callback still holds unsent. */
typedef uint32_t (*VIMO_V_UNSENT_PKT_CALLBACK)(uint64_t ullUser);

/* ---- Engine ---- */

/* Starts the engine with its log settings (copied). VIMO_V_ERR_PARAM for null, VIMO_V_ERR_STATE when started. */
VIMO_V_API int32_t VIMO_V_Engine_Init(const tagMMVENGINELOGPARAMS* pstParams);
/* Stops the engine: the camera watch ends and every message and hook registration is dropped.
 * VIMO_V_ERR_STATE when not started. */
VIMO_V_API int32_t VIMO_V_Engine_Exit(void);
/* Writes the NUL-terminated version text into buffer (cut to fit). VIMO_V_ERR_PARAM for null or size 0. */
VIMO_V_API int32_t VIMO_V_Engine_GetVersion(char* pcBuffer, uint32_t uiSize);
/* Replaces the log settings of a started engine. VIMO_V_ERR_PARAM for null, VIMO_V_ERR_STATE when stopped. */
VIMO_V_API int32_t VIMO_V_Engine_SetParams(const tagMMVENGINELOGPARAMS* pstParams);
/* Registers callback for messages of type from object (0: engine-wide) with user value; registrations are keyed
 * by (type, object, user value), so one call per key; a null callback removes that key's registration and
 * waits until a call of it in flight on another thread has returned. VIMO_V_ERR_HANDLE for an unknown object,
 * VIMO_V_ERR_NOT_FOUND when removing a key that has no registration. Works whether or not the engine runs. */
VIMO_V_API int32_t VIMO_V_Engine_SetMsgCallback(uint64_t ullUser, uint32_t uiType, VIMO_V_HANDLE hObject,
                                                VIMO_V_MSG_CALLBACK pfnCallback);
/* Number of cameras now present. VIMO_V_ERR_PARAM for a null out. */
VIMO_V_API int32_t VIMO_V_Engine_GetCameraCount(uint32_t* puiCount);
/* Name and unique id of camera index. VIMO_V_ERR_PARAM for null, VIMO_V_ERR_NOT_FOUND past the end. */
VIMO_V_API int32_t VIMO_V_Engine_EnumCamera(uint32_t uiIndex, tagMMVENGINECAMERA* pstCamera);
/* Number of capabilities of the camera with the record's unique id (read up to its 1024th byte). */
VIMO_V_API int32_t VIMO_V_Engine_GetCapabilityCount(const tagMMVENGINECAMERA* pstCamera, uint32_t* puiCount);
/* Capability index of that camera. VIMO_V_ERR_NOT_FOUND for an unknown camera or an index past the end. */
VIMO_V_API int32_t VIMO_V_Engine_EnumCapability(const tagMMVENGINECAMERA* pstCamera, uint32_t uiIndex,
                                                VIMO_V_CAMERA_CAPABILITY* pstCapability);
/* Number of codecs (one: software H.264). VIMO_V_ERR_PARAM for a null out. */
VIMO_V_API int32_t VIMO_V_Engine_GetCodecCount(uint32_t* puiCount);
/* Codec index. VIMO_V_ERR_PARAM for null, VIMO_V_ERR_NOT_FOUND past the end. */
VIMO_V_API int32_t VIMO_V_Engine_EnumCodec(uint32_t uiIndex, tagMMVENGINECODEC* pstCodec);
/* Network test mode (kept for the engine's sessions). Always 0. */
VIMO_V_API int32_t VIMO_V_Engine_SetNetATEMode(uint32_t uiMode);
/* Bandwidth estimation settings (copied). VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Engine_SetBWEParam(const VIMO_V_BWE_PARAM* pstParam);

/* ---- Capture ----
 * A capture delivers frames on its own thread, as I420, to hook point 1 and to the encoders connected to it.
 * Without a camera it takes frames through VIMO_V_Capture_InputData into a one-frame slot (the latest frame wins);
 * with a camera it streams from it at the set size and rate. */

/* Creates a capture on camera pstCamera (found by its unique id), or without a camera for null; uiReserved is 0.
 * VIMO_V_ERR_PARAM for a null out, VIMO_V_ERR_STATE when the engine is not started, VIMO_V_ERR_NOT_FOUND for a
 * camera not present. */
VIMO_V_API int32_t VIMO_V_Capture_Create(VIMO_V_HANDLE* phCapture, const tagMMVENGINECAMERA* pstCamera,
                                         uint32_t uiReserved);
/* Stops (when started) and frees the capture; its hooks are removed, waiting for a call in flight on another
 * thread. VIMO_V_ERR_HANDLE for an unknown handle. */
VIMO_V_API int32_t VIMO_V_Capture_Delete(VIMO_V_HANDLE hCapture);
/* The settings in force (a new capture: 640x480 at 30, camera captures their camera's first capability). */
VIMO_V_API int32_t VIMO_V_Capture_GetParams(VIMO_V_HANDLE hCapture, VIMO_V_CAPTURE_PARAMS* pstParams);
/* New settings: width and height 1..4096, frame rate 1..120, rotation 0/90/180/270; a running camera restarts its
 * stream with them. VIMO_V_ERR_PARAM for null or values outside those ranges. */
VIMO_V_API int32_t VIMO_V_Capture_SetParams(VIMO_V_HANDLE hCapture, const VIMO_V_CAPTURE_PARAMS* pstParams);
/* Keeps the call-record settings. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Capture_SetChrParams(VIMO_V_HANDLE hCapture, const VIMO_V_CAPTURE_CHR_PARAMS* pstParams);
/* The call-record figures. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Capture_GetChrStatistics(VIMO_V_HANDLE hCapture, VIMO_V_CAPTURE_CHR_STATISTICS* pstStats);
/* Starts delivering (a camera opens its device). VIMO_V_ERR_STATE when started already; a camera that cannot be
 * opened or streamed gives VIMO_V_ERR_UNSUPPORTED. */
VIMO_V_API int32_t VIMO_V_Capture_Start(VIMO_V_HANDLE hCapture);
/* Stops delivering, waiting for the frame being delivered. VIMO_V_ERR_STATE when not started. */
VIMO_V_API int32_t VIMO_V_Capture_Stop(VIMO_V_HANDLE hCapture);
/* Copies one frame into the capture's slot and returns at once. Format 100 is read as I420 of uiWidth x uiHeight
 * (uiLength must be at least that layout; no more is read); format 201 (RGB24, bottom row first, uiLength at least
 * width x height x 3) is converted to I420. VIMO_V_ERR_PARAM for null, a size of 0 or above 4096, a short length;
 * VIMO_V_ERR_UNSUPPORTED for other formats, a camera capture, or RGB24 without the colour-space library;
 * VIMO_V_ERR_STATE when the capture is not started (the frame is dropped). */
VIMO_V_API int32_t VIMO_V_Capture_InputData(VIMO_V_HANDLE hCapture, const VIMO_V_FRAME* pstFrame);
/* As VIMO_V_Capture_InputData, for a frame whose picture was taken at ulCapturedMs (steady clock, ms; 0, or a time
 * still to come, is now): the time its unit's record tells (VIMO_V_ENCODER_HOOK_CAPTURED_MS) and the coder paces by.
 * A caller that converts its frame before the hand-over tells when the screen was read, not when it was done. */
VIMO_V_API int32_t VIMO_V_Capture_InputDataAt(VIMO_V_HANDLE hCapture, const VIMO_V_FRAME* pstFrame,
                                              uint64_t ulCapturedMs);
/* About how long, in ms, until every encoder the capture feeds takes a new frame: 0 when none is busy, at least 1
 * while a frame waits in a slot (an input now would replace it). A caller that takes frames itself (a screen) waits
 * so long, less its own time per frame, instead of taking frames no encoder codes. VIMO_V_ERR_HANDLE for an unknown
 * capture, VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Capture_GetEncoderWaitMs(VIMO_V_HANDLE hCapture, uint32_t* puiMs);
/* Frames of the capture reach encoder hEncoder from now on. VIMO_V_ERR_HANDLE for an unknown capture or encoder;
 * connecting twice is 0. */
VIMO_V_API int32_t VIMO_V_Capture_Connect(VIMO_V_HANDLE hCapture, VIMO_V_HANDLE hEncoder);
/* Frames no longer reach hEncoder. VIMO_V_ERR_NOT_FOUND when it was not connected. */
VIMO_V_API int32_t VIMO_V_Capture_Disconnect(VIMO_V_HANDLE hCapture, VIMO_V_HANDLE hEncoder);
/* Writes the last delivered frame as a 24-bit BMP file image (converted by the colour-space library, code 8) into
 * pstSnapshot->pData (uiFormat must be 300, uiLength the buffer's size on the way in) and sets width, height and
 * the file's length. A started capture that has not delivered since its start is waited for up to 3 s.
 * VIMO_V_ERR_PARAM for null, another format or a buffer too small for the whole file; VIMO_V_ERR_STATE when no
 * frame came; VIMO_V_ERR_UNSUPPORTED without the colour-space library. */
VIMO_V_API int32_t VIMO_V_Capture_GetSnapshot(VIMO_V_HANDLE hCapture, VIMO_V_FRAME* pstSnapshot);

/* ---- Encoder ----
 * A software H.264 encoder on its own thread, fed by connected captures through a one-frame slot (the latest
 * wins), so a slow hook never blocks a capture. Each access unit goes to hook point 3 in Annex-B form
 * (uiFormat 1000, the encoded width and height, the bytes and their length). */

/* Creates an encoder; uiKind is kept (the call-video library passes 1); uiReserved is the create mode: an encoder
 * of VIMO_V_MODE_RTCP_ONLY codes no frames (captures connected to it feed nothing, a start starts no coder) and only
 * carries the RTCP of the decoder linked to it. VIMO_V_ERR_PARAM for
 * a null out, VIMO_V_ERR_STATE when the engine is not started. */
VIMO_V_API int32_t VIMO_V_Encoder_Create(VIMO_V_HANDLE* phEncoder, uint32_t uiKind, uint32_t uiReserved);
/* Stops (when started), detaches it from every capture and frees it; waits for a hook call in flight. */
VIMO_V_API int32_t VIMO_V_Encoder_Delete(VIMO_V_HANDLE hEncoder);
/* New settings; a running encoder takes size, rate, bit rates and key interval at its next frame.
 * VIMO_V_ERR_PARAM for null, a size above 1920 x 1088 or odd, one side 0 without the other, a frame rate above 120;
 * VIMO_V_ERR_UNSUPPORTED for a codec other than VIMO_V_ENCODER_H264 (no H.263, H.265 or hardware encoder). */
VIMO_V_API int32_t VIMO_V_Encoder_SetParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_PARAMS* pstParams);
/* The settings in force. */
VIMO_V_API int32_t VIMO_V_Encoder_GetParams(VIMO_V_HANDLE hEncoder, VIMO_V_ENCODER_PARAMS* pstParams);
/* H.264 settings, taken at the next (re)start of the coder. VIMO_V_ERR_PARAM for null or a profile other than
 * 66, 77 or 100. */
VIMO_V_API int32_t VIMO_V_Encoder_SetH264Params(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_H264_PARAMS* pstParams);
/* Keeps the send settings (copied). VIMO_V_ERR_HANDLE for an unknown encoder, VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_SetSendParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_SEND_PARAMS* pstParams);
/* Starts taking frames. With a size configured the coder is set up first: its refusal is returned
 * (VIMO_V_ERR_PARAM, VIMO_V_ERR_UNSUPPORTED) and the encoder stays stopped; without one it is set up for the first
 * frame, and a refusal then comes as message VIMO_V_MSG_ENCODER_ERROR. VIMO_V_ERR_STATE when started. */
VIMO_V_API int32_t VIMO_V_Encoder_Start(VIMO_V_HANDLE hEncoder);
/* Stops, waiting for the frame being encoded. VIMO_V_ERR_STATE when not started. */
VIMO_V_API int32_t VIMO_V_Encoder_Stop(VIMO_V_HANDLE hEncoder);
/* The next frame is an IDR picture with SPS and PPS ahead of it. */
VIMO_V_API int32_t VIMO_V_Encoder_ForceKeyFrame(VIMO_V_HANDLE hEncoder);
/* The peer's TMMBR limit in kbit/s: the target bit rate becomes at most this, from the next frame. 0 lifts it. */
VIMO_V_API int32_t VIMO_V_Encoder_SetAssignedTMMBR(VIMO_V_HANDLE hEncoder, uint32_t uiBitRate);
/* Bounds of the send bit rate in kbit/s (0: no bound), from the next frame. VIMO_V_ERR_PARAM when min > max. */
VIMO_V_API int32_t VIMO_V_Encoder_SetSendBitrateRange(VIMO_V_HANDLE hEncoder, uint32_t uiMinBitRate,
                                                      uint32_t uiMaxBitRate);
/* The encoder's figures. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_GetStatistics(VIMO_V_HANDLE hEncoder, VIMO_V_ENCODER_STATISTICS* pstStats);
/* The encoder's call-record figures (all other words 0). VIMO_V_ERR_HANDLE for an unknown encoder,
 * VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_GetChrStatistics(VIMO_V_HANDLE hEncoder, VIMO_V_ENCODER_CHR_STATISTICS* pstStats);

/* Quality modes (mode 1: by bit rate); kept. VIMO_V_ERR_PARAM for null or a count above 7. */
VIMO_V_API int32_t VIMO_V_Encoder_SetQulityModeParams(VIMO_V_HANDLE hEncoder, uint32_t uiMode,
                                                      const VIMO_V_ENCODER_QUALITY_PARAMS* pstParams);
/* Sets extended attribute uiAttribute (VIMO_V_ENCODER_WIRELESS_SKIP ...) from the value at pValue, read at the
 * attribute's size; kept. VIMO_V_ERR_PARAM for null or an unknown attribute. */
VIMO_V_API int32_t VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_HANDLE hEncoder, uint32_t uiAttribute,
                                                      const void* pValue);
/* Reads back an extended attribute into pValue (the attribute's size). VIMO_V_ERR_PARAM as for the setter. */
VIMO_V_API int32_t VIMO_V_Encoder_GetHighExtAttribute(VIMO_V_HANDLE hEncoder, uint32_t uiAttribute, void* pValue);
/* Connect mode (1: the peer is a conference unit); kept. */
VIMO_V_API int32_t VIMO_V_Encoder_SetConnectMode(VIMO_V_HANDLE hEncoder, uint32_t uiMode);
/* Call-record settings; kept. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_SetChrParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_CHR_PARAMS* pstParams);
/* The FEC settings in force (a new encoder: all zero). VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_GetFecParams(VIMO_V_HANDLE hEncoder, VIMO_V_ENCODER_FEC_PARAMS* pstParams);
/* FEC settings; kept. The loss rate is a fraction (0..1) or, as the multi-stream encoders give it, a percentage
 * (up to 100). VIMO_V_ERR_PARAM for null or a loss rate outside 0..100. */
VIMO_V_API int32_t VIMO_V_Encoder_SetFecParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_FEC_PARAMS* pstParams);
/* Private FEC payload types; kept. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_SetPrivateFecParams(VIMO_V_HANDLE hEncoder,
                                                      const VIMO_V_ENCODER_PRIVATE_FEC_PARAMS* pstParams);
/* The adaptive-rate settings in force and their enable word (a new encoder: all zero). VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_GetArsParams(VIMO_V_HANDLE hEncoder, uint32_t* pbEnable,
                                               VIMO_V_ENCODER_ARS_PARAMS* pstParams);
/* Adaptive-rate settings with their enable word; kept. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_SetArsParams(VIMO_V_HANDLE hEncoder, uint32_t bEnable,
                                               const VIMO_V_ENCODER_ARS_PARAMS* pstParams);
/* RTCP settings; kept. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_SetRtcpParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_RTCP_PARAMS* pstParams);
/* Retransmission store time in milliseconds; kept. */
VIMO_V_API int32_t VIMO_V_Encoder_SetArqParams(VIMO_V_HANDLE hEncoder, uint32_t uiStoreTimeMs);
/* Network type; kept. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_SetNetTypeParams(VIMO_V_HANDLE hEncoder,
                                                   const VIMO_V_ENCODER_NETTYPE_PARAMS* pstParams);
/* Pre-processing settings; kept. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_SetPreProcessParams(VIMO_V_HANDLE hEncoder,
                                                      const VIMO_V_ENCODER_PREPROCESS_PARAMS* pstParams);
/* Complexity-control QP switch; kept. */
VIMO_V_API int32_t VIMO_V_Encoder_Enable_ComplexityControlQP(VIMO_V_HANDLE hEncoder, uint32_t bEnable);
/* Shortest time between key frames answering full intra requests, in ms; kept. */
VIMO_V_API int32_t VIMO_V_Encoder_SetFirResponseInterval(VIMO_V_HANDLE hEncoder, uint32_t uiIntervalMs);
/* Packet callback (RTP and RTCP of the encoder) with its user value; null removes it, waiting for a call in
 * flight on another thread. */
VIMO_V_API int32_t VIMO_V_Encoder_SetPktCallBack(VIMO_V_HANDLE hEncoder, uint64_t ullUser,
                                                 VIMO_V_PKT_CALLBACK pfnCallback);
/* Unsent-data callback with its user value; null removes it. Kept: this engine does not pace by it. */
VIMO_V_API int32_t VIMO_V_Encoder_SetUnsentPktCallBack(VIMO_V_HANDLE hEncoder, uint64_t ullUser,
                                                       VIMO_V_UNSENT_PKT_CALLBACK pfnCallback);
/* The encoder's own SSRC (its RTP and RTCP from the next packet on; 0 keeps the one it has) and the far-end SSRC
 * it reports on. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Encoder_SetLocalSSRC(VIMO_V_HANDLE hEncoder, const VIMO_V_LOCAL_SSRC* pstSsrc);
/* Links the encoder to the decoder that receives its RTCP. VIMO_V_ERR_HANDLE for an unknown encoder or decoder. */
VIMO_V_API int32_t VIMO_V_Encoder_Connect(VIMO_V_HANDLE hEncoder, VIMO_V_HANDLE hDecoder);
/* Ends the link of VIMO_V_Encoder_Connect: no decoder sends its feedback through hEncoder any more.
 * VIMO_V_ERR_HANDLE for an unknown encoder. */
VIMO_V_API int32_t VIMO_V_Encoder_Disconnect(VIMO_V_HANDLE hEncoder);

/* ---- Decoder ----
 * A decoder takes the RTP (RFC 6184: single NAL units, STAP-A, FU-A) and RTCP packets of one far-end stream
 * through VIMO_V_Decoder_InputPacket, puts RTP in sequence order within its jitter window, rebuilds access units
 * and decodes them with the H.264 decoder library (libQor264Dec_lib, loaded by name from the engine's folder).
 * Every decoded picture goes to hook point 7 as I420 (format 100). Messages: 400 when the decoded size changes,
 * 401 when a packet is lost or the stream cannot be decoded (a key frame is needed), 404 for the first IDR picture
 * after such a request. A lost packet also sends a PLI (or a FIR with FIR method 2) through the packet callback
 * of the encoder connected to the decoder (VIMO_V_Encoder_Connect). H.263 and H.265 are refused. */

/* Decoder kinds (VIMO_V_DECODER_PARAMS.uiDecoderType). */
#define VIMO_V_DECODER_H264 2000
#define VIMO_V_DECODER_H264_HD 2001
#define VIMO_V_DECODER_H263 2010
#define VIMO_V_DECODER_H265 2030

/* Decoder settings of one payload type (48 bytes); each call with another payload type adds it (at most 18). */
typedef struct VIMO_V_DECODER_PARAMS {
    uint32_t bDataChannel;
    uint32_t uiChannelMode;     /* kept */
    uint32_t uiDecoderType;     /* VIMO_V_DECODER_* */
    uint32_t usCurrentPt;       /* RTP payload type 0..127 */
    uint32_t uiMaxWidth;
    uint32_t uiMaxHeight;
    uint32_t uiTmmbrBitRate;    /* kbit/s; kept */
    uint32_t uiTmmbrMinBitRate;
    uint32_t uiTmmbrMaxBitRate;
    uint32_t auiFlag[2];        /* kept */
    uint32_t eAntiPktLoss;      /* 30: answer NACK; kept otherwise */
} VIMO_V_DECODER_PARAMS;

/* Jitter buffer (16 bytes): words 0 and 3 kept; the depth bounds the reorder window (ms of 90 kHz time). */
typedef struct VIMO_V_DECODER_JB_PARAMS {
    uint32_t uiReserved1;
    uint32_t uiMaxJbDepth;      /* ms */
    uint32_t uiFrameBuildDelay; /* ms; kept */
    uint32_t uiReserved2;
} VIMO_V_DECODER_JB_PARAMS;

/* Grell tunnel settings (8 bytes); kept. */
typedef struct VIMO_V_DECODER_GRELL_PARAMS {
    uint32_t uiFrameBuildDelay;
    uint32_t uiReserved;
} VIMO_V_DECODER_GRELL_PARAMS;

/* Call-record settings of a decoder (12 bytes); kept. */
typedef struct VIMO_V_DECODER_CHR_PARAMS {
    uint32_t auiWord[3];
} VIMO_V_DECODER_CHR_PARAMS;

/* Decoder figures. */
typedef struct VIMO_V_DECODER_STATISTICS {
    uint32_t uiRtpPackets;      /* RTP packets taken */
    uint32_t uiRtcpPackets;
    uint32_t uiLostPackets;     /* sequence numbers never received */
    uint32_t uiDroppedPackets;  /* refused: bad header, payload type, duplicate, too late, broken unit */
    uint32_t uiFramesDecoded;
    uint32_t uiDecodeErrors;    /* access units the decoder refused */
    uint32_t uiKeyRequests;     /* messages 401 */
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint64_t ullBytesIn;        /* RTP payload bytes */
} VIMO_V_DECODER_STATISTICS;

/* What the far end reports about the stream of the encoder connected to the decoder (24 bytes), from the last
 * receiver report block that reached the decoder's RTCP; all 0 before one came. */
typedef struct VIMO_V_DECODER_SEND_STATISTICS {
    float fLossPercent;         /* byte 0: fraction lost of the last report, in percent */
    uint32_t uiCumulativeLost;  /* byte 4 */
    uint32_t uiHighestSequence; /* byte 8 */
    uint32_t uiJitter;          /* byte 12: interarrival jitter in ms */
    uint32_t uiDelay;           /* byte 16: round trip in ms (from our sender report's time; 0 when unknown) */
    uint32_t uiReserved;
} VIMO_V_DECODER_SEND_STATISTICS;

/* The received stream now (52 bytes). */
typedef struct VIMO_V_DECODER_RECV_STATISTICS {
    uint32_t uiWidth;           /* byte 0: decoded size */
    uint32_t uiHeight;          /* byte 4 */
    uint32_t uiReserved1;
    float fFrameRate;           /* byte 12: pictures decoded in the last whole second */
    uint32_t uiReserved2;
    uint32_t uiBitRate;         /* byte 20: RTP payload kbit/s in the last whole second */
    uint32_t uiReserved3;
    float fLossPercent;         /* byte 28: packets lost of those expected since the start, in percent */
    uint32_t auiReserved4[3];
    uint32_t uiDelay;           /* byte 44: 0 (a one-way delay is not measured) */
    uint32_t uiJitter;          /* byte 48: interarrival jitter (RFC 3550) in ms */
} VIMO_V_DECODER_RECV_STATISTICS;

/* Call-record figures of a decoder (248 bytes): the items a call record lists, at fixed places. */
typedef struct VIMO_V_DECODER_CHR_STATISTICS {
    uint32_t uiFrameRate;         /* byte 0: pictures decoded in the last whole second */
    uint32_t uiJitter;            /* byte 4: interarrival jitter in ms */
    uint32_t uiWidth;             /* byte 8 */
    uint32_t uiHeight;            /* byte 12 */
    uint32_t auiReserved1[16];    /* 0 */
    uint64_t ullBytesReceived;    /* byte 80: RTP payload bytes */
    uint64_t ullRtcpPackets;      /* byte 88 */
    uint64_t ullPacketsReceived;  /* byte 96: RTP packets */
    uint64_t ullPacketsDropped;   /* byte 104 */
    uint64_t ullPacketsLost;      /* byte 112 */
    uint64_t ullFramesDecoded;    /* byte 120 */
    uint64_t ullDecodeErrors;     /* byte 128 */
    uint64_t aullReserved2[6];    /* 0 */
    uint64_t ullKeyRequests;      /* byte 184 */
    uint64_t aullReserved3[7];    /* 0 */
} VIMO_V_DECODER_CHR_STATISTICS;

/* Creates a decoder; uiKind is kept (the call-video library passes 1); uiReserved is the create mode: a decoder of
 * VIMO_V_MODE_RTCP_ONLY takes only RTCP (RTP given to it is dropped and counted), needs no H.264 decoder library and
 * hands the far end's feedback to the encoder linked to it. VIMO_V_ERR_PARAM for
 * a null out, VIMO_V_ERR_STATE when the engine is not started. */
VIMO_V_API int32_t VIMO_V_Decoder_Create(VIMO_V_HANDLE* phDecoder, uint32_t uiKind, uint32_t uiReserved);
/* Frees the decoder, waiting for a packet or hook call in flight; links from encoders to it are dropped. */
VIMO_V_API int32_t VIMO_V_Decoder_Delete(VIMO_V_HANDLE hDecoder);
/* Starts taking packets (the next picture must be an IDR one). VIMO_V_ERR_STATE when started; VIMO_V_ERR_UNSUPPORTED
 * when the H.264 decoder library cannot be loaded. */
VIMO_V_API int32_t VIMO_V_Decoder_Start(VIMO_V_HANDLE hDecoder);
/* Stops taking packets, waiting for one in flight; what was buffered is dropped. VIMO_V_ERR_STATE when stopped. */
VIMO_V_API int32_t VIMO_V_Decoder_Stop(VIMO_V_HANDLE hDecoder);
/* Settings of one payload type (added to the decoder's list, at most 18). VIMO_V_ERR_PARAM for null, a payload
 * type above 127 or a full list; VIMO_V_ERR_UNSUPPORTED for H.263 and H.265. */
VIMO_V_API int32_t VIMO_V_Decoder_SetParams(VIMO_V_HANDLE hDecoder, const VIMO_V_DECODER_PARAMS* pstParams);
/* The settings of the last VIMO_V_Decoder_SetParams. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Decoder_GetParams(VIMO_V_HANDLE hDecoder, VIMO_V_DECODER_PARAMS* pstParams);
/* Jitter-buffer settings. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Decoder_SetJBParam(VIMO_V_HANDLE hDecoder, const VIMO_V_DECODER_JB_PARAMS* pstParams);
/* Grell tunnel switch and settings; kept. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Decoder_SetGRELLParam(VIMO_V_HANDLE hDecoder, uint32_t bEnable,
                                                const VIMO_V_DECODER_GRELL_PARAMS* pstParams);
/* Call-record settings; kept. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Decoder_SetChrParams(VIMO_V_HANDLE hDecoder, const VIMO_V_DECODER_CHR_PARAMS* pstParams);
/* Private FEC payload types (first word the second type, as the caller fills it); kept. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Decoder_SetPrivateFecParams(VIMO_V_HANDLE hDecoder,
                                                      const VIMO_V_ENCODER_PRIVATE_FEC_PARAMS* pstParams);
/* Retransmission wait in milliseconds; kept. */
VIMO_V_API int32_t VIMO_V_Decoder_SetArqParams(VIMO_V_HANDLE hDecoder, uint32_t uiLatencyMs);
/* Key-frame request method: 1 PLI, 2 FIR. VIMO_V_ERR_PARAM for other values. */
VIMO_V_API int32_t VIMO_V_Decoder_SetFirParams(VIMO_V_HANDLE hDecoder, uint32_t uiFirMethod);
/* One packet from the network: uiKind 0 RTP, 1 RTCP. Packets are taken only while started (VIMO_V_ERR_STATE);
 * VIMO_V_ERR_PARAM for null or a length of 0 or above 65535. A malformed packet is dropped and counted (0). */
VIMO_V_API int32_t VIMO_V_Decoder_InputPacket(VIMO_V_HANDLE hDecoder, const uint8_t* pPacket, uint32_t uiLength,
                                              uint32_t uiKind);
/* The decoder's figures. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Decoder_GetStatistics(VIMO_V_HANDLE hDecoder, VIMO_V_DECODER_STATISTICS* pstStats);
/* The far end's report on the sent stream; uiReserved is 0. VIMO_V_ERR_HANDLE for an unknown decoder,
 * VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Decoder_GetSendStatistics(VIMO_V_HANDLE hDecoder, uint32_t uiReserved,
                                                    VIMO_V_DECODER_SEND_STATISTICS* pstStats);
/* The received stream's figures; uiReserved is 0. VIMO_V_ERR_HANDLE for an unknown decoder, VIMO_V_ERR_PARAM for
 * null. */
VIMO_V_API int32_t VIMO_V_Decoder_GetRecvStatistics(VIMO_V_HANDLE hDecoder, uint32_t uiReserved,
                                                    VIMO_V_DECODER_RECV_STATISTICS* pstStats);
/* The decoder's call-record figures. VIMO_V_ERR_HANDLE for an unknown decoder, VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Decoder_GetChrStatistics(VIMO_V_HANDLE hDecoder, VIMO_V_DECODER_CHR_STATISTICS* pstStats);
/* The profile number (66, 77, 100 ...) of the last sequence parameter set received, written to puiProfile.
 * VIMO_V_ERR_HANDLE for an unknown decoder, VIMO_V_ERR_PARAM for null, VIMO_V_ERR_STATE before the first one
 * (*puiProfile is left as it was). */
VIMO_V_API int32_t VIMO_V_Decoder_GetVideoProfileInfo(VIMO_V_HANDLE hDecoder, uint32_t* puiProfile);

/* SRTP parameters of one direction (80 bytes), shared with the call-video library's per-SSRC blocks. */
typedef struct _VIMO_V_SRTP_PARAMS {
    uint32_t uiCipherType;   /* 0 none, 1 AES counter mode (128-bit) */
    uint32_t uiCipherKeyLen; /* master key plus master salt, bytes */
    uint32_t uiAuthType;     /* 0 none, 3 HMAC-SHA1 */
    uint32_t uiAuthKeyLen;
    uint32_t uiAuthTagLen;
    uint8_t aucKey[32]; /* master key followed by master salt */
    uint32_t uiReserved; /* 1 */
    uint32_t uiMkiLen;   /* 0: no MKI */
    uint8_t aucMki[16];
    uint32_t window_size; /* replay window; 0 takes the library's default */
} _VIMO_V_SRTP_PARAMS;

/* Switches SRTP protection of the encoder's RTP on (bEnable 1, pstParams required) or off (pstParams ignored):
 * every RTP packet handed to the packet callback is protected from then on. VIMO_V_ERR_HANDLE for an unknown
 * encoder, VIMO_V_ERR_PARAM for null parameters when enabling or a session the SRTP library refuses. */
VIMO_V_API int32_t VIMO_V_Encoder_SetSrtpParams(VIMO_V_HANDLE hEncoder, uint32_t bEnable,
                                                const _VIMO_V_SRTP_PARAMS* pstParams);
/* As VIMO_V_Encoder_SetSrtpParams for the encoder's RTCP (SRTCP). */
VIMO_V_API int32_t VIMO_V_Encoder_SetSrtcpParams(VIMO_V_HANDLE hEncoder, uint32_t bEnable,
                                                 const _VIMO_V_SRTP_PARAMS* pstParams);
/* Switches SRTP removal from the decoder's received RTP on (bEnable 1, pstParams required; libsrtp2, any inbound
 * SSRC) or off: from then on a packet that fails authentication or replay is dropped and counted.
 * VIMO_V_ERR_HANDLE for a handle that names no decoder, VIMO_V_ERR_PARAM for null parameters when enabling or a
 * session the SRTP library refuses. */
VIMO_V_API int32_t VIMO_V_Decoder_SetSrtpParams(VIMO_V_HANDLE hDecoder, uint32_t bEnable,
                                                const _VIMO_V_SRTP_PARAMS* pstParams);
/* As VIMO_V_Decoder_SetSrtpParams for the decoder's RTCP. */
VIMO_V_API int32_t VIMO_V_Decoder_SetSrtcpParams(VIMO_V_HANDLE hDecoder, uint32_t bEnable,
                                                 const _VIMO_V_SRTP_PARAMS* pstParams);

/* Sets extended decoder attribute uiAttribute (102: the TMMBR bit rate received over the tunnel, a uint32_t) from
 * the value at pValue. VIMO_V_ERR_HANDLE for a handle that names no decoder (this build makes none yet),
 * VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Decoder_SetHighExtAttribute(VIMO_V_HANDLE hDecoder, uint32_t uiAttribute,
                                                      const void* pValue);

/* The bit rate in kbit/s the far end assigned to the stream of the encoder linked to the decoder: that encoder's
 * target becomes at most this from its next frame (0 lifts the limit). VIMO_V_ERR_HANDLE for a handle that names no
 * decoder, VIMO_V_ERR_STATE when no encoder is linked. */
VIMO_V_API int32_t VIMO_V_Decoder_SetAssignedTMMBR(VIMO_V_HANDLE hDecoder, uint32_t uiBitRate);

/* Asks the far end of the decoder's stream for a key frame (as after a loss). VIMO_V_ERR_HANDLE for a handle that
 * names no decoder. */
VIMO_V_API int32_t VIMO_V_Decoder_RequestIDR(VIMO_V_HANDLE hDecoder);

/* ---- Render ----
 * A render shows one stream (a capture or a decoder) in a window. When the window token is the id of a window on
 * the X display named by DISPLAY, the render draws into it (scaled per the display mode, rotated); any other token
 * gives a render that draws nothing. Either way it counts the frames it is given and keeps the last one. */

/* Render settings (20 bytes). */
typedef struct VIMO_V_RENDER_PARAMS {
    uint32_t eDisplayMode;  /* 0 stretch to the window, 1 pad (fit, bars), 2 crop (fill), 3 unscaled, centred */
    uint32_t eRotateAngle;  /* degrees: 0, 90, 180 or 270 */
    uint32_t uiMirror;      /* 0 */
    uint32_t uiReserved;    /* 0 */
    uint32_t uiFrameRate;   /* kept */
} VIMO_V_RENDER_PARAMS;

/* What a render has shown (16 bytes). */
typedef struct VIMO_V_RENDER_STATISTICS {
    uint32_t uiFrames;      /* frames taken while started */
    uint32_t uiWidth;       /* size of the last frame */
    uint32_t uiHeight;
    uint32_t uiDrawn;       /* pictures put into the window (frames and the start picture) */
} VIMO_V_RENDER_STATISTICS;

/* Creates a render for the window token (may be null); uiReserved is 0. VIMO_V_ERR_PARAM for a null out,
 * VIMO_V_ERR_STATE when the engine is not started. */
VIMO_V_API int32_t VIMO_V_Render_Create(VIMO_V_HANDLE* phRender, void* pWindow, uint32_t uiReserved);
/* Frees the render. VIMO_V_ERR_HANDLE for an unknown handle. */
VIMO_V_API int32_t VIMO_V_Render_Delete(VIMO_V_HANDLE hRender);
/* The picture shown before the first frame: uiFormat 300, pData/uiLength a whole picture file (24- or 32-bit
 * uncompressed BMP, up to 4096 x 4096), copied and decoded at once. VIMO_V_ERR_PARAM for null, another format or
 * bytes that are not such a picture. */
VIMO_V_API int32_t VIMO_V_Render_SetStartImage(VIMO_V_HANDLE hRender, const VIMO_V_FRAME* pstPicture);
/* Size of the render's start picture (0 x 0 when none). VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Render_GetStartImageSize(VIMO_V_HANDLE hRender, uint32_t* puiWidth, uint32_t* puiHeight);
/* Makes capture or decoder hSource the render's stream (replacing any). VIMO_V_ERR_HANDLE for an unknown render or
 * a source that is neither a capture nor a decoder. */
VIMO_V_API int32_t VIMO_V_Render_AddStream(VIMO_V_HANDLE hRender, VIMO_V_HANDLE hSource);
/* Detaches the render's stream. VIMO_V_ERR_HANDLE for an unknown render, VIMO_V_ERR_NOT_FOUND without a stream. */
VIMO_V_API int32_t VIMO_V_Render_RemoveStream(VIMO_V_HANDLE hRender);
/* Replaces the render's settings (copied). VIMO_V_ERR_PARAM for null, a display mode above 3 or a rotation other
 * than 0, 90, 180 or 270. */
VIMO_V_API int32_t VIMO_V_Render_SetParams(VIMO_V_HANDLE hRender, const VIMO_V_RENDER_PARAMS* pstParams);
/* Starts showing: the start picture is drawn until the first frame, then every frame of the stream. Starting a
 * started render is no error. VIMO_V_ERR_HANDLE for an unknown render. */
VIMO_V_API int32_t VIMO_V_Render_Start(VIMO_V_HANDLE hRender);
/* Stops showing; a frame being drawn on another thread is finished first. VIMO_V_ERR_HANDLE for an unknown
 * render. */
VIMO_V_API int32_t VIMO_V_Render_Stop(VIMO_V_HANDLE hRender);
/* What the render has shown. VIMO_V_ERR_PARAM for null. */
VIMO_V_API int32_t VIMO_V_Render_GetStatistics(VIMO_V_HANDLE hRender, VIMO_V_RENDER_STATISTICS* pstStatistics);
/* The last frame taken, as a 24-bit BMP file image (as VIMO_V_Capture_GetSnapshot). VIMO_V_ERR_STATE before the
 * first frame. */
VIMO_V_API int32_t VIMO_V_Render_GetSnapshot(VIMO_V_HANDLE hRender, VIMO_V_FRAME* pstSnapshot);

/* ---- Recorder ----
 * A recorder writes the H.264 stream of one encoder (what it codes) or one decoder (what it takes for decoding)
 * as an Annex-B elementary stream file. Writing begins at the next IDR access unit (the source is asked for one)
 * and again after a pause. An access unit that would pass the size limit ends the writing and raises
 * VIMO_V_MSG_RECORDER_OVERFLOW on the recorder; a failed write raises VIMO_V_MSG_RECORDER_ERROR_UNKNOWN. Both
 * carry no data and come on the source's thread. */

/* Creates a recorder. VIMO_V_ERR_PARAM for a null out, VIMO_V_ERR_STATE when the engine is not started. */
VIMO_V_API int32_t VIMO_V_Recorder_Create(VIMO_V_HANDLE* phRecorder);
/* Stops a recording (the file is closed) and frees the recorder. VIMO_V_ERR_HANDLE for an unknown recorder. */
VIMO_V_API int32_t VIMO_V_Recorder_Delete(VIMO_V_HANDLE hRecorder);
/* Sets file, size limit and source (copied). VIMO_V_ERR_PARAM for null, an empty or unterminated path, a path
 * that is not UTF-8 or a size limit of 0; VIMO_V_ERR_HANDLE when hChannel is no encoder or decoder;
 * VIMO_V_ERR_STATE while recording or paused. */
VIMO_V_API int32_t VIMO_V_Recorder_SetParams(VIMO_V_HANDLE hRecorder, const VIMO_V_RECORDER_PARAMS* pstParams);
/* Starts a recording, creating (or emptying) the file, or resumes a paused one into the same file; starting a
 * running recorder is no error. VIMO_V_ERR_STATE before SetParams; VIMO_V_ERR_PARAM when the file cannot be
 * created. */
VIMO_V_API int32_t VIMO_V_Recorder_Start(VIMO_V_HANDLE hRecorder);
/* Pauses writing (the file stays open). VIMO_V_ERR_STATE when not recording. */
VIMO_V_API int32_t VIMO_V_Recorder_Pause(VIMO_V_HANDLE hRecorder);
/* Ends the recording and closes the file. VIMO_V_ERR_STATE when not recording or paused. */
VIMO_V_API int32_t VIMO_V_Recorder_Stop(VIMO_V_HANDLE hRecorder);
/* Audio for the recording: always refused, VIMO_V_ERR_UNSUPPORTED (the file has no container to carry sound).
 * VIMO_V_ERR_HANDLE for a handle that names no recorder, VIMO_V_ERR_PARAM for null data. */
VIMO_V_API int32_t VIMO_V_Recorder_InputAudioData(VIMO_V_HANDLE hRecorder, const void* pData, uint32_t uiLength);

/* ---- DFX ---- */

/* Hooks callback into point of object (capture, encoder, decoder or render) with user value; one hook per
 * (object, point), a later call replaces it, null removes it (waiting for a call in flight on another thread).
 * VIMO_V_ERR_HANDLE for an object the engine did not hand out. */
VIMO_V_API int32_t VIMO_V_DFX_SetHookCallback(VIMO_V_HANDLE hObject, uint64_t ullUser, uint32_t uiPoint,
                                              VIMO_V_HOOK_CALLBACK pfnCallback);

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(tagMMVENGINELOGPARAMS) == 256, "engine log record");
static_assert(sizeof(tagMMVENGINECODEC) == 24, "engine codec record");
static_assert(sizeof(tagMMVENGINECAMERA) == 1280, "engine camera record");
static_assert(sizeof(VIMO_V_CAMERA_CAPABILITY) == 16, "camera capability");
static_assert(sizeof(VIMO_V_BWE_PARAM) == 20, "bandwidth estimation record");
static_assert(sizeof(VIMO_V_CAPTURE_PARAMS) == 20, "capture settings");
static_assert(sizeof(VIMO_V_CAPTURE_CHR_STATISTICS) == 40, "capture figures");
static_assert(sizeof(VIMO_V_ENCODER_PARAMS) == 204, "encoder settings");
static_assert(sizeof(VIMO_V_ENCODER_H264_PARAMS) == 44, "H.264 settings");
static_assert(sizeof(VIMO_V_ENCODER_SEND_PARAMS) == 144, "send settings");
static_assert(sizeof(VIMO_V_ENCODER_QUALITY_PARAMS) == 30, "quality modes");
static_assert(sizeof(VIMO_V_ENCODER_ARS_PARAMS) == 36, "adaptive-rate settings");
static_assert(sizeof(VIMO_V_DECODER_PARAMS) == 48, "decoder settings");
static_assert(sizeof(VIMO_V_DECODER_JB_PARAMS) == 16, "jitter-buffer settings");
static_assert(sizeof(VIMO_V_LOCAL_SSRC) == 12, "SSRC record");
static_assert(sizeof(VIMO_V_ENCODER_CHR_STATISTICS) == 208, "encoder call-record figures");
static_assert(offsetof(VIMO_V_ENCODER_CHR_STATISTICS, ullBytesSent) == 128, "bytes sent at 128");
static_assert(sizeof(VIMO_V_DECODER_SEND_STATISTICS) == 24, "send figures");
static_assert(offsetof(VIMO_V_DECODER_SEND_STATISTICS, uiDelay) == 16, "delay at 16");
static_assert(sizeof(VIMO_V_DECODER_RECV_STATISTICS) == 52, "receive figures");
static_assert(offsetof(VIMO_V_DECODER_RECV_STATISTICS, uiJitter) == 48, "jitter at 48");
static_assert(sizeof(VIMO_V_DECODER_CHR_STATISTICS) == 248, "decoder call-record figures");
static_assert(offsetof(VIMO_V_DECODER_CHR_STATISTICS, ullFramesDecoded) == 120, "frames at 120");
static_assert(offsetof(VIMO_V_DECODER_CHR_STATISTICS, ullKeyRequests) == 184, "key requests at 184");
#endif

#endif /* VIMO_VIDEO_H */
