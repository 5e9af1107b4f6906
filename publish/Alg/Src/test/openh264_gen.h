// Test streams made by the openh264 encoder through its library, with what x264 never writes: temporal layers
// (pictures of the top layer unreferenced, lower layers reached by list reordering and unmarked by memory
// operations), long-term frames marked on the receiver's feedback and referred to after a simulated loss, and
// several reference frames. The openh264 decoder runs beside the encoder: it answers the marking feedback like a
// receiver would, and its pictures are one of the references the decoder under test must equal.
#ifndef QOR264D_OPENH264_GEN_H
#define QOR264D_OPENH264_GEN_H

#include <wels/codec_api.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qor264d_test {

struct Oh264Config {
    const char* name;
    int width;
    int height;
    int frames;
    int temporal_layers = 1;
    int refs = 1;
    bool long_term = false;
    // With long-term frames: frames (counted from 0) before which a loss is reported, so that the encoder
    // predicts from the last long-term frame the receiver confirmed.
    std::vector<int> losses_before = {};
    bool cabac = false;
    SliceModeEnum slice_mode = SM_SINGLE_SLICE;
    unsigned slice_arg = 0;  // slice count (fixed count) or bytes (size limited)
    unsigned intra_period = 0;
    int qp = 0;  // 0: rate control at `bitrate`
    int bitrate = 300000;
    int deblock_idc = 0;
    int alpha_offset = 0;
    int beta_offset = 0;
    bool prefix_nal = false;
    EUsageType usage = CAMERA_VIDEO_REAL_TIME;
    bool still = false;  // a screen-like source: the background stands, only the square moves
    unsigned seed = 1;
};

struct Oh264Stream {
    std::vector<uint8_t> bytes;      // Annex B, every unit with a 4-byte start code
    std::vector<uint8_t> reference;  // the openh264 decoder's pictures, planar 4:2:0, visible area
    int frames = 0;
    int long_term_marks = 0;  // marks the receiver confirmed
    std::string error;        // empty on success
};

// A moving, textured, noisy test source: a background scrolling at (dx, dy) per frame with a square crossing it
// on its own path, and noise from a fixed seed, so that motion search finds vectors of every size.
inline std::vector<uint8_t> oh264_source(int w, int h, int t, unsigned seed, bool still) {
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
    uint32_t noise = seed * 2654435761u + static_cast<uint32_t>(t) * 40503u + 1;
    auto rnd = [&noise] {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return noise;
    };
    const int dx = still ? 0 : static_cast<int>(seed % 5) + 1, dy = still ? 0 : static_cast<int>(seed % 3);
    const int sx = (t * 7 + static_cast<int>(seed) * 11) % (w > 16 ? w - 16 : 1);
    const int sy = (t * 3 + static_cast<int>(seed) * 5) % (h > 16 ? h - 16 : 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int u = x + dx * t, v = y + dy * t;
            int s =
                ((u * 5 + v * 3) & 127) + (((u >> 3) ^ (v >> 3)) & 1) * 64 + (still ? 0 : static_cast<int>(rnd() % 13));
            if (x >= sx && x < sx + 16 && y >= sy && y < sy + 16) {
                s = 235 - ((x - sx) * 9 + (y - sy) * 4) % 60;
            }
            f[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(s > 255 ? 255 : s);
        }
    }
    const int cw = w / 2, ch = h / 2;
    uint8_t* cb = f.data() + static_cast<size_t>(w) * h;
    uint8_t* cr = cb + static_cast<size_t>(cw) * ch;
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            cb[y * cw + x] = static_cast<uint8_t>(96 + ((x + dx * t / 2) * 3 & 63) + (still ? 0 : rnd() % 5));
            cr[y * cw + x] = static_cast<uint8_t>(160 - ((y + dy * t / 2) * 2 & 63) + (still ? 0 : rnd() % 5));
        }
    }
    return f;
}

// Encodes `c.frames` frames of the test source; decodes each access unit with the openh264 decoder as it comes
// and answers long-term marks with success feedback.
inline Oh264Stream oh264_encode(const Oh264Config& c) {
    Oh264Stream out;
    ISVCEncoder* enc = nullptr;
    ISVCDecoder* dec = nullptr;
    if (WelsCreateSVCEncoder(&enc) != 0 || enc == nullptr) {
        out.error = "WelsCreateSVCEncoder failed";
        return out;
    }
    if (WelsCreateDecoder(&dec) != 0 || dec == nullptr) {
        WelsDestroySVCEncoder(enc);
        out.error = "WelsCreateDecoder failed";
        return out;
    }
    int quiet = WELS_LOG_QUIET;
    enc->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
    dec->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);

    SEncParamExt p;
    enc->GetDefaultParams(&p);
    p.iUsageType = c.usage;
    p.iPicWidth = c.width;
    p.iPicHeight = c.height;
    p.fMaxFrameRate = 25.0f;
    p.iTargetBitrate = c.bitrate;
    p.iRCMode = c.qp > 0 ? RC_OFF_MODE : RC_BITRATE_MODE;
    p.bEnableFrameSkip = false;
    p.iTemporalLayerNum = c.temporal_layers;
    p.iSpatialLayerNum = 1;
    p.iNumRefFrame = c.refs;
    p.uiIntraPeriod = c.intra_period;
    p.bEnableLongTermReference = c.long_term;
    p.iLTRRefNum = c.long_term ? 2 : 0;
    p.iLtrMarkPeriod = 4;
    p.bIsLosslessLink = false;
    p.iEntropyCodingModeFlag = c.cabac ? 1 : 0;
    p.iMultipleThreadIdc = 1;
    p.bUseLoadBalancing = false;
    p.iLoopFilterDisableIdc = c.deblock_idc;
    p.iLoopFilterAlphaC0Offset = c.alpha_offset;
    p.iLoopFilterBetaOffset = c.beta_offset;
    p.bPrefixNalAddingCtrl = c.prefix_nal;
    p.bEnableSceneChangeDetect = false;
    p.bEnableBackgroundDetection = false;
    p.bEnableDenoise = false;
    SSpatialLayerConfig& layer = p.sSpatialLayers[0];
    layer.iVideoWidth = c.width;
    layer.iVideoHeight = c.height;
    layer.fFrameRate = 25.0f;
    layer.iSpatialBitrate = c.bitrate;
    layer.iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
    layer.uiProfileIdc = c.cabac ? PRO_MAIN : PRO_BASELINE;
    layer.iDLayerQp = c.qp > 0 ? c.qp : 26;
    layer.sSliceArgument.uiSliceMode = c.slice_mode;
    if (c.slice_mode == SM_FIXEDSLCNUM_SLICE) {
        layer.sSliceArgument.uiSliceNum = c.slice_arg;
    } else if (c.slice_mode == SM_SIZELIMITED_SLICE) {
        layer.sSliceArgument.uiSliceSizeConstraint = c.slice_arg;
        p.uiMaxNalSize = c.slice_arg;
    }
    if (enc->InitializeExt(&p) != 0) {
        out.error = "InitializeExt refused the settings";
    }
    int format = videoFormatI420;
    enc->SetOption(ENCODER_OPTION_DATAFORMAT, &format);

    SDecodingParam dp;
    std::memset(&dp, 0, sizeof dp);
    dp.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_DEFAULT;
    dp.eEcActiveIdc = ERROR_CON_DISABLE;
    if (out.error.empty() && dec->Initialize(&dp) != 0) {
        out.error = "decoder Initialize failed";
    }

    auto take_picture = [&out, &c](const SBufferInfo& info, unsigned char* const planes[3]) {
        const int w = info.UsrData.sSystemBuffer.iWidth, h = info.UsrData.sSystemBuffer.iHeight;
        if (w != c.width || h != c.height) {
            out.error = "openh264 decoder returned " + std::to_string(w) + "x" + std::to_string(h);
            return;
        }
        for (int plane = 0; plane < 3; ++plane) {
            const int pw = plane ? w / 2 : w, ph = plane ? h / 2 : h;
            const int stride = info.UsrData.sSystemBuffer.iStride[plane ? 1 : 0];
            for (int y = 0; y < ph; ++y) {
                out.reference.insert(out.reference.end(), planes[plane] + static_cast<long>(y) * stride,
                                     planes[plane] + static_cast<long>(y) * stride + pw);
            }
        }
        ++out.frames;
    };

    size_t loss = 0;
    for (int t = 0; t < c.frames && out.error.empty(); ++t) {
        if (loss < c.losses_before.size() && c.losses_before[loss] == t) {
            ++loss;
            int frame_num = -1;
            dec->GetOption(DECODER_OPTION_FRAME_NUM, &frame_num);
            SLTRRecoverRequest req;
            std::memset(&req, 0, sizeof req);
            req.uiFeedbackType = LTR_RECOVERY_REQUEST;
            req.iLastCorrectFrameNum = frame_num - 1;  // the last picture counts as lost
            req.iCurrentFrameNum = frame_num;
            dec->GetOption(DECODER_OPTION_IDR_PIC_ID, &req.uiIDRPicId);
            enc->SetOption(ENCODER_LTR_RECOVERY_REQUEST, &req);
        }
        std::vector<uint8_t> src = oh264_source(c.width, c.height, t, c.seed, c.still);
        SSourcePicture pic;
        std::memset(&pic, 0, sizeof pic);
        pic.iColorFormat = videoFormatI420;
        pic.iPicWidth = c.width;
        pic.iPicHeight = c.height;
        pic.iStride[0] = c.width;
        pic.iStride[1] = pic.iStride[2] = c.width / 2;
        pic.pData[0] = src.data();
        pic.pData[1] = src.data() + static_cast<size_t>(c.width) * c.height;
        pic.pData[2] = pic.pData[1] + static_cast<size_t>(c.width / 2) * (c.height / 2);
        pic.uiTimeStamp = t * 40;
        SFrameBSInfo bs;
        std::memset(&bs, 0, sizeof bs);
        if (enc->EncodeFrame(&pic, &bs) != cmResultSuccess) {
            out.error = "EncodeFrame failed at frame " + std::to_string(t);
            break;
        }
        if (bs.eFrameType == videoFrameTypeSkip) {
            continue;
        }
        std::vector<uint8_t> unit;
        for (int l = 0; l < bs.iLayerNum; ++l) {
            const SLayerBSInfo& li = bs.sLayerInfo[l];
            size_t size = 0;
            for (int n = 0; n < li.iNalCount; ++n) {
                size += static_cast<size_t>(li.pNalLengthInByte[n]);
            }
            unit.insert(unit.end(), li.pBsBuf, li.pBsBuf + size);
        }
        out.bytes.insert(out.bytes.end(), unit.begin(), unit.end());
        unsigned char* planes[3] = {};
        SBufferInfo info;
        std::memset(&info, 0, sizeof info);
        dec->DecodeFrameNoDelay(unit.data(), static_cast<int>(unit.size()), planes, &info);
        if (info.iBufferStatus == 1) {
            take_picture(info, planes);
        }
        int marked = 0;
        dec->GetOption(DECODER_OPTION_LTR_MARKING_FLAG, &marked);
        if (c.long_term && marked) {
            SLTRMarkingFeedback fb;
            std::memset(&fb, 0, sizeof fb);
            fb.uiFeedbackType = LTR_MARKING_SUCCESS;
            dec->GetOption(DECODER_OPTION_IDR_PIC_ID, &fb.uiIDRPicId);
            dec->GetOption(DECODER_OPTION_LTR_MARKED_FRAME_NUM, &fb.iLTRFrameNum);
            enc->SetOption(ENCODER_LTR_MARKING_FEEDBACK, &fb);
            ++out.long_term_marks;
        }
    }
    // The decoder holds the last picture back until told the stream has ended.
    for (int more = 1; more && out.error.empty();) {
        unsigned char* planes[3] = {};
        SBufferInfo info;
        std::memset(&info, 0, sizeof info);
        dec->FlushFrame(planes, &info);
        more = info.iBufferStatus == 1;
        if (more) {
            take_picture(info, planes);
        }
    }
    dec->Uninitialize();
    enc->Uninitialize();
    WelsDestroyDecoder(dec);
    WelsDestroySVCEncoder(enc);
    return out;
}

}  // namespace qor264d_test

#endif
