// Shared fixture of the channel interface tests: the scripted engine reset, the video logs handed to a host
// function that keeps the lines, and the module stopped and every free channel closed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdarg.h>
#include <arpa/inet.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "mmv_internal.h"
#include "testkit/fake_vimo_video.h"
#include "testkit/tempdir.h"

namespace mmvtest {

using velkaro::testkit::FakeVimoCall;

inline std::mutex& LinesLock() {
    static std::mutex m;
    return m;
}
inline std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void HostLog(unsigned int, const char*, const char* format, ...) {
    char buf[8192];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(LinesLock());
    Lines().push_back(buf);
}

// True when some log line holds text.
inline bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> hold(LinesLock());
    for (const auto& line : Lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

inline size_t CountLogged(const std::string& text) {
    std::lock_guard<std::mutex> hold(LinesLock());
    size_t n = 0;
    for (const auto& line : Lines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

inline void ClearLines() {
    std::lock_guard<std::mutex> hold(LinesLock());
    Lines().clear();
}

template <class T>
T RecordOf(const FakeVimoCall& call) {
    T value{};
    EXPECT_EQ(call.record.size(), sizeof(T));
    if (call.record.size() == sizeof(T)) memcpy(&value, call.record.data(), sizeof(T));
    return value;
}

// Names of the engine calls recorded so far, in order.
inline std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const auto& c : velkaro::testkit::FakeVimoCalls()) out.push_back(c.name);
    return out;
}

// A UDP socket on loopback that receives what the channel sends.
struct Receiver {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    Receiver() {
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    }
    ~Receiver() { close(fd); }
    // Packets arriving within limit.
    std::vector<std::string> Take(int count, int limit_ms = 3000) {
        std::vector<std::string> out;
        while (static_cast<int>(out.size()) < count) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, limit_ms) <= 0) break;
            char buf[2048];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0) out.emplace_back(buf, static_cast<size_t>(n));
        }
        return out;
    }
};

// A socket pair record whose remote RTP and RTCP addresses are two loopback receivers; the sockets are closed at
// the end.
struct LoopbackPair {
    Receiver rtp, rtcp;
    tagMMVMEDIASOCKET socks{};
    LoopbackPair() {
        socks.iRtpSock = socket(AF_INET, SOCK_DGRAM, 0);
        socks.iRtcpSock = socket(AF_INET, SOCK_DGRAM, 0);
        socks.stRemoteRtp = rtp.addr;
        socks.stRemoteRtcp = rtcp.addr;
    }
    ~LoopbackPair() {
        close(socks.iRtpSock);
        close(socks.iRtcpSock);
    }
};

class MmvTest : public ::testing::Test {
protected:
    void SetUp() override {
        velkaro::testkit::FakeVimoReset();
        MMVExit();
        MMVLogSwitch(1, nullptr, 0, 0, -1, -1, HostLog, 1);
        MMVSetLog(0, 0);
        g_bSupportH264HdEncoder = 0;
        g_bSupportH264HdDecoder = 0;
        g_uiH264HdEncoderMaxCount = 0;
        g_uiMaxScalePNum = 0;
        g_acCurrCaptureID[0] = '\0';
        g_hMMVCurr.store(nullptr);
        g_MMV.pfnEventCallback.store(nullptr);
        g_MMV.pEventUser.store(nullptr);
        velkaro::testkit::FakeVimoReset();
        ClearLines();
    }
    void TearDown() override {
        velkaro::testkit::FakeVimoReset();  // no scripted refusal stands in the way of the closes below
        for (void* h : channels_) {
            if (!CheckInstance(h)) continue;
            auto* mmv = static_cast<tagMMV*>(h);
            mmv->pfnEventCallback.store(nullptr);  // the test's checks of events are over
            MMVCloseWithSwitch(h, 0xFFFFFFFFu);
            ReleasePlanted(mmv);
            mmv->uiOpenSwitch = 0;
            EXPECT_EQ(MMVCloseChannel(h), MMV_RESULT_OK) << "channel still held";
        }
        velkaro::testkit::FakeVimoReset();
        MMVExit();
        MMVLogSwitch(0, nullptr, 0, 0, -1, -1, nullptr, 0);
        MMVLogSwitch(1, nullptr, 0, 0, -1, -1, nullptr, 0);  // back to file mode (no folder: nothing opened)
    }
    // Starts the module on the scripted engine.
    void Start(const char* folder = "/tmp/mmv") {
        char path[256];
        snprintf(path, sizeof path, "%s", folder);
        tagMMVINITPARAMS params{path};
        ASSERT_EQ(MMVInit(&params), MMV_RESULT_OK);
        velkaro::testkit::FakeVimoClearCalls();
        ClearLines();
    }
    // A new channel, closed by TearDown.
    tagMMV* Channel() {
        MMV_HANDLE h = nullptr;
        EXPECT_EQ(MMVOpenChannel(&h), MMV_RESULT_OK);
        channels_.push_back(h);
        return static_cast<tagMMV*>(h);
    }
    std::vector<void*> channels_;

private:
    // Engine objects a test put into a record by hand, without opening them, are not the close's to find: they
    // are given back to the engine here, as the close gives back what it opened.
    static void ReleasePlanted(tagMMV* mmv) {
        if (mmv->hCapture != 0) VIMO_V_Capture_Delete(mmv->hCapture);
        if (mmv->hEncChannel != 0) VIMO_V_Encoder_Delete(mmv->hEncChannel);
        if (mmv->hDecChannel != 0) VIMO_V_Decoder_Delete(mmv->hDecChannel);
        if (mmv->hLclRender != 0) VIMO_V_Render_Delete(mmv->hLclRender);
        if (mmv->hRmtRender != 0) VIMO_V_Render_Delete(mmv->hRmtRender);
        mmv->hCapture = mmv->hEncChannel = mmv->hDecChannel = mmv->hLclRender = mmv->hRmtRender = 0;
        // Handles a test wrote into the multi-stream tables name nothing the close could release.
        for (MmvSvcUpStream& up : mmv->astSvcUpStream) up.hEncChannel = up.hRtcpChannel = 0;
        for (MmvSvcDownStream& down : mmv->astSvcDownStream) down.hRtcpEncChannel = down.hDecChannel = down.hRender = 0;
    }
};

}  // namespace mmvtest
