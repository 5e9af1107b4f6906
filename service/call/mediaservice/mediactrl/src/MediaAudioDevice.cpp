// Audio device, volume, sound and recording controls: direct engine calls, and the device and volume changes,
// routes and output channel posted to the media thread.
#include <string.h>

#include "MediaAudio.h"
#include "MediaAudioInternal.h"
#include "MediaServiceGlobal.h"
#include "kelto_os_adapter.h"

namespace {

// Handlers of the posted settings without a channel: the engine call with the first value.
#define AUD_RESULT_HANDLER(handler, call, text)                                                                  \
    void handler(uint32_t ulValue, uint32_t, void*) {                                                            \
        MEDIA_TRACE();                                                                                           \
        int32_t ret = call;                                                                                      \
        if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, text, static_cast<uint32_t>(ret));                                \
    }


void ModifyDeviceOn(void* handle, const void* data, const char* text) {
    tagMMADEVICE record = MediaRecordOf<tagMMADEVICE>(data);
    int32_t ret = MMA_CALL(MMAModifyDevice, handle, &record);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, text, static_cast<uint32_t>(ret));
}
void audModifyDevice(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    ModifyDeviceOn(MediaHandleOf(data), data, "MMAModifyDevice handle Error, mmaRet : %u");
}
void audModifyGlobalDevice(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    ModifyDeviceOn(nullptr, data, "MMAModifyDevice global Error, mmaRet : %u");
}
void audModifyVolume(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    tagMMAVOLUME record = MediaRecordOf<tagMMAVOLUME>(data);
    int32_t ret = MMA_CALL(MMAModifyVolume, MediaHandleOf(data), &record);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMAModifyVolume Error, mmaRet : %u", static_cast<uint32_t>(ret));
}
AUD_RESULT_HANDLER(audSetInputRoute, (MMA_CALL(MMASetInputRoute, ulValue)), "MMASetInputRoute Error, mmaRet : %u")
AUD_RESULT_HANDLER(audSetOutputRoute, (MMA_CALL(MMASetOutputRoute, ulValue)), "MMASetOutputRoute Error, mmaRet : %u")
AUD_RESULT_HANDLER(audSetOutSoundChannel, (MMA_CALL(MMASetOutSoundChannel, ulValue)),
                   "MMASetOutSoundChannel Error, mmaRet : %u")

// A heap copy of a text, or null for null; freed by the caller.
char* HeapText(const char* text) {
    if (text == nullptr) return nullptr;
    size_t len = strlen(text);
    auto* copy = static_cast<char*>(ZORP_MemMallocS(len + 1, 0, __LINE__, __FILE__));
    if (copy != nullptr) memcpy(copy, text, len);
    return copy;
}

} // namespace

int32_t CAudio::GetSpeakerVolume(uint32_t device, uint32_t* volume) { return MMA_CALL(MMAGetSpeakerVolume, device, volume); }
int32_t CAudio::SetSpeakerVolume(uint32_t device, uint32_t volume) { return MMA_CALL(MMASetSpeakerVolume, device, volume); }
int32_t CAudio::GetMicroPhoneVolume(uint32_t device, uint32_t* volume) {
    return MMA_CALL(MMAGetMicrophoneVolume, device, volume);
}
int32_t CAudio::SetMicroPhoneVolume(uint32_t device, uint32_t volume) {
    return MMA_CALL(MMASetMicrophoneVolume, device, volume);
}
int32_t CAudio::SetDeviceVolumeScale(uint32_t device, float scale) {
    return MMA_CALL(MMASetDeviceVolumeScale, device, scale);
}
int32_t CAudio::GetDeviceVolumeScale(uint32_t device, float* scale) {
    return MMA_CALL(MMAGetDeviceVolumeScale, device, scale);
}

int32_t CAudio::GetMicroInputLevel(uint32_t index, uint32_t* level) {
    MEDIA_TRACE();
    // The index is only logged; the engine has one input level.
    MEDIA_LOG(MEDIA_LOG_INFO, "GetMicroInputLevel iIdx = %u", index);
    int32_t ret = MMA_CALL(MMAGetMicInputLevel, level);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "GetMicroInputLevel failed");
    return ret;
}

int32_t CAudio::GetSpeakOutputLevel(uint32_t, uint32_t* level) {
    MEDIA_TRACE();
    int32_t ret = MMA_CALL(MMAGetSpeakerOutLevel, level);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "GetSpeakOutputLevel failed");
    return ret;
}

int32_t CAudio::SetTouseRedPtSwitch(uint32_t on) { return MMA_CALL(MMASetTouseRedPtValueSwitch, on); }
int32_t CAudio::EnableUpDownSpeed(uint32_t flag) { return MMA_CALL(MMAEnableUpDownSpeed, flag); }
int32_t CAudio::SetAudioPlayDelay(int32_t delay) { return MMA_CALL(MMASetAudioPlayDelay, delay); }
int32_t CAudio::GetAudioMode(uint32_t* mode) { return MMA_CALL(MMAGetAudioMode, mode); }
int32_t CAudio::GetDeviceStautus(uint32_t* status) { return MMA_CALL(MMAGetDeviveStatus, status); }
int32_t CAudio::SetSpkDevMute(int32_t value) { return MMA_CALL(MMASetSpkDevMute, value); }
int32_t CAudio::SetMicDevMute(int32_t value) { return MMA_CALL(MMASetMicDevMute, value); }
int32_t CAudio::SetWaveoutMute(int32_t value) { return MMA_CALL(MMASetWaveoutMute, value); }
int32_t CAudio::GetMicDevMute(int32_t* value) { return MMA_CALL(MMAGetMicDevMute, value); }
int32_t CAudio::GetSpkDevMute(int32_t* value) { return MMA_CALL(MMAGetSpkDevMute, value); }
int32_t CAudio::GetWaveoutMute(int32_t* value) { return MMA_CALL(MMAGetWaveoutMute, value); }

int32_t CAudio::SetOpenSLESMode(int32_t mode) {
    MEDIA_TRACE();
    return MMA_CALL(MMASetOpenSLESMode, mode);
}

int32_t CAudio::SetAudioAnr(uint32_t value, uint16_t first, uint16_t second) {
    MEDIA_LOG(MEDIA_LOG_INFO, "SetAudioAnr(%x, %d, %d)", value, first, second);
    return MMA_CALL(MMASetAnr, value, first, second);
}

int32_t CAudio::SetAECParams(const CMeidaAecParams& params) {
    MEDIA_TRACE();
    uint8_t record[8] = {params.ucFirst, params.ucSecond, 0, 0, params.ucThird, params.ucFourth, params.ucFifth, 0};
    memcpy(record + 2, &params.usWord, sizeof(params.usWord));
    return MMA_CALL(MMASetAecParams, static_cast<void*>(record));
}

int32_t CAudio::SetRoute(int32_t route) {
    MEDIA_TRACE();
    MEDIA_LOG(MEDIA_LOG_INFO, "CAudio::SetRoute, route: %d", route);
    return MMA_CALL(MMASetRouting, route);
}

int32_t CAudio::GetRoute(int32_t* route) {
    MEDIA_TRACE();
    if (route == nullptr) return -1;
    int32_t word = -1;
    int32_t ret = 0;
    if (pfnMMAGetRouting == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "function: [%s] not found", "MMAGetRouting");
        *route = -1;
    } else {
        ret = MediaEngineCall<int32_t>(pfnMMAGetRouting, &word);
        if (ret == 0) *route = word;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "CAudio::GetRoute, route value: %d", *route);
    return ret;
}

int32_t CAudio::GetInputRoute(uint32_t* route) {
    MEDIA_TRACE();
    return MMA_CALL(MMAGetInputRoute, route);
}

int32_t CAudio::GetOutputRoute(uint32_t* route) {
    MEDIA_TRACE();
    return MMA_CALL(MMAGetOutputRoute, route);
}

int32_t CAudio::SetEQParams(const CMediaEqConfig& config) {
    MEDIA_TRACE();
    tagAUDIOEQCONFIG record;
    memset(&record, 0, sizeof(record));
    config.convertConfig(&record);
    if (config.setDirection == 2) {
        return MediaBoundEngineCall<int32_t>(__func__, pfnMMASetDownEqParams, "MMASetDownEqParams", 1, &record);
    }
    if (config.setDirection == 1) {
        return MediaBoundEngineCall<int32_t>(__func__, pfnMMASetUpEqParams, "MMASetUpEqParams", 1, &record);
    }
    return 1;
}

int32_t CAudio::GetEQParams(CMediaEqConfig& config) {
    MEDIA_TRACE();
    tagAUDIOEQCONFIG record;
    memset(&record, 0, sizeof(record));
    int32_t ret = 1;
    if (config.setDirection == 2) {
        ret = MediaBoundEngineCall<int32_t>(__func__, pfnMMAGetDownEqParams, "MMAGetDownEqParams", 1, &record);
    } else if (config.setDirection == 1) {
        ret = MediaBoundEngineCall<int32_t>(__func__, pfnMMAGetUpEqParams, "MMAGetUpEqParams", 1, &record);
    }
    // Also after a failed or skipped read: the caller then sees the zeroed values.
    config.copyConfig(&record);
    return ret;
}

int32_t CAudio::StartRecord(uint16_t index, const char* fileName, const char* codecName, uint32_t frequency,
                            int32_t fifth) {
    char* file = HeapText(fileName);
    char* codec = HeapText(codecName);
    int32_t ret = MMA_CALL(MMARecordFileEx, static_cast<uint32_t>(index), file, codec, frequency, fifth, 0, 0);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMARecordFileEx error ");
    if (file != nullptr) ZORP_MemFreeD(file, __LINE__, __FILE__);
    if (codec != nullptr) ZORP_MemFreeD(codec, __LINE__, __FILE__);
    return ret;
}

int32_t CAudio::StopRecord(uint16_t index) {
    return MMA_CALL(MMARecordFileEx, static_cast<uint32_t>(index), static_cast<char*>(nullptr),
                    static_cast<char*>(nullptr), 0u, 0, 0, 0);
}

int32_t CAudio::RecordEx(const void* pstRecord) {
    MEDIA_TRACE();
    int32_t ret = MMA_CALL(MMARecordEx, pstRecord);
    if (ret != 0 && pstRecord != nullptr) {
        uint32_t operation = 0;
        memcpy(&operation, static_cast<const uint8_t*>(pstRecord) + 44, sizeof(operation));
        MEDIA_LOG(MEDIA_LOG_ERR, "MMAExecFunc failed, operation: %u", operation);
    }
    return ret;
}

int32_t CAudio::SetRecordFunc(void* function) {
    MEDIA_TRACE();
    MEDIA_LOG(MEDIA_LOG_INFO, "SetRecordFunc address = %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(function)));
    int32_t ret = MMA_CALL(MMASetRecordCallBack, function);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "SetRecordFunc failed");
    return ret;
}

int32_t CAudio::PlayFileConf(const CMediaPlayFileParams& params) {
    MEDIA_TRACE();
    tagMMAPLAYFILE record;
    memset(&record, 0, sizeof(record));
    params.Convert(&record);
    if (!params.fileName.empty() && params.fileName.size() < sizeof(record.acFileName)) {
        memcpy(record.acFileName, params.fileName.c_str(), params.fileName.size());
    }
    return MMA_CALL(MMAPlayFileConf, &record);
}

int32_t CAudio::PauseFileConf(uint32_t value) {
    MEDIA_TRACE();
    return MMA_CALL(MMAPausePlayFileConf, value);
}

int32_t CAudio::StopPlayFileConf() {
    MEDIA_TRACE();
    return MMA_CALL(MMAStopPlayFileConf);
}

int32_t CAudio::ModifyDevice(void* handle, const CMediaAudioDevice& device) {
    tagMMADEVICE record;
    memset(&record, 0, sizeof(record));
    device.Copy(&record);
    MEDIA_LOG(MEDIA_LOG_INFO, handle != nullptr ? "session modify" : "global modify");
    return MediaAudioPostRecord(__func__, handle != nullptr ? audModifyDevice : audModifyGlobalDevice, handle, 0, 0,
                                &record, sizeof(record), "pBodyBuf malloc failed");
}

int32_t CAudio::ModifyVolume(void* handle, const CMediaAudioVolume& volume) {
    if (handle != nullptr) {
        tagMMAVOLUME record;
        memset(&record, 0, sizeof(record));
        volume.Copy(&record);
        return MediaAudioPostRecord(__func__, audModifyVolume, handle, 0, 0, &record, sizeof(record),
                                    "pBodyBuf malloc failed");
    }
    // Settings for every channel go to the engine at once.
    int32_t result = 0;
    const CMediaAudioCodecOption& o = volume.stCodecOptions;
    if (pfnMMASetGlobalMute == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "function: [%s] not found", "MMASetGlobalMute");
    } else {
        int32_t ret = MediaEngineCall<int32_t>(pfnMMASetGlobalMute, o.ulDvi, o.ulDvo, o.ulValue);
        if (ret != 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "MMASetGlobalMute faild mmaResult=%u", static_cast<uint32_t>(ret));
            result = -1;
        }
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "MMASetGlobalMute start ");
    return result;
}

int32_t CAudio::SetInputRoute(uint32_t route) {
    return MediaAudioPostRecord(__func__, audSetInputRoute, nullptr, route, 0, nullptr, 0, "");
}

int32_t CAudio::SetOutputRoute(uint32_t route) {
    return MediaAudioPostRecord(__func__, audSetOutputRoute, nullptr, route, 0, nullptr, 0, "");
}

int32_t CAudio::SetOutSoundChannel(uint32_t channel) {
    return MediaAudioPostRecord(__func__, audSetOutSoundChannel, nullptr, channel, 0, nullptr, 0, "");
}
