// The open parameters copied into the channel record, so that every later step and thread works from the record
// alone: renders, encoder and decoder codecs, transport and events, and the bandwidth estimation settings.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "mmv_internal.h"

namespace {

constexpr uint32_t kOptionArs = 32, kOptionArsFec = 256, kOptionArsFrameSize = 512, kOptionArsFrameRate = 1024,
                   kOptionDataShaping = 262144;

// Copies a text field bounded by both sizes, always terminated.
void CopyText(char* out, size_t outSize, const char* in, size_t inSize) {
    const size_t n = std::min(strnlen(in, inSize), outSize - 1);
    memcpy(out, in, n);
    out[n] = '\0';
}

int32_t CodecNumber(const char* name, size_t size) {
    char text[33];
    CopyText(text, sizeof text, name, size);
    if (strcmp(text, "H264") == 0) return 0;
    if (strcmp(text, "H263") == 0) return 1;
    if (strcmp(text, "H265") == 0) return 2;
    return 255;
}

uint32_t DisplayMode(uint32_t type) { return type <= 3 ? type : 1; }

}  // namespace

void MmvTakeArsTable(tagMMV* mmv, uint32_t count, const tagMMVRESOLUTIONADJ* entries) {
    if (count > MMV_RESOLUTION_ADJ_MAX) {
        MMV_LOG_ERR("err>uiResolutionAdjNum(%u) above %u, cut", count, MMV_RESOLUTION_ADJ_MAX);
        count = MMV_RESOLUTION_ADJ_MAX;
    }
    mmv->uiResolutionAdjNum = count;
    memset(mmv->astResolutionAdj, 0, sizeof mmv->astResolutionAdj);
    for (uint32_t i = 0; i < count; ++i) {
        // Six words: width, height, maximum and minimum frame rate, maximum and minimum bit rate.
        uint32_t words[4];
        memcpy(words, entries[i].aucFormat, sizeof words);
        mmv->astResolutionAdj[i] = {words[0], words[1], words[2], words[3], entries[i].uiBitRate1,
                                    entries[i].uiBitRate2};
    }
}

namespace {

// One render's settings: window, display mode, mirror, rotation, first rectangle and start picture.
void TakeRender(const tagMMVRENDER& r, const char* side, void** window, uint32_t* display, uint32_t* mirror,
                uint32_t* rotate, tagMMVRECT* rect, char* startImage, size_t startImageSize) {
    *window = r.hRender;
    *display = DisplayMode(r.uiDisplayType);
    MMV_LOG_INFO("[%s]DisplayType:%u [0:NONE, 1:PAD, 2:CROP, 3:ORIG]", side, *display);
    *mirror = r.uiMirror;
    *rotate = r.uiRotate;
    *rect = r.stRect;
    CopyText(startImage, startImageSize, r.acName, sizeof r.acName);
}

}  // namespace

void SetLocalRenderParams(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams) {
    tagMMV* m = pstMmv;
    TakeRender(pstParams->stLocalRender, "local", &m->hLclWindow, &m->uiLclDisplayMode, &m->uiLclMirror,
               &m->uiLclRotate, &m->stLclRect, m->acLclStartImage, sizeof m->acLclStartImage);
}

void SetRmtRenderParams(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams) {
    tagMMV* m = pstMmv;
    TakeRender(pstParams->stRemoteRender, "remote", &m->hRmtWindow, &m->uiRmtDisplayMode, &m->uiRmtMirror,
               &m->uiRmtRotate, &m->stRmtRect, m->acRmtStartImage, sizeof m->acRmtStartImage);
}

void SetBasicEncoderParam(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams) {
    tagMMV* mmv = pstMmv;
    const tagMMVCODEC& c = pstParams->stEncoder;
    MMV_LOG_INFO("Set encoder!");
    mmv->iEncCodNo = CodecNumber(c.acCodecName, sizeof c.acCodecName);
    if (mmv->iEncCodNo == 255) MMV_LOG_ERR(" err>encoder uiPayloadType is unknown");
    if (c.bSvc != 0) {
        mmv->uiSvcMode = c.uiSvcParam;
    } else {
        mmv->uiEncWidth = c.uiWidth;
        mmv->uiEncHeight = c.uiHeight;
        mmv->uiEncMinWidth = c.uiMinWidth;
        mmv->uiEncMinHeight = c.uiMinHeight;
        mmv->uiEncFrameRate = c.usFrameRate;
        mmv->uiMinFramerate = c.uiMinFramerate;
    }
    mmv->uiCamWidth = c.uiCapWidth;
    mmv->uiCamHeight = c.uiCapHeight;
    mmv->uiCamFrameRate = c.uiCapFrameRate;
    mmv->uiEncBitRate = c.uiBitRate;
    mmv->bClarity = c.uiClarityFluencyPolicy;
    mmv->ullAuxFormatCap = c.ullAuxFormatCap;
    mmv->uiProfileLevel = c.uiProfileLevel;
    mmv->bEncIsVirtual = c.bIsVirtual;
    mmv->uiSarvoAuxEncMode = c.uiCodecExt1;
    mmv->bPeerIsMCU = c.bPeerIsMCU;
    mmv->bPeerIsQxX0 = c.bPeerIsQXBox;
    mmv->bComplexityCtrl = c.uiComplexityCtrl;
    mmv->uiFirResponseInterval = c.uiFirResponeInterval;
    mmv->bEnableCrop = c.bEnableCrop;
    mmv->uiEncMinBitrate = c.uiEncMinBitrate;
    mmv->uiEncMaxBitrate = c.uiEncMaxBitrate;
    mmv->uiLineBandwidth = c.uiLineBandWidth;
    if (mmv->iEncCodNo == 1 && GetH263StantardSize(&mmv->uiEncWidth, &mmv->uiEncHeight) == 0) {
        mmv->uiEncWidth = 176;
        mmv->uiEncHeight = 144;
    }
    mmv->uiEncPayloadType = c.uiPayloadType;
    MmvTakeArsTable(mmv, c.uiResolutionAdjNum, c.astResolutionAdj);
    mmv->uiProfile = c.usProfile;
    mmv->ucPacketMode = c.ucPacketMode;
    mmv->uiSendFecType = c.uiSendFecType;
    mmv->bHDEncoder = c.usHdCodec != 0 ? 1 : 0;
    MMV_LOG_INFO("ucKeyInterval:%u, uiEncFrameRate:%u", static_cast<unsigned>(c.usKeyInterval), mmv->uiEncFrameRate.load());
    mmv->uiKeyFrameInterval = c.usKeyInterval != 0 ? c.usKeyInterval : 0xFFFFFFFFu;
    // The FEC payload types held now: those of an earlier open or of the FEC setting, 0 on a fresh channel.
    if (mmv->uiSendFecType == 1 &&
        (c.uiPayloadType == mmv->uiFecPt1 || c.uiPayloadType == mmv->uiFecPt2 || mmv->uiFecPt1 == mmv->uiFecPt2))
        mmv->uiSendFecType = 0;
    MMV_LOG_INFO(
        "uiEncMaxBitrate:%u, uiEncMinBitrate:%u, uiMinFramerate:%u, uiProfile:%u, ucPacketMode:%u, uiSendFecType:%u, "
        "bHDEncoder:%u, uiKeyFrameInterval:%u, bPeerIsMCU:%u, bPeerIsQxX0:%u",
        mmv->uiEncMaxBitrate, mmv->uiEncMinBitrate, mmv->uiMinFramerate, mmv->uiProfile,
        static_cast<unsigned>(mmv->ucPacketMode), mmv->uiSendFecType, mmv->bHDEncoder, mmv->uiKeyFrameInterval,
        mmv->bPeerIsMCU, mmv->bPeerIsQxX0);
    mmv->uiArq = c.uiArq;
    mmv->uiFecPt1 = c.uiFecParam2;  // payload type A stands first in the record
    mmv->uiFecPt2 = c.uiFecParam1;
    MMV_LOG_INFO("uiFecPt2:%u, uiFecPt1:%u", mmv->uiFecPt2, mmv->uiFecPt1);
    mmv->ucFecIRedRate = c.ucFecIRedRate;
    mmv->ucFecXRedRate = c.ucFecXRedRate;
    mmv->fLossRate = c.fLossRate;
    mmv->uiArqPktStoreTime = 1000;
}

void SetBasicDecoderParam(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams) {
    tagMMV* mmv = pstMmv;
    const tagMMVCODEC& c = pstParams->stDecoder;
    MMV_LOG_INFO("Set decoder!");
    mmv->iDecCodNo = CodecNumber(c.acCodecName, sizeof c.acCodecName);
    if (mmv->iDecCodNo == 255) MMV_LOG_ERR(" err>decoder uiPayloadType is unknown");
    if (c.bSvc != 0) {
        mmv->bSvc = c.bSvc;
        mmv->uiSvcMode = c.uiSvcParam;
        mmv->uiSvcDownStreamNum = c.uiSvcStreamNum;
    } else {
        mmv->uiDecWidth = c.uiWidth;
        mmv->uiDecHeight = c.uiHeight;
    }
    mmv->uiDecPayloadType = c.uiPayloadType;
    mmv->bDecIsVirtual = c.bIsVirtual;
    mmv->uiLineBandwidth = c.uiLineBandWidth;
    mmv->uiTmmbrBitRate = std::max(c.uiBitRate, c.uiLineBandWidth);
    mmv->uiTmmbrMaxBitRate = std::max(c.uiEncMaxBitrate, c.uiLineBandWidth);
    mmv->uiTmmbrMinBitRate = c.uiEncMinBitrate;
    MmvTakeArsTable(mmv, c.uiResolutionAdjNum, c.astResolutionAdj);
    uint32_t count = c.usDecPtNum;
    if (count > MMV_DEC_LIST_MAX) {
        MMV_LOG_ERR("err>usDecPtNum(%u) above %u, cut", count, MMV_DEC_LIST_MAX);
        count = MMV_DEC_LIST_MAX;
    }
    memcpy(mmv->ausDecPtList, c.ausDecPt, sizeof mmv->ausDecPtList);
    memcpy(mmv->ausDecPtCodec, c.ausDecProtocol, sizeof mmv->ausDecPtCodec);
    mmv->usDecPtNum = static_cast<uint16_t>(count);
    mmv->uiDecProfile = c.usProfile;
    mmv->bDecodeSuccessReported.store(0);
    mmv->uiDecFecType = c.uiSendFecType;
    mmv->bHDDecoder = c.usHdCodec != 0 ? 1 : 0;
    mmv->uiDecFecPt1 = c.uiFecParam1;  // payload type B
    mmv->uiDecFecPt2 = c.uiFecParam2;  // payload type A
    mmv->uiArqLatency = mmv->enCaptureType == MMV_CAPTURE_DATA ? 2000 : 500;
    mmv->uiDecBitRate = c.uiBitRate;
}

void SetOtherParam(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams, uint32_t uiSwitch) {
    tagMMV* mmv = pstMmv;
    const tagMMVTRANS& t = pstParams->stTrans;
    mmv->bIPv6 = t.uiIpType == 23 ? 1 : 0;
    CopyText(mmv->acLocalAddr, sizeof mmv->acLocalAddr, t.acLocalAddr, sizeof t.acLocalAddr);
    CopyText(mmv->acRemoteAddr, sizeof mmv->acRemoteAddr, t.acRemoteAddr, sizeof t.acRemoteAddr);
    mmv->usLocalPort = t.usLocalPort;
    mmv->usRemotePort = t.usRemotePort;
    mmv->uiRtpSendCount.store(0);
    mmv->uiRtcpSendCount.store(0);
    mmv->uiRtpSendErrCount.store(0);
    mmv->uiOption = t.uiOption;
    mmv->uiMtu = t.uiMtu;
    mmv->uiKeyFrameType = t.uiKeyFrameType;
    mmv->bPliIdr = t.bPliIdr;
    mmv->bSupportNack = t.bSupportNack;
    mmv->bRmtLyncGate = t.bRmtLyncGate;
    mmv->bInsertSkipFrame = t.bInsertSkipFrame;
    mmv->bEnableEmptyFrame = t.bEnableEmptyFrame;
    mmv->uiForceIdrInfo = t.uiForceIdrInfo;
    MMV_LOG_INFO("enForceIdrInfo:%d[0:auto, 1:open, 2:close]", static_cast<int>(mmv->uiForceIdrInfo));
    mmv->bKeyFrameAllowed.store(1);
    mmv->bEnableArs = (t.uiOption & kOptionArs) != 0 ? 1 : 0;
    mmv->bArsCtrlFec = (t.uiOption & kOptionArsFec) != 0 ? 1 : 0;
    mmv->bArsCtrlFrameSize = (t.uiOption & kOptionArsFrameSize) != 0 ? 1 : 0;
    mmv->bArsCtrlFrameRate = (t.uiOption & kOptionArsFrameRate) != 0 ? 1 : 0;
    mmv->bVideoRateSubAux = 0;
    mmv->uiRotation = pstParams->stDevice.uiVideoOrient;
    mmv->uiQos = static_cast<uint32_t>(t.iQos);
    mmv->pfnEventCallback.store(reinterpret_cast<PFN_MMV_EVENT_CALLBACK>(pstParams->pfnEventCallback));
    mmv->pEventUser.store(pstParams->pUserData);
    mmv->uiCallId = pstParams->uiCallId;
    mmv->uiGrellMode1 = pstParams->auiChanParam[0];
    mmv->uiGrellMode2 = pstParams->auiChanParam[1];
    mmv->bEnableTmmbr = pstParams->auiChanParam[2];
    mmv->uiRtpHdrExtId = pstParams->uiHarqId;
    mmv->uiDecChannelModeFlag = pstParams->uiSvcExtParam;
    mmv->uiKeepAliveInterval = pstParams->uiKeepAliveInterval;
    // A projection channel reopening its remote side with a virtual decoder keeps its media type.
    if (mmv->enMediaType == MMV_SARVO_AUX && (uiSwitch & 8) != 0 && mmv->bDecIsVirtual == 1)
        MMV_LOG_INFO("MMV_SARVO_AUX is exist dec virtual do not need to upd the mediatype!");
    else
        mmv->enMediaType = pstParams->enMediaType;
    const uint32_t shaping = (t.uiOption & kOptionDataShaping) != 0 ? 1 : 0;
    MMV_LOG_INFO("iEncCodNo(%d) bArsDataShaping(%d)", static_cast<int>(mmv->iEncCodNo), static_cast<int>(shaping));
    mmv->bArsDataShaping = mmv->uiRtpHdrExtId >= 1 && mmv->uiRtpHdrExtId <= 14 && mmv->iEncCodNo == 0 ? shaping : 0;
    MMV_LOG_INFO(
        "bEnableArs:%u, bArsCtrlFec:%u, bArsCtrlFrameSize:%u, bArsCtrlFrameRate:%u, uiRtpHdrExtId:%u "
        "bArsDataShaping%d",
        mmv->bEnableArs, mmv->bArsCtrlFec, mmv->bArsCtrlFrameSize, mmv->bArsCtrlFrameRate, mmv->uiRtpHdrExtId,
        static_cast<int>(mmv->bArsDataShaping));
}

void SetBweParam(tagMMV* pstMmv) {
    const tagMMV* mmv = pstMmv;
    if (mmv->uiLineBandwidth == 0) {
        MMV_LOG_INFO("linebandwidth(%u)", mmv->uiLineBandwidth);
        return;
    }
    if (mmv->enCaptureType != MMV_CAPTURE_CAMERA && mmv->enCaptureType != MMV_CAPTURE_PICTURE) {
        MMV_LOG_INFO("pstMmv->enCaptureType (%d)", static_cast<int>(mmv->enCaptureType));
        return;
    }
    const uint32_t rate = mmv->uiLineBandwidth > 128 ? mmv->uiLineBandwidth - 64 : 64;
    const uint32_t tunnel = mmv->uiGrellMode1 == 1 || mmv->uiGrellMode2 == 1 ? 1 : 0;
    MMV_LOG_INFO("bweBitRate(%u), bweMaxBiteRate(%u), bweMinBitRate(%u), grellMode(%d)", rate, rate, 64u,
                 static_cast<int>(tunnel));
    const VIMO_V_BWE_PARAM bwe{tunnel, rate, 64, rate, 0};
    if (VIMO_V_Engine_SetBWEParam(&bwe) != 0) MMV_LOG_ERR("VIMO_V_Engine_SetBWEParam Error");
}
