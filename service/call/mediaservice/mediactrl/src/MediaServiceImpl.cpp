/*
 * Starts and stops the audio and video engines, keeps the service's configuration and log
 * settings, relays engine events to the host, and creates and finds sessions. Log settings and
 * configuration are stored first and handed to the engines by MediaServiceInit, so they must be
 * set before it. Sessions get their parameters from templates that are refreshed from the
 * configuration at each creation. Engine events arrive at static methods, which reach the service
 * through the global record, and deferred calls are packed into messages for the media thread.
 */
#include "MediaServiceImpl.h"

#include <string.h>

#include "MediaAudio.h"
#include "MediaVideo.h"
#include "MediaServiceGlobal.h"
#include "MediaSessionImpl.h"
#include "Media_callfunc.h"
#include "kelto_os_adapter.h"

// Written by OnLogSwitch and read when MediaServiceInit switches the engine logs on. A change made
// after the start therefore reaches the engines only at the next start.
MediaFastLogParams g_FastMediaLogParams = {};
// Written by OnSupportLogSwitch. The zero-filled default has a maximum size of 0, which
// MediaServiceInit refuses, so without that call the engines' own logs are not opened.
MediaVimoLogParams g_VIMOLogParams = {};

namespace {

// Upper limit for the log size OnLogUpdateParams accepts, equal to 10 MB.
constexpr uint32_t kMaxLogSizeKB = 10240;

#ifndef VELKARO_REVISION
// Used in the opening log lines when the build does not define a revision.
#define VELKARO_REVISION "unknown"
#endif

// Hands the service log settings to an engine's log switch.
void SwitchEngineLog(MediaEngineProc proc, const char* name, const char* failText, const MediaEngineLib& lib) {
    if (proc == nullptr) {
        // An engine left unloaded on purpose (the audio of a share without sound) has no entry points.
        MEDIA_LOG(lib.handle == nullptr ? MEDIA_LOG_INFO : MEDIA_LOG_ERR, "function: [%s] not found", name);
        return;
    }
    const MediaFastLogParams& p = g_FastMediaLogParams;
    // The entry point is called through a generic pointer, so the order and types of these
    // arguments are the contract with the engine. The cast passes the folder as a pointer, not as
    // an array.
    int32_t ret = MediaEngineCall<int32_t>(proc, p.uiSwitch, static_cast<const char*>(p.acLogFolder), p.uiMaxSizeKB,
                                           p.uiFileCount, p.iLevel, p.iPause, p.pfnLog, p.uiLogMode);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_WARN, "%s", failText);
}

// Closes an engine's logs, which its log switch opened at the start-up.
void SwitchEngineLogOff(MediaEngineProc proc) {
    if (proc == nullptr) return;
    // Same argument order as in SwitchEngineLog, with the switch at 0. The casts matter: a bare
    // nullptr would be passed with its own type and not as a function pointer.
    MediaEngineCall<int32_t>(proc, 0u, static_cast<const char*>(""), 0u, 0u, -1, -1, static_cast<LogPrintFunc>(nullptr),
                             0u);
}

} // namespace

// Builds two video adapters, 0 for the main video and 1 for the data stream, and one parameter
// template per medium. No engine library is loaded until MediaServiceInit.
CMediaService::CMediaService()
    : m_pConfig(new CMediaServiceConfig()), m_pAudio(new CAudio()), m_pVideo(new CVideo(0)), m_pData(new CVideo(1)),
      m_pAudioTemplate(new CMediaAudioParams()), m_pVideoTemplate(new CMediaVideoParams()),
      m_pDataTemplate(new CMediaVideoParams()), m_pSessionManager(new CMediaSessionManager()) {
    // Marks the data template as aux, which sets it apart from the main video template of the same
    // type.
    m_pDataTemplate->bAux = 1;
}

CMediaService::~CMediaService() {
    // Sessions release their pre-opened ports and tunnels through the adapters: they go first.
    delete m_pSessionManager;
    m_pSessionManager = nullptr;
    delete m_pAudioTemplate;
    m_pAudioTemplate = nullptr;
    delete m_pVideoTemplate;
    m_pVideoTemplate = nullptr;
    delete m_pDataTemplate;
    m_pDataTemplate = nullptr;
    delete m_pConfig;
    m_pConfig = nullptr;
    delete m_pAudio;
    m_pAudio = nullptr;
    delete m_pVideo;
    m_pVideo = nullptr;
    delete m_pData;
    m_pData = nullptr;
}

// Stores the switches, loads the engines that are wanted, opens their logs, initialises them and
// starts the media thread last. Log problems are only reported. A non-zero result means that an
// engine or the thread failed; what had started by then stays up until StopStartUp.
int32_t CMediaService::MediaServiceInit(const _MediaInit* pstMediaInit) {
    MEDIA_TRACE();
    if (pstMediaInit == nullptr) return -1;
    m_pConfig->uiAudioSwitch = pstMediaInit->ulAudioSwitch;
    m_pConfig->uiVideoSwitch = pstMediaInit->ulVideoSwitch;
    m_pConfig->uiDataSwitch = pstMediaInit->ulDataSwitch;
    m_pConfig->uiInitWord3 = pstMediaInit->ulReserved;

    if (m_pAudio == nullptr || m_pVideo == nullptr || m_pData == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "m_pAudio or m_pVideo is NULL ");
        return -1;
    }
    // Taken from the stored configuration, so MediaServiceConfig has to come before the start for
    // its value to count here.
    m_pAudio->SetSystemVqe(m_pConfig->bSystemVqe);
    // The field has a fixed size and may lack a terminator; strnlen keeps the string inside it.
    m_pAudio->SetDeviceName(std::string(pstMediaInit->acAudioDevice,
                                        strnlen(pstMediaInit->acAudioDevice, sizeof(pstMediaInit->acAudioDevice))));
    m_pAudio->SetLogPath(m_strLogPath);
    // A library that does not load leaves its entry points unbound; each call site reports that itself.
    if (pstMediaInit->ulAudioSwitch != 0) MediaLoadAudio();
    SwitchEngineLog(pfnMMALogSwitch, "MMALogSwitch", "MMALogSwitch fail", MediaAudioEngineLib());
    const MediaVimoLogParams& v = g_VIMOLogParams;
    // A level of 0 is valid, but the size must be at least 1. Level 0 with size 0 logs the error
    // and skips OpenLog, and the start goes on.
    if (v.iAudioLogLevel < 0 || v.iAudioMaxSize < 1) {
        MEDIA_LOG(MEDIA_LOG_ERR, "g_VIMOLogParams iAudioLogLevel or iAudioMaxSize is invalid!");
    } else if (m_pAudio->OpenLog(static_cast<uint32_t>(v.iAudioLogLevel), static_cast<uint32_t>(v.iAudioMaxSize)) != 0) {
        MEDIA_LOG(MEDIA_LOG_WARN, "MMASetLog fail");
    }
    if (v.iAudioTrace < 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "g_VIMOLogParams iAudioTrace is invalid!");
    } else if (m_pAudio->SetTrace(static_cast<uint32_t>(v.iAudioTrace), 0) != 0) {
        MEDIA_LOG(MEDIA_LOG_WARN, "MMATraceSample fail");
    }
    // Runs even when the audio library was not loaded, and its result counts towards the start's
    // result.
    int32_t result = m_pAudio->Init(std::string(pstMediaInit->acUserId,
                                                strnlen(pstMediaInit->acUserId, sizeof(pstMediaInit->acUserId))));
    CAudio::SetAudioITMSGCallback(MediaSendAsynMsgToSelfCallBack);
    m_pVideo->SetLogPath(m_strLogPath);
    m_pData->SetLogPath(m_strLogPath);
    if (pstMediaInit->ulVideoSwitch != 0) {
        MediaLoadVideo();
        SwitchEngineLog(pfnMMVLogSwitch, "MMVLogSwitch", "MMVLogSwitch fail", MediaVideoEngineLib());
        // The engine is set up through the main instance only.
        if (v.iVideoLogLevel >= 0 && v.iVideoMaxSize >= 1 &&
            m_pVideo->OpenLog(static_cast<uint32_t>(v.iVideoLogLevel), static_cast<uint32_t>(v.iVideoMaxSize)) != 0) {
            MEDIA_LOG(MEDIA_LOG_WARN, "MMVSetLog fail");
        }
        // Results are joined bit by bit, so the sum tells only zero from non-zero: 1 and 2 would
        // give 3, which is neither engine's code.
        result |= m_pVideo->Init();
        CVideo::SetVideoITMSGCallback(MediaSendAsynMsgToSelfCallBack);
    }
    // Without the media thread no deferred engine call can run, so its failure fails the start-up.
    int32_t ret = GetMediaServiceGlobal()->m_pMediaMsg->Init();
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "media thread start failed: %d", ret);
    return result | ret;
}

// Undoes MediaServiceInit. The media thread ends first so that no queued call reaches an engine
// being finished; then the engines finish, their message callbacks are cleared, their logs close
// and their libraries go.
int32_t CMediaService::StopStartUp() {
    int32_t ret = GetMediaServiceGlobal()->m_pMediaMsg->Finish();
    if (m_pAudio != nullptr) ret |= m_pAudio->Finish();
    CAudio::SetAudioITMSGCallback(nullptr);
    // Video is finished only if its switch is on, since only then was it initialised. Audio has no
    // such test because its Init runs in either case.
    if (m_pVideo != nullptr && m_pConfig->uiVideoSwitch != 0) ret |= m_pVideo->Finish();
    CVideo::SetVideoITMSGCallback(nullptr);
    // The engines' logs end with the start-up that began them, before their libraries go.
    SwitchEngineLogOff(pfnMMALogSwitch);
    SwitchEngineLogOff(pfnMMVLogSwitch);
    // Must follow the log switches above, which call into the libraries.
    MediaunLoadAudio();
    MediaunLoadVideo();
    return ret;
}

// Without the entry point it returns 0 and leaves mode untouched, so the caller must give mode a
// value beforehand.
int32_t CMediaService::ReadAudioMode(uint32_t& mode) {
    if (pfnMMAGetAudioMode == nullptr) return 0;
    return MediaEngineCall<int32_t>(pfnMMAGetAudioMode, &mode);
}

namespace {
// May be null: the global record clears the pointer when it is destroyed, so the callbacks below
// test it first.
CMediaService* Service() { return GetMediaServiceGlobal()->m_pMediaService; }
} // namespace

// Translates an engine media type into the pair reported to the host. Types 2 and 4 share channel
// 2 and differ in the stream, 1 or 3. An unknown type still sets both outputs, to 5 and 4; since
// type 3 also has stream 4, only the channel tells them apart.
void CMediaService::ConvertMediaType2ChannelType(uint32_t mediaType, uint32_t& channel, uint32_t& stream) {
    switch (mediaType) {
    case 1:
        channel = 1;
        stream = 0;
        break;
    case 2:
        channel = 2;
        stream = 1;
        break;
    case 3:
        channel = 3;
        stream = 4;
        break;
    case 4:
        channel = 2;
        stream = 3;
        break;
    default:
        MEDIA_LOG(MEDIA_LOG_ERR, "unsupport media type:%d", static_cast<int>(mediaType));
        channel = 5;
        stream = 4;
        break;
    }
}

// Repacks an engine event into the host's layout and calls the host if it has registered a
// function. The engine gets 0 whatever happens; an error from the host is only logged.
int CMediaService::OnCoderHandleActionCallback(unsigned int uiHandle, tagMMVCODECINFO* pstInfo) {
    // The pointer is loaded into a local so that the function tested is the one called, even if
    // the host changes it meanwhile. The other callbacks here do the same.
    MEDIA_CODER_ACTION_CALLBACK pfn = Service() != nullptr ? Service()->m_pfnCoderAction.load() : nullptr;
    if (pfn == nullptr || pstInfo == nullptr) return 0;
    _tagMediaCoderInfo info{};
    ConvertMediaType2ChannelType(pstInfo->uiMediaType, info.aulWord[0], info.aulWord[4]);
    // Words 1 to 3 take the first three values, word 5 the fourth; words 0 and 4 are already the
    // channel and stream. Media type 4 with values 10, 20, 30, 40 gives 2, 10, 20, 30, 3, 40.
    for (size_t i = 0; i < 3; ++i) info.aulWord[1 + i] = pstInfo->auiValue[i];
    info.aulWord[5] = pstInfo->auiValue[3];
    const int ret = pfn(uiHandle, &info);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "g_pfnCoderHandleActionCallback fail, iRet : %d", ret);
    return 0;
}
int CMediaService::OnDecoderSuccCallback(unsigned int uiHandle, tagMMVDECODECSUCCINFO* pstInfo) {
    MEDIA_DEC_SUCC_CALLBACK pfn = Service() != nullptr ? Service()->m_pfnDecSucc.load() : nullptr;
    if (pfn == nullptr || pstInfo == nullptr) return 0;
    _tagMediaDecSuccInfo info{};
    // The length is that of the host's array, so the engine's array must be at least as long.
    memcpy(info.aulWord, pstInfo->auiWord, sizeof(info.aulWord));
    const int ret = pfn(uiHandle, &info);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "g_pfnDecoderSuccCallback fail, iRet : %d", ret);
    return 0;
}
// Unlike the two handlers above, this one and the next two return the host's answer to the engine,
// or 0 when no function is registered.
int CMediaService::OnSarvoIFrameCallBack(unsigned int uiValue) {
    MEDIA_SARVO_IFRAME_CALLBACK pfn = Service() != nullptr ? Service()->m_pfnSarvoIFrame.load() : nullptr;
    return pfn != nullptr ? pfn(uiValue) : 0;
}
int CMediaService::OnSarvoSecCapsCallBack(unsigned int uiFirst, unsigned int uiSecond) {
    MEDIA_SARVO_SECCAPS_CALLBACK pfn = Service() != nullptr ? Service()->m_pfnSarvoSecCaps.load() : nullptr;
    return pfn != nullptr ? pfn(uiFirst, uiSecond) : 0;
}
int CMediaService::OnSarvoMtuCallBack(unsigned int uiFirst, unsigned int uiSecond) {
    MEDIA_SARVO_MTU_CALLBACK pfn = Service() != nullptr ? Service()->m_pfnSarvoMtu.load() : nullptr;
    return pfn != nullptr ? pfn(uiFirst, uiSecond) : 0;
}
// The engine's frame pointer and length are passed on without a copy, on the thread that called.
// The remote and data frame handlers work alike, each with its own registered function.
void CMediaService::OnLocalFrameCallBack(unsigned int a, unsigned int b, char* pcFrame, unsigned int uiLen) {
    MEDIA_RENDER_FRAME_CALLBACK pfn = Service() != nullptr ? Service()->m_pfnLocalFrame.load() : nullptr;
    if (pfn != nullptr) pfn(a, b, pcFrame, uiLen);
}
void CMediaService::OnRemoteFrameCallBack(unsigned int a, unsigned int b, char* pcFrame, unsigned int uiLen) {
    MEDIA_RENDER_FRAME_CALLBACK pfn = Service() != nullptr ? Service()->m_pfnRemoteFrame.load() : nullptr;
    if (pfn != nullptr) pfn(a, b, pcFrame, uiLen);
}
void CMediaService::OnDataFrameCallBack(unsigned int a, unsigned int b, char* pcFrame, unsigned int uiLen) {
    MEDIA_RENDER_FRAME_CALLBACK pfn = Service() != nullptr ? Service()->m_pfnDataFrame.load() : nullptr;
    if (pfn != nullptr) pfn(a, b, pcFrame, uiLen);
}
void CMediaService::OnTakePictureCallBack(unsigned int a, unsigned int b, unsigned int c, char* pcPath) {
    MEDIA_TAKE_PICTURE_CALLBACK pfn = Service() != nullptr ? Service()->m_pfnTakePicture.load() : nullptr;
    if (pfn != nullptr) pfn(a, b, c, pcPath);
}

// Stops the engines before closing the log, so that the lines written during the stop still reach
// the file. The result is that of the stop alone.
int32_t CMediaService::MediaServiceUnInit() {
    MEDIA_TRACE();
    int32_t ret = StopStartUp();
    CMediaServiceGlobal* global = GetMediaServiceGlobal();
    if (global->m_pLog.load() != nullptr) {
        MEDIA_LOG(MEDIA_LOG_INFO, "UnInitialize Close log");
        // Closed for good: its file goes with the uninit.
        Pennor* log = global->m_pLog.exchange(nullptr);
        Pennor_Release(log);
    }
    return ret;
}

int32_t CMediaService::MediaServiceConfig(const CMediaServiceConfig* pConfig) {
    if (pConfig == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pConfig is null");
        return -1;
    }
    SetConfig(*pConfig);
    return 0;
}

// Replaces the whole configuration, including the audio, video and data switches MediaServiceInit
// stored. The new one must carry them, because CreateSession and StopStartUp decide by them.
void CMediaService::SetConfig(const CMediaServiceConfig& config) { *m_pConfig = config; }

// Stores the settings for the engines, then applies them to the service's own log: switch 0 closes
// it, callback mode sends lines to the host's function, and otherwise a file log is opened or, if
// already open, adjusted. It returns -1 for null settings or a log that cannot be opened.
int32_t CMediaService::OnLogSwitch(const CMediaLogSwitch* pPrs) {
    MEDIA_TRACE();
    if (pPrs == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pPrs is null");
        return -1;
    }
    MediaFastLogParams& p = g_FastMediaLogParams;
    p.uiMaxSizeKB = pPrs->uiMaxSizeKB;
    p.iPause = pPrs->iPause;
    p.uiSwitch = pPrs->uiSwitch != 0 ? 1 : 0;
    p.uiFileCount = pPrs->uiFileCount;
    p.iLevel = pPrs->iLevel;
    p.pfnLog = pPrs->pfnLog;
    p.uiLogMode = static_cast<uint32_t>(pPrs->iLogMode);
    // A folder that cannot be copied is left empty, so the engines never get a partial path.
    if (kelto_strcpy_s(p.acLogFolder, sizeof(p.acLogFolder), pPrs->strLogFolder.c_str()) != 0) p.acLogFolder[0] = '\0';

    CMediaServiceGlobal* global = GetMediaServiceGlobal();
    if (pPrs->uiSwitch == 0) {
        if (global->m_pLog.load() != nullptr) {
            MEDIA_LOG(MEDIA_LOG_INFO, "Close log");
            // The pointer is taken out before the release, so lines logged from here on find no
            // log.
            Pennor* log = global->m_pLog.exchange(nullptr);
            Pennor_Release(log);
        }
        // The mode keeps its value. With neither a function nor an open log, MediaLogWrite drops
        // the line.
        global->m_pfnLog = nullptr;
        return 0;
    }
    if (pPrs->iLogMode == MEDIA_LOG_MODE_CALLBACK) {
        // The function is stored before the mode, so a thread that sees the callback mode already
        // finds the new function.
        global->m_pfnLog = pPrs->pfnLog;
        global->m_iLogMode = MEDIA_LOG_MODE_CALLBACK;
        return 0;
    }
    global->m_iLogMode = 0;
    if (Pennor* open = global->m_pLog.load(); open != nullptr) {
        MEDIA_LOG(MEDIA_LOG_INFO, "Change log param");
        // For an open log only level and pause are changed; the path, size and file count of this
        // call are not applied to it. A value of -1 means leave as it is.
        if (pPrs->iLevel != -1) open->SetPrintLevel(static_cast<unsigned>(pPrs->iLevel));
        if (pPrs->iPause != -1) {
            if (pPrs->iPause == 1) {
                open->Pause();
            } else {
                open->Resume();
            }
        }
        return 0;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "path:%s", pPrs->strLogFile.c_str());
    Pennor* log = Pennor_Open(pPrs->strLogFile.c_str());
    if (log == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "CMediaServiceManager::Pennor_Open Failed!");
        return -1;
    }
    // Size, file count and tag are set before the log is published, as other threads may write to
    // it from that moment.
    log->SetMaxSizeKB(pPrs->uiMaxSizeKB);
    log->SetFileCount(static_cast<int>(pPrs->uiFileCount));
    log->SetPrintTag("MediaService");
    global->m_pLog.store(log);
    // For a newly opened log -1 selects the info level, since there is no earlier level to keep.
    if (pPrs->iLevel == -1) {
        MEDIA_LOG(MEDIA_LOG_INFO, "CMediaServiceManager::E_LOG_INFO");
        log->SetPrintLevel(LOG_LEVEL_INF);
    } else {
        log->SetPrintLevel(static_cast<unsigned>(pPrs->iLevel));
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "Kelto MediaService,built at %s,%s", __DATE__, __TIME__);
    MEDIA_LOG(MEDIA_LOG_INFO, "revision: %s", VELKARO_REVISION);
    MEDIA_LOG(MEDIA_LOG_INFO, "Open log sucess! MediaServiceGlobal(%p)", static_cast<void*>(global));
    return 0;
}

// Changes the level and size of the open service log. It does nothing in callback mode or with no
// log open, and leaves the settings stored for the engines alone.
void CMediaService::OnLogUpdateParams(int32_t iLevel, int32_t iMaxSizeKB) {
    CMediaServiceGlobal* global = GetMediaServiceGlobal();
    if (global->m_iLogMode == MEDIA_LOG_MODE_CALLBACK) {
        MEDIA_LOG(MEDIA_LOG_INFO, "g_logMode is CALLBACK, so return!");
        return;
    }
    // The cast lets one comparison cover both ends: -1 becomes 4294967295 and is refused like 4,
    // while 0 to 3 pass.
    if (static_cast<uint32_t>(iLevel) > 3) {
        MEDIA_LOG(MEDIA_LOG_ERR, "input param is invalid!");
        return;
    }
    Pennor* log = global->m_pLog.load();
    if (log == nullptr) {
        MEDIA_LOG(MEDIA_LOG_INFO, "g_Pennor is null, can not upd log params!");
        return;
    }
    // Limits the size to the maximum: 20000 becomes 10240 and 512 stays. A negative size turns
    // into a large unsigned number and so becomes 10240 too.
    uint32_t size = static_cast<uint32_t>(iMaxSizeKB) > kMaxLogSizeKB ? kMaxLogSizeKB : static_cast<uint32_t>(iMaxSizeKB);
    MEDIA_LOG(MEDIA_LOG_INFO, "log params has been changed to [loglevel:%d maxsize:%d KB]", iLevel,
              static_cast<int>(size));
    log->SetPrintLevel(static_cast<unsigned>(iLevel));
    log->SetMaxSizeKB(size);
}

void CMediaService::OnLogFlush() {
    Pennor* log = GetMediaServiceGlobal()->m_pLog.load();
    if (log != nullptr) log->FlushLogToFile();
}

// Only stores the folder and the engine log values; MediaServiceInit hands them to the adapters.
int32_t CMediaService::OnSupportLogSwitch(const CMediaLogSwitch* pPrs) {
    if (pPrs == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pPrs is null");
        return -1;
    }
    m_strLogPath = pPrs->strLogFolder;
    // Values are assigned by position, so their order must match the fields of MediaVimoLogParams.
    g_VIMOLogParams = {pPrs->iAudioLogLevel, pPrs->iAudioMaxSize, pPrs->iAudioTrace, pPrs->iVideoLogLevel,
                       pPrs->iVideoMaxSize};
    return 0;
}

void CMediaService::ProcessZORPMsg(tagMSG_S_Block*) {}

// Packs a function and its data into one message for the media thread, so that an engine callback
// can return while the work runs later. MediaServiceInit registers it with both engines. Returns 0
// when the message was sent and 1 otherwise.
uint32_t CMediaService::MediaSendAsynMsgToSelfCallBack(uint32_t ulMsgID, pfnAsynFuncHandle pfnHandle,
                                                       uint32_t ulValue1, uint32_t ulValue2, const void* pData,
                                                       uint32_t ulLen, uint32_t ulDstModule) {
    // Null data counts as empty, whatever length came with it.
    uint32_t n = pData == nullptr ? 0 : ulLen;
    // Tested before the sizes are added up, where a length near the 32-bit limit would wrap round
    // to a small block.
    if (n > MEDIA_MSG_MAX_BODY) {
        // Counted as the block it would make, so the log names the size the queue refuses.
        MEDIA_LOG(MEDIA_LOG_ERR, "msg size err(%u too large)", MEDIA_MSG_HEAD_SIZE + n);
        return 1;
    }
    // The handler travels pointer-sized, then the data, then four zero bytes.
    uint32_t bodyLen = static_cast<uint32_t>(sizeof(pfnHandle)) + n + 4;
    // With 8-byte pointers and 20 bytes of data the block is 8 + 20 + 4 = 32 bytes. The last four
    // are not written below; they are zero from the allocation.
    auto* body = static_cast<uint8_t*>(ZORP_MemMallocS(bodyLen, 0, __LINE__, __FILE__));
    if (body == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "malloc fail!");
        return 1;
    }
    memcpy(body, &pfnHandle, sizeof(pfnHandle));
    if (n > 0) memcpy(body + sizeof(pfnHandle), pData, n);
    uint32_t rc = CMediaMsg::MediaMsgAsynSend(ulMsgID, 0, 0, ulValue1, ulValue2, body, bodyLen, MEDIA_MSG_QUEUE,
                                              MEDIA_MSG_MODULE_SERVICE, MEDIA_MSG_QUEUE, ulDstModule,
                                              MEDIA_MSG_PRIORITY_POST);
    // The block belongs to this method and is wiped and freed whether or not the send succeeded.
    MediaWipeFree(body, bodyLen);
    return rc == 0 ? 0 : 1;
}

// ---- Sessions ----

namespace {
constexpr const char* kNoManager = "The m_pSessionManager is not founded\n";
} // namespace

// Creates a session, records the call's values in it and gives it parameters for each medium that
// is switched on. Returns -1 when there is no manager or no session could be made.
int32_t CMediaService::CreateSession(uint32_t callId, uint32_t callProtocol, uint32_t rtpRedirection, uint32_t* id) {
    if (m_pSessionManager == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", kNoManager);
        return -1;
    }
    CMediaSession* session = nullptr;
    const uint32_t newId = m_pSessionManager->CreatSession(&session);
    // Written before the session is checked, so the caller's id is also overwritten when creation
    // fails.
    if (id != nullptr) *id = newId;
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "create mediasession fail \n");
        return -1;
    }
    session->callId = callId;
    session->callProtocol = callProtocol;
    session->bRtpRedirection = rtpRedirection;
    // The getter refreshes the template first, so a session starts with the configuration valid
    // now. A medium that is switched off gets no parameters.
    if (m_pConfig != nullptr && m_pConfig->uiAudioSwitch != 0) session->SetAudioParams(GetAudioParamsPtr());
    if (m_pConfig != nullptr && m_pConfig->uiVideoSwitch != 0) session->SetVideoParams(GetVideoParamsPtr());
    if (m_pConfig != nullptr && m_pConfig->uiDataSwitch != 0) session->SetDataParams(GetDataParamsPtr());
    return 0;
}

namespace {

// Packs both ports into one word, start in the low half and end in the high half: 10000 and 10499
// give 0x29032710. The cast comes before the shift because an end port of 32768 or more would
// overflow a signed int.
uint32_t PortRange(const CMediaPortPair& ports) {
    return ports.usStartPort | (static_cast<uint32_t>(ports.usEndPort) << 16);
}

// Copies the configured values into a video template, for the main video and the aux alike. Fields
// not named here keep what they had.
void RefreshVideoTemplate(CMediaVideoParams& params, const CMediaPortPair& ports, uint32_t qos,
                          const CMediaServiceConfig::VideoPart& part) {
    params.stTrans.stLocal.uiPortRange = PortRange(ports);
    // Only the low 16 bits survive: 70000 would become 4464.
    params.stTrans.sQos = static_cast<int16_t>(qos & 0xFFFFu);
    params.stEncoder.uiArqLatency = part.arqLatency;
    params.stDecoder.uiArqLatency = part.arqLatency;
    params.stTrans.uiMtu = part.uiValue800;
    params.uiMultiSliceMode = part.uiMultiSliceMode;
}

} // namespace

// Refreshes the shared audio template and returns it. Each call writes to the same object, and
// without a configuration it comes back unchanged.
CMediaAudioParams* CMediaService::GetAudioParamsPtr() {
    if (m_pAudioTemplate != nullptr && m_pConfig != nullptr) {
        CMediaAudioTrans& trans = m_pAudioTemplate->stTrans;
        trans.stLocal.uiPortRange = PortRange(m_pConfig->audioPorts);
        trans.sNumber = static_cast<int16_t>(m_pConfig->audioQos & 0xFFFFu);
        trans.stIcpLocal.uiPortRange = PortRange(m_pConfig->icpAudioPorts);
        static_assert(sizeof(m_pAudioTemplate->aulTail) == sizeof(m_pConfig->aucAudioBlock));
        // The block is copied as raw bytes; the assertion above stops the build if the two sizes
        // drift apart.
        memcpy(m_pAudioTemplate->aulTail, m_pConfig->aucAudioBlock, sizeof(m_pAudioTemplate->aulTail));
    }
    return m_pAudioTemplate;
}

CMediaVideoParams* CMediaService::GetVideoParamsPtr() {
    if (m_pVideoTemplate != nullptr && m_pConfig != nullptr) {
        RefreshVideoTemplate(*m_pVideoTemplate, m_pConfig->videoPorts, m_pConfig->videoQos, m_pConfig->video);
    }
    return m_pVideoTemplate;
}

// Same as for the main video, but with the aux ports, quality value and settings.
CMediaVideoParams* CMediaService::GetDataParamsPtr() {
    if (m_pDataTemplate != nullptr && m_pConfig != nullptr) {
        RefreshVideoTemplate(*m_pDataTemplate, m_pConfig->auxPorts, m_pConfig->auxQos, m_pConfig->aux);
    }
    return m_pDataTemplate;
}

// Without a manager it returns 0 and leaves *ppSession untouched, so callers should set that to
// null first, as CreateSession does.
uint32_t CMediaService::CreatSession(CMediaSession** ppSession) {
    if (m_pSessionManager == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", kNoManager);
        return 0;
    }
    return m_pSessionManager->CreatSession(ppSession);
}

void CMediaService::DeleteSession(uint32_t id) {
    if (m_pSessionManager == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", kNoManager);
        return;
    }
    m_pSessionManager->DeleteSession(id);
}

// Frees the session's media resources and then its index in the audio adapter. An unknown id gives
// -1.
int32_t CMediaService::ReleaseRTPIndex(uint32_t id) {
    CMediaSession* session = m_pSessionManager != nullptr ? m_pSessionManager->GetSessionById(id) : nullptr;
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ssd invalid \n");
        return -1;
    }
    // Sessions with a protocol value above 1 have nothing released here, and that counts as
    // success.
    if (session->callProtocol > 1 || m_pAudio == nullptr) return 0;
    MEDIA_LOG(MEDIA_LOG_INFO, "ReleaseIndex");
    session->FreeSessionMediaResource();
    // The adapter knows the index by call id, not by session id.
    return m_pAudio->ReleaseIndex(session->callId);
}

CMediaSession* CMediaService::GetSessionById(uint32_t id) {
    if (m_pSessionManager == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", kNoManager);
        return nullptr;
    }
    return m_pSessionManager->GetSessionById(id);
}

// Looks up by position in the manager, not by session id; the debug dump uses it with a number
// typed by its user.
CMediaSession* CMediaService::GetSessionByIndex(uint32_t position) {
    if (m_pSessionManager == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", kNoManager);
        return nullptr;
    }
    return m_pSessionManager->GetSessionByIndex(position);
}

// A null handle or a missing manager gives 0, so callers can treat 0 as no session. The video and
// data lookups below follow the same rule.
uint32_t CMediaService::GetSessionIdByAudioHandle(void* handle) {
    return handle != nullptr && m_pSessionManager != nullptr ? m_pSessionManager->GetSessionIdByAudioHandle(handle) : 0;
}

uint32_t CMediaService::GetSessionIdByVideoHandle(void* handle) {
    return handle != nullptr && m_pSessionManager != nullptr ? m_pSessionManager->GetSessionIdByVideoHandle(handle) : 0;
}

uint32_t CMediaService::GetSessionIdByDataHandle(void* handle) {
    return handle != nullptr && m_pSessionManager != nullptr ? m_pSessionManager->GetSessionIdByDataHandle(handle) : 0;
}

uint32_t CMediaService::GetSessionIdByAudioChannelId(uint32_t channel) {
    return m_pSessionManager != nullptr ? m_pSessionManager->GetSessionIdByAudioChannelId(channel) : 0;
}

// A missing manager counts as empty, giving 1.
uint32_t CMediaService::IsMediaSessionEmpty() {
    return m_pSessionManager != nullptr ? m_pSessionManager->IsMediaSessionManagerEmpty() : 1;
}
