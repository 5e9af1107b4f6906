#include "MediaAdapterCommon.h"

#include "kelto_os_adapter.h"

int32_t MediaPostHandleBlock(const MediaAdapterPost& post, const char* function, pfnAsynFuncHandle handler,
                             void* handle, uint32_t ulValue1, uint32_t ulValue2, const void* record,
                             uint32_t recordLen, const char* allocText) {
    const uint32_t len = static_cast<uint32_t>(sizeof(void*)) + recordLen;
    // The post adds the handler and four bytes; a block the media message cannot carry is refused here.
    if (len + sizeof(void*) + 4 > MEDIA_MSG_MAX_BODY) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "msg size err(%u too large)",
                      static_cast<uint32_t>(MEDIA_MSG_HEAD_SIZE + len + sizeof(void*) + 4));
        return -1;
    }
    auto* block = static_cast<uint8_t*>(ZORP_MemMallocD(len, __LINE__, __FILE__));
    if (block == nullptr) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "%s", allocText);
        return -1;
    }
    memcpy(block, &handle, sizeof(handle));
    if (recordLen > 0) memcpy(block + sizeof(handle), record, recordLen);
    uint32_t rc = post.asynCall(handler, ulValue1, ulValue2, block, len);
    MediaWipeFree(block, len);
    if (rc != 0) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "%s", post.sendFailText);
        return -1;
    }
    return 0;
}
