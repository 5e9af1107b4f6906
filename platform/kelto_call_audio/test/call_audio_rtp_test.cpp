// RTP and RTCP: the packet readers, and a channel sending to peers on loopback (a UDP socket of the test, ffmpeg).
#include <fstream>
#include <thread>

#include "call_audio_support.h"
#include "g711.h"
#include "rtp.h"

namespace callaudio_test {
namespace {

// Takes ints so that the tables can mix hex bytes and plain numbers without a cast on each.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}

TEST(CallAudioRtpParse, HeadersAndTheirFaults) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        callaudio::RtpParse expect;
        // Where the payload starts: 12 fixed bytes, 4 more for each CSRC, and an extension's own
        // 4-byte header plus its words. One CSRC gives 16; an extension of one word gives 12 + 4 +
        // 4 = 20.
        size_t offset;
        // What is left after the headers and the padding. The padding row has 16 bytes and a last
        // byte of 3, which counts itself: 16 - 12 - 3 = 1.
        size_t length;
    } rows[] = {
        {"plain", Bytes({0x80, 0x08, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 0xD5, 0xD5}), callaudio::RtpParse::kOk, 12, 2},
        {"short", Bytes({0x80, 0x08, 0, 1, 0, 0, 0, 160, 1, 2, 3}), callaudio::RtpParse::kShort, 0, 0},
        {"version 1", Bytes({0x40, 0x08, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 0}), callaudio::RtpParse::kVersion, 0, 0},
        {"one csrc", Bytes({0x81, 0x08, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 9, 9, 9, 9, 0xAA}), callaudio::RtpParse::kOk, 16, 1},
        {"csrc beyond end", Bytes({0x82, 0x08, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 9, 9, 9, 9}),
         callaudio::RtpParse::kBadLength, 0, 0},
        {"extension", Bytes({0x90, 0x08, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 0xBE, 0xDE, 0, 1, 1, 2, 3, 4, 0xAA}),
         callaudio::RtpParse::kOk, 20, 1},
        {"extension beyond end", Bytes({0x90, 0x08, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 0xBE, 0xDE, 0, 9, 1, 2, 3, 4}),
         callaudio::RtpParse::kBadLength, 0, 0},
        {"padding", Bytes({0xA0, 0x08, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 0xAA, 0, 0, 3}), callaudio::RtpParse::kOk, 12, 1},
        {"padding of 0", Bytes({0xA0, 0x08, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 0xAA, 0}), callaudio::RtpParse::kBadLength, 0, 0},
        {"padding over header", Bytes({0xA0, 0x08, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 0xAA, 9}),
         callaudio::RtpParse::kBadLength, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        callaudio::RtpHeader h;
        ASSERT_EQ(callaudio::ParseRtp(row.bytes.data(), row.bytes.size(), &h), row.expect);
        // For a refused packet only the reason counts; the offset and length in those rows are
        // fillers.
        if (row.expect != callaudio::RtpParse::kOk) continue;
        // The good rows share the same fixed header, so one set of expected values serves them
        // all.
        EXPECT_EQ(h.payloadType, 8);
        EXPECT_EQ(h.sequence, 1);
        EXPECT_EQ(h.timestamp, 160u);
        // Header fields are big-endian: the bytes 1, 2, 3, 4 read as 0x01020304.
        EXPECT_EQ(h.ssrc, 0x01020304u);
        EXPECT_EQ(h.payloadOffset, row.offset);
        EXPECT_EQ(h.payloadLength, row.length);
    }
}

TEST(CallAudioRtpParse, ReportsWrittenAreReadBack) {
    std::vector<uint8_t> out;
    callaudio::RtcpSenderPart sender{0x0123456789ABCDEFull, 1600, 10, 1600};
    callaudio::RtcpReportBlock block;
    block.ssrc = 0xCAFE;
    block.fractionLost = 64;
    // A negative loss is legal, since duplicates can make more packets arrive than were expected.
    // The field has 24 bits on the wire, so reading it back needs a sign extension.
    block.cumulativeLost = -3;
    // Above 65535 on purpose: 70000 is one wrap of the sequence number plus 4464, and both halves
    // have to survive.
    block.highestSequence = 70000;
    block.jitter = 12;
    block.lastSr = 0x11112222;
    block.delaySinceLastSr = 0x10000;
    callaudio::WriteRtcpReport(out, 0xBEEF, &sender, &block, "cname");
    // Appended to the same buffer, so the parser gets one compound packet with the report first
    // and the BYE last.
    callaudio::WriteRtcpBye(out, 0xBEEF);
    callaudio::RtcpInfo info;
    ASSERT_TRUE(callaudio::ParseRtcp(out.data(), out.size(), &info));
    EXPECT_EQ(info.senderSsrc, 0xBEEFu);
    EXPECT_TRUE(info.hasSenderReport);
    // The middle 32 bits of the 64-bit NTP time: 0x0123456789ABCDEF without its outer 16 bits on
    // each side. A receiver sends this value back as lastSr.
    EXPECT_EQ(info.ntpMiddle, 0x456789ABu);
    EXPECT_EQ(info.packetCount, 10u);
    EXPECT_TRUE(info.bye);
    ASSERT_EQ(info.blocks.size(), 1u);
    EXPECT_EQ(info.blocks[0].ssrc, 0xCAFEu);
    EXPECT_EQ(info.blocks[0].fractionLost, 64);
    EXPECT_EQ(info.blocks[0].cumulativeLost, -3);
    EXPECT_EQ(info.blocks[0].highestSequence, 70000u);
    EXPECT_EQ(info.blocks[0].lastSr, 0x11112222u);

    // Each row damages the good compound packet in one way. 0x41 keeps the block count of 1 but
    // says version 1; type 202 puts SDES where a report must stand; a length byte of 0x40 claims
    // at least 65 words, or 260 bytes.
    const struct {
        const char* name;
        size_t cut;      // bytes taken away from the end
        int changeAt;    // a byte changed (-1: none)
        uint8_t value;
    } faults[] = {
        {"cut by one", 1, -1, 0},  {"cut by a word", 4, -1, 0}, {"version 1", 0, 0, 0x41},
        {"starts with SDES", 0, 1, 202}, {"length too long", 0, 3, 0x40},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> bad(out.begin(), out.end() - static_cast<ptrdiff_t>(f.cut));
        // Byte 0 is a valid position to change, which is why -1 stands for no change.
        if (f.changeAt >= 0) bad[static_cast<size_t>(f.changeAt)] = f.value;
        EXPECT_FALSE(callaudio::ParseRtcp(bad.data(), bad.size(), &info));
    }
}

using CallAudioRtpChannel = EngineTest;

// Opens a send channel from a WAV input to peer; returns its handle.
void* OpenSender(uint8_t pt, uint16_t peerPort, const std::string& wav, uint32_t sw = MMA_SWITCH_SEND) {
    void* h = nullptr;
    if (MMAOpenChannel(&h) != MMA_OK) return nullptr;
    tagMMAOPENPARAMS r = EngineTest::Record(pt, peerPort, wav);
    if (MMAOpen(h, &r, sw) != MMA_OK) return nullptr;
    // The channel is open but not yet started: the test calls MMAStart, and owns the handle until
    // it closes the channel.
    return h;
}

TEST_F(CallAudioRtpChannel, SendsTwentyMillisecondFramesOfTheInput) {
    // A 16 kHz file makes the engine resample; a wrong ratio would move the tone away from the
    // 1000 Hz measured below.
    ASSERT_TRUE(WriteTone(dir.file("tone.wav"), 1000, 16000, 1.0));
    UdpPeer peer;
    ASSERT_GE(peer.fd, 0);
    void* h = OpenSender(8, peer.port, dir.file("tone.wav"));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_SEND), MMA_OK);
    std::vector<callaudio::RtpHeader> headers;
    std::vector<int16_t> decoded;
    std::vector<std::chrono::steady_clock::time_point> times;
    // 50 packets of 20 ms are one second of sound, taken at the pace at which they arrive.
    while (headers.size() < 50) {
        std::vector<uint8_t> packet = peer.Receive(1000);
        ASSERT_FALSE(packet.empty()) << "no packet after " << headers.size();
        callaudio::RtpHeader hd;
        ASSERT_EQ(callaudio::ParseRtp(packet.data(), packet.size(), &hd), callaudio::RtpParse::kOk);
        headers.push_back(hd);
        times.push_back(std::chrono::steady_clock::now());
        std::vector<int16_t> pcm(hd.payloadLength);
        // One payload byte is one sample, so the payload length also sizes the PCM buffer.
        callaudio::G711Decode(hd.payloadType, packet.data() + hd.payloadOffset, hd.payloadLength, pcm.data());
        decoded.insert(decoded.end(), pcm.begin(), pcm.end());
    }
    for (size_t i = 1; i < headers.size(); ++i) {
        EXPECT_EQ(headers[i].payloadType, 8);
        EXPECT_EQ(headers[i].payloadLength, 160u);
        // The cast keeps the difference in 16 bits, so a step from 65535 to 0 still counts as 1.
        EXPECT_EQ(static_cast<uint16_t>(headers[i].sequence - headers[i - 1].sequence), 1);
        // The RTP clock runs at 8000 Hz: 20 ms are 160 ticks.
        EXPECT_EQ(headers[i].timestamp - headers[i - 1].timestamp, 160u);
        EXPECT_EQ(headers[i].ssrc, headers[0].ssrc);
    }
    // The marker bit announces the start of a stretch of speech, so the first packet must carry
    // it.
    EXPECT_TRUE(headers[0].marker);
    const double span = std::chrono::duration<double, std::milli>(times.back() - times.front()).count();
    // 50 arrivals have 49 gaps between them. The mean is checked instead of each gap because a
    // busy machine delays single packets.
    EXPECT_NEAR(span / 49.0, 20.0, 3.0);
    EXPECT_GT(TonePower(decoded.data(), decoded.size(), 8000, 1000), 0.8);
    // A mute stops the media; an unmute brings it back.
    ASSERT_EQ(MMAMutePacket(h, 1), MMA_OK);
    // Lets packets already under way arrive; the loop then empties the socket without waiting, so
    // that the next read sees only what was sent after the mute.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    while (!peer.Receive(0).empty()) {
    }
    // At the normal pace about five packets would arrive in these 100 ms.
    std::vector<uint8_t> none = peer.Receive(100);
    EXPECT_TRUE(none.empty() || (none.size() > 1 && none[1] >= 200)); // RTCP goes to the next port, never here
    ASSERT_EQ(MMAMutePacket(h, 0), MMA_OK);
    EXPECT_FALSE(peer.Receive(500).empty());
    tagMMACHANNELSTATIS st{};
    ASSERT_EQ(MMAGetChannelStatis(h, &st), MMA_OK);
    // At least the 50 packets received above must have been counted as sent.
    EXPECT_GE(st.ulSentPackets, 50u);
    EXPECT_EQ(MMAStop(h, MMA_SWITCH_SEND), MMA_OK);
    EXPECT_EQ(MMAClose(h, MMA_SWITCH_SEND), MMA_OK);
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
}

TEST_F(CallAudioRtpChannel, RemoteAddressChangeMovesTheStream) {
    ASSERT_TRUE(WriteTone(dir.file("tone.wav"), 1000, 8000, 0.5));
    UdpPeer first, second;
    void* h = OpenSender(0, first.port, dir.file("tone.wav"));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_SEND), MMA_OK);
    EXPECT_FALSE(first.Receive(1000).empty());
    tagMMATRANS addr{};
    snprintf(addr.acRemoteAddr, sizeof(addr.acRemoteAddr), "127.0.0.1");
    addr.usRemoteRtpPort = second.port;
    // The address changes while the channel is sending; no stop or new open is needed.
    ASSERT_EQ(MMASetRemoteAddr(h, &addr), MMA_OK);
    std::vector<uint8_t> packet = second.Receive(1000);
    ASSERT_FALSE(packet.empty());
    // The mask removes the marker bit, which shares this byte with the payload type; 0 is PCMU.
    EXPECT_EQ(packet[1] & 0x7F, 0);
    // Port 0 cannot be sent to and is refused even though the channel is running.
    addr.usRemoteRtpPort = 0;
    EXPECT_EQ(MMASetRemoteAddr(h, &addr), MMA_ERR_PARAM);
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
}

// Nearly every case takes a fresh record and spoils one field, so the error can have only one
// cause. The same channel serves them all: a refused open must leave it ready for the next.
TEST_F(CallAudioRtpChannel, BadOpensGiveTheirErrors) {
    UdpPeer peer;
    void* h = nullptr;
    ASSERT_EQ(MMAOpenChannel(&h), MMA_OK);
    tagMMAOPENPARAMS r = Record(8, peer.port);
    r.stEncoder.ulPayloadType = 18; // G.729
    EXPECT_EQ(MMAOpen(h, &r, MMA_SWITCH_SEND), MMA_ERR_CODEC);
    r = Record(8, peer.port);
    // The decoder is wrong and the switch is receive: the codec is checked for the direction that
    // is opened.
    r.stDecoder.ulPayloadType = 97;
    EXPECT_EQ(MMAOpen(h, &r, MMA_SWITCH_RECV), MMA_ERR_CODEC);
    r = Record(8, peer.port);
    r.stEncoder.ulPacketTime = 25;
    EXPECT_EQ(MMAOpen(h, &r, MMA_SWITCH_SEND), MMA_ERR_PARAM);
    r = Record(8, peer.port);
    // The record is good, but a switch of 0 names no direction to open.
    EXPECT_EQ(MMAOpen(h, &r, 0), MMA_ERR_PARAM);
    EXPECT_EQ(MMAOpen(h, nullptr, MMA_SWITCH_SEND), MMA_ERR_PARAM);
    // Starting what was never opened.
    EXPECT_EQ(MMAStart(h, MMA_SWITCH_SEND), MMA_ERR_STATE);
    // A pre-open handle that is not one.
    r = Record(8, peer.port);
    int local = 0;
    r.hLocalPreOpen = &local;
    EXPECT_EQ(MMAOpen(h, &r, MMA_SWITCH_SEND), MMA_ERR_HANDLE);
    // An input file that is not PCM: the start fails and nothing is sent.
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("float.wav"),
                                            std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x03\0\x01\0\x40\x1f\0\0"
                                                        "\0\x7d\0\0\x04\0\x20\0data\0\0\0\0",
                                                        44)));
    // The open succeeds because the file's contents are not judged until the start, which then
    // answers MMA_ERR_FILE. A host has to check both calls.
    r = Record(8, peer.port, dir.file("float.wav"));
    ASSERT_EQ(MMAOpen(h, &r, MMA_SWITCH_SEND), MMA_OK);
    EXPECT_EQ(MMAStart(h, MMA_SWITCH_SEND), MMA_ERR_FILE);
    EXPECT_TRUE(peer.Receive(100).empty());
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
}

TEST_F(CallAudioRtpChannel, PreOpenBindsEvenPairsInItsRangeAndRunsOut) {
    // Free ports from the kernel: a fixed or unseeded pick is the same in two runs side by side.
    const uint16_t start = velkaro::testkit::freeUdpPorts(4);
    ASSERT_NE(start, 0);
    uint16_t a = 0, b = 0, c = 0;
    void* first = PreOpen(&a, start, 4);
    ASSERT_NE(first, nullptr);
    // Needs an even start port, since a pair begins at an even number.
    EXPECT_EQ(a, start);
    void* second = PreOpen(&b, start, 4);
    ASSERT_NE(second, nullptr);
    // Each pair uses two ports, so the second begins at start + 2 and the range of 4 is full.
    EXPECT_EQ(b, start + 2);
    EXPECT_EQ(PreOpen(&c, start, 4), nullptr); // the range holds two pairs only
    tagMMAPREOPENPARAMS p{};
    snprintf(p.acAddr, sizeof(p.acAddr), "127.0.0.1");
    p.usPort = start;
    p.ulPortRange = 4;
    void* h = nullptr;
    // The same request made directly, to see the code behind the helper's null.
    EXPECT_EQ(MMAPreOpen(&h, &p), MMA_ERR_NETWORK);
    snprintf(p.acAddr, sizeof(p.acAddr), "not an address");
    EXPECT_EQ(MMAPreOpen(&h, &p), MMA_ERR_NETWORK);
    // An odd start port begins at the next even one.
    EXPECT_EQ(MMAPostClose(first), MMA_OK);
    // start - 1 is odd and rounds up to start, which is free again because the first pair was just
    // released. The second pair is still held, so the answer cannot be start + 2.
    void* third = PreOpen(&c, static_cast<uint16_t>(start - 1), 4);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(c, start);
    EXPECT_EQ(MMAPostClose(second), MMA_OK);
    EXPECT_EQ(MMAPostClose(third), MMA_OK);
}

TEST_F(CallAudioRtpChannel, PreOpenedPairCarriesTheChannelAndOutlivesPostClose) {
    ASSERT_TRUE(WriteTone(dir.file("tone.wav"), 1000, 8000, 0.5));
    UdpPeer peer;
    uint16_t port = 0;
    void* pre = PreOpen(&port);
    ASSERT_NE(pre, nullptr);
    void* h = nullptr;
    ASSERT_EQ(MMAOpenChannel(&h), MMA_OK);
    tagMMAOPENPARAMS r = Record(8, peer.port, dir.file("tone.wav"));
    // Hands the bound sockets to the channel, so the host can announce the port before the call is
    // opened.
    r.hLocalPreOpen = pre;
    ASSERT_EQ(MMAOpen(h, &r, MMA_SWITCH_SEND), MMA_OK);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_SEND), MMA_OK);
    sockaddr_in from{};
    ASSERT_FALSE(peer.Receive(1000, &from).empty());
    // The source port of the packet shows that the pre-opened socket is the one sending.
    EXPECT_EQ(ntohs(from.sin_port), port);
    // Gives up the host's handle only; the channel keeps the sockets and must go on sending from
    // the same port.
    EXPECT_EQ(MMAPostClose(pre), MMA_OK);
    ASSERT_FALSE(peer.Receive(1000, &from).empty());
    EXPECT_EQ(ntohs(from.sin_port), port);
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
}

TEST_F(CallAudioRtpChannel, SendsReportsAndStatisticsEvents) {
    ASSERT_TRUE(WriteTone(dir.file("tone.wav"), 1000, 8000, 0.5));
    UdpPeer peer; // RTP at peer.port; the RTCP goes to peer.port + 1
    UdpPeer rtcp;
    // Guards both vectors, which the engine's callback fills while the test is waiting.
    std::mutex lock;
    std::vector<uint32_t> events;
    std::vector<uint32_t> thresholds;
    // A lambda without captures is needed to pass as a plain function pointer, so the callback
    // reaches the test's state through the user pointer.
    struct Sink {
        std::mutex* lock;
        std::vector<uint32_t>* events;
        std::vector<uint32_t>* thresholds;
    } sink{&lock, &events, &thresholds};
    ASSERT_EQ(MMASetCallback(
                  [](void*, uint32_t id, void* user, void* param, uint32_t len) -> int32_t {
                      auto* s = static_cast<Sink*>(user);
                      std::lock_guard<std::mutex> hold(*s->lock);
                      // The length is in bytes, four for each report word. An event of another
                      // size is not recorded and would show up as missing below.
                      if ((id == MMA_EVENT_NET_INFO && len == 4 * MMA_NET_REPORT_WORDS && param != nullptr) ||
                          (id == MMA_EVENT_LOCAL_QOS && len == 4 * MMA_QOS_REPORT_WORDS && param != nullptr)) {
                          s->events->push_back(id);
                      }
                      // Copies five words, 42 to 46, from the first quality report only. They have
                      // to be copied here, as the test reads them after the callback has returned.
                      if (id == MMA_EVENT_LOCAL_QOS && s->thresholds->empty()) {
                          const uint32_t* words = static_cast<const uint32_t*>(param);
                          s->thresholds->assign(words + 42, words + 47);
                      }
                      return 0;
                  },
                  &sink),
              MMA_OK);
    ASSERT_EQ(MMASetNetInterval(1000), MMA_OK);
    // The host's quality thresholds travel in the quality report.
    tagMMAQOSINFO qosInfo{1, 5, 3.5f, 7, 8, 300, 50};
    ASSERT_EQ(MMASetQosInfo(&qosInfo), MMA_OK);
    tagMMAQOSINFO bad = qosInfo;
    bad.fMos = NAN;
    // The refused structure must not replace the good one: the report is still expected to show
    // 3.5.
    EXPECT_EQ(MMASetQosInfo(&bad), MMA_ERR_PARAM);
    EXPECT_EQ(MMASetQosInfo(nullptr), MMA_ERR_PARAM);
    void* h = nullptr;
    ASSERT_EQ(MMAOpenChannel(&h), MMA_OK);
    tagMMAOPENPARAMS r = Record(8, peer.port, dir.file("tone.wav"));
    // Names the RTCP port outright, so the reports go to the second socket and not to the one
    // above the media port.
    r.stTrans.usRemoteRtcpPort = rtcp.port;
    ASSERT_EQ(MMAOpen(h, &r, MMA_SWITCH_SEND), MMA_OK);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_SEND), MMA_OK);
    std::vector<uint8_t> report = rtcp.Receive(3000);
    ASSERT_FALSE(report.empty());
    callaudio::RtcpInfo info;
    ASSERT_TRUE(callaudio::ParseRtcp(report.data(), report.size(), &info));
    EXPECT_TRUE(info.hasSenderReport);
    // More than 10 packets at 20 ms means the report was made at least 200 ms into the stream.
    EXPECT_GT(info.packetCount, 10u);
    // Network reports every second, the quality report after five.
    for (int i = 0; i < 400; ++i) {
        {
            // Held only for the look and released before the sleep, otherwise the callback could
            // not store its event. The wait ends after 400 rounds of 20 ms, about 8 seconds.
            std::lock_guard<std::mutex> hold(lock);
            if (!thresholds.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        // With exactly one quality report among them, five events mean at least four network
        // reports.
        ASSERT_GE(events.size(), 5u);
        EXPECT_EQ(events[0], static_cast<uint32_t>(MMA_EVENT_NET_INFO));
        EXPECT_EQ(std::count(events.begin(), events.end(), static_cast<uint32_t>(MMA_EVENT_LOCAL_QOS)), 1);
        ASSERT_EQ(thresholds.size(), 5u);
        float mos = 0;
        // The value travels as the bit pattern of a float inside an integer word; memcpy brings it
        // back without a conversion.
        memcpy(&mos, &thresholds[0], sizeof(mos));
        EXPECT_FLOAT_EQ(mos, 3.5f);
        EXPECT_EQ(thresholds[1], 7u);
        EXPECT_EQ(thresholds[2], 8u);
        // The last two thresholds change places: the structure ends with 300, 50 and the report
        // with 50, 300.
        EXPECT_EQ(thresholds[3], 50u);
        EXPECT_EQ(thresholds[4], 300u);
    }
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
    // The sink lives on this test's stack, so the callback has to be removed before the function
    // returns.
    MMASetCallback(nullptr, nullptr);
    ASSERT_EQ(MMASetNetInterval(5000), MMA_OK);
}

TEST_F(CallAudioRtpChannel, FfmpegReceivesOurPcmaStream) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(WriteTone(dir.file("tone.wav"), 1000, 8000, 1.0));
    const uint16_t port = velkaro::testkit::freeUdpPorts();
    ASSERT_NE(port, 0);
    // The stream is a temporary that closes at the end of the statement, so the description is
    // complete on disk before ffmpeg reads it.
    std::ofstream(dir.file("stream.sdp")) << "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=audio\nc=IN IP4 127.0.0.1\nt=0 0\n"
                                          << "m=audio " << port << " RTP/AVP 8\na=rtpmap:8 PCMA/8000\n";
    const std::string out = dir.file("got.wav");
    FfmpegRun ffmpeg("-protocol_whitelist file,udp,rtp -i " + dir.file("stream.sdp") + " -t 1.5 -ar 8000 -ac 1 " + out,
                     dir.file("ffmpeg.log"));
    // Sending before ffmpeg has bound its port would lose the first packets.
    ASSERT_TRUE(ffmpeg.Listening(port)) << "ffmpeg did not open its RTP port: "
                                        << velkaro::testkit::readFile(dir.file("ffmpeg.log"));
    void* h = OpenSender(8, port, dir.file("tone.wav"));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_SEND), MMA_OK);
    // ffmpeg stops by itself after 1.5 seconds of sound, so the channel must keep sending until it
    // has; closing it earlier could leave ffmpeg waiting.
    ffmpeg.Join();
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
    callaudio::WavSound got;
    ASSERT_EQ(callaudio::ReadWav(out, &got), callaudio::WavRead::kOk)
        << velkaro::testkit::readFile(dir.file("ffmpeg.log"));
    // Half a second at 8000 Hz. It also keeps the subtraction of 800 below from going under zero.
    ASSERT_GT(got.samples.size(), 4000u);
    // Skips the first 100 ms, so that a disturbed start does not weigh on the measure of the tone.
    EXPECT_GT(TonePower(got.samples.data() + 800, got.samples.size() - 800, got.rate, 1000), 0.8);
}

} // namespace
} // namespace callaudio_test
