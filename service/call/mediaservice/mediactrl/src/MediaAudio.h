// The audio engine adapter: the one way the media service reaches the audio engine, directly on the caller's
// thread or posted to the media thread (module 1).
#pragma once

#include <stdint.h>

#include <string>

#include "MediaAudioRecords.h"
#include "MediaMsg.h"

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
    int32_t OpenLog(uint32_t ulLevel, uint32_t ulSize);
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
    // Synchronous message 31: the engine's channel number of a handle.
    int32_t GetChannel(void* hChannel, uint32_t& channel);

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
    uint32_t m_ulLogSize = 0;
    std::string m_strVersion;
    std::string m_strDeviceName;
};
