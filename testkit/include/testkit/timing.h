#pragma once
// Timing for tests: elapsed time on the monotonic clock, and a bounded wait for something another thread makes
// true when a test cannot be told when it happens.
#include <chrono>
#include <thread>

namespace velkaro::testkit {

// Milliseconds on the monotonic clock since t0.
inline long long msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

// Polls pred every millisecond until it holds (true) or ms milliseconds have passed (false).
template <class Pred>
bool eventually(Pred pred, int ms = 5000) {
    const auto t0 = std::chrono::steady_clock::now();
    while (!pred()) {
        if (msSince(t0) > ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace velkaro::testkit
