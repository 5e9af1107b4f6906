// The media service object: configuration, engine adapters and the service's life cycle and logs.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>

#include "MediaMsg.h"
#include "MediaSessionImpl.h"
#include "ParserImpl.h"
#include "kelto_call_mediaservice.h"
#include "kelto_msg.h"

class CAudio;
class CVideo;
class CMediaAudioParams;
class CMediaVideoParams;
class CMediaSession;
class CMediaSessionManager;

// The service log settings of the last OnLogSwitch, handed to the engines' log switches.
struct MediaFastLogParams {
    uint32_t uiMaxSizeKB;
    int32_t iPause;
    uint32_t uiSwitch;
    uint32_t uiFileCount;
    int32_t iLevel;
    char acLogFolder[256];
    LogPrintFunc pfnLog;
    uint32_t uiLogMode;
};
extern MediaFastLogParams g_FastMediaLogParams;

// The engines' own log values of the last OnSupportLogSwitch.
struct MediaVimoLogParams {
    int32_t iAudioLogLevel;
    int32_t iAudioMaxSize;  // MB, as every size of the engines' logs here
    int32_t iAudioTrace;
    int32_t iVideoLogLevel;
    int32_t iVideoMaxSize;  // MB
};
extern MediaVimoLogParams g_VIMOLogParams;

// Media socket type of a firewall mode: 1 gives 2, 2 gives 3, others 0.
uint32_t FirewallModeConvert2MediaSockType(uint32_t mode);

class CMediaService {
public:
    CMediaService();
    virtual ~CMediaService();
    CMediaService(const CMediaService&) = delete;
    CMediaService& operator=(const CMediaService&) = delete;

    // Loads the engines the record asks for, switches their logs and starts the media thread. 0, or non-zero when
    // the start-up failed (the caller undoes it with MediaServiceUnInit).
    int32_t MediaServiceInit(const _MediaInit* pstMediaInit);
    // Stops the media thread, unloads the engines and closes the service log. 0, or the media thread's stop error.
    int32_t MediaServiceUnInit();
    // Undoes a start-up: stops the media thread and unloads the engines, leaving the log as it is.
    int32_t StopStartUp();
    // The audio engine's mode into mode (left as it is when the engine has no such entry point); the result.
    int32_t ReadAudioMode(uint32_t& mode);
    // Copies the configuration over the service's; -1 for null.
    int32_t MediaServiceConfig(const CMediaServiceConfig* pConfig);
    void SetConfig(const CMediaServiceConfig& config);
    CMediaServiceConfig* GetConfigPtr() { return m_pConfig; }

    // ---- Sessions ----
    // Creates a session for the call and stores its id in id; the session takes the parameter templates of the
    // switched-on streams. 0, or -1 without a manager or session.
    virtual int32_t CreateSession(uint32_t callId, uint32_t callProtocol, uint32_t rtpRedirection, uint32_t* id);
    // Stores *ppSession (a new one when null) in the manager; its id, or 0 without a manager.
    uint32_t CreatSession(CMediaSession** ppSession);
    virtual void DeleteSession(uint32_t id);
    // Frees the call's audio RTP index (protocols 0 and 1): the audio adapter's result, 0 when nothing is to be
    // released, -1 for an unknown id.
    virtual int32_t ReleaseRTPIndex(uint32_t id);
    CMediaSession* GetSessionById(uint32_t id);
    CMediaSession* GetSessionByIndex(uint32_t position);
    // Ids by engine handle; 0 for a null handle or none.
    uint32_t GetSessionIdByAudioHandle(void* handle);
    uint32_t GetSessionIdByVideoHandle(void* handle);
    uint32_t GetSessionIdByDataHandle(void* handle);
    uint32_t GetSessionIdByAudioChannelId(uint32_t channel);
    // 1 when no session exists (or no manager).
    virtual uint32_t IsMediaSessionEmpty();
    CMediaSessionManager* GetSessionManager() { return m_pSessionManager; }

    // ---- Capability operations (the request's session, or the refreshed common parameters for session 0) ----
    // The audio engine's version, devices and codecs, and the gains of the session's or the common parameters.
    // 0, or -1 without the record or the audio adapter.
    int32_t GetAudioCaps(CGetAudioCaps* req);
    int32_t GetAudioDeviceNum(uint32_t kind, uint32_t& count);
    int32_t GetVideoDeviceNum(uint32_t& count);
    // The cameras and codecs of the main video adapter; -1 without the record or an adapter.
    int32_t GetVideoCaps(CGetVideoCaps* req);
    // The codecs of the data adapter.
    int32_t GetDataCaps(CGetDataCaps* req);
    int32_t SetBackgrounded(int32_t background);
    // Stores the new audio device and volume settings and hands the changed ones to the engine; 6 for an unknown
    // session, else the last adapter result.
    int32_t SetAudioCaps(CSetAudioCaps* req);
    // Compares and stores the new video (data) settings; what changed (render, device, components, data codecs)
    // reaches an open channel. An unknown session sets the request's result to 6. 0 (-1 for a null request or a
    // missing data adapter with an open data channel).
    int32_t SetVideoCaps(CSetVideoCaps* req);
    int32_t SetDataCaps(CSetDataCaps* req);

    // ---- Channel and stream calls: the session of id does the work; a miss is logged and answered -1 (0 for the
    // two questions) ----
    int32_t GetLocalAddr(uint32_t id, uint32_t mediaType, _MEDIA_NET_ADDR_S* addr);
    int32_t SetRemoteAddr(uint32_t id, uint32_t mediaType, const _MEDIA_NET_ADDR_S* addr);
    int32_t SetCryptoInfo(uint32_t id, uint32_t mediaType, uint32_t direction, uint8_t value,
                          const _MEDIA_CRYPTO_PARAMS* crypto);
    int32_t UpdateSrtp(uint32_t id, uint32_t direction);
    // Sets the session's preview type (2 when a video record's encoder mode is set, else 0), then opens.
    int32_t OpenChannel(uint32_t id, const tagMEDIA_CHAN_PARAMS* chan);
    // A receive or both-ways close stops the session's recording first.
    int32_t CloseChannel(uint32_t id, uint32_t mediaType, uint32_t direction);
    int32_t StartChannel(uint32_t id, uint32_t mediaType, uint32_t direction);
    int32_t StopChannel(uint32_t id, uint32_t mediaType, uint32_t direction, uint32_t captureSwitch);
    uint32_t IsMediaChanSrtpInfoChanged(uint32_t id, uint32_t mediaType, uint32_t direction);
    uint32_t IsNeedRestartChannel(uint32_t id, const tagMEDIA_CHAN_PARAMS* chan);
    int32_t UpdateChannel(uint32_t id, const tagMEDIA_CHAN_PARAMS* chan);
    int32_t SaveChanParam(uint32_t id, const tagMEDIA_CHAN_PARAMS* chan);
    int32_t UpdateSarvoAuxCodec(uint32_t id, uint32_t width, uint32_t height, uint32_t frameRate);
    // -1 for a null record before the lookup.
    int32_t GetChannelInfo(uint32_t id, tagMEDIA_CHAN_INFO* info);
    int32_t GetRealTimeInfo(uint32_t id, tagMEDIA_REALTIME_INFO* info);
    virtual int32_t SetMixingAudio(uint32_t id, uint32_t value);
    virtual uint32_t GetMixingAudio(uint32_t id);
    virtual uint32_t GetEnableData(uint32_t id);
    // Stores the session's callback and instance (replacing earlier ones); an unknown id changes nothing.
    virtual void SetCallback(uint32_t id, PFN_MEDIA_SESSION_CALLBACK fn, void* instance);
    // The stored callback's result for (kind, instance, data), or 0 without one.
    uint32_t CallCallback(uint32_t id, uint32_t kind, void* data);
    // stream 2 is the data stream here; nothing is sent when the stream's template asks for key frames by RTCP.
    virtual int32_t SendKeyFrame(uint32_t id, int32_t stream);
    // stream 1 is the data stream here.
    virtual int32_t RecvTmmbr(uint32_t id, int32_t stream, uint32_t value);
    virtual int32_t SetSarvoAuxMTU(uint32_t id, uint32_t mtu);
    // id 0: the adapter only; otherwise also the session's video and data multi-slice fields.
    virtual int32_t SetMultiSliceMode(uint32_t id, uint32_t mode);
    // FEC (methods 2-4, per direction), ARQ (5) or HARQ (6) of a stream (1 video, 2 data, 3 audio: FEC switch).
    virtual void StartAntiLossCaps(uint32_t id, uint32_t method, uint32_t stream, uint32_t direction);
    // ---- Local previews (-1 for a null record) ----
    // An audio session looped back to this host at the first configured port; its id goes into the request (0
    // again when the open or start failed, and the session is gone).
    int32_t StartAudioPreview(CStartAudioPreview* req);
    // Id 0 does nothing (0); 6 for an unknown session.
    int32_t StopAudioPreview(CStopAudioPreview* req);
    // A video session of media type 16; a failed open or start leaves the session for StopVideoPreview.
    int32_t StartVideoPreview(CStartVideoPreview* req);
    // -1 for id 0, 6 for an unknown session, else the close's result.
    int32_t StopVideoPreview(CStopVideoPreview* req);

    // ---- Volumes, DTMF and played files (-1 for a null record or without the audio adapter) ----
    int32_t GetSpeakerVolume(CMediaParserVolume* req);
    // The common speaker volume keeps the value even when the engine refuses (or is missing).
    int32_t SetSpeakerVolume(CMediaParserVolume* req);
    // Kind 0 reads the input level, any other kind the volume.
    int32_t GetMicroPhoneVolume(CMediaParserVolume* req);
    int32_t SetMicroPhoneVolume(CMediaParserVolume* req);
    // A missing session sets the request's word to 6; -1 also without the session's audio channel.
    int32_t ReDial(CReDial* req);
    // The engine writes the new handle into the request's parameters.
    int32_t StartPlayFile(CStartPlayFile* req);
    int32_t StopPlayFile(CStopPlayFile* req);

    // Session forwarders: -1 for an unknown session, else the session's result (a failure logged).
    int32_t ResetOutputDevice(uint32_t id);
    int32_t SetTmmbr(uint32_t id, uint32_t mediaType, uint32_t value);
    int32_t GetVideoTmmbrBuffer(uint32_t id, uint32_t* out);
    // The video adapter's result; 0 without it.
    int32_t SetReqIdrUpdateDataWin(uint32_t value);
    // The audio adapter's result (a failure logged); -1 without it.
    int32_t SetSendEmptyAudioPktEnable(uint32_t on);
    int32_t SetAudioEnableChipEncrypt(uint32_t on);

    // More session forwarders (SetEncoderMaxCap traced).
    int32_t GetHdEncoderMaxCount(uint32_t id, uint32_t* count);
    int32_t UpdateSvcUpStream(uint32_t id, const tagMEDIA_S_SVC_RESOLUTION_TABLE* table);
    int32_t UpdateSvcBitRate(uint32_t id, const tagMEDIA_S_SVC_TMMBR_TABLE* table, uint32_t count);
    int32_t SvcDownStreamTmmbrSendReq(uint32_t id, const tagMEDIA_S_SVC_TMMBR_TABLE* table);
    int32_t SetGrellTunnelForDataconf(uint32_t id, uint32_t action);
    int32_t SetEncoderMaxCap(uint32_t id, const tagMEDIA_S_ENCODER_MAX_CAP* cap);
    int32_t SetCabacEnableEx(uint32_t id, uint32_t enable, uint32_t second);

    // ---- Calls on a session's main-video handle (found through the session table): -1 for a missing session
    // or handle unless stated ----
    // The adapter's result; 0 without the video adapter.
    int32_t SetMainVideoEncResizeMode(uint32_t id, uint32_t mode);
    // 0 whatever the adapter answers; -1 for a null window info, and for Add/SetAll without the video adapter.
    int32_t AddSvcRender(uint32_t id, const tagMEDIA_S_SVC_WIN_INFO* info);
    int32_t SetAllSvcRenders(uint32_t id, const tagMEDIA_S_SVC_WIN_INFO* infos, uint32_t count);
    int32_t UpdateSvcRender(uint32_t id, const tagMEDIA_S_SVC_WIN_INFO* info);
    int32_t RemoveSvcRender(uint32_t id, const tagMEDIA_S_SVC_WIN_INFO* info);
    // 1 (not -1) for a missing session or handle; 0 without the video adapter.
    int32_t SetMainVideoLinkedInfo(uint32_t id, const void* info, uint32_t length);
    // -1 also without the video adapter.
    int32_t SetNeedRemainFrame(uint32_t id, uint32_t first, uint32_t second);
    // Session id 0 reaches the adapter with a null handle; 0 without the adapter.
    int32_t TakePicture(uint32_t id, uint32_t device, uint32_t width, uint32_t height, const char* path);
    // Re-applies the session's video encoder codec; 0.
    int32_t ResetVideoParamByData(uint32_t id);

    // ---- Adapter forwarders and queries ----
    // -1 for a null record; else 0 whatever the adapter answers.
    int32_t SetSvcRange(uint32_t id, const tagMEDIA_S_SVC_SSRC_INFO* info);
    // Always 0.
    int32_t SetLineBandWidth(uint32_t first, uint32_t second);
    // The adapter's result; -1 without the video adapter.
    int32_t SetVideoAppState(uint32_t state);
    int32_t SetVideoCabacEnable(uint32_t on);
    // The session's send codec name (GetAudioCodec) or local and remote audio addresses (GetCurIPAddr) into the
    // buffers: at most len - 1 characters and a zero; a length of 0 writes nothing. -1 for a null buffer or an
    // unknown session.
    int32_t GetAudioCodec(uint32_t id, uint32_t len, char* buffer);
    int32_t GetCurIPAddr(uint32_t id, uint32_t len, char* local, char* remote);
    // The session's engine handle into *out; -1 for a missing session or handle.
    int32_t GetAudioHandleBySessionID(uint32_t id, void** out);
    int32_t GetVideoHandleBySessionID(uint32_t id, void** out);
    int32_t GetDataHandleBySessionID(uint32_t id, void** out);
    // Channel type 1 (main video) or 2 (data): the common parameters' policy; -1 for other types.
    int32_t SetVideoClarityFluencyPolicy(uint32_t mediaType, uint32_t policy);
    // The capture index of the session's video parameters (id 0: the common ones); -1 without them.
    int32_t GetVideoIndex(uint32_t id, uint32_t* index);

    // ---- Tunnels, device status, stream controls, routes and statistics (-1 for a null record) ----
    // Socket type 1 for each switched-on stream, else 0, to both adapters; 0 only when both answer 0 (a missing
    // adapter fails).
    int32_t SetKAVUNTunnel(const CSetKAVUNTunnel* req);
    // The same with the socket types of the two firewall modes (FirewallModeConvert2MediaSockType).
    int32_t SetGrellTunnel(const CSetGrellTunnel* req);
    // The audio device status into the record; the adapter's result.
    int32_t GetDeviceStatus(CGetDeviceStatus* req);
    // Module control of the session's video (data) channel: the adapter's result, -1 without session or handle.
    int32_t VideoControl(const CVideoControl* req);
    int32_t DataControl(const CVideoControl* req);
    // Switch 1 forgets the data stream's remote window (the engine is not told); other switches do nothing. The
    // request's word is 7 for session id 0, 6 for an unknown session (both -1).
    int32_t DataOperate(CGetDataOperation* req);
    // Error-concealment packets on both adapters: the video adapter's result, -1 without either adapter.
    int32_t SetEnableSendECPkt(uint32_t on);
    int32_t SetAudioRoute(const CSetAudioRoute* req);
    // The conference downlink mute of the session's audio channel; -1 without adapter, session or handle.
    int32_t SetConfMute(uint32_t id, uint32_t mute);
    // The session's stored audio figures and texts; -1 for a missing session or parameters.
    int32_t GetSessStatistic(CSessStatistic* req);
    // The data stream's (dataFlag 1) or main video's figures; 0 with the record unchanged without parameters.
    int32_t GetSessVideoStatistic(uint32_t dataFlag, CSessVideoStatistic* req);
    // The 24 SVC layer blocks and the main-video address text.
    int32_t GetSessSvcVideoStatistic(uint32_t id, _SessVideoStatistic* out);
    // Stops a conference, common or session recording; writes the request's result word. 0, or 3, 6, 7, 9, -1.
    int32_t StopRecord(CStopRecord* req);
    // ---- Debug commands ----
    // 0x30000 dumps the configuration, 0x30001 a session's channels (index from argv[0], 1 without it) into buffer;
    // *size is the buffer's size in and the text's length out. The text is cut to fit and always NUL-terminated.
    // 0, or -1 for a null buffer or size, an unknown command or an empty text.
    int32_t ExecDebugCommand(uint32_t cmd, int32_t argc, char** argv, char* buffer, uint32_t* size);
    uint32_t GetGlobalCfg(char* buffer, uint32_t size);
    uint32_t GetMediaChanAllInfo(int32_t argc, char** argv, char* buffer, uint32_t size);
    // The session's channel records (or real-time figures) appended at start; the new length (start on failure).
    uint32_t GetChanParam(CMediaSession& session, char* buffer, uint32_t start, uint32_t size);
    uint32_t GetChanRealTimeInfo(CMediaSession& session, char* buffer, uint32_t start, uint32_t size);

    // Starts a conference (through the record callback), common or session recording by the record type; writes
    // the request's result word (0 or -1). 0, or 3 bad type or no callback, 6 no session, 7 no handle, 8 no file
    // name, 9 the engine refused, -1 null request.
    int32_t StartRecord(CStartRecord* req);
    // The parameter templates new sessions copy, each refreshed from the configuration first (port range, QoS
    // mark and the configured engine values), so a configuration change reaches the next session.
    CMediaAudioParams* GetAudioParamsPtr();
    CMediaVideoParams* GetVideoParamsPtr();
    CMediaVideoParams* GetDataParamsPtr();

    CAudio* GetAudioPtr() { return m_pAudio; }
    CVideo* GetVideoPtr() { return m_pVideo; }
    CVideo* GetDataPtr() { return m_pData; }

    int32_t OnLogSwitch(const CMediaLogSwitch* pPrs);
    void OnLogUpdateParams(int32_t iLevel, int32_t iMaxSizeKB);
    void OnLogFlush();
    int32_t OnSupportLogSwitch(const CMediaLogSwitch* pPrs);
    const std::string& GetLogPath() const { return m_strLogPath; }

    // The engines' event functions (audio and video registered by the adapters, data set by the session at open):
    // null user data answers 1; audio and video event 20 go to the media thread as messages 23 and 113; every other
    // event reaches the service notify function raw. 0 otherwise.
    static int32_t OnAudioCallBack(void* hHandle, uint32_t ulEvent, void* pUserData, void* pvParam, uint32_t ulLen);
    static int32_t OnVideoCallBack(void* hHandle, uint32_t ulEvent, void* pUserData, void* pvParam, uint32_t ulLen);
    static int32_t OnDataCallBack(void* hHandle, uint32_t ulEvent, void* pUserData, void* pvParam, uint32_t ulLen);
    // Stores the service notify function (always Media_NotifyCallback here); an atomic process slot.
    static void SetNotifyCallback(void (*pfn)(tagMediaserviceNtfStruct*));
    // The video engine's further callbacks: each hands its values to the host's function of the same kind.
    // The coder action is handed on converted (ConvertMediaType2ChannelType), the decode success as a 16-byte copy;
    // a null engine record calls nobody. 0 always.
    static int OnCoderHandleActionCallback(unsigned int uiHandle, tagMMVCODECINFO* pstInfo);
    static int OnDecoderSuccCallback(unsigned int uiHandle, tagMMVDECODECSUCCINFO* pstInfo);
    // The engine's media type (1 video, 2 second video, 3, 4 projection stream) as channel and stream kinds: 1/0,
    // 2/1, 3/4, 2/3; any other 5/4 (logged).
    static void ConvertMediaType2ChannelType(uint32_t mediaType, uint32_t& channel, uint32_t& stream);
    static int OnSarvoIFrameCallBack(unsigned int uiValue);
    static int OnSarvoSecCapsCallBack(unsigned int uiFirst, unsigned int uiSecond);
    static int OnSarvoMtuCallBack(unsigned int uiFirst, unsigned int uiSecond);
    static void OnLocalFrameCallBack(unsigned int a, unsigned int b, char* pcFrame, unsigned int uiLen);
    static void OnRemoteFrameCallBack(unsigned int a, unsigned int b, char* pcFrame, unsigned int uiLen);
    static void OnDataFrameCallBack(unsigned int a, unsigned int b, char* pcFrame, unsigned int uiLen);
    static void OnTakePictureCallBack(unsigned int a, unsigned int b, unsigned int c, char* pcPath);
    // Module 0 of the media thread: registered, acts on no message.
    static void ProcessZORPMsg(tagMSG_S_Block* pstMsg);
    // The post function handed to both adapters (see PFN_MEDIA_SEND_MSG_TO_SELF).
    static uint32_t MediaSendAsynMsgToSelfCallBack(uint32_t ulMsgID, pfnAsynFuncHandle pfnHandle, uint32_t ulValue1,
                                                   uint32_t ulValue2, const void* pData, uint32_t ulLen,
                                                   uint32_t ulDstModule);

    // The host's callbacks; set without a lock at any time.
    void SetCoderHandleActionCallback(MEDIA_CODER_ACTION_CALLBACK pfn) { m_pfnCoderAction = pfn; }
    void SetDecoderSuccCallback(MEDIA_DEC_SUCC_CALLBACK pfn) { m_pfnDecSucc = pfn; }
    void SetSarvoIFrameCallBack(MEDIA_SARVO_IFRAME_CALLBACK pfn) { m_pfnSarvoIFrame = pfn; }
    void SetSarvoSecCapsCallBack(MEDIA_SARVO_SECCAPS_CALLBACK pfn) { m_pfnSarvoSecCaps = pfn; }
    void SetSarvoMtuCallBack(MEDIA_SARVO_MTU_CALLBACK pfn) { m_pfnSarvoMtu = pfn; }
    void SetExRenderFrameCallBack(MEDIA_RENDER_FRAME_CALLBACK local, MEDIA_RENDER_FRAME_CALLBACK remote,
                                  MEDIA_RENDER_FRAME_CALLBACK data) {
        m_pfnLocalFrame = local;
        m_pfnRemoteFrame = remote;
        m_pfnDataFrame = data;
    }
    void SetTakePictureCallBack(MEDIA_TAKE_PICTURE_CALLBACK pfn) { m_pfnTakePicture = pfn; }

    std::atomic<MEDIA_CODER_ACTION_CALLBACK> m_pfnCoderAction{nullptr};
    std::atomic<MEDIA_DEC_SUCC_CALLBACK> m_pfnDecSucc{nullptr};
    std::atomic<MEDIA_SARVO_IFRAME_CALLBACK> m_pfnSarvoIFrame{nullptr};
    std::atomic<MEDIA_SARVO_SECCAPS_CALLBACK> m_pfnSarvoSecCaps{nullptr};
    std::atomic<MEDIA_SARVO_MTU_CALLBACK> m_pfnSarvoMtu{nullptr};
    std::atomic<MEDIA_RENDER_FRAME_CALLBACK> m_pfnLocalFrame{nullptr};
    std::atomic<MEDIA_RENDER_FRAME_CALLBACK> m_pfnRemoteFrame{nullptr};
    std::atomic<MEDIA_RENDER_FRAME_CALLBACK> m_pfnDataFrame{nullptr};
    std::atomic<MEDIA_TAKE_PICTURE_CALLBACK> m_pfnTakePicture{nullptr};

private:
    int32_t SetTunnelSockTypes(uint32_t audioType, uint32_t videoType);
    int32_t StoreVolume(const CMediaParserVolume* req, bool speaker);
    // The main-video handle of session id; null with refused set to missing when the session or handle is absent.
    void* MainVideoHandle(uint32_t id, int32_t& refused, int32_t missing);
    int32_t SvcRenderCall(uint32_t id, const tagMEDIA_S_SVC_WIN_INFO* info, bool needVideo,
                          const std::function<int32_t(CVideo&, void*)>& call);
    int32_t HandleBySessionId(uint32_t id, void** out, int kind);
    // The audio parameters of session id for a text query; null (logged) without buffers, manager or session.
    const CMediaAudioParams* QueriedAudio(uint32_t id, bool buffersGiven);
    int32_t PlayFile(CStartPlayFile* req, bool start);
    // A new session for a preview with its stream parameters; null (the session gone) when either is missing.
    template <class Params>
    CMediaSession* NewPreviewSession(uint32_t& id, Params* (CMediaSession::*paramsOf)(), const char* what,
                                     Params*& params);
    int32_t SessionForward(uint32_t id, const char* failText, const std::function<int32_t(CMediaSession&)>& call);
    int32_t StreamControl(bool data, const CVideoControl* req);
    // The session of id from the manager, misses logged as the mixing calls log them.
    CMediaSession* ManagedSession(uint32_t id);

    CMediaServiceConfig* m_pConfig = nullptr;
    CAudio* m_pAudio = nullptr;
    CVideo* m_pVideo = nullptr;
    CVideo* m_pData = nullptr;
    CMediaAudioParams* m_pAudioTemplate = nullptr;
    CMediaVideoParams* m_pVideoTemplate = nullptr;
    CMediaVideoParams* m_pDataTemplate = nullptr;
    CMediaSessionManager* m_pSessionManager = nullptr;
    std::string m_strLogPath;
};
