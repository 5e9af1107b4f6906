// The repeats that keep the coder's stream a picture for every frame: frames of a hard picture left out of x264's
// stream, each repeated and the coded ones numbered on behind the repeats. The stream decodes (libavcodec) to one
// picture a frame: each repeat the picture before it, the coded ones exactly the pictures of the stream without
// repeats, across a forced IDR picture too, and every slice within the size the coder was given plus the growth the
// repeater allows for. A stream the repeats cannot follow gets none.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "testkit/h264_decode.h"
#include "vimo_internal.h"
#include "vimo_test_pictures.h"
#include "vimo_x264.h"

namespace {

using Nals = std::vector<std::pair<size_t, size_t>>;

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kSlice = 1188;  // what the projection stream's slices may take

struct Unit {
    std::vector<uint8_t> bytes;
    Nals nals;
    bool skipped = false;
};

// The engine's coder with its settings for the projection stream: Baseline with size-limited slices, or Main with
// CABAC.
class Coder {
public:
    explicit Coder(bool cabac) {
        vimo::CoderStream stream;
        stream.width = kWidth;
        stream.height = kHeight;
        stream.fps = 25;
        stream.kbps = 200;
        stream.main = stream.cabac = cabac;
        if (!cabac) stream.sliceBytes = kSlice - vimo::PictureRepeater::kGrowth;
        EXPECT_EQ(vimo::H264Coder::Open(stream, &coder_), VIMO_V_OK);
    }
    // Frame n of the hard picture, a frame interval after the one before; an IDR picture when asked. A frame left
    // out is not given to the coder.
    Unit Encode(int n, bool idr = false, bool leaveOut = false) {
        Unit unit;
        unit.skipped = leaveOut;
        if (leaveOut || coder_ == nullptr) return unit;
        std::vector<uint8_t> frame = vimotest::HardPicture(kWidth, kHeight, n);
        vimo::CodedUnit coded;
        EXPECT_TRUE(coder_->Encode(frame.data(), static_cast<uint64_t>(n) * 40, 0.04, idr, coded));
        EXPECT_FALSE(coded.bytes.empty());
        unit.bytes = std::move(coded.bytes);
        unit.nals = std::move(coded.nals);
        return unit;
    }

private:
    std::unique_ptr<vimo::H264Coder> coder_;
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
        // Every fourth frame left out, as the rate would leave them (never the forced IDR picture).
        Unit unit = coder.Encode(n, n == kIdrAt, n % 4 == 3);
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
    ASSERT_GT(repeats, 10u);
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
