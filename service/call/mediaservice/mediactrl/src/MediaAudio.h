// The audio engine adapter: the one way the media service reaches the audio engine, directly on the caller's
// thread or posted to the media thread (module 1).
#pragma once

#include <stdint.h>

#include <netinet/in.h>

#include <string>

#include "MediaAudioRecords.h"
#include "MediaMsg.h"
#include "kelto_call_mediaservice.h"

// Echo-cancellation settings as the caller gives them.
struct CMeidaAecParams {
    uint8_t ucFirst;
    uint8_t ucSecond;
    uint16_t usWord;
    uint8_t ucThird;
    uint8_t ucFourth;
    uint8_t ucFifth;
};

// A multicast stream: its address and its codec.
class CMutiCastInfo {
public:
    virtual ~CMutiCastInfo() = default;

    CIpAddr stAddr;
    std::string strCodecName;
    uint32_t ulPayloadType = 0;
    uint32_t ulPacketTime = 0;
    uint32_t ulClockRate = 0;
};

// Size of one caller channel entry (tagMEDIA_CHAN_PARAMS).
constexpr size_t MEDIA_CHAN_PARAMS_SIZE = sizeof(tagMEDIA_CHAN_PARAMS);

class CAudio {
public:
    CAudio();
    virtual ~CAudio();
    CAudio(const CAudio&) = delete;
    CAudio& operator=(const CAudio&) = delete;

    // ---- Set-up, in this order at service start ----
    void SetSystemVqe(uint32_t ulSwitch) { m_ulSystemVqe = ulSwitch; }
    void SetDeviceName(const std::string& name) { m_strDeviceName = name; }
    void SetLogPath(const std::string& path) { m_strLogPath = path; }
    // The engine's log level and size (in MB, as the host gives it; the engine takes KB).
    int32_t OpenLog(uint32_t ulLevel, uint32_t ulSizeMB);
    int32_t SetTrace(uint32_t ulFirst, uint32_t ulSecond);
    // MMAInit, then the engine's event function; the init result (a failed registration is only logged).
    int32_t Init(const std::string& userId);
    static void SetAudioITMSGCallback(PFN_MEDIA_SEND_MSG_TO_SELF pfnPost);
    int32_t Finish();

    // ---- Direct calls ----
    int32_t ConnectTC(const char* pcText, int32_t& result);
    int32_t DisConnectTC();
    int32_t SetEnableAudioEngine(uint32_t ulSwitch);
    int32_t GetDeviceNum(uint32_t ulType, uint32_t& count);
    int32_t GrellInitSubTunnel();
    int32_t GrellUninitSubTunnel();
    int32_t GrellBindSubTunnel(int32_t value);
    int32_t PostClose(void* hPreOpen);
    int32_t ReleaseIndex(uint32_t ulIndex);
    int32_t FreeAudioResource(void* hChannel);
    void GetVIMOVersion(std::string& version) const { version = m_strVersion; }

    int32_t GetDeviceCaps(CMediaAudioDeviceCapsList* pList);
    int32_t GetDeviceCapsByType(uint32_t ulType, CMediaAudioDeviceCapsList* pList);
    int32_t GetCodecsCaps(CMediaAudioCodecCapsList* pList);
    // -1 when no codec has the payload type (after asking every codec).
    int32_t GetCodecCaps(uint32_t ulPayloadType, CMediaAudioCodecCaps* pCaps);
    int32_t PreOpen(CMediaAudioParams* pParams);
    int32_t StartPlayFile(CMediaPlayFileParams* pParams);
    int32_t StopPlayFile(CMediaPlayFileParams* pParams);
    int32_t OpenAudioHandle(void** phChannel);
    int32_t CloseAudioHandle(void** phChannel);

    // ---- Posted to the media thread ----
    // 0 once queued; -1 for a null handle or when nothing was queued.
    int32_t Open(void** phChannel, const CMediaAudioParams* pParams, uint32_t ulSwitch);
    // Returns after the engine close ran on the media thread; -1 when it did not within 6,000 ms.
    int32_t Close(void** phChannel, uint32_t ulSwitch);
    int32_t Start(void* hChannel, uint32_t ulSwitch);
    int32_t Stop(void* hChannel, uint32_t ulSwitch);
    // Synchronous message 31: the engine's channel number of a handle (written also when the engine's status is
    // not 0); 0, or -1.
    int32_t GetChannel(void* hChannel, uint32_t* puiChannel);

    // ---- Channel controls, posted in order with the channel's open, start, stop and close; 0 once queued, -1 when
    // nothing was queued (no post function, a null record, a block too large for a media message). ----
    int32_t MutePacket(void* handle, uint32_t value);
    int32_t SetSrtpSend(void* handle, const tagMMASRTPPARAMS* record);
    int32_t SetSrtpRecv(void* handle, const tagMMASRTPPARAMS* record);
    int32_t SetSecsSend(void* handle, const tagMMASECSPARAMS* record);
    int32_t SetSecsRecv(void* handle, uint8_t value, const tagMMASECSPARAMS* record);
    int32_t SetRtpSend(void* handle);
    int32_t SetRtpRecv(void* handle);
    int32_t SetMixingAudio(void* handle, uint32_t value);
    int32_t SetConfDownMute(void* handle, uint32_t value);
    int32_t SetChannelUpMix(void* handle, uint32_t value);
    int32_t SetChannelDownMix(void* handle, uint32_t value);
    int32_t SetLocalAudioLoop(void* handle, uint32_t enable);
    int32_t SetRemoteAudioLoop(void* handle, uint32_t type);
    int32_t SetFec(void* handle, uint32_t value);
    // DTMF key; the engine's third argument is 1 for mode 1, else 0.
    int32_t ReDial(void* handle, uint32_t key, uint32_t mode);
    int32_t StartRecord(void* handle, const tagMMARECORDPARAMS* record);
    int32_t StopRecord(void* handle);
    int32_t PauseRecord(void* handle, uint32_t value);
    // The address text (at most 39 characters), RTP and RTCP port in a 156-byte address record.
    int32_t SetRemoteIpAddr(void* handle, const CIpAddr& addr);
    // count caller channel entries of MEDIA_CHAN_PARAMS_SIZE bytes each become 344-byte decoder entries.
    int32_t SetAllDecParams(void* handle, uint32_t count, const void* pstChanParam);
    int32_t ResetOutputDevice(void* handle);

    // ---- Devices, volumes, sound and recording: direct unless marked posted ----
    int32_t GetSpeakerVolume(uint32_t device, uint32_t* volume);
    int32_t SetSpeakerVolume(uint32_t device, uint32_t volume);
    int32_t GetMicroPhoneVolume(uint32_t device, uint32_t* volume);
    int32_t SetMicroPhoneVolume(uint32_t device, uint32_t volume);
    int32_t SetDeviceVolumeScale(uint32_t device, float scale);
    int32_t GetDeviceVolumeScale(uint32_t device, float* scale);
    // The index is only logged; the engine gets the out pointer alone.
    int32_t GetMicroInputLevel(uint32_t index, uint32_t* level);
    int32_t GetSpeakOutputLevel(uint32_t index, uint32_t* level);
    int32_t SetTouseRedPtSwitch(uint32_t on);
    int32_t EnableUpDownSpeed(uint32_t flag);
    int32_t SetAudioPlayDelay(int32_t delay);
    int32_t GetAudioMode(uint32_t* mode);
    int32_t GetDeviceStautus(uint32_t* status);
    int32_t SetSpkDevMute(int32_t value);
    int32_t SetMicDevMute(int32_t value);
    int32_t SetWaveoutMute(int32_t value);
    int32_t GetMicDevMute(int32_t* value);
    int32_t GetSpkDevMute(int32_t* value);
    int32_t GetWaveoutMute(int32_t* value);
    int32_t SetOpenSLESMode(int32_t mode);
    int32_t SetAudioAnr(uint32_t value, uint16_t first, uint16_t second);
    int32_t SetAECParams(const CMeidaAecParams& params);
    int32_t SetRoute(int32_t route);
    // A failed read leaves *route as it was; an unbound entry point gives -1 and 0.
    int32_t GetRoute(int32_t* route);
    int32_t GetInputRoute(uint32_t* route);
    int32_t GetOutputRoute(uint32_t* route);
    // Direction 1 uplink, 2 downlink; 1 for another direction or an unbound entry point.
    int32_t SetEQParams(const CMediaEqConfig& config);
    // As SetEQParams; the configuration takes the engine's values, zeros after a failed or skipped read.
    int32_t GetEQParams(CMediaEqConfig& config);
    int32_t StartRecord(uint16_t index, const char* fileName, const char* codecName, uint32_t frequency, int32_t fifth);
    int32_t StopRecord(uint16_t index);
    // pstRecord: the caller's record; its operation word (byte 44) is logged on failure.
    int32_t RecordEx(const void* pstRecord);
    int32_t SetRecordFunc(void* function);
    int32_t PlayFileConf(const CMediaPlayFileParams& params);
    int32_t PauseFileConf(uint32_t value);
    int32_t StopPlayFileConf();
    // Posted; a null handle changes the device of every channel.
    int32_t ModifyDevice(void* handle, const CMediaAudioDevice& device);
    // Posted with a handle; with null the global mute is set at once (-1 when the engine refuses).
    int32_t ModifyVolume(void* handle, const CMediaAudioVolume& volume);
    int32_t SetInputRoute(uint32_t route);      // posted
    int32_t SetOutputRoute(uint32_t route);     // posted
    int32_t SetOutSoundChannel(uint32_t channel); // posted

    // ---- Network, multicast and diagnostics: direct unless marked posted ----
    int32_t SetNetworkType(uint32_t type);
    int32_t SetNetAte(int32_t mode);
    int32_t SetLinkType(uint32_t type);
    // The engine gets an empty text and the type.
    int32_t SetKavunOrGrellTunnel(uint32_t type);
    int32_t SetRedLevel(uint32_t level);
    int32_t SetNetInfoInterval(uint32_t interval);
    int32_t SetAudioCloseWait(int32_t value);
    int32_t SetNetQosInfo(const void* pstQosInfo);
    int32_t CreateRTPIndex(uint32_t callId, uint32_t protocol, uint32_t redirect, uint32_t interval);
    int32_t SetRtpBandWidthLimitMode(uint32_t mode);
    void SetSendQos(uint32_t value);
    int32_t SetH460Type(uint8_t type);
    int32_t SetMultiplexMode(uint32_t callId);
    int32_t SetClientKeepAlive(uint32_t callId, uint32_t time, uint8_t payloadType, const sockaddr_in* addr);
    int32_t SetRecvMultiplexMode(uint32_t callId, uint32_t flag, uint32_t id);
    int32_t SetJitBuf_Params(const tagMEDIA_S_JITBUF_PARAMS* params);
    int32_t SetAudioPktRedNumInGrell(const tagMedia_S_AUDIO_PKT_RED_NUM_GRELL* record);
    int32_t GetAudioPktRedNumInGrell(tagMedia_S_AUDIO_PKT_RED_NUM_GRELL* record);
    int32_t SetAudioSendECPkt(uint32_t flag);
    int32_t SetSendEmptyAudioPktEnable(uint32_t flag);
    int32_t SetAudioEnableChipEncrypt(uint32_t flag);
    int32_t SetCHRCollectDuration(uint32_t duration);
    // -1 (not the engine's code) when the engine refuses.
    int32_t OpenMutiCast(const CMutiCastInfo& info);
    int32_t SetMutiCastCodec(const CMutiCastInfo& info);
    int32_t AddMutiCast(const CIpAddr& addr);
    int32_t RemoveMutiCast(const CIpAddr& addr);
    int32_t SelectMutiCast(const CIpAddr& addr, uint32_t value);
    // A null address reaches the engine as null.
    int32_t SetMutiCastTimeout(const CIpAddr* addr, uint32_t timeout);
    int32_t CloseMutiCast();
    int32_t GetVersion(char* version, uint32_t size, char* tcVersion, uint32_t tcSize);
    // -1 with the outputs untouched when the engine fails; an unbound entry point gives "" and 0.
    int32_t GetIPAddr(std::string& text, uint32_t& port);
    int32_t GetTCLog();
    int32_t SetEnableAutoTest(uint32_t flag);
    void FlushAudioLog();
    void UpdateLogParams(int32_t first, int32_t second);    // posted
    void UpdateVIMOLogParams(int32_t level, int32_t size);  // posted

    // Module 1 of the media thread.
    static void ProcessZORPMsg(tagMSG_S_Block* pstMsg);
    // Posts handler with its two values and a copy of the data to module 1; the post function's result, 1 without one.
    static uint32_t AudioAsynMsgCall(pfnAsynFuncHandle pfnHandler, uint32_t ulValue1, uint32_t ulValue2,
                                     const void* pData, uint32_t ulLen);

    const std::string& Version() const { return m_strVersion; }

private:
    uint32_t m_ulSystemVqe = 0;
    std::string m_strLogPath;
    uint32_t m_ulLogLevel = 0;
    uint32_t m_ulLogSizeMB = 0;
    std::string m_strVersion;
    std::string m_strDeviceName;
};
