// Audio channel controls: posted to the media thread in order with the channel's open, start, stop and close.
#include <string.h>

#include "MediaAudio.h"
#include "MediaAudioInternal.h"
#include "MediaServiceGlobal.h"
#include "Media_callfunc.h"
#include "kelto_os_adapter.h"

namespace {


// Handlers calling their entry point with the handle and the first value.
#define AUD_VALUE_HANDLER(handler, entry, text)                                                                  \
    void handler(uint32_t ulValue, uint32_t, void* data) {                                                       \
        MEDIA_TRACE();                                                                                           \
        int32_t ret = MMA_CALL(entry, MediaHandleOf(data), ulValue);                                        \
        if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, text, static_cast<uint32_t>(ret));                                \
    }
// Handlers calling their entry point with the handle alone.
#define AUD_HANDLE_HANDLER(handler, entry, text)                                                                 \
    void handler(uint32_t, uint32_t, void* data) {                                                               \
        MEDIA_TRACE();                                                                                           \
        int32_t ret = MMA_CALL(entry, MediaHandleOf(data));                                                 \
        if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, text, static_cast<uint32_t>(ret));                                \
    }

AUD_VALUE_HANDLER(audMutePacket, MMAMutePacket, "MMAMutePacket Error, mmaRet : %u")
AUD_VALUE_HANDLER(audSetMixing, MMASetMixing, "MMASetMixing Error, mmaRet : %u")
AUD_VALUE_HANDLER(audSetConfMute, MMASetConfMute, "MMASetConfMute Error, mmaRet : %u")
AUD_VALUE_HANDLER(audSetChnUpMix, MMASetChannelUpMix, "MMASetChannelUpMix Error, mmaRet : %u")
AUD_VALUE_HANDLER(audSetChnDownMix, MMASetChannelDownMix, "MMASetChannelDownMix Error, mmaRet : %u")
AUD_VALUE_HANDLER(audSetLocalLoop, MMASetLocalAudioLoop, "MMASetAudioLoop Error, mmaRet : %u")
AUD_VALUE_HANDLER(audSetRemoteLoop, MMASetRmtAudioLoop, "MMASetRmtAudioLoop Error, mmaRet : %u")
AUD_VALUE_HANDLER(audSetFec, MMASetAudioFec, "MMASetAudioFec Error, mmaRet : %u")
AUD_VALUE_HANDLER(audPauseRec, MMARecordPause, "MMARecordPause Error, mmaRet : %u")
AUD_HANDLE_HANDLER(audDisableSRTPSend, MMADisableSrtpSend, "MMADisableSrtpSend Error, mmaRet : %u")
AUD_HANDLE_HANDLER(audDisableSRTPRecv, MMADisableSrtpRecv, "MMADisableSrtpRecv Error, mmaRet : %u")
AUD_HANDLE_HANDLER(audStopRec, MMARecordStop, "MMARecordStop Error, mmaRet : %u")
AUD_HANDLE_HANDLER(audResetOutputDevice, MMAResetOutputDevice, "MMAResetOutputDevice Error, mmaRet : %u")

void EnableSrtp(void* data, uint32_t side, const char* text) {
    tagMMASRTPPARAMS record = MediaRecordOf<tagMMASRTPPARAMS>(data);
    int32_t ret = MMA_CALL(MMAEnableSrtpInfo, MediaHandleOf(data), &record, side);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, text, static_cast<uint32_t>(ret));
    kelto_memset_s(&record, sizeof(record), 0, sizeof(record));
}
void audEnableSRTPSend(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    EnableSrtp(data, 1, "MMAEnableSrtpSend Error, mmaRet : %u");
}
void audEnableSRTPRecv(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    EnableSrtp(data, 0, "MMAEnableSrtpRecv Error, mmaRet : %u");
}

void EnableSecs(void* data, int8_t value, uint32_t side, const char* text) {
    tagMMASECSPARAMS record = MediaRecordOf<tagMMASECSPARAMS>(data);
    int32_t ret = MMA_CALL(MMAEnableSecsInfo, MediaHandleOf(data), static_cast<int32_t>(value), &record, side);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, text, static_cast<uint32_t>(ret));
    kelto_memset_s(&record, sizeof(record), 0, sizeof(record));
}
void audSendSECS(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    EnableSecs(data, 0, 1, "MMAEnableSecsSend Error, mmaRet : %u");
}
void audRecvSECS(uint32_t ulByte, uint32_t, void* data) {
    MEDIA_TRACE();
    EnableSecs(data, static_cast<int8_t>(ulByte & 0xFF), 0, "MMAEnableSecsRecv Error, mmaRet : %u");
}

void audStartDTMF(uint32_t ulKey, uint32_t ulMode, void* data) {
    MEDIA_TRACE();
    int32_t ret = MMA_CALL(MMATriggerDTMF, MediaHandleOf(data), ulKey, ulMode);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMATriggerDTMF Error, mmaRet : %u", static_cast<uint32_t>(ret));
}

void audStartRec(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    tagMMARECORDPARAMS record = MediaRecordOf<tagMMARECORDPARAMS>(data);
    int32_t ret = MMA_CALL(MMARecordStart, MediaHandleOf(data), &record);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMARecordStart Error, mmaRet : %u", static_cast<uint32_t>(ret));
}

void audSetRemoteIPAddr(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    tagMMATRANS record = MediaRecordOf<tagMMATRANS>(data);
    int32_t ret = MMA_CALL(MMASetRemoteAddr, MediaHandleOf(data), &record);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMASetRemoteAddr Error, mmaRet : %u", static_cast<uint32_t>(ret));
}

void audSetAllDecParams(uint32_t ulCount, uint32_t, void* data) {
    MEDIA_TRACE();
    // The entries are copied out of the block, so the engine reads aligned records.
    std::vector<tagMMADECPARAM> entries(ulCount);
    if (ulCount > 0) memcpy(entries.data(), static_cast<uint8_t*>(data) + sizeof(void*), ulCount * sizeof(tagMMADECPARAM));
    int32_t ret = MMA_CALL(MMASetAllDecParams, MediaHandleOf(data), ulCount,
                           ulCount > 0 ? entries.data() : static_cast<tagMMADECPARAM*>(nullptr));
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMASetAllDecParams Error, mmaRet : %u", static_cast<uint32_t>(ret));
}


// One decoder entry from one 1,032-byte caller channel entry.
tagMMADECPARAM DecoderEntry(const uint8_t* e) {
    tagMEDIA_CHAN_PARAMS chan;
    memcpy(&chan, e, sizeof(chan)); // the caller's entries need not be aligned
    const tagMEDIA_AUDIO_CHAN_PARAMS& a = chan.unMediaParam.stAudioParam;
    tagMMADECPARAM d;
    memset(&d, 0, sizeof(d));
    d.ulProtocol = a.enProtocolType;
    memcpy(d.acName, a.acCodecName, sizeof(d.acName) - 1);
    d.acName[sizeof(d.acName) - 1] = '\0';
    d.ulPayloadType = a.ulPayloadType;
    d.ulSampleRate = a.ulSampleRate;
    d.ulBandwidth = chan.uiBandwidth;
    d.ulPacketTime = a.ulPacketTime;
    d.ulUse2833 = a.bUse2833;
    d.ulPositiveSeq = a.bIsPositiveSeq;
    d.ul2833PayloadType = a.ui2833PTValue;
    d.ulBrMode = a.enBrMode;
    d.ulCodecParamA = a.ulCodecParamA;
    d.ulFormatType = a.bFormatType;
    d.ulMuxConfigPresent = a.bMuxConfigPresent;
    memcpy(d.aucSecondConfig, a.aucAacSecondConfig, sizeof(d.aucSecondConfig));
    d.ulSecondConfigLen = a.ulAacSecondConfigLen;
    memcpy(d.aucStreamMuxConfig, a.aucStreamMuxConfig, sizeof(d.aucStreamMuxConfig));
    d.ulStreamMuxConfig = a.ulStreamMuxConfig;
    return d;
}

} // namespace

// The handle first, then the record: posted as one block, freed (wiped) at once; -1 when nothing was queued.
int32_t MediaAudioPostRecord(const char* function, pfnAsynFuncHandle handler, void* handle, uint32_t ulValue1,
                             uint32_t ulValue2, const void* record, uint32_t recordLen, const char* allocText) {
    static const MediaAdapterPost post{CAudio::AudioAsynMsgCall, "err>audio Asyn msg send fail!"};
    return MediaPostHandleBlock(post, function, handler, handle, ulValue1, ulValue2, record, recordLen, allocText);
}

#define AUD_POST(handler, handle, v1, v2) MediaAudioPostRecord(__func__, handler, handle, v1, v2, nullptr, 0, "")
#define AUD_POST_RECORD(handler, handle, v1, record, text) \
    MediaAudioPostRecord(__func__, handler, handle, v1, 0, record, static_cast<uint32_t>(sizeof(*(record))), text)

int32_t CAudio::MutePacket(void* handle, uint32_t value) {
    MEDIA_TRACE();
    return AUD_POST(audMutePacket, handle, value, 0);
}
int32_t CAudio::SetSrtpSend(void* handle, const tagMMASRTPPARAMS* record) {
    MEDIA_TRACE();
    if (record == nullptr) return -1;
    return AUD_POST_RECORD(audEnableSRTPSend, handle, 0, record, "pBodyBuf malloc failed");
}
int32_t CAudio::SetSrtpRecv(void* handle, const tagMMASRTPPARAMS* record) {
    MEDIA_TRACE();
    if (record == nullptr) return -1;
    return AUD_POST_RECORD(audEnableSRTPRecv, handle, 0, record, "pBodyBuf malloc failed");
}
int32_t CAudio::SetSecsSend(void* handle, const tagMMASECSPARAMS* record) {
    MEDIA_TRACE();
    if (record == nullptr) return -1;
    return AUD_POST_RECORD(audSendSECS, handle, 0, record, "pBodyBuf malloc failed");
}
int32_t CAudio::SetSecsRecv(void* handle, uint8_t value, const tagMMASECSPARAMS* record) {
    MEDIA_TRACE();
    if (record == nullptr) return -1;
    return AUD_POST_RECORD(audRecvSECS, handle, value, record, "pBodyBuf malloc failed");
}
int32_t CAudio::SetRtpSend(void* handle) {
    MEDIA_TRACE();
    return AUD_POST(audDisableSRTPSend, handle, 0, 0);
}
int32_t CAudio::SetRtpRecv(void* handle) {
    MEDIA_TRACE();
    return AUD_POST(audDisableSRTPRecv, handle, 0, 0);
}
int32_t CAudio::SetMixingAudio(void* handle, uint32_t value) { return AUD_POST(audSetMixing, handle, value, 0); }
int32_t CAudio::SetConfDownMute(void* handle, uint32_t value) { return AUD_POST(audSetConfMute, handle, value, 0); }
int32_t CAudio::SetChannelUpMix(void* handle, uint32_t value) {
    MEDIA_TRACE();
    return AUD_POST(audSetChnUpMix, handle, value, 0);
}
int32_t CAudio::SetChannelDownMix(void* handle, uint32_t value) {
    MEDIA_TRACE();
    return AUD_POST(audSetChnDownMix, handle, value, 0);
}
int32_t CAudio::SetLocalAudioLoop(void* handle, uint32_t enable) {
    MEDIA_TRACE();
    return AUD_POST(audSetLocalLoop, handle, enable, 0);
}
int32_t CAudio::SetRemoteAudioLoop(void* handle, uint32_t type) {
    MEDIA_TRACE();
    return AUD_POST(audSetRemoteLoop, handle, type, 0);
}
int32_t CAudio::SetFec(void* handle, uint32_t value) {
    MEDIA_TRACE();
    return AUD_POST(audSetFec, handle, value, 0);
}
int32_t CAudio::ReDial(void* handle, uint32_t key, uint32_t mode) {
    return AUD_POST(audStartDTMF, handle, key, mode == 1 ? 1u : 0u);
}
int32_t CAudio::StartRecord(void* handle, const tagMMARECORDPARAMS* record) {
    MEDIA_TRACE();
    if (record == nullptr) return -1;
    return AUD_POST_RECORD(audStartRec, handle, 0, record, "pBodyBuf malloc failed");
}
int32_t CAudio::StopRecord(void* handle) {
    MEDIA_TRACE();
    return AUD_POST(audStopRec, handle, 0, 0);
}
int32_t CAudio::PauseRecord(void* handle, uint32_t value) { return AUD_POST(audPauseRec, handle, value, 0); }

int32_t CAudio::SetRemoteIpAddr(void* handle, const CIpAddr& addr) {
    MEDIA_TRACE();
    tagMMATRANS record;
    memset(&record, 0, sizeof(record));
    // Bytes 50 to 89 only, whatever the length of the text.
    kelto_strncpy_s(record.acRemoteAddr, sizeof(record.acRemoteAddr), addr.strAddr.c_str(),
                    sizeof(record.acRemoteAddr) - 1);
    record.usRemoteRtpPort = addr.usRtpPort;
    record.usRemoteRtcpPort = addr.usRtcpPort;
    return AUD_POST_RECORD(audSetRemoteIPAddr, handle, 0, &record, "malloc pBodyBuf fail");
}

int32_t CAudio::SetAllDecParams(void* handle, uint32_t count, const void* pstChanParam) {
    MEDIA_TRACE();
    if (pstChanParam == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pstChanParam");
        return -1;
    }
    // More entries than one media message carries are refused before anything is built.
    const size_t maxEntries = (MEDIA_MSG_MAX_BODY - 2 * sizeof(void*) - 4) / sizeof(tagMMADECPARAM);
    if (count > maxEntries) {
        MEDIA_LOG(MEDIA_LOG_ERR, "too many decoder entries: %u (at most %u)", count, static_cast<uint32_t>(maxEntries));
        return -1;
    }
    std::vector<tagMMADECPARAM> entries;
    entries.reserve(count);
    const auto* caller = static_cast<const uint8_t*>(pstChanParam);
    for (uint32_t i = 0; i < count; ++i) entries.push_back(DecoderEntry(caller + i * MEDIA_CHAN_PARAMS_SIZE));
    return MediaAudioPostRecord(__func__, audSetAllDecParams, handle, count, 0, entries.data(),
                                static_cast<uint32_t>(count * sizeof(tagMMADECPARAM)), "malloc pBodyBuf fail");
}

int32_t CAudio::ResetOutputDevice(void* handle) {
    MEDIA_TRACE();
    if (handle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "handle");
        return -1;
    }
    return AUD_POST(audResetOutputDevice, handle, 0, 0);
}
