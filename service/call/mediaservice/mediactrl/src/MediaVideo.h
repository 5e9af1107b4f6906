// The video engine adapter: the media service's one way to the call-video library, directly on the caller's thread
// or posted to the media thread (module 2). Two instances: the main video and the data (second-video) stream.
#pragma once

#include <stdint.h>

#include <netinet/in.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "MediaMsg.h"
#include "MediaVideoDefine.h"
#include "mediamutex.h"

// What the keep-alive thread needs of time: a sleep of one tick. Tests replace it so that no test waits 45 s.
using MediaKeepAliveSleep = std::function<void(uint32_t ms)>;

class CVideo {
public:
    // bData: 0 main video instance, 1 data instance.
    explicit CVideo(int32_t bData = 0);
    virtual ~CVideo();
    CVideo(const CVideo&) = delete;
    CVideo& operator=(const CVideo&) = delete;

    int32_t IsDataInstance() const { return m_bData; }

    // ---- Engine life (main instance) ----
    void SetLogPath(const std::string& path) { m_strLogPath = path; }
    // MMVInit, then (main instance) the event function and the host callbacks; the init result (failed
    // registrations are logged only).
    virtual int32_t Init();
    virtual int32_t Finish();
    virtual int32_t OpenLog(uint32_t ulLevel, uint32_t ulSize);
    static void SetVideoITMSGCallback(PFN_MEDIA_SEND_MSG_TO_SELF pfnPost);

    // ---- Direct calls ----
    virtual int32_t StartQXConf(uint32_t value);
    virtual int32_t EndQXConf();
    virtual int32_t SetRecvMultiplexMode(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    virtual int32_t SetClientKeepAlive(uint32_t a, uint32_t b, uint32_t c, uint8_t d, const sockaddr_in* addr);
    virtual int32_t GetDeviceNum(uint32_t& count);
    // Cameras the engine reports; a camera whose record it refuses is left out. 0, or GetDeviceNum's failure.
    virtual int32_t GetDeviceCaps(CMediaVideoDeviceCapsList* pList);
    virtual int32_t SetDeviceCaps(CMediaVideoDeviceCapsList* pList);
    // The engine's codecs; the last engine result (0 for none).
    virtual int32_t GetCodecsCaps(CMediaVideoCodecCapsList* pList);
    virtual int32_t SetCodecsCaps(CMediaVideoCodecCapsList* pList);
    virtual int32_t GrellInitSubTunnel();
    virtual int32_t GrellUninitSubTunnel();
    virtual int32_t GrellBindSubTunnel(uint32_t first, int32_t second);
    // Binds the local ports of the parameters' transport address; 0 (also for start port 0, then without the
    // engine), -1 for a null record, an empty address or the engine's refusal.
    virtual int32_t PreOpen(CMediaVideoParams* pParams);
    // Stops the keep-alive thread, then MMVPostClose; the engine's result.
    virtual int32_t PostClose(void* hPreOpen);
    virtual int32_t OpenVideoHandle(void** phChannel);
    virtual int32_t CloseVideoHandle(void** phChannel);

    // ---- Posted to the media thread ----
    // 0 once queued; -1 for a null handle or record or when nothing was queued.
    virtual int32_t Open(void** phChannel, const CMediaVideoParams* pParams);
    virtual int32_t Open(void** phChannel, const CMediaVideoParams* pParams, uint32_t ulSwitch);
    // Returns after the engine close ran on the media thread; -1 when it did not within 6,000 ms.
    virtual int32_t Close(void** phChannel, uint32_t ulSwitch);
    virtual int32_t Start(void* hChannel, uint32_t ulSwitch);
    virtual int32_t Stop(void* hChannel, uint32_t ulSwitch);

    // ---- Synchronous calls (wait up to 6,000 ms for the media thread) ----
    // Module switch of a channel: option (1 open, 2 close, 4 start, 8 stop) and module (bit 0 remote render, 1 local
    // render, 2 capture, 3 encoder, 4 decoder); posted, or sent and waited for when wait is not 0. -1 when the low
    // byte of either is 0 or nothing was queued or sent.
    virtual int32_t VideoControl(void* hChannel, uint32_t ulOption, uint32_t ulModule, uint32_t ulWait);
    // Session-less recording: the record travels by value and the engine's copy comes back into it. 0, or -1.
    virtual int32_t RecordEx(tagMMVRECORDEXPARAMS* pstRecord, void* pUser);
    // Width and height of the local image (filled also when the engine failed); 0, or -1.
    virtual int32_t GetLocalImage(void* hChannel, CImageResolution* pOut);

    // ---- RTP keep-alive of the data stream ----
    // Clamped to 1 .. 4,294,967 s (0 stays 0: no keep-alive); returns the interval stored.
    uint32_t SetKeepAliveInterval(uint32_t ulSeconds);
    void vidStartRTPKeepAliveThread();
    void vidStopRTPKeepAliveThread();
    bool KeepAliveRunning() const { return m_keepAlive.joinable(); }
    // The pre-open handle of this instance's local ports (null when none).
    void* PreOpenHandle() const { return m_hPreOpen; }
    // Replaces the tick sleep (tests); null restores the real one.
    void SetKeepAliveSleep(MediaKeepAliveSleep sleep);

    // Module 2 of the media thread: 122, 123 and 124 here, 113 and 163 through the generic video module.
    static void ProcessZORPMsg(tagMSG_S_Block* pstMsg);
    // Posts handler with its two values and a copy of the data to module 2; the post function's result, 1 without.
    static uint32_t VideoAsynMsgCall(pfnAsynFuncHandle pfnHandler, uint32_t ulValue1, uint32_t ulValue2,
                                     const void* pData, uint32_t ulLen);
    // Fills the open record with the defaults every open starts from.
    static void SetOpenDefaults(tagMMVOPENPARAMS* pstOpen);

private:
    void KeepAliveLoop(uint32_t ulInterval);

    std::string m_strLogPath;
    uint32_t m_ulLogLevel = 0;
    uint32_t m_ulLogSize = 0;
    std::thread m_keepAlive;
    std::atomic<int32_t> m_keepAliveStop{1};
    void* m_hPreOpen = nullptr;
    uint32_t m_ulKeepAliveInterval = 0;
    MediaMutex m_mutex;
    int32_t m_bData = 0;
    MediaKeepAliveSleep m_sleep;
};
