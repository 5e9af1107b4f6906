// The media session's channel conversions that need no session state: the audio codec table and the direction
// switches.
#pragma once

#include <stdint.h>

#include <string>

#include "kelto_call_mediaservice.h"

// The audio codec table: for protocol 0 .. 14 the name and, where the row has them, the payload type and the
// sample rate (kHz); a row without a value leaves that output as it was; a protocol above 14 changes nothing.
void GetAudioCodecName_Pt_SampleRate(uint32_t protocol, uint32_t& payloadType, uint32_t& sampleRate,
                                     std::string& name);

// Audio direction to the stream switch: 0 → 3, 1 → 0x30000, 2 → 0x30003, others 0.
uint32_t ConvertAudioDirectionToSwitch(uint32_t direction);

// Video direction to the channel switch, ORed into `switchWord`: 2 → 0x1F, 1 → 0x07, 0 → 0x18, others set it to 0;
// source kind 3 clears 0x12; a main-video encoder in local preview (mode 1) clears 0x04.
void ConvertVideoDirectionToSwitch(uint32_t sourceKind, uint32_t direction, uint32_t mainEncoderMode,
                                   uint32_t& switchWord);

#include <map>
#include <memory>
#include <vector>

#include "MediaAudioRecords.h"
#include "MediaVideoDefine.h"
#include "mediamutex.h"

class CAudio;

// Media states of a stream.
constexpr uint32_t MEDIA_STATE_NONE = 0;
constexpr uint32_t MEDIA_STATE_STARTED = 1;
constexpr uint32_t MEDIA_STATE_OPENED = 2;
constexpr uint32_t MEDIA_STATE_CLOSED = 3;

// Preview states of a stream.
constexpr uint32_t MEDIA_PREVIEW_NONE = 0;
constexpr uint32_t MEDIA_PREVIEW_OFF = 1;
constexpr uint32_t MEDIA_PREVIEW_SET_ON = 2;
constexpr uint32_t MEDIA_PREVIEW_DONE = 3;

// The call protocol that takes no part in the sub-tunnels.
constexpr uint32_t MEDIA_CALL_PROTOCOL_NO_TUNNEL = 3;

// Media types the manager looks sessions up by (handle kinds 1, 2, 4; 16 a video preview session).
constexpr uint32_t MEDIA_KIND_AUDIO = 1;
constexpr uint32_t MEDIA_KIND_VIDEO = 2;
constexpr uint32_t MEDIA_KIND_DATA = 4;
constexpr uint32_t MEDIA_KIND_VIDEO_PREVIEW = 16;

// Number of samples per quality series.
constexpr uint32_t MEDIA_QOS_SAMPLES = 65535;

// The session callback: kind, user data, data.
using PFN_MEDIA_SESSION_CALLBACK = uint32_t (*)(uint32_t kind, void* pUserData, void* pData);

// The media of one call: parameters, engine handles and states of its audio, main video and data streams.
// Created and owned by the session manager. Construction and destruction make the sub-tunnel calls of the
// audio and main video adapters of the running service (none when no service is running).
class CMediaSession {
public:
    CMediaSession();
    virtual ~CMediaSession();
    // Nothing copies a session: its locks and engine handles are its own.
    CMediaSession(const CMediaSession&) = delete;
    CMediaSession& operator=(const CMediaSession&) = delete;

    virtual void* GetAudioHandle() { return m_pAudioHandle; }
    virtual void SetAudioHandle(void* handle) { StoreHandle(m_pAudioHandle, handle); }
    virtual CMediaAudioParams* GetAudioParamsPtr() { return m_pAudioParams; }
    // Replaces the audio record by a copy of params (null: no change); the copy's codec options are cleared.
    virtual void SetAudioParams(const CMediaAudioParams* params);
    virtual void* GetVideoHandle() { return m_pVideoHandle; }
    virtual void SetVideoHandle(void* handle) { StoreHandle(m_pVideoHandle, handle); }
    virtual CMediaVideoParams* GetVideoParamsPtr() { return m_pVideoParams; }
    // Replaces the main video record by a copy of params (null: no change).
    virtual void SetVideoParams(const CMediaVideoParams* params);
    virtual void* GetDataHandle() { return m_pDataHandle; }
    virtual void SetDataHandle(void* handle) { StoreHandle(m_pDataHandle, handle); }
    virtual CMediaVideoParams* GetDataParamsPtr() { return m_pDataParams; }
    // Replaces the data record by a copy of params (null: no change).
    virtual void SetDataParams(const CMediaVideoParams* params);
    virtual uint32_t GetAudioMediaState();
    virtual uint32_t GetAudioRunState();
    // Records nothing: no audio state event is tracked.
    virtual void SetAudioRunState(uint32_t state);
    virtual uint32_t GetVideoRunState();
    // State 6 sets 0x08, state 2 sets 0x02; others change nothing.
    virtual void SetVideoRunState(uint32_t state);
    virtual uint32_t GetDataRunState();
    // State 4 sets 0x04, state 0 sets 0x01; others change nothing.
    virtual void SetDataRunState(uint32_t state);
    virtual uint32_t GetAudioTransOption() { return m_uiAudioTransOption; }
    // Direction 0/1/2 to 0x3/0x30000/0x30003; others 0.
    virtual void SetAudioTransOption(uint32_t direction);
    virtual uint32_t GetVideoTransOption() { return m_uiVideoTransOption; }
    // Direction 0/1/2 to 2/1/3; others 0.
    virtual void SetVideoTransOption(uint32_t direction);
    virtual uint32_t GetDataTransOption() { return m_uiDataTransOption; }
    virtual void SetDataTransOption(uint32_t direction);
    virtual uint32_t GetVideoComOption() { return m_uiVideoComOption; }
    virtual void SetVideoComOption(uint32_t option) { m_uiVideoComOption = option; }
    virtual uint32_t GetDataComOption() { return m_uiDataComOption; }
    virtual void SetDataComOption(uint32_t option) { m_uiDataComOption = option; }
    // Direction bits: bit 0 send, bit 1 receive. The switches to start and stop a stream with.
    virtual uint32_t GetVideoStartSwitch(uint32_t directionBits);
    virtual uint32_t GetVideoStopSwitch(uint32_t directionBits);
    virtual uint32_t GetDataStartSwitch(uint32_t directionBits);
    virtual uint32_t GetDataStopSwitch(uint32_t directionBits);
    // 0 in every state.
    virtual uint32_t IsOpenAudio();
    virtual uint32_t IsOpenVideo();
    virtual uint32_t IsOpenData();

    // ---- Addresses ----
    // 1 when the record is usable: type 2 or 23 with a text; else 0, logged.
    static uint32_t CheckIpAddrParam(const _MEDIA_NET_ADDR_S* pstAddr);
    // 1 when pstAddr changes a stored address: never for the first address; another text, or the same text with
    // another RTP port.
    static uint32_t IsIpAddrChange(const CMediaTransAddr* pMediaTransAddr, const _MEDIA_NET_ADDR_S* pstAddr);
    // Record to stored address (types 2 and 23 only; the scope word for 23 only).
    static void ConverNetAddrToCMediaTransAddr(const _MEDIA_NET_ADDR_S* pstAddr, CMediaTransAddr& addr);
    // Stored address to record: text (at most 40 bytes for type 23, 16 for type 2, NUL-terminated), type and RTP
    // port; the RTCP port is left as it is.
    static void ConverCMediaTransAddrToNetAddr(const CMediaTransAddr& addr, _MEDIA_NET_ADDR_S* pstAddr);
    // Stores the remote address of channel type 0, 1 or 2, marking a change; nothing reaches the engine. -1 for a
    // refused record, 0 otherwise (an unknown type is logged).
    virtual int32_t SetRemoteAddr(uint32_t mediaType, const _MEDIA_NET_ADDR_S* pstAddr);
    // The local address and ports the engine uses for channel type 0, 1, 2 or 4 (ICP audio), pre-opening the ports
    // on the first query; later queries answer the first address. 0, or -1.
    virtual int32_t GetLocalAddr(uint32_t mediaType, _MEDIA_NET_ADDR_S* pstAddr);
    // Push the stored remote address into the running engine channel; the adapter's result, -1 when the adapter,
    // handle or parameters are missing. The data stream gets RTCP port 0.
    virtual int32_t SetAudioRemoteAddr();
    virtual int32_t SetVideoRemoteAddr();
    virtual int32_t SetDataRemoteAddr();

    // ---- Crypto information ----
    // Stores the keys of channel type 0, 1 or 2 for direction after setting the stream's transfer option; 0 always.
    virtual int32_t SetCryptoInfo(uint32_t mediaType, uint32_t direction, uint8_t value,
                                  const _MEDIA_CRYPTO_PARAMS* pstCrypto);
    // SRTP keys are stored with their change marks (applied later); SECS keys are applied at once on an open
    // stream. An unknown crypto type stores nothing. 0 always.
    int32_t SetAudioCryptoInfo(uint32_t direction, uint8_t value, const _MEDIA_CRYPTO_PARAMS* pstCrypto);
    int32_t SetVideoCryptoInfo(uint32_t direction, uint8_t value, const _MEDIA_CRYPTO_PARAMS* pstCrypto);
    int32_t SetSecondVideoCryptoInfo(uint32_t direction, uint8_t value, const _MEDIA_CRYPTO_PARAMS* pstCrypto);
    // Copies the SRTP keys into the half (halves) of direction, old key bytes wiped first, at most 64 bytes;
    // updates the change marks; returns the suite.
    uint32_t CopySrtpCryptoInfo(const _MEDIA_CRYPTO_PARAMS* pstCrypto, uint32_t direction, uint32_t mediaType,
                                CMediaSrtpInfo& info);
    // 1 when a change mark may be rewritten: the keys changed or were already applied.
    static uint32_t IsNeedToUpdCryptoFlag(uint32_t changed, uint32_t applied);
    // 1 when the record differs from the stored half (halves) of direction; unknown directions count as changes.
    static uint32_t IsSrtpCryptoInfoChange(const _MEDIA_CRYPTO_PARAMS* pstCrypto, uint32_t direction,
                                           const CMediaSrtpInfo& info);
    static void CopySecsCryptoInfo(const _MEDIA_CRYPTO_PARAMS* pstCrypto, uint32_t direction, uint8_t value,
                                   CMediaSecsInfo& info);

    // ---- SRTP and SECS setup of open streams ----
    // Hands the stored SRTP keys of each enabled audio direction to the engine when the stream's SRTP switch is on
    // and marks the direction as running SRTP. 1 applied, 0 without adapter, record or handle, or with suite 0.
    virtual uint32_t setAudioSrtpParams();
    // The suite fields of the audio suite (cipher, authentication, key and tag lengths, services); zeros for a
    // suite other than 1 or 2; the cipher key length is left as it is.
    void getAudioSrtpParamsSuite(tagMMASRTPPARAMS& record) const;
    // Hands the stored SECS keys of each enabled audio direction to the engine. 1, or 0 when something is missing.
    virtual uint32_t setAudioSecsParams();
    // Switches the directions of audioSwitch (0x30000 send, 3 receive, 0x30003 both) that run SRTP back to plain
    // RTP; the keys of a switched-back direction are wiped, the suite stays.
    virtual void DisableAudioSrtp(uint32_t audioSwitch);
    // As setAudioSrtpParams for the main video (second 0) or the data stream (second non-zero), each from its own
    // keys, switch and transfer option.
    virtual uint32_t SetVideoSrtpParams(uint32_t second);
    void GetVideoSrtpParamsSuite(tagMMVSRTPPARAMS& record) const;
    // Switches the directions of the stream's transfer option that run SRTP back to plain RTP, wiping their keys;
    // the suite returns to 0 once neither direction runs SRTP. 1, or 0 when something is missing.
    virtual uint32_t ClearVideoSrtpParams(uint32_t second);
    // As setAudioSecsParams for the main video or the data stream.
    virtual uint32_t SetVideoSecsParams(uint32_t second);
    // Renews the main video's SRTP for direction: applies the keys when its SRTP switch is on, else clears them. 0.
    virtual int32_t UpdateSrtp(uint32_t direction);

    // ---- Channel record conversions ----
    // The audio part's codec into codec (codec table, packet time 0 as 20, RFC 2833 payload only when used).
    void CopyAudioCodecParams(const tagMEDIA_AUDIO_CHAN_PARAMS& part, uint32_t bitRate, uint32_t virtualChan,
                              CMediaAudioCodec& codec) const;
    // The record's SRTP/SECS switches, remote address (marking a change in the audio change flags) and ICP client
    // address into trans.
    void CopyAudioTransParams(const tagMEDIA_CHAN_PARAMS& chan, CMediaAudioTrans& trans);
    // ConvertVideoDirectionToSwitch with the main video encoder's mode word.
    void ConvertVideoDirectionToSwitch(uint32_t sourceKind, uint32_t direction, uint32_t& switchWord) const;
    // Name and payload type of a video protocol: H.263 is sent as 34 unless its RFC number is 2429.
    static void GetVideoCodecNameAndPt(uint32_t protocol, uint32_t& payloadType, uint32_t rfc, std::string& name);
    // The video part into one codec. Counts are bounded by the codec's tables: 18 decoder entries, 7 SVC layers,
    // 4 resolution entries. Both limited-tunnel sizes set override the size, frame rates and data rate (768).
    void CopyVideoEncoderParams(const tagMEDIA_VIDEO_CHAN_PARAMS& part, uint32_t dataRate, uint32_t virtualChan,
                                CMediaVideoCodec& codec) const;
    void CopyVideoDecoderParams(const tagMEDIA_VIDEO_CHAN_PARAMS& part, uint32_t dataRate, uint32_t virtualChan,
                                CMediaVideoCodec& codec) const;
    // The encrypt data rate of an encrypted send channel: uiEncryptBandwidth when non-zero and below the bandwidth,
    // else 0.
    static void SetVideoEncryptBandwidth(const tagMEDIA_CHAN_PARAMS& chan, CMediaVideoCodec& codec);
    // The record's SRTP/SECS and RTCP switches (FIR and PLI for send channels only) and remote address (marking a
    // change) into params. 1 when the remote address was taken, else 0.
    uint32_t CopyVideoTransParams(const tagMEDIA_CHAN_PARAMS& chan, CMediaVideoParams& params);
    // The data stream's source kind for direction (decoder for receive, encoder for send and both); 4, logged,
    // for another direction.
    uint32_t GetSecondVideoStreamType(uint32_t direction) const;

    // ---- Audio stream (audio switch: 3 receive, 0x30000 send, 0x30003 both) ----
    // Completes the audio record from the configuration and opens the engine channel (handle made on first use)
    // towards the remote address (the local one while a preview is set on), then applies SRTP/SECS. Opens only
    // with both addresses and ports set and neither address 0.0.0.0; the record's remote address is the same after
    // the call. 0, -1, or the adapter's error.
    virtual int32_t OpenAudio(uint32_t audioSwitch);
    // Closes the directions of audioSwitch (the stream is marked closed even when the engine close fails); the
    // handle goes once no direction is open. 0, -1, or the adapter's error.
    virtual int32_t CloseAudio(uint32_t audioSwitch);
    virtual int32_t StartAudio(uint32_t audioSwitch);
    virtual int32_t StopAudio(uint32_t audioSwitch);
    virtual int32_t MutePacket(uint32_t value);
    // Releases the engine's per-call resources of the audio handle and forgets the handle.
    virtual void FreeSessionMediaResource();
    // Stores the mixing value (applied again at every open) and hands it to an open channel; -1 without one.
    virtual int32_t SetMixingAudio(uint32_t value);
    virtual uint32_t GetMixingAudio() { return m_uiMixing; }
    // Preview bits: 1 audio, 2 video, 4 data; each stream's preview state becomes set-on (2) or off (1). Returns
    // the video preview state.
    virtual uint32_t SetPreviewType(uint32_t bits);
    // Opens the streams that are not open, or reopens previewed ones. The last open's result, or 0.
    virtual int32_t POCOpenMedia(void* unused);

    // ---- Main video and data streams (video switch: 0x01/0x02/0x04 send side, 0x08/0x10 receive side) ----
    // As OpenAudio for the main video; it also opens for a video-only preview (preview type 2). The first video
    // handle of the session binds the sub-tunnels. The record's remote address is the same after the call.
    virtual int32_t OpenVideo(uint32_t videoSwitch);
    // As OpenVideo for the data stream, under the global media lock; it reads the video transfer option, and also
    // opens when a data codec is in mode 3.
    virtual int32_t OpenData(uint32_t videoSwitch);
    // Closes the parts of videoSwitch (marked closed whatever the engine says); the handle goes once neither side
    // is open.
    virtual int32_t CloseVideo(uint32_t videoSwitch);
    virtual int32_t CloseData(uint32_t videoSwitch);
    virtual int32_t StartVideo(uint32_t videoSwitch);
    // Binds the data sub-tunnels by switch, then starts; under the global media lock.
    virtual int32_t StartData(uint32_t videoSwitch);
    virtual int32_t StopVideo(uint32_t videoSwitch);
    virtual int32_t StopData(uint32_t videoSwitch);

    // ---- Channels (type 0 audio, 1 main video, 2 second video; unknown types logged and answered 0) ----
    // Converts the record into the stream's parameters (only the codec of its direction) and opens the stream.
    virtual int32_t OpenChannel(const tagMEDIA_CHAN_PARAMS& chan);
    virtual int32_t CloseChannel(uint32_t mediaType, uint32_t direction);
    // Start sets, stop clears the coder states of the direction on success.
    virtual int32_t StartChannel(uint32_t mediaType, uint32_t direction);
    // captureSwitch 0 keeps the capture of a send main video running.
    virtual int32_t StopChannel(uint32_t mediaType, uint32_t direction, uint32_t captureSwitch);
    int32_t OpenAudioChannel(const tagMEDIA_CHAN_PARAMS& chan);
    int32_t OpenVideoChannel(const tagMEDIA_CHAN_PARAMS& chan);
    int32_t OpenSeconodVideoChannel(const tagMEDIA_CHAN_PARAMS& chan);
    int32_t CloseAudioChannel(uint32_t direction);
    int32_t CloseVideoChannel(uint32_t direction);
    int32_t CloseSeconodVideoChannel(uint32_t direction);
    int32_t StartAudioChannel(uint32_t direction);
    int32_t StartVideoChannel(uint32_t direction);
    int32_t StartSecondVideoChannel(uint32_t direction);
    int32_t StopAudioChannel(uint32_t direction);
    int32_t StopVideoChannel(uint32_t direction, uint32_t captureSwitch);
    int32_t StopSecondVideoChannel(uint32_t direction);
    // Coder states of direction (1 encoder, 0 decoder, 2 both) := value.
    static void SetAudioCoderState(uint32_t direction, uint32_t value, CMediaAudioParams* params);
    static void SetVideoCoderState(uint32_t direction, uint32_t value, CMediaVideoParams* params);

    // ---- Channel update, restart and save ----
    // The stored SRTP change mark of the channel's direction (send: local, receive: remote); 0 otherwise.
    uint32_t IsMediaChanSrtpInfoChanged(uint32_t mediaType, uint32_t direction);
    // 1 when the record needs the channel restarted: always for audio; for video an SRTP switch, a new remote
    // address, changed key codec parameters (the second video: also frame parameters) or new keys of the direction.
    // 0 for both directions otherwise, and for unknown types.
    virtual uint32_t IsNeedRestartChannel(const tagMEDIA_CHAN_PARAMS& chan);
    uint32_t IsNeedRestartVideoChannel(const tagMEDIA_CHAN_PARAMS& chan);
    uint32_t IsNeedRestartSecondVideoChannel(const tagMEDIA_CHAN_PARAMS& chan);
    // 1 at the first difference in protocol, payload type, profile or packet mode (logged).
    static uint32_t IsVideoCodecKeyParamsChange(const CMediaVideoCodec& oldCodec, const CMediaVideoCodec& newCodec);
    // 1 at the first difference in the frame size, limits, data rates, frame rates or level (logged).
    static uint32_t IsVideoCodecFrameChange(const CMediaVideoCodec& oldCodec, const CMediaVideoCodec& newCodec);
    // 1 when protocol, payload type, sample rate, packet time, VAD or RFC 2833 settings differ.
    static uint32_t IsAudioCodecChange(const CMediaAudioCodec& a, const CMediaAudioCodec& b);
    static uint32_t IsSessionAudioCodecParamChange(const CMediaAudioParams& a, const CMediaAudioParams& b);
    // Stores the changed record and does what the change needs in the engine: nothing, the new remote address, a
    // codec update of the running channel or a restart. Unknown types are logged and answered 0.
    virtual int32_t UpdateChannel(const tagMEDIA_CHAN_PARAMS& chan);
    int32_t UpdateAudioChannel(const tagMEDIA_CHAN_PARAMS& chan);
    int32_t UpdateVideoChannel(const tagMEDIA_CHAN_PARAMS& chan);
    int32_t UpdateSecondVideoChannel(const tagMEDIA_CHAN_PARAMS& chan);
    // Stores a second-video record without the engine; other types store nothing. 0.
    virtual int32_t SaveChanParam(const tagMEDIA_CHAN_PARAMS& chan);
    int32_t SaveVideoChannelParam(const tagMEDIA_CHAN_PARAMS& chan);
    // Stop, close, open and start of the stream with the switch.
    int32_t RestartAudio(uint32_t audioSwitch);
    int32_t RestartVideo(uint32_t videoSwitch);
    int32_t RestartData(uint32_t videoSwitch);
    // Hands the stored codecs of the main video (second 0) or the data stream to the running engine channel.
    virtual int32_t UpdateVideoCodec(uint32_t second, uint32_t videoSwitch);
    // The data encoder at a new size and frame rate, from a scratch copy: the stored parameters keep theirs.
    virtual int32_t UpdateSarvoAuxCodecs(uint32_t width, uint32_t height, uint32_t frameRate);

    // ---- Channel information and session controls ----
    // Fills the six channel records (audio, main video, second video; send then receive) from the stored
    // parameters. 0.
    virtual int32_t GetChannelInfo(tagMEDIA_CHAN_INFO* info);
    int32_t GetAudioChannelInfo(tagMEDIA_CHAN_INFO* info);
    int32_t GetVideoChannelInfo(tagMEDIA_CHAN_INFO* info);
    int32_t GetSecondVideoChannelInfo(tagMEDIA_CHAN_INFO* info);
    // Fills the six real-time parts from the stored figures. 0.
    virtual int32_t GetRealTimeInfo(tagMEDIA_REALTIME_INFO* info);
    int32_t GetAudioRealTimeInfo(tagMEDIA_REALTIME_INFO* info);
    int32_t GetVideoRealTimeInfo(tagMEDIA_REALTIME_INFO* info);
    int32_t GetSecondVideoRealTimeInfo(tagMEDIA_REALTIME_INFO* info);
    // TMMBR bandwidth of the main video (1; 0 sends nothing) or the second video (2; nothing once closed). 0, 1
    // when the stream is missing, or the engine's error; other types 0.
    virtual int32_t SetTmmbr(uint32_t mediaType, uint32_t bandwidth);
    // Stores the engine report's bandwidth (third word) for the stream of its first word (3 or 4 main video).
    void SessionSaveVideoTmmbrBandWidth(const void* report);
    // The main video's stored TMMBR bandwidth; 1 without output or parameters.
    int32_t GetVideoTmmbrBuffer(uint32_t* out);
    // Straight to the engine channel: 0, -1 for a missing handle or adapter, or the adapter's result.
    virtual int32_t ResetOutputDevice();
    virtual int32_t GetHdEncoderMaxCount(uint32_t* count);
    virtual int32_t UpdateSvcUpStream(const tagMEDIA_S_SVC_RESOLUTION_TABLE* table);
    virtual int32_t UpdateSvcBitRate(const tagMEDIA_S_SVC_TMMBR_TABLE* table, uint32_t value);
    virtual int32_t SvcDownStreamTmmbrSendReq(const tagMEDIA_S_SVC_TMMBR_TABLE* table);
    virtual int32_t SetEncoderMaxCap(const tagMEDIA_S_ENCODER_MAX_CAP* cap);
    // On the data stream when second is non-zero, else on the main video.
    virtual int32_t SetCabacEncoderEx(uint32_t second, uint32_t enable);
    // Binds the Grell sub-tunnels of a data conference action (0 and 2, 1, 3); -1 for others.
    virtual int32_t SetGrellTunnelForDataconf(uint32_t action);

    // ---- Codec change decisions ----
    // Asks the change-codec function of the data (capture kind 5) or main video parameters for the next format;
    // 0 with the values untouched when there is none, -1 for a failure or a null value.
    int32_t GetChangeCodecParam(uint32_t captureKind, uint32_t target, uint32_t maxSize, uint32_t* width,
                                uint32_t* height, uint32_t* frameRate, uint32_t* bitRate) const;
    // Clamps a data-rate range to [12, 2000] for kind 1 (H.263) or [12, 30000] otherwise; a minimum not below the
    // maximum becomes 12.
    void CheckEncoderBitrate(int32_t kind, uint32_t* minRate, uint32_t* maxRate) const;
    // Merges a requested main-video encoder change into modify and clamps its data-rate range; -1 for a null
    // record or a payload type of no known codec.
    int32_t GetModifyApplyFmtParam(CMediaVideoCodec* modify, const CMediaVideoCodec* second);

    // ---- Quality bookkeeping (reports of the engines, answers of the end-of-call queries) ----
    // The audio quality report (196 bytes; shorter or null: nothing stored). Past the series capacity the samples
    // are neither stored nor counted (logged once), so every mean stays over stored samples.
    void SessionSaveQosInfoParam(const void* report, uint32_t len);
    // Means of the count samples before end (all 0 when there are none to take); duration count x 5.
    void SessionCountQosParam(uint32_t count, uint32_t end, float& mos, uint32_t& loss, uint32_t& netLoss,
                              uint32_t& jitter, uint32_t& delay, uint32_t& secondLoss, uint32_t& duration);
    // Means over the whole call.
    void SessionGetQosParam(float& mos, uint32_t& loss, uint32_t& netLoss, uint32_t& jitter, uint32_t& delay,
                            uint32_t& secondLoss, uint32_t& duration);
    // The periodic decision: notify set to 1 with the means of an abnormal run that has just ended (its counters
    // cleared). 0, or -1 while there are fewer samples than the run length (or no run length).
    int32_t SessionGetQosInfoParam(uint32_t& notify, float& mos, uint32_t& loss, uint32_t& netLoss, uint32_t& jitter,
                                   uint32_t& delay, uint32_t& secondLoss, uint32_t& duration);
    // The end-of-call decision: notify 1 with the means of the run the call ends in.
    void SessionCheckQosNotifyByEndcall(float& mos, uint32_t& loss, uint32_t& netLoss, uint32_t& jitter,
                                        uint32_t& delay, uint32_t& secondLoss, uint32_t& duration, uint32_t& notify);
    // The latest sample of series 1 to 5; outputs untouched before the first sample.
    void SessionGetInstantQosInfoParam(float& mos, uint32_t& loss, uint32_t& netLoss, uint32_t& jitter,
                                       uint32_t& delay);
    // The end-of-call figures (means, or the engine's summary when it came) into the nineteen outputs: outputs 7
    // to 11 and 13 to 19 are written only with the summary. area is 44 bytes.
    void SessionGetQosParamByEndcall(float& mos, uint32_t& loss, uint32_t& netLoss, uint32_t& jitter,
                                     uint32_t& delay, uint32_t& duration, uint32_t& s15, uint32_t& s20,
                                     uint32_t& s21, uint32_t& s22, float& s10, uint32_t& secondLoss, uint32_t& s25,
                                     uint32_t& s26, uint32_t& s27, uint32_t& s28, uint32_t& present, uint8_t* area,
                                     uint32_t& peak);
    // The audio network report (140 bytes): session QoS values, audio real-time figures, the video send limit and
    // the decoder codec when the engine's decoder changed.
    void SessionSaveNetParam(const void* report, uint32_t len);
    void SessionModifyVideoMaxSendBr(uint32_t rate);
    // MOS report (first word a float), codec report (name from byte 4), audio parameter report (encoder bit rate).
    void SessionSaveMosParam(const void* report, uint32_t len);
    void SessionSaveCodecParam(const void* report, uint32_t len);
    void SessionSaveAudioParams(const void* report, uint32_t len);
    // The video engine's real-time reports (tagMMVRTREPORT; the SVC one 24 of them).
    void SessionSaveVideoRTParam(const void* report, uint32_t len);
    void SessionSaveSecondVideoRTParam(const void* report, uint32_t len);
    void SessionSaveSvcVideoRTParam(const void* report, uint32_t len);
    // Audio protocol number of a codec name (exact, case-sensitive); 15 for an unknown name.
    uint32_t GetAudioProtoTypeByName(const std::string& name) const;
    // The codec name (bounded to 32 bytes with its zero; an empty name leaves text) and the four session QoS
    // values (MOS, loss, delay, jitter). -1 for a null pointer.
    int32_t GetSessionQosInfo(char* text, uint32_t* qos);
    // The session callback's answer for (kind, data), or 0 without one.
    uint32_t CallCallBack(uint32_t kind, void* data);

    // 1 when value is in list.
    static uint32_t isVectorElemExist(const std::vector<uint32_t>& list, uint32_t value);

    // One quality series: the samples and the abnormal-sample counter.
    struct QosSeries {
        uint32_t auiSample[MEDIA_QOS_SAMPLES];
        uint32_t uiAbnormal;
    };

    uint32_t m_uiSessionId = 0;
    uint32_t callId = 0;
    uint32_t callProtocol = 0;
    uint32_t bRtpRedirection = 0;
    std::string m_strCodecName;
    uint32_t m_auiSessionQos[4] = {};
    float m_fQosMos = 0;
    uint32_t m_iQosLost = 0;
    uint32_t m_uiQosNetLoss = 0;
    uint32_t m_iQosJitter = 0;
    uint32_t m_iQosDelay = 0;
    uint32_t m_ulQosNum = 0;
    uint32_t m_ulListabnormityTime = 0;
    uint32_t m_uiQosPeak = 0;
    std::unique_ptr<QosSeries[]> m_pQosSeries; // six series, about 1.5 MB
    uint32_t m_uiSummaryPresent = 0;
    uint8_t m_aucSummary[44] = {};
    uint32_t m_auiSummary[31] = {}; // words 0 to 30 of the last quality report that carried the summary
    bool m_bQosFullLogged = false;
    uint32_t m_bEnableData = 0;
    uint32_t m_uiAudioMediaState = MEDIA_STATE_NONE;
    uint32_t m_uiVideoMediaState = MEDIA_STATE_NONE;
    uint32_t m_uiDataMediaState = MEDIA_STATE_NONE;
    uint32_t m_uiAudioPreviewState = MEDIA_PREVIEW_NONE;
    uint32_t m_uiVideoPreviewState = MEDIA_PREVIEW_NONE;
    uint32_t m_uiDataPreviewState = MEDIA_PREVIEW_NONE;
    uint32_t m_uiMixing = 0;
    uint32_t m_uiRecord = 3;
    uint32_t m_uiMediaType = 0;
    uint32_t m_uiPreviewType = 0;
    PFN_MEDIA_SESSION_CALLBACK m_pfnCallback = nullptr;
    void* m_pCallbackUserData = nullptr;
    MediaMutex m_qosLock;

private:
    // Runs an adapter call that may make or drop one of the session's engine handles on a copy of it, then stores
    // the result under the session table's lock, which the engine-event lookups on engine threads hold.
    template <class Call>
    int32_t WithHandle(void*& slot, Call&& call) {
        void* handle = slot;
        const int32_t result = call(&handle);
        StoreHandle(slot, handle);
        return result;
    }
    void StoreHandle(void*& slot, void* handle);
    // Whether sample index of series (0 MOS .. 5 second loss) is beyond its threshold.
    bool IsQosAbnormal(uint32_t series, uint32_t index) const;
    // The audio adapter when the session has its audio record; null (logged) otherwise.
    CAudio* AudioWithParams();
    // The shared shape of the main video (data false) and data stream operations.
    int32_t OpenVideoStream(bool data, uint32_t videoSwitch);
    int32_t CloseVideoStream(bool data, uint32_t videoSwitch);
    int32_t StartVideoStream(bool data, uint32_t videoSwitch);
    int32_t StopVideoStream(bool data, uint32_t videoSwitch);
    uint32_t IsNeedRestartVideoStream(const tagMEDIA_CHAN_PARAMS& chan, const CMediaVideoParams& stored,
                                      bool second) const;
    int32_t UpdateVideoStream(const tagMEDIA_CHAN_PARAMS& chan, bool second);

    CMediaVideoParams* m_pVideoParams = nullptr;
    void* m_pAudioHandle = nullptr;
    void* m_pVideoHandle = nullptr;
    void* m_pDataHandle = nullptr;
    CMediaAudioParams* m_pAudioParams = nullptr;
    CMediaVideoParams* m_pDataParams = nullptr;
    uint32_t m_uiAudioRunState = 0;
    uint32_t m_uiVideoRunState = 0;
    uint32_t m_uiDataRunState = 0;
    uint32_t m_uiAudioTransOption = 0;
    uint32_t m_uiVideoTransOption = 0;
    uint32_t m_uiDataTransOption = 0;
    uint32_t m_uiVideoComOption = 0xFFFFFFFFu;
    uint32_t m_uiDataComOption = 0xFFFFFFFFu;
    MediaMutex m_runStateLock;
};

// The table of sessions by id. Every operation holds the manager's own recursive lock; take the global media lock
// before it, never after.
class CMediaSessionManager {
public:
    CMediaSessionManager() = default;
    ~CMediaSessionManager();
    CMediaSessionManager(const CMediaSessionManager&) = delete;
    CMediaSessionManager& operator=(const CMediaSessionManager&) = delete;

    // Stores *ppSession (a new session when null) under the next free id and returns it; ids run 1 .. 4294967294
    // and wrap to 1, skipping ids still in use.
    uint32_t CreatSession(CMediaSession** ppSession);
    uint32_t CreatSession();
    // Destroys the session of id; logs and does nothing for 0 or an unknown id.
    void DeleteSession(uint32_t id);
    CMediaSession* GetSessionById(uint32_t id);
    // The session at position (from 1) in ascending id order; null for 0 or past the end.
    CMediaSession* GetSessionByIndex(uint32_t position);
    uint32_t GetSessionIdByAudioHandle(void* handle) { return GetSessionIdByHandle(handle, MEDIA_KIND_AUDIO); }
    uint32_t GetSessionIdByVideoHandle(void* handle) { return GetSessionIdByHandle(handle, MEDIA_KIND_VIDEO); }
    uint32_t GetSessionIdByDataHandle(void* handle) { return GetSessionIdByHandle(handle, MEDIA_KIND_DATA); }
    // The lowest id whose handle of kind (1 audio, 2 video, 4 data) is handle; 0 when none.
    uint32_t GetSessionIdByHandle(void* handle, uint32_t kind);
    uint32_t GetSessionIdBySession(const CMediaSession* session);
    // Stores an engine handle of a session under the table's lock, so that handle lookups never race its change.
    void StoreHandle(void*& slot, void* handle);
    // The lowest id whose audio channel number (asked of the audio adapter, a synchronous media-thread request made
    // with the lock held) is channel; 0 when none or without an audio adapter.
    uint32_t GetSessionIdByAudioChannelId(uint32_t channel);
    // The first session of media type in ascending id order, or null.
    CMediaSession* GetSessionByType(uint32_t type);
    // Deletes every session of type under the global media lock; 0.
    int32_t DeleteSessionByType(uint32_t type);
    uint32_t IsMediaSessionManagerEmpty();

    // For tests: the id handed out last.
    void SetLastIdForTest(uint32_t id) { m_uiLastId = id; }

private:
    std::map<uint32_t, CMediaSession*> m_sessions;
    uint32_t m_uiLastId = 0;
    MediaMutex m_lock;
};
