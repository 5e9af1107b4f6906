/*
 * The audio engine library libkelto_call_audio: sound devices over PulseAudio, the G.711 codecs, RTP/RTCP audio
 * channels over UDP (SRTP through libsrtp2), local file playback and channel recording. The media service loads it
 * by name and binds every MMA* name below.
 *
 * Every entry point returns 0 on success or one of the MMA_ERR_* codes. Records are read (or filled) during the
 * call only; the engine keeps no pointer into them. Handles are opaque values from a checked table: a stale,
 * foreign or null handle gives MMA_ERR_HANDLE, never a crash. What the engine does not do answers
 * MMA_ERR_NOT_SUPPORTED and is logged. Entry points may be called from any thread.
 */
#ifndef KELTO_CALL_AUDIO_H
#define KELTO_CALL_AUDIO_H

#include <stdint.h>

#include "kelto_mma_records.h"

#ifndef KELTO_CALL_AUDIO_API
#define KELTO_CALL_AUDIO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results ---- */
#define MMA_OK 0
#define MMA_ERR_PARAM 1         /* a null or out-of-range argument */
#define MMA_ERR_HANDLE 2        /* a handle the table does not hold */
#define MMA_ERR_STATE 3         /* not initialised, or the channel is not in a state for the call */
#define MMA_ERR_NOT_SUPPORTED 4 /* a facility this engine does not have */
#define MMA_ERR_DEVICE 5        /* the sound server or the selected device cannot be used */
#define MMA_ERR_NETWORK 6       /* no free port pair in the range, or a socket call failed */
#define MMA_ERR_CODEC 7         /* an unknown codec name or payload type */
#define MMA_ERR_FILE 8          /* a file that cannot be read or written, or a WAV file that is not PCM */
#define MMA_ERR_SRTP 9          /* an SRTP suite or key the engine does not accept */
#define MMA_ERR_RESOURCE 10     /* out of memory or a full table */

/* Device types of MMAGetNumDevices and MMAGetDeviceCaps: PulseAudio sources (monitors included) and sinks. */
#define MMA_DEVICE_INPUT 0x1u
#define MMA_DEVICE_OUTPUT 0x1000u

/* Direction switches of MMAOpen, MMAStart, MMAStop, MMAClose and the recorder: receive, send, both. */
#define MMA_SWITCH_RECV 0x00000003u
#define MMA_SWITCH_SEND 0x00030000u

/* Event ids delivered to the MMASetCallback function (on the engine's own thread). */
#define MMA_EVENT_PLAY_FILE_END 0  /* handle null; buffer: u32 play handle */
#define MMA_EVENT_INPUT_DEVICES 4  /* the source list changed; no buffer */
#define MMA_EVENT_OUTPUT_DEVICES 5 /* the sink list changed; no buffer */
#define MMA_EVENT_NET_INFO 11      /* channel handle; buffer: MMA_NET_REPORT_WORDS u32 (network report), every
                                    * MMASetNetInterval */
#define MMA_EVENT_LOCAL_QOS 25     /* channel handle; buffer: MMA_QOS_REPORT_WORDS u32 (quality report), every
                                    * MMASetQosInfo interval */
#define MMA_NET_REPORT_WORDS 35
#define MMA_QOS_REPORT_WORDS 49

/* The event function: handle (null for engine-wide events), event id, the user pointer given with it, the
 * event's buffer (valid during the call only) and its length in bytes. */
typedef int32_t (*PFN_MMA_EVENT)(void* hHandle, uint32_t ulEvent, void* pUser, void* pvParam, uint32_t ulLen);

/* Channel statistics of MMAGetChannelStatis. Loss fractions are in 1/256 (RFC 3550), jitter in milliseconds. */
typedef struct tagMMACHANNELSTATIS {
    uint32_t ulSentPackets;
    uint32_t ulSentBytes;
    uint32_t ulRecvPackets;
    uint32_t ulRecvBytes;
    uint32_t ulRecvLost;          /* packets the peer sent that never arrived */
    uint32_t ulRecvLossFraction;  /* of the last report interval */
    uint32_t ulRecvJitterMs;
    uint32_t ulPeerLost;          /* what the peer's last receiver report says of our stream */
    uint32_t ulPeerLossFraction;
    uint32_t ulPeerJitterMs;
    uint32_t ulRoundTripMs;       /* 0 until a report block answers one of our sender reports */
    uint32_t ulDroppedMalformed;  /* short, wrong version, unknown payload type */
    uint32_t ulDroppedForeign;    /* another SSRC or another address than the peer's */
    uint32_t ulDroppedAuth;       /* SRTP/SRTCP authentication or replay failures */
    uint32_t ulDroppedLate;       /* late, duplicate or beyond the jitter buffer */
    uint32_t ulRtcpPackets;       /* valid RTCP compounds received */
} tagMMACHANNELSTATIS;

/* ---- Module and logging ---- */
/* Starts the engine: the log folder from pcLogPath (may be empty), the version text written to acVersion. A
 * second init without MMAExit answers MMA_ERR_STATE. */
KELTO_CALL_AUDIO_API int32_t MMAInit(tagMMAINITPARAMS* pstInit);
/* Stops every channel, play-back and recording, closes every handle and the log. MMA_ERR_STATE before MMAInit. */
KELTO_CALL_AUDIO_API int32_t MMAExit(void);
/* Log level (0 error .. 3 debug) and the largest log file in KB (at least 64; one older file is kept). */
KELTO_CALL_AUDIO_API int32_t MMASetLog(uint32_t ulLevel, uint32_t ulSizeKB);
/* Packet tracing: the first word switches a debug line per sent and received packet on (non-zero) or off. */
KELTO_CALL_AUDIO_API int32_t MMATraceSample(uint32_t ulSwitch, uint32_t ulReserved);
/* The log switch of the host: on/off, folder, largest size in KB; the other values are accepted and not used. */
KELTO_CALL_AUDIO_API int32_t MMALogSwitch(uint32_t ulSwitch, const char* pcFolder, uint32_t ulMaxSizeKB,
                                          uint32_t ulFileCount, int32_t iLevel, int32_t iPause, void* pfnLog,
                                          uint32_t ulLogMode);
/* Level and size (KB) of the log, as MMASetLog. */
KELTO_CALL_AUDIO_API int32_t MMAUpdateLogParams(int32_t iLevel, int32_t iSizeKB);
/* The same as MMAUpdateLogParams (the engine has one log). */
KELTO_CALL_AUDIO_API int32_t MMAUpdateVIMOLogParams(int32_t iLevel, int32_t iSizeKB);
/* Writes what the log holds in memory to its file. */
KELTO_CALL_AUDIO_API int32_t MMAFlushLog(void);
/* Copies the engine version (and an empty second text) into the buffers, each cut to its size. */
KELTO_CALL_AUDIO_API int32_t MMAGetVersion(char* pcVersion, uint32_t ulSize, char* pcSecond, uint32_t ulSecondSize);
/* Registers the event function and its user pointer (null switches events off). */
KELTO_CALL_AUDIO_API int32_t MMASetCallback(PFN_MMA_EVENT pfnEvent, void* pUser);
/* Deferred engine work posted back through the host; this engine posts none, so any body is refused. */
KELTO_CALL_AUDIO_API int32_t MMADoVIMONotify(void* pvBody);
/* Engine on (non-zero) or off: off stops no channel but refuses new starts with MMA_ERR_STATE. */
KELTO_CALL_AUDIO_API int32_t MMASetEnabeAudioEngine(uint32_t ulSwitch);

/* ---- Channels ---- */
/* Makes a channel handle. MMA_ERR_RESOURCE when the table is full. */
KELTO_CALL_AUDIO_API int32_t MMAOpenChannel(void** phChannel);
/* Opens the directions of ulSwitch with the record: codecs by payload type (0 PCMU, 8 PCMA), 8 kHz, a packet time
 * of 10 to 60 ms in steps of 10 (0 gives 20), sockets from the pre-open handle or bound to the local address, the
 * peer's address, devices and gains. MMA_ERR_CODEC for another codec, MMA_ERR_NETWORK when no socket pair. */
KELTO_CALL_AUDIO_API int32_t MMAOpen(void* hChannel, tagMMAOPENPARAMS* pstParams, uint32_t ulSwitch);
/* Starts the opened directions of ulSwitch: capture and sending, receiving and play-back. MMA_ERR_DEVICE when
 * the sound server or the selected device cannot be opened (the direction stays stopped). */
KELTO_CALL_AUDIO_API int32_t MMAStart(void* hChannel, uint32_t ulSwitch);
/* Stops the directions of ulSwitch; stopping a stopped direction is not an error. */
KELTO_CALL_AUDIO_API int32_t MMAStop(void* hChannel, uint32_t ulSwitch);
/* Stops and closes the directions of ulSwitch and wipes their SRTP keys; the sockets stay until
 * MMACloseChannel. */
KELTO_CALL_AUDIO_API int32_t MMAClose(void* hChannel, uint32_t ulSwitch);
/* Closes everything of the channel and frees its handle. */
KELTO_CALL_AUDIO_API int32_t MMACloseChannel(void* hChannel);
/* The same as MMACloseChannel for a handle still open; 0 for one already closed (no result is read). */
KELTO_CALL_AUDIO_API void MMAFreeAudioResource(void* hChannel);
/* Binds a UDP pair (RTP even, RTCP + 1) on acAddr from usPort within ulPortRange ports (0 gives 20); writes the
 * bound address and RTP port back and the pre-open handle to *phPreOpen. MMA_ERR_NETWORK when no pair is free. */
KELTO_CALL_AUDIO_API int32_t MMAPreOpen(void** phPreOpen, tagMMAPREOPENPARAMS* pstParams);
/* Releases a pre-open handle; its sockets close once no channel uses them. */
KELTO_CALL_AUDIO_API int32_t MMAPostClose(void* hPreOpen);
/* Sets the peer's RTP address (text at 50, RTP port at 96, RTCP port at 98 or RTP + 1 when 0). */
KELTO_CALL_AUDIO_API int32_t MMASetRemoteAddr(void* hChannel, tagMMATRANS* pstAddr);
/* The same as MMASetRemoteAddr (the record's remote part). */
KELTO_CALL_AUDIO_API int32_t MMAModifyTrans(void* hChannel, tagMMATRANS* pstTrans);
/* Codec changes on a running channel are not supported. */
KELTO_CALL_AUDIO_API int32_t MMAUpdateChanParams(void* hChannel, tagMMAOPENPARAMS* pstParams);
/* Writes the channel's number (its table slot) to *pulChannel. */
KELTO_CALL_AUDIO_API int32_t MMAGetChannel(void* hChannel, uint32_t* pulChannel);
/* Non-zero stops sending media (the channel keeps its RTCP). */
KELTO_CALL_AUDIO_API int32_t MMAMutePacket(void* hChannel, uint32_t ulMute);
/* Non-zero mixes the file that MMAPlayFileEx plays into this channel's send; 0 leaves it out. */
KELTO_CALL_AUDIO_API int32_t MMASetMixing(void* hChannel, uint32_t ulMixing);
/* Accepts the payload types of n decoder entries (PCMU and PCMA only) on the receive side; n 0 keeps the open
 * record's decoder only. MMA_ERR_CODEC when an entry names another codec (nothing changes). */
KELTO_CALL_AUDIO_API int32_t MMASetAllDecParams(void* hChannel, uint32_t ulCount, tagMMADECPARAM* pstEntries);
/* Non-zero plays the captured sound locally too. */
KELTO_CALL_AUDIO_API int32_t MMASetLocalAudioLoop(void* hChannel, uint32_t ulEnable);
/* Non-zero sends the received sound back to the peer in place of the captured one. */
KELTO_CALL_AUDIO_API int32_t MMASetRmtAudioLoop(void* hChannel, uint32_t ulType);
/* Reopens the play-back stream of a receiving channel on its output device. */
KELTO_CALL_AUDIO_API int32_t MMAResetOutputDevice(void* hChannel);
/* Writes the channel's statistics. */
KELTO_CALL_AUDIO_API int32_t MMAGetChannelStatis(void* hChannel, tagMMACHANNELSTATIS* pstStatis);
/* Writes the clock rate of the channel's send codec (8000). */
KELTO_CALL_AUDIO_API int32_t MMAGetClockRate(void* hChannel, uint32_t* pulRate);
/* Reserves the RTP index of a call id (0 also when already reserved); MMA_ERR_RESOURCE when 256 are taken. */
KELTO_CALL_AUDIO_API int32_t MMAGetIndex(uint32_t ulCallId, uint32_t ulProtocol, uint32_t ulRedirect,
                                         uint32_t ulInterval);
/* Releases the RTP index of a call id; MMA_ERR_PARAM when none is reserved. */
KELTO_CALL_AUDIO_API int32_t MMAReleaseIndex(uint32_t ulCallId);

/* ---- SRTP ---- */
/* Protects one direction (ulSend 1 send, 0 receive) with suite AES_CM_128_HMAC_SHA1_80 (auth tag 10) or _32
 * (auth tag 4): cipher 1, auth 3, a 30-byte master key and salt. MMA_ERR_SRTP for anything else. */
KELTO_CALL_AUDIO_API int32_t MMAEnableSrtpInfo(void* hChannel, tagMMASRTPPARAMS* pstSrtp, uint32_t ulSend);
/* Sends plain RTP again and wipes the send keys. */
KELTO_CALL_AUDIO_API int32_t MMADisableSrtpSend(void* hChannel);
/* Accepts plain RTP again and wipes the receive keys. */
KELTO_CALL_AUDIO_API int32_t MMADisableSrtpRecv(void* hChannel);

/* ---- Codecs, devices and volumes ---- */
/* Number of codecs (2: PCMU, PCMA). */
KELTO_CALL_AUDIO_API int32_t MMAGetNumCodecs(uint32_t* pulCount);
/* Fills the caps of codec usIndex; MMA_ERR_PARAM beyond the count. */
KELTO_CALL_AUDIO_API int32_t MMAGetCodecCaps(uint16_t usIndex, tagMMACODECCAPS* pstCaps);
/* Number of sources (MMA_DEVICE_INPUT) or sinks (MMA_DEVICE_OUTPUT); MMA_ERR_DEVICE without a sound server. */
KELTO_CALL_AUDIO_API int32_t MMAGetNumDevices(uint32_t ulType, uint32_t* pulCount);
/* Fills the description (name) of device ulIndex of the type; the last word is the device's PulseAudio index. */
KELTO_CALL_AUDIO_API int32_t MMAGetDeviceCaps(uint32_t ulType, uint32_t ulIndex, tagMMADEVICECAPS* pstCaps);
/* Selects the capture (mask 1), input file (mask 2) and play-back (mask 0x1000) devices of a channel, or of every
 * channel and the defaults for later ones with a null handle. Running streams move at once. */
KELTO_CALL_AUDIO_API int32_t MMAModifyDevice(void* hChannel, tagMMADEVICE* pstDevice);
/* Input gain (mask 2) and output gain (mask 0x2000) of a channel, in tenths (10 = unchanged, at most 100). */
KELTO_CALL_AUDIO_API int32_t MMAModifyVolume(void* hChannel, tagMMAVOLUME* pstVolume);
/* Engine-wide mutes: non-zero ulInMute silences every capture, non-zero ulOutMute every play-back. */
KELTO_CALL_AUDIO_API int32_t MMASetGlobalMute(uint32_t ulInMute, uint32_t ulOutMute, uint32_t ulValue);
/* Volume 0..100 of sink ulDevice (its index in the output list). */
KELTO_CALL_AUDIO_API int32_t MMASetSpeakerVolume(uint32_t ulDevice, uint32_t ulVolume);
/* Reads the volume 0..100 of sink ulDevice. */
KELTO_CALL_AUDIO_API int32_t MMAGetSpeakerVolume(uint32_t ulDevice, uint32_t* pulVolume);
/* Volume 0..100 of source ulDevice (its index in the input list). */
KELTO_CALL_AUDIO_API int32_t MMASetMicrophoneVolume(uint32_t ulDevice, uint32_t ulVolume);
/* Reads the volume 0..100 of source ulDevice. */
KELTO_CALL_AUDIO_API int32_t MMAGetMicrophoneVolume(uint32_t ulDevice, uint32_t* pulVolume);
/* Software gain of every capture (ulType 1) or play-back (ulType 2), 0.0 to 10.0. */
KELTO_CALL_AUDIO_API int32_t MMASetDeviceVolumeScale(uint32_t ulType, float fScale);
/* Reads the software gain of ulType 1 (capture) or 2 (play-back). */
KELTO_CALL_AUDIO_API int32_t MMAGetDeviceVolumeScale(uint32_t ulType, float* pfScale);
/* Mutes (non-zero) or unmutes the selected source in the sound server. */
KELTO_CALL_AUDIO_API int32_t MMASetMicDevMute(int32_t iMute);
/* Mutes (non-zero) or unmutes the selected sink in the sound server. */
KELTO_CALL_AUDIO_API int32_t MMASetSpkDevMute(int32_t iMute);
/* Mutes (non-zero) or unmutes the engine's own play-back streams (the wave out). */
KELTO_CALL_AUDIO_API int32_t MMASetWaveoutMute(int32_t iMute);
/* Reads the selected source's mute. */
KELTO_CALL_AUDIO_API int32_t MMAGetMicDevMute(int32_t* piMute);
/* Reads the selected sink's mute. */
KELTO_CALL_AUDIO_API int32_t MMAGetSpkDevMute(int32_t* piMute);
/* Reads the play-back streams' mute. */
KELTO_CALL_AUDIO_API int32_t MMAGetWaveoutMute(int32_t* piMute);
/* Peak level 0..100 of the last captured 20 ms (0 while nothing captures). */
KELTO_CALL_AUDIO_API int32_t MMAGetMicInputLevel(uint32_t* pulLevel);
/* Peak level 0..100 of the last played 20 ms (0 while nothing plays). */
KELTO_CALL_AUDIO_API int32_t MMAGetSpeakerOutLevel(uint32_t* pulLevel);
/* Bit 0: at least one source exists; bit 1: at least one sink; 0 without a sound server. */
KELTO_CALL_AUDIO_API int32_t MMAGetDeviveStatus(uint32_t* pulStatus);
/* Audio mode: always 0 (the normal mode). */
KELTO_CALL_AUDIO_API int32_t MMAGetAudioMode(uint32_t* pulMode);
/* Extra play-out delay in ms (0 to 500) added to the jitter buffer's depth. */
KELTO_CALL_AUDIO_API int32_t MMASetAudioPlayDelay(int32_t iDelayMs);
/* Jitter buffer: minimum, maximum and starting depth in ms (each 20 to 1000; minimum <= start <= maximum). */
KELTO_CALL_AUDIO_API int32_t MMASetJitBufParams(tagMEDIA_S_JITBUF_PARAMS* pstParams);

/* ---- Sound files and recording ---- */
/* Plays a PCM WAV file (8 or 16 bit) on the selected output, uiLoops + 1 times (0xFFFFFFFF without end), and
 * writes the play handle to *pulHandle; the end sends MMA_EVENT_PLAY_FILE_END. A null record stops *pulHandle
 * (no end event; MMA_ERR_PARAM when it has already ended). MMA_ERR_FILE for a file that cannot be read or is not
 * PCM (nothing plays). */
KELTO_CALL_AUDIO_API int32_t MMAPlayFile(uint32_t* pulHandle, tagMMAPLAYFILE* pstFile);
/* As MMAPlayFile, but the file goes into every sending channel whose mixing is on (it waits while none sends), and
 * also to the speaker when uiForceLocalPlay is set. A null record stops *pulHandle. */
KELTO_CALL_AUDIO_API int32_t MMAPlayFileEx(uint32_t* pulHandle, tagMMAPLAYFILE* pstFile);
/* Records the channel's sound to a WAV file (8 kHz, 16 bit, mono); the record's fields are MediaAudioRecordParams:
 * the file name and the switch (receive 0x3, send 0x30000, both mixed 0x30003). MMA_ERR_FILE when the file cannot
 * be made. */
KELTO_CALL_AUDIO_API int32_t MMARecordStart(void* hChannel, tagMMARECORDPARAMS* pstRecord);
/* Ends the channel's recording and completes its file (0 also when nothing records). */
KELTO_CALL_AUDIO_API int32_t MMARecordStop(void* hChannel);
/* Non-zero pauses the channel's recording, 0 resumes it. */
KELTO_CALL_AUDIO_API int32_t MMARecordPause(void* hChannel, uint32_t ulPause);
/* Records input device ulIndex to pcFile (WAV, 8 kHz mono 16 bit; the codec text must be empty or a G.711 name,
 * the frequency 0 or 8000); a null file stops the recording of that device (0 also when none runs). */
KELTO_CALL_AUDIO_API int32_t MMARecordFileEx(uint32_t ulIndex, const char* pcFile, const char* pcCodec,
                                             uint32_t ulFrequency, int32_t iFifth, uint32_t ulSixth,
                                             uint32_t ulSeventh);

/* ---- Network settings ---- */
/* Statistics interval in ms (1000 to 60000; default 5000): RTCP reports and the MMA_EVENT_NET_INFO and
 * MMA_EVENT_LOCAL_QOS events. */
KELTO_CALL_AUDIO_API int32_t MMASetNetInterval(uint32_t ulIntervalMs);
/* DSCP value (0 to 63) set on every channel's sockets, now and later. */
KELTO_CALL_AUDIO_API void MMASetSendQos(uint32_t ulDscp);
/* Network type, link type, bandwidth limit mode, close wait and empty-packet switch: kept, no effect here. */
KELTO_CALL_AUDIO_API int32_t MMASetNetworkType(uint32_t ulType);
/* Kept, no effect here (see MMASetNetworkType). */
KELTO_CALL_AUDIO_API int32_t MMASetLinkType(uint32_t ulType);
/* Kept, no effect here (see MMASetNetworkType). */
KELTO_CALL_AUDIO_API int32_t MMASetRtpBwLimitMode(uint32_t ulMode);
/* Kept, no effect here (see MMASetNetworkType). */
KELTO_CALL_AUDIO_API int32_t MMASetCloseWait(int32_t iWait);
/* Non-zero sends silence frames while a channel's packets are muted (MMAMutePacket), in place of nothing. */
KELTO_CALL_AUDIO_API int32_t MMASetSendEmptyAudioPktEnable(uint32_t ulEnable);
/* Kept and read back by MMAGetAudioPktRedNumInGrell (no tunnel sends redundant packets here). */
KELTO_CALL_AUDIO_API int32_t MMASetAudioPktRedNumInGrell(tagMedia_S_AUDIO_PKT_RED_NUM_GRELL* pstRed);
/* Reads the values MMASetAudioPktRedNumInGrell kept (0, 0 at first). */
KELTO_CALL_AUDIO_API int32_t MMAGetAudioPktRedNumInGrell(tagMedia_S_AUDIO_PKT_RED_NUM_GRELL* pstRed);
/* Quality notification: with uiNotify set, MMA_EVENT_LOCAL_QOS every uiInterval seconds (at least 5) carrying
 * these thresholds; with uiNotify 0 the event stops. A threshold of 0 keeps the engine's own. */
KELTO_CALL_AUDIO_API int32_t MMASetQosInfo(tagMMAQOSINFO* pstQosInfo);
/* Only tunnel type 0 (none) is accepted; the others answer MMA_ERR_NOT_SUPPORTED. */
KELTO_CALL_AUDIO_API int32_t MMAInitTunnel(const char* pcText, uint32_t ulType);

/* ---- Not supported: each logs the call and answers MMA_ERR_NOT_SUPPORTED ---- */
/* Tunnels, sub-tunnels and multiplexing. */
KELTO_CALL_AUDIO_API int32_t MMAGrellInitSubTunnel(void);
/* Not supported (tunnels). */
KELTO_CALL_AUDIO_API int32_t MMAGrellUninitSubTunnel(void);
/* Not supported (tunnels). */
KELTO_CALL_AUDIO_API int32_t MMAGrellBindSubTunnel(int32_t iValue);
/* Not supported (multiplexing). */
KELTO_CALL_AUDIO_API int32_t MMASetRecvMultiplexMode(uint32_t ulCallId, uint32_t ulFlag, uint32_t ulId);
/* Not supported (multiplexing). */
KELTO_CALL_AUDIO_API int32_t MMASetMultiplexMode(uint32_t ulCallId);
/* Not supported (client keep-alive through a tunnel). */
KELTO_CALL_AUDIO_API int32_t MMASetClientKeepAlive(uint32_t ulCallId, uint32_t ulTime, uint32_t ulPayloadType,
                                                   void* pstAddr);
/* Not supported (SECS protection). */
KELTO_CALL_AUDIO_API int32_t MMAEnableSecsInfo(void* hChannel, int32_t iValue, tagMMASECSPARAMS* pstSecs,
                                               uint32_t ulSend);
/* Not supported (chip encryption). */
KELTO_CALL_AUDIO_API int32_t MMAEnableChipEncrypt(uint32_t ulFlag);
/* Not supported (TC link). */
KELTO_CALL_AUDIO_API int32_t MMAConnectTC(const char* pcText, int32_t* piResult);
/* Not supported (TC link). */
KELTO_CALL_AUDIO_API int32_t MMADisConnectTC(void);
/* Not supported (TC link). */
KELTO_CALL_AUDIO_API int32_t MMAGetTCLog(void);
/* Not supported (TC link address). */
KELTO_CALL_AUDIO_API int32_t MMAGetIPAddr(char* pcAddr, uint16_t* pusPort);
/* Not supported (multicast). */
KELTO_CALL_AUDIO_API int32_t MMAOpenMutiCast(void* pstCodec);
/* Not supported (multicast). */
KELTO_CALL_AUDIO_API int32_t MMAAddMutiCast(tagMMATRANS* pstAddr);
/* Not supported (multicast). */
KELTO_CALL_AUDIO_API int32_t MMARemoveMutiCast(tagMMATRANS* pstAddr);
/* Not supported (multicast). */
KELTO_CALL_AUDIO_API int32_t MMASelectMutiCast(tagMMATRANS* pstAddr, uint32_t ulValue);
/* Not supported (multicast). */
KELTO_CALL_AUDIO_API int32_t MMACloseMutiCast(void);
/* Not supported (multicast). */
KELTO_CALL_AUDIO_API int32_t MMASetMutiCastTimeout(tagMMATRANS* pstAddr, uint32_t ulTimeout);
/* Not supported (multicast). */
KELTO_CALL_AUDIO_API int32_t MMASetMutiCastCodec(void* pstCodec);
/* Not supported (OpenSL ES). */
KELTO_CALL_AUDIO_API int32_t MMASetOpenSLESMode(int32_t iMode);
/* Not supported (echo canceller). */
KELTO_CALL_AUDIO_API int32_t MMASetAecParams(void* pstRecord);
/* Not supported (noise reduction). */
KELTO_CALL_AUDIO_API int32_t MMASetAnr(uint32_t ulValue, uint16_t usFirst, uint16_t usSecond);
/* Not supported (equaliser). */
KELTO_CALL_AUDIO_API int32_t MMASetUpEqParams(tagAUDIOEQCONFIG* pstConfig);
/* Not supported (equaliser). */
KELTO_CALL_AUDIO_API int32_t MMAGetUpEqParams(tagAUDIOEQCONFIG* pstConfig);
/* Not supported (equaliser). */
KELTO_CALL_AUDIO_API int32_t MMASetDownEqParams(tagAUDIOEQCONFIG* pstConfig);
/* Not supported (equaliser). */
KELTO_CALL_AUDIO_API int32_t MMAGetDownEqParams(tagAUDIOEQCONFIG* pstConfig);
/* Not supported (H.460). */
KELTO_CALL_AUDIO_API int32_t MMASetH460Type(uint32_t ulType);
/* Not supported (DTMF). */
KELTO_CALL_AUDIO_API int32_t MMATriggerDTMF(void* hChannel, uint32_t ulKey, uint32_t ulMode);
/* Not supported (PCM play-back through the device from the host). */
KELTO_CALL_AUDIO_API int32_t MMAStartDevicetoPlayPCM(uint32_t ulValue, void* pvData);
/* Not supported (audio routes of handsets). */
KELTO_CALL_AUDIO_API int32_t MMASetRouting(int32_t iRoute);
/* Not supported (audio routes). */
KELTO_CALL_AUDIO_API int32_t MMAGetRouting(int32_t* piRoute);
/* Not supported (audio routes). */
KELTO_CALL_AUDIO_API int32_t MMASetInputRoute(uint32_t ulRoute);
/* Not supported (audio routes). */
KELTO_CALL_AUDIO_API int32_t MMAGetInputRoute(uint32_t* pulRoute);
/* Not supported (audio routes). */
KELTO_CALL_AUDIO_API int32_t MMASetOutputRoute(uint32_t ulRoute);
/* Not supported (audio routes). */
KELTO_CALL_AUDIO_API int32_t MMAGetOutputRoute(uint32_t* pulRoute);
/* Not supported (output sound channel choice). */
KELTO_CALL_AUDIO_API int32_t MMASetOutSoundChannel(uint32_t ulChannel);
/* Not supported (conference play-back). */
KELTO_CALL_AUDIO_API int32_t MMAPlayFileConf(tagMMAPLAYFILE* pstFile);
/* Not supported (conference play-back). */
KELTO_CALL_AUDIO_API int32_t MMAPausePlayFileConf(uint32_t ulValue);
/* Not supported (conference play-back). */
KELTO_CALL_AUDIO_API int32_t MMAStopPlayFileConf(void);
/* Not supported (conference mixing). */
KELTO_CALL_AUDIO_API int32_t MMASetConfMute(void* hChannel, uint32_t ulMute);
/* Not supported (conference mixing). */
KELTO_CALL_AUDIO_API int32_t MMASetChannelUpMix(void* hChannel, uint32_t ulMix);
/* Not supported (conference mixing). */
KELTO_CALL_AUDIO_API int32_t MMASetChannelDownMix(void* hChannel, uint32_t ulMix);
/* Not supported (FEC). */
KELTO_CALL_AUDIO_API int32_t MMASetAudioFec(void* hChannel, uint32_t ulFec);
/* Not supported (redundancy). */
KELTO_CALL_AUDIO_API int32_t MMASetRedunLevel(uint32_t ulLevel);
/* Not supported (redundant payload types). */
KELTO_CALL_AUDIO_API int32_t MMASetTouseRedPtValueSwitch(uint32_t ulSwitch);
/* Not supported (speed adaption). */
KELTO_CALL_AUDIO_API int32_t MMAEnableUpDownSpeed(uint32_t ulFlag);
/* Not supported (error-concealment packets). */
KELTO_CALL_AUDIO_API int32_t MMASetEnableECPkt(uint32_t ulFlag);
/* Not supported (network self test). */
KELTO_CALL_AUDIO_API int32_t MMASetNetAte(int32_t iMode);
/* Not supported (self test). */
KELTO_CALL_AUDIO_API int32_t MMAEnableAutoTest(uint32_t ulFlag);
/* Not supported (CHR reports). */
KELTO_CALL_AUDIO_API int32_t MMASetCHRCollectDuration(uint32_t ulDuration);
/* Not supported (recording through a host function). */
KELTO_CALL_AUDIO_API int32_t MMASetRecordCallBack(void* pfnRecord);
/* Not supported (recording through a host function). */
KELTO_CALL_AUDIO_API int32_t MMARecordEx(void* pstRecord);

#ifdef __cplusplus
}
#endif

#endif
