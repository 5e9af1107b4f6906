// The session's decisions on how a video encoder may change: the caller's change-codec function asked for the
// next capture format, a requested change merged into a modification record, and the data-rate clamp.
#include <string.h>

#include "MediaServiceGlobal.h"
#include "MediaSessionImpl.h"

namespace {

constexpr uint32_t kMinRate = 12;
constexpr uint32_t kH263MaxRate = 2000;
constexpr uint32_t kOtherMaxRate = 30000;
// Bits of the modification record's uiFlag. They can be combined, and GetModifyApplyFmtParam tests
// each one on its own.
constexpr uint32_t kModifyRates = 0x01;
constexpr uint32_t kModifyFrameRate = 0x02;
constexpr uint32_t kModifyCodec = 0x10;
// The capture kind that selects the data stream's callback; any other kind uses main video's.
constexpr uint32_t kCaptureData = 5;

} // namespace

// The four pointers are in and out: they carry the current format to the registered function and
// bring the next one back. Returns -1 for a missing record, a null pointer or a negative answer
// from the function.
int32_t CMediaSession::GetChangeCodecParam(uint32_t captureKind, uint32_t target, uint32_t maxSize, uint32_t* width,
                                           uint32_t* height, uint32_t* frameRate, uint32_t* bitRate) const {
    MEDIA_TRACE();
    if (m_pVideoParams == nullptr || m_pDataParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "m_pVideoParams or m_pDataParams NULL");
        return -1;
    }
    if (width == nullptr || height == nullptr || frameRate == nullptr || bitRate == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "input error");
        return -1;
    }
    MEDIA_CHANGE_CODEC_FUNC fn = nullptr;
    if (captureKind == kCaptureData) {
        fn = m_pDataParams->m_uiChangeCodecFun;
        MEDIA_LOG(MEDIA_LOG_INFO, "m_pDataParams m_uiChangeCodecFun : %x",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn)));
    } else {
        fn = m_pVideoParams->m_uiChangeCodecFun;
        MEDIA_LOG(MEDIA_LOG_INFO, "m_pVideoParams m_uiChangeCodecFun : %x",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn)));
    }
    // Having no function registered is not an error: the format stays as the caller passed it.
    if (fn == nullptr) return 0;
    // Saved before the call because the function writes through the same pointers; the log needs
    // both formats.
    const uint32_t oldWidth = *width, oldHeight = *height, oldRate = *frameRate, oldBitRate = *bitRate;
    // Nothing is restored on failure, so after -1 the four values are whatever the function left
    // in them.
    if (fn(target, maxSize, width, height, frameRate, bitRate) < 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "GET_CHANGE_CODEC_CALLBACK failed");
        return -1;
    }
    MEDIA_LOG(MEDIA_LOG_INFO,
              "GET_CHANGE_CODEC_CALLBACK : from (%ux%u@%ufps@%ubps) to (%ux%u@%ufps@%ubps) when (%ubps, maxsize:%u)",
              oldWidth, oldHeight, oldRate, oldBitRate, *width, *height, *frameRate, *bitRate, target, maxSize);
    return 0;
}

// Forces both limits into 12 to upper. A bad maximum becomes upper and a bad minimum becomes 12.
// With kind 1, a range of 2500 to 5000 becomes 12 to 2000; with another kind, 500 to 400 becomes
// 12 to 400.
void CMediaSession::CheckEncoderBitrate(int32_t kind, uint32_t* minRate, uint32_t* maxRate) const {
    MEDIA_TRACE();
    if (minRate == nullptr || maxRate == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "CheckEncoderBitrate input is null");
        return;
    }
    const uint32_t upper = kind == 1 ? kH263MaxRate : kOtherMaxRate;
    // The maximum is corrected first because the minimum is then compared with it.
    if (*maxRate < kMinRate || *maxRate > upper) *maxRate = upper;
    if (*minRate < kMinRate || *minRate > upper || *minRate >= *maxRate) *minRate = kMinRate;
}

// Merges a requested change into the current encoder settings. The session's record is only read;
// results go back through modify, and only when something differs. Returns -1 for a null argument
// or a codec that isn't accepted.
int32_t CMediaSession::GetModifyApplyFmtParam(CMediaVideoCodec* modify, const CMediaVideoCodec* second) {
    MEDIA_TRACE();
    if (modify == nullptr || second == nullptr || m_pVideoParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "(KELTO_NULL == pstModifyEncoder) || (KELTO_NULL == pstModifyEncoder)");
        return -1;
    }
    const CMediaVideoCodec& e = m_pVideoParams->stEncoder;
    // Start from the current settings, so a value whose flag is not set counts as unchanged in the
    // comparison below.
    uint32_t dataRate = e.uiBitRate;
    uint32_t minRate = e.uiEncMinBitrate;
    uint32_t maxRate = e.uiEncMaxBitrate;
    uint32_t frameRate = e.usFrameRate;
    uint32_t minFrameRate = e.uiMinFramerate;
    if ((modify->uiFlag & kModifyRates) != 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "modify min-datarate:%u", modify->uiEncMinBitrate);
        MEDIA_LOG(MEDIA_LOG_INFO, "modify max-datarate:%u", modify->uiEncMaxBitrate);
        // A zero limit means the request leaves that limit as it is.
        if (modify->uiEncMinBitrate != 0) minRate = modify->uiEncMinBitrate;
        if (modify->uiEncMaxBitrate != 0) maxRate = modify->uiEncMaxBitrate;
        const uint32_t decoderRate = m_pVideoParams->stDecoder.uiBitRate;
        // The new rate may not exceed the decoder's. A request for 4000 against a decoder rate of
        // 2000 gives 2000.
        if (modify->uiBitRate > decoderRate) {
            MEDIA_LOG(MEDIA_LOG_INFO, "modify DataRate change(%u to %u)", e.uiBitRate, decoderRate);
            dataRate = decoderRate;
        } else {
            MEDIA_LOG(MEDIA_LOG_INFO, "modify datarate:%u", modify->uiBitRate);
            dataRate = modify->uiBitRate;
        }
    }
    if ((modify->uiFlag & kModifyFrameRate) != 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "modify framerate : %u", static_cast<uint32_t>(modify->usFrameRate));
        frameRate = modify->usFrameRate;
        // A minimum frame rate of 0 or 1 keeps the current one.
        if (modify->uiMinFramerate > 1) minFrameRate = modify->uiMinFramerate;
    }
    // Only kind 1 changes the rate ceiling later on; -1 and 0 lead to the same one.
    int32_t kind = -1;
    if ((modify->uiFlag & kModifyCodec) != 0) {
        // Payload types up to 95 lie below RTP's dynamic range, and of these only 34, H.263, is
        // accepted. Above 95 the number doesn't identify a codec, so the current encoder's name
        // decides; an empty name leaves kind at -1.
        if (modify->uiPayloadType <= 95) {
            if (modify->uiPayloadType != 34) {
                MEDIA_LOG(MEDIA_LOG_ERR, "can not find the codec!");
                return -1;
            }
            kind = 1;
        } else if (!e.strCodecName.empty()) {
            if (e.strCodecName != "H264") {
                MEDIA_LOG(MEDIA_LOG_ERR, "can not find the codec!");
                return -1;
            }
            kind = 0;
        }
    }
    // A codec flag with no change of rate or frame rate ends here too, and modify is left
    // untouched.
    if (frameRate == e.usFrameRate && dataRate == e.uiBitRate && minFrameRate == e.uiMinFramerate &&
        minRate == e.uiEncMinBitrate && maxRate == e.uiEncMaxBitrate) {
        return 0;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "modify different:width(%u to %u),height(%u to %u),framerate(%u to %u),bitrate(%u to %u)",
              e.uiWidth, e.uiWidth, e.uiHeight, e.uiHeight, static_cast<uint32_t>(e.usFrameRate), frameRate,
              e.uiBitRate, dataRate);
    MEDIA_LOG(MEDIA_LOG_INFO, "modify different:min-limit width(%u to %u),min-limit height(%u to %u)", e.uiMinWidth,
              e.uiMinWidth, e.uiMinHeight, e.uiMinHeight);
    // The minimum size can't be changed by a request: the encoder's own values overwrite whatever
    // modify held.
    modify->uiMinWidth = e.uiMinWidth;
    modify->uiMinHeight = e.uiMinHeight;
    MEDIA_LOG(MEDIA_LOG_INFO, "datarate range:input[%u,%u]", minRate, maxRate);
    CheckEncoderBitrate(kind, &minRate, &maxRate);
    MEDIA_LOG(MEDIA_LOG_INFO, "datarate range:output[%u,%u]", minRate, maxRate);
    modify->uiEncMinBitrate = minRate;
    modify->uiEncMaxBitrate = maxRate;
    uint32_t reported = dataRate;
    if (reported > maxRate) {
        MEDIA_LOG(MEDIA_LOG_INFO, "old datarate change to Maxbitrate(%u to %u)", reported, maxRate);
        reported = maxRate;
    }
    if (reported < minRate) MEDIA_LOG(MEDIA_LOG_INFO, "input datarate change to Minbitrate(%u to %u)", reported, minRate);
    return 0;
}
