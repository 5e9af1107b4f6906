// What the engine's tests share: a started engine, a loopback UDP peer, WAV helpers and ffmpeg runs.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "kelto_call_audio.h"
#include "testkit/pulse.h"
#include "testkit/tempdir.h"
#include "testkit/udpport.h"
#include "wav.h"

namespace callaudio_test {

// The share of one frequency in mono samples (the test kit's Goertzel helper).
inline double TonePower(const int16_t* s, size_t n, double rate, double freq) {
    return velkaro::testkit::tonePower(s, n, static_cast<int>(rate), freq);
}

// The largest share of a frequency in any window of 8 kHz sound (windows a quarter apart).
inline double BestTone(const std::vector<int16_t>& heard, double freq, size_t window = 4000) {
    double best = 0;
    for (size_t at = 0; at + window <= heard.size(); at += window / 4) {
        best = std::max(best, TonePower(heard.data() + at, window, 8000, freq));
    }
    return best;
}

// A 16-bit mono WAV of a sine.
inline bool WriteTone(const std::string& path, double freq, uint32_t rate, double seconds, double amplitude = 0.5) {
    return velkaro::testkit::writeToneWav(path, freq, static_cast<int>(rate), 1, seconds, amplitude);
}

// Runs a shell command; its exit status.
inline int RunShell(const std::string& command, const std::string& log = "/dev/null") {
    int status = system((command + " >" + log + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveFfmpeg() { return RunShell("ffmpeg -version") == 0; }

// ffmpeg run on a thread of its own with the arguments after "ffmpeg -y", for at most 20 s; joined when it goes.
class FfmpegRun {
public:
    FfmpegRun(const std::string& arguments, const std::string& log)
        : thread_([this, arguments, log] {
              RunShell("timeout 20 ffmpeg -y " + arguments, log);
              ended_ = true;
          }) {}
    ~FfmpegRun() { Join(); }
    FfmpegRun(const FfmpegRun&) = delete;
    FfmpegRun& operator=(const FfmpegRun&) = delete;

    // Waits until ffmpeg has bound its RTP port, so a stream sent now reaches it from the first packet; false once
    // it ended first, or after the 20 s of its run.
    bool Listening(uint16_t port) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!velkaro::testkit::udpPortBound(port)) {
            if (ended_ || std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// A UDP socket on 127.0.0.1 with an even port and the next one free, for a peer in the test.
class UdpPeer {
public:
    UdpPeer() {
        for (int tries = 0; tries < 50 && fd < 0; ++tries) {
            int a = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(velkaro::testkit::freeUdpPorts());
            if (bind(a, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
                fd = a;
                port = ntohs(addr.sin_port);
            } else {
                close(a);
            }
        }
    }
    ~UdpPeer() {
        if (fd >= 0) close(fd);
    }
    // One datagram within ms, or an empty vector.
    std::vector<uint8_t> Receive(int ms, sockaddr_in* from = nullptr) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return {};
        std::vector<uint8_t> buffer(2048);
        sockaddr_in f{};
        socklen_t len = sizeof(f);
        ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&f), &len);
        if (from != nullptr) *from = f;
        buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buffer;
    }
    void SendTo(uint16_t toPort, const std::vector<uint8_t>& bytes) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(toPort);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    }
    int fd = -1;
    uint16_t port = 0;
};

// The engine started for one test and stopped after it, with its log in a temporary folder.
class EngineTest : public ::testing::Test {
public:
    void SetUp() override {
        char path[256] = {};
        snprintf(path, sizeof(path), "%s", dir.path().c_str());
        tagMMAINITPARAMS init{};
        init.pcLogPath = path;
        ASSERT_EQ(MMAInit(&init), MMA_OK);
        version = init.acVersion;
    }
    void TearDown() override { EXPECT_EQ(MMAExit(), MMA_OK); }

    // An open record for a channel on 127.0.0.1 sending to (and receiving from) peerPort.
    static tagMMAOPENPARAMS Record(uint8_t pt, uint16_t peerPort, const std::string& inputFile = "") {
        tagMMAOPENPARAMS r{};
        snprintf(r.stEncoder.acName, sizeof(r.stEncoder.acName), "%s", pt == 8 ? "G711A" : "G711U");
        r.stEncoder.ulPayloadType = pt;
        r.stEncoder.ulPacketTime = 20;
        r.stDecoder = r.stEncoder;
        snprintf(r.stTrans.acLocalAddr, sizeof(r.stTrans.acLocalAddr), "127.0.0.1");
        snprintf(r.stTrans.acRemoteAddr, sizeof(r.stTrans.acRemoteAddr), "127.0.0.1");
        r.stTrans.usRemoteRtpPort = peerPort;
        r.stTrans.usRemoteRtcpPort = static_cast<uint16_t>(peerPort + 1);
        if (!inputFile.empty()) {
            r.stDevice.ulChangeMask = 2;
            r.stDevice.ulOptionWord = 2;
            snprintf(r.stDevice.acInFileName, sizeof(r.stDevice.acInFileName), "%s", inputFile.c_str());
        }
        r.ulFixed = 255;
        return r;
    }

    // A pre-opened pair on 127.0.0.1: its handle and RTP port.
    static void* PreOpen(uint16_t* port, uint16_t start = 0, uint32_t range = 0) {
        tagMMAPREOPENPARAMS p{};
        snprintf(p.acAddr, sizeof(p.acAddr), "127.0.0.1");
        p.usPort = start;
        p.ulPortRange = range;
        void* h = nullptr;
        if (MMAPreOpen(&h, &p) != MMA_OK) return nullptr;
        *port = p.usPort;
        return h;
    }

    velkaro::testkit::TempDir dir;
    std::string version;
};

} // namespace callaudio_test
