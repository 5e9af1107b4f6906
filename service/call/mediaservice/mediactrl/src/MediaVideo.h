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
#include "kelto_call_mediaservice.h"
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
    // The engine's log level and size in MB.
    virtual int32_t OpenLog(uint32_t ulLevel, uint32_t ulSizeMB);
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

    // ---- Posted controls: 0 once queued; -1 for a refused argument or when nothing was queued ----
    virtual int32_t SetSrtpSend(void* handle, const tagMMVSRTPPARAMS* record);
    virtual int32_t SetSrtpRecv(void* handle, const tagMMVSRTPPARAMS* record);
    virtual int32_t SetSecsSend(void* handle, const tagMMVSECSPARAMS* record);
    virtual int32_t SetSecsRecv(void* handle, uint8_t actualPt, const tagMMVSECSPARAMS* record);
    virtual int32_t SetRtpSend(void* handle);
    virtual int32_t SetRtpRecv(void* handle);
    virtual int32_t StartRecord(void* handle, const CMediaVideoRecordParams* record);
    virtual int32_t StopRecord(void* handle);
    virtual int32_t PauseRecord(void* handle, uint32_t pause);
    virtual int32_t SetFecSend(void* handle, const CMediaVideoCodec* codec);
    virtual int32_t SetFecRecv(void* handle, const CMediaVideoCodec* codec);
    virtual int32_t SetModifyArsMaxBR(void* handle, uint32_t maxBitRate);
    virtual int32_t SetARQCaps(void* handle, uint32_t caps);
    virtual int32_t SetHARQCap(void* handle, uint32_t cap);
    virtual int32_t SendKeyFrame(void* handle);
    virtual int32_t RecvTmmbr(void* handle, uint32_t value);
    virtual int32_t SetLocalLoopInConf(void* handle, uint32_t enable);
    virtual int32_t SetRemoteLoop(void* handle, uint32_t enable);
    virtual int32_t FreezeDecoder(void* handle, uint32_t freeze);
    virtual int32_t SendFlowCtrlInd(void* handle, uint32_t value);
    virtual int32_t SendFlowCtrlReq(void* handle, uint32_t value);
    virtual int32_t SetExtendRtpHeadId(void* handle, uint32_t enable, uint32_t id);
    virtual int32_t SetSarvoAuxMTU(void* handle, uint32_t mtu);
    virtual int32_t SetVideoEncResizeMode(void* handle, uint32_t mode);
    virtual int32_t SetTmmbr(void* handle, uint32_t bandwidth);
    virtual int32_t SetCabacEnableEx(void* handle, uint32_t enable);
    // The path is cut to 255 characters.
    virtual int32_t TakePicture(void* handle, uint32_t device, uint32_t width, uint32_t height, const char* path);
    // Engine-wide: channel type 2 (the data channel) reaches the engine as 2, every other as 1.
    virtual int32_t SetClarityFluencyPolicy(uint32_t type, uint32_t clarity);
    virtual int32_t SetSporadicAntiPkt(uint32_t on);
    virtual int32_t SetH264CifEncFmt(uint32_t on);
    virtual int32_t SetSecCloseTime(uint32_t time);
    virtual int32_t SetDelayedPktMode(uint32_t on);
    virtual int32_t SetReDecMode(uint32_t on);
    virtual int32_t SetSendQos(uint32_t qos);
    virtual int32_t SetSuperDecMode(uint32_t on);
    virtual int32_t SetH263PlusAuxEncFmt(uint32_t on);
    virtual int32_t SetMultiSliceMode(uint32_t mode);
    virtual int32_t SetRtpFlowCtrlMode(uint32_t mode);
    virtual int32_t SetDecArtifactFreezeCtrlMode(uint32_t mode);
    virtual int32_t SetAuxRemotePort(uint32_t callIndex, uint32_t port);
    virtual int32_t SetH265FrAdaptMode(uint32_t mode);
    virtual int32_t EnableNetAte(uint32_t on);
    virtual int32_t UpdateLogParams(uint32_t level, uint32_t size);
    virtual int32_t UpdateVIMOLogParams(uint32_t level, uint32_t size);
    virtual int32_t SetLineBandWidth(uint32_t media, uint32_t bandWidth);

    // ---- Channel changes (posted) ----
    // which: 1 local render, 2 remote render; the engine gets mask as the record's change mask.
    virtual int32_t ModifyRender(void* handle, const CMediaVideoRender* render, uint32_t which, uint32_t mask);
    // Screen mode when screen is not 0, else picture mode with a path, else capture mode.
    virtual int32_t ModifyDevice(void* handle, uint32_t screen, uint32_t device, uint32_t orientation,
                                 const char* picturePath, uint32_t uniqueId);
    // which: 1 encoder codec, 2 decoder codec.
    virtual int32_t ModifyCodec(void* handle, const CMediaVideoCodec* codec, uint32_t which);
    // direction: 0x4 encoder (its codec wins when both are set), 0x8 decoder; -1 for neither.
    virtual int32_t UpdateCodec(void* handle, const CMediaVideoParams* params, uint32_t direction);
    // The address text is cut to 15 characters; the port word's halves are the two ports.
    virtual int32_t SetRemoteIpAddr(void* handle, const CMediaTransAddr& addr);

    // ---- SVC multi-stream (posted) ----
    virtual int32_t AddSvcRender(void* handle, const tagMEDIA_S_SVC_WIN_INFO* win);
    // At most 508 windows fit one media message; more are refused with -1.
    virtual int32_t SetAllSvcRenders(void* handle, const tagMEDIA_S_SVC_WIN_INFO* wins, uint32_t count);
    virtual int32_t UpdateSvcRender(void* handle, const tagMEDIA_S_SVC_WIN_INFO* win);
    virtual int32_t RemoveSvcRender(void* handle, const tagMEDIA_S_SVC_WIN_INFO* win);
    // Streams and sub-entries are clamped to 16 each.
    virtual int32_t UpdateSvcUpStream(void* handle, const tagMEDIA_S_SVC_RESOLUTION_TABLE* table);
    // Entries are clamped to 24.
    virtual int32_t UpdateSvcBitRate(void* handle, const tagMEDIA_S_SVC_TMMBR_TABLE* table, uint32_t value);
    virtual int32_t SvcDownStreamTmmbrSendReq(void* handle, const tagMEDIA_S_SVC_TMMBR_TABLE* table);
    virtual int32_t SvcSetSsrcRange(void* handle, const tagMEDIA_S_SVC_SSRC_INFO* info);

    // ---- Direct controls ----
    virtual int32_t SetKavunOrGrellTunnel(uint32_t mode);
    virtual int32_t SetEnableAutoTest(uint32_t on);
    virtual int32_t SetBackgrounded(int32_t background);
    virtual int32_t SetBrightness(int32_t value);
    // -1 with the value untouched when the engine fails.
    virtual int32_t GetBrightness(int32_t* value);
    virtual int32_t SetContrast(int32_t value);
    virtual int32_t GetContrast(int32_t* value);
    virtual int32_t SetDigitalZoom(const CDigitalZoom& zoom);
    // An unbound entry point gives all four values 0.
    virtual int32_t GetDigitalZoom(CDigitalZoom& zoom);
    virtual int32_t SetVideoMute(uint32_t mute);
    virtual int32_t SetRmtAuxDetectAddr(uint32_t index, const char* address, uint32_t port1, uint32_t port2);
    virtual void FlushVideoLog();
    virtual int32_t SetCHRCollectDuration(uint32_t duration);
    virtual int32_t GetHdEncoderMaxCount(uint32_t* count);
    virtual int32_t SetEncoderMaxCap(void* handle, const tagMEDIA_S_ENCODER_MAX_CAP* cap);
    virtual int32_t SetReqIdrUpdateDataWin(uint32_t on);
    virtual int32_t SetLinkedInfo(void* handle, const void* info, uint32_t length);
    virtual int32_t SetVideoSendECPkt(uint32_t on);
    virtual int32_t SetVideoAppState(uint32_t state);
    virtual int32_t SetNeedRemainFrame(void* handle, uint32_t a, uint32_t b);
    virtual int32_t SetCabacEnable(uint32_t on);
    virtual int32_t SetIpcHandle(uint32_t handle);
    // Every camera's name and capture formats; a camera whose description fails is left out. 0, or -1.
    virtual int32_t GetCaptureCaps(CMediaVideoCaptureInfo* pInfo);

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
    uint32_t m_ulLogSizeMB = 0;
    std::thread m_keepAlive;
    std::atomic<int32_t> m_keepAliveStop{1};
    void* m_hPreOpen = nullptr;
    uint32_t m_ulKeepAliveInterval = 0;
    MediaMutex m_mutex;
    int32_t m_bData = 0;
    MediaKeepAliveSleep m_sleep;
};
