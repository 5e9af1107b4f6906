// The media thread: one queue of the message layer, "kelto_media", whose messages go to module 0 (the service),
// 1 (audio) or 2 (video), and the fixed-size message blocks sent through it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kelto_msg.h"
#include "kelto_msg_head.h"

#define MEDIA_MSG_QUEUE "kelto_media"

constexpr uint32_t MEDIA_MSG_MODULE_SERVICE = 0;
constexpr uint32_t MEDIA_MSG_MODULE_AUDIO = 1;
constexpr uint32_t MEDIA_MSG_MODULE_VIDEO = 2;

constexpr uint32_t MEDIA_MSG_PRIORITY_POST = 3;
constexpr uint32_t MEDIA_MSG_PRIORITY_RESP = 2;
constexpr uint32_t MEDIA_MSG_SYN_TIMEOUT_MS = 6000;

enum MEDIA_MSG_ID : uint32_t {
    MEDIA_MSG_AUDIO_DO_VIMO_NTF = 23,
    MEDIA_MSG_AUDIO_GET_CHN = 31,
    MEDIA_MSG_VIDEO_DO_VIMO_NTF = 113,
    MEDIA_MSG_VIDEO_GET_LCLIMG = 122,
    MEDIA_MSG_VIDEO_CONTROL = 123,
    MEDIA_MSG_VIDEO_RECORD_EX = 124,
    MEDIA_MSG_ASYN_AUDIO = 162,
    MEDIA_MSG_ASYN_VIDEO = 163,
    MEDIA_MSG_EXIT_MEDIAMSG = 164,
};

// The block: the message layer's 60-byte head (kelto_msg_head.h; its result word carries the value), then the
// body. At most 10,240 bytes in all.
constexpr uint32_t MEDIA_MSG_BLOCK_SIZE = 10240;
constexpr uint32_t MEDIA_MSG_HEAD_SIZE = KELTO_MSG_HEAD_LEN;
constexpr uint32_t MEDIA_MSG_MAX_BODY = MEDIA_MSG_BLOCK_SIZE - MEDIA_MSG_HEAD_SIZE;

// A deferred engine call: runs on the media thread with the two values and the copy of its data.
typedef void (*pfnAsynFuncHandle)(uint32_t ulValue1, uint32_t ulValue2, void* pData);

// The post function the service hands to both adapters: message id, handler, its two values, data and length,
// receiver module. 0 posted, 1 on any failure.
typedef uint32_t (*PFN_MEDIA_SEND_MSG_TO_SELF)(uint32_t ulMsgID, pfnAsynFuncHandle pfnHandle, uint32_t ulValue1,
                                               uint32_t ulValue2, const void* pData, uint32_t ulLen,
                                               uint32_t ulDstModule);

// A received block as the handlers read it; valid is false for a block shorter than its header says.
struct MediaMsgView {
    bool valid = false;
    uint32_t ulMsgID = 0;
    uint32_t ulValue = 0;
    uint32_t ulParam1 = 0, ulParam2 = 0, ulParam3 = 0;
    const uint8_t* pBody = nullptr;
    uint32_t ulBodyLen = 0;
};
MediaMsgView MediaMsgRead(const tagMSG_S_Block* pstMsg);

// Handler of message ids that the generic audio or video module does not know (the adapters' own requests).
typedef void (*MediaModuleHandler)(tagMSG_S_Block* pstMsg, const MediaMsgView& view);

class CMediaMsg {
public:
    CMediaMsg();
    virtual ~CMediaMsg();

    // Starts the media thread and waits (bounded) until its queue is attached and its modules registered. 0 when
    // it runs (also when it ran before); otherwise the failure, and no thread is left behind.
    int32_t Init();
    // Stops the loop, wakes it with message 164 and joins the thread. 0, or the send error.
    int32_t Finish();
    bool IsRunning() const;

    static int32_t RegisterMsgProc();
    static int32_t UnRegisterMsgProc();

    // 0 sent; -1 block too large; 1 no memory; else the message layer's error.
    static uint32_t MediaMsgAsynSend(uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1, uint32_t ulParam2,
                                     uint32_t ulParam3, const void* pBody, uint32_t ulBodyLen, const char* pcSrc,
                                     uint32_t ulSrcMid, const char* pcDst, uint32_t ulDstMid, uint32_t ulPriority);
    // 0 with the response in *ppstResp (freed with MediaMsgSynRespFree); -1 too large; 1 no memory or no response.
    static uint32_t MediaMsgSynSend(uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1, uint32_t ulParam2,
                                    uint32_t ulParam3, const void* pBody, uint32_t ulBodyLen, const char* pcSrc,
                                    uint32_t ulSrcMid, const char* pcDst, uint32_t ulDstMid, uint32_t ulTimeOutMs,
                                    tagMSG_S_Block** ppstResp);
    static void MediaMsgSendResp(tagMSG_S_Block* pstReq, uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1,
                                 uint32_t ulParam2, uint32_t ulParam3, const void* pBody, uint32_t ulBodyLen,
                                 uint32_t ulPriority);
    static void MediaMsgSynRespFree(tagMSG_S_Block* pstResp);

    // The adapters add their own message ids to module 1 or 2; null removes the handler.
    static void SetModuleHandler(uint32_t ulModule, MediaModuleHandler pfnHandler);

    static void AudioModuleProc(tagMSG_S_Block* pstMsg);
    static void VideoModuleProc(tagMSG_S_Block* pstMsg);
};
