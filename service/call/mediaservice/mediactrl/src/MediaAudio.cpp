#include "MediaAudio.h"

#include "MediaAudioInternal.h"

#include <string.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "Media_callfunc.h"
#include "kelto_mask_keyword.h"
#include "kelto_os_adapter.h"

namespace {

std::atomic<PFN_MEDIA_SEND_MSG_TO_SELF> g_pfnAudioSendMsgToSelfCallBack{nullptr};

void audOpenChan(uint32_t ulSwitch, uint32_t, void* data) {
    MEDIA_TRACE();
    // The copy in the message is not aligned for the record; the engine gets an aligned one.
    tagMMAOPENPARAMS record;
    memcpy(&record, static_cast<uint8_t*>(data) + sizeof(void*), sizeof(record));
    int32_t ret = MMA_CALL(MMAOpen, MediaHandleOf(data), &record, ulSwitch);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMAOpen Error, mmaRet : %u", static_cast<uint32_t>(ret));
    kelto_memset_s(&record, sizeof(record), 0, sizeof(record));
}

void audCloseChn(uint32_t ulSwitch, uint32_t, void* data) {
    MEDIA_TRACE();
    const uint64_t waitId = MediaRecordOf<uint64_t>(data);
    int32_t ret = MMA_CALL(MMAClose, MediaHandleOf(data), ulSwitch);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMAClose Error, mmaRet : %u", static_cast<uint32_t>(ret));
    // Also after an unbound entry point, so that the waiting caller always returns.
    MediaCloseWaits::Instance().Done(waitId);
}

void audStartChan(uint32_t ulSwitch, uint32_t, void* data) {
    MEDIA_TRACE();
    int32_t ret = MMA_CALL(MMAStart, MediaHandleOf(data), ulSwitch);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMAStart Error, mmaRet : %u", static_cast<uint32_t>(ret));
}

void audStopChan(uint32_t ulSwitch, uint32_t, void* data) {
    MEDIA_TRACE();
    int32_t ret = MMA_CALL(MMAStop, MediaHandleOf(data), ulSwitch);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMAStop Error, mmaRet : %u", static_cast<uint32_t>(ret));
}

// Message 31 on the media thread: the channel number of a handle, answered synchronously.
void GetChannelRequest(tagMSG_S_Block* pstMsg, const MediaMsgView& view) {
    MEDIA_LOG(MEDIA_LOG_DEBUG, "AUDIO MSG:MEDIA_MSG_AUDIO_GET_CHN enter");
    uint32_t channel = 0;
    int32_t ret = MMA_CALL(MMAGetChannel, MediaBodyHandle(view), &channel);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMAGetChannel Error, mmaRet : %u", static_cast<uint32_t>(ret));
    CMediaMsg::MediaMsgSendResp(pstMsg, 0, static_cast<uint32_t>(ret), channel, 0, 0, nullptr, 0,
                                MEDIA_MSG_PRIORITY_RESP);
    MEDIA_LOG(MEDIA_LOG_DEBUG, "AUDIO MSG:MEDIA_MSG_AUDIO_GET_CHN leave");
}

} // namespace

CAudio::CAudio() = default;
CAudio::~CAudio() = default;

void CAudio::SetAudioITMSGCallback(PFN_MEDIA_SEND_MSG_TO_SELF pfnPost) { g_pfnAudioSendMsgToSelfCallBack = pfnPost; }

uint32_t CAudio::AudioAsynMsgCall(pfnAsynFuncHandle pfnHandler, uint32_t ulValue1, uint32_t ulValue2,
                                  const void* pData, uint32_t ulLen) {
    PFN_MEDIA_SEND_MSG_TO_SELF post = g_pfnAudioSendMsgToSelfCallBack.load();
    if (post == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "g_pfnAudioSendMsgToSelfCallBack is NULL");
        return 1;
    }
    return post(MEDIA_MSG_ASYN_AUDIO, pfnHandler, ulValue1, ulValue2, pData, ulLen, MEDIA_MSG_MODULE_AUDIO);
}

int32_t CAudio::OpenLog(uint32_t ulLevel, uint32_t ulSizeMB) {
    m_ulLogLevel = ulLevel;
    m_ulLogSizeMB = ulSizeMB;
    constexpr uint32_t kMaxMB = UINT32_MAX / 1024;
    return MMA_CALL(MMASetLog, ulLevel, (ulSizeMB > kMaxMB ? kMaxMB : ulSizeMB) * 1024);
}

int32_t CAudio::SetTrace(uint32_t ulFirst, uint32_t ulSecond) { return MMA_CALL(MMATraceSample, ulFirst, ulSecond); }

int32_t CAudio::Init(const std::string& userId) {
    MEDIA_TRACE();
    tagMMAINITPARAMS record;
    memset(&record, 0, sizeof(record));
    char path[256] = {};
    if (!m_strLogPath.empty()) kelto_strncpy_s(path, sizeof(path), m_strLogPath.c_str(), sizeof(path) - 1);
    record.pcLogPath = path;
    char* user = nullptr;
    if (!userId.empty()) {
        user = static_cast<char*>(ZORP_MemMallocS(userId.size() + 1, 0, __LINE__, __FILE__));
        if (user != nullptr) memcpy(user, userId.c_str(), userId.size());
    }
    record.pcUserId = user;
    record.ulSystemVqe = m_ulSystemVqe;
    if (!m_strDeviceName.empty()) {
        kelto_strncpy_s(record.acDeviceName, sizeof(record.acDeviceName), m_strDeviceName.c_str(),
                        sizeof(record.acDeviceName) - 1);
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "log level:%u, size:%u, path:%s, length:%u,UserID:%s", m_ulLogLevel, m_ulLogSizeMB, path,
              static_cast<uint32_t>(strlen(path)), user != nullptr ? user : "");
    if (!m_strDeviceName.empty()) MEDIA_LOG(MEDIA_LOG_INFO, "acDeviceName:%s", m_strDeviceName.c_str());

    int32_t ret = MMA_CALL(MMAInit, &record);
    if (ret == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "MMAInit succeeded");
        m_strVersion.assign(record.acVersion, strnlen(record.acVersion, sizeof(record.acVersion)));
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "MMAInit failed");
    }
    // The event function is registered whatever the init gave; a failed registration is logged only.
    if (MMA_CALL(MMASetCallback, &CMediaService::OnAudioCallBack, static_cast<void*>(this)) != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "MMASetCallback err");
    }
    if (user != nullptr) ZORP_MemFreeD(user, __LINE__, __FILE__);
    return ret;
}

int32_t CAudio::Finish() { return MMA_CALL(MMAExit); }

int32_t CAudio::ConnectTC(const char* pcText, int32_t& result) { return MMA_CALL(MMAConnectTC, pcText, &result); }
int32_t CAudio::DisConnectTC() { return MMA_CALL(MMADisConnectTC); }
int32_t CAudio::SetEnableAudioEngine(uint32_t ulSwitch) { return MMA_CALL(MMASetEnabeAudioEngine, ulSwitch); }
int32_t CAudio::GetDeviceNum(uint32_t ulType, uint32_t& count) { return MMA_CALL(MMAGetNumDevices, ulType, &count); }
int32_t CAudio::GrellInitSubTunnel() { return MMA_CALL(MMAGrellInitSubTunnel); }
int32_t CAudio::GrellUninitSubTunnel() { return MMA_CALL(MMAGrellUninitSubTunnel); }
int32_t CAudio::GrellBindSubTunnel(int32_t value) { return MMA_CALL(MMAGrellBindSubTunnel, value); }
int32_t CAudio::PostClose(void* hPreOpen) { return MMA_CALL(MMAPostClose, hPreOpen); }
int32_t CAudio::ReleaseIndex(uint32_t ulIndex) { return MMA_CALL(MMAReleaseIndex, ulIndex); }

int32_t CAudio::FreeAudioResource(void* hChannel) {
    if (pfnMMAFreeAudioResource == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "function: [%s] not found", "MMAFreeAudioResource");
        return 0;
    }
    MediaEngineCall<void>(pfnMMAFreeAudioResource, hChannel);
    return 0;
}

int32_t CAudio::GetDeviceCaps(CMediaAudioDeviceCapsList* pList) {
    if (pList == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pList");
        return -1;
    }
    pList->Clear();
    int32_t ret = GetDeviceCapsByType(MEDIA_AUDIO_DEVICE_INPUT, pList);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "GetDeviceCapsById input device failed:%d", ret);
    ret = GetDeviceCapsByType(MEDIA_AUDIO_DEVICE_OUTPUT, pList);
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "GetDeviceCapsById output device failed:%d", ret);
        return ret;
    }
    return 0;
}

int32_t CAudio::GetDeviceCapsByType(uint32_t ulType, CMediaAudioDeviceCapsList* pList) {
    if (pList == nullptr) return -1;
    uint32_t count = 0;
    int32_t ret = GetDeviceNum(ulType, count);
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "GetNumDevices failed:%d", ret);
        return ret;
    }
    tagMMADEVICECAPS caps;
    memset(&caps, 0, sizeof(caps));
    uint32_t added = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (MMA_CALL(MMAGetDeviceCaps, ulType, i, &caps) != 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "Get audio device caps failed");
            continue;
        }
        if (pList->AddDeviceCaps(ulType, &caps) != nullptr) ++added;
    }
    if (ulType == MEDIA_AUDIO_DEVICE_INPUT) pList->ulInputCount = added;
    if (ulType == MEDIA_AUDIO_DEVICE_OUTPUT) pList->ulOutputCount = added;
    return 0;
}

int32_t CAudio::GetCodecsCaps(CMediaAudioCodecCapsList* pList) {
    if (pList == nullptr) return -1;
    tagMMACODECCAPS caps;
    memset(&caps, 0, sizeof(caps));
    pList->Clear();
    uint32_t count = 0;
    int32_t ret = MMA_CALL(MMAGetNumCodecs, &count);
    pList->ulCount = count;
    if (ret != 0) return ret;
    for (uint32_t i = 0; i < count; ++i) {
        ret = MMA_CALL(MMAGetCodecCaps, static_cast<uint16_t>(i), &caps);
        pList->AddCodecCaps(&caps);
    }
    return ret;
}

int32_t CAudio::GetCodecCaps(uint32_t ulPayloadType, CMediaAudioCodecCaps* pCaps) {
    uint32_t count = 0;
    int32_t ret = MMA_CALL(MMAGetNumCodecs, &count);
    tagMMACODECCAPS caps;
    memset(&caps, 0, sizeof(caps));
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "MMAGetNumCodecs failed");
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (MMA_CALL(MMAGetCodecCaps, static_cast<uint16_t>(i), &caps) != 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "MMAGetCodecCaps failed");
            continue;
        }
        if (caps.aulWords[0] == ulPayloadType) {
            if (pCaps != nullptr) pCaps->Convert(&caps);
            return 0;
        }
    }
    return -1;
}

int32_t CAudio::PreOpen(CMediaAudioParams* pParams) {
    MEDIA_TRACE();
    if (pParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "params");
        return -1;
    }
    CMediaAudioTrans& trans = pParams->stTrans;
    const bool icp = trans.ulIcpSwitch != 0;
    MEDIA_LOG(MEDIA_LOG_INFO, icp ? "icp audio start" : "local audio start");
    CMediaTransAddr& addr = icp ? trans.stIcpLocal : trans.stLocal;
    if (addr.strAddr.empty()) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ip address empty!");
        return -1;
    }
    if (MediaPreOpenStartPort(addr) == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Input param invalid, audio start port:%d", 0);
        return 0;
    }
    tagMMAPREOPENPARAMS record;
    MediaFillPreOpen(__func__, record, addr);
    record.ulSessionWord1 = pParams->ulPreOpenSession1;
    record.ulSessionWord2 = pParams->ulPreOpenSession2;
    void* handle = nullptr;
    int32_t ret = MMA_CALL(MMAPreOpen, &handle, &record);
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "---MMAPreOpen fail, mmaResult:%u.\n", static_cast<uint32_t>(ret));
        return -1;
    }
    (icp ? pParams->hIcpPreOpen : pParams->hLocalPreOpen) = handle;
    MediaTakePreOpen(addr, record);
    char masked[KELTO_MASK_IPADDR_LEN] = {};
    kelto_filter_ipaddr_str(addr.strAddr.c_str(), masked, sizeof(masked));
    MEDIA_LOG(MEDIA_LOG_INFO, "audio rtp port:%d, rtcp port:%d, m_pHandle:%p, addr:%s", addr.usRtpPort,
              addr.usRtcpPort, pParams->hLocalPreOpen, masked);
    return 0;
}

int32_t CAudio::StartPlayFile(CMediaPlayFileParams* pParams) {
    if (pParams == nullptr) return -1;
    tagMMAPLAYFILE record;
    memset(&record, 0, sizeof(record));
    pParams->Convert(&record);
    if (!pParams->fileName.empty() && pParams->fileName.size() <= 255) {
        memcpy(record.acFileName, pParams->fileName.c_str(), pParams->fileName.size());
    } else {
        MEDIA_LOG(MEDIA_LOG_WARN, "file name:%s", pParams->fileName.c_str());
    }
    if (pParams->uiPlayMode != 0) {
        if (!pParams->codecName.empty() && pParams->codecName.size() <= 31) {
            memcpy(record.acCodecName, pParams->codecName.c_str(), pParams->codecName.size());
        } else {
            MEDIA_LOG(MEDIA_LOG_WARN, "Codec Name:%s", pParams->codecName.c_str());
        }
        return MMA_CALL(MMAPlayFileEx, &pParams->uiPlayHandle, &record);
    }
    return MMA_CALL(MMAPlayFile, &pParams->uiPlayHandle, &record);
}

int32_t CAudio::StopPlayFile(CMediaPlayFileParams* pParams) {
    if (pParams == nullptr) return -1;
    tagMMAPLAYFILE* stop = nullptr;
    if (pParams->uiPlayMode != 0) {
        return MediaBoundEngineCall<int32_t>(__func__, pfnMMAPlayFileEx, "MMAPlayFileEx", 1, &pParams->uiPlayHandle, stop);
    }
    return MediaBoundEngineCall<int32_t>(__func__, pfnMMAPlayFile, "MMAPlayFile", 1, &pParams->uiPlayHandle, stop);
}

int32_t CAudio::OpenAudioHandle(void** phChannel) {
    if (phChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pHandle");
        return -1;
    }
    MEDIA_LOG(MEDIA_LOG_DEBUG, "call MMAOpenChannel");
    int32_t ret = MMA_CALL(MMAOpenChannel, phChannel);
    if (ret == 0 && *phChannel != nullptr) return 0;
    MEDIA_LOG(MEDIA_LOG_ERR, "Open Channel Error");
    return -1;
}

int32_t CAudio::CloseAudioHandle(void** phChannel) {
    if (phChannel == nullptr || *phChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "*pHandle");
        return -1;
    }
    MEDIA_LOG(MEDIA_LOG_DEBUG, "call MMACloseChannel");
    if (MMA_CALL(MMACloseChannel, *phChannel) != 0) MEDIA_LOG(MEDIA_LOG_WARN, "MMACloseChannel fail!");
    *phChannel = nullptr;
    return 0;
}

int32_t CAudio::Open(void** phChannel, const CMediaAudioParams* pParams, uint32_t ulSwitch) {
    MEDIA_TRACE();
    if (phChannel == nullptr || *phChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "*pHandle");
        return -1;
    }
    if (pParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pParams");
        return -1;
    }
    tagMMAOPENPARAMS record;
    memset(&record, 0, sizeof(record));
    record.ulFixed = 255;
    pParams->Copy(&record);
    int32_t ret = MediaAudioPostRecord(__func__, audOpenChan, *phChannel, ulSwitch, 0, &record, sizeof(record),
                                       "malloc pBodyBuf fail");
    kelto_memset_s(&record, sizeof(record), 0, sizeof(record));
    return ret;
}

int32_t CAudio::Close(void** phChannel, uint32_t ulSwitch) {
    MEDIA_TRACE();
    if (phChannel == nullptr || *phChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "*pHandle");
        return -1;
    }
    // Each close waits for its own handler, not for a flag every close toggles.
    MediaCloseWaits& waits = MediaCloseWaits::Instance();
    const uint64_t waitId = waits.Begin();
    if (MediaAudioPostRecord(__func__, audCloseChn, *phChannel, ulSwitch, 0, &waitId, sizeof(waitId), "") != 0) {
        waits.Forget(waitId);
        return -1;
    }
    if (!waits.Await(__func__, waitId, MEDIA_CLOSE_WAIT)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "audio close not done within %u ms", static_cast<uint32_t>(MEDIA_CLOSE_WAIT.count()));
        return -1;
    }
    return 0;
}

int32_t CAudio::Start(void* hChannel, uint32_t ulSwitch) {
    if (hChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "handle");
        return -1;
    }
    return MediaAudioPostRecord(__func__, audStartChan, hChannel, ulSwitch, 0, nullptr, 0, "");
}

int32_t CAudio::Stop(void* hChannel, uint32_t ulSwitch) {
    if (hChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "handle");
        return -1;
    }
    return MediaAudioPostRecord(__func__, audStopChan, hChannel, ulSwitch, 0, nullptr, 0, "");
}

int32_t CAudio::GetChannel(void* hChannel, uint32_t* puiChannel) {
    if (puiChannel == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "puiChannel");
        return -1;
    }
    tagMSG_S_Block* resp = nullptr;
    uint32_t rc = CMediaMsg::MediaMsgSynSend(MEDIA_MSG_AUDIO_GET_CHN, 0, 0, 0, 0, &hChannel, sizeof(hChannel),
                                             MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_SERVICE, MEDIA_MSG_QUEUE,
                                             MEDIA_MSG_MODULE_AUDIO, MEDIA_MSG_SYN_TIMEOUT_MS, &resp);
    if (rc != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "msg send fail");
        if (resp != nullptr) CMediaMsg::MediaMsgSynRespFree(resp);
        return -1;
    }
    if (resp == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pstMsg is null");
        return -1;
    }
    MediaMsgView view = MediaMsgRead(resp);
    uint32_t status = view.valid ? view.ulValue : 1;
    if (view.valid) *puiChannel = view.ulParam1;
    CMediaMsg::MediaMsgSynRespFree(resp);
    if (status != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "msg return fail");
        return -1;
    }
    return 0;
}

void CAudio::ProcessZORPMsg(tagMSG_S_Block* pstMsg) {
    MediaMsgView view = MediaMsgRead(pstMsg);
    if (view.valid && view.ulMsgID == MEDIA_MSG_AUDIO_GET_CHN) {
        GetChannelRequest(pstMsg, view);
        return;
    }
    CMediaMsg::AudioModuleProc(pstMsg);
}
