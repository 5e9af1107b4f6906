#include "MediaMsg.h"

#include <errno.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "MediaAudio.h"
#include "MediaVideo.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "Media_callfunc.h"
#include "kelto_os_adapter.h"

namespace {

// The thread's start-up as Init waits for it.
enum class StartState { kStarting, kReady, kFailed };

ZORP_THREAD_ID g_stMainMediaThread{};
bool g_bMainMediaThreadCreated = false;
std::atomic<bool> g_bMainMediaThreadRuning{false};
std::atomic<bool> g_bMainMediaThreadEnded{false};

std::mutex g_startLock;
std::condition_variable g_startChanged;
StartState g_startState = StartState::kStarting;

// The message layer itself waits up to 10 s for its system module; the thread's start-up gets a little more.
constexpr auto kStartWait = std::chrono::seconds(15);

std::atomic<MediaModuleHandler> g_moduleHandlers[3] = {};

void ReportStart(StartState state) {
    // Told under the lock: Init's wait then ends after the telling, so a process that exits soon after (the
    // condition's static end) never meets a telling still under way.
    std::lock_guard<std::mutex> hold(g_startLock);
    g_startState = state;
    g_startChanged.notify_all();
}

void* MediaMainProcess(void*) {
    uint32_t rc = ZORP_MSG_Init(MEDIA_MSG_QUEUE, 65535, 1024);
    if (rc != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ZORP_MSG_Init err:%u", rc);
        g_bMainMediaThreadEnded = true;
        ReportStart(StartState::kFailed);
        return reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "ZORP_MSG_Init ok");
    int32_t reg = CMediaMsg::RegisterMsgProc();
    if (reg != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "RegisterMsgProc err:%d", reg);
        ZORP_MSG_DestroyByName(MEDIA_MSG_QUEUE);
        g_bMainMediaThreadEnded = true;
        ReportStart(StartState::kFailed);
        return reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "RegisterMsgProc ok");
    g_bMainMediaThreadRuning = true;
    ReportStart(StartState::kReady);

    do {
        rc = ZORP_MSG_GetAndDispatchByName(MEDIA_MSG_QUEUE, 0);
        if (rc == 0 || rc == ZORP_MSG_ERR_NOMSG) continue;
        int err = ZORP_GetLastErr();
        MEDIA_LOG(MEDIA_LOG_ERR, "ZORP_MSG_GetAndDispatchByName fail: 0x%x, Error code=%d, Error str = %s", rc, err,
                  strerror(err));
        if (rc != static_cast<uint32_t>(-1)) {
            g_bMainMediaThreadRuning = false;
            break;
        }
    } while (g_bMainMediaThreadRuning);

    // From here on nothing wakes the loop; Finish only joins.
    g_bMainMediaThreadEnded = true;
    CMediaMsg::UnRegisterMsgProc();
    ZORP_MSG_DestroyByName(MEDIA_MSG_QUEUE);
    MEDIA_LOG(MEDIA_LOG_DEBUG, "Leave");
    return nullptr;
}

// Builds a zeroed block of 60 + n bytes (allocated at the full block size) or null when memory is short.
uint8_t* BuildBlock(uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1, uint32_t ulParam2, uint32_t ulParam3,
                    const void* pBody, uint32_t n) {
    auto* buf = static_cast<uint8_t*>(ZORP_MemMallocD(MEDIA_MSG_BLOCK_SIZE, __LINE__, __FILE__));
    if (buf == nullptr) return nullptr;
    memset(buf, 0, MEDIA_MSG_BLOCK_SIZE);
    KeltoMsgHeadWrite(buf, KeltoMsgHeadMake(ulMsgID, ulValue, ulParam1, ulParam2, ulParam3, n), pBody);
    return buf;
}

bool SizeFits(uint32_t n, const char* function) {
    if (n <= MEDIA_MSG_MAX_BODY) return true;
    MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "msg size err(%u too large)", MEDIA_MSG_HEAD_SIZE + n);
    return false;
}

// The common start of both sends: the size check and the block. Null with *rc set to the send's result when
// either fails.
uint8_t* SendBlock(uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1, uint32_t ulParam2, uint32_t ulParam3,
                   const void* pBody, uint32_t n, const char* function, uint32_t* rc) {
    if (!SizeFits(n, function)) {
        *rc = static_cast<uint32_t>(-1);
        return nullptr;
    }
    uint8_t* buf = BuildBlock(ulMsgID, ulValue, ulParam1, ulParam2, ulParam3, pBody, n);
    if (buf == nullptr) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "ZORP_MemMalloc fail!! size(%d)",
                      static_cast<int>(MEDIA_MSG_BLOCK_SIZE));
        *rc = 1;
    }
    return buf;
}

// Runs the handler carried in a posted body (pointer-sized handler, data, four zero bytes), then wipes the data.
void CallPosted(tagMSG_S_Block* pstMsg, const MediaMsgView& view, const char* nullText) {
    if (view.ulBodyLen < sizeof(pfnAsynFuncHandle)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", nullText);
        return;
    }
    pfnAsynFuncHandle handler = nullptr;
    memcpy(&handler, view.pBody, sizeof(handler));
    if (handler == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", nullText);
        return;
    }
    uint8_t* data = pstMsg->aucData + MEDIA_MSG_HEAD_SIZE + sizeof(handler);
    handler(view.ulParam2, view.ulParam3, data);
    memset(pstMsg->aucData + MEDIA_MSG_HEAD_SIZE, 0, view.ulBodyLen);
}

// Hands the engine's queued notification to its notify entry point.
void DoEngineNotify(MediaEngineProc proc, const char* name, tagMSG_S_Block* pstMsg, const char* errText) {
    if (proc == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "function: [%s] not found", name);
        return;
    }
    int32_t ret = MediaEngineCall<int32_t>(proc, static_cast<void*>(pstMsg->aucData + MEDIA_MSG_HEAD_SIZE));
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, errText, static_cast<uint32_t>(ret));
}

bool OtherId(uint32_t module, tagMSG_S_Block* pstMsg, const MediaMsgView& view) {
    MediaModuleHandler handler = g_moduleHandlers[module].load();
    if (handler != nullptr) {
        handler(pstMsg, view);
        return true;
    }
    MEDIA_LOG(MEDIA_LOG_ERR, "Error App Msg ID=0x%x", view.ulMsgID);
    return false;
}

const MediaMsgView* CheckBlock(const tagMSG_S_Block* pstMsg, MediaMsgView& view) {
    if (pstMsg == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pstMsgBlk");
        return nullptr;
    }
    view = MediaMsgRead(pstMsg);
    if (!view.valid) {
        MEDIA_LOG(MEDIA_LOG_ERR, "msg size err(%u bytes)", pstMsg->ulLength);
        return nullptr;
    }
    return &view;
}

} // namespace

MediaMsgView MediaMsgRead(const tagMSG_S_Block* pstMsg) {
    MediaMsgView view;
    KeltoMsgHead head;
    const uint8_t* body = nullptr;
    if (!KeltoMsgHeadRead(pstMsg, &head, &body)) return view;
    view.valid = true;
    view.ulMsgID = head.msgId;
    view.ulValue = head.result;
    view.ulParam1 = head.param1;
    view.ulParam2 = head.param2;
    view.ulParam3 = head.param3;
    view.pBody = pstMsg->aucData + MEDIA_MSG_HEAD_SIZE;  // where a body would start, also for an empty one
    view.ulBodyLen = head.dataLen;
    return view;
}

CMediaMsg::CMediaMsg() {
    g_bMainMediaThreadCreated = false;
    g_bMainMediaThreadRuning = false;
}

CMediaMsg::~CMediaMsg() = default;

bool CMediaMsg::IsRunning() const { return g_bMainMediaThreadCreated && g_bMainMediaThreadRuning; }

int32_t CMediaMsg::Init() {
    if (g_bMainMediaThreadCreated) return 0;
    {
        std::lock_guard<std::mutex> hold(g_startLock);
        g_startState = StartState::kStarting;
    }
    g_bMainMediaThreadEnded = false;
    int rc = ZORP_PthreadCreate(&g_stMainMediaThread, nullptr, MediaMainProcess, nullptr);
    if (rc != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ZORP_PthreadCreate media thread failed:%d", rc);
        return rc;
    }
    g_bMainMediaThreadCreated = true;

    // Posts made right after Init must find the queue attached.
    std::unique_lock<std::mutex> hold(g_startLock);
    bool decided = g_startChanged.wait_for(hold, kStartWait, [] { return g_startState != StartState::kStarting; });
    StartState state = g_startState;
    hold.unlock();
    if (!decided) {
        MEDIA_LOG(MEDIA_LOG_ERR, "media thread did not attach %s in time", MEDIA_MSG_QUEUE);
        return 1;
    }
    if (state == StartState::kFailed) {
        ZORP_PthreadJoin(g_stMainMediaThread, nullptr);
        g_bMainMediaThreadCreated = false;
        return -1;
    }
    return 0;
}

int32_t CMediaMsg::Finish() {
    if (!g_bMainMediaThreadCreated) return 0;
    g_bMainMediaThreadRuning = false;
    // A loop that already ended by itself has no queue left to wake.
    if (!g_bMainMediaThreadEnded) {
        uint32_t rc = MediaMsgAsynSend(MEDIA_MSG_EXIT_MEDIAMSG, 0, 0, 0, 0, nullptr, 0, MEDIA_MSG_QUEUE,
                                       MEDIA_MSG_MODULE_AUDIO, MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_AUDIO,
                                       MEDIA_MSG_PRIORITY_POST);
        if (rc != 0 && !g_bMainMediaThreadEnded) {
            MEDIA_LOG(MEDIA_LOG_ERR, "MediaMsgAsynSend MEDIA_MSG_EXIT_MEDIAMSG failed: %d", static_cast<int32_t>(rc));
            return static_cast<int32_t>(rc);
        }
    }
    int rc = ZORP_PthreadJoin(g_stMainMediaThread, nullptr);
    if (rc != 0) MEDIA_LOG(MEDIA_LOG_ERR, "ZORP_PthreadJoin g_stMainMediaThread failed:0x%x!", static_cast<unsigned>(rc));
    g_bMainMediaThreadCreated = false;
    return 0;
}

int32_t CMediaMsg::RegisterMsgProc() {
    struct Module {
        uint32_t id;
        ZORP_MSG_PROC_FUNC proc;
        const char* errText;
    };
    const Module modules[] = {
        {MEDIA_MSG_MODULE_SERVICE, CMediaService::ProcessZORPMsg, "ZORP_MSG_RegisterMIDByName err(service)"},
        {MEDIA_MSG_MODULE_AUDIO, CAudio::ProcessZORPMsg, "ZORP_MSG_RegisterMIDByName err(audio)"},
        {MEDIA_MSG_MODULE_VIDEO, CVideo::ProcessZORPMsg, "ZORP_MSG_RegisterMIDByName err(video)"},
    };
    for (const Module& m : modules) {
        if (ZORP_MSG_RegisterMIDByName(MEDIA_MSG_QUEUE, m.id, m.proc) != 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "%s", m.errText);
            return 1;
        }
    }
    return 0;
}

int32_t CMediaMsg::UnRegisterMsgProc() {
    struct Module {
        uint32_t id;
        const char* name;
    };
    const Module modules[] = {{MEDIA_MSG_MODULE_VIDEO, "video"}, {MEDIA_MSG_MODULE_AUDIO, "audio"},
                              {MEDIA_MSG_MODULE_SERVICE, "service"}};
    for (const Module& m : modules) {
        if (ZORP_MSG_UnRegMIDByName(MEDIA_MSG_QUEUE, m.id) != 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "ZORP_MSG_UnRegMIDByName err(%s)", m.name);
            return 1;
        }
        MEDIA_LOG(MEDIA_LOG_INFO, "ZORP_MSG_UnRegMIDByName ok(%s)", m.name);
    }
    return 0;
}

uint32_t CMediaMsg::MediaMsgAsynSend(uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1, uint32_t ulParam2,
                                     uint32_t ulParam3, const void* pBody, uint32_t ulBodyLen, const char* pcSrc,
                                     uint32_t ulSrcMid, const char* pcDst, uint32_t ulDstMid, uint32_t ulPriority) {
    uint32_t n = pBody == nullptr ? 0 : ulBodyLen;
    uint32_t rc = 0;
    uint8_t* buf = SendBlock(ulMsgID, ulValue, ulParam1, ulParam2, ulParam3, pBody, n, __func__, &rc);
    if (buf == nullptr) return rc;
    MEDIA_LOG(MEDIA_LOG_DEBUG,
              "ZORP_MSG_AsynSend ulMsgID = 0x%08x[%u], ulParam123 = [%u, %u, %u], from [%s] to [%s], from id [%u] "
              "to [%u]",
              ulMsgID, ulMsgID, ulParam1, ulParam2, ulParam3, pcSrc, pcDst, ulSrcMid, ulDstMid);
    rc = ZORP_MSG_AsynSend(buf, MEDIA_MSG_HEAD_SIZE + n, pcSrc, ulSrcMid, pcDst, ulDstMid, ulPriority);
    if (rc != 0) {
        int err = ZORP_GetLastErr();
        MEDIA_LOG(MEDIA_LOG_ERR, "ulResult : %08x, system errno is %d: %s", rc, err, strerror(err));
    }
    MediaWipeFree(buf, MEDIA_MSG_BLOCK_SIZE);
    return rc;
}

uint32_t CMediaMsg::MediaMsgSynSend(uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1, uint32_t ulParam2,
                                    uint32_t ulParam3, const void* pBody, uint32_t ulBodyLen, const char* pcSrc,
                                    uint32_t ulSrcMid, const char* pcDst, uint32_t ulDstMid, uint32_t ulTimeOutMs,
                                    tagMSG_S_Block** ppstResp) {
    uint32_t n = pBody == nullptr ? 0 : ulBodyLen;
    uint32_t rc = 0;
    uint8_t* buf = SendBlock(ulMsgID, ulValue, ulParam1, ulParam2, ulParam3, pBody, n, __func__, &rc);
    if (buf == nullptr) return rc;
    tagMSG_S_Block* resp = nullptr;
    if (ppstResp != nullptr) *ppstResp = nullptr;
    if (pcSrc != nullptr && pcDst != nullptr && strcmp(pcSrc, pcDst) == 0) {
        MEDIA_LOG(MEDIA_LOG_WARN,
                  "[%s] sends msg to itself using SynSend, this may cause problem, use AsynSend insteed", pcSrc);
    }
    MEDIA_LOG(MEDIA_LOG_DEBUG,
              "ZORP_MSG_SynSend ulMsgID = 0x%08x[%u], ulParam123 = [%u, %u, %u], from [%s] to [%s], from id [%u] "
              "to [%u]",
              ulMsgID, ulMsgID, ulParam1, ulParam2, ulParam3, pcSrc, pcDst, ulSrcMid, ulDstMid);
    rc = ZORP_MSG_SynSend(buf, MEDIA_MSG_HEAD_SIZE + n, pcSrc, ulSrcMid, pcDst, ulDstMid, ulTimeOutMs, &resp);
    if (rc != 0) {
        int err = ZORP_GetLastErr();
        MEDIA_LOG(MEDIA_LOG_ERR,
                  "ZORP_MSG_SynSend error:%#x, errno:%d[%s], ulMsgID = 0x%08x[%u], ulParam123 = [%u, %u, %u], from "
                  "[%s] to [%s], from id [%u] to [%u]",
                  rc, err, strerror(err), ulMsgID, ulMsgID, ulParam1, ulParam2, ulParam3, pcSrc, pcDst, ulSrcMid,
                  ulDstMid);
    }
    MediaWipeFree(buf, MEDIA_MSG_BLOCK_SIZE);
    if (resp == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pstRespMsg is NULL.");
        // A time-out or send error keeps the layer's code; a success without an answer is 1.
        return rc != 0 ? rc : 1;
    }
    if (ppstResp != nullptr) {
        *ppstResp = resp;
    } else {
        ZORP_MSG_SynRespFree(resp);
    }
    return rc;
}

void CMediaMsg::MediaMsgSendResp(tagMSG_S_Block* pstReq, uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1,
                                 uint32_t ulParam2, uint32_t ulParam3, const void* pBody, uint32_t ulBodyLen,
                                 uint32_t ulPriority) {
    uint32_t n = pBody == nullptr ? 0 : ulBodyLen;
    if (!SizeFits(n, __func__)) return;
    uint8_t* buf = BuildBlock(ulMsgID, ulValue, ulParam1, ulParam2, ulParam3, pBody, n);
    if (buf == nullptr) return;
    ZORP_MSG_SendResp(pstReq, buf, MEDIA_MSG_HEAD_SIZE + n, ulPriority);
    MediaWipeFree(buf, MEDIA_MSG_BLOCK_SIZE);
}

void CMediaMsg::MediaMsgSynRespFree(tagMSG_S_Block* pstResp) {
    if (pstResp != nullptr) memset(pstResp->aucData, 0, pstResp->ulLength);
    ZORP_MSG_SynRespFree(pstResp);
}

void CMediaMsg::SetModuleHandler(uint32_t ulModule, MediaModuleHandler pfnHandler) {
    if (ulModule < 3) g_moduleHandlers[ulModule] = pfnHandler;
}

namespace {

// What the audio and the video module do with their generic messages, and the texts they log.
struct GenericModule {
    uint32_t module;
    uint32_t notifyId;
    MediaEngineProc* notifyProc;
    const char* notifyName;
    const char* notifyEnter;
    const char* notifyLeave;
    const char* notifyError;
    uint32_t postId;
    const char* postEnter; // null: no line
    const char* postNull;
};

const GenericModule kAudioModule{MEDIA_MSG_MODULE_AUDIO,
                                 MEDIA_MSG_AUDIO_DO_VIMO_NTF,
                                 &pfnMMADoVIMONotify,
                                 "MMADoVIMONotify",
                                 "AUDIO MSG:MEDIA_MSG_AUDIO_DO_VIMO_NTF enter",
                                 "AUDIO MSG:MEDIA_MSG_AUDIO_DO_VIMO_NTF leave",
                                 "MMADoVIMONotify Error, mmaRet : %u",
                                 MEDIA_MSG_ASYN_AUDIO,
                                 "AUDIO MSG:MEDIA_MSG_ASYN_AUDIO enter",
                                 "audio pfnAsynFuncHandle is null!"};

const GenericModule kVideoModule{MEDIA_MSG_MODULE_VIDEO,
                                 MEDIA_MSG_VIDEO_DO_VIMO_NTF,
                                 &pfnMMVDoVIMONotify,
                                 "MMVDoVIMONotify",
                                 "VIDEO MSG: MEDIA_MSG_VIDEO_DO_VIMO_NTF enter",
                                 "VIDEO MSG: MEDIA_MSG_VIDEO_DO_VIMO_NTF leave",
                                 "MMVDoVIMONotify Error, mmvRet: %u",
                                 MEDIA_MSG_ASYN_VIDEO,
                                 nullptr,
                                 "video pfnAsynFuncHandle is null!"};

void GenericModuleProc(const GenericModule& m, tagMSG_S_Block* pstMsg) {
    MediaMsgView view;
    if (CheckBlock(pstMsg, view) == nullptr) return;
    if (view.ulMsgID == m.notifyId) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "%s", m.notifyEnter);
        DoEngineNotify(*m.notifyProc, m.notifyName, pstMsg, m.notifyError);
        MEDIA_LOG(MEDIA_LOG_DEBUG, "%s", m.notifyLeave);
    } else if (view.ulMsgID == m.postId) {
        if (m.postEnter != nullptr) MEDIA_LOG(MEDIA_LOG_DEBUG, "%s", m.postEnter);
        CallPosted(pstMsg, view, m.postNull);
    } else if (view.ulMsgID != MEDIA_MSG_EXIT_MEDIAMSG) {
        // 164 only wakes the loop so that it sees the cleared running flag.
        OtherId(m.module, pstMsg, view);
    }
}

} // namespace

void CMediaMsg::AudioModuleProc(tagMSG_S_Block* pstMsg) { GenericModuleProc(kAudioModule, pstMsg); }

void CMediaMsg::VideoModuleProc(tagMSG_S_Block* pstMsg) { GenericModuleProc(kVideoModule, pstMsg); }
