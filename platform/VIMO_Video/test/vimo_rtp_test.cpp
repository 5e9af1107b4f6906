// H.264 over RTP from the engine's encoder: the packetiser's single NAL units and FU-A fragments (headers, marks,
// sequence, reassembly), its sender report; and an ordinary encoder's packets received by ffmpeg on loopback
// through an SDP file (modes 0 and 1), which decodes the same frames (per-frame md5) as ffmpeg decoding the
// Annex-B units of the hook; tshark finds no malformed RTP or RTCP in a capture of the same packets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/pcap.h"
#include "testkit/tempdir.h"
#include "testkit/udpport.h"
#include "vimo_internal.h"
#include "vimo_test_pictures.h"
#include "vimo_video.h"

namespace {

using velkaro::testkit::Output;
using velkaro::testkit::WritePcap;

using namespace std::chrono_literals;
using vimotest::Picture;

// Each byte is widened before the shift, since a byte of 0x80 or more moved up by 24 would not fit
// a signed int.
uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The packetiser's output function. The context is the test's vector of packets, and each packet
// is copied into it, so the checks do not depend on the packetiser's own buffer.
void Collect(void* context, const uint8_t* packet, size_t length) {
    static_cast<std::vector<std::vector<uint8_t>>*>(context)->emplace_back(packet, packet + length);
}

// An access unit of NAL units of the given sizes (first byte: type 5 with NRI 3, then counting bytes), the first
// behind a 4-byte start code and the others behind 3-byte ones.
std::vector<uint8_t> Unit(const std::vector<size_t>& sizes, std::vector<std::vector<uint8_t>>* nals) {
    std::vector<uint8_t> au;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i == 0) au.push_back(0);
        au.insert(au.end(), {0, 0, 1});
        std::vector<uint8_t> nal(sizes[i]);
        nal[0] = 0x65;
        // Neighbouring bytes differ by 7 modulo 256, so two zeros never stand next to each other
        // and no false start code can appear inside a unit. Adding i makes the units differ, which
        // would reveal a swapped order.
        for (size_t k = 1; k < nal.size(); ++k) nal[k] = static_cast<uint8_t>(k * 7 + i + 1);
        au.insert(au.end(), nal.begin(), nal.end());
        nals->push_back(std::move(nal));
    }
    return au;
}

TEST(VimoRtp, SingleUnitsAndFragments) {
    // The sizes sit around the 1200-byte limit. After 12 bytes of RTP header 1188 fit exactly, so
    // 1188 goes whole and 1189 needs two packets. A unit of 2500 leaves 2499 bytes behind its
    // header, three fragments of up to 1186, which with its two single neighbours makes 5. An mtu
    // of 0 selects 1200.
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
        uint32_t mtu;
        size_t packets;
    } cases[] = {
        {"all single", {20, 1188, 5}, 1200, 3},
        {"one fragmented in three", {3000}, 1200, 3},  // 2999 bytes after the header, 1186 a fragment
        {"single, fragments, single", {10, 2500, 7}, 1200, 5},
        {"default packet length", {1189}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vimo::RtpPacketizer rtp;
        std::vector<std::vector<uint8_t>> nals, packets;
        const std::vector<uint8_t> au = Unit(c.sizes, &nals);
        rtp.Packetize(au.data(), au.size(), 1000, 96, c.mtu, Collect, &packets);
        ASSERT_EQ(packets.size(), c.packets);
        // Reassemble and check every header.
        std::vector<std::vector<uint8_t>> rebuilt;
        // True between the first and the last fragment of a unit. A single unit must not arrive in
        // that state, and it must be over when the packets end.
        bool open = false;
        for (size_t i = 0; i < packets.size(); ++i) {
            const auto& p = packets[i];
            ASSERT_GE(p.size(), 13u);
            EXPECT_LE(p.size(), c.mtu == 0 ? 1200u : c.mtu);
            // Version 2 with no padding, no extension and no contributing sources, so the header
            // is 12 bytes and the payload starts right behind it.
            EXPECT_EQ(p[0], 0x80);
            EXPECT_EQ(p[1] & 0x7F, 96);
            EXPECT_EQ((p[1] & 0x80) != 0, i + 1 == packets.size());  // the mark on the last packet only
            // The numbers are compared by their distance from the first packet, modulo 65536. The
            // start value does not matter, and a wrap from 65535 to 0 still counts as one step.
            EXPECT_EQ(static_cast<uint16_t>(Be16(p.data() + 2) - Be16(packets[0].data() + 2)), i);
            EXPECT_EQ(Be32(p.data() + 4), Be32(packets[0].data() + 4));
            EXPECT_EQ(Be32(p.data() + 8), rtp.Ssrc());
            const uint8_t* payload = p.data() + 12;
            const size_t size = p.size() - 12;
            // Type 28 marks an FU-A fragment; other packets carry a whole NAL unit with its own
            // header byte.
            if ((payload[0] & 0x1F) != 28) {
                EXPECT_FALSE(open);
                rebuilt.emplace_back(payload, payload + size);
                continue;
            }
            const bool start = (payload[1] & 0x80) != 0, end = (payload[1] & 0x40) != 0;
            EXPECT_EQ(payload[0] & 0xE0, 0x60);
            EXPECT_EQ(start, !open);
            // The original header byte is not sent in a fragmented unit. Its top three bits come
            // from the first payload byte and its type from the second: 0x60 and 5 give back 0x65.
            if (start) rebuilt.push_back({static_cast<uint8_t>((payload[0] & 0xE0) | (payload[1] & 0x1F))});
            rebuilt.back().insert(rebuilt.back().end(), payload + 2, payload + size);
            open = !end;
        }
        EXPECT_FALSE(open);
        EXPECT_EQ(rebuilt, nals);
        EXPECT_EQ(rtp.Packets(), c.packets);
    }
}

TEST(VimoRtp, TimeStampsAndSenderReport) {
    vimo::RtpPacketizer rtp;
    std::vector<std::vector<uint8_t>> nals, packets;
    const std::vector<uint8_t> au = Unit({100}, &nals);
    rtp.Packetize(au.data(), au.size(), 1000, 96, 1200, Collect, &packets);
    rtp.Packetize(au.data(), au.size(), 1040, 96, 1200, Collect, &packets);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(Be32(packets[1].data() + 4) - Be32(packets[0].data() + 4), 3600u);  // 40 ms at 90 kHz
    EXPECT_EQ(static_cast<uint16_t>(Be16(packets[1].data() + 2) - Be16(packets[0].data() + 2)), 1);
    uint8_t report[128];
    // A buffer too small for the report yields length 0 instead of a shortened report.
    EXPECT_EQ(rtp.SenderReport(report, 20, 1040), 0u);
    const size_t length = rtp.SenderReport(report, sizeof report, 1040);
    ASSERT_EQ(length % 4, 0u);
    ASSERT_GE(length, 28u + 12u);
    EXPECT_EQ(report[0], 0x80);
    EXPECT_EQ(report[1], 200);
    // RTCP lengths count 32-bit words less one: the sender report's 28 bytes are 7 words, hence 6.
    EXPECT_EQ(Be16(report + 2), 6);
    EXPECT_EQ(Be32(report + 4), rtp.Ssrc());
    EXPECT_GT(Be32(report + 8), 2208988800u);  // NTP seconds after 1970
    // The report is made for the same 1040 ms as the second packet, so both must carry the same
    // RTP time; receivers use the pair of clock times to place the stream.
    EXPECT_EQ(Be32(report + 16), Be32(packets[1].data() + 4));
    EXPECT_EQ(Be32(report + 20), 2u);
    // Two packets of 100 bytes each: the octet count leaves out the 12-byte RTP headers.
    EXPECT_EQ(Be32(report + 24), 200u);
    const uint8_t* sdes = report + 28;
    EXPECT_EQ(sdes[0], 0x81);
    EXPECT_EQ(sdes[1], 202);
    // The second RTCP packet must fill the rest exactly. With a name of 13 characters it takes 8
    // bytes up to the source, 2 for the item's type and length, 13 for the name and 1 for the end:
    // 24 bytes, so its length field is 5.
    EXPECT_EQ((Be16(sdes + 2) + 1u) * 4, length - 28);
    EXPECT_EQ(Be32(sdes + 4), rtp.Ssrc());
    EXPECT_EQ(sdes[8], 1);
    const std::string cname(reinterpret_cast<const char*>(sdes + 10), sdes[9]);
    char want[32];
    snprintf(want, sizeof want, "vimo-%08x", rtp.Ssrc());
    EXPECT_EQ(cname, want);
    EXPECT_EQ(sdes[10 + sdes[9]], 0);  // end of the item list
}

// Runs a command line with sh, its output into a file; the child's pid.
pid_t Spawn(const std::string& command) {
    // The caller has to collect the child, by Reap or waitpid. A command that starts with exec
    // replaces the shell, so the pid returned is then that of the program itself and can be
    // signalled directly.
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached when sh could not be started. _exit leaves without running the exit handlers and
        // stream flushes copied from the test process.
        _exit(127);
    }
    return pid;
}

// Waits up to limit for the child; its exit status, or -1 after killing it at the limit.
int Reap(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The second, blocking wait collects the killed child, which would otherwise remain as
            // a zombie.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}


// The frame hashes and sizes of a framemd5 listing.
std::vector<std::string> Hashes(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Lines that begin with # are the listing's header and carry no frame.
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string field, size, hash;
        for (int i = 0; std::getline(fields, field, ','); ++i) {
            // Of the comma-separated fields, counted from 0, the size is field 4 and the hash
            // field 5. The timestamps before them are left out, because they differ between a live
            // stream and a file even when the pictures are equal.
            if (i == 4) size = field;
            if (i == 5) hash = field;
        }
        out.push_back(size + hash);
    }
    return out;
}

TEST(VimoRtp, ModeZeroSendsEveryUnitWholeEvenOverThePacketLength) {
    vimo::RtpPacketizer rtp;
    rtp.SetSingleNalOnly(true);
    std::vector<std::vector<uint8_t>> nals, packets;
    const std::vector<uint8_t> au = Unit({20, 3000, 1188}, &nals);
    // The same limit of 1200 that splits a unit of 3000 bytes in the fragment cases. Here it is
    // passed over, and the packet carries all 3000 bytes behind its header.
    rtp.Packetize(au.data(), au.size(), 1000, 96, 1200, Collect, &packets);
    ASSERT_EQ(packets.size(), 3u) << "no FU-A in mode 0";
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::vector<uint8_t>(packets[i].begin() + 12, packets[i].end()), nals[i]);
        EXPECT_EQ((packets[i][1] & 0x80) != 0, i == 2);
    }
}

// Noise the encoder cannot compress, at a high rate, in mode 0 with the slice size the call library asks for:
// every NAL unit fits the payload of one packet, so no packet carries a fragment or outgrows the packet length.
std::vector<std::vector<uint8_t>> g_modeZeroPackets;
// Guards both the packets and the unit count, which the callbacks write while the test waits and
// reads.
std::mutex g_modeZeroLock;
void OnModeZeroPacket(uint64_t, uint32_t kind, uint8_t* packet, uint32_t length, int32_t) {
    // Other kinds are RTCP packets, which carry no NAL unit and would upset the look at the
    // payload type.
    if (kind != 0) return;
    std::lock_guard<std::mutex> hold(g_modeZeroLock);
    g_modeZeroPackets.emplace_back(packet, packet + length);
}
int g_modeZeroUnits = 0;
std::condition_variable g_modeZeroUnit;
void OnModeZeroUnit(uint64_t, uint32_t, VIMO_V_FRAME*) {
    std::lock_guard<std::mutex> hold(g_modeZeroLock);
    ++g_modeZeroUnits;
    g_modeZeroUnit.notify_all();
}

// The slice size asked for and the packet length: 1,200 both (the projection stream), a packet length below the
// slice size (a smaller MTU), and no slice size (the packet length decides); and a picture large enough to be coded
// by several threads, each slicing its own part.
struct ModeZeroCase {
    // A slice size of 0 leaves the limit to the packet length. The last case of the suite
    // overrides the default picture size.
    uint32_t mtu;
    uint32_t slice;
    uint32_t width = 640;
    uint32_t height = 368;
};

class VimoRtpModeZero : public ::testing::TestWithParam<ModeZeroCase> {};

TEST_P(VimoRtpModeZero, SlicesFitOnePacketEach) {
    const ModeZeroCase c = GetParam();
    tagMMVENGINELOGPARAMS log{};
    ASSERT_EQ(VIMO_V_Engine_Init(&log), VIMO_V_OK);
    const uint32_t width = c.width, height = c.height;
    {
        std::lock_guard<std::mutex> hold(g_modeZeroLock);
        // These globals outlive a test, so what the previous case left is dropped before this one
        // has an encoder that could add to them.
        g_modeZeroPackets.clear();
        g_modeZeroUnits = 0;
    }
    VIMO_V_HANDLE capture = 0, encoder = 0;
    ASSERT_EQ(VIMO_V_Capture_Create(&capture, nullptr, 0), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_Create(&encoder, 1, 0), VIMO_V_OK);
    ASSERT_TRUE(vimotest::Configure(encoder, width, height, 66, 0));
    VIMO_V_ENCODER_PARAMS p{};
    ASSERT_EQ(VIMO_V_Encoder_GetParams(encoder, &p), VIMO_V_OK);
    // The parameters were read back first, so that the settings made by Configure stay as they are
    // and just the rates and the packet length change.
    p.uiBitRate = 8000;
    p.uiMaxBitRate = 8000;
    p.uiMaxPacketLength = c.mtu;
    ASSERT_EQ(VIMO_V_Encoder_SetParams(encoder, &p), VIMO_V_OK);
    VIMO_V_ENCODER_H264_PARAMS h264{};
    h264.uiPacketMode = 0;
    h264.uiProfile = 66;
    h264.uiSliceSize = c.slice;
    h264.uiContentKind = 4;
    h264.uiAlwaysOne = 1;
    ASSERT_EQ(VIMO_V_Encoder_SetH264Params(encoder, &h264), VIMO_V_OK);
    // Both callbacks are in place before the encoder starts, so the first unit is already counted
    // and its packets collected.
    ASSERT_EQ(VIMO_V_DFX_SetHookCallback(encoder, 1, VIMO_V_HOOK_ENCODER_OUTPUT, OnModeZeroUnit), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_SetPktCallBack(encoder, 7, OnModeZeroPacket), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_Start(encoder), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Capture_Connect(capture, encoder), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Capture_Start(capture), VIMO_V_OK);
    // A fixed seed gives the same noise in every run.
    std::mt19937 random(5);
    std::vector<uint8_t> picture(width * height * 3 / 2);
    for (int i = 0; i < 6; ++i) {
        for (uint8_t& b : picture) b = static_cast<uint8_t>(random());
        VIMO_V_FRAME f{VIMO_V_FORMAT_I420, width, height, picture.data(), static_cast<uint32_t>(picture.size())};
        ASSERT_EQ(VIMO_V_Capture_InputData(capture, &f), VIMO_V_OK);
        std::unique_lock<std::mutex> hold(g_modeZeroLock);
        // Waits until the unit of this picture is out before the next goes in, so each of the six
        // pictures is coded. The wait gives up the lock while it sleeps; the callback needs it to
        // raise the count.
        ASSERT_TRUE(g_modeZeroUnit.wait_for(hold, 20s, [&] { return g_modeZeroUnits > i; }));
    }
    VIMO_V_Capture_Delete(capture);
    VIMO_V_Encoder_Delete(encoder);
    VIMO_V_Engine_Exit();
    std::lock_guard<std::mutex> hold(g_modeZeroLock);
    ASSERT_GT(g_modeZeroPackets.size(), 6u * 10u) << "the noise fills many packets";
    size_t fragments = 0, over = 0;
    for (const auto& packet : g_modeZeroPackets) {
        if ((packet[12] & 0x1F) == 28) ++fragments;
        // The whole packet is measured, RTP header included, so a slice has to stay at least 12
        // bytes below the packet length: 788 bytes when that is 800.
        if (packet.size() > c.mtu) ++over;
    }
    EXPECT_EQ(fragments, 0u);
    EXPECT_EQ(over, 0u);
}

INSTANTIATE_TEST_SUITE_P(PacketLengths, VimoRtpModeZero,
                         ::testing::Values(ModeZeroCase{1200, 1200}, ModeZeroCase{800, 1200}, ModeZeroCase{1000, 0},
                                           ModeZeroCase{1200, 1200, 1280, 720}),
                         [](const ::testing::TestParamInfo<ModeZeroCase>& info) {
                             // Gives names such as Mtu1200Slice1200Size640x368. The size is needed
                             // because two cases share packet length and slice size, and gtest
                             // requires distinct names made of letters, digits and underscores.
                             return "Mtu" + std::to_string(info.param.mtu) + "Slice" + std::to_string(info.param.slice) +
                                    "Size" + std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// What the callbacks share with the test: the socket and addresses they send to, and a record of
// each unit and packet. The callbacks get just a number from the encoder, so it is a global. The
// lock covers the records, and changed is signalled for each new unit.
struct Sender {
    std::mutex lock;
    std::condition_variable changed;
    int fd = -1;
    sockaddr_in rtp{}, rtcp{};
    std::vector<std::vector<uint8_t>> units;
    std::vector<std::pair<bool, std::vector<uint8_t>>> packets;  // RTCP?, bytes
};
Sender g_sender;

void OnUnit(uint64_t, uint32_t, VIMO_V_FRAME* frame) {
    std::lock_guard<std::mutex> hold(g_sender.lock);
    // The unit is copied while the callback runs, so the test can write it to a file later.
    g_sender.units.emplace_back(frame->pData, frame->pData + frame->uiLength);
    g_sender.changed.notify_all();
}

void OnPacket(uint64_t user, uint32_t kind, uint8_t* packet, uint32_t length, int32_t) {
    // The number given at registration must come back with each packet.
    EXPECT_EQ(user, 42u);
    std::lock_guard<std::mutex> hold(g_sender.lock);
    // RTP and RTCP go to separate ports, the second one above the first. Sending and recording
    // happen under one lock, so the order in packets is the order in which they were sent.
    const sockaddr_in& to = kind != 0 ? g_sender.rtcp : g_sender.rtp;
    sendto(g_sender.fd, packet, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    g_sender.packets.emplace_back(kind != 0, std::vector<uint8_t>(packet, packet + length));
}

class VimoRtpStream : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        tagMMVENGINELOGPARAMS log{};
        ASSERT_EQ(VIMO_V_Engine_Init(&log), VIMO_V_OK);
        std::lock_guard<std::mutex> hold(g_sender.lock);
        // Both packet modes run through the same global, so each starts with empty records and a
        // socket of its own.
        g_sender.units.clear();
        g_sender.packets.clear();
        g_sender.fd = socket(AF_INET, SOCK_DGRAM, 0);
    }
    void TearDown() override {
        VIMO_V_Capture_Delete(capture_);
        VIMO_V_Encoder_Delete(encoder_);
        VIMO_V_Engine_Exit();
        // Closed last: while the encoder exists, OnPacket may still send through this socket.
        close(g_sender.fd);
    }
    VIMO_V_HANDLE capture_ = 0, encoder_ = 0;
};

TEST_P(VimoRtpStream, FfmpegDecodesTheSameFrames) {
    const uint32_t mode = GetParam();
    constexpr uint32_t kWidth = 640, kHeight = 360;
    constexpr int kFrames = 30;
    velkaro::testkit::TempDir dir;
    const uint16_t port = velkaro::testkit::freeUdpPorts();
    ASSERT_NE(port, 0);
    {
        std::lock_guard<std::mutex> hold(g_sender.lock);
        for (sockaddr_in* a : {&g_sender.rtp, &g_sender.rtcp}) {
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        g_sender.rtp.sin_port = htons(port);
        g_sender.rtcp.sin_port = htons(port + 1);
    }
    const std::string sdp = dir.path() + "/stream.sdp";
    // The description names the packet mode but holds no parameter sets, so the receiver has to
    // find them in the stream itself.
    std::ofstream(sdp) << "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=vimo\nc=IN IP4 127.0.0.1\nt=0 0\nm=video " << port
                       << " RTP/AVP 96\na=rtpmap:96 H264/90000\na=fmtp:96 packetization-mode=" << mode << "\n";
    const std::string fromRtp = dir.path() + "/rtp.md5", fromUnits = dir.path() + "/units.md5";
    // Frames are compared one for one, so ffmpeg must neither drop nor repeat any by timestamp (the RTP side's follow
    // the wall clock, uneven on a loaded machine), and its socket must hold a burst while it is descheduled.
    const pid_t ffmpeg =
        Spawn("exec ffmpeg -nostdin -loglevel error -protocol_whitelist file,udp,rtp -buffer_size 8388608 -i " + sdp +
              " -frames:v " + std::to_string(kFrames) + " -fps_mode passthrough -f framemd5 " + fromRtp + " 2>" + dir.path() + "/ffmpeg.err");
    ASSERT_GT(ffmpeg, 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    using velkaro::testkit::udpPortBound;
    // A datagram sent to a port that nobody has bound yet is lost, so the first frame waits until
    // ffmpeg holds both ports, or until the deadline.
    while (!(udpPortBound(port) && udpPortBound(static_cast<uint16_t>(port + 1))) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(udpPortBound(port)) << "ffmpeg did not open its RTP port";

    ASSERT_EQ(VIMO_V_Capture_Create(&capture_, nullptr, 0), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_Create(&encoder_, 1, 0), VIMO_V_OK);
    ASSERT_TRUE(vimotest::Configure(encoder_, kWidth, kHeight, 66, mode));
    ASSERT_EQ(VIMO_V_DFX_SetHookCallback(encoder_, 1, VIMO_V_HOOK_ENCODER_OUTPUT, OnUnit), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_SetPktCallBack(encoder_, 42, OnPacket), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_Start(encoder_), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Capture_Connect(capture_, encoder_), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Capture_Start(capture_), VIMO_V_OK);
    // Frames paced like a camera, each after the previous unit came out, until ffmpeg has taken its frames (it
    // probes the stream first, from the packets it keeps).
    int status = -2;
    // A status of -2 stands for ffmpeg still running. The pictures repeat after 60, and 900 frames
    // bound the loop in case ffmpeg never finishes.
    for (int i = 0; i < 900 && status == -2; ++i) {
        std::vector<uint8_t> picture = Picture(kWidth, kHeight, i % 60);
        VIMO_V_FRAME f{VIMO_V_FORMAT_I420, kWidth, kHeight, picture.data(), static_cast<uint32_t>(picture.size())};
        ASSERT_EQ(VIMO_V_Capture_InputData(capture_, &f), VIMO_V_OK);
        std::unique_lock<std::mutex> hold(g_sender.lock);
        ASSERT_TRUE(
            g_sender.changed.wait_for(hold, 10s, [&] { return g_sender.units.size() > static_cast<size_t>(i); }));
        // Released before the pause, since the callbacks take the same lock to send and record
        // packets.
        hold.unlock();
        std::this_thread::sleep_for(15ms);
        int raw = 0;
        // This call already collects the child when it has ended, so Reap must not wait for it
        // again; the -2 tested after the loop makes sure of that.
        if (waitpid(ffmpeg, &raw, WNOHANG) == ffmpeg) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    if (status == -2) status = Reap(ffmpeg, 5s);
    std::ifstream errors(dir.path() + "/ffmpeg.err");
    const std::string errorText((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    ASSERT_EQ(status, 0) << errorText;

    std::vector<std::pair<bool, std::vector<uint8_t>>> packets;
    {
        std::lock_guard<std::mutex> hold(g_sender.lock);
        const std::string units = dir.path() + "/units.264";
        std::ofstream out(units, std::ios::binary);
        // The units carry their start codes, so written one after another they form a plain
        // Annex-B file that ffmpeg reads directly.
        for (const auto& u : g_sender.units) out.write(reinterpret_cast<const char*>(u.data()), u.size());
        out.close();
        ASSERT_EQ(system(("ffmpeg -nostdin -loglevel error -i " + units + " -frames:v " + std::to_string(kFrames) +
                          " -fps_mode passthrough -f framemd5 " + fromUnits)
                             .c_str()),
                  0);
        packets = g_sender.packets;
    }
    const auto rtpHashes = Hashes(fromRtp), unitHashes = Hashes(fromUnits);
    // Checked on its own because two empty or equally short listings would also compare equal.
    EXPECT_EQ(rtpHashes.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(rtpHashes, unitHashes);
    size_t reports = 0, fragments = 0;
    for (const auto& [isRtcp, bytes] : packets) {
        if (isRtcp) {
            ++reports;
            continue;
        }
        // The byte behind the 12-byte RTP header holds the NAL type; 28 is a fragment.
        if ((bytes[12] & 0x1F) == 28) ++fragments;
        EXPECT_LE(bytes.size(), 1200u);
    }
    EXPECT_GE(reports, 1u);
    // Mode 0: the slices fit whole; mode 1: the key frame's slice is fragmented.
    if (mode == 0)
        EXPECT_EQ(fragments, 0u);
    else
        EXPECT_GT(fragments, 0u);

    const std::string capture = dir.path() + "/stream.pcap";
    WritePcap(capture, packets, port);
    // Dynamic ports tell tshark nothing about their contents, so each is assigned its protocol,
    // and guessing is turned off to keep the counts to these two ports.
    const std::string decode = "tshark -r " + capture + " -d udp.port==" + std::to_string(port) +
                               ",rtp -d udp.port==" + std::to_string(port + 1) + ",rtcp -o rtp.heuristic_rtp:FALSE";
    const std::string bad = Output(decode + " -Y '_ws.malformed || _ws.expert.severity >= error' 2>/dev/null");
    EXPECT_EQ(bad, "") << "tshark reports malformed packets";
    const std::string rtpCount = Output(decode + " -Y rtp 2>/dev/null | wc -l");
    // Counts a report only if the same packet also carries a source description with a name, so
    // this covers the compound form of the RTCP packets.
    const std::string reportCount = Output(decode + " -Y 'rtcp.pt == 200 && rtcp.sdes.type == 1' 2>/dev/null | wc -l");
    // wc ends its number with a newline, which stoul ignores. Everything in packets that is not
    // RTCP must show up as RTP.
    EXPECT_EQ(std::stoul(rtpCount), packets.size() - reports);
    EXPECT_EQ(std::stoul(reportCount), reports);
}

INSTANTIATE_TEST_SUITE_P(Modes, VimoRtpStream, ::testing::Values(0u, 1u));

}  // namespace
