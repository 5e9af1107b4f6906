/*
 * The records exchanged with the call-video library (libkelto_call_video): declared once here, filled by the media
 * service and read (some filled) by the call-video library. Little-endian, 32-bit words. Records without pointers
 * have fixed sizes and offsets (checked below); pointers and handles are pointer-sized, so in a record holding one
 * the fields after it lie where the compiler puts them (use offsetof or the field names, never fixed offsets).
 */
#ifndef KELTO_MMV_RECORDS_H
#define KELTO_MMV_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "kelto_mma_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rectangle (16 bytes). */
typedef struct tagMMVRECT {
    uint32_t uiX;
    uint32_t uiY;
    uint32_t uiWidth;
    uint32_t uiHeight;
} tagMMVRECT;

/* Render settings: uiFlag says which are given (0x1 hRender, 0x2 display type, 0x4 mirror, 0x8 rotate, 0x10 name). */
typedef struct tagMMVRENDER {
    uint32_t uiFlag;
    void* hRender;
    tagMMVRECT stRect;
    tagMMVRECT stSecondRect;
    char acName[256];
    uint32_t uiDisplayType; /* 0 none, 1 pad, 2 crop, 3 unscaled */
    uint32_t uiMirror;
    uint32_t uiRotate;
} tagMMVRENDER;

/* What the call-video library hands the projection stream's send function with each encoded frame; the upload
 * reads the time stamp (9000 ticks a frame) and, to keep the share's sound in step with its picture, when the
 * frame's picture was captured (the low 32 bits of the steady clock in ms; 0 when not known). */
typedef struct tagSarvoCM_S_ENC_HOOK_PARAM {
    uint32_t uiReserved1;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiCapturedMs;
    uint32_t uiTimeStamp;
} tagSarvoCM_S_ENC_HOOK_PARAM;

/* The projection stream's send function, as the call-video library calls it: encoded bytes, length, the hook
 * record, null; 0 when the frame was taken. */
typedef int32_t (*PFN_MMV_SARVO_AUX_SEND)(const uint8_t* pData, uint32_t uiLength,
                                          tagSarvoCM_S_ENC_HOOK_PARAM* pstParam, void* pReserved);

/* A screen source's capture function, as the call-video library calls it on its capture thread: the next frame
 * written into pBuffer, which has room for a frame of *puiWidth x *puiHeight (a null buffer only asks the size); on
 * return *puiWidth and *puiHeight hold the frame's size, and the result is the bytes written (0 or less: no frame).
 * A frame larger than the room is not written: the caller asks again with a buffer of that size. */
typedef int32_t (*PFN_MMV_CAPTURE_DATA)(uint8_t* pBuffer, uint32_t* puiWidth, uint32_t* puiHeight);

/* Capture device: uiFlag 1 camera, 4 picture or media file, 16 data source, other values no capture. */
typedef struct tagMMVDEVICE {
    uint32_t uiFlag;
    uint32_t uiCaptureId;
    uint32_t uiVideoOrient;
    PFN_MMV_SARVO_AUX_SEND SarvoAuxSendFunc;
    uint32_t uiDataParam;
    char acFileInName[256]; /* "empty": none */
    uint32_t uniDeviceId;
    PFN_MMV_CAPTURE_DATA pCaptureFunc; /* a screen source's capture function (device flag 16) */
} tagMMVDEVICE;

/* SVC stream description, passed through (16 bytes). */
typedef struct tagMMVSVCSTREAM {
    uint32_t auiWord[4];
} tagMMVSVCSTREAM;

/* One resolution step of the adaptive rate control (24 bytes). */
typedef struct tagMMVRESOLUTIONADJ {
    uint8_t aucFormat[16];
    uint32_t uiBitRate1;
    uint32_t uiBitRate2;
} tagMMVRESOLUTIONADJ;

#define MMV_DEC_LIST_MAX 18u
#define MMV_SVC_STREAM_MAX 7u
#define MMV_RESOLUTION_ADJ_MAX 4u

/* One direction's codec (756 bytes; 4-byte packed so that the 64-bit word does not pad it). */
#pragma pack(push, 4)
typedef struct tagMMVCODEC {
    uint32_t uiFlag;                  /* 0x1 bit rates, 0x2 frame rate, 0x10 payload type */
    char acCodecName[32];
    uint32_t uiPayloadType;
    uint16_t ausDecPt[MMV_DEC_LIST_MAX];
    uint16_t usDecPtNum;
    uint16_t ausDecProtocol[MMV_DEC_LIST_MAX]; /* offset 78 */
    uint16_t ausDecProfile[MMV_DEC_LIST_MAX];
    uint32_t auiDecWidth[MMV_DEC_LIST_MAX];
    uint32_t auiDecHeight[MMV_DEC_LIST_MAX];
    uint32_t auiDecFrameRate[MMV_DEC_LIST_MAX];
    uint16_t usCodecOption;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiCapWidth;
    uint32_t uiCapHeight;
    uint32_t uiCapFrameRate;
    uint32_t uiBitRate;
    uint32_t uiEncMinBitrate;
    uint32_t uiEncMaxBitrate;
    uint16_t usFrameRate;
    uint32_t uiMinFramerate;
    uint16_t usKeyInterval;
    uint16_t usProfile;
    uint32_t uiClarityFluencyPolicy;
    uint16_t usHdCodec;
    uint32_t uiArq;
    uint32_t uiFecParam2;
    uint32_t uiFecParam1;
    uint32_t uiSendFecType;
    uint32_t uiReserved;              /* not written */
    uint8_t ucFecIRedRate;            /* offset 444 */
    uint8_t ucFecXRedRate;
    float fLossRate;                  /* offset 448 */
    uint32_t uiArqLatency;
    uint32_t uiMinWidth;
    uint32_t uiMinHeight;
    uint32_t uiProfileLevel;
    uint8_t ucPacketMode;
    uint64_t ullAuxFormatCap;         /* offset 472 */
    uint32_t uiEncExtParam;
    uint32_t bSarvoAux;
    uint32_t bIsVirtual;
    uint32_t uiLineBandWidth;
    uint32_t bSvc;
    uint32_t uiSvcStreamNum;
    uint32_t uiSvcParam;
    uint32_t uiPeerParam2;
    uint32_t bPeerIsMCU;
    uint32_t bPeerIsQXBox;
    uint32_t uiComplexityCtrl;
    uint32_t uiFirResponeInterval;
    uint32_t uiExtParam1;
    uint32_t uiExtParam2;
    tagMMVSVCSTREAM astSvcStream[MMV_SVC_STREAM_MAX];
    uint32_t uiResolutionAdjNum;
    tagMMVRESOLUTIONADJ astResolutionAdj[MMV_RESOLUTION_ADJ_MAX];
    uint32_t uiCodecExt1;             /* offset 748 */
    uint32_t bEnableCrop;             /* offset 752 */
} tagMMVCODEC;
#pragma pack(pop)

/* Transport (156 bytes). */
typedef struct tagMMVTRANS {
    uint32_t uiReserved;
    uint32_t uiIpType;                /* offset 4: 23 remote IPv6, else 2 */
    char acLocalAddr[40];
    char acRemoteAddr[40];            /* offset 48 */
    uint16_t usLocalPort;
    uint16_t usRemotePort;            /* offset 90 */
    uint16_t usRemoteRtcpPort;        /* offset 92 */
    int32_t iQos;
    uint32_t uiLocalScope;
    uint32_t uiRemoteScope;
    uint32_t uiOption;
    uint32_t uiKeyFrameType;
    uint32_t uiForceIdrInfo;          /* 0 automatic, 1 on, 2 off */
    uint32_t uiTransExtParam;
    uint32_t uiReserved2;
    uint32_t uiMtu;                   /* offset 128 */
    uint32_t bEnableRtcpIFrame;       /* offset 132 */
    uint32_t bPliIdr;
    uint32_t bSupportNack;
    uint32_t bRmtLyncGate;
    uint32_t bInsertSkipFrame;
    uint32_t bEnableEmptyFrame;
} tagMMVTRANS;

/* SVC receive stream: SSRC and render. */
typedef struct tagMMVSVCRECV {
    uint32_t uiSsrc;
    uint32_t uiRender;
} tagMMVSVCRECV;

/* Open record of MMVOpenWithSwitch. */
typedef struct tagMMVOPENPARAMS {
    tagMMVDEVICE stDevice;
    tagMMVCODEC stEncoder;
    tagMMVCODEC stDecoder;
    tagMMVTRANS stTrans;
    tagMMVRENDER stLocalRender;
    tagMMVRENDER stRemoteRender;
    void* pPreOpenSocket;
    void* pfnEventCallback;
    void* pUserData;
    uint32_t uiCallId;
    uint32_t enMediaType;             /* 1 main, 2 auxiliary, 4 projection auxiliary */
    uint32_t auiChanParam[4];
    uint32_t uiHarqId;
    tagMMVSVCRECV astSvcRender[MMV_SVC_STREAM_MAX];
    uint32_t stSvcSendParams[15];     /* 60 bytes, passed through */
    uint32_t uiSvcExtParam;
    uint32_t uiKeepAliveInterval;     /* seconds; 0 none */
} tagMMVOPENPARAMS;

/* Recording record of MMVRecord (336 bytes). */
typedef struct tagMMVRECORDPARAMS {
    char acFileName[256];
    char acFormat[32];
    uint32_t uiRecordParam1;
    uint32_t uiRecordParam2;
    uint32_t uiRecordParam3;
    tagMMVRECT stRect1;
    tagMMVRECT stRect2;
    uint32_t uiReserved;
} tagMMVRECORDPARAMS;

/* Snapshot record; pcFilePath points into the caller's object. */
typedef struct tagMMVSNAPPARAMS {
    const char* pcFilePath;
    uint32_t uiSnapParam;
    tagMMVRECT stRect;
} tagMMVSNAPPARAMS;

/* SRTP and SECS parameters of one direction: the audio engine's layouts (100 and 156 bytes). */
typedef tagMMASRTPPARAMS tagMMVSRTPPARAMS;
typedef tagMMASECSPARAMS tagMMVSECSPARAMS;

/* Take-picture record of MMVTakePicture. */
typedef struct tagMMVTAKEPICTURE {
    void* hChannel;
    uint32_t uiDevice;
    uint32_t uiWidth;
    uint32_t uiHeight;
    char acPath[256];
} tagMMVTAKEPICTURE;

/* Digital zoom: left, top, width, height (16 bytes). */
typedef struct tagMMVDIGITALZOOM {
    uint32_t uiLeft;
    uint32_t uiTop;
    uint32_t uiWidth;
    uint32_t uiHeight;
} tagMMVDIGITALZOOM;

/* SVC SSRC range as the engine reads it: the caller's second, third and first word. */
typedef struct tagMMVSVCSSRCRANGE {
    uint32_t auiWord[3];
} tagMMVSVCSSRCRANGE;

/* Init record of MMVInit: the log path (256-byte buffer). */
typedef struct tagMMVINITPARAMS {
    char* pcLogPath;
} tagMMVINITPARAMS;

/* Pre-open record of MMVPreOpen (68 bytes). */
typedef struct tagMMVPREOPENPARAMS {
    char acAddr[40];                  /* in: address to bind; out: address bound */
    uint16_t usPort;                  /* in: start port; out: RTP port bound */
    uint16_t usReserved;
    uint32_t ulIpv6Word;
    uint32_t ulFixed;                 /* 127 */
    uint32_t ulPortRange;
    uint32_t uiReserved;
    uint32_t uiMainVideo;             /* 1 main video, 0 data stream */
    uint32_t uiSessionWord;
} tagMMVPREOPENPARAMS;

/* One camera (264 bytes). */
typedef struct tagMMVCAPTURECAPS {
    char acName[256];
    uint32_t uiDeviceID;
    uint32_t uiOrientation;
} tagMMVCAPTURECAPS;

/* One codec (24 bytes). */
typedef struct tagMMVCODECCAPS {
    char acName[16];
    uint32_t uiPt;
    uint16_t usHdEncoder;
    uint16_t usHdDecoder;
} tagMMVCODECCAPS;

/* One capture format of a camera. */
typedef struct _tagMMVCAPS {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiMaxFps;
} _tagMMVCAPS;

/* Description of one camera filled by MMVGetCaptureCapsCount. */
typedef struct tagMMVCAPTUREINFO {
    uint32_t uiIndex;
    char acName[256];
    char acUniqueName[1024];
    uint32_t uiCapsCount;             /* at most 60 */
} tagMMVCAPTUREINFO;

/* Local image query (12 bytes): width and height in the second and third words. */
typedef struct tagMMVIMAGE {
    uint32_t uiReserved;
    uint32_t uiWidth;
    uint32_t uiHeight;
} tagMMVIMAGE;

/* Session-less recording record of MMVRecordEx; the engine writes its outputs into it. */
typedef struct tagMMVRECORDEXPARAMS {
    char acFileName[256];
    uint32_t uiKind;                  /* 2 or 1 */
    uint32_t uiAudio;                 /* 1 with audio */
    uint32_t uiFileSize;
    uint32_t uiConst;                 /* 1 */
    uint32_t uiVideoOnly;
    void* hVideo;                     /* the video channel handle, null for none */
    void* pUserData;                  /* the caller's user value, handed to the engine beside the record */
} tagMMVRECORDEXPARAMS;

/* Channel rate and size update of MMVUpdateChanParams (232 bytes). */
typedef struct tagMMVCHANPARAMS {
    uint32_t auiReserved1[9];
    uint32_t uiWidth;                 /* offset 36 */
    uint32_t uiHeight;
    uint32_t uiFrameRate;
    uint32_t uiBitRate;               /* offset 48 */
    uint32_t uiMinBitRate;
    uint32_t uiMaxBitRate;
    uint32_t uiMinFrameRate;
    uint32_t uiReserved2;
    uint32_t uiLevel;                 /* offset 68 */
    uint32_t auiAuxFormatCap[2];      /* offset 72: the 64-bit mask, low word first */
    uint32_t auiReserved3[10];
    uint32_t bVideoRateSubAux;        /* offset 120 */
    uint32_t bTmmbrEnabled;
    uint32_t uiLineBandWidth;
    uint32_t uiResolutionNum;         /* offset 132: 0 to 4 */
    tagMMVRESOLUTIONADJ astResolution[MMV_RESOLUTION_ADJ_MAX];
} tagMMVCHANPARAMS;

/* SVC render of one stream. */
typedef struct tagMMVSVCRENDER {
    uint32_t uiRender;
    uint32_t uiSsrc;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiFrameRate;
} tagMMVSVCRENDER;

#define MMV_SVC_TABLE_STREAM_MAX 16u
#define MMV_SVC_TABLE_SUB_MAX 16u
#define MMV_TMMBR_MAX 24u

/* One stream of the SVC resolution table (212 bytes). */
typedef struct tagMMV_SVC_RESOLUTION_STREAM {
    uint32_t uiWord1;
    uint32_t uiWord2;
    uint16_t usWidth;
    uint16_t usHeight;
    uint16_t usBitRate;
    uint16_t usFrameRate;
    uint32_t uiSubNum;
    uint16_t ausSub[MMV_SVC_TABLE_SUB_MAX][6];
} tagMMV_SVC_RESOLUTION_STREAM;

/* SVC resolution table (3404 bytes). */
typedef struct tagMMV_SVC_RESOLUTION_TABLE {
    uint32_t uiMinSsrc;
    uint32_t uiMaxSsrc;
    uint32_t uiStreamNum;
    tagMMV_SVC_RESOLUTION_STREAM astStream[MMV_SVC_TABLE_STREAM_MAX];
} tagMMV_SVC_RESOLUTION_TABLE;

/* SVC TMMBR table (196 bytes). */
typedef struct tagMMV_SVC_TMMBR_SET_TABLE {
    uint32_t uiNum;
    struct {
        uint32_t uiSsrc;
        uint32_t uiBitRate;
    } astEntry[MMV_TMMBR_MAX];
} tagMMV_SVC_TMMBR_SET_TABLE;

/* The video engine's coder action (its media type: 1 video, 2 second video, 4 projection stream; then four
 * values) and decode success records. */
typedef struct tagMMVCODECINFO {
    uint32_t uiMediaType;
    uint32_t auiValue[4];
} tagMMVCODECINFO;
typedef struct tagMMVDECODECSUCCINFO {
    uint32_t auiWord[4];
} tagMMVDECODECSUCCINFO;

/* The engine's real-time report of one channel (event 22) or one SVC layer (event 34 carries 24 of them, one every
 * 192 bytes): the send side, the receive side, then the decoder in use. Texts end with a zero inside their field. */
typedef struct tagMMVRTREPORT {
    char acSendFramesize[32];
    char acSendProfile[4];
    uint32_t uiSendWidth;
    uint32_t uiSendHeight;
    uint32_t uiSendFramerate;
    uint32_t uiSendBitrate;
    uint32_t uiSendLost;
    uint32_t uiSendDelay;
    uint32_t uiSendJitter;
    char acRecvFramesize[32];
    char acRecvProfile[4];
    uint32_t uiRecvWidth;
    uint32_t uiRecvHeight;
    uint32_t uiRecvFramerate;
    uint32_t uiRecvBitrate;
    uint32_t uiRecvPktLossNum;
    uint32_t uiRecvLost;
    uint32_t uiRecvDelay;
    uint32_t uiRecvJitter;
    uint32_t auiValue[2];      /* one eight-byte figure, low word first */
    uint32_t auiFurther[4];
    uint32_t uiRecvLast;
    uint32_t uiSendLayer;      /* SVC layer reports only */
    uint32_t uiDecPayloadType; /* from here on: the decoder in use (0: none reported) */
    uint32_t uiDecProfile;
    uint32_t uiDecProtocol;
    uint32_t uiDecWidth;
    uint32_t uiDecHeight;
    uint32_t uiDecFramerate;
    uint32_t uiRecvLayer;      /* SVC layer reports only */
} tagMMVRTREPORT;
#define MMV_SVC_RT_LAYERS 24

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(tagMMVRECT) == 16, "rectangle");
static_assert(sizeof(tagMMVCODEC) == 756, "codec part");
static_assert(offsetof(tagMMVCODEC, ausDecProtocol) == 78, "codec decoder protocols");
static_assert(offsetof(tagMMVCODEC, ucFecIRedRate) == 444, "codec FEC rates");
static_assert(offsetof(tagMMVCODEC, fLossRate) == 448, "codec loss rate");
static_assert(offsetof(tagMMVCODEC, ullAuxFormatCap) == 472, "codec format capability");
static_assert(offsetof(tagMMVCODEC, uiCodecExt1) == 748, "codec extension");
static_assert(sizeof(tagMMVTRANS) == 156, "transport part");
static_assert(offsetof(tagMMVTRANS, acRemoteAddr) == 48, "transport remote address");
static_assert(offsetof(tagMMVTRANS, usRemotePort) == 90, "transport remote port");
static_assert(offsetof(tagMMVTRANS, uiMtu) == 128, "transport MTU");
static_assert(sizeof(tagMMVRECORDPARAMS) == 336, "recording record");
static_assert(sizeof(tagMMVCHANPARAMS) == 232, "channel update record");
static_assert(offsetof(tagMMVCHANPARAMS, astResolution) == 136, "channel update resolutions");
static_assert(sizeof(tagMMVPREOPENPARAMS) == 68, "pre-open record");
static_assert(sizeof(tagMMVCAPTURECAPS) == 264, "camera caps");
static_assert(sizeof(tagMMVCODECCAPS) == 24, "codec caps");
static_assert(sizeof(tagMMV_SVC_RESOLUTION_STREAM) == 212, "SVC stream");
static_assert(sizeof(tagMMV_SVC_RESOLUTION_TABLE) == 3404, "SVC resolution table");
static_assert(sizeof(tagMMV_SVC_TMMBR_SET_TABLE) == 196, "TMMBR table");
static_assert(sizeof(tagMMVRTREPORT) == 192, "real-time report");
static_assert(offsetof(tagMMVRTREPORT, uiDecPayloadType) == 164, "real-time report decoder");
#endif

#endif /* KELTO_MMV_RECORDS_H */
