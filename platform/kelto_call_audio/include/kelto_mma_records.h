/*
 * The records of the audio engine library (libkelto_call_audio): little-endian, 32-bit words at the offsets given.
 * Declared once here, with the engine; the media service that loads it fills and reads them, the engine reads and
 * fills them, and the call-video records reuse the SRTP and SECS layouts. Handles and pointers are pointer-sized, so the fields after them lie where the compiler puts them (use
 * offsetof, never a fixed offset, for anything after a pointer).
 */
#ifndef KELTO_MMA_RECORDS_H
#define KELTO_MMA_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Engine init record of MMAInit. The two texts belong to the caller; the engine writes its version. */
typedef struct tagMMAINITPARAMS {
    char* pcLogPath;          /* 256-byte buffer */
    char* pcUserId;           /* null when empty */
    uint32_t ulSystemVqe;
    char acVersion[128];      /* written by the engine; first byte 0 on entry */
    char acDeviceName[32];
} tagMMAINITPARAMS;

/* Pre-open record of MMAPreOpen (64 bytes). */
typedef struct tagMMAPREOPENPARAMS {
    char acAddr[40];          /* in: address to bind; out: address bound */
    uint16_t usPort;          /* in: start port; out: RTP port bound */
    uint16_t usReserved;
    uint32_t ulIpv6Word;
    uint32_t ulFixed;         /* 127 */
    uint32_t ulPortRange;
    uint32_t ulSessionWord1;
    uint32_t ulSessionWord2;
} tagMMAPREOPENPARAMS;

/* Codec capability filled by MMAGetCodecCaps (188 bytes). */
typedef struct tagMMACODECCAPS {
    uint8_t ucFirst;
    uint8_t ucSecond;
    uint16_t usCodecNumber;
    char acShortText[16];
    char acName[16];
    char acLongText[128];
    uint32_t aulWords[4];     /* payload type, two further words, packet time */
    uint32_t ulUnread;
    uint32_t ulFinal;
} tagMMACODECCAPS;

/* Device capability filled by MMAGetDeviceCaps (144 bytes); only the last word is read. */
typedef struct tagMMADEVICECAPS {
    char acName[128];
    uint32_t aulWords[4];
} tagMMADEVICECAPS;

/* Device part of the open record (544 bytes). */
typedef struct tagMMADEVICE {
    uint32_t ulChangeMask;
    uint32_t ulCaptureIndex;
    char acInFileName[256];
    uint32_t ulWordA;
    uint32_t ulPlaybackIndex;
    char acSecondText[256];
    uint32_t ulWordB;
    uint32_t aulUnwritten[2];
    uint32_t ulOptionWord;
} tagMMADEVICE;

/* One direction's codec (344 bytes). */
typedef struct tagMMACODEC {
    char acName[32];
    uint32_t ulPayloadType;
    uint32_t ulVad;
    uint32_t ulSampleRate;
    uint32_t ulBitRate;
    uint32_t ulPacketTime;
    uint32_t ulRfc2833PayloadType;
    uint32_t ulWordB;
    uint32_t ulWordA;
    uint32_t ulAacFormatType;
    uint32_t ulAacSecond;
    uint8_t aucStreamMuxConfig[128];
    uint32_t ulStreamMuxConfigLen;
    uint8_t aucSecondConfig[128];
    uint32_t ulSecondConfigLen;
    uint32_t ulPositiveSequence;
    uint32_t ulWordC;
} tagMMACODEC;

/* Volume and codec option part (24 bytes). */
typedef struct tagMMAVOLUME {
    uint32_t ulChangeMask;
    uint32_t ulLevel1;
    uint32_t ulLevel2;
    uint32_t ulInGain;
    uint32_t ulOutGain;
    uint32_t ulCodecOption;
} tagMMAVOLUME;

/* Transport part (156 bytes). */
typedef struct tagMMATRANS {
    uint32_t ulWord;
    char acLocalAddr[40];
    uint32_t ulLocalIpv6Word;
    uint16_t usLocalRtpPort;
    char acRemoteAddr[40];
    uint32_t ulRemoteIpv6Word;
    uint16_t usRemoteRtpPort;
    uint16_t usRemoteRtcpPort;
    char acIcpClientAddr[40];
    uint32_t ulIcpClientIpv6Word;
    uint16_t usIcpClientRtpPort;
    int32_t lNumber;
    uint32_t ulValue;
} tagMMATRANS;

/* The codec record of the multicast calls (MMAOpenMutiCast, MMASetMutiCastCodec), 28 bytes. Their address record is a
 * zeroed tagMMATRANS with the group's text in acRemoteAddr (at most 15 characters) and its port in usRemoteRtpPort. */
typedef struct tagMMAMUTICASTCODEC {
    char acName[16]; /* NUL-terminated, at most 15 characters, the rest zero */
    uint32_t ulPayloadType;
    uint32_t ulPacketTime;
    uint32_t ulClockRate; /* Hz */
} tagMMAMUTICASTCODEC;

/* The channel record of MMAOpen. The two pre-open handles are pointer-sized. */
typedef struct tagMMAOPENPARAMS {
    tagMMADEVICE stDevice;
    tagMMACODEC stEncoder;
    tagMMACODEC stDecoder;
    tagMMATRANS stTrans;
    tagMMAVOLUME stVolume;
    void* hLocalPreOpen;
    void* hIcpPreOpen;
    uint32_t ulFixed;         /* 255 */
    uint32_t ulPreOpenSession;
    uint32_t aulOption[5];    /* channel option words 1 to 5 */
    uint32_t aulTail[9];
    uint32_t ulOption6;
    uint32_t ulKeepAliveInterval;
    uint32_t aulChannelWord[2];
} tagMMAOPENPARAMS;

/* Recycle status (8 bytes). */
typedef struct tagMMARECYCLESTATUS {
    uint32_t ulStatus;
    uint16_t usWord1;
    uint16_t usWord2;
} tagMMARECYCLESTATUS;

/* One equaliser group: header, ten values, ten gains, ten widths, words A and B (92 bytes). */
typedef struct tagAUDIOEQGROUP {
    uint32_t ulHeader;
    uint32_t aulValue[10];
    uint16_t ausGain[10];
    uint16_t ausWidth[10];
    uint32_t ulWordA;
    uint32_t ulWordB;
} tagAUDIOEQGROUP;

/* Equaliser setting (280 bytes). */
typedef struct tagAUDIOEQCONFIG {
    uint32_t ulFirst;
    tagAUDIOEQGROUP astGroup[3];
} tagAUDIOEQCONFIG;

/* Play-file record of MMAPlayFile (316 bytes). */
typedef struct tagMMAPLAYFILE {
    uint32_t uiFileValue;
    uint32_t uiForceLocalPlay;
    uint32_t uiLoops;
    uint32_t uiFileFormat;
    uint32_t uiClockRate;
    float fVolumeScale;
    uint32_t uiMediaType;
    char acFileName[256];
    char acCodecName[32];
} tagMMAPLAYFILE;

/* SRTP parameters of one direction (100 bytes). */
typedef struct tagMMASRTPPARAMS {
    uint32_t ulCipherType;
    uint32_t ulCipherKeyLen;
    uint32_t ulAuthType;
    uint32_t ulAuthKeyLen;
    uint32_t ulAuthTagLen;
    uint32_t ulSecurityServices;
    uint8_t aucKey[64];
    uint32_t ulSrtpParamA;
    uint32_t ulSrtpParamB;
    uint32_t ulChangeMark;
} tagMMASRTPPARAMS;

/* SECS parameters of one direction (156 bytes). */
typedef struct tagMMASECSPARAMS {
    uint8_t ucSecsParamE;
    uint32_t ulSecsParamA;
    uint32_t ulSecsParamB;
    uint8_t aucSecsKeyA[64];
    uint32_t ulSecsKeyLenA;
    uint32_t ulSecsParamC;
    uint32_t ulSecsParamD;
    uint8_t aucSecsKeyB[64];
    uint32_t ulSecsKeyLenB;
} tagMMASECSPARAMS;

/* Channel recorder parameters (308 bytes), handed on unchanged; MediaAudioRecordParams gives their fields. */
typedef struct tagMMARECORDPARAMS {
    uint8_t aucData[308];
} tagMMARECORDPARAMS;

/* The fields of the session recording record (tagMMARECORDPARAMS): file name, component switch (0x3 receive,
 * 0x30000 send), mixing flag, a zero word, the send codec's bandwidth, codec name, sample frequency. */
typedef struct MediaAudioRecordParams {
    char acFileName[256];
    uint32_t uiSwitch;
    uint32_t uiMixing;
    uint32_t uiZero;
    uint32_t uiBandwidth;
    char acCodecName[32];
    uint32_t uiSampleFreq;
} MediaAudioRecordParams;

/* One decoder entry of MMASetAllDecParams (344 bytes). */
typedef struct tagMMADECPARAM {
    uint32_t ulProtocol;
    char acName[32];
    uint32_t ulPayloadType;
    uint32_t ulSampleRate;
    uint32_t ulBandwidth;
    uint32_t ulPacketTime;
    uint32_t ulUse2833;
    uint32_t ulPositiveSeq;
    uint32_t ul2833PayloadType;
    uint32_t ulBrMode;
    uint32_t ulCodecParamA;
    uint32_t ulFormatType;
    uint32_t ulMuxConfigPresent;
    uint8_t aucSecondConfig[128];
    uint32_t ulSecondConfigLen;
    uint8_t aucStreamMuxConfig[128];
    uint32_t ulStreamMuxConfig;
} tagMMADECPARAM;

/* The quality notification settings of MMASetQosInfo (28 bytes): notification on, its interval in seconds, and
 * the thresholds of the quality report (MOS, loss and network loss in percent, delay and jitter in ms). */
typedef struct tagMMAQOSINFO {
    uint32_t uiNotify;
    uint32_t uiInterval;
    float fMos;
    uint32_t uiLost;
    uint32_t uiNetLost;
    uint32_t uiDelay;
    uint32_t uiJitter;
} tagMMAQOSINFO;

/* Jitter-buffer settings handed to the engine as a 12-byte copy. */
typedef struct tagMEDIA_S_JITBUF_PARAMS {
    uint32_t aulValue[3];
} tagMEDIA_S_JITBUF_PARAMS;

/* Packet-redundancy settings handed to the engine as an 8-byte copy. */
typedef struct tagMedia_S_AUDIO_PKT_RED_NUM_GRELL {
    uint32_t aulValue[2];
} tagMedia_S_AUDIO_PKT_RED_NUM_GRELL;

#ifdef __cplusplus
}
#endif

#endif
