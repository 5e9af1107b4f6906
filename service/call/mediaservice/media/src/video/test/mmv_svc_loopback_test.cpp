// Multi-stream channels as the media service drives them, on the shipped library and the real video engine with
// a scripted camera: three up-streams of one channel reach three down-streams of another on loopback, each decoded
// at its size; a TMMBR request of the receiving side is answered with a TMMBN (read from a capture of the RTCP
// by tshark when it is installed) and not sent again; and the up-streams protected per SSRC open with libsrtp2
// sessions of the test acting as the far end.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <srtp2/srtp.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kelto_call_video.h"
#include "testkit/pcap.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

namespace {

using namespace std::chrono_literals;

struct Frames {
    std::mutex lock;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> sizes;  // SSRC -> last decoded size
    std::map<uint32_t, uint32_t> counts;
};
Frames g_frames;

void OnSvcFrame(uint32_t ssrc, uint32_t width, uint32_t height, uint8_t*, uint32_t) {
    std::lock_guard<std::mutex> hold(g_frames.lock);
    g_frames.sizes[ssrc] = {width, height};
    ++g_frames.counts[ssrc];
}

// Two loopback addresses: a channel whose local and remote address texts are equal is a preview.
constexpr uint32_t kAddrA = 0x7F000001, kAddrB = 0x7F000002;

// A free UDP port p on addr whose p + 1 is free too (bound and let go; the library binds them right after).
uint16_t FreePortPair(uint32_t ip) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int a = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(ip);
        bind(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(a, reinterpret_cast<sockaddr*>(&addr), &len);
        const uint16_t port = ntohs(addr.sin_port);
        int b = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in next = addr;
        next.sin_port = htons(static_cast<uint16_t>(port + 1));
        const bool ok = port % 2 == 0 && port < 65000 && bind(b, reinterpret_cast<sockaddr*>(&next), sizeof next) == 0;
        close(a);
        close(b);
        if (ok) return port;
    }
    return 0;
}

// A UDP socket bound on a loopback address.
struct Udp {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    explicit Udp(uint32_t ip = kAddrA) {
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(ip);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    }
    ~Udp() { close(fd); }
    uint16_t Port() const { return ntohs(addr.sin_port); }
};

// Stands between two channels as each one's far end: RTP and RTCP of A arrive on a port pair on B's address and go
// on to B, and the reverse; every RTCP datagram is kept with its direction.
class Relay {
public:
    struct Datagram {
        bool fromA;
        std::vector<uint8_t> bytes;
    };
    Relay(uint16_t portA, uint16_t portB) {
        forA_ = Bind(kAddrB, 0);  // A's far end
        forB_ = Bind(kAddrA, 2);  // B's far end
        to_[0] = Loopback(kAddrB, portB);
        to_[1] = Loopback(kAddrB, static_cast<uint16_t>(portB + 1));
        to_[2] = Loopback(kAddrA, portA);
        to_[3] = Loopback(kAddrA, static_cast<uint16_t>(portA + 1));
        thread_ = std::thread([this] { Run(); });
    }
    ~Relay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    uint16_t PortForA() const { return forA_; }
    uint16_t PortForB() const { return forB_; }
    std::vector<Datagram> Taken() {
        std::lock_guard<std::mutex> hold(lock_);
        return kept_;
    }

private:
    static sockaddr_in Loopback(uint32_t ip, uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(ip);
        a.sin_port = htons(port);
        return a;
    }
    // Binds an RTP and RTCP socket pair on ip into fds_[first], fds_[first + 1]; the RTP port.
    uint16_t Bind(uint32_t ip, int first) {
        const uint16_t port = FreePortPair(ip);
        for (int k = 0; k < 2; ++k) {
            fds_[first + k] = socket(AF_INET, SOCK_DGRAM, 0);
            const sockaddr_in a = Loopback(ip, static_cast<uint16_t>(port + k));
            bind(fds_[first + k], reinterpret_cast<const sockaddr*>(&a), sizeof a);
        }
        return port;
    }
    void Run() {
        while (!stop_) {
            pollfd p[4];
            for (int k = 0; k < 4; ++k) p[k] = {fds_[k], POLLIN, 0};
            if (poll(p, 4, 20) <= 0) continue;
            for (int k = 0; k < 4; ++k) {
                if ((p[k].revents & POLLIN) == 0) continue;
                uint8_t buf[2048];
                const ssize_t n = recv(fds_[k], buf, sizeof buf, 0);
                if (n <= 0) continue;
                if (k % 2 == 1) {
                    std::lock_guard<std::mutex> hold(lock_);
                    kept_.push_back({k < 2, std::vector<uint8_t>(buf, buf + n)});
                }
                sendto(fds_[k], buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&to_[k]), sizeof to_[k]);
            }
        }
    }
    int fds_[4] = {-1, -1, -1, -1};
    uint16_t forA_ = 0, forB_ = 0;
    sockaddr_in to_[4];
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Datagram> kept_;
    std::thread thread_;
};

tagMMV_SVC_RESOLUTION_STREAM Entry(uint32_t ssrc, uint16_t w, uint16_t h, uint16_t kbps, int32_t type) {
    tagMMV_SVC_RESOLUTION_STREAM e{};
    e.uiWord1 = static_cast<uint32_t>(type);
    e.uiWord2 = ssrc;
    e.usWidth = h;  // the first picture word is the height
    e.usHeight = w;
    e.usBitRate = kbps;
    e.usFrameRate = 15;
    e.uiSubNum = 1;
    e.ausSub[0][0] = h;
    e.ausSub[0][1] = w;
    e.ausSub[0][2] = 5;
    e.ausSub[0][3] = 15;
    e.ausSub[0][4] = kbps;
    e.ausSub[0][5] = static_cast<uint16_t>(kbps / 2);
    return e;
}

constexpr uint32_t kSsrcs[3] = {0x51000001, 0x51000002, 0x51000003};
constexpr uint32_t kSizes[3][2] = {{320, 180}, {640, 360}, {1280, 720}};
constexpr uint32_t kLooseIpAndPort = 131072 | 65536;

class MmvSvcLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(VELKARO_OUT_DIR "/libkelto_call_video.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        script_ = dir_.file("cameras.txt");
        ASSERT_TRUE(velkaro::testkit::writeFile(script_, "Loop Camera|loop-1|1280x720@30\n"));
        setenv("VIMO_VIDEO_CAMERA_SCRIPT", script_.c_str(), 1);
#define BIND(name) name##_ = reinterpret_cast<decltype(&name)>(dlsym(handle_, #name)); ASSERT_NE(name##_, nullptr)
        BIND(MMVLogSwitch);
        BIND(MMVInit);
        BIND(MMVExit);
        BIND(MMVOpenChannel);
        BIND(MMVCloseChannel);
        BIND(MMVOpenWithSwitch);
        BIND(MMVStartWithSwitch);
        BIND(MMVStopWithSwitch);
        BIND(MMVCloseWithSwitch);
        BIND(MMVUpdateSvcUpStream);
        BIND(MMVSetAllSvcRemoteRenders);
        BIND(MMVSetSVCFrameCallBack);
        BIND(MMVSvcSendDownStreamTmmbr);
        BIND(MMVEnableSrtpInfo);
#undef BIND
        ASSERT_EQ(MMVLogSwitch_(1, dir_.path().c_str(), 1024, 2, 3, -1, nullptr, 0), 0);
        folder_ = dir_.path();
        tagMMVINITPARAMS params{folder_.data()};
        ASSERT_EQ(MMVInit_(&params), MMV_RESULT_OK);
        std::lock_guard<std::mutex> hold(g_frames.lock);
        g_frames.sizes.clear();
        g_frames.counts.clear();
    }
    void TearDown() override {
        if (handle_ == nullptr) return;
        for (MMV_HANDLE h : channels_) {
            MMVStopWithSwitch_(h, 13);
            MMVCloseWithSwitch_(h, 0x1F);  // every part, so that the record goes with the channel
            EXPECT_EQ(MMVCloseChannel_(h), MMV_RESULT_OK);
        }
        if (MMVSetSVCFrameCallBack_ != nullptr) MMVSetSVCFrameCallBack_(nullptr);
        if (MMVExit_ != nullptr) MMVExit_();
        unsetenv("VIMO_VIDEO_CAMERA_SCRIPT");
        // The library stays loaded: what its logger keeps per engine thread is reachable only through it.
    }
    // Open parameters of a multi-stream channel (Zeph mode) from local port to remote ports; camera or no capture.
    static tagMMVOPENPARAMS Params(bool camera, const char* localAddr, uint16_t local, const char* remoteAddr,
                                   uint16_t remote) {
        tagMMVOPENPARAMS p{};
        if (camera) {
            p.stDevice.uiFlag = 1;
        } else {
            p.stDevice.uiFlag = 4;
            strcpy(p.stDevice.acFileInName, "empty");
        }
        for (tagMMVCODEC* c : {&p.stEncoder, &p.stDecoder}) {
            strcpy(c->acCodecName, "H264");
            c->uiPayloadType = 106;
            c->uiWidth = 1280;
            c->uiHeight = 720;
            c->usFrameRate = 15;
            c->uiBitRate = 2000;
            c->usDecPtNum = 1;
            c->ausDecPt[0] = 106;
            c->usProfile = 66;
            c->bSvc = 1;
            c->uiSvcParam = 2;
            c->uiSvcStreamNum = 3;
        }
        strcpy(p.stTrans.acLocalAddr, localAddr);
        strcpy(p.stTrans.acRemoteAddr, remoteAddr);
        p.stTrans.usLocalPort = local;
        p.stTrans.usRemotePort = remote;
        p.stTrans.usRemoteRtcpPort = static_cast<uint16_t>(remote + 1);
        p.stTrans.uiIpType = 2;
        p.stTrans.uiMtu = 1200;
        p.stTrans.uiOption = kLooseIpAndPort;  // the packets come through the test's relay
        p.uiCallId = 9;
        p.enMediaType = MMV_VIDEO;
        return p;
    }
    MMV_HANDLE Open(tagMMVOPENPARAMS p) {
        MMV_HANDLE h = nullptr;
        EXPECT_EQ(MMVOpenChannel_(&h), MMV_RESULT_OK);
        channels_.push_back(h);
        EXPECT_EQ(MMVOpenWithSwitch_(h, &p, 13), MMV_RESULT_OK);  // capture, local and remote sides
        return h;
    }
    void SendUpStreams(MMV_HANDLE h) {
        tagMMV_SVC_RESOLUTION_TABLE table{};
        table.uiMinSsrc = kSsrcs[0];
        table.uiMaxSsrc = kSsrcs[2];
        table.uiStreamNum = 3;
        for (int i = 0; i < 3; ++i)
            table.astStream[i] = Entry(kSsrcs[i], static_cast<uint16_t>(kSizes[i][0]),
                                       static_cast<uint16_t>(kSizes[i][1]), static_cast<uint16_t>(300 * (i + 1)), i);
        ASSERT_EQ(MMVUpdateSvcUpStream_(h, &table), MMV_RESULT_OK);
        ASSERT_EQ(MMVStartWithSwitch_(h, 5), MMV_RESULT_OK);
    }
    void ReceiveDownStreams(MMV_HANDLE h) {
        tagMMVSVCRENDER renders[3];
        for (int i = 0; i < 3; ++i) renders[i] = {0, kSsrcs[i], kSizes[i][0], kSizes[i][1], 15};
        ASSERT_EQ(MMVSetAllSvcRemoteRenders_(h, renders, 3), MMV_RESULT_OK);
        ASSERT_EQ(MMVStartWithSwitch_(h, 8), MMV_RESULT_OK);
    }
    // Waits until every down-stream decoded pictures of its own size.
    bool AllDecoded(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard<std::mutex> hold(g_frames.lock);
                int good = 0;
                for (int i = 0; i < 3; ++i) {
                    auto it = g_frames.sizes.find(kSsrcs[i]);
                    if (it != g_frames.sizes.end() && it->second.first == kSizes[i][0] &&
                        it->second.second == kSizes[i][1] && g_frames.counts[kSsrcs[i]] >= 3)
                        ++good;
                }
                if (good == 3) return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The library's log file that holds text, or an empty string.
    std::string LogWith(const std::string& text) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path(), ec)) {
            if (!entry.is_regular_file(ec)) continue;
            std::string log = velkaro::testkit::readFile(entry.path().string());
            if (log.find(text) != std::string::npos) return log;
        }
        return {};
    }
    velkaro::testkit::TempDir dir_;
    std::string script_, folder_;
    void* handle_ = nullptr;
    std::vector<MMV_HANDLE> channels_;
    decltype(&MMVLogSwitch) MMVLogSwitch_ = nullptr;
    decltype(&MMVInit) MMVInit_ = nullptr;
    decltype(&MMVExit) MMVExit_ = nullptr;
    decltype(&MMVOpenChannel) MMVOpenChannel_ = nullptr;
    decltype(&MMVCloseChannel) MMVCloseChannel_ = nullptr;
    decltype(&MMVOpenWithSwitch) MMVOpenWithSwitch_ = nullptr;
    decltype(&MMVStartWithSwitch) MMVStartWithSwitch_ = nullptr;
    decltype(&MMVStopWithSwitch) MMVStopWithSwitch_ = nullptr;
    decltype(&MMVCloseWithSwitch) MMVCloseWithSwitch_ = nullptr;
    decltype(&MMVUpdateSvcUpStream) MMVUpdateSvcUpStream_ = nullptr;
    decltype(&MMVSetAllSvcRemoteRenders) MMVSetAllSvcRemoteRenders_ = nullptr;
    decltype(&MMVSetSVCFrameCallBack) MMVSetSVCFrameCallBack_ = nullptr;
    decltype(&MMVSvcSendDownStreamTmmbr) MMVSvcSendDownStreamTmmbr_ = nullptr;
    decltype(&MMVEnableSrtpInfo) MMVEnableSrtpInfo_ = nullptr;
};

TEST_F(MmvSvcLoopback, ThreeUpStreamsReachThreeDownStreamsAndTmmbrIsAnswered) {
    MMVSetSVCFrameCallBack_(OnSvcFrame);
    const uint16_t portA = FreePortPair(kAddrA), portB = FreePortPair(kAddrB);
    ASSERT_NE(portA, 0);
    ASSERT_NE(portB, 0);
    Relay relay(portA, portB);
    MMV_HANDLE sender = Open(Params(true, "127.0.0.1", portA, "127.0.0.2", relay.PortForA()));
    MMV_HANDLE receiver = Open(Params(false, "127.0.0.2", portB, "127.0.0.1", relay.PortForB()));
    SendUpStreams(sender);
    ReceiveDownStreams(receiver);
    ASSERT_TRUE(AllDecoded(20s)) << "not every stream was decoded at its size";

    // The receiving side asks for 400 kbit/s on the largest stream: the sender answers with a TMMBN, so the
    // request goes out once.
    tagMMV_SVC_TMMBR_SET_TABLE tmmbr{};
    tmmbr.uiNum = 1;
    tmmbr.astEntry[0] = {kSsrcs[2], 400};
    ASSERT_EQ(MMVSvcSendDownStreamTmmbr_(receiver, &tmmbr), 0);
    // The request is sent again once, 500 ms later, unless its answer has been taken by then, which a busy machine
    // may delay. Once the answer is taken, nothing is sent again.
    const std::string stopped = "recv tmmbn, stop hTmmbrResendTimer!", resent = "resend tmmbr ok!";
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return !LogWith(stopped).empty(); }, 20000));
    EXPECT_FALSE(velkaro::testkit::eventually(
        [&] {
            const std::string log = LogWith(stopped);
            return log.find(resent, log.find(stopped)) != std::string::npos;
        },
        1500))
        << "the request was sent again after its answer";
    // Feedback packets of the compounds: type 205, format 3 (TMMBR) from B, 4 (TMMBN) from A.
    const auto taken = relay.Taken();
    size_t requests = 0, answers = 0;
    for (const auto& d : taken) {
        for (size_t at = 0; at + 4 <= d.bytes.size();) {
            const uint8_t fmt = d.bytes[at] & 0x1F, type = d.bytes[at + 1];
            if (type == 205 && fmt == 3 && !d.fromA) ++requests;
            if (type == 205 && fmt == 4 && d.fromA) ++answers;
            at += 4 + 4 * (static_cast<size_t>(d.bytes[at + 2]) << 8 | d.bytes[at + 3]);
        }
    }
    EXPECT_GE(requests, 1u);
    EXPECT_LE(requests, 2u);
    EXPECT_EQ(requests == 2, LogWith(stopped).find(resent) != std::string::npos) << "sent again only when late";
    EXPECT_GE(answers, 1u);

    // The same capture read by tshark, when it is installed: one TMMBR for the largest stream, answered.
    if (system("command -v tshark >/dev/null 2>&1") == 0) {
        std::vector<std::pair<bool, std::vector<uint8_t>>> packets;
        for (const auto& d : taken) packets.emplace_back(true, d.bytes);
        const std::string capture = dir_.file("rtcp.pcap");
        velkaro::testkit::WritePcap(capture, packets, 41000);
        const std::string decode = "tshark -r " + capture + " -d udp.port==41001,rtcp";
        EXPECT_EQ(velkaro::testkit::Output(decode + " -Y 'rtcp.rtpfb.fmt == 3' -T fields -e rtcp.rtpfb.tmmbr.fci.ssrc "
                                                    "2>/dev/null"),
                  requests == 2 ? "0x51000003\n0x51000003\n" : "0x51000003\n");
        EXPECT_NE(velkaro::testkit::Output(decode + " -Y 'rtcp.rtpfb.fmt == 4' -T fields -e rtcp.rtpfb.tmmbr.fci.ssrc "
                                                    "2>/dev/null")
                      .find("0x51000003"),
                  std::string::npos);
    }
}

TEST_F(MmvSvcLoopback, UpStreamsAreProtectedPerSsrc) {
    // The test is the far end: it takes the RTP and opens it with its own libsrtp2 session.
    Udp peerRtp(kAddrB);
    const uint16_t portA = FreePortPair(kAddrA);
    ASSERT_NE(portA, 0);
    MMV_HANDLE sender = Open(Params(true, "127.0.0.1", portA, "127.0.0.2", peerRtp.Port()));
    SendUpStreams(sender);
    tagMMVSRTPPARAMS srtp{};
    srtp.ulCipherType = 1;
    srtp.ulCipherKeyLen = 30;
    srtp.ulAuthType = 3;
    srtp.ulAuthKeyLen = 20;
    srtp.ulAuthTagLen = 10;
    for (int i = 0; i < 30; ++i) srtp.aucKey[i] = static_cast<uint8_t>(0x30 + i);
    ASSERT_EQ(MMVEnableSrtpInfo_(sender, &srtp, 1), MMV_RESULT_OK);

    srtp_init();  // done already by the library, which shares libsrtp2 with the test
    srtp_policy_t policy{};
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = ssrc_any_inbound;
    uint8_t key[30];
    memcpy(key, srtp.aucKey, sizeof key);
    policy.key = key;
    policy.window_size = 1024;
    policy.allow_repeat_tx = 1;
    srtp_t session = nullptr;
    ASSERT_EQ(srtp_create(&session, &policy), srtp_err_status_ok);
    std::map<uint32_t, uint32_t> opened;
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end && opened.size() < 3) {
        pollfd p{peerRtp.fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        uint8_t buf[2048];
        const ssize_t n = recv(peerRtp.fd, buf, sizeof buf, 0);
        if (n < 12 || buf[0] == 0x40) continue;  // the in-stream marker is not protected
        int len = static_cast<int>(n);
        const uint32_t ssrc = static_cast<uint32_t>(buf[8]) << 24 | buf[9] << 16 | buf[10] << 8 | buf[11];
        if (srtp_unprotect(session, buf, &len) == srtp_err_status_ok) ++opened[ssrc];
    }
    srtp_dealloc(session);  // the library shares libsrtp2 with the test: no shutdown
    EXPECT_EQ(opened.size(), 3u);
    for (uint32_t ssrc : kSsrcs) EXPECT_GE(opened[ssrc], 1u) << std::hex << ssrc;
}

}  // namespace
