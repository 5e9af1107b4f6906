/*
 * Drives the video engine in two ways: some methods call its bound entry points on the caller's
 * thread, while opening, closing, starting and stopping a channel are packed into a message and
 * run later by the vid... handlers. The post function must be set through SetVideoITMSGCallback
 * before anything can be queued, and it is shared by all instances. Of the four posted channel
 * operations, only Close waits for its handler; the others report whether the message was queued,
 * and engine failures then appear in the log. Each instance can also run a keep-alive thread that
 * sends empty packets on the handle PreOpen stored. That thread is stopped before an encoder open
 * or PostClose, and the data instance starts it after an encoder close or stop.
 */
#include "MediaVideo.h"

#include <string.h>

#include "MediaAdapterCommon.h"
#include "MediaServiceImpl.h"
#include "MediaVideoInternal.h"
#include "kelto_mask_keyword.h"
#include "kelto_os_adapter.h"

namespace {

// Null until SetVideoITMSGCallback runs. It is atomic because one thread may set it while others
// are posting.
std::atomic<PFN_MEDIA_SEND_MSG_TO_SELF> g_pfnVideoSendMsgToSelfCallBack{nullptr};

// Tested as a bit of ulSwitch, so a combined value such as 6 or 0xFFFFFFFF includes the encoder as
// well.
constexpr uint32_t kEncoderPart = 4;
constexpr uint32_t kTickMs = 50;
constexpr uint32_t kFirstPhaseTicks = 600;  // 30 s
constexpr uint32_t kFirstPhaseEvery = 20;   // 1 s
// KeepAliveLoop multiplies by 1000 before it divides by the tick length, so the product is what
// must fit: 4294967 x 1000 = 4,294,967,000 fits, while 4294968 x 1000 would wrap to 704.
constexpr uint32_t kMaxKeepAliveSeconds = 4294967; // the largest whose tick count fits 32 bits

// Runs for a message queued by Open. The block starts with the channel handle and the open record
// follows directly. Open does not wait for this handler, so an engine failure can only be logged
// here.
void vidOpenChan(uint32_t ulSwitch, uint32_t, void* data) {
    MEDIA_TRACE();
    // The copy in the message is not aligned for the record; the engine gets an aligned one.
    tagMMVOPENPARAMS record;
    // The offset skips the handle at the front of the block.
    memcpy(&record, static_cast<uint8_t*>(data) + sizeof(void*), sizeof(record));
    int32_t ret = MMV_CALL(MMVOpenWithSwitch, MediaHandleOf(data), &record, ulSwitch);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s return failed.[%u].", "MMVOpenWithSwitch", static_cast<uint32_t>(ret));
    // Clears this stack copy after the engine call, as Open does with its own.
    kelto_memset_s(&record, sizeof(record), 0, sizeof(record));
}

void vidCloseChn(uint32_t ulSwitch, uint32_t, void* data) {
    MEDIA_TRACE();
    // The record behind the handle is the id Close got from Begin; passing it to Done wakes
    // exactly that caller.
    const uint64_t waitId = MediaRecordOf<uint64_t>(data);
    int32_t ret = MMV_CALL(MMVCloseWithSwitch, MediaHandleOf(data), ulSwitch);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMVCloseWithSwitch Error, mmvRet: %u", static_cast<uint32_t>(ret));
    // Also after an unbound entry point, so that the waiting caller always returns.
    MediaCloseWaits::Instance().Done(waitId);
}

void vidStartChan(uint32_t ulSwitch, uint32_t, void* data) {
    MEDIA_TRACE();
    int32_t ret = MMV_CALL(MMVStartWithSwitch, MediaHandleOf(data), ulSwitch);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s return failed.[%u].", "MMVStartWithSwitch", static_cast<uint32_t>(ret));
}

void vidStopChan(uint32_t ulSwitch, uint32_t, void* data) {
    MEDIA_TRACE();
    int32_t ret = MMV_CALL(MMVStopWithSwitch, MediaHandleOf(data), ulSwitch);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s return failed.[%u].", "MMVStopWithSwitch", static_cast<uint32_t>(ret));
}

// Message 122: the local image of a channel, answered with the 12-byte record.
void GetLocalImageRequest(tagMSG_S_Block* pstMsg, const MediaMsgView& view) {
    MEDIA_LOG(MEDIA_LOG_DEBUG, "VIDEO MSG: MEDIA_MSG_VIDEO_GET_LCLIMG enter");
    // Zeroed first, because the reply carries this record even when the engine call fails.
    tagMMVIMAGE image = {};
    int32_t ret = MMV_CALL(MMVGetLocalImage, MediaBodyHandle(view), &image);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s return failed.[%u].", "MMVGetLocalImage", static_cast<uint32_t>(ret));
    CMediaMsg::MediaMsgSendResp(pstMsg, 0, static_cast<uint32_t>(ret), 0, 0, 0, &image, sizeof(image),
                                MEDIA_MSG_PRIORITY_RESP);
    MEDIA_LOG(MEDIA_LOG_DEBUG, "VIDEO MSG: MEDIA_MSG_VIDEO_GET_LCLIMG leave");
}

// Message 123: a video control of a channel.
void VideoControlRequest(tagMSG_S_Block* pstMsg, const MediaMsgView& view) {
    // The channel handle comes from the message body, but the control value travels in the
    // message's second parameter.
    int32_t ret = MMV_CALL(MMVVideoControl, MediaBodyHandle(view), view.ulParam2);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s return failed.[%u].", "MMVVideoControl", static_cast<uint32_t>(ret));
    CMediaMsg::MediaMsgSendResp(pstMsg, 0, static_cast<uint32_t>(ret), 0, 0, 0, nullptr, 0, MEDIA_MSG_PRIORITY_RESP);
}

// Message 124: a recording record carried by value; the answer carries the engine's copy back. The engine writes
// its stream function through its second argument: a place of this thread's, never the caller's user value.
void RecordExRequest(tagMSG_S_Block* pstMsg, const MediaMsgView& view) {
    tagMMVRECORDEXPARAMS record = {};
    // A body shorter than the record is not copied even in part; the engine then gets the zeroed
    // record.
    if (view.ulBodyLen >= sizeof(record)) memcpy(&record, view.pBody, sizeof(record));
    void* streamProc = nullptr;
    int32_t ret = MMV_CALL(MMVRecordEx, &record, &streamProc);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s return failed.[%u].", "MMVRecordEx", static_cast<uint32_t>(ret));
    CMediaMsg::MediaMsgSendResp(pstMsg, 0, static_cast<uint32_t>(ret), 0, 0, 0, &record, sizeof(record),
                                MEDIA_MSG_PRIORITY_RESP);
}

} // namespace

// Common route of the posted operations: handle and optional record go into one block, which
// VideoAsynMsgCall hands to the post function. The layout must match what the handlers read,
// handle first and record after it. Callers treat 0 as queued and anything else as not queued.
int32_t MediaVideoPostRecord(const char* function, pfnAsynFuncHandle handler, void* handle, uint32_t ulValue1,
                             uint32_t ulValue2, const void* record, uint32_t recordLen, const char* allocText) {
    static const MediaAdapterPost post{CVideo::VideoAsynMsgCall, "err>video Asyn msg send fail!"};
    return MediaPostHandleBlock(post, function, handler, handle, ulValue1, ulValue2, record, recordLen, allocText);
}

CVideo::CVideo(int32_t bData) : m_bData(bData) {}

// Destroying a std::thread that is still joinable ends the process, so the join must happen before
// the members are destroyed.
CVideo::~CVideo() {
    // PostClose stops the thread; a thread still running here is stopped rather than left to outlive its object.
    vidStopRTPKeepAliveThread();
    m_hPreOpen = nullptr;
}

// Applies to every instance at once. Setting null makes later posts fail with 1.
void CVideo::SetVideoITMSGCallback(PFN_MEDIA_SEND_MSG_TO_SELF pfnPost) { g_pfnVideoSendMsgToSelfCallBack = pfnPost; }

uint32_t CVideo::VideoAsynMsgCall(pfnAsynFuncHandle pfnHandler, uint32_t ulValue1, uint32_t ulValue2,
                                  const void* pData, uint32_t ulLen) {
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // replaces the callback in between.
    PFN_MEDIA_SEND_MSG_TO_SELF post = g_pfnVideoSendMsgToSelfCallBack.load();
    if (post == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "g_pfnVideoSendMsgToSelfCallBack is NULL");
        return 1;
    }
    return post(MEDIA_MSG_ASYN_VIDEO, pfnHandler, ulValue1, ulValue2, pData, ulLen, MEDIA_MSG_MODULE_VIDEO);
}

// The registrations run whatever MMVInit returned, and a failed one does not stop those after it.
// SetLogPath has to come first for the path to reach the engine.
int32_t CVideo::Init() {
    MEDIA_TRACE();
    char path[256] = {};
    // At most 255 characters are copied, which leaves room for the terminator; with no path set
    // the engine gets an empty string.
    if (!m_strLogPath.empty()) kelto_strncpy_s(path, sizeof(path), m_strLogPath.c_str(), sizeof(path) - 1);
    tagMMVINITPARAMS record = {path};
    MEDIA_LOG(MEDIA_LOG_INFO, "log path:%s, length:%u log level:%u, log size:%u", path,
              static_cast<uint32_t>(strlen(path)), m_ulLogLevel, m_ulLogSizeMB);
    int32_t ret = MMV_CALL(MMVInit, &record);
    if (ret == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "MMVInit succeeded");
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "MMVInit failed:%u", static_cast<uint32_t>(ret));
    }
    struct Registration {
        MediaEngineProc proc;
        const char* name;
        void* function;
    };
    // Only the main instance registers the event function, and it hands the engine its own address
    // along with it. The registrations below carry no instance pointer.
    if (m_bData == 0) {
        int32_t r = MMV_CALL(MMVSetCallback, reinterpret_cast<void*>(&CMediaService::OnVideoCallBack),
                             static_cast<void*>(this));
        if (r != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s return failed.[%u].", "MMVSetCallback", static_cast<uint32_t>(r));
    }
    // These five share one shape, a function pointer in and a result out, so one loop can serve
    // them. The two registrations after the loop return nothing and are checked for a bound entry
    // point by hand.
    const Registration registrations[] = {
        {pfnMMVSetCodecActionResCallback, "MMVSetCodecActionResCallback",
         reinterpret_cast<void*>(&CMediaService::OnCoderHandleActionCallback)},
        {pfnMMVSetDecDuccCallback, "MMVSetDecDuccCallback",
         reinterpret_cast<void*>(&CMediaService::OnDecoderSuccCallback)},
        {pfnMMVSetSarvoIFrameCallBack, "MMVSetSarvoIFrameCallBack",
         reinterpret_cast<void*>(&CMediaService::OnSarvoIFrameCallBack)},
        {pfnMMVSetSarvoSecCapsCallBack, "MMVSetSarvoSecCapsCallBack",
         reinterpret_cast<void*>(&CMediaService::OnSarvoSecCapsCallBack)},
        {pfnMMVSetMTUCallBack, "MMVSetMTUCallBack", reinterpret_cast<void*>(&CMediaService::OnSarvoMtuCallBack)},
    };
    for (const Registration& r : registrations) {
        int32_t rc = MediaBoundEngineCall<int32_t>(__func__, r.proc, r.name, 0, r.function);
        if (rc != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s return failed.[%u].", r.name, static_cast<uint32_t>(rc));
    }
    if (pfnMMVSetExRenderCallBack != nullptr) {
        MediaEngineCall<void>(pfnMMVSetExRenderCallBack, reinterpret_cast<void*>(&CMediaService::OnLocalFrameCallBack),
                              reinterpret_cast<void*>(&CMediaService::OnRemoteFrameCallBack),
                              reinterpret_cast<void*>(&CMediaService::OnDataFrameCallBack));
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "function: [%s] not found", "MMVSetExRenderCallBack");
    }
    if (pfnMMVSetTakePictureCallBack != nullptr) {
        MediaEngineCall<void>(pfnMMVSetTakePictureCallBack,
                              reinterpret_cast<void*>(&CMediaService::OnTakePictureCallBack));
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "function: [%s] not found", "MMVSetTakePictureCallBack");
    }
    // The engine's init result: a failed registration is logged only.
    return ret;
}

int32_t CVideo::Finish() { return MMV_CALL(MMVExit); }

// Init prints the stored values but passes only the path to MMVInit; the engine learns level and
// size from this call.
int32_t CVideo::OpenLog(uint32_t ulLevel, uint32_t ulSizeMB) {
    m_ulLogLevel = ulLevel;
    m_ulLogSizeMB = ulSizeMB;
    return MMV_CALL(MMVSetLog, ulLevel, ulSizeMB);
}

int32_t CVideo::StartQXConf(uint32_t value) { return MMV_CALL(MMVStartQXConf, value); }
int32_t CVideo::EndQXConf() { return MMV_CALL(MMVEndQXConf); }
int32_t CVideo::SetRecvMultiplexMode(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return MMV_CALL(MMVSetRecvMultiplexMode, a, b, c, d);
}
int32_t CVideo::SetClientKeepAlive(uint32_t a, uint32_t b, uint32_t c, uint8_t d, const sockaddr_in* addr) {
    return MMV_CALL(MMVSetClientKeepAlive, a, b, c, static_cast<uint32_t>(d), addr);
}
int32_t CVideo::GetDeviceNum(uint32_t& count) { return MMV_CALL(MMVGetCaptureCount, &count); }
// This setter and the next ignore their list and report 0 without reaching the engine.
int32_t CVideo::SetDeviceCaps(CMediaVideoDeviceCapsList*) { return 0; }
int32_t CVideo::SetCodecsCaps(CMediaVideoCodecCapsList*) { return 0; }
int32_t CVideo::GrellInitSubTunnel() { return MMV_CALL(MMVGrellInitSubTunnel); }
int32_t CVideo::GrellUninitSubTunnel() { return MMV_CALL(MMVGrellUninitSubTunnel); }
int32_t CVideo::GrellBindSubTunnel(uint32_t first, int32_t second) {
    return MMV_CALL(MMVGrellBindSubTunnel, first, second);
}

int32_t CVideo::GetDeviceCaps(CMediaVideoDeviceCapsList* pList) {
    if (pList == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pList");
        return -1;
    }
    pList->Clear();
    pList->uiCount = 0;
    uint32_t count = 0;
    int32_t ret = GetDeviceNum(count);
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "GetNumDevices failed:%d", ret);
        return ret;
    }
    tagMMVCAPTURECAPS caps;
    memset(&caps, 0, sizeof(caps));
    for (uint32_t i = 0; i < count; ++i) {
        // A refused camera is skipped without being counted: with three cameras and index 1
        // refused, indexes 0 and 2 are added and uiCount ends at 2.
        if (MMV_CALL(MMVGetCaptureCaps, i, &caps) != 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "Get video device caps failed");
            continue;
        }
        pList->AddDeviceCaps(&caps);
        ++pList->uiCount;
    }
    return 0;
}

int32_t CVideo::GetCodecsCaps(CMediaVideoCodecCapsList* pList) {
    if (pList == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pList");
        return -1;
    }
    pList->Clear();
    uint32_t count = 0;
    int32_t ret = MMV_CALL(MMVGetCodecsCount, &count);
    // Set before the result is checked, so the count is also written when the engine call fails.
    // The loop below runs on this 16-bit value, not on the engine's 32-bit one.
    pList->usCount = static_cast<uint16_t>(count & 0xFFFF);
    if (ret != 0) return ret;
    tagMMVCODECCAPS caps;
    memset(&caps, 0, sizeof(caps));
    for (uint32_t i = 0; i < pList->usCount; ++i) {
        ret = MMV_CALL(MMVGetCodecCaps, i, &caps);
        pList->AddCodecCaps(&caps);
    }
    return ret;
}

int32_t CVideo::PreOpen(CMediaVideoParams* pParams) {
    MEDIA_TRACE();
    if (pParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Input param is null");
        return -1;
    }
    CMediaTransAddr& addr = pParams->stTrans.stLocal;
    if (addr.strAddr.empty()) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ip addr empty!");
        return -1;
    }
    // Start port 0 counts as success, but neither pPreOpenSocket nor m_hPreOpen is touched. An
    // instance without an earlier pre-open therefore has no handle, and its keep-alive cannot
    // start.
    if (MediaPreOpenStartPort(addr) == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Input param invalid, video port : %d", 0);
        return 0;
    }
    tagMMVPREOPENPARAMS record;
    MediaFillPreOpen(__func__, record, addr);
    // The flag is inverted: bAux 0 gives 1, any other value gives 0.
    record.uiMainVideo = pParams->bAux == 0 ? 1 : 0;
    record.uiSessionWord = pParams->uiSessionWord;
    void* handle = nullptr;
    int32_t ret = MMV_CALL(MMVPreOpen, &handle, &record);
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "---MMVPreOpen fail, mmvResult:%u.\n", static_cast<uint32_t>(ret));
        return -1;
    }
    pParams->pPreOpenSocket = handle;
    MediaTakePreOpen(addr, record);
    // Only the masked form of the address goes into the log.
    char masked[KELTO_MASK_IPADDR_LEN] = {};
    kelto_filter_ipaddr_str(addr.strAddr.c_str(), masked, sizeof(masked));
    MEDIA_LOG(MEDIA_LOG_INFO, "video rtp port: %d, rtcp port: %d, m_pHandle:%p, addr:%s", addr.usRtpPort,
              addr.usRtcpPort, handle, masked);
    // Stored only after the engine succeeded. The keep-alive thread sends on this handle, and
    // vidStartRTPKeepAliveThread refuses to start without it.
    m_hPreOpen = handle;
    return 0;
}

int32_t CVideo::PostClose(void* hPreOpen) {
    MEDIA_TRACE();
    // No packet may leave on a handle that is being released.
    vidStopRTPKeepAliveThread();
    int32_t ret = MMV_CALL(MMVPostClose, hPreOpen);
    // Cleared whatever the engine returned, so no keep-alive can start again before the next
    // successful PreOpen.
    m_hPreOpen = nullptr;
    return ret;
}

int32_t CVideo::OpenVideoHandle(void** phChannel) {
    if (phChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pHandle");
        return -1;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "call MMVOpenChannel");
    // With the entry point unbound the result is 0 but *phChannel is left as it was, so a caller
    // must look at the handle too. Open and Close refuse a null one.
    if (pfnMMVOpenChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "function: [%s] not found", "MMVOpenChannel");
        return 0;
    }
    int32_t ret = MediaEngineCall<int32_t>(pfnMMVOpenChannel, phChannel);
    // Result 0 alone is not enough: a null handle from the engine also counts as failure.
    if (ret == 0 && *phChannel != nullptr) return 0;
    MEDIA_LOG(MEDIA_LOG_ERR, "Open Channel Error");
    return -1;
}

int32_t CVideo::CloseVideoHandle(void** phChannel) {
    if (phChannel == nullptr || *phChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "*pHandle");
        return -1;
    }
    MEDIA_LOG(MEDIA_LOG_DEBUG, "call MMVCloseChannel");
    // An engine failure is only a warning. The caller's handle is set to null and 0 returned
    // either way, so a second call with the same variable gets -1.
    if (MMV_CALL(MMVCloseChannel, *phChannel) != 0) MEDIA_LOG(MEDIA_LOG_WARN, "warn>MMVCloseChannel fail!");
    *phChannel = nullptr;
    return 0;
}

void CVideo::SetOpenDefaults(tagMMVOPENPARAMS* pstOpen) {
    if (pstOpen == nullptr) return;
    memset(pstOpen, 0, sizeof(*pstOpen));
    // Encoder and decoder start from identical values; a default added here applies to both.
    for (tagMMVCODEC* codec : {&pstOpen->stEncoder, &pstOpen->stDecoder}) {
        for (uint16_t& protocol : codec->ausDecProtocol) protocol = 2;
        codec->ucFecIRedRate = 0x40;
        codec->ucFecXRedRate = 0x40;
        codec->fLossRate = 20.0f;
        codec->uiArqLatency = 1;
        codec->ullAuxFormatCap = 0xFFFFFFFFu; // the low word -1
        codec->uiCodecExt1 = 2;
        codec->bEnableCrop = 1;
    }
    pstOpen->stTrans.uiIpType = 2;
    pstOpen->stTrans.uiMtu = 1500;
    pstOpen->stTrans.bEnableRtcpIFrame = 1;
    for (tagMMVRENDER* render : {&pstOpen->stLocalRender, &pstOpen->stRemoteRender}) {
        render->stRect = {0, 0, 352, 288};
        render->stSecondRect = {0, 0, 352, 288};
    }
    pstOpen->enMediaType = 1;
    pstOpen->stSvcSendParams[4] = 2;
}

// All switch bits are set, the encoder bit among them, so this form also stops the keep-alive
// thread.
int32_t CVideo::Open(void** phChannel, const CMediaVideoParams* pParams) { return Open(phChannel, pParams, 0xFFFFFFFF); }

int32_t CVideo::Open(void** phChannel, const CMediaVideoParams* pParams, uint32_t ulSwitch) {
    MEDIA_TRACE();
    if (phChannel == nullptr || *phChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "*pHandle");
        return -1;
    }
    if (pParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pParams");
        return -1;
    }
    tagMMVOPENPARAMS record;
    // Must come before Copy: SetOpenDefaults zeroes the whole record and would wipe parameters
    // already written.
    SetOpenDefaults(&record);
    pParams->Copy(&record, pParams, ulSwitch);
    MEDIA_LOG(MEDIA_LOG_INFO, "Open Video Channel handle:%p, Open Video type: %u", *phChannel, ulSwitch);
    if ((ulSwitch & kEncoderPart) != 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "Video Encoder open !");
        // Joins the thread before the open is queued, so no empty packet is sent once the encoder
        // open is on its way.
        vidStopRTPKeepAliveThread();
    }
    int32_t ret = MediaVideoPostRecord(__func__, vidOpenChan, *phChannel, ulSwitch, 0, &record, sizeof(record),
                                       "malloc pBodyBuf fail");
    // The queued message has its own copy, so the stack record can be cleared as soon as the post
    // returns.
    kelto_memset_s(&record, sizeof(record), 0, sizeof(record));
    return ret;
}

int32_t CVideo::Close(void** phChannel, uint32_t ulSwitch) {
    MEDIA_TRACE();
    // Held through the wait as well, so closes on one instance run one after another. vidCloseChn
    // does not take this mutex and can finish while the caller holds it.
    MediaLocker hold(m_mutex);
    MEDIA_LOG(MEDIA_LOG_INFO, "enter m_pMediaVideoMutex!");
    if (phChannel == nullptr || *phChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "*pHandle");
        return -1;
    }
    // Each close waits for its own handler, not for a byte every close of either instance toggles.
    MediaCloseWaits& waits = MediaCloseWaits::Instance();
    // The id must exist before the post, because the handler may run and call Done before the post
    // has even returned.
    const uint64_t waitId = waits.Begin();
    if (MediaVideoPostRecord(__func__, vidCloseChn, *phChannel, ulSwitch, 0, &waitId, sizeof(waitId), "") != 0) {
        // No handler will ever complete this id, so the entry is dropped here.
        waits.Forget(waitId);
        return -1;
    }
    // After a timeout the queued handler may still run later. The keep-alive thread is not started
    // in that case.
    if (!waits.Await(__func__, waitId, MEDIA_CLOSE_WAIT)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "video close not done within %u ms", static_cast<uint32_t>(MEDIA_CLOSE_WAIT.count()));
        return -1;
    }
    // Reached once the handler has run, even if the engine reported an error there. m_bData limits
    // the restart to the data instance.
    if ((ulSwitch & kEncoderPart) != 0 && m_bData != 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "Video Encoder close !");
        vidStartRTPKeepAliveThread();
    }
    return 0;
}

int32_t CVideo::Start(void* hChannel, uint32_t ulSwitch) {
    if (hChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "handle");
        return -1;
    }
    return MediaVideoPostRecord(__func__, vidStartChan, hChannel, ulSwitch, 0, nullptr, 0, "");
}

// Unlike Close, this does not wait for the handler, so the keep-alive thread can start before the
// engine's stop has run.
int32_t CVideo::Stop(void* hChannel, uint32_t ulSwitch) {
    if (hChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "handle");
        return -1;
    }
    int32_t ret = MediaVideoPostRecord(__func__, vidStopChan, hChannel, ulSwitch, 0, nullptr, 0, "");
    if ((ulSwitch & kEncoderPart) != 0 && m_bData != 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "Video Encoder stop !");
        vidStartRTPKeepAliveThread();
    }
    return ret;
}

// ---- RTP keep-alive ----

uint32_t CVideo::SetKeepAliveInterval(uint32_t ulSeconds) {
    // Above this the tick count (seconds x 20) no longer fits 32 bits and would wrap to a zero divisor.
    if (ulSeconds > kMaxKeepAliveSeconds) ulSeconds = kMaxKeepAliveSeconds;
    // Zero is stored as it is and keeps the thread from starting. A new value takes effect at the
    // next start of the thread.
    m_ulKeepAliveInterval = ulSeconds;
    return m_ulKeepAliveInterval;
}

// The loop reads m_sleep without a lock, so set it while no keep-alive thread is running.
void CVideo::SetKeepAliveSleep(MediaKeepAliveSleep sleep) { m_sleep = std::move(sleep); }

// Does nothing while a thread exists, so a Stop followed by a Close of the encoder keeps the first
// thread and its timing. A finished thread also counts as existing until it is joined.
void CVideo::vidStartRTPKeepAliveThread() {
    if (m_keepAlive.joinable() || m_ulKeepAliveInterval == 0 || m_hPreOpen == nullptr) return;
    // Must be cleared before the thread is created; the flag starts at 1 and the loop would
    // otherwise leave at its first check.
    m_keepAliveStop = 0;
    MEDIA_LOG(MEDIA_LOG_DEBUG, "keepalive timer=%u", m_ulKeepAliveInterval);
    const uint32_t interval = m_ulKeepAliveInterval; // a running thread keeps the interval it started with
    m_keepAlive = std::thread([this, interval] { KeepAliveLoop(interval); });
}

// Can be called with no thread running. The loop checks the flag once per tick, so the join
// usually takes up to one 50 ms sleep plus a send in progress. It must not be called from the
// keep-alive thread, which cannot join itself.
void CVideo::vidStopRTPKeepAliveThread() {
    MEDIA_TRACE();
    m_keepAliveStop = 1;
    if (m_keepAlive.joinable()) m_keepAlive.join();
}

void CVideo::KeepAliveLoop(uint32_t ulInterval) {
    MEDIA_TRACE();
    // An interval of 15 s gives 15 x 1000 / 50 = 300 ticks. The smallest interval that gets here,
    // 1 s, gives 20, so the modulo below never divides by zero.
    const uint32_t every = ulInterval * 1000u / kTickMs;
    // Read once for the thread's whole life; PostClose joins the thread before it releases the
    // handle.
    void* const handle = m_hPreOpen;
    uint32_t tick = 0;
    bool firstPhase = true;
    while (m_keepAliveStop.load() == 0) {
        // The first phase sends at ticks 0, 20, 40 and so on up to 600, that is once a second for
        // 30 s. After that a packet goes out at each multiple of the interval.
        bool due = firstPhase ? tick % kFirstPhaseEvery == 0 : tick % every == 0;
        if (due) {
            if (pfnMMVSendEmptyPacket != nullptr) {
                MediaEngineCall<void>(pfnMMVSendEmptyPacket, handle);
            } else {
                MEDIA_LOG(MEDIA_LOG_ERR, "function: [%s] not found", "MMVSendEmptyPacket");
            }
        }
        if (firstPhase && tick == kFirstPhaseTicks) {
            firstPhase = false;
            // The increment below turns this into 1, so the packet just sent at tick 600 is not
            // repeated at once. With a 15 s interval the next one leaves at tick 300, about 45 s
            // after the start.
            tick = 0;
        } else if (!firstPhase && tick == 0xFFFFFFFFu) {
            // Passes from the largest value to 1. A natural overflow would land on 0, which is due
            // for every interval and would send a packet out of step.
            tick = 0;
        }
        ++tick;
        if (m_sleep) {
            m_sleep(kTickMs);
        } else {
            ZORP_SleepMs(kTickMs);
        }
    }
}

void CVideo::ProcessZORPMsg(tagMSG_S_Block* pstMsg) {
    if (pstMsg == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ProcessZORPMsg input para error!");
        return;
    }
    // A message that cannot be read as a valid view is not dropped; it goes on to the generic
    // video module like the ids not listed here.
    MediaMsgView view = MediaMsgRead(pstMsg);
    if (view.valid) {
        switch (view.ulMsgID) {
        case MEDIA_MSG_VIDEO_GET_LCLIMG:
            GetLocalImageRequest(pstMsg, view);
            // Returning instead of breaking keeps an answered request from also reaching
            // VideoModuleProc.
            return;
        case MEDIA_MSG_VIDEO_CONTROL:
            VideoControlRequest(pstMsg, view);
            return;
        case MEDIA_MSG_VIDEO_RECORD_EX:
            RecordExRequest(pstMsg, view);
            return;
        default:
            break;
        }
    }
    CMediaMsg::VideoModuleProc(pstMsg);
}
