// The video adapter's controls: posted per-channel and engine-wide controls, channel changes, SVC multi-stream
// controls, and the controls called directly on the caller's thread.
#include <string.h>

#include <algorithm>
#include <vector>

#include "MediaVideo.h"
#include "MediaVideoInternal.h"
#include "kelto_os_adapter.h"

namespace {

void LogResult(const char* function, const char* name, int32_t ret) {
    if (ret != 0) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "%s return failed.[%u].", name,
                      static_cast<uint32_t>(ret));
    }
}

// An entry point whose result is not looked at.
template <class... A>
void CallNoResult(const char* function, MediaEngineProc proc, const char* name, A... args) {
    if (proc == nullptr) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "function: [%s] not found", name);
        return;
    }
    MediaEngineCall<void>(proc, args...);
}
#define MMV_VOID(name, ...) CallNoResult(__func__, pfn##name, #name, ##__VA_ARGS__)
#define MMV_LOGGED(name, ...) LogResult(__func__, #name, MMV_CALL(name, ##__VA_ARGS__))


// Handlers of the handle-only controls.
#define VID_H(fn, entry)                                                                                               \
    void fn(uint32_t, uint32_t, void* data) {                                                                          \
        MEDIA_TRACE();                                                                                                 \
        MMV_LOGGED(entry, MediaHandleOf(data));                                                                        \
    }
#define VID_HV(fn, entry)                                                                                              \
    void fn(uint32_t v1, uint32_t, void* data) {                                                                       \
        MEDIA_TRACE();                                                                                                 \
        MMV_LOGGED(entry, MediaHandleOf(data), v1);                                                                    \
    }
// Handlers of the engine-wide controls (no block).
#define VID_V(fn, entry)                                                                                               \
    void fn(uint32_t v1, uint32_t, void*) {                                                                            \
        MEDIA_TRACE();                                                                                                 \
        MMV_VOID(entry, v1);                                                                                           \
    }
#define VID_VV(fn, entry)                                                                                              \
    void fn(uint32_t v1, uint32_t v2, void*) {                                                                         \
        MEDIA_TRACE();                                                                                                 \
        MMV_VOID(entry, v1, v2);                                                                                       \
    }

VID_H(vidDisableSRTPSend, MMVDisableSrtpSend)
VID_H(vidDisableSRTPRecv, MMVDisableSrtpRecv)
VID_HV(vidPauseRec, MMVRecordPause)
VID_HV(vidSetModifyArsMaxBR, MMVSetModifyARSMaxBR)
VID_HV(vidSetARQCaps, MMVSetARQCaps)
VID_HV(vidSetHarqCap, MMVSetHarqCap)
VID_H(vidSendKeyFrame, MMVSendKeyFrame)
VID_HV(vidRecvTmmbr, MMVRecvTmmbr)
VID_HV(vidSetLocalLoopInConf, MMVSetLocalLoopInConf)
VID_HV(vidSetRemoteLoop, MMVSetRemoteLoop)
VID_HV(vidFreezeDecoder, MMVFreezeDecoder)
VID_HV(vidSendEncoderFlowCtrlInd, MMVEncoderSendFlowCtrlInd)
VID_HV(vidSendEncoderFlowCtrlReq, MMVEncoderSendFlowCtrlReq)
VID_HV(vidSetSarvoAuxMTUValue, MMVSetSarvoAuxMTUValue)
VID_HV(vidSetVideoResizeMode, MMVSetEncoderResizeMode)
VID_HV(vidSetTmmbr, MMVSetTmmbrBandwidth)
VID_HV(vidSetCabacEncode, MMVEnableCabacEncode)

void vidSetExtendRtpHeadId(uint32_t v1, uint32_t v2, void* data) {
    MEDIA_TRACE();
    MMV_LOGGED(MMVSetExtendRtpHeadId, MediaHandleOf(data), v1, v2);
}
void vidStopRec(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    MMV_LOGGED(MMVRecord, MediaHandleOf(data), static_cast<void*>(nullptr));
}

VID_V(vidSetSporadicAntiPkt, MMVSetSporadicAntiPkt)
VID_V(vidSetH264CifEncFmt, MMVSetH264CIFEncFmt)
VID_V(vidSetSecCloseTime, MMVSetSecCloseTime)
VID_V(vidSetDelayedPktMode, MMVSetDelayedPktMode)
VID_V(vidSetReDecMode, MMVSetReDecMode)
VID_V(vidSetSendQos, MMVSetSendQos)
VID_V(vidSetSuperDecMode, MMVSetSuperDecMode)
VID_V(vidSetH263PlusAuxEncFmt, MMVSetH263PlusAuxEncFmt)
VID_V(vidSetMultiSliceMode, MMVSetMultiSliceMode)
VID_V(vidSetRtpFlowCtrlMode, MMVSetRtpFlowCtrlMode)
VID_V(vidSetDecArtifactFreezeCtrlMode, MMVSetDecArtifactFreezeCtrlMode)
VID_VV(vidSetAuxRemotePort, MMVSetAuxRemotePort)
VID_V(vidSetH265FrAdaptMode, MMVSetH265FrAdaptMode)
VID_V(vidEnableNetAte, MMVEnableNetAte)
VID_VV(vidUpdateLogParams, MMVUpdateLogParams)
VID_VV(vidUpdateVIMOLogParams, MMVUpdateVIMOLogParams)

void vidSetClarityFluencyPolicy(uint32_t type, uint32_t clarity, void*) {
    MEDIA_TRACE();
    MMV_VOID(MMVSetClarityFluencyPolicy, type == 2 ? 2u : 1u, clarity);
}
void vidSetLineBandWidth(uint32_t media, uint32_t bandWidth, void*) {
    MEDIA_TRACE();
    MMV_LOGGED(MMVSetLineBandWidth, media, bandWidth);
}

// Handlers with a record behind the handle; key-bearing copies are wiped after the call.
template <class T>
void Wipe(T& record) {
    kelto_memset_s(&record, sizeof(record), 0, sizeof(record));
}
void vidEnableSRTPSend(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVSRTPPARAMS>(data);
    MMV_LOGGED(MMVEnableSrtpInfo, MediaHandleOf(data), &record, 1u);
    Wipe(record);
}
void vidEnableSRTPRecv(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVSRTPPARAMS>(data);
    MMV_LOGGED(MMVEnableSrtpInfo, MediaHandleOf(data), &record, 0u);
    Wipe(record);
}
void vidEnableSECSSend(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVSECSPARAMS>(data);
    MMV_LOGGED(MMVEnableSecsInfo, MediaHandleOf(data), 0u, &record, 1u);
    Wipe(record);
}
void vidEnableSECSRecv(uint32_t actualPt, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVSECSPARAMS>(data);
    MMV_LOGGED(MMVEnableSecsInfo, MediaHandleOf(data), actualPt, &record, 0u);
    Wipe(record);
}
void vidStartRec(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVRECORDPARAMS>(data);
    MMV_LOGGED(MMVRecord, MediaHandleOf(data), &record);
}

// The last three words of a codec's FEC group; the engine reads the third as the FEC type.
struct FecBlock {
    uint32_t uiFecParam2;
    uint32_t uiFecParam1;
    uint32_t uiSendFecType;
};
void vidSetFecSend(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto block = MediaRecordOf<FecBlock>(data);
    MMV_LOGGED(MMVSetFecSend, MediaHandleOf(data), &block);
}
void vidSetFecRecv(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto block = MediaRecordOf<FecBlock>(data);
    MMV_LOGGED(MMVSetFecRecv, MediaHandleOf(data), &block);
}
void vidTakePicture(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    if (data == nullptr) return;
    auto record = MediaRecordOf<tagMMVTAKEPICTURE>(data);
    MMV_LOGGED(MMVTakePicture, &record);
}

void vidModifyRender(uint32_t which, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVRENDER>(data);
    MMV_LOGGED(MMVModifyRender, MediaHandleOf(data), &record, which);
}
void vidModifyDevice(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVDEVICE>(data);
    MMV_LOGGED(MMVModifyDevice, MediaHandleOf(data), &record);
}
void vidModifyCodec(uint32_t which, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVCODEC>(data);
    MMV_LOGGED(MMVModifyCodec, MediaHandleOf(data), &record, which);
}
void vidUpdateChanParams(uint32_t direction, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVCHANPARAMS>(data);
    MMV_LOGGED(MMVUpdateChanParams, MediaHandleOf(data), &record, direction);
}
void vidSetRemoteIPAddr(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVTRANS>(data);
    MMV_LOGGED(MMVSetRemoteAddr, MediaHandleOf(data), &record);
}

void vidAddSvcRender(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVSVCRENDER>(data);
    MMV_LOGGED(MMVAddSvcRemoteRender, MediaHandleOf(data), &record);
}
void vidUpdateSvcRender(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVSVCRENDER>(data);
    MMV_LOGGED(MMVUpdateSvcRemoteRender, MediaHandleOf(data), &record);
}
void vidRemoveSvcRender(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVSVCRENDER>(data);
    MMV_LOGGED(MMVRemoveSvcRemoteRender, MediaHandleOf(data), &record);
}
void vidSetAllSvcRender(uint32_t count, uint32_t, void* data) {
    MEDIA_TRACE();
    std::vector<tagMMVSVCRENDER> renders(count);
    if (count > 0) {
        memcpy(renders.data(), static_cast<const uint8_t*>(data) + sizeof(void*), count * sizeof(tagMMVSVCRENDER));
    }
    MMV_LOGGED(MMVSetAllSvcRemoteRenders, MediaHandleOf(data), renders.data(), count);
}
void vidUpdateSvcUpStream(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto table = MediaRecordOf<tagMMV_SVC_RESOLUTION_TABLE>(data);
    MMV_LOGGED(MMVUpdateSvcUpStream, MediaHandleOf(data), &table);
}
void vidUpdateSvcBitRate(uint32_t value, uint32_t, void* data) {
    MEDIA_TRACE();
    auto table = MediaRecordOf<tagMMV_SVC_TMMBR_SET_TABLE>(data);
    MMV_LOGGED(MMVUpdateSvcBitRate, MediaHandleOf(data), &table, value);
}
void vidSendSvcDownTmmbr(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto table = MediaRecordOf<tagMMV_SVC_TMMBR_SET_TABLE>(data);
    MMV_LOGGED(MMVSvcSendDownStreamTmmbr, MediaHandleOf(data), &table);
}
void vidSetSvcSsrcRange(uint32_t, uint32_t, void* data) {
    MEDIA_TRACE();
    auto record = MediaRecordOf<tagMMVSVCSSRCRANGE>(data);
    MMV_LOGGED(MMVSvcSetSsrcRange, MediaHandleOf(data), &record);
}

bool NullHandle(const char* function, const void* handle, const char* name = "handle") {
    if (handle != nullptr) return false;
    MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "%s PTR is Null.", name);
    return true;
}

constexpr const char* kAlloc = "malloc pBodyBuf fail";

// Posts a control whose block is the handle alone, or whose arguments travel as values only.
int32_t PostHandle(const char* function, pfnAsynFuncHandle handler, void* handle, uint32_t v1 = 0, uint32_t v2 = 0) {
    return MediaVideoPostRecord(function, handler, handle, v1, v2, nullptr, 0, kAlloc);
}
template <class T>
int32_t PostRecord(const char* function, pfnAsynFuncHandle handler, void* handle, const T& record, uint32_t v1 = 0) {
    return MediaVideoPostRecord(function, handler, handle, v1, 0, &record, static_cast<uint32_t>(sizeof(record)),
                                kAlloc);
}

tagMMVSVCRENDER EngineRender(const tagMEDIA_S_SVC_WIN_INFO& win) {
    return {win.uiWindow, win.uiSsrc, win.uiWidth, win.uiHeight, win.uiFrameRate};
}

tagMMV_SVC_TMMBR_SET_TABLE EngineTmmbr(const char* function, const tagMEDIA_S_SVC_TMMBR_TABLE& from) {
    tagMMV_SVC_TMMBR_SET_TABLE table;
    memset(&table, 0, sizeof(table));
    uint32_t n = std::min(from.uiNum, MMV_TMMBR_MAX);
    if (n != from.uiNum) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_WARN, "TMMBR entries %u cut to %u", from.uiNum, n);
    }
    table.uiNum = n;
    for (uint32_t i = 0; i < n; ++i) {
        table.astEntry[i].uiSsrc = from.astEntry[i].uiSsrc;
        table.astEntry[i].uiBitRate = from.astEntry[i].uiBitRate;
    }
    return table;
}

} // namespace

// ---- Posted per-channel controls ----

int32_t CVideo::SetSrtpSend(void* handle, const tagMMVSRTPPARAMS* record) {
    if (NullHandle(__func__, record, "pstSrtpParams")) return -1;
    return PostRecord(__func__, vidEnableSRTPSend, handle, *record);
}
int32_t CVideo::SetSrtpRecv(void* handle, const tagMMVSRTPPARAMS* record) {
    if (NullHandle(__func__, record, "pstSrtpParams")) return -1;
    return PostRecord(__func__, vidEnableSRTPRecv, handle, *record);
}
int32_t CVideo::SetSecsSend(void* handle, const tagMMVSECSPARAMS* record) {
    if (NullHandle(__func__, record, "pstSecsParams")) return -1;
    return PostRecord(__func__, vidEnableSECSSend, handle, *record);
}
int32_t CVideo::SetSecsRecv(void* handle, uint8_t actualPt, const tagMMVSECSPARAMS* record) {
    if (NullHandle(__func__, record, "pstSecsParams")) return -1;
    return PostRecord(__func__, vidEnableSECSRecv, handle, *record, actualPt);
}
int32_t CVideo::SetRtpSend(void* handle) { return PostHandle(__func__, vidDisableSRTPSend, handle); }
int32_t CVideo::SetRtpRecv(void* handle) { return PostHandle(__func__, vidDisableSRTPRecv, handle); }

int32_t CVideo::StartRecord(void* handle, const CMediaVideoRecordParams* record) {
    MEDIA_TRACE();
    if (NullHandle(__func__, record, "pRecordParams")) return -1;
    tagMMVRECORDPARAMS converted;
    memset(&converted, 0, sizeof(converted));
    record->Copy(&converted, record);
    return PostRecord(__func__, vidStartRec, handle, converted);
}
int32_t CVideo::StopRecord(void* handle) {
    MEDIA_TRACE();
    return PostHandle(__func__, vidStopRec, handle);
}
int32_t CVideo::PauseRecord(void* handle, uint32_t pause) {
    MEDIA_TRACE();
    return PostHandle(__func__, vidPauseRec, handle, pause);
}

int32_t CVideo::SetFecSend(void* handle, const CMediaVideoCodec* codec) {
    if (NullHandle(__func__, handle) || NullHandle(__func__, codec, "pCodec")) return -1;
    return PostRecord(__func__, vidSetFecSend, handle, FecBlock{codec->uiFecParam2, codec->uiFecParam1, codec->uiSendFecType});
}
int32_t CVideo::SetFecRecv(void* handle, const CMediaVideoCodec* codec) {
    if (NullHandle(__func__, handle) || NullHandle(__func__, codec, "pCodec")) return -1;
    return PostRecord(__func__, vidSetFecRecv, handle, FecBlock{codec->uiFecParam2, codec->uiFecParam1, codec->uiSendFecType});
}

#define CHECKED_HANDLE_CONTROL(op, handler)                                                                            \
    int32_t CVideo::op(void* handle, uint32_t value) {                                                                 \
        MEDIA_TRACE();                                                                                                 \
        if (NullHandle(__func__, handle)) return -1;                                                                   \
        return PostHandle(__func__, handler, handle, value);                                                           \
    }
#define HANDLE_CONTROL(op, handler)                                                                                    \
    int32_t CVideo::op(void* handle, uint32_t value) {                                                                 \
        MEDIA_TRACE();                                                                                                 \
        return PostHandle(__func__, handler, handle, value);                                                           \
    }
CHECKED_HANDLE_CONTROL(SetModifyArsMaxBR, vidSetModifyArsMaxBR)
CHECKED_HANDLE_CONTROL(SetARQCaps, vidSetARQCaps)
CHECKED_HANDLE_CONTROL(SetHARQCap, vidSetHarqCap)
CHECKED_HANDLE_CONTROL(RecvTmmbr, vidRecvTmmbr)
CHECKED_HANDLE_CONTROL(SendFlowCtrlInd, vidSendEncoderFlowCtrlInd)
CHECKED_HANDLE_CONTROL(SendFlowCtrlReq, vidSendEncoderFlowCtrlReq)
CHECKED_HANDLE_CONTROL(SetSarvoAuxMTU, vidSetSarvoAuxMTUValue)
CHECKED_HANDLE_CONTROL(SetVideoEncResizeMode, vidSetVideoResizeMode)
CHECKED_HANDLE_CONTROL(SetTmmbr, vidSetTmmbr)
CHECKED_HANDLE_CONTROL(SetCabacEnableEx, vidSetCabacEncode)
HANDLE_CONTROL(SetLocalLoopInConf, vidSetLocalLoopInConf)
HANDLE_CONTROL(SetRemoteLoop, vidSetRemoteLoop)
HANDLE_CONTROL(FreezeDecoder, vidFreezeDecoder)

int32_t CVideo::SendKeyFrame(void* handle) {
    MEDIA_TRACE();
    if (NullHandle(__func__, handle)) return -1;
    return PostHandle(__func__, vidSendKeyFrame, handle);
}
int32_t CVideo::SetExtendRtpHeadId(void* handle, uint32_t enable, uint32_t id) {
    MEDIA_TRACE();
    if (NullHandle(__func__, handle)) return -1;
    return PostHandle(__func__, vidSetExtendRtpHeadId, handle, enable, id);
}

int32_t CVideo::TakePicture(void* handle, uint32_t device, uint32_t width, uint32_t height, const char* path) {
    MEDIA_TRACE();
    tagMMVTAKEPICTURE record;
    memset(&record, 0, sizeof(record));
    record.hChannel = handle;
    record.uiDevice = device;
    record.uiWidth = width;
    record.uiHeight = height;
    if (path != nullptr) kelto_strncpy_s(record.acPath, sizeof(record.acPath), path, sizeof(record.acPath) - 1);
    return PostRecord(__func__, vidTakePicture, handle, record);
}

// ---- Posted engine-wide controls ----

#define WIDE_CONTROL(op, handler)                                                                                      \
    int32_t CVideo::op(uint32_t value) {                                                                               \
        MEDIA_TRACE();                                                                                                 \
        return PostHandle(__func__, handler, nullptr, value);                                                          \
    }
#define WIDE_CONTROL2(op, handler)                                                                                     \
    int32_t CVideo::op(uint32_t first, uint32_t second) {                                                              \
        MEDIA_TRACE();                                                                                                 \
        return PostHandle(__func__, handler, nullptr, first, second);                                                  \
    }
WIDE_CONTROL2(SetClarityFluencyPolicy, vidSetClarityFluencyPolicy)
WIDE_CONTROL(SetSporadicAntiPkt, vidSetSporadicAntiPkt)
WIDE_CONTROL(SetH264CifEncFmt, vidSetH264CifEncFmt)
WIDE_CONTROL(SetSecCloseTime, vidSetSecCloseTime)
WIDE_CONTROL(SetDelayedPktMode, vidSetDelayedPktMode)
WIDE_CONTROL(SetReDecMode, vidSetReDecMode)
WIDE_CONTROL(SetSendQos, vidSetSendQos)
WIDE_CONTROL(SetSuperDecMode, vidSetSuperDecMode)
WIDE_CONTROL(SetH263PlusAuxEncFmt, vidSetH263PlusAuxEncFmt)
WIDE_CONTROL(SetMultiSliceMode, vidSetMultiSliceMode)
WIDE_CONTROL(SetRtpFlowCtrlMode, vidSetRtpFlowCtrlMode)
WIDE_CONTROL(SetDecArtifactFreezeCtrlMode, vidSetDecArtifactFreezeCtrlMode)
WIDE_CONTROL2(SetAuxRemotePort, vidSetAuxRemotePort)
WIDE_CONTROL(SetH265FrAdaptMode, vidSetH265FrAdaptMode)
WIDE_CONTROL(EnableNetAte, vidEnableNetAte)
WIDE_CONTROL2(UpdateLogParams, vidUpdateLogParams)
WIDE_CONTROL2(UpdateVIMOLogParams, vidUpdateVIMOLogParams)
WIDE_CONTROL2(SetLineBandWidth, vidSetLineBandWidth)

// ---- Channel changes ----

int32_t CVideo::ModifyRender(void* handle, const CMediaVideoRender* render, uint32_t which, uint32_t mask) {
    MEDIA_TRACE();
    if (NullHandle(__func__, handle) || NullHandle(__func__, render, "pVideoRender")) return -1;
    tagMMVRENDER record;
    memset(&record, 0, sizeof(record));
    render->Copy(&record, render);
    record.uiFlag = mask;
    return PostRecord(__func__, vidModifyRender, handle, record, which);
}

int32_t CVideo::ModifyDevice(void* handle, uint32_t screen, uint32_t device, uint32_t orientation,
                             const char* picturePath, uint32_t uniqueId) {
    MEDIA_TRACE();
    if (NullHandle(__func__, handle)) return -1;
    tagMMVDEVICE record;
    memset(&record, 0, sizeof(record));
    if (screen != 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "Screen Mode");
        record.uiFlag = 16;
        record.uiCaptureId = screen;
        record.uniDeviceId = uniqueId;
    } else if (picturePath != nullptr && picturePath[0] != '\0') {
        MEDIA_LOG(MEDIA_LOG_INFO, "Picture Mode");
        record.uiFlag = 4;
        kelto_strncpy_s(record.acFileInName, sizeof(record.acFileInName), picturePath, sizeof(record.acFileInName) - 1);
    } else {
        MEDIA_LOG(MEDIA_LOG_INFO, "Capture Mode");
        record.uiFlag = 1;
        record.uiCaptureId = device;
        record.uiVideoOrient = orientation;
        record.uniDeviceId = uniqueId;
    }
    return PostRecord(__func__, vidModifyDevice, handle, record);
}

int32_t CVideo::ModifyCodec(void* handle, const CMediaVideoCodec* codec, uint32_t which) {
    MEDIA_TRACE();
    if (NullHandle(__func__, handle)) return -1;
    tagMMVOPENPARAMS defaults;
    SetOpenDefaults(&defaults);
    tagMMVCODEC record = defaults.stEncoder;
    if (codec != nullptr) {
        codec->Copy(&record, codec);
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "pDest or pSrc is NULL");
    }
    return PostRecord(__func__, vidModifyCodec, handle, record, which);
}

int32_t CVideo::UpdateCodec(void* handle, const CMediaVideoParams* params, uint32_t direction) {
    MEDIA_TRACE();
    if (NullHandle(__func__, handle) || NullHandle(__func__, params, "pParams")) return -1;
    MEDIA_LOG(MEDIA_LOG_INFO, "iDirection:%u", direction);
    if ((direction & 0xC) == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "invalid iDirection:%u", direction);
        return -1;
    }
    const CMediaVideoCodec& codec = (direction & 0x4) != 0 ? params->stEncoder : params->stDecoder;
    tagMMVCHANPARAMS record;
    memset(&record, 0, sizeof(record));
    record.uiWidth = codec.uiWidth;
    record.uiHeight = codec.uiHeight;
    record.uiFrameRate = codec.usFrameRate;
    record.uiBitRate = codec.uiBitRate;
    if (codec.uiEncryptBandwidth != 0) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "Update Encypt data rate: %u", codec.uiEncryptBandwidth);
        record.uiBitRate = codec.uiEncryptBandwidth;
    }
    record.uiMinBitRate = codec.uiEncMinBitrate;
    record.uiMaxBitRate = codec.uiEncMaxBitrate;
    record.uiMinFrameRate = codec.uiMinFramerate;
    record.uiLevel = codec.usProfileLevel;
    record.auiAuxFormatCap[0] = static_cast<uint32_t>(codec.ullAuxFormatCap);
    record.auiAuxFormatCap[1] = static_cast<uint32_t>(codec.ullAuxFormatCap >> 32);
    record.bVideoRateSubAux = params->bVideoRateSubAux;
    record.bTmmbrEnabled = params->bTmmbrEnabled;
    record.uiLineBandWidth = codec.uiLineBandWidth;
    // The record holds four steps; a larger count is cut rather than read past the codec's table.
    const uint32_t steps = std::min(codec.uiResolutionAdjNum, MMV_RESOLUTION_ADJ_MAX);
    record.uiResolutionNum = steps;
    for (uint32_t i = 0; i < steps; ++i) {
        memcpy(record.astResolution[i].aucFormat, codec.astResolutionAdj[i].aucFormat, 16);
        record.astResolution[i].uiBitRate1 = codec.astResolutionAdj[i].uiBitRate1;
        record.astResolution[i].uiBitRate2 = codec.astResolutionAdj[i].uiBitRate2;
    }
    return PostRecord(__func__, vidUpdateChanParams, handle, record, direction);
}

int32_t CVideo::SetRemoteIpAddr(void* handle, const CMediaTransAddr& addr) {
    MEDIA_TRACE();
    tagMMVTRANS record;
    memset(&record, 0, sizeof(record));
    // The engine reads at most 15 characters of the address.
    kelto_strncpy_s(record.acRemoteAddr, 16, addr.strAddr.c_str(), 15);
    record.usRemotePort = static_cast<uint16_t>(addr.uiPortRange & 0xFFFF);
    record.usRemoteRtcpPort = static_cast<uint16_t>(addr.uiPortRange >> 16);
    return PostRecord(__func__, vidSetRemoteIPAddr, handle, record);
}

// ---- SVC multi-stream ----

namespace {
// The window operations: the handle, then the window, then one engine render posted.
int32_t PostWindow(const char* function, pfnAsynFuncHandle handler, void* handle, const tagMEDIA_S_SVC_WIN_INFO* win,
                   bool keepFrameRate) {
    if (NullHandle(function, handle)) return -1;
    if (win == nullptr) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "pstWinInfo is NULL");
        return -1;
    }
    tagMMVSVCRENDER render = EngineRender(*win);
    if (!keepFrameRate) render.uiFrameRate = 0;
    return PostRecord(function, handler, handle, render);
}
} // namespace

int32_t CVideo::AddSvcRender(void* handle, const tagMEDIA_S_SVC_WIN_INFO* win) {
    return PostWindow(__func__, vidAddSvcRender, handle, win, true);
}
int32_t CVideo::UpdateSvcRender(void* handle, const tagMEDIA_S_SVC_WIN_INFO* win) {
    return PostWindow(__func__, vidUpdateSvcRender, handle, win, true);
}
int32_t CVideo::RemoveSvcRender(void* handle, const tagMEDIA_S_SVC_WIN_INFO* win) {
    return PostWindow(__func__, vidRemoveSvcRender, handle, win, false);
}

int32_t CVideo::SetAllSvcRenders(void* handle, const tagMEDIA_S_SVC_WIN_INFO* wins, uint32_t count) {
    if (NullHandle(__func__, handle)) return -1;
    if (wins == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pstWinInfo is NULL");
        return -1;
    }
    // What one media message cannot carry is refused before anything is built.
    constexpr uint32_t kMaxRenders = 508;
    if (count > kMaxRenders) {
        MEDIA_LOG(MEDIA_LOG_ERR, "svc render count %u above %u", count, kMaxRenders);
        return -1;
    }
    std::vector<tagMMVSVCRENDER> renders(count);
    for (uint32_t i = 0; i < count; ++i) renders[i] = EngineRender(wins[i]);
    return MediaVideoPostRecord(__func__, vidSetAllSvcRender, handle, count, 0, renders.data(),
                                static_cast<uint32_t>(count * sizeof(tagMMVSVCRENDER)), kAlloc);
}

int32_t CVideo::UpdateSvcUpStream(void* handle, const tagMEDIA_S_SVC_RESOLUTION_TABLE* table) {
    MEDIA_TRACE();
    if (handle == nullptr || table == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pHandle or pstSvcResolutionTable is null");
        return -1;
    }
    tagMMV_SVC_RESOLUTION_TABLE engine;
    memset(&engine, 0, sizeof(engine));
    engine.uiMinSsrc = table->uiMinSsrc;
    engine.uiMaxSsrc = table->uiMaxSsrc;
    const uint32_t streams = std::min(table->uiStreamNum, MMV_SVC_TABLE_STREAM_MAX);
    if (streams != table->uiStreamNum) MEDIA_LOG(MEDIA_LOG_WARN, "svc streams %u cut to %u", table->uiStreamNum, streams);
    engine.uiStreamNum = streams;
    for (uint32_t s = 0; s < streams; ++s) {
        const auto& from = table->astStream[s];
        auto& to = engine.astStream[s];
        to.uiWord1 = from.uiWord1;
        to.uiWord2 = from.uiWord2;
        to.usWidth = from.usWidth;
        to.usHeight = from.usHeight;
        to.usBitRate = from.usBitRate;
        to.usFrameRate = from.usFrameRate;
        const uint32_t subs = std::min(from.uiSubNum, MMV_SVC_TABLE_SUB_MAX);
        if (subs != from.uiSubNum) MEDIA_LOG(MEDIA_LOG_WARN, "svc sub-entries %u cut to %u", from.uiSubNum, subs);
        to.uiSubNum = subs;
        memcpy(to.ausSub, from.ausSub, subs * sizeof(to.ausSub[0]));
    }
    return PostRecord(__func__, vidUpdateSvcUpStream, handle, engine);
}

int32_t CVideo::UpdateSvcBitRate(void* handle, const tagMEDIA_S_SVC_TMMBR_TABLE* table, uint32_t value) {
    MEDIA_TRACE();
    if (handle == nullptr || table == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pHandle or pstTmmbrTable is null");
        return -1;
    }
    return PostRecord(__func__, vidUpdateSvcBitRate, handle, EngineTmmbr(__func__, *table), value);
}

int32_t CVideo::SvcDownStreamTmmbrSendReq(void* handle, const tagMEDIA_S_SVC_TMMBR_TABLE* table) {
    MEDIA_TRACE();
    if (handle == nullptr || table == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pHandle or pstTmmbrTable is null");
        return -1;
    }
    return PostRecord(__func__, vidSendSvcDownTmmbr, handle, EngineTmmbr(__func__, *table));
}

int32_t CVideo::SvcSetSsrcRange(void* handle, const tagMEDIA_S_SVC_SSRC_INFO* info) {
    if (info == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pstSsrcInfo is null!");
        return -1;
    }
    tagMMVSVCSSRCRANGE record = {{info->auiWord[1], info->auiWord[2], info->auiWord[0]}};
    return PostRecord(__func__, vidSetSvcSsrcRange, handle, record);
}

// ---- Direct controls ----

int32_t CVideo::SetKavunOrGrellTunnel(uint32_t mode) {
    MEDIA_TRACE();
    int32_t ret = MMV_CALL(MMVInitTunnel, mode);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "set InitTunnel failed, errcode: %u", static_cast<uint32_t>(ret));
    return ret;
}
int32_t CVideo::SetEnableAutoTest(uint32_t on) {
    MEDIA_TRACE();
    return MMV_CALL(MMVEnableAutoTest, on);
}
int32_t CVideo::SetBackgrounded(int32_t background) {
    MEDIA_TRACE();
    MEDIA_LOG(MEDIA_LOG_INFO, "SetBackgrounded %d", background);
    return MMV_CALL(MMVSetBackgrounded, background);
}
int32_t CVideo::SetBrightness(int32_t value) {
    MEDIA_TRACE();
    return MMV_CALL(MMVSetBrightness, value);
}
int32_t CVideo::GetBrightness(int32_t* value) {
    MEDIA_TRACE();
    int32_t ret = MMV_CALL(MMVGetBrightness, value);
    if (ret == 0) return 0;
    MEDIA_LOG(MEDIA_LOG_ERR, "GetBrightness failed, errcode: %u", static_cast<uint32_t>(ret));
    return -1;
}
int32_t CVideo::SetContrast(int32_t value) {
    MEDIA_TRACE();
    return MMV_CALL(MMVSetContrast, value);
}
int32_t CVideo::GetContrast(int32_t* value) {
    MEDIA_TRACE();
    int32_t ret = MMV_CALL(MMVGetContrast, value);
    if (ret == 0) return 0;
    MEDIA_LOG(MEDIA_LOG_ERR, "GetContrast failed, errcode: %u", static_cast<uint32_t>(ret));
    return -1;
}
int32_t CVideo::SetDigitalZoom(const CDigitalZoom& zoom) {
    MEDIA_TRACE();
    tagMMVDIGITALZOOM record = {zoom.uiLeft, zoom.uiTop, zoom.uiWidth, zoom.uiHeight};
    int32_t ret = MMV_CALL(MMVSetDigitalZoom, &record);
    if (ret == 0) return 0;
    MEDIA_LOG(MEDIA_LOG_ERR, "SetDigitalZoom failed, errcode: %u", static_cast<uint32_t>(ret));
    return -1;
}
int32_t CVideo::GetDigitalZoom(CDigitalZoom& zoom) {
    MEDIA_TRACE();
    tagMMVDIGITALZOOM record = {};
    int32_t ret = MMV_CALL(MMVGetDigitalZoom, &record);
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "GetDigitalZoom failed, errcode: %u", static_cast<uint32_t>(ret));
        return -1;
    }
    zoom.uiLeft = record.uiLeft;
    zoom.uiTop = record.uiTop;
    zoom.uiWidth = record.uiWidth;
    zoom.uiHeight = record.uiHeight;
    return 0;
}
int32_t CVideo::SetVideoMute(uint32_t mute) {
    MEDIA_TRACE();
    return MMV_CALL(MMVVideoMute, mute);
}
int32_t CVideo::SetRmtAuxDetectAddr(uint32_t index, const char* address, uint32_t port1, uint32_t port2) {
    MEDIA_TRACE();
    return MMV_CALL(MMVSetRmtAuxDetectAddr, index, address, port1, port2);
}
void CVideo::FlushVideoLog() { MMV_VOID(MMVFlushLog); }
int32_t CVideo::SetCHRCollectDuration(uint32_t duration) {
    MEDIA_TRACE();
    int32_t ret = MMV_CALL(MMVSetCHRCollectDuration, duration);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "SetCHRCollectDuration failed, errcode: %u", static_cast<uint32_t>(ret));
    return ret;
}
int32_t CVideo::GetHdEncoderMaxCount(uint32_t* count) {
    MEDIA_TRACE();
    int32_t ret = MMV_CALL(MMVGetHdEncoderMaxCount, count);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "GetHdEncoderMaxCount failed, errcode: %u", static_cast<uint32_t>(ret));
    return ret;
}
int32_t CVideo::SetEncoderMaxCap(void* handle, const tagMEDIA_S_ENCODER_MAX_CAP* cap) {
    MEDIA_TRACE();
    if (cap == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pstCap");
        return -1;
    }
    int32_t ret = MMV_CALL(MMVSetEncoderMaxCap, handle, cap->auiCap[0], cap->auiCap[1], cap->auiCap[2], cap->auiCap[3]);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "SetEncoderMaxCap failed, errcode: %u", static_cast<uint32_t>(ret));
    return ret;
}
int32_t CVideo::SetReqIdrUpdateDataWin(uint32_t on) {
    MEDIA_TRACE();
    MEDIA_LOG(MEDIA_LOG_INFO, "SetReqIdrUpdateDataWin %u", on);
    return MMV_CALL(MMVSetReqIdrUpdateDataWin, on);
}
int32_t CVideo::SetLinkedInfo(void* handle, const void* info, uint32_t length) {
    MEDIA_TRACE();
    int32_t ret = MMV_CALL(MMVSetLinkedInfo, handle, length, info);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMVSetLinkedInfo Error, mmvRet: %u", static_cast<uint32_t>(ret));
    return ret;
}
int32_t CVideo::SetVideoSendECPkt(uint32_t on) {
    MEDIA_TRACE();
    return MMV_CALL(MMVSetEnableECPkt, on);
}
int32_t CVideo::SetVideoAppState(uint32_t state) {
    MEDIA_TRACE();
    return MMV_CALL(MMVSetAppState, state);
}
int32_t CVideo::SetNeedRemainFrame(void* handle, uint32_t a, uint32_t b) {
    MEDIA_TRACE();
    return MMV_CALL(MMVSetNeedRemainFrame, handle, a, b);
}
int32_t CVideo::SetCabacEnable(uint32_t on) {
    MEDIA_TRACE();
    return MMV_CALL(MMVSetCabacEnable, on);
}
int32_t CVideo::SetIpcHandle(uint32_t handle) {
    MEDIA_TRACE();
    MEDIA_LOG(MEDIA_LOG_INFO, "SetIpcHandle %u success", handle);
    return 0;
}

int32_t CVideo::GetCaptureCaps(CMediaVideoCaptureInfo* pInfo) {
    MEDIA_TRACE();
    if (pInfo == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s PTR is Null.", "pInfo");
        return -1;
    }
    uint32_t count = 0;
    int32_t ret = GetDeviceNum(count);
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "getCaptureCount failed, errcode: %u", static_cast<uint32_t>(ret));
        return -1;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "MMVGetCaptureCount %u", count);
    for (uint32_t index = 0; index < count; ++index) {
        tagMMVCAPTUREINFO described;
        memset(&described, 0, sizeof(described));
        described.uiIndex = index;
        ret = MMV_CALL(MMVGetCaptureCapsCount, &described);
        if (ret != 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "GetCaptureCapsCount failed, errcode: %u", static_cast<uint32_t>(ret));
            continue;
        }
        auto* set = new CMediaVideoCapsSet();
        set->strName.assign(described.acName, strnlen(described.acName, sizeof(described.acName)));
        for (uint32_t c = 0; c < described.uiCapsCount; ++c) {
            _tagMMVCAPS caps = {};
            ret = MMV_CALL(MMVEnumCaptureCaps, index, c, &caps);
            if (ret != 0) {
                MEDIA_LOG(MEDIA_LOG_ERR, "EnumCaptureCaps failed, errcode: %u", static_cast<uint32_t>(ret));
                continue;
            }
            set->pushBack(&caps);
        }
        pInfo->insert(index, set);
    }
    return 0;
}
