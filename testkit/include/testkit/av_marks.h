#pragma once
// The marks that tell whether picture and sound stay in step: once a second the painter flashes a white square in
// the picture's bottom-left corner and, at the same instant, clicks its tone (a short burst near full scale, which
// the tone itself never reaches). Whoever receives the share finds the first picture that shows the square and the
// sound of the click, and takes the difference as a viewer would see and hear it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace velkaro::testkit {

inline constexpr int kMarkPeriodMs = 1000;
inline constexpr int kMarkShowMs = 250;
// The tone's amplitude and the click's, of full scale; the finder's threshold lies between them.
inline constexpr double kToneLevel = 0.3;
inline constexpr double kClickLevel = 0.9;
inline constexpr int kClickThreshold = 19660;  // 0.6 of full scale
// The click: this many frames at +kClickLevel, then as many at -kClickLevel.
inline constexpr int kClickFrames = 96;

// The square's side: a twelfth of the picture's width, so that a picture scaled on the way still shows it.
inline int MarkSide(int width) { return width / 12; }

// Whether a luma plane shows the mark: the middle half of the square brighter than halfway between black (16) and
// white (235). False for a picture too small to hold it.
inline bool ReadMark(const uint8_t* luma, int stride, int width, int height) {
    const int side = MarkSide(width);
    if (luma == nullptr || side < 8 || side > height) return false;
    const int x0 = side / 4, x1 = side - side / 4, y0 = height - side + side / 4, y1 = height - side / 4;
    uint64_t sum = 0, count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            sum += luma[static_cast<size_t>(y) * stride + x];
            ++count;
        }
    }
    return count != 0 && sum > 126u * count;
}

// The instants at which the mark comes into view: the first picture that shows it after one that did not, half a
// period after the last (a picture captured while the painter redrew the corner may miss the mark once).
class MarkWatch {
public:
    // One picture as it is shown, at us; true when it brings the mark into view.
    bool Picture(bool shows, uint64_t us) {
        const bool appears =
            shows && !showing_ && (marks_.empty() || us - marks_.back() >= kMarkPeriodMs * 1000ull / 2);
        showing_ = shows;
        if (appears) marks_.push_back(us);
        return appears;
    }
    const std::vector<uint64_t>& marks() const { return marks_; }
    void Clear() {
        marks_.clear();
        showing_ = false;
    }

private:
    bool showing_ = false;
    std::vector<uint64_t> marks_;
};

// Finds the clicks in 16-bit sound as it is played: the instant of the first sample beyond the threshold after a
// quiet spell of half a period (counted in samples, so a pause in the playing does not shorten it).
class ClickFinder {
public:
    explicit ClickFinder(int rate) : rate_(rate), quiet_(static_cast<int64_t>(rate) * kMarkPeriodMs / 2000) {}
    // count interleaved frames of channels, the first played at startUs; true when a click began among them.
    bool Feed(const int16_t* frames, size_t count, int channels, uint64_t startUs) {
        bool found = false;
        for (size_t f = 0; f < count; ++f, ++since_) {
            bool loud = false;
            for (int c = 0; c < channels; ++c) loud = loud || std::abs(frames[f * channels + c]) >= kClickThreshold;
            if (!loud || since_ < quiet_) continue;
            clicks_.push_back(startUs + static_cast<uint64_t>(f) * 1000000u / static_cast<uint64_t>(rate_));
            since_ = 0;
            found = true;
        }
        return found;
    }
    const std::vector<uint64_t>& clicks() const { return clicks_; }
    void Clear() {
        clicks_.clear();
        since_ = INT64_MAX / 2;
    }

private:
    int rate_;
    int64_t quiet_;
    int64_t since_ = INT64_MAX / 2;
    std::vector<uint64_t> clicks_;
};

// Each mark with the click nearest to it within half a period: the click's time less the mark's, in ms (positive
// when the sound comes after the picture). Marks without such a click are left out.
inline std::vector<double> PairOffsets(const std::vector<uint64_t>& marks, const std::vector<uint64_t>& clicks) {
    std::vector<double> out;
    const double half = kMarkPeriodMs * 1000.0 / 2;
    for (const uint64_t mark : marks) {
        double best = half;
        bool found = false;
        for (const uint64_t click : clicks) {
            const double d = static_cast<double>(click) - static_cast<double>(mark);
            if (std::abs(d) < std::abs(best)) {
                best = d;
                found = true;
            }
        }
        if (found) out.push_back(best / 1000.0);
    }
    return out;
}

// The median of a set of offsets and the one furthest from 0 (its sign kept); both 0 for none.
struct OffsetFigures {
    int count = 0;
    double medianMs = 0;
    double worstMs = 0;
};
inline OffsetFigures Figures(std::vector<double> offsets) {
    OffsetFigures f;
    f.count = static_cast<int>(offsets.size());
    if (offsets.empty()) return f;
    for (const double o : offsets) {
        if (std::abs(o) > std::abs(f.worstMs)) f.worstMs = o;
    }
    std::sort(offsets.begin(), offsets.end());
    const size_t n = offsets.size();
    f.medianMs = n % 2 == 1 ? offsets[n / 2] : (offsets[n / 2 - 1] + offsets[n / 2]) / 2;
    return f;
}

}  // namespace velkaro::testkit
