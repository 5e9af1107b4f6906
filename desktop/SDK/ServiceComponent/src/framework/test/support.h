#pragma once
// Shared by the framework's tests: a temporary support folder for the shared log, and a callback that
// records what the dispatcher hands it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "framework/MsgItem.h"

namespace davo::framework::test {

// The shared log file of this test program.
std::string sharedLog();

class Recorder : public BusinessMsgCallback {
public:
    bool handle(MsgItem& item) override {
        std::lock_guard<std::mutex> g(m_);
        items_.push_back(item);
        cv_.notify_all();
        return true;
    }
    // Waits until n items arrived (at most 5 s); a copy of them.
    std::vector<MsgItem> waitFor(size_t n) {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait_for(g, std::chrono::seconds(5), [&] { return items_.size() >= n; });
        return items_;
    }
    std::vector<MsgItem> items() {
        std::lock_guard<std::mutex> g(m_);
        return items_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<MsgItem> items_;
};

}  // namespace davo::framework::test
