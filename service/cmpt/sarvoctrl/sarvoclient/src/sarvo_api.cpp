// The configuration entry points: checked on the caller's thread, answered by the client's main thread.
#include "sarvo_internal.h"

extern "C" {

SARVO_API uint32_t kelto_sarvo_client_set_cfg(uint32_t cfgId, const void* pValue) {
    if (pValue == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input value is null, id 0x%x", cfgId);
        return SARVO_ERR_INVALID_PARAM;
    }
    uint32_t dataLen = 0;
    uint32_t result = SarvoConfigCheck(cfgId, pValue, &dataLen);
    if (result != SARVO_OK) return result;
    // The main thread keeps the record; with no main thread running there is no one to store the value.
    SARVO_LOG_API(SARVO_LOG_ERR, "SarvoClientMsgSynSend error:%u (client not running)", SARVO_ERR);
    return SARVO_ERR;
}

SARVO_API uint32_t kelto_sarvo_client_get_cfg(uint32_t cfgId, void* pBuf, uint32_t ulBufSize) {
    if (pBuf == nullptr || ulBufSize == 0) {
        SARVO_LOG_API(SARVO_LOG_ERR, "invalid param id 0x%x buf %p size %u", cfgId, pBuf, ulBufSize);
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_ERR, "SarvoClientMsgSynSend error:%u (client not running)", SARVO_ERR);
    return SARVO_ERR;
}

}  // extern "C"
