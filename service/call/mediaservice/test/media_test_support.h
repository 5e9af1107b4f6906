// Shared pieces of the media service tests: the message layer's system module, a capturing host log function
// and the folders of the fake engines.
#pragma once

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MediaServiceGlobal.h"
#include "kelto_call_mediaservice.h"
#include "kelto_msg.h"
#include "kelto_os_adapter.h"
#include "msg_fixture.h"

namespace mediatest {

// The system module runs on a thread of its own for the whole test program, as a host would run it; the message
// layer's own tests start it the same way.
using msgtest::EnsureSystem;

// One line the host's log function received.
struct HostLine {
    unsigned int level;
    std::string module;
    std::string text;
};

class HostLog {
public:
    static HostLog& Get() {
        static HostLog log;
        return log;
    }
    static void Print(unsigned int level, const char* module, const char* format, ...) {
        char text[8192];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        Get().Add({level, module != nullptr ? module : "", text});
    }
    void Add(HostLine line) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.push_back(std::move(line));
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.clear();
    }
    std::vector<HostLine> Lines() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lines;
    }
    // Lines whose text contains part.
    std::vector<HostLine> With(const std::string& part) {
        std::vector<HostLine> out;
        for (const HostLine& l : Lines()) {
            if (l.text.find(part) != std::string::npos) out.push_back(l);
        }
        return out;
    }
    bool Has(const std::string& part) { return !With(part).empty(); }

private:
    std::mutex m_lock;
    std::vector<HostLine> m_lines;
};

// Routes the library's lines (through setLog: this program's copy or the shipped library's) to HostLog.
inline void RouteLogToHost(int32_t (*setLog)(_MediaSetLog*) = MEDIA_SetLog) {
    HostLog::Get().Clear();
    _MediaSetLog log{};
    log.ulSwitch = 1;
    log.cMode = 1;
    log.pfnLog = HostLog::Print;
    ASSERT_EQ(0, setLog(&log));
    HostLog::Get().Clear();
}

// Switches this program's copy of the log off and back to mode 0.
inline void StopLog() {
    _MediaSetLog off{};
    MEDIA_SetLog(&off);
    GetMediaServiceGlobal()->m_iLogMode = 0;
}

inline std::string EngineDir(const std::string& set) { return std::string(MEDIA_ENGINE_DIR) + "/" + set + "/"; }

// Polls cond for up to limit; true as soon as it holds.
template <class Cond>
bool WaitFor(Cond cond, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace mediatest
