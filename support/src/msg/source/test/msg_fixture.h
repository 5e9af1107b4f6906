// One in-process fixture for the module tests: the system module on a thread of its own (started once per
// process, as in the product), and modules each served by a dispatching thread of their own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelto_msg.h"
#include "kelto_os_adapter.h"

namespace msgtest {

using Clock = std::chrono::steady_clock;

inline long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The system module's thread, started by the first test that needs it and stopped when the test program ends,
// together with the timer thread its monitor started, so that nothing is left running.
inline std::thread& SystemThread() {
    static std::thread t;
    return t;
}

inline void EnsureSystem() {
    static std::once_flag once;
    std::call_once(once, [] {
        SystemThread() = std::thread([] { ZORP_MSGP_Main(); });
        for (int i = 0; i < 500 && ZORP_MSGP_IsRuning() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    ASSERT_EQ(1u, ZORP_MSGP_IsRuning());
}

class SystemEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (!SystemThread().joinable()) return;
        ZORP_MSGP_Uninit();
        SystemThread().join();
        ZORP_StopTimerTask();
    }
};
inline ::testing::Environment* const g_systemEnvironment =
    ::testing::AddGlobalTestEnvironment(new SystemEnvironment);

// What a handler saw.
struct Seen {
    std::string module;  // destination name
    uint32_t mid = 0;
    uint32_t flags = 0;
    uint32_t senderThread = 0;
    std::string payload;
    std::thread::id thread;
    std::string tag;  // which handler
};

class Inbox {
public:
    static Inbox& Get() {
        static Inbox box;
        return box;
    }
    void Add(const tagMSG_S_Block* m, const char* tag) {
        Seen s;
        s.module.assign(m->acDstName, strnlen(m->acDstName, ZORP_MSG_NAME_LEN));
        s.mid = m->ulDstMid;
        s.flags = m->ulFlags;
        s.senderThread = m->ulSenderThread;
        s.payload.assign(reinterpret_cast<const char*>(m->aucData), m->ulLength);
        s.thread = std::this_thread::get_id();
        s.tag = tag;
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(std::move(s));
        cv_.notify_all();
    }
    // Waits until at least n messages arrived (at most timeoutMs); returns a copy of all.
    std::vector<Seen> WaitFor(size_t n, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return seen_.size() >= n; });
        return seen_;
    }
    std::vector<Seen> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Seen> out;
        out.swap(seen_);
        return out;
    }
    void Clear() { Take(); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Seen> seen_;
};

// A module attached for one test, served by its own dispatching thread (or by none, for manual dispatch).
class Module {
public:
    Module(std::string name, bool serve = true, uint32_t bytes = 1000000, uint32_t limit = 100)
        : name_(std::move(name)) {
        result_ = ZORP_MSG_Init(name_.c_str(), bytes, limit);
        if (result_ == 0 && serve) Serve();
    }
    ~Module() { Close(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    uint32_t result() const { return result_; }
    const char* name() const { return name_.c_str(); }
    void Serve() {
        thread_ = std::thread([this] {
            while (!stop_) {
                uint32_t r = ZORP_MSG_GetAndDispatchByName(name_.c_str(), 0);
                if (r == ZORP_MSG_ERR_QRECV || r == ZORP_MSG_ERR_NOMODULE || r == ZORP_MSG_ERR_NOTATTACHED) break;
            }
        });
    }
    // Detaches the module; its queue goes, which ends the dispatching thread's wait.
    void Close() {
        if (closed_) return;
        closed_ = true;
        stop_ = true;
        if (result_ == 0) ZORP_MSG_DestroyByName(name_.c_str());
        if (thread_.joinable()) thread_.join();
    }

private:
    std::string name_;
    uint32_t result_ = 0;
    std::atomic<bool> stop_{false};
    bool closed_ = false;
    std::thread thread_;
};

inline std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

inline std::string Payload(const tagMSG_S_Block* m) {
    return m == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(m->aucData), m->ulLength);
}

// A system command: code at 0, a name at 4, parameters at 16 and 20, then extra bytes.
inline std::vector<unsigned char> Command(uint32_t code, const std::string& name, uint32_t p1 = 0, uint32_t p2 = 0,
                                          size_t size = 24) {
    std::vector<unsigned char> c(std::max<size_t>(size, 24), 0);
    memcpy(c.data(), &code, 4);
    memcpy(c.data() + 4, name.data(), std::min<size_t>(name.size(), 11));
    memcpy(c.data() + 16, &p1, 4);
    memcpy(c.data() + 20, &p2, 4);
    c.resize(size);  // a short command for the length checks
    return c;
}

struct CmdAnswer {
    uint32_t sendResult = 0;
    uint32_t code = 0;
    int32_t count = 0;
    uint32_t result = 0;
    std::string entries;
};

// Sends a command to the system module synchronously from module src and reads its answer.
inline CmdAnswer SysCommand(const char* src, const std::vector<unsigned char>& cmd) {
    CmdAnswer a;
    tagMSG_S_Block* resp = nullptr;
    a.sendResult = ZORP_MSG_SynSend(cmd.data(), static_cast<uint32_t>(cmd.size()), src, 0, "msg", 0, 5000, &resp);
    if (resp != nullptr && resp->ulLength >= 24) {
        memcpy(&a.code, resp->aucData, 4);
        memcpy(&a.count, resp->aucData + 16, 4);
        memcpy(&a.result, resp->aucData + 20, 4);
        a.entries.assign(reinterpret_cast<char*>(resp->aucData) + 24, resp->ulLength - 24);
    }
    if (resp != nullptr) ZORP_MSG_SynRespFree(resp);
    return a;
}

}  // namespace msgtest
