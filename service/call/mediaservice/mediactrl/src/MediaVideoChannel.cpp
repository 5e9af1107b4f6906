// The video adapter's channel changes and synchronous calls.
#include <string.h>

#include "MediaVideo.h"
#include "MediaVideoInternal.h"
#include "kelto_os_adapter.h"

namespace {

void vidControlModule(uint32_t ulWord, uint32_t, void* data) {
    MEDIA_TRACE();
    int32_t ret = MMV_CALL(MMVVideoControl, MediaHandleOf(data), ulWord);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s return failed.[%u].", "MMVVideoControl", static_cast<uint32_t>(ret));
}

// The caller's module bits in the engine's order: remote render, local render, capture, encoder, decoder.
uint32_t EngineModules(uint32_t ulModule) {
    static const uint32_t kMap[5] = {0x10, 0x02, 0x01, 0x04, 0x08};
    uint32_t word = 0;
    for (uint32_t bit = 0; bit < 5; ++bit) {
        if ((ulModule & (1u << bit)) != 0) word |= kMap[bit];
    }
    return word;
}

// A synchronous request to module 2; the response (freed by the caller) or null after logging the failure.
tagMSG_S_Block* VideoRequest(const char* function, uint32_t ulMsgID, uint32_t ulParam2, const void* body,
                             uint32_t len, bool logSendFailure) {
    tagMSG_S_Block* resp = nullptr;
    uint32_t rc = CMediaMsg::MediaMsgSynSend(ulMsgID, 0, 0, ulParam2, 0, body, len, MEDIA_MSG_QUEUE,
                                             MEDIA_MSG_MODULE_SERVICE, MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_VIDEO,
                                             MEDIA_MSG_SYN_TIMEOUT_MS, &resp);
    if (rc != 0) {
        if (logSendFailure) MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "msg send fail!");
        if (resp != nullptr) CMediaMsg::MediaMsgSynRespFree(resp);
        return nullptr;
    }
    if (resp == nullptr && logSendFailure) MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "pstMsg is null!");
    return resp;
}

} // namespace

int32_t CVideo::VideoControl(void* hChannel, uint32_t ulOption, uint32_t ulModule, uint32_t ulWait) {
    MEDIA_TRACE();
    if ((ulOption & 0xFF) == 0 || (ulModule & 0xFF) == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Option %X or Module %X is invalid", ulOption, ulModule);
        return -1;
    }
    const uint32_t word = (ulOption << 8) | EngineModules(ulModule);
    if (ulWait == 0) {
        return MediaVideoPostRecord(__func__, vidControlModule, hChannel, word, 0, nullptr, 0, "");
    }
    tagMSG_S_Block* resp = VideoRequest(__func__, MEDIA_MSG_VIDEO_CONTROL, word, &hChannel, sizeof(hChannel), false);
    if (resp == nullptr) return -1;
    CMediaMsg::MediaMsgSynRespFree(resp);
    return 0;
}

int32_t CVideo::RecordEx(tagMMVRECORDEXPARAMS* pstRecord, void* pUser) {
    MEDIA_TRACE();
    if (pstRecord == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pstRecord");
        return -1;
    }
    pstRecord->pUserData = pUser;
    // The record travels by value: the caller may give up waiting while the media thread still works on it.
    tagMSG_S_Block* resp = VideoRequest(__func__, MEDIA_MSG_VIDEO_RECORD_EX, 0, pstRecord, sizeof(*pstRecord), true);
    if (resp == nullptr) return -1;
    MediaMsgView view = MediaMsgRead(resp);
    uint32_t status = view.valid ? view.ulValue : 1;
    if (view.valid && view.ulBodyLen >= sizeof(*pstRecord)) memcpy(pstRecord, view.pBody, sizeof(*pstRecord));
    CMediaMsg::MediaMsgSynRespFree(resp);
    if (status != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "msg return fail!");
        return -1;
    }
    return 0;
}

int32_t CVideo::GetLocalImage(void* hChannel, CImageResolution* pOut) {
    MEDIA_TRACE();
    if (pOut == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pOut");
        return -1;
    }
    tagMSG_S_Block* resp = VideoRequest(__func__, MEDIA_MSG_VIDEO_GET_LCLIMG, 0, &hChannel, sizeof(hChannel), true);
    if (resp == nullptr) return -1;
    MediaMsgView view = MediaMsgRead(resp);
    uint32_t status = view.valid ? view.ulValue : 1;
    tagMMVIMAGE image = {};
    if (view.valid && view.ulBodyLen >= sizeof(image)) {
        memcpy(&image, view.pBody, sizeof(image));
        pOut->uiWidth = image.uiWidth;
        pOut->uiHeight = image.uiHeight;
    }
    CMediaMsg::MediaMsgSynRespFree(resp);
    if (status != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "msg return fail!");
        return -1;
    }
    return 0;
}
