// What the coder sent against the rate (see RateControl in vimo_internal.h).
#include <algorithm>

#include "vimo_internal.h"

namespace vimo {
namespace {

constexpr double kCreditSeconds = 1.0 / 30;
// The weight of the newest interval in the measure.
constexpr double kIntervalWeight = 0.5;

}  // namespace

void RateControl::Start(uint32_t kbps, float fps) {
    *this = RateControl{};
    buffer_ = BufferSeconds(fps);
    SetRate(kbps);
}

void RateControl::SetRate(uint32_t kbps) { rate_ = static_cast<double>(std::max<uint32_t>(kbps, 1)) * 1000.0; }

bool RateControl::Plan(uint64_t timeMs, bool key, bool mayLeaveOut) {
    if (timed_ && timeMs > lastMs_) {
        const double seconds = static_cast<double>(timeMs - lastMs_) / 1000.0;
        fill_ -= rate_ * seconds;
        const double counted = std::min(seconds, kLongestInterval);
        interval_ = interval_ == 0 ? counted : interval_ + (counted - interval_) * kIntervalWeight;
    }
    fill_ = std::max(fill_, -kCreditSeconds * rate_);
    if (!timed_ || timeMs > lastMs_) lastMs_ = timeMs;
    timed_ = true;
    return key || !coded_ || !mayLeaveOut || fill_ <= buffer_ * rate_;
}

void RateControl::Coded(size_t bytes) {
    fill_ += static_cast<double>(bytes) * 8.0;
    coded_ = true;
}

}  // namespace vimo
