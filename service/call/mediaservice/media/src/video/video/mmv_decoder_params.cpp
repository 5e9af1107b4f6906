// Receive-side settings of a channel as the engine's decoder records, and the two calls that change the receive FEC
// and the ARQ capability of an open channel.
#include <string.h>

#include "mmv_internal.h"

// DecoderChannelMode hands this word out for data channels with a nonzero uiDecChannelModeFlag,
// and DecoderSetBasicParams uses it for the extra payload types of multi-stream data channels. It
// belongs to the process, not to one channel.
uint32_t g_enChannelMode = 0;

namespace {

// Decides whether DecoderSetBasicParams fills the three TMMBR rate words. When it is false they
// keep the zeros of the memset. A data channel qualifies only while its decoder is not virtual.
bool WordsSixToEight(const tagMMV* mmv) {
    return mmv->enCaptureType == MMV_CAPTURE_CAMERA || mmv->enCaptureType == MMV_CAPTURE_PICTURE ||
           (mmv->enCaptureType == MMV_CAPTURE_DATA && mmv->bDecIsVirtual == 0);
}

// Decoder type and maximum size of a codec number (other numbers decode as H.264).
void CodecWords(const tagMMV* mmv, int32_t codec, VIMO_V_DECODER_PARAMS& p) {
    // Just the type and the two size limits are written, so a caller may reuse one record for
    // several codecs and keep its other fields. The HD H.264 decoder needs both the channel's wish
    // and the engine's support flag; with either at 0 the plain one is taken.
    switch (codec) {
        case 1:
            p.uiDecoderType = VIMO_V_DECODER_H263;
            p.uiMaxWidth = 704;
            p.uiMaxHeight = 576;
            break;
        case 2:
            p.uiDecoderType = VIMO_V_DECODER_H265;
            p.uiMaxWidth = 1920;
            p.uiMaxHeight = 1080;
            break;
        default:
            p.uiDecoderType = mmv->bHDDecoder != 0 && g_bSupportH264HdDecoder != 0 ? VIMO_V_DECODER_H264_HD
                                                                                   : VIMO_V_DECODER_H264;
            p.uiMaxWidth = 1920;
            p.uiMaxHeight = 1088;
            break;
    }
}

}  // namespace

// Gives the engine's channel mode as 3, 0 or, for data, the global word. Data with a nonzero
// uiDecChannelModeFlag takes the global word even when TMMBR is off; without the flag, TMMBR alone
// decides between 3 and 0.
uint32_t DecoderChannelMode(const tagMMV* pstMmv) {
    if (pstMmv->enCaptureType == MMV_CAPTURE_DATA) {
        if (pstMmv->uiDecChannelModeFlag != 0) return g_enChannelMode;
        return pstMmv->bEnableTmmbr != 0 ? 3 : 0;
    }
    // Camera and picture channels without multi-stream ignore uiDecChannelModeFlag. With TMMBR on
    // and the flag at 1, a camera gives 3 while bSvc is 0, but 0 once bSvc is set.
    const bool cameraLike = (pstMmv->enCaptureType == MMV_CAPTURE_CAMERA || pstMmv->enCaptureType == MMV_CAPTURE_PICTURE) &&
                            pstMmv->bSvc == 0;
    return pstMmv->bEnableTmmbr != 0 && (cameraLike || pstMmv->uiDecChannelModeFlag == 0) ? 3 : 0;
}

// Picks one loss-protection mode from the FEC type, the receive codec and ARQ. A FEC type that
// does not suit the codec falls through to the ARQ choice: type 3 with codec 2 gives 20 with ARQ
// on and 0 with it off.
uint32_t DecoderAntiPktLoss(const tagMMV* pstMmv) {
    const bool h264 = pstMmv->iDecCodNo == 0, h265 = pstMmv->iDecCodNo == 2;
    uint32_t mode;
    if (pstMmv->uiDecFecType == 4 && (h264 || h265))
        mode = pstMmv->uiArq != 0 ? 33 : 12;
    else if (pstMmv->uiDecFecType == 3 && h264)
        mode = 11;
    else if (pstMmv->uiDecFecType == 1)
        mode = 10;
    else
        mode = pstMmv->uiArq != 0 ? 20 : 0;
    // NACK comes last and replaces whatever was chosen above. FEC type 4 with receive codec 2 and
    // ARQ on first gives 33, then 30 if NACK is supported and iEncCodNo is 0. This test reads the
    // send codec, not the receive codec.
    if (pstMmv->bSupportNack != 0 && pstMmv->iEncCodNo == 0) mode = 30;
    return mode;
}

// Sends the main payload type first, then the extra ones, all through the same record. Returns 4
// for a null channel, 1 as soon as the engine refuses a payload type, and 0 otherwise. Types
// accepted before a refusal are not taken back here.
uint32_t DecoderSetBasicParams(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    VIMO_V_DECODER_PARAMS p;
    // Fields that are not set below, such as the rate words of some channels, must reach the
    // engine as zero rather than as stack contents.
    memset(&p, 0, sizeof p);
    p.bDataChannel = pstMmv->enCaptureType == MMV_CAPTURE_DATA ? 1 : 0;
    CodecWords(pstMmv, pstMmv->iDecCodNo, p);
    p.usCurrentPt = pstMmv->uiDecPayloadType;
    p.auiFlag[0] = 1;
    p.auiFlag[1] = 1;
    p.eAntiPktLoss = DecoderAntiPktLoss(pstMmv);
    if (WordsSixToEight(pstMmv)) {
        p.uiTmmbrBitRate = pstMmv->uiTmmbrBitRate;
        // The adaptive table's last entry in use gives the floor when there is more than one.
        const uint32_t n = pstMmv->uiResolutionAdjNum > 4 ? 4 : pstMmv->uiResolutionAdjNum;
        // With uiResolutionAdjNum at 3 the floor is entry 2; with 6 it is cut to 4 and entry 3 is
        // read. A count of 0 or 1 uses the channel's own minimum, which also keeps n - 1 from
        // wrapping below zero.
        p.uiTmmbrMinBitRate = n <= 1 ? pstMmv->uiTmmbrMinBitRate : pstMmv->astResolutionAdj[n - 1].uiMinBitRate;
        p.uiTmmbrMaxBitRate = pstMmv->uiTmmbrMaxBitRate;
        MMV_LOG_INFO("uiTMMBRBitRate:%u[%u, %u]", p.uiTmmbrBitRate, p.uiTmmbrMinBitRate, p.uiTmmbrMaxBitRate);
    }
    MMV_LOG_INFO("VIMO_V_Decoder_SetParams:usCurrentPt:%d eAntiPktLoss is %d", p.usCurrentPt, p.eAntiPktLoss);
    p.uiChannelMode = DecoderChannelMode(pstMmv);
    MMV_LOG_INFO("Channel Mode:%d", p.uiChannelMode);
    int32_t ret = VIMO_V_Decoder_SetParams(pstMmv->hDecChannel, &p);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Decoder_SetParams:%d", ret);
        return 1;
    }
    MMV_LOG_INFO("VIMO_V_Decoder_SetParams ok");
    // One-byte RTP header extensions can carry ids 1 to 14, so any other value means there is
    // nothing to register. A refusal by the engine is just logged, and the payload types that
    // follow are still set.
    if (pstMmv->uiRtpHdrExtId >= 1 && pstMmv->uiRtpHdrExtId <= 14 && pstMmv->iEncCodNo == 0) {
        const uint8_t id = static_cast<uint8_t>(pstMmv->uiRtpHdrExtId);
        ret = VIMO_V_Decoder_SetHighExtAttribute(pstMmv->hDecChannel, 101, &id);
        if (ret == 0)
            MMV_LOG_INFO("VIMO_V_Decoder_SetHighExtAttribute ok uiHarqId(%d)", id);
        else
            MMV_LOG_ERR("err>VIMO_V_Decoder_SetHighExtAttribute:ret(%d)", ret);
    }
    // Extra payload types; the list holds at most 18 whatever its count says.
    const uint32_t count = pstMmv->usDecPtNum > 18 ? 18 : pstMmv->usDecPtNum;
    for (uint32_t i = 0; i < count; ++i) {
        // Overwrites the decoder type and sizes of the main payload type; the rates, flags and
        // loss mode carry over. The cast turns a stored 0xFFFF into -1, which decodes as H.264 by
        // the default case.
        CodecWords(pstMmv, static_cast<int16_t>(pstMmv->ausDecPtCodec[i]), p);
        const uint32_t pt = pstMmv->ausDecPtList[i];
        // RTP payload types have seven bits, so larger numbers cannot occur on the wire. The main
        // type was set before the loop, and repeating it here could replace its codec with that of
        // the list.
        if (pt > 127 || pt == pstMmv->uiDecPayloadType) continue;
        p.usCurrentPt = pt;
        // The extra types of a multi-stream data channel take the global mode without looking at
        // uiDecChannelModeFlag, unlike the main type.
        if (pstMmv->enCaptureType == MMV_CAPTURE_DATA && pstMmv->bSvc != 0) p.uiChannelMode = g_enChannelMode;
        MMV_LOG_INFO("VIMO_V_Decoder_SetParams:usCurrentPt(%d)eAntiPktLoss(%d)", p.usCurrentPt, p.eAntiPktLoss);
        ret = VIMO_V_Decoder_SetParams(pstMmv->hDecChannel, &p);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Decoder_SetParams:%d", ret);
            return 1;
        }
        MMV_LOG_INFO("VIMO_V_Decoder_SetParams ok");
    }
    // Reached once all payload types were accepted. The result is dropped, so a refusal does not
    // change the return value.
    const VIMO_V_DECODER_CHR_PARAMS chr{{33, 5, 25}};
    (void)VIMO_V_Decoder_SetChrParams(pstMmv->hDecChannel, &chr);
    return 0;
}

// Pushes either the private FEC payload types or the ARQ latency, never both: the first needs FEC
// type 1, the second type 0 or 5 with ARQ on. Other types send nothing. Engine errors are logged
// and the result stays 0.
uint32_t DecoderSetFecParams(tagMMV* pstMmv, VIMO_V_HANDLE hDecChannel) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    if (pstMmv->uiDecFecType == 1) {
        MMV_LOG_INFO("VIMO_V_Decoder_SetPrivateFecParams hDecChannel:%x", static_cast<uint32_t>(hDecChannel));
        // The second payload number goes first in this record, the same order in which
        // MMVSetFecRecv receives the two.
        const VIMO_V_ENCODER_PRIVATE_FEC_PARAMS fec{pstMmv->uiDecFecPt2, pstMmv->uiDecFecPt1};
        const int32_t ret = VIMO_V_Decoder_SetPrivateFecParams(hDecChannel, &fec);
        if (ret == 0)
            MMV_LOG_INFO("VIMO_V_Decoder_SetPrivateFecParams ok");
        else
            MMV_LOG_ERR("err>VIMO_V_Decoder_SetPrivateFecParams:ret(%d)", ret);
    }
    if (pstMmv->uiArq != 0 && (pstMmv->uiDecFecType == 0 || pstMmv->uiDecFecType == 5)) {
        MMV_LOG_INFO("VIMO_V_Decoder_SetArqParams hDecChannel:%x uiArqLatency:%u", static_cast<uint32_t>(hDecChannel),
                     pstMmv->uiArqLatency);
        const int32_t ret = VIMO_V_Decoder_SetArqParams(hDecChannel, pstMmv->uiArqLatency);
        if (ret == 0)
            MMV_LOG_INFO("VIMO_V_Decoder_SetArqParams ok");
        else
            MMV_LOG_ERR("err>VIMO_V_Decoder_SetArqParams:ret(%d)", ret);
    }
    return 0;
}

// Runs the basic settings before the FEC or ARQ ones. Their results go to the log, and a channel
// that is not null gets 0 back.
uint32_t DecoderSetParams(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    MMV_LOG_INFO("DecoderSetBasicParams result:%u", DecoderSetBasicParams(pstMmv));
    MMV_LOG_INFO("DecoderSetFecParams result:%u", DecoderSetFecParams(pstMmv, pstMmv->hDecChannel));
    return 0;
}

// Selects FIR method 1 on the given decoder. Unlike DecoderSetFecParams, it reports an engine
// refusal to its caller as 1.
uint32_t DecoderSetRtcpParams(tagMMV* pstMmv, VIMO_V_HANDLE hDecChannel) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    MMV_LOG_INFO("VIMO_V_Decoder_SetFirParams hDecChannel:%x enFirMethod:%d", static_cast<uint32_t>(hDecChannel), 1);
    const int32_t ret = VIMO_V_Decoder_SetFirParams(hDecChannel, 1);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Decoder_SetFirParams:ret(%d)", ret);
        return 1;
    }
    MMV_LOG_INFO("VIMO_V_Decoder_SetFirParams ok");
    return 0;
}

namespace {

// The checks of these two entry points, with their own texts (a null channel is a plain failure here).
bool Initialised() {
    if (g_bMMVInited.load() != 0) return true;
    MMV_LOG_ERR("mmv is uninit!");
    return false;
}

// The null test comes first so that the instance lookup gets a real handle. The entry points cast
// the handle to a channel only after this returns true.
bool Listed(MMV_HANDLE hMmv) {
    if (hMmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null ");
        return false;
    }
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("can not find the instance!");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Takes three words: second payload type, first payload type, FEC type. The checks run in the
// order engine state, parameters, channel, so with both pointers null the caller gets the
// parameter error.
int32_t MMVSetFecRecv(MMV_HANDLE hMmv, const uint32_t* pauiFec) {
    MMV_LOG_INFO("Enter(%08x)", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pauiFec)));
    if (!Initialised()) return MMV_RESULT_UNINIT;
    if (pauiFec == nullptr) {
        MMV_LOG_ERR("pstFecParams is null!");
        return MMV_RESULT_NULL_CHANNEL;
    }
    if (!Listed(hMmv)) return MMV_RESULT_FAIL;
    tagMMV* mmv = static_cast<tagMMV*>(hMmv);
    MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
    // The type word decides whether anything happens. Without a decoder, or with an unchanged
    // type, the call succeeds and stores nothing.
    if (mmv->hDecChannel != 0 && pauiFec[2] != mmv->uiDecFecType) {
        mmv->uiDecFecPt2 = pauiFec[0];
        mmv->uiDecFecPt1 = pauiFec[1];
        mmv->uiDecFecType = pauiFec[2];
        const uint32_t ret = DecoderSetParams(mmv);
        if (ret != 0) MMV_LOG_ERR("err>DecoderSetParams fec:ret(%d)", ret);
    }
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVSetARQCaps(MMV_HANDLE hMmv, uint32_t uiArq) {
    MMV_LOG_INFO("Enter() bIsEnableARQ: %d", uiArq);
    if (!Initialised()) return MMV_RESULT_UNINIT;
    if (!Listed(hMmv)) return MMV_RESULT_FAIL;
    tagMMV* mmv = static_cast<tagMMV*>(hMmv);
    // ARQ is switched through the encoder, so a channel without one keeps its old uiArq and still
    // gets success.
    if (mmv->hEncChannel == 0 || uiArq == mmv->uiArq) return MMV_RESULT_OK;
    // Must be stored before the calls below, because DecoderAntiPktLoss reads it: with no FEC and
    // no NACK, turning ARQ on moves the decoder from mode 0 to 20.
    mmv->uiArq = uiArq;
    uint32_t ret = EncoderSetParams(mmv);
    // Each step runs only if the one before it returned 0, so the first error is the one handed
    // back.
    if (ret == 0) ret = EncoderSetArsParams(mmv, 0);
    if (ret == 0) ret = DecoderSetBasicParams(mmv);
    if (ret != 0) MMV_RETURN(static_cast<int32_t>(ret));
    return MMV_RESULT_OK;
}

}  // extern "C"
