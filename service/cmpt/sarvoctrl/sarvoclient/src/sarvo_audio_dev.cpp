// The audio devices of the projection client over the media service: the main process's device operations (36004:
// mute, volume, gain, playing a file) and channel gain (36005), and the choice of the microphone and speaker by
// name (configuration item SARVO_D_CFG_MEDIA_AUDIO_DEVICE, event 18).
#include <cstdint>
#include <cstring>
#include <mutex>

#include "kelto_call_mediaservice.h"
#include "sarvo_audio.h"
#include "sarvo_internal.h"
#include "sarvo_media.h"
#include "wirebytes/wire_bytes.h"

namespace {

constexpr uint32_t kNameLen = 256;
constexpr uint32_t kMaxSetOp = 9;
constexpr uint32_t kMaxGetOp = 7;
constexpr uint32_t kDvInput = 0x1;
constexpr uint32_t kDvOutput = 0x2;
constexpr uint32_t kAudioCapsDevices = 0x1;
constexpr uint32_t kAudioCapsParams = 0x2;
constexpr uint32_t kDeviceCapture = 0x1;
constexpr uint32_t kDevicePlayback = 0x4;
constexpr uint32_t kParamsOutGain = 0x2;
constexpr uint32_t kParamsDv = 0x4;
constexpr uint32_t kScaleInput = 1;
constexpr uint32_t kScaleOutput = 2;

// Mute states the adapter keeps, for the session and for the common capabilities apart.
struct MuteState {
    bool mic = false;
    bool speaker = false;
};

// Guards everything below: the link's receive thread and the main thread both operate devices.
std::mutex g_devMutex;
MuteState g_sessionMute;
MuteState g_commonMute;
uint32_t g_micIndex = 0;
uint32_t g_speakerIndex = 0;
uint32_t g_channelGain = 0;

// The 32-bit words of a record of len bytes (this machine's order, as the caller filled it).
uint32_t Word(const uint8_t* record, size_t len, size_t at) {
    wirebytes::Reader r(record, len);
    r.seek(at);
    return r.le32();
}

void SetWord(uint8_t* record, size_t len, size_t at, uint32_t v) {
    wirebytes::Writer w(record, len);
    w.skip(at);
    w.le32(v);
}

// A text field of the record, terminated inside its field whatever arrived.
void Text(const uint8_t* field, char out[kNameLen]) {
    std::memcpy(out, field, kNameLen);
    out[kNameLen - 1] = '\0';
}

MuteState& Mutes(uint32_t session) { return session != 0 ? g_sessionMute : g_commonMute; }

// Mutes or unmutes the microphone (input) or the speaker (output) of the session, or of the common capabilities.
uint32_t SetMute(uint32_t session, bool input, bool on) {
    tagMEDIA_AUDIO_CAPS caps{};
    caps.iSsd = session;
    caps.uiParamMask = kAudioCapsParams;
    caps.stAudioParams.uiParamMask = kParamsDv;
    caps.stAudioParams.uiDvMask = input ? kDvInput : kDvOutput;
    (input ? caps.stAudioParams.iDvi : caps.stAudioParams.iDvo) = on ? 1 : 0;
    int32_t ret = MEDIA_SetAudioCaps(&caps);
    if (ret != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "MEDIA_SetAudioCaps error:%d", ret);
        return static_cast<uint32_t>(ret);
    }
    (input ? Mutes(session).mic : Mutes(session).speaker) = on;
    return SARVO_OK;
}

// A volume or gain of 0 mutes the device when it was not muted; another value unmutes it when it was.
uint32_t FollowMute(uint32_t session, bool input, uint32_t value) {
    bool muted = input ? Mutes(session).mic : Mutes(session).speaker;
    if (value == 0 && !muted) return SetMute(session, input, true);
    if (value != 0 && muted) return SetMute(session, input, false);
    return SARVO_OK;
}

uint32_t SetVolume(uint32_t session, bool input, uint32_t value) {
    tagMEDIA_VOLUME_INFO volume{};
    volume.ucIndex = static_cast<uint8_t>(input ? g_micIndex : g_speakerIndex);
    volume.usVolume = static_cast<uint16_t>(value > 0xFFFF ? 0xFFFF : value);
    int32_t ret = input ? MEDIA_SetMicVolume(&volume) : MEDIA_SetSpeakerVolume(&volume);
    if (ret != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "%s error:%d", input ? "MEDIA_SetMicVolume" : "MEDIA_SetSpeakerVolume", ret);
        return static_cast<uint32_t>(ret);
    }
    return FollowMute(session, input, value);
}

uint32_t SetGain(uint32_t session, bool input, uint32_t value) {
    int32_t ret = MEDIA_SetAudioVolumeScale(input ? kScaleInput : kScaleOutput, static_cast<float>(value) / 1000.0f);
    if (ret != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "MEDIA_SetAudioVolumeScale error:%d", ret);
        return static_cast<uint32_t>(ret);
    }
    return FollowMute(session, input, value);
}

uint32_t PlayFile(uint8_t* record, uint32_t loops) {
    tagMEDIA_PLAY_FILE play{};
    Text(record + 268, play.fileName);
    play.fVolumeScale = 1.0f;
    play.loops = loops;
    SARVO_LOG_CTRL(SARVO_LOG_INF, "uiLoops:%u, fileName:%s", loops, play.fileName);
    int32_t ret = MEDIA_PlayFile(&play);
    if (ret != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "MEDIA_PlayFile error %d", ret);
        return static_cast<uint32_t>(ret);
    }
    SetWord(record, SARVO_ICP_DEVICE_OP_LEN, 524, play.handle);
    return SARVO_OK;
}

uint32_t Get(uint32_t session, uint32_t op, uint32_t* value) {
    switch (op) {
        case 2:
        case 3: *value = Mutes(session).speaker ? 1 : 0; return SARVO_OK;
        case 4:
        case 5: {
            tagMEDIA_VOLUME_INFO volume{};
            volume.ucIndex = static_cast<uint8_t>(op == 4 ? g_micIndex : g_speakerIndex);
            int32_t ret = op == 4 ? MEDIA_GetMicVolume(&volume) : MEDIA_GetSpeakVolume(&volume);
            if (ret != 0) return static_cast<uint32_t>(ret);
            *value = volume.usVolume;
            return SARVO_OK;
        }
        case 6:
        case 7: {
            float scale = 0;
            int32_t ret = MEDIA_GetAudioVolumeScale(op == 6 ? kScaleInput : kScaleOutput, &scale);
            if (ret != 0) return static_cast<uint32_t>(ret);
            *value = static_cast<uint32_t>(scale * 1000.0f);
            return SARVO_OK;
        }
        default: *value = Mutes(session).mic ? 1 : 0; return SARVO_OK;
    }
}

uint32_t Set(uint32_t session, uint32_t op, uint8_t* record) {
    uint32_t value = Word(record, SARVO_ICP_DEVICE_OP_LEN, 264);
    switch (op) {
        case 1: return SetMute(session, true, false);
        case 2: return SetMute(session, false, true);
        case 3: return SetMute(session, false, false);
        case 4: return SetVolume(session, true, value);
        case 5: return SetVolume(session, false, value);
        case 6: return SetGain(session, true, value);
        case 7: return SetGain(session, false, value);
        case 8: return PlayFile(record, value);
        case 9: {
            int32_t ret = MEDIA_EndPlayFile(Word(record, SARVO_ICP_DEVICE_OP_LEN, 524), 0);
            if (ret != 0) SARVO_LOG_CTRL(SARVO_LOG_ERR, "MEDIA_EndPlayFile error %d", ret);
            return static_cast<uint32_t>(ret);
        }
        default: return SetMute(session, true, true);
    }
}

}  // namespace

uint32_t SarvoCM_AudioOperateDev(uint8_t* record, uint32_t len) {
    if (record == nullptr || len != SARVO_ICP_DEVICE_OP_LEN) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "invalid datalen, %u, %u, %p", len, SARVO_ICP_DEVICE_OP_LEN,
                       static_cast<const void*>(record));
        return SARVO_ERR_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> lock(g_devMutex);
    uint32_t session = SarvoCM_MediaSession();
    tagMEDIA_AUDIO_CAPS_INFO info{};
    info.Ssd = session;
    int32_t got = MEDIA_GetAudioCaps(&info);
    if (got != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "MEDIA_GetAudioCaps failed[%d]", got);
        return SARVO_ERR;
    }
    uint32_t isSet = Word(record, len, 0);
    uint32_t op = Word(record, len, 260);
    char name[kNameLen];
    Text(record + 4, name);
    SARVO_LOG_CTRL(SARVO_LOG_INF, "is_set:%u, name:%s, op:%u, bMute:%u, volume:%u", isSet, name, op,
                   Mutes(session).mic ? 1u : 0u, Word(record, len, 264));
    uint32_t ret = SARVO_OK;
    if (isSet == 1) {
        if (op > kMaxSetOp) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "unsupport op type:%u", op);
            ret = SARVO_ERR;
        } else {
            ret = Set(session, op, record);
        }
    } else if (op > kMaxGetOp) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "unsupport op type:%u", op);
        ret = SARVO_ERR;
    } else {
        uint32_t value = 0;
        ret = Get(session, op, &value);
        if (ret == SARVO_OK) SetWord(record, len, 264, value);
    }
    MEDIA_ReleaseMem(&info, ENUM_FREE_AUDIO_CAPS);
    return ret;
}

uint32_t SarvoCM_AudioChannelDevOp(uint8_t* record, uint32_t len) {
    if (record == nullptr || len != SARVO_ICP_CHANNEL_OP_LEN) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "invalid datalen, %u, %u, %p", len, SARVO_ICP_CHANNEL_OP_LEN,
                       static_cast<const void*>(record));
        return SARVO_ERR_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> lock(g_devMutex);
    uint32_t isSet = Word(record, len, 0);
    uint32_t gain = Word(record, len, 4);
    SARVO_LOG_CTRL(SARVO_LOG_INF, "is_set:%u, gain:%u", isSet, gain);
    if (isSet != 1) {
        SetWord(record, len, 4, g_channelGain);
        SARVO_LOG_CTRL(SARVO_LOG_INF, "get gain:%u", g_channelGain);
        return SARVO_OK;
    }
    tagMEDIA_AUDIO_CAPS caps{};
    caps.iSsd = SarvoCM_MediaSession();
    caps.uiParamMask = kAudioCapsParams;
    caps.stAudioParams.uiParamMask = kParamsOutGain;
    caps.stAudioParams.iOutGain = static_cast<int32_t>(gain / 100);
    int32_t ret = MEDIA_SetAudioCaps(&caps);
    if (ret != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "MEDIA_SetAudioCaps error:%d", ret);
        return static_cast<uint32_t>(ret);
    }
    g_channelGain = gain;
    return SARVO_OK;
}

uint32_t SarvoCM_SetAudioDevIndex(const tagSARVO_S_AUDIO_DEVICE* device) {
    if (device == nullptr) return SARVO_ERR_INVALID_PARAM;
    if (device->device_type > 1) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "unsupport op type:%u", device->device_type);
        return SARVO_ERR;
    }
    std::lock_guard<std::mutex> lock(g_devMutex);
    uint32_t session = SarvoCM_MediaSession();
    tagMEDIA_AUDIO_CAPS_INFO info{};
    info.Ssd = session;
    int32_t got = MEDIA_GetAudioCaps(&info);
    if (got != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_GetAudioCaps failed[%d]", got);
        return SARVO_ERR;
    }
    char name[sizeof device->strName];
    std::memcpy(name, device->strName, sizeof name);
    name[sizeof name - 1] = '\0';
    bool input = device->device_type == 0;
    const tagMEDIA_DEVICE_ITEM* list = input ? info.pstInput : info.pstOutput;
    uint32_t count = input ? info.InputNum : info.OutputNum;
    const tagMEDIA_DEVICE_ITEM* found = nullptr;
    for (uint32_t i = 0; list != nullptr && i < count && found == nullptr; ++i) {
        if (strncmp(list[i].name, name, sizeof list[i].name) == 0) found = &list[i];
    }
    uint32_t ret = SARVO_ERR;
    if (found == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "find device fail!");
    } else {
        tagMEDIA_AUDIO_CAPS caps{};
        caps.iSsd = session;
        caps.uiParamMask = kAudioCapsDevices;
        caps.stAudioDevice.uiParamMask = input ? kDeviceCapture : kDevicePlayback;
        (input ? caps.stAudioDevice.iCapturerIndex : caps.stAudioDevice.iPlaybackIndex) =
            static_cast<int32_t>(found->deviceId);
        (input ? g_micIndex : g_speakerIndex) = found->deviceId;
        SARVO_LOG_DATA(SARVO_LOG_INF, input ? "inSetMicIndex:%u, iDevId:%u, sessd:%u" : "inSetSpeakIndex:%u, iDevId:%u, sessd:%u",
                       device->uiIndex, found->deviceId, session);
        int32_t set = MEDIA_SetAudioCaps(&caps);
        if (set != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_SetAudioCaps error:%d", set);
        }
        ret = set == 0 ? SARVO_OK : static_cast<uint32_t>(set);
    }
    MEDIA_ReleaseMem(&info, ENUM_FREE_AUDIO_CAPS);
    return ret;
}

uint32_t SarvoAudioDeviceSetting(const tagSARVO_S_AUDIO_DEVICE* device) {
    uint32_t ret = SarvoCM_SetAudioDevIndex(device);
    if (ret != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoCM_SetAudioDevIndex error:%u", ret);
    if (device != nullptr) SarvoClientNotifyAudioDeviceSetResult(ret, device);
    return ret;
}
