// Multi-stream send streams (up-streams): up to four encoders of the channel's capture at different sizes, each
// with an RTCP-only decoder that takes the far end's feedback for it, added, changed and removed to match the
// resolution table of the media service. Runs on the media thread under the channel's svcLock.
#include <string.h>

#include "cv_srtp.h"
#include "mmv_svc.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

bool Zeph(const tagMMV* mmv) { return mmv->uiSvcMode == kSvcModeZeph; }

// The entry's picture: its first 16-bit word is the height, the second the width.
uint32_t EntryHeight(const tagMMV_SVC_RESOLUTION_STREAM& e) { return e.usWidth; }
uint32_t EntryWidth(const tagMMV_SVC_RESOLUTION_STREAM& e) { return e.usHeight; }
uint32_t EntryLevels(const tagMMV_SVC_RESOLUTION_STREAM& e) { return e.uiSubNum < kSvcMaxLevels ? e.uiSubNum : kSvcMaxLevels; }
// Levels handed to the engine: the configuration count, at most 7.
uint32_t EngineLevels(const tagMMV_SVC_RESOLUTION_STREAM& e) {
    const uint32_t n = EntryLevels(e);
    return n >= 8 ? 7 : n;
}

bool HarqIdUsable(const tagMMV* mmv) {
    return mmv->uiRtpHdrExtId >= 1 && mmv->uiRtpHdrExtId <= 14 && mmv->iEncCodNo == 0;
}

// Configuration counts above the table's 16 levels are clamped in the caller's table (logged).
void ClampLevels(tagMMV_SVC_RESOLUTION_TABLE* table) {
    for (uint32_t i = 0; i < table->uiStreamNum; ++i) {
        tagMMV_SVC_RESOLUTION_STREAM& e = table->astStream[i];
        if (e.uiSubNum <= kSvcMaxLevels) continue;
        MMV_LOG_ERR("Resolution Table[%u] cfg count(%u) above %u, cut", i, e.uiSubNum, kSvcMaxLevels);
        e.uiSubNum = kSvcMaxLevels;
    }
}

void DumpTable(const tagMMV_SVC_RESOLUTION_TABLE* table, int32_t* maxResType) {
    MMV_TRACE_INFO("RES TABLE(%d)BEGIN==============================", static_cast<int>(table->uiStreamNum));
    *maxResType = 0;
    for (uint32_t i = 0; i < table->uiStreamNum; ++i) {
        const tagMMV_SVC_RESOLUTION_STREAM& e = table->astStream[i];
        const int32_t type = static_cast<int32_t>(e.uiWord1);
        if (type > *maxResType) *maxResType = type;
        MMV_TRACE_INFO("%d (%d) %d*%d %dkbps %dfps", static_cast<int>(i), static_cast<int>(e.uiWord2),
                       static_cast<int>(EntryWidth(e)), static_cast<int>(EntryHeight(e)),
                       static_cast<int>(e.usBitRate), static_cast<int>(e.usFrameRate));
        MMV_TRACE_INFO("CFG TABLE(%d)", static_cast<int>(e.uiSubNum));
        for (uint32_t l = 0; l < EntryLevels(e); ++l) {
            const uint16_t* v = e.ausSub[l];
            MMV_TRACE_INFO("(%d) %d*%d %d~%dfps %d~%dkbps", static_cast<int>(l), v[1], v[0], v[2], v[3], v[5], v[4]);
        }
    }
    MMV_TRACE_INFO("RES TABLE(%d)END================================", static_cast<int>(table->uiStreamNum));
    MMV_TRACE_INFO("MaxResType(%d)", static_cast<int>(*maxResType));
}

// Encoder kind and P-layer count of a new stream.
void ChooseEncoder(MmvSvcUpStream& up, const tagMMV_SVC_RESOLUTION_STREAM& e, int32_t maxResType) {
    const bool tiny = up.uiWidth == 160 && up.uiHeight == 90;
    const bool hardPossible = g_uiMaxScalePNum >= 2;
    if (g_bSupportH264HdEncoder != 1 || tiny) {
        up.bHardware = 0;
        up.uiPacketNum = 3;
    } else if (g_uiH264HdEncoderMaxCount >= 2 ||
               (g_uiH264HdEncoderMaxCount == 1 && static_cast<int32_t>(e.uiWord1) == maxResType)) {
        up.bHardware = hardPossible ? 1 : 0;
        up.uiPacketNum = hardPossible ? 2 : 3;
    } else if (g_uiH264HdEncoderMaxCount == 1) {
        up.bHardware = 0;
        up.uiPacketNum = 3;
    } else {
        up.bHardware = 0;
        up.uiPacketNum = 0;
        MMV_LOG_ERR("g_bSupportH264HdEncoder(%d) but g_uiH264HdEncoderMaxCount(%d)",
                    static_cast<int>(g_bSupportH264HdEncoder), static_cast<int>(g_uiH264HdEncoderMaxCount));
    }
    if (up.bHardware == 0 && up.uiWidth == 320 && up.uiHeight == 180) up.uiPacketNum = 1;
    if (tiny) {
        up.bHardware = 0;
        up.uiPacketNum = 1;
    }
}

// Encoder record and quality levels to the engine; false at the first refusal (logged).
bool ApplyEncoderParams(tagMMV* mmv, uint32_t index) {
    MmvSvcUpStream& up = mmv->astSvcUpStream[index];
    VIMO_V_ENCODER_PARAMS params{};
    VIMO_V_ENCODER_QUALITY_PARAMS quality{};
    SvcEncoderParams(mmv, index, &params, &quality);
    int32_t ret = VIMO_V_Encoder_SetParams(up.hEncChannel, &params);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_SetParams:ret(%d) index(%d) ssrc(%u)", ret, static_cast<int>(index), up.uiSsrc);
        return false;
    }
    ret = VIMO_V_Encoder_SetQulityModeParams(up.hEncChannel, 1, &quality);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_SetQulityModeParams:ret(%d) index(%d) ssrc(%u)", ret, static_cast<int>(index),
                    up.uiSsrc);
        return false;
    }
    return true;
}

void RemoveUpStream(tagMMV* mmv, uint32_t index) {
    MmvSvcUpStream& up = mmv->astSvcUpStream[index];
    MMV_LOG_INFO("Delete UpStream[%d] Ssrc(%d)", static_cast<int>(index), static_cast<int>(up.uiSsrc));
    int32_t ret = 0;
    if (up.bRtcpStarted != 0) {
        ret = VIMO_V_Decoder_Stop(up.hRtcpChannel);
        if (ret == 0) up.bRtcpStarted = 0;
        else MMV_LOG_ERR("err>VIMO_V_Decoder_Stop:ret(%d) index(%d)", ret, static_cast<int>(index));
    }
    if (up.bStarted != 0) {
        EngineStopEncoder(up.hEncChannel);
        up.bStarted = 0;
    }
    if (up.hEncChannel != 0) {
        ret = VIMO_V_Encoder_Disconnect(up.hEncChannel);
        if (ret == 0) up.bConnectedToDecoder = 0;
        else MMV_LOG_ERR("err>VIMO_V_Encoder_Disconnect:ret(%d) index(%d)", ret, static_cast<int>(index));
        if (mmv->hCapture != 0) {
            ret = VIMO_V_Capture_Disconnect(mmv->hCapture, up.hEncChannel);
            if (ret == 0) up.bConnectedToCapture = 0;
            else MMV_LOG_ERR("err>VIMO_V_Capture_Disconnect:ret(%d) index(%d)", ret, static_cast<int>(index));
        }
        ret = VIMO_V_Encoder_Delete(up.hEncChannel);
        if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_Delete:ret(%d) index(%d)", ret, static_cast<int>(index));
    }
    if (up.hRtcpChannel != 0) {
        ret = VIMO_V_Decoder_Delete(up.hRtcpChannel);
        if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Decoder_Delete:ret(%d) index(%d)", ret, static_cast<int>(index));
    }
    const uint32_t ssrc = up.uiSsrc;
    if (Zeph(mmv) && (ssrc < mmv->uiSvcSsrcLow || ssrc > mmv->uiSvcSsrcHigh) && VIMO_SrtpReinitSendSession(ssrc) != 0)
        MMV_LOG_ERR("SSRC(%d) not found, VIMO_SrtpReinitSendSession fail!", static_cast<int>(ssrc));
    SvcResetSlot(mmv, up);
    SVCUpdateDownStreamEncSsrc(mmv);
}

bool InTable(const tagMMV_SVC_RESOLUTION_TABLE* table, uint32_t ssrc) {
    for (uint32_t i = 0; i < table->uiStreamNum; ++i)
        if (table->astStream[i].uiWord2 == ssrc) return true;
    return false;
}

}  // namespace

void SvcEncoderParams(tagMMV* pstMmv, uint32_t uiIndex, VIMO_V_ENCODER_PARAMS* pstParams,
                      VIMO_V_ENCODER_QUALITY_PARAMS* pstQuality) {
    const MmvSvcUpStream& up = pstMmv->astSvcUpStream[uiIndex];
    const tagMMV_SVC_RESOLUTION_STREAM& e = up.stEntry;
    const bool zeph = Zeph(pstMmv);
    uint32_t words[51] = {};
    words[0] = 2;
    words[1] = zeph ? 2 : 1;
    g_enChannelMode = words[1];
    words[3] = zeph && up.bHardware == 1 ? 1001 : 1000;
    // The engine reads word 4 as the RTP payload type, which must be the one the far end's decoders take.
    words[4] = pstMmv->uiEncPayloadType;
    words[5] = 2;
    words[6] = 1;
    const uint32_t n = EngineLevels(e);
    words[7] = n;
    for (uint32_t s = 0; s < n; ++s) {
        const uint16_t* level = e.ausSub[n - 1 - s];
        words[8 + 4 * s] = level[1];  // width
        words[9 + 4 * s] = level[0];  // height
        words[10 + 4 * s] = level[2];
        words[11 + 4 * s] = level[3];
    }
    words[40] = pstMmv->uiKeyFrameInterval;
    words[41] = up.uiWidth;
    words[42] = up.uiHeight;
    const float rate = static_cast<float>(up.uiFrameRate);
    memcpy(&words[43], &rate, sizeof rate);
    words[45] = words[46] = words[47] = e.usBitRate;
    words[48] = 1400;
    if (zeph && HarqIdUsable(pstMmv)) {
        const uint8_t id = static_cast<uint8_t>(pstMmv->uiRtpHdrExtId);
        const int32_t ret = VIMO_V_Encoder_SetHighExtAttribute(up.hEncChannel, VIMO_V_ENCODER_RTPHEADEXT_HARQ_ID, &id);
        MMV_LOG_INFO("VIMO_V_Encoder_SetHighExtAttribute(harq id %u):ret(%d)", pstMmv->uiRtpHdrExtId, ret);
        words[49] = 1;
    }
    words[50] = DecoderAntiPktLoss(pstMmv);
    static_assert(sizeof words == sizeof *pstParams, "encoder record");
    memcpy(pstParams, words, sizeof words);
    MMV_LOG_INFO("index:%u, uiWidth:%u, uiHeight:%u, fFrameRate:%f, uiMaxBitRate:%u, uiBitRate:%u, uiSendBitRate:%u",
                 uiIndex, up.uiWidth, up.uiHeight, static_cast<double>(rate), words[45], words[46], words[47]);
    memset(pstQuality, 0, sizeof *pstQuality);
    pstQuality->usCount = static_cast<uint16_t>(n);
    for (uint32_t p = 0; p < n; ++p) {
        const uint16_t* level = e.ausSub[n - 1 - p];
        pstQuality->ausRate[p][0] = level[5];
        pstQuality->ausRate[p][1] = level[4];
    }
}

void SVCUpdateDownStreamEncSsrc(tagMMV* pstMmv) {
    Lock hold(pstMmv->svcLock);
    const uint32_t local = SvcLargestUpStreamSsrc(pstMmv);
    MMV_LOG_INFO("update downstream enc ssrc:%u", local);
    for (const MmvSvcDownStream& d : pstMmv->astSvcDownStream) {
        if (d.uiSsrc == 0 || d.hRtcpEncChannel == 0) continue;
        const int32_t ret = SvcSetLocalSsrc(d.hRtcpEncChannel, d.uiSsrc, local);
        if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetLocalSSRC(ssrc:%u):ret(%d)", d.uiSsrc, ret);
    }
}

void SVCAddUpStream(tagMMV* pstMmv, uint32_t uiIndex) {
    tagMMV* mmv = pstMmv;
    MmvSvcUpStream& up = mmv->astSvcUpStream[uiIndex];
    MMV_LOG_INFO("trace in index(%d) ssrc(%d)", static_cast<int>(uiIndex), static_cast<int>(up.uiSsrc));
    int32_t ret = 0;
    if (up.hEncChannel == 0) {
        ret = VIMO_V_Encoder_Create(&up.hEncChannel, 1, VIMO_V_MODE_MEDIA);
        if (ret == 0)
            ret = VIMO_V_Encoder_SetPktCallBack(up.hEncChannel, SvcUserId(mmv, uiIndex), VideoSvcEncoderSendProcAddMutex);
        else
            up.hEncChannel = 0;
        if (ret != 0) {
            MMV_LOG_ERR("err>OpenSvcSingleLocalVideo:Open fail");
            return;
        }
    }
    if (!ApplyEncoderParams(mmv, uiIndex)) return;
    if (Zeph(mmv)) {
        const VIMO_V_ENCODER_FEC_PARAMS fec{5.0f, 1};
        ret = VIMO_V_Encoder_SetFecParams(up.hEncChannel, &fec);
        MMV_LOG_INFO("VIMO_V_Encoder_SetFecParams hEncChannel:%x 5 true", static_cast<unsigned>(up.hEncChannel));
        if (ret == 0)
            ret = VIMO_V_Encoder_SetUnsentPktCallBack(up.hEncChannel, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mmv)),
                                                      VideoGrellGetSockLen);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Encoder_SetFecParams or SetUnsentPktCallBack:ret(%d) index(%d)", ret,
                        static_cast<int>(uiIndex));
            return;
        }
    }
    uint32_t packetMode = mmv->ucPacketMode;
    if (packetMode > 2) {
        MMV_LOG_ERR("err>ucPacketMode is unknown");
        packetMode = 0;
    }
    const uint32_t h264Words[11] = {packetMode, 1, 100, 1, 0, Zeph(mmv) ? 4u : 5u,
                                    Zeph(mmv) ? up.uiPacketNum : 1u, 0, 0, 1, 0};
    VIMO_V_ENCODER_H264_PARAMS h264{};
    static_assert(sizeof h264Words == sizeof h264, "H.264 record");
    memcpy(&h264, h264Words, sizeof h264);
    ret = VIMO_V_Encoder_SetH264Params(up.hEncChannel, &h264);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetH264Params:ret(%d) index(%d)", ret, static_cast<int>(uiIndex));
    const VIMO_V_ENCODER_PREPROCESS_PARAMS pre{0, 0, 2};
    ret = VIMO_V_Encoder_SetPreProcessParams(up.hEncChannel, &pre);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetPreProcessParams:ret(%d)", ret);
    if (mmv->hCapture != 0 && up.bConnectedToCapture == 0) {
        ret = VIMO_V_Capture_Connect(mmv->hCapture, up.hEncChannel);
        if (ret == 0) up.bConnectedToCapture = 1;
        else MMV_LOG_ERR("err>VIMO_V_Capture_Connect:ret(%d) index(%d)", ret, static_cast<int>(uiIndex));
    }
    const VIMO_V_ENCODER_CHR_PARAMS chr{{33, 5, 18}};
    ret = VIMO_V_Encoder_SetChrParams(up.hEncChannel, &chr);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetChrParams:ret(%d)", ret);
    if (up.hRtcpChannel == 0) {
        ret = VIMO_V_Decoder_Create(&up.hRtcpChannel, 1, VIMO_V_MODE_RTCP_ONLY);
        if (ret != 0) {
            up.hRtcpChannel = 0;
            MMV_LOG_ERR("err>VIMO_V_Decoder_Create:ret(%d) index(%d)", ret, static_cast<int>(uiIndex));
            return;
        }
    }
    if (up.hEncChannel != 0 && up.hRtcpChannel != 0) {
        if (EngineEncoderConnect(up.hEncChannel, up.hRtcpChannel) != 0) return;
        up.bConnectedToDecoder = 1;
        if (EncoderSetRtcpParams(mmv, uiIndex) != 0) MMV_LOG_ERR("err>EncoderSetRtcpParams index(%u)", uiIndex);
        if (EncoderSetArsParams(mmv, uiIndex) != 0) MMV_LOG_ERR("err>EncoderSetArsParams index(%u)", uiIndex);
        if (DecoderSetFecParams(mmv, up.hRtcpChannel) != 0) MMV_LOG_ERR("err>DecoderSetFecParams index(%u)", uiIndex);
        mmv->ucSvcFlags |= 8;
        if (mmv->bSvcSrtpSend != 0) {
            const uint32_t last = VIMO_SrtpGetLastSendSn(up.uiSsrc);
            if (last <= 0xFFFF) {
                // The new encoder's sequence continues after the last packet protected for this SSRC.
                const uint16_t next = static_cast<uint16_t>(last + 1);
                ret = VIMO_V_Encoder_SetHighExtAttribute(up.hEncChannel, VIMO_V_ENCODER_NEXT_SEQUENCE, &next);
                if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetHighExtAttribute(next sn):ret(%d)", ret);
            }
        }
        ret = SvcSetLocalSsrc(up.hEncChannel, up.uiSsrc, up.uiSsrc);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Encoder_SetLocalSSRC(index:%u):ret(%d)", uiIndex, ret);
            return;
        }
        if (mmv->uiFirResponseInterval != 0) {
            ret = VIMO_V_Encoder_SetFirResponseInterval(up.hEncChannel, mmv->uiFirResponseInterval);
            if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetFirResponseInterval:ret(%d)", ret);
        }
        ret = VIMO_V_Encoder_Start(up.hEncChannel);
        if (ret == 0) up.bStarted = 1;
        else MMV_LOG_ERR("err>VIMO_V_Encoder_Start:ret(%d) index(%d)", ret, static_cast<int>(uiIndex));
        ret = VIMO_V_Decoder_Start(up.hRtcpChannel);
        if (ret == 0) up.bRtcpStarted = 1;
        else MMV_LOG_ERR("err>VIMO_V_Decoder_Start:ret(%d) index(%d)", ret, static_cast<int>(uiIndex));
    }
    SVCUpdateDownStreamEncSsrc(mmv);
    MMV_LOG_INFO("trace out index(%d) ssrc(%d)", static_cast<int>(uiIndex), static_cast<int>(up.uiSsrc));
}

void SVCUpdateUpStream(tagMMV* pstMmv, tagMMV_SVC_RESOLUTION_TABLE* pstTable) {
    if (pstMmv == nullptr || pstTable == nullptr) return;
    tagMMV* mmv = pstMmv;
    Lock hold(mmv->svcLock);
    mmv->uiSvcSsrcLow = pstTable->uiMinSsrc;
    mmv->uiSvcSsrcHigh = pstTable->uiMaxSsrc;
    MMV_TRACE_INFO("SSRC Range[%u, %u], UPPER SVC RESOLUTION TABLE(%d)", pstTable->uiMinSsrc, pstTable->uiMaxSsrc,
                   static_cast<int>(pstTable->uiStreamNum));
    if (pstTable->uiStreamNum > kSvcUpStreams) {
        MMV_LOG_ERR("Encoder Svc Count(%d) Change to MMV_MAX_SVC_UP_STREAM_NUM(%d)",
                    static_cast<int>(pstTable->uiStreamNum), static_cast<int>(kSvcUpStreams));
        pstTable->uiStreamNum = kSvcUpStreams;
    }
    ClampLevels(pstTable);
    int32_t maxResType = 0;
    DumpTable(pstTable, &maxResType);
    if (pstTable->uiStreamNum == 0)
        mmvStartRTPKeepAliveThread(mmv);
    else
        mmvStopRTPKeepAliveThread(mmv);
    // Changes: the first entry of a stream's SSRC that differs in size or level count is applied in place.
    for (uint32_t k = 0; k < kSvcUpStreams; ++k) {
        MmvSvcUpStream& up = mmv->astSvcUpStream[k];
        if (up.uiSsrc == 0) continue;
        for (uint32_t i = 0; i < pstTable->uiStreamNum; ++i) {
            const tagMMV_SVC_RESOLUTION_STREAM& e = pstTable->astStream[i];
            if (e.uiWord2 != up.uiSsrc) continue;
            if (EntryHeight(e) == EntryHeight(up.stEntry) && EntryWidth(e) == EntryWidth(up.stEntry) &&
                e.uiSubNum == up.stEntry.uiSubNum)
                continue;
            MMV_LOG_INFO("Update UpStream[%d] Ssrc(%u) from Resolution(%u*%u) Table[%d].tableNum(%u)",
                         static_cast<int>(k), up.uiSsrc, up.uiWidth, up.uiHeight, static_cast<int>(i), e.uiSubNum);
            up.stEntry = e;
            up.uiWidth = EntryWidth(e);
            up.uiHeight = EntryHeight(e);
            if (ApplyEncoderParams(mmv, k)) {
                const uint32_t ret = EncoderSetArsParams(mmv, k);
                if (ret != 0)
                    MMV_LOG_ERR("err>EncoderSetArsParams:ret(%d) index(%d) ssrc(%u)", static_cast<int>(ret),
                                static_cast<int>(k), up.uiSsrc);
            }
            break;
        }
    }
    for (uint32_t k = 0; k < kSvcUpStreams; ++k) {
        const uint32_t ssrc = mmv->astSvcUpStream[k].uiSsrc;
        if (ssrc != 0 && !InTable(pstTable, ssrc)) RemoveUpStream(mmv, k);
    }
    for (uint32_t i = 0; i < pstTable->uiStreamNum; ++i) {
        const tagMMV_SVC_RESOLUTION_STREAM& e = pstTable->astStream[i];
        uint32_t existing = 0;
        if (e.uiWord2 == 0 || SVCGetStreamIndex(mmv, e.uiWord2, 0, &existing) == 0) continue;
        int32_t index = -1;
        for (int32_t k = static_cast<int32_t>(kSvcUpStreams) - 1; k >= 0 && index < 0; --k)
            if (mmv->astSvcUpStream[k].uiSsrc == 0) index = k;
        if (index < 0) break;
        MmvSvcUpStream& up = mmv->astSvcUpStream[index];
        MMV_LOG_INFO("Add UpStream[%d] Ssrc(%d) from Resolution Table[%d]", index, static_cast<int>(e.uiWord2),
                     static_cast<int>(i));
        MMV_LOG_INFO("g_bSupportH264HdEncoder(%d) g_uiH264HdEncoderMaxCount(%u) g_uiMaxScalePNum(%u)",
                     static_cast<int>(g_bSupportH264HdEncoder), g_uiH264HdEncoderMaxCount, g_uiMaxScalePNum);
        SvcResetSlot(mmv, up, e.uiWord2);
        up.uiWidth = EntryWidth(e);
        up.uiHeight = EntryHeight(e);
        up.uiFrameRate = e.usFrameRate;
        up.stEntry = e;
        ChooseEncoder(up, e, maxResType);
        SVCAddUpStream(mmv, static_cast<uint32_t>(index));
    }
    SvcStore(mmv->bSvc, 1);
    mmv->uiSvcUpStreamNum = pstTable->uiStreamNum;
    PrintSvcStreamParam(mmv, 1);
}

extern "C" int32_t MMVUpdateSvcUpStream(MMV_HANDLE hMmv, tagMMV_SVC_RESOLUTION_TABLE* pstTable) {
    const int32_t check = SvcCheck("MMVUpdateSvcUpStream", hMmv, pstTable);
    if (check != MMV_RESULT_OK) return check;
    SVCUpdateUpStream(static_cast<tagMMV*>(hMmv), pstTable);
    return MMV_RESULT_OK;
}
