// The repeats that keep the coder's stream a picture for every frame: openh264 skipping frames of a hard picture
// at a low rate, each skipped frame repeated and the coded ones numbered on behind the repeats. The stream decodes
// (libavcodec) to one picture a frame: each repeat the picture before it, the coded ones exactly the pictures of
// the stream without repeats, across a forced IDR picture too, and every slice within the size the coder was
// given plus the growth the repeater allows for. A stream the repeats cannot follow gets none.
#include <gtest/gtest.h>
#include <string.h>
#include <wels/codec_api.h>

#include <algorithm>
#include <vector>

#include "testkit/h264_decode.h"
#include "vimo_internal.h"
#include "vimo_test_pictures.h"

namespace {

using Nals = std::vector<std::pair<size_t, size_t>>;

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kSlice = 1188;  // what the projection stream's slices may take

struct Unit {
    std::vector<uint8_t> bytes;
    Nals nals;
    bool skipped = false;
};

// openh264 as the engine sets it up for the projection stream, frame skipping on; Baseline with size-limited
// slices, or Main with CABAC.
class Coder {
public:
    explicit Coder(bool cabac) {
        EXPECT_EQ(WelsCreateSVCEncoder(&enc_), 0);
        SEncParamExt ext;
        enc_->GetDefaultParams(&ext);
        ext.iUsageType = CAMERA_VIDEO_REAL_TIME;
        ext.iPicWidth = kWidth;
        ext.iPicHeight = kHeight;
        ext.fMaxFrameRate = 25;
        ext.iTargetBitrate = 200000;
        ext.iMaxBitrate = 400000;
        ext.iRCMode = RC_BITRATE_MODE;
        ext.iMinQp = 12;
        ext.iMaxQp = 51;
        ext.bEnableFrameSkip = true;
        ext.bEnableSceneChangeDetect = false;
        ext.uiIntraPeriod = 0;
        ext.iNumRefFrame = 1;
        ext.iMultipleThreadIdc = 1;
        ext.eSpsPpsIdStrategy = CONSTANT_ID;
        ext.iEntropyCodingModeFlag = cabac ? 1 : 0;
        SSpatialLayerConfig& layer = ext.sSpatialLayers[0];
        layer.iVideoWidth = kWidth;
        layer.iVideoHeight = kHeight;
        layer.fFrameRate = 25;
        layer.iSpatialBitrate = ext.iTargetBitrate;
        layer.iMaxSpatialBitrate = ext.iMaxBitrate;
        layer.uiProfileIdc = cabac ? PRO_MAIN : PRO_BASELINE;
        if (!cabac) {
            layer.sSliceArgument.uiSliceMode = SM_SIZELIMITED_SLICE;
            layer.sSliceArgument.uiSliceSizeConstraint = kSlice - vimo::PictureRepeater::kGrowth;
            ext.uiMaxNalSize = kSlice - vimo::PictureRepeater::kGrowth;
        }
        int quiet = WELS_LOG_QUIET;
        enc_->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
        EXPECT_EQ(enc_->InitializeExt(&ext), 0);
    }
    ~Coder() {
        enc_->Uninitialize();
        WelsDestroySVCEncoder(enc_);
    }
    // Frame n of the hard picture at 40 ms a frame; an IDR picture when asked.
    Unit Encode(int n, bool idr = false) {
        if (idr) enc_->ForceIntraFrame(true);
        std::vector<uint8_t> frame = vimotest::HardPicture(kWidth, kHeight, n);
        SSourcePicture pic{};
        pic.iColorFormat = videoFormatI420;
        pic.iPicWidth = kWidth;
        pic.iPicHeight = kHeight;
        pic.iStride[0] = kWidth;
        pic.iStride[1] = pic.iStride[2] = kWidth / 2;
        pic.pData[0] = frame.data();
        pic.pData[1] = frame.data() + kWidth * kHeight;
        pic.pData[2] = pic.pData[1] + kWidth * kHeight / 4;
        pic.uiTimeStamp = n * 40;
        SFrameBSInfo info{};
        EXPECT_EQ(enc_->EncodeFrame(&pic, &info), cmResultSuccess);
        Unit unit;
        unit.skipped = info.eFrameType == videoFrameTypeSkip;
        for (int l = 0; l < info.iLayerNum; ++l) {
            const SLayerBSInfo& layer = info.sLayerInfo[l];
            size_t bytes = 0;
            for (int k = 0; k < layer.iNalCount; ++k) {
                const size_t at = unit.bytes.size() + bytes, length = static_cast<size_t>(layer.pNalLengthInByte[k]);
                unit.nals.emplace_back(at + 4, at + length);  // behind the 4-byte start code
                bytes += length;
            }
            unit.bytes.insert(unit.bytes.end(), layer.pBsBuf, layer.pBsBuf + bytes);
        }
        return unit;
    }

private:
    ISVCEncoder* enc_ = nullptr;
};

// The pictures (all three planes) of the access units, decoded by libavcodec in order.
std::vector<std::vector<uint8_t>> Decode(const std::vector<std::vector<uint8_t>>& units) {
    std::vector<std::vector<uint8_t>> out;
    for (velkaro::testkit::DecodedPicture& picture : velkaro::testkit::DecodeH264(units))
        out.push_back(std::move(picture.i420));
    return out;
}

TEST(VimoRepeat, SkippedFramesRepeatTheLastPictureAndTheRestDecodeAsWithout) {
    constexpr int kFrames = 75, kIdrAt = 40;
    Coder coder(false);
    vimo::PictureRepeater repeater;
    std::vector<std::vector<uint8_t>> plain, repeated;
    std::vector<bool> isRepeat;
    for (int n = 0; n < kFrames; ++n) {
        Unit unit = coder.Encode(n, n == kIdrAt);
        if (unit.skipped) {
            ASSERT_TRUE(unit.bytes.empty());
            ASSERT_TRUE(repeater.Repeat(unit.bytes, unit.nals)) << "frame " << n;
            EXPECT_LT(unit.bytes.size(), 32u);
        } else {
            plain.push_back(unit.bytes);
            repeater.Take(unit.bytes, unit.nals);
        }
        // The ranges still find every NAL unit behind its start code, within the slice size.
        for (const auto& [begin, end] : unit.nals) {
            ASSERT_GE(begin, 3u);
            EXPECT_EQ(unit.bytes[begin - 1], 1);
            EXPECT_LE(end - begin, kSlice) << "frame " << n;
        }
        EXPECT_EQ(unit.nals.back().second, unit.bytes.size());
        repeated.push_back(unit.bytes);
        isRepeat.push_back(unit.skipped);
    }
    const size_t repeats = static_cast<size_t>(std::count(isRepeat.begin(), isRepeat.end(), true));
    ASSERT_GT(repeats, 10u) << "the picture was not hard enough for the rate to leave frames out";
    // Repeats both before and after the forced IDR picture, which starts the numbering afresh.
    EXPECT_TRUE(std::count(isRepeat.begin(), isRepeat.begin() + kIdrAt, true) > 0);
    EXPECT_TRUE(std::count(isRepeat.begin() + kIdrAt + 1, isRepeat.end(), true) > 0);
    const auto shown = Decode(repeated), coded = Decode(plain);
    ASSERT_EQ(shown.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(coded.size(), plain.size());
    size_t next = 0;
    for (size_t n = 0; n < shown.size(); ++n) {
        SCOPED_TRACE(n);
        if (isRepeat[n]) {
            ASSERT_GT(n, 0u);
            EXPECT_EQ(shown[n], shown[n - 1]);
        } else {
            EXPECT_EQ(shown[n], coded[next++]);
        }
    }
}

TEST(VimoRepeat, NoRepeatBeforeAPictureNorForAStreamItCannotFollow) {
    struct Case {
        const char* name;
        bool cabac;
        int frames;  // coded before the repeat is asked
        bool repeats;
    };
    const Case cases[] = {
        {"before the first picture", false, 0, false},
        {"Baseline after its IDR picture", false, 1, true},
        {"Main with CABAC", true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Coder coder(c.cabac);
        vimo::PictureRepeater repeater;
        for (int n = 0; n < c.frames; ++n) {
            Unit unit = coder.Encode(n);
            ASSERT_FALSE(unit.skipped);
            repeater.Take(unit.bytes, unit.nals);
        }
        std::vector<uint8_t> bytes = {1, 2, 3};
        Nals nals;
        EXPECT_EQ(repeater.Repeat(bytes, nals), c.repeats);
        if (!c.repeats) {
            EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << "a declined repeat leaves the unit alone";
        }
    }
}

}  // namespace
