// The channel's encoder settings turned into the engine's records: the 204-byte parameter record with its ranges,
// quality modes and anti-loss mode, the adaptive-rate, H.264 and RTCP records, and the frame-size table with the
// choice of a standard H.263 size.
#include <string.h>

#include <algorithm>

#include "mmv_internal.h"

// Reads the settings held in a channel, clamps and combines them, and passes them to the engine
// through its setter calls, one record per exported function. EncoderSetParams runs the basic
// mapping and then the FEC step. The basic mapping also writes back to the channel: a default MTU,
// the over-adjust rate and the smallest adaptive minimum. EncoderSetArsParams and
// EncoderSetH264Params read some of these values, so they see the adjusted ones when they run
// after it. The exported functions that take a channel return 4 for a null one.
// GetH263StantardSize needs no channel and works on the frame-size table alone.
const MmvFrameSize g_astFrameSizes[25] = {{0, 0, ""},
                                          {128, 96, "SQIF"},
                                          {176, 144, "QCIF"},
                                          {352, 288, "CIF"},
                                          {704, 576, "4CIF"},
                                          {1408, 1152, "16CIF"},
                                          {160, 120, "QQVGA"},
                                          {320, 240, "QVGA"},
                                          {640, 480, "VGA"},
                                          {1280, 720, "720P"},
                                          {1280, 960, "4VGA"},
                                          {1920, 1088, "1080P"},
                                          {2560, 1920, "16VGA"},
                                          {320, 240, "240P"},
                                          {480, 360, "360P"},
                                          {640, 480, "480P"},
                                          {1920, 1080, "1080P"},
                                          {160, 96, "160*96"},
                                          {320, 180, "320*180"},
                                          {640, 368, "640*368"},
                                          {480, 270, "480*270"},
                                          {800, 450, "800*450"},
                                          {512, 288, "512*288"},
                                          {768, 432, "768*432"},
                                          {960, 544, "960*544"}};

namespace {

// Positions in g_astFrameSizes, not sizes: 1 to 4 are 128x96, 176x144, 352x288 and 704x576. They
// must stay in ascending size order because GetH263StantardSize walks them from the end and takes
// the first that fits. Inserting a row near the top of the frame-size table would shift what they
// select.
const uint32_t auiH263Params[4] = {1, 2, 3, 4};

constexpr uint32_t kCodecH264 = 0, kCodecH263 = 1, kCodecH265 = 2;
// Marks a channel that has made no CABAC choice of its own. EncoderSetH264Params then keeps the
// value from the profile rules, or 0 when the global switch is on.
constexpr uint32_t kCabacNotSet = 255;
// The fixed RTP header alone, without contributing sources or header extensions.
constexpr uint32_t kRtpHeaderBytes = 12;

bool IsCameraOrPicture(uint32_t type) { return type == MMV_CAPTURE_CAMERA || type == MMV_CAPTURE_PICTURE; }

// Entries of the adaptive-rate table in use: the table holds 4, whatever the count says.
uint32_t ArsEntries(const tagMMV* mmv) { return std::min<uint32_t>(mmv->uiResolutionAdjNum, 4); }

// A minimum of 0 means it was not set, so the engine is given at least one frame a second.
uint32_t MinFrameRateOr1(const tagMMV* mmv) { return mmv->uiMinFramerate != 0 ? mmv->uiMinFramerate : 1; }

// Step 7 of the basic parameters: ranges and quality modes of an H.264 encoder. False: the engine refused a
// quality-mode record (logged). *arsMinBitRate gets the smallest minimum bit rate of the table entries used
// (0 when the ranges do not come from the table).
bool SetRangesAndQualityModes(const tagMMV* mmv, uint32_t width, uint32_t height, VIMO_V_ENCODER_PARAMS& p,
                              uint32_t* arsMinBitRate) {
    VIMO_V_ENCODER_QUALITY_PARAMS quality;
    memset(&quality, 0, sizeof quality);
    const uint32_t entries = ArsEntries(mmv);
    const bool data = mmv->enCaptureType == MMV_CAPTURE_DATA;
    const bool many = mmv->bSvc != 0 || mmv->bEnableTmmbr != 0;
    *arsMinBitRate = 0;
    // A data stream gets its quality modes here even when the adaptive rate does not control the
    // frame size. In that case the block below is skipped and the single range at the end is used.
    // A virtual encoder or an empty table sends nothing here.
    if (mmv->bEnableArs != 0 && data && mmv->bEncIsVirtual == 0 && entries != 0) {
        const uint32_t count = many ? entries : 1;
        quality.usCount = static_cast<uint16_t>(count);
        for (uint32_t k = 0; k < count; ++k) {
            // The table is read backwards, so its first entry lands in the last slot. With 3
            // entries, slot 0 gets entry 2 and slot 2 gets entry 0. With a count of 1, entry 0 is
            // the one used. Rates are narrowed to 16 bits, so they must not exceed 65535.
            const MmvResolutionAdj& e = mmv->astResolutionAdj[count - 1 - k];
            quality.ausRate[k][0] = static_cast<uint16_t>(e.uiMinBitRate);
            quality.ausRate[k][1] = static_cast<uint16_t>(e.uiMaxBitRate);
        }
        const int32_t ret = VIMO_V_Encoder_SetQulityModeParams(mmv->hEncChannel, 1, &quality);
        if (ret != 0) {
            MMV_LOG_ERR("err>data VIMO_V_Encoder_SetQulityModeParams:ret(%d)", ret);
            return false;
        }
    }
    // From here one of three cases fills the ranges: no table entries gives one range of the asked
    // size, a filled table gives its own sizes, and a channel without adaptive frame size falls
    // through to the single range at the end.
    if (mmv->bEnableArs != 0 && mmv->bArsCtrlFrameSize != 0) {
        if (entries == 0) {
            MMV_LOG_INFO("user not set, use 1 range");
            p.uiRangeCount = 1;
            p.astRange[0] = {width, height, MinFrameRateOr1(mmv), mmv->uiEncFrameRate};
            return true;
        }
        // Camera, picture and data streams use the first table entry only, unless multi-stream or
        // TMMBR is on. Other capture types use all entries in use.
        const bool one = (IsCameraOrPicture(mmv->enCaptureType) || data) && !many;
        const uint32_t count = one ? 1 : entries;
        memset(&quality, 0, sizeof quality);
        quality.usCount = static_cast<uint16_t>(count);
        p.uiRangeCount = count;
        uint32_t smallest = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const MmvResolutionAdj& e = mmv->astResolutionAdj[i];
            MMV_LOG_INFO("i:%u, maxbr:%u, minbr:%u, %ux%u, maxfr:%u, minfr:%u", i, e.uiMaxBitRate, e.uiMinBitRate,
                         e.uiWidth, e.uiHeight, e.uiMaxFrameRate, e.uiMinFrameRate);
            // Ranges and quality modes are filled with the same reversed index, so slot n of one
            // belongs to slot n of the other. Changing the order in one place only would pair a
            // frame size with another size's bit rates. The record takes the minimum frame rate
            // before the maximum.
            p.astRange[count - 1 - i] = {e.uiWidth, e.uiHeight, e.uiMinFrameRate, e.uiMaxFrameRate};
            quality.ausRate[count - 1 - i][0] = static_cast<uint16_t>(e.uiMinBitRate);
            quality.ausRate[count - 1 - i][1] = static_cast<uint16_t>(e.uiMaxBitRate);
            // The first entry seeds the minimum, since the starting 0 would otherwise always win.
            // Entries with minimums 300, 128 and 64 give 64.
            if (i == 0 || e.uiMinBitRate < smallest) smallest = e.uiMinBitRate;
        }
        *arsMinBitRate = smallest;
        const int32_t ret = VIMO_V_Encoder_SetQulityModeParams(mmv->hEncChannel, 1, &quality);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Encoder_SetQulityModeParams:ret(%d)", ret);
            return false;
        }
        return true;
    }
    MMV_LOG_INFO("no ars");
    // The projection stream gets a minimum equal to its maximum, which leaves a range of one frame
    // rate. Other streams may go down to their set minimum.
    const uint32_t minRate = mmv->enCaptureType == MMV_CAPTURE_SARVO_AUX ? mmv->uiEncFrameRate.load() : MinFrameRateOr1(mmv);
    p.uiRangeCount = 1;
    p.astRange[0] = {width, height, minRate, mmv->uiEncFrameRate};
    return true;
}

// The anti-packet-loss mode from the FEC type, ARQ and NACK settings.
uint32_t AntiLossMode(const tagMMV* mmv) {
    const int32_t codec = mmv->iEncCodNo;
    uint32_t mode = 0;
    if (mmv->uiSendFecType == 1)
        mode = 10;
    else if (mmv->uiSendFecType == 3)
        mode = codec == static_cast<int32_t>(kCodecH264) ? 11 : 0;
    else if (mmv->uiSendFecType == 4)
        mode = codec == static_cast<int32_t>(kCodecH264) || codec == static_cast<int32_t>(kCodecH265) ? 12 : 0;
    if (mmv->uiArq != 0) {
        if (mode == 12)
            mode = 33;
        else if (mode == 0)
            mode = 20;
    }
    if (mmv->bSupportNack != 0 && codec == static_cast<int32_t>(kCodecH264)) mode = 30;
    return mode;
}

// The data stream's over-adjust rate from its maximum bit rate.
float OverAdjRate(uint32_t maxBitRate) {
    if (maxBitRate >= 385) return 1.2f;
    if (maxBitRate >= 256) return 1.5f;
    if (maxBitRate >= 192) return 2.0f;
    return 3.0f;
}

// The FEC step of EncoderSetParams: the loss rate only when it changed, the private payload types for type 1.
void EncoderSetFecParams(tagMMV* mmv) {
    // Types 0 and 5 both count as no FEC here, as they do in the adaptive-rate and RTCP records.
    if (mmv->uiSendFecType != 0 && mmv->uiSendFecType != 5) {
        VIMO_V_ENCODER_FEC_PARAMS current{}, wanted{};
        const int32_t got = VIMO_V_Encoder_GetFecParams(mmv->hEncChannel, &current);
        if (got != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_GetFecParams:ret(%d)", got);
        wanted.fLossRate = mmv->fLossRate;
        wanted.bFrameRateAbove5 = mmv->uiEncFrameRate > 5 ? 1 : 0;
        const float diff = wanted.fLossRate - current.fLossRate;
        // Floats are compared with a tolerance instead of for equality. The loss rate alone
        // decides whether the record is sent; the frame-rate flag travels with it.
        if (diff >= 0.00001f || diff <= -0.00001f) {
            const int32_t ret = VIMO_V_Encoder_SetFecParams(mmv->hEncChannel, &wanted);
            if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetFecParams:ret(%d)", ret);
        }
    }
    if (mmv->uiSendFecType == 1) {
        const VIMO_V_ENCODER_PRIVATE_FEC_PARAMS fec{mmv->uiFecPt1, mmv->uiFecPt2};
        const int32_t ret = VIMO_V_Encoder_SetPrivateFecParams(mmv->hEncChannel, &fec);
        if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetPrivateFecParams:ret(%d)", ret);
    }
}

}  // namespace

// Only a null channel gives a result other than 0. The outcome of the basic mapping is logged, and
// the FEC step runs whatever it was.
uint32_t EncoderSetParams(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    const uint32_t basic = EncoderSetBasicParams(pstMmv);
    MMV_LOG_INFO("EncoderSetBasicParams result:%u", basic);
    EncoderSetFecParams(pstMmv);
    return 0;
}

// Returns 1 as soon as the engine refuses the skip-frame attribute, a quality-mode record, the
// parameter record or the connect mode; steps after that point are not run. Refusals of the HARQ
// id, the over-adjust rate and the CHR record are only logged. Channel fields already written keep
// their new values on a failure.
uint32_t EncoderSetBasicParams(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    tagMMV* mmv = pstMmv;
    const VIMO_V_HANDLE enc = mmv->hEncChannel;
    const int32_t codec = mmv->iEncCodNo;
    const bool h264 = codec == static_cast<int32_t>(kCodecH264);
    const bool h263 = codec == static_cast<int32_t>(kCodecH263);
    const bool h265 = codec == static_cast<int32_t>(kCodecH265);
    const bool sarvo = mmv->enCaptureType == MMV_CAPTURE_SARVO_AUX;
    const bool data = mmv->enCaptureType == MMV_CAPTURE_DATA;

    VIMO_V_ENCODER_PARAMS p;
    memset(&p, 0, sizeof p);
    p.uiVersion = 2;
    p.uiInputKind = p.uiInputKind2 = IsCameraOrPicture(mmv->enCaptureType) ? 0 : 1;
    p.uiEffectPriority = 1;
    // Size within the coder's limits (H.265 as asked).
    uint32_t width = mmv->uiEncWidth, height = mmv->uiEncHeight;
    if (!h265) {
        // Each side is held separately, so the aspect ratio can change: 2560x1920 becomes
        // 1920x1088 and 64x48 becomes 96x96.
        width = std::clamp<uint32_t>(width, 96, 1920);
        height = std::clamp<uint32_t>(height, 96, 1088);
    }
    if (h263)
        p.uiCodecType = VIMO_V_ENCODER_H263;
    else if (h264)
        p.uiCodecType = mmv->bHDEncoder != 0 && g_bSupportH264HdEncoder == 1 && mmv->uiProfile == 100
                            ? VIMO_V_ENCODER_H264_HD
                            : VIMO_V_ENCODER_H264;
    p.uiPayloadType = mmv->uiEncPayloadType;
    if (sarvo) {
        p.uiEncMode = mmv->uiSarvoAuxEncMode;
        // The attribute call carries no size, so the width of the variable is part of the
        // agreement with the engine: a byte here and for the HARQ id, a float for the over-adjust
        // rate.
        const uint8_t skip = mmv->bInsertSkipFrame != 0 ? 1 : 0;
        MMV_LOG_INFO("VIMO_V_Encoder_SetHighExtAttribute iSkipFrame:%d ", skip);
        const int32_t ret = VIMO_V_Encoder_SetHighExtAttribute(enc, VIMO_V_ENCODER_WIRELESS_SKIP, &skip);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_ENCODER_WIRELESS_SKIP):ret(%d)", ret);
            return 1;
        }
    } else {
        p.uiEncMode = 2;
    }
    // A data stream never encodes more pixels than its capture delivers; the capture's size is taken landscape.
    const VIMO_V_CAMERA_CAPABILITY& cap = mmv->stCapability;
    if (data && cap.uiWidth != 0 && cap.uiHeight != 0 &&
        static_cast<uint64_t>(width) * height > static_cast<uint64_t>(cap.uiWidth) * cap.uiHeight) {
        width = std::max(cap.uiWidth, cap.uiHeight);
        height = std::min(cap.uiWidth, cap.uiHeight);
        MMV_LOG_INFO("data capture size:%u x %u", width, height);
    }
    uint32_t arsMinBitRate = 0;
    // Must follow the size steps, because the single-range cases copy the final width and height.
    if (h264 && !SetRangesAndQualityModes(mmv, width, height, p, &arsMinBitRate)) return 1;
    p.iKeyFrameInterval = sarvo ? -1 : static_cast<int32_t>(mmv->uiKeyFrameInterval);
    p.uiWidth = width;
    p.uiHeight = height;
    p.fFrameRate = static_cast<float>(mmv->uiEncFrameRate);
    // The default is stored in the channel, so later calls that read the MTU see 1200 as well.
    if (mmv->uiMtu == 0) mmv->uiMtu = 1200;
    p.uiMaxPacketLength = mmv->uiMtu;
    MMV_LOG_INFO("uiSendFecType is %u uiMaxPktLen(MTU) is %u", mmv->uiSendFecType, mmv->uiMtu);
    uint32_t maxRate, rate;
    if (h264 || h265) {
        maxRate = std::min<uint32_t>(mmv->uiEncMaxBitrate, 30000);
        // The floor is applied after the maximum. A rate of 50000 with a maximum of 40000 gives
        // 30000 for both, and a rate of 5 is raised to 12. The H.263 branch works the same way
        // with 2000 and 64.
        rate = std::max<uint32_t>(std::min(mmv->uiEncBitRate, maxRate), 12);
    } else if (h263) {
        maxRate = std::min<uint32_t>(mmv->uiEncMaxBitrate, 2000);
        rate = std::max<uint32_t>(std::min(mmv->uiEncBitRate, maxRate), 64);
    } else {
        maxRate = mmv->uiEncMaxBitrate;
        rate = std::min(mmv->uiEncBitRate, maxRate);
    }
    p.uiBitRate = rate;
    p.uiMaxBitRate = maxRate;
    p.uiBaseBitRate = rate;
    // A data stream starts at its maximum, while the base rate keeps the asked one: 1000 asked
    // with a maximum of 2000 gives 2000 and a base of 1000.
    if (data) p.uiBitRate = maxRate;
    if (h264 && arsMinBitRate != 0 && mmv->uiEncMaxBitrate != 0) {
        MMV_LOG_INFO("ars uiMinBitRate:%u, uiMaxBitRate:%u", arsMinBitRate, mmv->uiEncMaxBitrate);
        p.uiMaxBitRate = mmv->uiEncMaxBitrate;
        // Stored in the channel because EncoderSetArsParams starts its search for the lowest rate
        // from this field.
        mmv->uiEncMinBitrate = arsMinBitRate;
    }
    p.uiAntiLossMode = AntiLossMode(mmv);
    // 1 to 14 are the ids usable in the one-byte form of RTP header extensions; 0 is padding and
    // 15 is reserved. Any other value leaves the extension off.
    if (mmv->uiRtpHdrExtId >= 1 && mmv->uiRtpHdrExtId <= 14 && h264) {
        const uint8_t id = static_cast<uint8_t>(mmv->uiRtpHdrExtId);
        const int32_t ret = VIMO_V_Encoder_SetHighExtAttribute(enc, VIMO_V_ENCODER_RTPHEADEXT_HARQ_ID, &id);
        if (ret != 0)
            MMV_LOG_ERR("err>VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_ENCODER_RTPHEADEXT_HARQ_ID) ret(%d)", ret);
        p.bHarqHeaderExt = 1;
    }
    if (data && mmv->bArsDataShaping != 0 && mmv->bEncIsVirtual == 0) {
        // Uses the maximum of the record, so it has to come after the adaptive step above, which
        // may replace that maximum.
        mmv->fOverAdjRate = OverAdjRate(p.uiMaxBitRate);
        MMV_LOG_INFO("MaxBitRate(%d) fOverAdjRate(%f)", static_cast<int>(p.uiMaxBitRate),
                     static_cast<double>(mmv->fOverAdjRate));
        const float over = mmv->fOverAdjRate;
        const int32_t ret = VIMO_V_Encoder_SetHighExtAttribute(enc, VIMO_V_ENCODER_OVERADJ_RATE, &over);
        if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_ENCODER_OVERADJ_RATE) ret(%d)", ret);
    }
    MMV_LOG_INFO(
        "VIMO_V_Encoder_SetParams hEncChannel:%x uiPayloadType(%u)eAntiPktLoss(%d)fFrameRate(%f)uiBitRate(%u)"
        "EffectPriority(%d)",
        static_cast<unsigned>(enc), p.uiPayloadType, static_cast<int>(p.uiAntiLossMode),
        static_cast<double>(p.fFrameRate), p.uiBitRate, static_cast<int>(p.uiEffectPriority));
    // Limits the starting rate only; the maximum and base rates stay as they are. The log line
    // above still shows the rate before this limit.
    if (p.uiBitRate > 8000) {
        MMV_LOG_INFO("uiBitRate reaches max limit");
        p.uiBitRate = 8000;
    }
    int32_t ret = VIMO_V_Encoder_SetParams(enc, &p);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_SetParams:ret(%d)", ret);
        return 1;
    }
    // The connect mode is set only when the HARQ extension is off, the peer is an MCU and the
    // stream is camera or data.
    if (p.bHarqHeaderExt == 0 && mmv->bPeerIsMCU != 0 && (data || mmv->enCaptureType == MMV_CAPTURE_CAMERA)) {
        ret = VIMO_V_Encoder_SetConnectMode(enc, 1);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Encoder_SetConnectMode:ret(%d)", ret);
            return 1;
        }
    }
    const VIMO_V_ENCODER_CHR_PARAMS chr{{33, 5, 18}};
    ret = VIMO_V_Encoder_SetChrParams(enc, &chr);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetChrParams:ret(%d)", ret);
    return 0;
}

// Fills the scope in which the engine may adapt. An ordinary channel uses its own limits widened
// downwards by the table; a multi-stream one uses the table alone and addresses the encoder of the
// given layer. uiSvcIndex matters only in the second case.
uint32_t EncoderSetArsParams(tagMMV* pstMmv, uint32_t uiSvcIndex) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    const tagMMV* mmv = pstMmv;
    VIMO_V_ENCODER_ARS_PARAMS ars;
    memset(&ars, 0, sizeof ars);
    ars.bCtrlResolution = mmv->bArsCtrlFrameSize != 0 ? 1 : 0;
    ars.bCtrlFrameRate = mmv->bArsCtrlFrameRate != 0 ? 1 : 0;
    ars.bCtrlFec = mmv->uiSendFecType != 0 && mmv->uiSendFecType != 5 && mmv->bArsCtrlFec != 0 ? 1 : 0;
    ars.bDataShaping = mmv->bArsDataShaping != 0 ? 1 : 0;
    uint32_t enable = mmv->bEnableArs != 0 ? 1 : 0;
    // A virtual data encoder has adaptation switched off, but the record is still sent so that the
    // engine learns of it.
    if (mmv->enCaptureType == MMV_CAPTURE_DATA && mmv->bEncIsVirtual != 0) enable = 0;
    VIMO_V_HANDLE target = mmv->hEncChannel;
    const uint32_t entries = ArsEntries(mmv);
    if (mmv->bSvc != 1) {
        uint32_t minRate = mmv->uiEncMinBitrate;
        for (uint32_t i = 0; i < entries; ++i) minRate = std::min(minRate, mmv->astResolutionAdj[i].uiMinBitRate);
        // The maximum is settled first because the minimum is then held below it. A channel
        // maximum of 20 becomes 32 and so does the minimum; a maximum of 20000 becomes 8000.
        ars.uiMaxBitRate = std::clamp<uint32_t>(mmv->uiEncMaxBitrate, 32, 8000);
        ars.uiMinBitRate = std::min(std::max<uint32_t>(minRate, 32), ars.uiMaxBitRate);
        ars.uiMaxFrameRate = mmv->uiEncFrameRate;
        ars.uiMinFrameRate = std::min(mmv->uiEncFrameRate.load(), MinFrameRateOr1(mmv));
    } else {
        // A multi-stream up-stream adapts over the layers it carries.
        const uint32_t index = uiSvcIndex < 4 ? uiSvcIndex : 0;
        target = mmv->astSvcUpStream[index].hEncChannel;
        ars.bCtrlResolution = ars.bCtrlFrameRate = ars.bCtrlFec = 1;
        ars.bMotionDetect = mmv->uiSvcMode == 2 ? 1 : 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const MmvResolutionAdj& e = mmv->astResolutionAdj[i];
            // The first entry seeds all four limits, since the zeroed record would keep both
            // minimums at 0. Entries of 64 to 256 and 200 to 1000 give a scope of 64 to 1000. With
            // no entries the limits stay 0.
            ars.uiMaxBitRate = i == 0 ? e.uiMaxBitRate : std::max(ars.uiMaxBitRate, e.uiMaxBitRate);
            ars.uiMinBitRate = i == 0 ? e.uiMinBitRate : std::min(ars.uiMinBitRate, e.uiMinBitRate);
            ars.uiMaxFrameRate = i == 0 ? e.uiMaxFrameRate : std::max(ars.uiMaxFrameRate, e.uiMaxFrameRate);
            ars.uiMinFrameRate = i == 0 ? e.uiMinFrameRate : std::min(ars.uiMinFrameRate, e.uiMinFrameRate);
        }
    }
    MMV_LOG_INFO(
        "VIMO_V_Encoder_SetArsParams, hEncChannel:%x, bEnableArs:%d, bCtrlResolution:%d, bCtrlFrameRate:%d, "
        "bCtrlFec:%d, bitrate scope[%u, %u], framerate scope[%u, %u], bDataShaping:%d, bMotiondetect:%d",
        static_cast<unsigned>(target), static_cast<int>(enable), static_cast<int>(ars.bCtrlResolution),
        static_cast<int>(ars.bCtrlFrameRate), static_cast<int>(ars.bCtrlFec), ars.uiMinBitRate, ars.uiMaxBitRate,
        ars.uiMinFrameRate, ars.uiMaxFrameRate, static_cast<int>(ars.bDataShaping),
        static_cast<int>(ars.bMotionDetect));
    const int32_t ret = VIMO_V_Encoder_SetArsParams(target, enable, &ars);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_SetArsParams:ret(%d)", ret);
        return 1;
    }
    return 0;
}

// Built in layers where later ones win: the channel's packet mode, the profile 100 rules, the
// projection stream's rules, the slice limit for mode 0, and last the CABAC choice.
// MMVEnableCabacEncode calls this again on an open H.264 encoder, so the whole record is rebuilt
// from the channel each time.
uint32_t EncoderSetH264Params(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    const tagMMV* mmv = pstMmv;
    VIMO_V_ENCODER_H264_PARAMS h;
    memset(&h, 0, sizeof h);
    // An unknown mode is logged and leaves the 0 of the cleared record, which then brings in the
    // slice limit below.
    if (mmv->ucPacketMode <= 2)
        h.uiPacketMode = mmv->ucPacketMode;
    else
        MMV_LOG_ERR("err>ucPacketMode is unknown");
    h.uiProfile = mmv->uiProfile;
    if (h.uiProfile == 100) {
        h.uiPacketMode = 1;
        h.uiCabac = 2;
    }
    const bool sarvo = mmv->enCaptureType == MMV_CAPTURE_SARVO_AUX;
    h.uiContentKind = mmv->enCaptureType == MMV_CAPTURE_CAMERA ? 2 : (sarvo ? 4 : 3);
    h.uiAlwaysOne = 1;
    // Runs after the profile 100 block on purpose of precedence: a projection stream with that
    // profile ends with a CABAC value of 1, not 2.
    if (sarvo) {
        if (h.uiProfile == 66) {
            h.uiPacketMode = 0;
            h.uiSliceSize = 1200;
        } else {
            h.uiPacketMode = 1;
            h.uiCabac = 1;
            h.uiSliceSize = 0;
        }
        h.bEmptyFrame = mmv->bEnableEmptyFrame;
    }
    if (h.uiPacketMode == 0) {
        // Mode 0 allows no fragments: every NAL unit travels whole in one packet, so a slice is kept within the
        // payload behind the RTP header.
        const uint32_t mtu = mmv->uiMtu != 0 ? mmv->uiMtu : 1200;
        const uint32_t payload = mtu > kRtpHeaderBytes ? mtu - kRtpHeaderBytes : 1;
        // With an MTU of 1200 the payload is 1188, so a projection slice of 1200 is cut to 1188.
        // With 1500 the payload is 1488 and the slice stays 1200. A slice size of 0 means none was
        // chosen and takes the whole payload.
        h.uiSliceSize = h.uiSliceSize != 0 && h.uiSliceSize < payload ? h.uiSliceSize : payload;
    }
    // Has to stay behind the profile rules, or they would overwrite it. The channel's own choice
    // beats the global switch, which applies only while the channel has none.
    if (mmv->uiCabac != kCabacNotSet) {
        h.uiCabac = mmv->uiCabac;
    } else if (g_MMV.bShutDownCabac.load() == 1) {
        h.uiCabac = 0;
        MMV_LOG_INFO("bCabac is set to 0");
    }
    MMV_LOG_INFO(
        "VIMO_V_Encoder_SetH264Params hEncChannel:%x pkt-mode:%d profile:%d uiSliceBytes:%d bEnableEmptyFrame:%d",
        static_cast<unsigned>(mmv->hEncChannel), static_cast<int>(h.uiPacketMode), static_cast<int>(h.uiProfile),
        static_cast<int>(h.uiSliceSize), static_cast<int>(h.bEmptyFrame));
    const int32_t ret = VIMO_V_Encoder_SetH264Params(mmv->hEncChannel, &h);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_SetH264Params:ret(%d)", ret);
        return 1;
    }
    return 0;
}

// The target encoder chosen at the top, the channel's or a layer's, receives all the records sent
// here. Only a refused RTCP record gives 1; refused ARQ and network-type settings are logged and
// the result stays 0.
uint32_t EncoderSetRtcpParams(tagMMV* pstMmv, uint32_t uiSvcIndex) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    const tagMMV* mmv = pstMmv;
    VIMO_V_HANDLE target = mmv->hEncChannel;
    VIMO_V_ENCODER_RTCP_PARAMS rtcp{1, 0, 0};
    if (mmv->bSvc == 1) {
        // An index of 4 or more falls back to layer 0, which keeps the access inside the four
        // layers.
        target = mmv->astSvcUpStream[uiSvcIndex < 4 ? uiSvcIndex : 0].hEncChannel;
        rtcp.bEnableTmmbr = 1;
    } else if (IsCameraOrPicture(mmv->enCaptureType) || mmv->enCaptureType == MMV_CAPTURE_DATA) {
        rtcp.bEnableTmmbr = mmv->bEnableTmmbr;
    }
    MMV_LOG_INFO("VIMO_V_Encoder_SetRtcpParams hEncChannel:%x, svcIndex:%u, bEnableTmmbr:%d, enCaptureType:%d, bSvc:%d",
                 static_cast<unsigned>(target), uiSvcIndex, static_cast<int>(rtcp.bEnableTmmbr),
                 static_cast<int>(mmv->enCaptureType), static_cast<int>(mmv->bSvc));
    int32_t ret = VIMO_V_Encoder_SetRtcpParams(target, &rtcp);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_SetRtcpParams:ret(%d)", ret);
        return 1;
    }
    // The packet store time is sent only when no FEC is in use. With other FEC types, ARQ shows
    // only in the anti-loss mode of the basic parameters.
    if (mmv->uiArq != 0 && (mmv->uiSendFecType == 0 || mmv->uiSendFecType == 5)) {
        MMV_LOG_INFO("VIMO_V_Encoder_SetArqParams hEncChannel:%x uiArqPktStoreTime:%d", static_cast<unsigned>(target),
                     static_cast<int>(mmv->uiArqPktStoreTime));
        ret = VIMO_V_Encoder_SetArqParams(target, mmv->uiArqPktStoreTime);
        if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetArqParams:ret(%d)", ret);
    }
    if ((mmv->uiOption & (1u << 15)) != 0) {
        const VIMO_V_ENCODER_NETTYPE_PARAMS net{2, 2};
        ret = VIMO_V_Encoder_SetNetTypeParams(target, &net);
        if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetNetTypeParams:ret(%d)", ret);
    }
    return 0;
}

// Returns 1 and overwrites both values when a size fits; returns 0 and leaves them untouched
// otherwise.
uint32_t GetH263StantardSize(uint32_t* puiWidth, uint32_t* puiHeight) {
    if (puiWidth == nullptr || puiHeight == nullptr) {
        MMV_LOG_ERR("err>GetH263StantardSize input error:NULL == puiWidth || NULL == puiHeight");
        return 0;
    }
    // The largest standard size whose width and height both fit.
    for (int i = 3; i >= 0; --i) {
        const MmvFrameSize& size = g_astFrameSizes[auiH263Params[i]];
        // Both sides must fit: 640x480 gives 352x288, since 704x576 is too large. 176x120 gives
        // 128x96 because its height is short of 144, and 100x100 finds nothing.
        if (size.uiWidth <= *puiWidth && size.uiHeight <= *puiHeight) {
            *puiWidth = size.uiWidth;
            *puiHeight = size.uiHeight;
            MMV_LOG_INFO("output: width:%d, height:%d", static_cast<int>(*puiWidth), static_cast<int>(*puiHeight));
            return 1;
        }
    }
    MMV_LOG_ERR("err>can't find param");
    return 0;
}
