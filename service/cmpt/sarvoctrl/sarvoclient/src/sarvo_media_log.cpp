// The media service's logs, set with the client's own: the service log and the engines' support logs in the same
// folder, and both closed when the client's main thread ends.
#include <cstring>

#include "kelto_call_mediaservice.h"
#include "sarvo_internal.h"

namespace {

constexpr size_t kMediaPathMax = 255;

}  // namespace

uint32_t SarvoCM_SetMediaLogParams(uint32_t logSwitch, uint32_t level, uint32_t sizeKB, uint32_t fileCount,
                                   const char* path) {
    if (path == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "LogPath is null!");
        return SARVO_ERR_INVALID_PARAM;
    }
    size_t len = strnlen(path, kMediaPathMax + 1);
    if (len > kMediaPathMax) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "LogPath too long!");
        return SARVO_ERR_INVALID_PARAM;
    }
    // The media service and its engines take their logs' sizes in MB.
    const uint32_t sizeMB = sizeKB / 1000;
    _MediaSetLog setLog{};
    setLog.ulSwitch = logSwitch;
    setLog.cMode = 0;
    setLog.pfnLog = nullptr;
    std::memcpy(setLog.acPath, path, len);
    setLog.cLevel = static_cast<int8_t>(level);
    setLog.ulSizeMB = sizeMB;
    setLog.ulFileCount = fileCount;
    SARVO_LOG_DATA(SARVO_LOG_INF, "[MEDIA_SetLog]switch:%u, mode:%d, func:%p, size:%u, file num:%u, level:%d, path:%s",
                   setLog.ulSwitch, setLog.cMode, reinterpret_cast<void*>(setLog.pfnLog), setLog.ulSizeMB,
                   setLog.ulFileCount, setLog.cLevel, setLog.acPath);
    uint32_t result = SARVO_OK;
    int32_t ret = MEDIA_SetLog(&setLog);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_SetLog failed[%d]!", ret);
        result = static_cast<uint32_t>(ret);
    }
    _MediaSupportLog support{};
    std::memcpy(support.acPath, path, len);
    support.iAudioLogLevel = static_cast<int32_t>(level);
    support.iAudioLogSizeMB = static_cast<int32_t>(sizeMB);
    support.iVideoLogLevel = static_cast<int32_t>(level);
    support.iVideoLogSizeMB = static_cast<int32_t>(sizeMB);
    ret = MEDIA_SetSupportLog(&support);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_SetSupportLog Error=0x%x", static_cast<uint32_t>(ret));
        result = static_cast<uint32_t>(ret);
    }
    return result;
}

void SarvoCM_CloseMediaLogs() {
    _MediaSupportLog support{};
    int32_t ret = MEDIA_SetSupportLog(&support);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_SetSupportLog Error=0x%x", static_cast<uint32_t>(ret));
    } else {
        SARVO_LOG_DATA(SARVO_LOG_INF, "MEDIA_SetSupportLog ok");
    }
    _MediaSetLog setLog{};
    ret = MEDIA_SetLog(&setLog);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_SetLog failed[%d]!", ret);
    } else {
        SARVO_LOG_DATA(SARVO_LOG_INF, "MEDIA_CloseLog ok");
    }
}
