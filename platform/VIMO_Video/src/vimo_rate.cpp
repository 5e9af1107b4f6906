// The coder's rate control, picture by picture (see RateControl in vimo_internal.h).
#include <algorithm>
#include <cmath>

#include "vimo_internal.h"

namespace vimo {
namespace {

// Frames are left out while the bucket holds more than this part of a second of the rate, and what went unspent
// counts for at most this part: over any second the stream stays within a few tenths of the rate of it.
constexpr double kLeaveOutSeconds = 0.05;
constexpr double kCreditSeconds = 1.0 / 30;
// A key picture is given this part of a second of the rate.
constexpr double kKeySeconds = 0.15;
// Overspending is paid back over this many pictures; a picture is given between these parts of its share.
constexpr double kPaybackPictures = 4;
constexpr double kLeastShare = 0.25, kMostShare = 2.0;
// What a picture's QP may fall below the last one's.
constexpr int kMostFall = 2;
// Intra bits a pixel of a busy screen (small coloured text on panels) at QP 34.
constexpr double kBusyBitsPerPixel = 2.5;
constexpr int kBusyQp = 34;

// The QP at which a picture that cost bits at qp would cost want: six QP halve its size.
int QpFor(int qp, double bits, double want) {
    if (bits <= 0 || want <= 0) return qp;
    return static_cast<int>(std::lround(qp + 6.0 * std::log2(bits / want)));
}

}  // namespace

void RateControl::Start(uint32_t kbps, float fps, uint32_t width, uint32_t height) {
    *this = RateControl{};
    rate_ = static_cast<double>(std::max<uint32_t>(kbps, 1)) * 1000.0;
    fps_ = fps > 0.5f ? fps : 25.0;
    pixels_ = static_cast<double>(width) * height;
}

void RateControl::SetRate(uint32_t kbps) { rate_ = static_cast<double>(std::max<uint32_t>(kbps, 1)) * 1000.0; }

int RateControl::FirstQp() const {
    return std::clamp(QpFor(kBusyQp, kBusyBitsPerPixel * pixels_, kKeySeconds * rate_), kMinQp, kMaxQp);
}

bool RateControl::Plan(uint64_t timeMs, bool key, bool mayLeaveOut, int* qp) {
    if (timed_ && timeMs > lastMs_) fill_ -= rate_ * static_cast<double>(timeMs - lastMs_) / 1000.0;
    fill_ = std::max(fill_, -kCreditSeconds * rate_);
    if (!timed_ || timeMs > lastMs_) lastMs_ = timeMs;
    timed_ = true;
    const bool first = !haveKey_;
    if (!key && !first && mayLeaveOut && fill_ > kLeaveOutSeconds * rate_) return false;
    int q;
    if (key || first) {
        q = first ? FirstQp() : QpFor(keyQp_, keyBits_, kKeySeconds * rate_);
    } else {
        const double share = rate_ / fps_;
        const double want = std::clamp(share - fill_ / kPaybackPictures, kLeastShare * share, kMostShare * share);
        // Before any P picture, one costs about half the key picture at its QP (the first ones refine it).
        q = haveP_ ? QpFor(pQp_, pBits_, want) : QpFor(keyQp_, keyBits_ / 2, want);
        q = std::max(q, lastQp_ - kMostFall);
    }
    *qp = std::clamp(q, kMinQp, kMaxQp);
    return true;
}

void RateControl::Coded(size_t bytes, int qp, bool key) {
    const double bits = static_cast<double>(bytes) * 8.0;
    fill_ += bits;
    lastQp_ = qp;
    if (key) {
        haveKey_ = true;
        keyBits_ = bits;
        keyQp_ = qp;
    } else if (bits > 0) {
        haveP_ = true;
        pBits_ = bits;
        pQp_ = qp;
    }
}

}  // namespace vimo
