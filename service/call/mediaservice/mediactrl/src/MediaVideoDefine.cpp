/*
 * Translates the media service's session records into the plain records that the call-video
 * library takes, and stores the library's capability records in owning lists. Each Copy reads from
 * pSrc and writes to pDest. CMediaVideoParams::Copy is the widest one and reaches the device,
 * codec, transport and render copies, which in turn use the rectangle copy. Fields that a Copy
 * leaves out keep what pDest held, so pDest needs its defaults beforehand. In the second half,
 * Convert fills one entry from a library record, the adding methods allocate entries, and the
 * clearing methods delete them.
 */
#include "MediaVideoDefine.h"

#include <string.h>

#include <algorithm>

#include "MediaServiceGlobal.h"
#include "kelto_os_mem.h"

namespace {

// A text of at most size bytes that need not be zero-terminated.
std::string BoundedText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// A text that does not fit its field leaves the field empty; the rest of the record is still written.
template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
    // Going through c_str() ends the text at its first zero byte, even if the string holds more
    // after it.
    if (kelto_strcpy_s(field, N, text.c_str()) != 0) field[0] = '\0';
}

} // namespace

void CMediaVideoRect::Copy(tagMMVRECT* pDest, const CMediaVideoRect* pSrc) const {
    if (pDest == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pDest is NULL");
        return;
    }
    // A null source means this object's own values. When a source is given, the object the method
    // is called on plays no part in the result.
    if (pSrc == nullptr) pSrc = this;
    pDest->uiX = pSrc->uiX;
    pDest->uiY = pSrc->uiY;
    pDest->uiWidth = pSrc->uiWidth;
    pDest->uiHeight = pSrc->uiHeight;
}

void CMediaVideoRender::Copy(tagMMVRENDER* pDest, const CMediaVideoRender* pSrc) const {
    if (pDest == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pDest is NULL");
        return;
    }
    if (pSrc == nullptr) pSrc = this;
    pDest->uiFlag = pSrc->uiFlag;
    pDest->hRender = pSrc->hRender;
    // The source rectangle is passed explicitly although it is also the object called; passing
    // null here would give the same result.
    pSrc->stRect.Copy(&pDest->stRect, &pSrc->stRect);
    pSrc->stSecondRect.Copy(&pDest->stSecondRect, &pSrc->stSecondRect);
    PutText(pDest->acName, pSrc->acName);
    pDest->uiDisplayType = pSrc->uiDisplayType;
    pDest->uiMirror = pSrc->uiMirror;
    pDest->uiRotate = pSrc->uiRotate;
}

// Unlike the rectangle and render copies, a null source is refused here and pDest stays untouched.
// The rotation values, uiDeviceFlags and pResolutionFunc have no counterpart in this copy and stay
// with the session.
void CMediaVideoDevice::Copy(tagMMVDEVICE* pDest, const CMediaVideoDevice* pSrc) const {
    if (pDest == nullptr || pSrc == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pDest or pSrc is NULL");
        return;
    }
    pDest->uiFlag = pSrc->uiFlag;
    pDest->uiCaptureId = pSrc->uiCaptureId;
    pDest->uiVideoOrient = pSrc->uiVideoOrient;
    pDest->SarvoAuxSendFunc = pSrc->SarvoAuxSendFunc;
    pDest->uiDataParam = pSrc->uiDataParam;
    PutText(pDest->acFileInName, pSrc->strFileInName);
    pDest->uniDeviceId = pSrc->m_uiUniDeviceID;
    pDest->pCaptureFunc = pSrc->pCaptureFunc;
}

// Fills either the SVC part or the decoder list of pDest, never both; the part not chosen keeps
// its earlier content. A null source is refused rather than replaced by this object.
void CMediaVideoCodec::Copy(tagMMVCODEC* pDest, const CMediaVideoCodec* pSrc) const {
    if (pDest == nullptr || pSrc == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pDest or pSrc is NULL");
        return;
    }
    const CMediaVideoCodec& s = *pSrc;
    pDest->uiFlag = s.uiFlag;
    PutText(pDest->acCodecName, s.strCodecName);
    pDest->uiPayloadType = s.uiPayloadType;
    pDest->usCodecOption = s.usCodecOption;
    pDest->uiWidth = s.uiWidth;
    pDest->uiHeight = s.uiHeight;
    pDest->uiCapWidth = s.uiCapWidth;
    pDest->uiCapHeight = s.uiCapHeight;
    pDest->uiCapFrameRate = s.uiCapFrameRate;
    pDest->uiMinWidth = s.uiMinWidth;
    pDest->uiMinHeight = s.uiMinHeight;
    pDest->uiBitRate = s.uiBitRate;
    // The encrypted stream's rate replaces the plain one: with uiBitRate 256 and
    // uiEncryptBandwidth 320, pDest gets 320. The encoder's minimum and maximum rates are still
    // taken from the session as they are.
    if (s.uiEncryptBandwidth != 0) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "Encypt data rate: %u", s.uiEncryptBandwidth);
        pDest->uiBitRate = s.uiEncryptBandwidth;
    }
    pDest->uiEncMinBitrate = s.uiEncMinBitrate;
    pDest->uiEncMaxBitrate = s.uiEncMaxBitrate;
    pDest->usFrameRate = s.usFrameRate;
    pDest->uiMinFramerate = s.uiMinFramerate;
    pDest->uiArqLatency = s.uiArqLatency;
    pDest->usProfile = s.usProfile;
    pDest->uiProfileLevel = s.usProfileLevel;
    pDest->ucPacketMode = s.ucPacketMode;
    pDest->ullAuxFormatCap = s.ullAuxFormatCap;
    // Only source kind 3 sets the flag; the default kind 4 gives 0.
    pDest->bSarvoAux = s.uiCodecUsage == MEDIA_VIDEO_USAGE_SARVO_AUX ? 1 : 0;
    pDest->bIsVirtual = s.bIsVirtual;
    pDest->uiLineBandWidth = s.uiLineBandWidth;
    pDest->uiPeerParam2 = s.uiPeerParam2;
    pDest->bPeerIsMCU = s.bPeerIsMCU;
    pDest->bPeerIsQXBox = s.bPeerIsQXBox;
    pDest->uiComplexityCtrl = s.uiComplexityCtrl;
    pDest->uiFirResponeInterval = s.uiFirResponeInterval;
    pDest->uiExtParam1 = s.uiExtParam1;
    pDest->uiExtParam2 = s.uiExtParam2;
    pDest->uiArq = s.uiArq;
    pDest->uiFecParam2 = s.uiFecParam2;
    pDest->uiFecParam1 = s.uiFecParam1;
    pDest->uiSendFecType = s.uiSendFecType;
    // One 16-bit value carries two rates. For example, 0x2040 gives 0x40 (64) for key frames and
    // 0x20 (32) for other frames, and the default 0x4040 gives 64 for both.
    pDest->ucFecIRedRate = static_cast<uint8_t>(s.usFecRedRate & 0xFF);
    pDest->ucFecXRedRate = static_cast<uint8_t>(s.usFecRedRate >> 8);
    pDest->fLossRate = s.fLossRate;
    pDest->usKeyInterval = s.usKeyInterval;
    pDest->uiClarityFluencyPolicy = s.uiClarityFluencyPolicy;
    pDest->usHdCodec = s.usHdCodec;
    pDest->bSvc = s.bSvc;
    if (s.bSvc != 0) {
        pDest->uiSvcParam = s.uiSvcParam;
        // The count is cut to the array's capacity before it is stored and used, so the copy stays
        // within astSvcStream and pDest never announces more streams than it received. A count of
        // 0 copies nothing.
        uint32_t n = std::min(s.uiSvcStreamNum, MMV_SVC_STREAM_MAX);
        pDest->uiSvcStreamNum = n;
        memcpy(pDest->astSvcStream, s.astSvcStream, n * sizeof(s.astSvcStream[0]));
    } else {
        // The count is 16 bits wide, so min needs its type named to compare it with the limit; the
        // result then fits 16 bits again because it cannot exceed usDecPtNum.
        uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(s.usDecPtNum, MMV_DEC_LIST_MAX));
        pDest->usDecPtNum = n;
        // Six parallel arrays describe the decoders, and index i must mean the same entry in each.
        // Entries from n onwards are not written.
        for (uint16_t i = 0; i < n; ++i) {
            pDest->ausDecPt[i] = s.ausDecPt[i];
            pDest->ausDecProtocol[i] = s.ausDecProtocol[i];
            pDest->ausDecProfile[i] = s.ausDecProfile[i];
            pDest->auiDecWidth[i] = s.auiDecWidth[i];
            pDest->auiDecHeight[i] = s.auiDecHeight[i];
            pDest->auiDecFrameRate[i] = s.auiDecFrameRate[i];
        }
    }
    // Resolution steps are copied with or without SVC. They go field by field because the
    // session's step ends in 8 bytes of its own, aucOwn, which must not reach the library.
    uint32_t steps = std::min(s.uiResolutionAdjNum, MMV_RESOLUTION_ADJ_MAX);
    pDest->uiResolutionAdjNum = steps;
    for (uint32_t i = 0; i < steps; ++i) {
        memcpy(pDest->astResolutionAdj[i].aucFormat, s.astResolutionAdj[i].aucFormat, 16);
        pDest->astResolutionAdj[i].uiBitRate1 = s.astResolutionAdj[i].uiBitRate1;
        pDest->astResolutionAdj[i].uiBitRate2 = s.astResolutionAdj[i].uiBitRate2;
    }
    pDest->uiCodecExt1 = s.uiCodecExt1;
    pDest->bEnableCrop = s.bEnableCrop;
}

void CMediaVideoTrans::Copy(tagMMVTRANS* pDest, const CMediaVideoTrans* pSrc) const {
    if (pDest == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pDest is NULL");
        return;
    }
    if (pSrc == nullptr) pSrc = this;
    const CMediaVideoTrans& s = *pSrc;
    // The remote address alone decides the IP type, and every type other than IPv6 is passed on as
    // IPv4. The local address type is not consulted.
    pDest->uiIpType = s.stRemote.uiAddrType == MEDIA_ADDR_IPV6 ? MEDIA_ADDR_IPV6 : MEDIA_ADDR_IPV4;
    PutText(pDest->acLocalAddr, s.stLocal.strAddr);
    PutText(pDest->acRemoteAddr, s.stRemote.strAddr);
    pDest->usLocalPort = s.stLocal.usRtpPort;
    pDest->usRemotePort = s.stRemote.usRtpPort;
    pDest->usRemoteRtcpPort = s.stRemote.usRtcpPort;
    pDest->iQos = s.sQos;
    pDest->uiLocalScope = s.stLocal.uiIpv6Word;
    pDest->uiRemoteScope = s.stRemote.uiIpv6Word;
    pDest->uiOption = s.uiOption;
    // Reduces the value to 0 or 1: a session value of 2, for instance, arrives as 0.
    pDest->uiKeyFrameType = s.uiKeyFrameType == 1 ? 1 : 0;
    pDest->uiForceIdrInfo = s.uiForceIdrInfo;
    pDest->uiTransExtParam = s.uiTransExtParam;
    pDest->uiMtu = s.uiMtu;
    pDest->bEnableRtcpIFrame = s.bEnableRtcpIFrame;
    pDest->bPliIdr = s.bPliIdr;
    pDest->bSupportNack = s.bSupportNack;
    pDest->bRmtLyncGate = s.bRmtLyncGate;
    pDest->bInsertSkipFrame = s.bInsertSkipFrame;
    pDest->bEnableEmptyFrame = s.bEnableEmptyFrame;
}

// The device, the transport and the call-wide fields are written whatever ulSwitch holds; the
// switch governs only the codecs and renders. A null source means this object.
void CMediaVideoParams::Copy(tagMMVOPENPARAMS* pDest, const CMediaVideoParams* pSrc, uint32_t ulSwitch) const {
    if (pDest == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pDest is NULL");
        return;
    }
    if (pSrc == nullptr) pSrc = this;
    const CMediaVideoParams& s = *pSrc;
    pDest->pPreOpenSocket = s.pPreOpenSocket;
    pDest->pfnEventCallback = s.pfnEventCallback;
    pDest->pUserData = s.pUserData;
    uint32_t usage = 4; // neither codec copied
    // Selecting the decoder also brings the remote render and the SVC render table, so 0x10 is
    // needed only to pass the remote render without the decoder.
    if ((ulSwitch & 0x8) != 0) {
        s.stDecoder.Copy(&pDest->stDecoder, &s.stDecoder);
        s.stRemoteRender.Copy(&pDest->stRemoteRender, &s.stRemoteRender);
        // The whole table is written, unused zero entries included. Members are assigned by name
        // because the session keeps the render before the SSRC, an order the library's record need
        // not share.
        for (uint32_t i = 0; i < MMV_SVC_STREAM_MAX; ++i) {
            pDest->astSvcRender[i].uiSsrc = s.astSvcRender[i].uiSsrc;
            pDest->astSvcRender[i].uiRender = s.astSvcRender[i].uiRender;
            MEDIA_LOG(MEDIA_LOG_DEBUG, "ssrc[%u],render[%u],uiIndex[%u]", s.astSvcRender[i].uiSsrc,
                      s.astSvcRender[i].uiRender, i);
        }
        usage = s.stDecoder.uiCodecUsage;
    }
    if ((ulSwitch & 0x10) != 0) s.stRemoteRender.Copy(&pDest->stRemoteRender, &s.stRemoteRender);
    if ((ulSwitch & 0x4) != 0) {
        s.stEncoder.Copy(&pDest->stEncoder, &s.stEncoder);
        // This runs after the decoder branch, so the encoder's source kind wins when both are
        // selected, as with ulSwitch 0xC.
        usage = s.stEncoder.uiCodecUsage;
    }
    if ((ulSwitch & 0x2) != 0) s.stLocalRender.Copy(&pDest->stLocalRender, &s.stLocalRender);
    s.stDevice.Copy(&pDest->stDevice, &s.stDevice);
    s.stTrans.Copy(&pDest->stTrans, &s.stTrans);
    pDest->uiCallId = s.uiCallId;
    memcpy(pDest->auiChanParam, s.auiChanParam, sizeof(pDest->auiChanParam));
    pDest->uiHarqId = s.uiHarqId;
    pDest->uiSvcExtParam = s.uiSvcExtParam;
    pDest->uiKeepAliveInterval = s.uiKeepAliveInterval;
    // Main video is 1 whatever the codec says. For the second video, source kind 3 gives 4 and
    // anything else gives 2; with ulSwitch 0x2 no codec is copied, usage stays 4 and the result is
    // 2.
    if (s.bAux == 0) {
        pDest->enMediaType = 1;
    } else {
        pDest->enMediaType = usage == MEDIA_VIDEO_USAGE_SARVO_AUX ? 4 : 2;
    }
    kelto_memcpy_s(pDest->stSvcSendParams, sizeof(pDest->stSvcSendParams), s.stSvcSendParams,
                   sizeof(s.stSvcSendParams));
}

void CMediaVideoRecordParams::Copy(tagMMVRECORDPARAMS* pDest, const CMediaVideoRecordParams* pSrc) const {
    if (pDest == nullptr || pSrc == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pDest or pSrc is NULL");
        return;
    }
    PutText(pDest->acFileName, pSrc->strFileName);
    PutText(pDest->acFormat, pSrc->strFormat);
    pDest->uiRecordParam1 = pSrc->uiRecordParam1;
    pDest->uiRecordParam2 = pSrc->uiRecordParam2;
    pDest->uiRecordParam3 = pSrc->uiRecordParam3;
    // These rectangles start as all zeros in the session record, not at the 640 by 480 of a plain
    // CMediaVideoRect, so unset ones reach the library as zeros.
    pSrc->stRect1.Copy(&pDest->stRect1, &pSrc->stRect1);
    pSrc->stRect2.Copy(&pDest->stRect2, &pSrc->stRect2);
}

void CMediaVideoSnapParams::Copy(tagMMVSNAPPARAMS* pDest, const CMediaVideoSnapParams* pSrc) const {
    if (pDest == nullptr || pSrc == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pDest or pSrc is NULL");
        return;
    }
    // Only the pointer is handed over, so no field length limits the path, unlike the file name of
    // a recording.
    pDest->pcFilePath = pSrc->strFilePath.c_str();
    pDest->uiSnapParam = pSrc->uiSnapParam;
    pSrc->stRect.Copy(&pDest->stRect, &pSrc->stRect);
}

// ---- Capability lists ----

CMediaVideoCaptureCaps& CMediaVideoCaptureCaps::Convert(const tagMMVCAPTURECAPS* pstCaps) {
    // A null record leaves the entry unchanged and still returns it, so callers can chain without
    // a check.
    if (pstCaps == nullptr) return *this;
    // The name may fill the whole array without a closing zero, so the read is bounded by the
    // array size.
    strName = BoundedText(pstCaps->acName, sizeof(pstCaps->acName));
    uiDeviceID = pstCaps->uiDeviceID;
    uiOrientation = pstCaps->uiOrientation;
    return *this;
}

// The list owns the new entry; the returned pointer is for filling in more and must not be deleted
// by the caller. A null record still adds an entry, with default values.
CMediaVideoCaptureCaps* CMediaVideoDeviceCapsList::AddDeviceCaps(const tagMMVCAPTURECAPS* pstCaps) {
    auto* caps = new CMediaVideoCaptureCaps();
    caps->Convert(pstCaps);
    items.push_back(caps);
    return caps;
}

// Pointers returned by AddDeviceCaps dangle after this. Emptying the vector matters as well,
// because the destructor calls Clear again and would otherwise delete the entries twice.
void CMediaVideoDeviceCapsList::Clear() {
    for (CMediaVideoCaptureCaps* caps : items) delete caps;
    items.clear();
}

CMediaVideoCodecCaps& CMediaVideoCodecCaps::Convert(const tagMMVCODECCAPS* pstCaps) {
    if (pstCaps == nullptr) return *this;
    strName = BoundedText(pstCaps->acName, sizeof(pstCaps->acName));
    uiPt = pstCaps->uiPt;
    usHdEncoder = pstCaps->usHdEncoder;
    usHdDecoder = pstCaps->usHdDecoder;
    return *this;
}

// Works as AddDeviceCaps does: the entry belongs to the list until Clear, and usCount does not
// follow the number of items.
CMediaVideoCodecCaps* CMediaVideoCodecCapsList::AddCodecCaps(const tagMMVCODECCAPS* pstCaps) {
    auto* caps = new CMediaVideoCodecCaps();
    caps->Convert(pstCaps);
    items.push_back(caps);
    return caps;
}

void CMediaVideoCodecCapsList::Clear() {
    for (CMediaVideoCodecCaps* caps : items) delete caps;
    items.clear();
}

// Width and height land in the members inherited from CImageResolution; only the frame rate is
// this class's own.
CMediaVideoCaps& CMediaVideoCaps::Convert(const _tagMMVCAPS* pstCaps) {
    if (pstCaps == nullptr) return *this;
    uiWidth = pstCaps->uiWidth;
    uiHeight = pstCaps->uiHeight;
    uiMaxFps = pstCaps->uiMaxFps;
    return *this;
}

// A null record appends a format of zeros rather than being skipped.
void CMediaVideoCapsSet::pushBack(const _tagMMVCAPS* pstCaps) {
    auto* caps = new CMediaVideoCaps();
    caps->Convert(pstCaps);
    items.push_back(caps);
}

void CMediaVideoCapsSet::clear() {
    for (CMediaVideoCaps* caps : items) delete caps;
    items.clear();
}

// A null set is refused and leaves the set already under the index in place. Since the map deletes
// what it holds, a set must be allocated with new and stored under one index only.
void CMediaVideoCaptureInfo::insert(uint32_t uiIndex, CMediaVideoCapsSet* pVideoCapsSet) {
    if (pVideoCapsSet == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pVideoCapsSet is NULL");
        return;
    }
    // emplace does not overwrite, so a taken index yields the existing entry. Inserting A and then
    // B under index 0 deletes A and keeps B; inserting B again changes nothing, because the
    // pointer comparison prevents deleting the set that is being kept.
    auto [it, added] = mapCapsSet.emplace(uiIndex, pVideoCapsSet);
    if (!added && it->second != pVideoCapsSet) {
        delete it->second;
        it->second = pVideoCapsSet;
    }
}

// Deleting a set also frees its formats through its destructor, so pointers to either are invalid
// afterwards.
void CMediaVideoCaptureInfo::clear() {
    for (auto& entry : mapCapsSet) delete entry.second;
    mapCapsSet.clear();
}
