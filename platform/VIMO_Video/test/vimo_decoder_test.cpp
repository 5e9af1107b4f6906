// The decoder family: RTP reassembly (single NAL units, STAP-A, FU-A, order, duplicates, losses, malformed
// packets), the settings and their refusals, and the engine's own encoder feeding its decoder: pictures at hook 7
// equal libavcodec's decoding of the same access units byte for byte; a lost packet gives message 401 and a PLI
// through the connected encoder, the far encoder answers with a key frame and pictures resume with message 404.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "testkit/h264probe.h"
#include "testkit/h264_decode.h"
#include "testkit/pcap.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "vimo_internal.h"
#include "vimo_test_pictures.h"
#include "vimo_video.h"

namespace {

using namespace std::chrono_literals;
using vimo::RtpDepacketizer;

// ---- Reassembly ----

std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ts, bool marker, const std::vector<uint8_t>& payload,
                         uint8_t pt = 96, uint32_t ssrc = 0x1234) {
    // A plain 12-byte RTP header without padding, extension or CSRCs, then the payload. Cases that
    // need those features set the bits afterwards in what this returns.
    std::vector<uint8_t> p(12 + payload.size());
    // Version 2 in the top two bits, all flags clear.
    p[0] = 0x80;
    // The marker is the top bit above the 7-bit payload type: 96 becomes 0xe0 with it and 0x60
    // without.
    p[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | pt);
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    // Network byte order, highest byte first: a timestamp of 900 is written 00 00 03 84.
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    std::copy(payload.begin(), payload.end(), p.begin() + 12);
    return p;
}

// size counts the header byte and must be at least 1, since the first fill byte is overwritten
// with the header.
std::vector<uint8_t> Nal(uint8_t header, size_t size, uint8_t fill) {
    std::vector<uint8_t> n(size, fill);
    n[0] = header;
    return n;
}

// The Annex-B form of NAL units.
std::vector<uint8_t> AnnexB(const std::vector<std::vector<uint8_t>>& nals) {
    // Every NAL unit gets a four-byte start code, also those after the first, so a comparison with
    // it pins down which start code form the depacketizer writes.
    std::vector<uint8_t> out;
    for (const auto& n : nals) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

// The outcome of one PushAll call. Units and counts are handed to each Push in turn, so they add
// up over the packets of that call.
struct Pushed {
    std::vector<RtpDepacketizer::Unit> units;
    RtpDepacketizer::Result result;
};

// The depacketizer belongs to the caller and keeps its state, so a second call with the same one
// goes on where the first ended, while the outcome starts anew.
Pushed PushAll(RtpDepacketizer& d, const std::vector<std::vector<uint8_t>>& packets) {
    Pushed out;
    for (const auto& p : packets) d.Push(p.data(), p.size(), out.units, out.result);
    return out;
}

// Two access units in five packets: the first ends with the marker on packet 13, the second is
// packet 14 alone.
TEST(VimoDepacketize, SingleStapAndFragments) {
    // The low five bits of each header give the type: 0x67 is 7 (SPS), 0x68 is 8 (PPS), 0x65 is 5
    // (IDR slice) and 0x41 is 1 (other slice). Each fill differs, so mixed-up bytes would be seen.
    const auto sps = Nal(0x67, 10, 1), pps = Nal(0x68, 4, 2), idr = Nal(0x65, 3000, 3), p = Nal(0x41, 50, 4);
    // STAP-A with SPS and PPS, then the IDR slice in three FU-A fragments; then a single P slice.
    std::vector<uint8_t> stap;
    stap.reserve(3 + sps.size() + 2 + pps.size());
    // 0x78 marks a STAP-A (type 24). Each NAL unit in it follows its own 16-bit length, here 10
    // for the SPS and then 4 for the PPS.
    stap.insert(stap.end(), {0x78, 0, 10});
    stap.insert(stap.end(), sps.begin(), sps.end());
    stap.insert(stap.end(), {0, 4});
    stap.insert(stap.end(), pps.begin(), pps.end());
    // Makes one FU-A fragment of idr's bytes from up to, not including, to. The NAL header is not
    // sent as such: its upper three bits go into the first byte and its type into the second, so
    // the fragments start at byte 1. For 0x65 the first one begins 0x7c 0x85 and the last 0x7c
    // 0x45.
    auto fu = [&](size_t from, size_t to, bool s, bool e) {
        std::vector<uint8_t> f(2 + (to - from));
        f[0] = static_cast<uint8_t>((idr[0] & 0xe0) | 28);
        f[1] = static_cast<uint8_t>((s ? 0x80 : 0) | (e ? 0x40 : 0) | (idr[0] & 0x1f));
        std::copy(idr.begin() + static_cast<long>(from), idr.begin() + static_cast<long>(to), f.begin() + 2);
        return f;
    };
    RtpDepacketizer d;
    auto got = PushAll(d, {Rtp(10, 900, false, stap), Rtp(11, 900, false, fu(1, 1000, true, false)),
                           Rtp(12, 900, false, fu(1000, 2000, false, false)), Rtp(13, 900, true, fu(2000, 3000, false, true)),
                           Rtp(14, 3900, true, p)});
    ASSERT_EQ(got.units.size(), 2u);
    EXPECT_EQ(got.units[0].bytes, AnnexB({sps, pps, idr}));
    EXPECT_TRUE(got.units[0].idr);
    EXPECT_EQ(got.units[0].timestamp, 900u);
    ASSERT_EQ(got.units[0].nals.size(), 3u);
    // The range covers the 2999 bytes sent in fragments and the header byte put back in front of
    // them, without the start code.
    EXPECT_EQ(got.units[0].nals[2].second - got.units[0].nals[2].first, 3000u);
    EXPECT_EQ(got.units[1].bytes, AnnexB({p}));
    EXPECT_FALSE(got.units[1].idr);
    EXPECT_EQ(got.result.lost, 0u);
    EXPECT_EQ(got.result.dropped, 0u);
}

// The same three pictures in several arrival orders must come out as the same three units, then
// two gaps are given up, one by packet count and one by time.
TEST(VimoDepacketize, OrderDuplicatesAndLosses) {
    const std::vector<uint8_t> na = Nal(0x41, 20, 1), nb = Nal(0x41, 20, 2), nc = Nal(0x41, 20, 3);
    const auto a = Rtp(0, 0, true, na), b = Rtp(1, 1000, true, nb), c = Rtp(2, 2000, true, nc);
    // The same payloads numbered across the 16-bit wrap, 65535, 0, 1, which must be read as
    // rising.
    const auto wa = Rtp(65535, 0, true, na), wb = Rtp(0, 1000, true, nb), wc = Rtp(1, 2000, true, nc);
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> packets;
        uint32_t dropped;
    } cases[] = {
        {"in order", {a, b, c}, 0},
        {"swapped", {a, c, b}, 0},
        {"duplicates", {a, a, b, b, c}, 2},
        {"late duplicate", {a, b, c, a}, 1},
        {"wrapping numbers", {wa, wb, wc}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh depacketizer for each case, as the first packet it sees fixes where the
        // numbering starts. That is why the swapped case still begins with the first packet.
        RtpDepacketizer d;
        auto got = PushAll(d, k.packets);
        ASSERT_EQ(got.units.size(), 3u);
        EXPECT_EQ(got.units[0].bytes, AnnexB({na}));
        EXPECT_EQ(got.units[1].bytes, AnnexB({nb}));
        EXPECT_EQ(got.units[2].bytes, AnnexB({nc}));
        EXPECT_EQ(got.result.lost, 0u);
        EXPECT_EQ(got.result.dropped, k.dropped);
    }

    // A gap the window gives up on: counted lost, the unit it broke dropped, later units delivered.
    RtpDepacketizer d;
    // With a window this small, the packets numbered 3 to 8 are more than enough to make it give
    // up on the missing number 1.
    d.SetWindow(4, 0);
    std::vector<std::vector<uint8_t>> packets{Rtp(0, 0, false, Nal(0x41, 10, 1)) /* unit 0 start */,
                                              Rtp(2, 0, true, Nal(0x41, 10, 1)) /* unit 0 end; 1 missing */};
    for (uint16_t s = 3; s < 9; ++s) packets.push_back(Rtp(s, 1000u * s, true, Nal(0x41, 10, static_cast<uint8_t>(s))));
    auto got = PushAll(d, packets);
    EXPECT_EQ(got.result.lost, 2u);  // one number, one broken unit
    ASSERT_FALSE(got.units.empty());
    // Packet 3 carries timestamp 1000 x 3, so the first unit delivered is the first whole one
    // after the gap.
    EXPECT_EQ(got.units.front().timestamp, 3000u);

    // A time span beyond the window's gives up on a gap too.
    RtpDepacketizer t;
    // 9000 ticks of the 90 kHz clock are 100 ms; 64 packets are far more than are sent here, so
    // only the time can end the wait.
    t.SetWindow(64, 90 * 100);
    // Number 1 is missing and the second packet is only 50 ms on, so it is held back and just the
    // first unit comes out.
    got = PushAll(t, {Rtp(0, 0, true, na), Rtp(2, 90 * 50, true, nb)});
    EXPECT_EQ(got.units.size(), 1u);
    // At 200 ms the span is exceeded: the missing number counts as lost, and both the held packet
    // and this one come out as units. No unit was broken, since each of them fits in one packet.
    got = PushAll(t, {Rtp(3, 90 * 200, true, nc)});
    EXPECT_EQ(got.result.lost, 1u);
    EXPECT_EQ(got.units.size(), 2u);
}

// Shows which count a fault goes to. A packet whose RTP header or payload type does not hold up is
// dropped; one with a sound header whose payload cannot be rebuilt makes its access unit lost.
TEST(VimoDepacketize, MalformedPackets) {
    const auto p = Nal(0x41, 20, 7);
    auto withPadding = Rtp(0, 0, true, p);
    // Sets the padding bit. The last byte then gives the padding's length with itself included, so
    // the three bytes added next are all padding and the unit must equal p.
    withPadding[0] |= 0x20;
    withPadding.insert(withPadding.end(), {0, 0, 3});
    auto badPadding = Rtp(0, 0, true, p);
    badPadding[0] |= 0x20;
    // Claims 200 bytes of padding in a payload of 20.
    badPadding.back() = 200;
    auto withCsrcAndExtension = Rtp(0, 0, true, {});
    // Version 2 with the extension bit and two CSRCs. The bytes added are the two 4-byte CSRCs,
    // the extension's header with a length of one word, and that word; the payload starts after
    // them.
    withCsrcAndExtension[0] = 0x80 | 0x10 | 2;
    withCsrcAndExtension.insert(withCsrcAndExtension.end(), {1, 1, 1, 1, 2, 2, 2, 2, 0xbe, 0xde, 0, 1, 9, 9, 9, 9});
    withCsrcAndExtension.insert(withCsrcAndExtension.end(), p.begin(), p.end());
    // The extension claims 50 words, 200 bytes, while only two bytes follow its header.
    auto longExtension = Rtp(0, 0, true, {0xbe, 0xde, 0, 50, 1, 2});
    longExtension[0] |= 0x10;
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> packets;
        size_t units;
        uint32_t lost, dropped;
        bool sameAsP;
    } cases[] = {
        {"padding", {withPadding}, 1, 0, 0, true},
        {"padding beyond payload", {badPadding}, 0, 0, 1, false},
        {"csrc and extension", {withCsrcAndExtension}, 1, 0, 0, true},
        {"extension beyond packet", {longExtension}, 0, 0, 1, false},
        {"short", {std::vector<uint8_t>(11, 0x80)}, 0, 0, 1, false},
        {"CSRCs past the end, padding", {[&] { auto v = Rtp(0, 0, true, {0x41, 1, 2, 200}); v[0] = 0xaf; return v; }()},
         0, 0, 1, false},
        {"CSRCs past the end, extension", {[&] { auto v = Rtp(0, 0, true, {0x41, 1, 2, 3}); v[0] = 0x9f; return v; }()},
         0, 0, 1, false},
        {"version 1", {[&] { auto v = Rtp(0, 0, true, p); v[0] = 0x40; return v; }()}, 0, 0, 1, false},
        {"header only", {Rtp(0, 0, true, {})}, 0, 0, 1, false},
        {"other payload type", {Rtp(0, 0, true, p, 97)}, 0, 0, 1, false},
        {"forbidden bit", {Rtp(0, 0, true, Nal(0xc1, 5, 0))}, 0, 1, 0, false},
        {"FU-A middle without start", {Rtp(0, 0, true, {0x7c, 0x05, 1, 2, 3})}, 0, 1, 0, false},
        {"FU-A start without end", {Rtp(0, 0, true, {0x7c, 0x85, 1, 2, 3})}, 0, 1, 0, false},
        {"FU-A too short", {Rtp(0, 0, true, {0x7c, 0x85})}, 0, 1, 0, false},
        {"FU-A of type 0", {Rtp(0, 0, true, {0x7c, 0xc0, 1})}, 0, 1, 0, false},
        {"STAP-A length beyond", {Rtp(0, 0, true, {0x78, 0, 30, 0x41, 1})}, 0, 1, 0, false},
        {"STAP-A zero length", {Rtp(0, 0, true, {0x78, 0, 0, 0x41})}, 0, 1, 0, false},
        {"STAP-A odd byte", {Rtp(0, 0, true, {0x78, 0, 1, 0x41, 5})}, 0, 1, 0, false},
        {"STAP-A empty", {Rtp(0, 0, true, {0x78})}, 0, 1, 0, false},
        {"MTAP", {Rtp(0, 0, true, {0x1a, 0, 0})}, 0, 1, 0, false},
        {"lost marker", {Rtp(0, 0, false, p), Rtp(1, 3000, true, p)}, 2, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RtpDepacketizer d;
        // Only type 96 is taken, which is what makes the case with type 97 a drop.
        d.SetPayloadTypes({96});
        auto got = PushAll(d, c.packets);
        EXPECT_EQ(got.units.size(), c.units);
        EXPECT_EQ(got.result.lost, c.lost);
        EXPECT_EQ(got.result.dropped, c.dropped);
        // Bytes are compared only where a unit is expected and arrived; otherwise units[0] would
        // not exist, and the count check above has already failed.
        if (c.sameAsP && !got.units.empty()) {
            EXPECT_EQ(got.units[0].bytes, AnnexB({p}));
        }
    }
}

// Inputs of the depacketising fuzz target that once read past a packet, in its framing (a kind byte, whose low bit
// marks RTCP, and a 16-bit length ahead of each packet); each packet is copied at its exact size so that the
// sanitizer sees any overread.
TEST(VimoDepacketize, InputsFoundByFuzzing) {
    const struct {
        const char* name;
        std::vector<uint8_t> input;
        uint32_t dropped;
    } cases[] = {
        // Padding with eight CSRCs in a 13-byte packet: the padding count was read at the CSRC list's end.
        {"crash-ad32308e514c5556db10b2d0d059220991f76866",
         {0x00, 0x00, 0x0d, 0xb8, 0x01, 0xf0, 0x59, 0x00, 0x29, 0xff, 0x64, 0xe2, 0x70, 0x08, 0x00, 0x63, 0x00, 0x00,
          0xff, 0xff, 0xff, 0x00, 0x0d, 0x01, 0x01, 0x00, 0x00, 0x0d, 0x01, 0x1a, 0x59, 0x00, 0x01, 0x00, 0x01, 0xf9,
          0x0a, 0x00, 0x0d, 0x01, 0x01, 0x00, 0x00, 0x0d, 0x01, 0x1a, 0x59, 0x00, 0x29, 0xff, 0xff, 0xff, 0xff, 0x00,
          0x0d, 0x01, 0x01, 0x00, 0x00, 0x0d, 0x01, 0x1a, 0x59, 0x00, 0x01, 0x00, 0x20, 0xff, 0xff, 0x00, 0x0d, 0x01,
          0x01, 0x1a, 0x00, 0x20, 0x59, 0xff, 0x0e, 0x00, 0x20, 0xff, 0xff, 0x00, 0x0d, 0x01, 0x01},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint8_t>> packets;
        // Walks the framing: three bytes of kind and length, then the packet. It ends when fewer
        // than three bytes are left.
        for (size_t at = 0; at + 3 <= c.input.size();) {
            const size_t length = static_cast<size_t>(c.input[at + 1]) << 8 | c.input[at + 2];
            // RTCP packets are stepped over, as the depacketizer under test takes RTP only.
            const bool rtcp = (c.input[at] & 1) != 0;
            at += 3;
            // Compared with what is left after the three bytes, not by adding to the position, so
            // a length that runs past the input ends the walk before anything is copied.
            if (length > c.input.size() - at) break;
            if (!rtcp) packets.emplace_back(c.input.begin() + static_cast<std::ptrdiff_t>(at),
                                            c.input.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
        }
        RtpDepacketizer d;
        d.SetPayloadTypes({96});
        const auto got = PushAll(d, packets);
        EXPECT_TRUE(got.units.empty());
        EXPECT_EQ(got.result.dropped, c.dropped);
    }
}

// ---- Settings ----

class VimoDecoder : public ::testing::Test {
protected:
    void SetUp() override {
        tagMMVENGINELOGPARAMS log{};
        ASSERT_EQ(VIMO_V_Engine_Init(&log), VIMO_V_OK);
    }
    void TearDown() override {
        // Objects go before the engine they belong to. A test that deletes a handle itself has to
        // take it out of these lists, or it is deleted twice.
        for (VIMO_V_HANDLE h : decoders_) VIMO_V_Decoder_Delete(h);
        for (VIMO_V_HANDLE h : encoders_) VIMO_V_Encoder_Delete(h);
        VIMO_V_Engine_Exit();
    }
    // Creates an ordinary decoder and lists it for TearDown. RTCP-only objects are created in the
    // tests themselves with another last argument and added to the lists by hand.
    VIMO_V_HANDLE NewDecoder() {
        VIMO_V_HANDLE h = 0;
        EXPECT_EQ(VIMO_V_Decoder_Create(&h, 1, 0), VIMO_V_OK);
        decoders_.push_back(h);
        return h;
    }
    VIMO_V_HANDLE NewEncoder() {
        VIMO_V_HANDLE h = 0;
        EXPECT_EQ(VIMO_V_Encoder_Create(&h, 1, 0), VIMO_V_OK);
        encoders_.push_back(h);
        return h;
    }
    std::vector<VIMO_V_HANDLE> decoders_, encoders_;
};

// Starts from an all-zero struct, so that fields not named here are equal in two calls and
// SettingsAndRefusals can compare the whole struct by its bytes. The height of 1088 is 1080
// rounded up to whole 16-line macroblocks.
VIMO_V_DECODER_PARAMS Params(uint32_t pt, uint32_t type = VIMO_V_DECODER_H264) {
    VIMO_V_DECODER_PARAMS p{};
    p.uiDecoderType = type;
    p.usCurrentPt = pt;
    p.uiMaxWidth = 1920;
    p.uiMaxHeight = 1088;
    return p;
}

TEST_F(VimoDecoder, SettingsAndRefusals) {
    VIMO_V_HANDLE d = NewDecoder();
    EXPECT_EQ(VIMO_V_Decoder_Create(nullptr, 1, 0), VIMO_V_ERR_PARAM);
    VIMO_V_DECODER_PARAMS p = Params(96);
    EXPECT_EQ(VIMO_V_Decoder_SetParams(d, &p), VIMO_V_OK);
    VIMO_V_DECODER_PARAMS back{};
    EXPECT_EQ(VIMO_V_Decoder_GetParams(d, &back), VIMO_V_OK);
    // Compares the complete struct, so a field that the engine dropped or changed on the way would
    // show.
    EXPECT_EQ(memcmp(&back, &p, sizeof p), 0);
    // The payload type field of RTP has 7 bits, hence the refusal of 128. The accepted type 98
    // counts toward the limit tried next.
    struct Case {
        const char* name;
        VIMO_V_DECODER_PARAMS params;
        int32_t result;
    } cases[] = {
        {"h263", Params(97, VIMO_V_DECODER_H263), VIMO_V_ERR_UNSUPPORTED},
        {"h265", Params(97, VIMO_V_DECODER_H265), VIMO_V_ERR_UNSUPPORTED},
        {"hd h264", Params(98, VIMO_V_DECODER_H264_HD), VIMO_V_OK},
        {"payload type 128", Params(128), VIMO_V_ERR_PARAM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VIMO_V_Decoder_SetParams(d, &c.params), c.result);
    }
    EXPECT_EQ(VIMO_V_Decoder_SetParams(d, nullptr), VIMO_V_ERR_PARAM);
    // At most 18 payload types.
    for (uint32_t pt = 99; pt < 115; ++pt) {
        VIMO_V_DECODER_PARAMS more = Params(pt);
        ASSERT_EQ(VIMO_V_Decoder_SetParams(d, &more), VIMO_V_OK) << pt;
    }
    // By now 96, 98 and the sixteen from 99 to 114 are known, 18 in all, so 120 would be the
    // nineteenth.
    VIMO_V_DECODER_PARAMS full = Params(120);
    EXPECT_EQ(VIMO_V_Decoder_SetParams(d, &full), VIMO_V_ERR_PARAM);
    VIMO_V_DECODER_PARAMS again = Params(96);
    EXPECT_EQ(VIMO_V_Decoder_SetParams(d, &again), VIMO_V_OK);  // known types are not added again

    const VIMO_V_DECODER_JB_PARAMS jb{0, 2500, 0, 0};
    const VIMO_V_DECODER_GRELL_PARAMS grell{1500, 0};
    const VIMO_V_DECODER_CHR_PARAMS chr{{33, 5, 25}};
    const VIMO_V_ENCODER_PRIVATE_FEC_PARAMS fec{111, 110};
    const uint8_t id = 3;
    const uint32_t rate = 900;
    EXPECT_EQ(VIMO_V_Decoder_SetJBParam(d, &jb), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_SetGRELLParam(d, 1, &grell), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_SetChrParams(d, &chr), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_SetPrivateFecParams(d, &fec), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_SetArqParams(d, 200), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_SetFirParams(d, 1), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_SetFirParams(d, 2), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_SetFirParams(d, 3), VIMO_V_ERR_PARAM);
    // The value's type depends on the attribute: 101 is given one byte and 102 a 32-bit number,
    // both by address. A number that is not known, such as 7, is refused.
    EXPECT_EQ(VIMO_V_Decoder_SetHighExtAttribute(d, 101, &id), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_SetHighExtAttribute(d, 102, &rate), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_SetHighExtAttribute(d, 7, &rate), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Decoder_SetHighExtAttribute(d, 101, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Decoder_SetJBParam(d, nullptr), VIMO_V_ERR_PARAM);

    // Packets only while started; start and stop once each.
    const uint8_t packet[20] = {0x80, 96};
    // Input before the start is refused and must not be counted, which the figure of exactly one
    // RTP packet further down confirms.
    EXPECT_EQ(VIMO_V_Decoder_InputPacket(d, packet, sizeof packet, 0), VIMO_V_ERR_STATE);
    EXPECT_EQ(VIMO_V_Decoder_Stop(d), VIMO_V_ERR_STATE);
    ASSERT_EQ(VIMO_V_Decoder_Start(d), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_Start(d), VIMO_V_ERR_STATE);
    EXPECT_EQ(VIMO_V_Decoder_InputPacket(d, nullptr, 20, 0), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Decoder_InputPacket(d, packet, 0, 0), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Decoder_InputPacket(d, packet, sizeof packet, 0), VIMO_V_OK);
    VIMO_V_DECODER_STATISTICS stats{};
    EXPECT_EQ(VIMO_V_Decoder_GetStatistics(d, &stats), VIMO_V_OK);
    EXPECT_EQ(stats.uiRtpPackets, 1u);
    EXPECT_EQ(VIMO_V_Decoder_Stop(d), VIMO_V_OK);
    // Unknown handles.
    EXPECT_EQ(VIMO_V_Decoder_Start(0x4242), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Decoder_Delete(d), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_Delete(d), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Decoder_InputPacket(d, packet, sizeof packet, 0), VIMO_V_ERR_HANDLE);
    // The decoder is already deleted, so TearDown must not find its handle.
    decoders_.clear();
}

// ---- Encoder to decoder ----

// Everything decoded pictures, messages and packets leave through, in arrival order.
struct Sink {
    // Guards everything below, as the callbacks may run on the engine's threads. Never call into a
    // decoder while holding it: the decoder enters the callbacks under its own lock, and the two
    // locks taken in opposite orders would deadlock.
    std::mutex lock;
    // Signalled for units and RTP only, the two things Encode waits for. A wait on pictures,
    // messages or RTCP would need a signal added to their callbacks.
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> units;                      // Annex-B from the far encoder's hook
    std::vector<std::vector<uint8_t>> rtp;                        // the far encoder's RTP
    std::vector<std::vector<uint8_t>> feedback;                   // RTCP the near side sends back
    std::vector<std::vector<uint8_t>> farRtcp;                    // RTCP of the far encoder (reports, TMMBN)
    std::vector<std::vector<uint8_t>> pictures;                   // hook 7
    std::vector<std::pair<uint32_t, uint32_t>> messages;          // type, data word
    uint32_t width = 0, height = 0;
};
Sink g_sink;

// Copies the unit, since the frame's memory is only lent for the call, and wakes Encode.
void OnUnit(uint64_t, uint32_t, VIMO_V_FRAME* f) {
    std::lock_guard<std::mutex> hold(g_sink.lock);
    g_sink.units.emplace_back(f->pData, f->pData + f->uiLength);
    g_sink.changed.notify_all();
}
// Kind 0 is RTP and anything else RTCP. They are kept apart so that a report of the encoder cannot
// end up among the packets Encode returns, or be taken for the last packet of a picture.
void OnFarPacket(uint64_t, uint32_t kind, uint8_t* p, uint32_t n, int32_t) {
    std::lock_guard<std::mutex> hold(g_sink.lock);
    if (kind != 0) {
        g_sink.farRtcp.emplace_back(p, p + n);
        return;
    }
    g_sink.rtp.emplace_back(p, p + n);
    g_sink.changed.notify_all();
}
// Takes only the RTCP the near side sends through its feedback encoder.
void OnNearPacket(uint64_t, uint32_t kind, uint8_t* p, uint32_t n, int32_t) {
    std::lock_guard<std::mutex> hold(g_sink.lock);
    if (kind != 0) g_sink.feedback.emplace_back(p, p + n);
}
void OnPicture(uint64_t, uint32_t point, VIMO_V_FRAME* f) {
    EXPECT_EQ(point, 7u);
    EXPECT_EQ(f->uiFormat, static_cast<uint32_t>(VIMO_V_FORMAT_I420));
    std::lock_guard<std::mutex> hold(g_sink.lock);
    g_sink.pictures.emplace_back(f->pData, f->pData + f->uiLength);
    g_sink.width = f->uiWidth;
    g_sink.height = f->uiHeight;
}
// Keeps the first 32 bits behind data, or 0 when there is none. That word is the picture size for
// 400 and the rate for 408.
void OnMessage(uint64_t, uint32_t type, void* data) {
    std::lock_guard<std::mutex> hold(g_sink.lock);
    uint32_t word = 0;
    if (data != nullptr) memcpy(&word, data, sizeof word);
    g_sink.messages.emplace_back(type, word);
}

// libavcodec's pictures of access units, packed I420.
std::vector<std::vector<uint8_t>> Reference(const std::vector<std::vector<uint8_t>>& units) {
    // All units are decoded in one call because a P picture needs those before it; the list must
    // therefore begin with a key frame.
    std::vector<std::vector<uint8_t>> out;
    for (auto& picture : velkaro::testkit::DecodeH264(units)) out.push_back(std::move(picture.i420));
    return out;
}

// A loop of two sides inside one process. The tests carry each packet across by hand with Feed, so
// they decide what gets lost, changed, repeated or sent back.
class VimoDecodePath : public VimoDecoder {
protected:
    void SetUp() override {
        VimoDecoder::SetUp();
        std::lock_guard<std::mutex> hold(g_sink.lock);
        // The sink is global, so whatever an earlier test left would be counted as this one's.
        g_sink.units.clear();
        g_sink.rtp.clear();
        g_sink.feedback.clear();
        g_sink.farRtcp.clear();
        g_sink.pictures.clear();
        g_sink.messages.clear();
    }
    void TearDown() override {
        // The source goes first, so that no new picture reaches the encoders while they are
        // deleted.
        if (capture_ != 0) VIMO_V_Capture_Delete(capture_);
        VimoDecoder::TearDown();
    }
    // The far side: a capture feeding an encoder whose RTP is collected; the near side: a decoder with its
    // feedback encoder (linked, packet callback collecting RTCP), hook 7 and the three messages registered.
    void Build(uint32_t mode) {
        ASSERT_EQ(VIMO_V_Capture_Create(&capture_, nullptr, 0), VIMO_V_OK);
        far_ = NewEncoder();
        // 66 is the Baseline profile, which FiguresOfBothDirections later reads back from the near
        // decoder. mode is passed on unchanged to the encoder's configuration.
        ASSERT_TRUE(vimotest::Configure(far_, kWidth, kHeight, 66, mode));
        ASSERT_EQ(VIMO_V_DFX_SetHookCallback(far_, 1, VIMO_V_HOOK_ENCODER_OUTPUT, OnUnit), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Encoder_SetPktCallBack(far_, 1, OnFarPacket), VIMO_V_OK);
        farDecoder_ = NewDecoder();  // receives the near side's feedback
        // The link gives RTCP fed to farDecoder_ its effect: a key-frame request or a rate limit
        // found there is passed to far_.
        ASSERT_EQ(VIMO_V_Encoder_Connect(far_, farDecoder_), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Decoder_Start(farDecoder_), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Encoder_Start(far_), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Capture_Connect(capture_, far_), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Capture_Start(capture_), VIMO_V_OK);

        near_ = NewDecoder();
        nearEncoder_ = NewEncoder();
        // This encoder is never started or given a picture; it only lends its packet callback to
        // near_ for the RTCP.
        ASSERT_EQ(VIMO_V_Encoder_SetPktCallBack(nearEncoder_, 2, OnNearPacket), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Encoder_Connect(nearEncoder_, near_), VIMO_V_OK);
        VIMO_V_DECODER_PARAMS p = Params(96);
        ASSERT_EQ(VIMO_V_Decoder_SetParams(near_, &p), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_DFX_SetHookCallback(near_, 3, VIMO_V_HOOK_DECODER_FRAME, OnPicture), VIMO_V_OK);
        // 400 brings the picture size, 401 says that a key frame is needed and 404 that pictures
        // resumed after a loss.
        for (uint32_t type : {400u, 401u, 404u})
            ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(3, type, near_, OnMessage), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Decoder_Start(near_), VIMO_V_OK);
    }
    // Encodes picture n and waits for its access unit; its RTP packets are returned.
    std::vector<std::vector<uint8_t>> Encode(int n) {
        std::vector<uint8_t> picture = vimotest::Picture(kWidth, kHeight, n % 40);
        VIMO_V_FRAME f{VIMO_V_FORMAT_I420, kWidth, kHeight, picture.data(), static_cast<uint32_t>(picture.size())};
        size_t before;
        {
            std::lock_guard<std::mutex> hold(g_sink.lock);
            // Noted before the picture goes in, as the unit may come out before the call returns.
            before = g_sink.units.size();
        }
        EXPECT_EQ(VIMO_V_Capture_InputData(capture_, &f), VIMO_V_OK);
        std::unique_lock<std::mutex> hold(g_sink.lock);
        // The unit's packets follow its hook call; the last carries the marker.
        EXPECT_TRUE(g_sink.changed.wait_for(hold, 10s, [&] {
            // A new unit alone is not enough, since its packets are still on their way when the
            // hook is called. The marker bit in the second byte of the newest packet shows that
            // the unit is complete.
            return g_sink.units.size() > before && !g_sink.rtp.empty() && (g_sink.rtp.back()[1] & 0x80) != 0;
        }));
        // The list is emptied for the next picture, so the packets returned are this picture's
        // only. The clear is needed because a moved-from vector has no promised content.
        auto packets = std::move(g_sink.rtp);
        g_sink.rtp.clear();
        return packets;
    }
    // kind is 0 for RTP and 1 for RTCP. The OK it expects means only that the call was accepted:
    // packets that the decoder drops also return it and show up in the statistics alone.
    void Feed(VIMO_V_HANDLE decoder, const std::vector<uint8_t>& packet, uint32_t kind) {
        EXPECT_EQ(VIMO_V_Decoder_InputPacket(decoder, packet.data(), static_cast<uint32_t>(packet.size()), kind),
                  VIMO_V_OK);
    }
    static constexpr uint32_t kWidth = 320, kHeight = 240;
    VIMO_V_HANDLE capture_ = 0, far_ = 0, farDecoder_ = 0, near_ = 0, nearEncoder_ = 0;
};

// The same test for each value of mode that Build hands to the encoder.
class VimoDecodeModes : public VimoDecodePath, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(VimoDecodeModes, PicturesEqualLibavcodec) {
    Build(GetParam());
    for (int n = 0; n < 20; ++n)
        for (const auto& p : Encode(n)) Feed(near_, p, 0);
    // Read before the sink's lock is taken: the decoder calls into the sink under its own lock.
    VIMO_V_DECODER_STATISTICS stats{};
    // Nothing is waited for here or before the pictures are counted: the tests rely on a packet
    // being fully dealt with, up to the picture hook, when VIMO_V_Decoder_InputPacket returns.
    EXPECT_EQ(VIMO_V_Decoder_GetStatistics(near_, &stats), VIMO_V_OK);
    std::lock_guard<std::mutex> hold(g_sink.lock);
    const auto reference = Reference(g_sink.units);
    // One picture for each unit, with no reordering and nothing held back at the end, so index i
    // means the same picture on both sides.
    ASSERT_EQ(reference.size(), 20u);
    ASSERT_EQ(g_sink.pictures.size(), 20u);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(g_sink.pictures[i], reference[i]) << "picture " << i;
    EXPECT_EQ(g_sink.width, kWidth);
    EXPECT_EQ(g_sink.height, kHeight);
    ASSERT_FALSE(g_sink.messages.empty());
    // The size is packed in one word, width in the low half: 320 | 240 << 16 = 15728960. It must
    // come before any other message.
    EXPECT_EQ(g_sink.messages[0], std::make_pair(400u, kWidth | kHeight << 16));
    EXPECT_EQ(stats.uiFramesDecoded, 20u);
    EXPECT_EQ(stats.uiLostPackets, 0u);
    EXPECT_EQ(stats.uiKeyRequests, 0u);
    // Nothing was lost, so the near side had no reason to ask for anything.
    EXPECT_TRUE(g_sink.feedback.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, VimoDecodeModes, ::testing::Values(0u, 1u));

// Follows one loss through the whole circle: gap, message 401, RTCP to the far side, a new key
// frame, message 404, and pictures that match the reference again.
TEST_F(VimoDecodePath, LossAsksForAKeyFrameAndRecovers) {
    Build(1);
    for (int n = 0; n < 5; ++n)
        for (const auto& p : Encode(n)) Feed(near_, p, 0);
    // One packet of picture 5 lost: the window gives up on it once 64 later packets came.
    auto lost = Encode(5);
    ASSERT_GE(lost.size(), 1u);
    // Leaves out the first packet. If the picture fitted in one packet, nothing is fed here and
    // the gap only appears with the next picture.
    for (size_t i = 1; i < lost.size(); ++i) Feed(near_, lost[i], 0);
    int n = 6;
    std::vector<std::vector<uint8_t>> feedback;
    // Each picture brings at least one packet, so 200 pictures are well beyond the 64 packets of
    // the window; the bound only keeps a failing run from going on without end.
    for (; n < 200; ++n) {
        for (const auto& p : Encode(n)) Feed(near_, p, 0);
        std::lock_guard<std::mutex> hold(g_sink.lock);
        if (!g_sink.feedback.empty()) {
            feedback = g_sink.feedback;
            break;
        }
    }
    ASSERT_FALSE(feedback.empty()) << "no key-frame request";
    size_t picturesBefore;
    {
        std::lock_guard<std::mutex> hold(g_sink.lock);
        bool asked = false;
        for (const auto& m : g_sink.messages) asked = asked || m.first == 401;
        EXPECT_TRUE(asked);
        picturesBefore = g_sink.pictures.size();
    }
    // The feedback: a receiver report and a PLI about the far encoder's stream.
    const auto& fb = feedback[0];
    // A receiver report with one block takes 8 + 24 = 32 bytes and a PLI 12, together 44. The
    // second RTCP packet therefore starts at byte 32, with its type at byte 33.
    ASSERT_GE(fb.size(), 44u);
    EXPECT_EQ(fb[1], 201);
    EXPECT_EQ(fb[33], 206);
    // Type 206 covers several kinds of payload-specific feedback; the low five bits of its first
    // byte must be 1 for a PLI.
    EXPECT_EQ(fb[32] & 0x1f, 1);
    // It reaches the far side's decoder, which asks its linked encoder for a key frame: pictures resume.
    for (const auto& p : feedback) Feed(farDecoder_, p, 1);
    bool recovered = false;
    // The key frame is expected within a few pictures of the request. n goes on counting, so the
    // source pictures keep moving as before.
    for (int k = 0; k < 10 && !recovered; ++k, ++n) {
        for (const auto& p : Encode(n)) Feed(near_, p, 0);
        std::lock_guard<std::mutex> hold(g_sink.lock);
        for (const auto& m : g_sink.messages) recovered = recovered || m.first == 404;
    }
    EXPECT_TRUE(recovered);
    for (int k = 0; k < 3; ++k, ++n)
        for (const auto& p : Encode(n)) Feed(near_, p, 0);
    std::lock_guard<std::mutex> hold(g_sink.lock);
    EXPECT_GE(g_sink.pictures.size(), picturesBefore + 3);
    // What comes after the key frame equals libavcodec's decoding from that key frame on.
    size_t idr = g_sink.units.size();
    while (idr > 0 && vimotest::Nals(g_sink.units[idr - 1]).front().first != 7) --idr;
    // The loop above stops one past the last unit that starts with an SPS. A value above 1 proves
    // that this is not the stream's very first unit, hence that a key frame was made on request.
    ASSERT_GT(idr, 1u);
    const auto reference =
        Reference(std::vector<std::vector<uint8_t>>(g_sink.units.begin() + static_cast<long>(idr - 1), g_sink.units.end()));
    ASSERT_GE(g_sink.pictures.size(), reference.size());
    // Compares from the end, because the number of pictures shown before the key frame depends on
    // when the loss was noticed.
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(g_sink.pictures[g_sink.pictures.size() - reference.size() + i], reference[i]) << i;
}

// Feeds hand-made packets to near_, and the far side encodes nothing. The decoder must show no
// picture, ask for a key frame and count an error.
TEST_F(VimoDecodePath, UndecodableStreamAsksWithoutCrashing) {
    Build(1);
    // An "IDR" slice of noise and a sequence parameter set with a profile the decoder refuses.
    std::vector<uint8_t> noise(200);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
    // Gives the noise the header of an IDR slice, so it passes reassembly and fails only in
    // decoding.
    noise[0] = 0x65;
    const std::vector<uint8_t> sps{0x67, 88, 0, 30, 0xab, 0x40, 0xa0, 0xfd};
    Feed(near_, Rtp(1, 0, true, sps), 0);
    Feed(near_, Rtp(2, 3000, true, noise), 0);
    Feed(near_, Rtp(3, 6000, true, noise), 0);
    {
        std::lock_guard<std::mutex> hold(g_sink.lock);
        EXPECT_TRUE(g_sink.pictures.empty());
        bool asked = false;
        for (const auto& m : g_sink.messages) asked = asked || m.first == 401;
        EXPECT_TRUE(asked);
    }
    // Not under the sink's lock: the decoder calls into the sink while holding its own.
    VIMO_V_DECODER_STATISTICS stats{};
    EXPECT_EQ(VIMO_V_Decoder_GetStatistics(near_, &stats), VIMO_V_OK);
    EXPECT_GE(stats.uiDecodeErrors, 1u);
}

// A limit that arrives as RTCP at farDecoder_ must set the rate of the linked far_ and be reported
// to the owner as message 408.
TEST_F(VimoDecodePath, TmmbrLimitsTheLinkedEncoder) {
    Build(1);
    std::vector<uint64_t> got;
    ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(5, 408, farDecoder_, OnMessage), VIMO_V_OK);
    // RTPFB TMMBR: 500 kbit/s as mantissa 500000 >> 2 with exponent 2.
    std::vector<uint8_t> tmmbr{0x83, 205, 0, 4, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1};
    // The 32 bits are a 6-bit exponent, a 17-bit mantissa and 9 bits of overhead. 500000 does not
    // fit in 17 bits, whose largest value is 131071, so it is sent as 125000 x 2^2.
    const uint32_t word = 2u << 26 | (125000u << 9);
    for (int i = 0; i < 4; ++i) tmmbr.push_back(static_cast<uint8_t>(word >> (24 - 8 * i)));
    Feed(farDecoder_, tmmbr, 1);
    VIMO_V_ENCODER_STATISTICS stats{};
    ASSERT_EQ(VIMO_V_Encoder_GetStatistics(far_, &stats), VIMO_V_OK);
    // The RTCP carries bits a second and the engine's figure is in kilobits. It is read right
    // after Feed, so the limit has to be in force when that call returns.
    EXPECT_EQ(stats.uiBitRate, 500u);
    std::lock_guard<std::mutex> hold(g_sink.lock);
    bool seen = false;
    for (const auto& m : g_sink.messages) seen = seen || (m.first == 408 && m.second == 500);
    EXPECT_TRUE(seen);
}

TEST_F(VimoDecodePath, OwnerRequestAndRenderStream) {
    Build(1);
    // A key frame asked for by the decoder's owner goes out at once.
    ASSERT_EQ(VIMO_V_Decoder_RequestIDR(near_), VIMO_V_OK);
    {
        std::lock_guard<std::mutex> hold(g_sink.lock);
        // Exactly one, without a loss and before any RTP was fed: the request does not wait for a
        // stream to arrive.
        ASSERT_EQ(g_sink.feedback.size(), 1u);
        // The second packet of the compound, after a 32-byte receiver report, is the
        // payload-specific feedback.
        EXPECT_EQ(g_sink.feedback[0][33], 206);
    }
    EXPECT_EQ(VIMO_V_Decoder_RequestIDR(0x4242), VIMO_V_ERR_HANDLE);
    // A render showing the decoder takes every decoded picture.
    VIMO_V_HANDLE render = 0;
    ASSERT_EQ(VIMO_V_Render_Create(&render, nullptr, 0), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Render_AddStream(render, near_), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Render_Start(render), VIMO_V_OK);
    for (int n = 0; n < 3; ++n)
        for (const auto& p : Encode(n)) Feed(near_, p, 0);
    VIMO_V_RENDER_STATISTICS stats{};
    ASSERT_EQ(VIMO_V_Render_GetStatistics(render, &stats), VIMO_V_OK);
    // Each fed picture counts once, again without a wait between the last packet and the reading.
    EXPECT_EQ(stats.uiFrames, 3u);
    EXPECT_EQ(stats.uiWidth, kWidth);
    EXPECT_EQ(stats.uiHeight, kHeight);
    // Deleted here since the fixture does not know it, and before TearDown deletes the decoder it
    // shows.
    EXPECT_EQ(VIMO_V_Render_Delete(render), VIMO_V_OK);
}

// The first request proves that the link carries feedback; the one after the disconnection must
// leave the count where it was.
TEST_F(VimoDecodePath, DisconnectedEncoderCarriesNoMoreFeedback) {
    Build(1);
    ASSERT_EQ(VIMO_V_Decoder_RequestIDR(near_), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_Disconnect(0x4242), VIMO_V_ERR_HANDLE);
    ASSERT_EQ(VIMO_V_Encoder_Disconnect(nearEncoder_), VIMO_V_OK);
    // The result is left unchecked: what matters is that nothing reaches the callback.
    VIMO_V_Decoder_RequestIDR(near_);
    std::lock_guard<std::mutex> hold(g_sink.lock);
    EXPECT_EQ(g_sink.feedback.size(), 1u);
}

// Encrypted pictures first, then four packets that must be dropped, then the plain stream again
// with the same decoder.
TEST_F(VimoDecodePath, SrtpIsRemovedAndBadPacketsDropped) {
    Build(1);
    _VIMO_V_SRTP_PARAMS key{};
    key.uiCipherType = 1;
    // The SRTP sizes of AES-128 with an 80-bit tag: 30 bytes are a 16-byte master key and a
    // 14-byte salt, and the tag takes 10 bytes.
    key.uiCipherKeyLen = 30;
    key.uiAuthType = 3;
    key.uiAuthKeyLen = 20;
    key.uiAuthTagLen = 10;
    for (uint8_t i = 0; i < 32; ++i) key.aucKey[i] = static_cast<uint8_t>(5 * i + 2);
    key.uiReserved = 1;
    // Both ends get the same key while they are already started but before the first picture, so
    // no plain packet comes ahead of the encrypted ones.
    ASSERT_EQ(VIMO_V_Encoder_SetSrtpParams(far_, 1, &key), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Decoder_SetSrtpParams(near_, 1, &key), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Decoder_SetSrtcpParams(near_, 1, &key), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Decoder_SetSrtpParams(near_, 1, nullptr), VIMO_V_ERR_PARAM);
    std::vector<std::vector<uint8_t>> sent;
    for (int n = 0; n < 5; ++n)
        for (const auto& p : Encode(n)) {
            Feed(near_, p, 0);
            // Kept as sent, still encrypted, to be replayed and altered below.
            sent.push_back(p);
        }
    VIMO_V_DECODER_STATISTICS stats{};
    ASSERT_EQ(VIMO_V_Decoder_GetStatistics(near_, &stats), VIMO_V_OK);
    EXPECT_EQ(stats.uiFramesDecoded, 5u);
    EXPECT_EQ(stats.uiDroppedPackets, 0u);
    // A replayed packet, an altered one and a plain one are dropped; plain RTCP too.
    auto altered = sent.back();
    // Changes bits in the middle of a copy, so the authentication tag no longer matches.
    altered[altered.size() / 2] ^= 0x55;
    Feed(near_, sent.front(), 0);
    Feed(near_, altered, 0);
    Feed(near_, Rtp(60000, 0, true, Nal(0x41, 20, 1)), 0);
    // A small receiver report without protection. The decoder also has an SRTCP key, so it must
    // not take this.
    Feed(near_, std::vector<uint8_t>{0x80, 201, 0, 1, 0, 0, 0, 9}, 1);
    ASSERT_EQ(VIMO_V_Decoder_GetStatistics(near_, &stats), VIMO_V_OK);
    // Four packets fed, four dropped, and the number of decoded pictures stays at five: none of
    // them got as far as the decoder.
    EXPECT_EQ(stats.uiDroppedPackets, 4u);
    EXPECT_EQ(stats.uiFramesDecoded, 5u);
    // Switched off: plain packets are taken again.
    ASSERT_EQ(VIMO_V_Decoder_SetSrtpParams(near_, 0, nullptr), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_SetSrtpParams(far_, 0, nullptr), VIMO_V_OK);
    // The pictures go on from the same encoder without a key frame being asked for, so the dropped
    // packets must have left the decoder's references intact.
    for (int n = 5; n < 7; ++n)
        for (const auto& p : Encode(n)) Feed(near_, p, 0);
    ASSERT_EQ(VIMO_V_Decoder_GetStatistics(near_, &stats), VIMO_V_OK);
    EXPECT_EQ(stats.uiFramesDecoded, 7u);
}

// A recording of the decoder keeps what it takes for decoding: ffprobe reads as many frames as were decoded, at
// the stream's size, and ffmpeg decodes the file cleanly.
TEST_F(VimoDecodePath, RecordingKeepsWhatIsDecoded) {
    Build(0);
    velkaro::testkit::TempDir dir;
    VIMO_V_HANDLE recorder = 0;
    ASSERT_EQ(VIMO_V_Recorder_Create(&recorder), VIMO_V_OK);
    VIMO_V_RECORDER_PARAMS p{};
    p.uiMode = 1;
    snprintf(p.acFilePath, sizeof p.acFilePath, "%s/received.264", dir.path().c_str());
    // 10 MiB, far more than 15 pictures of 320x240 take, so the size limit plays no part.
    p.uiMaxFileSize = 10u << 20;
    // The recorder is tied to the near decoder, not to an encoder: it stores what that decoder
    // receives.
    p.hChannel = near_;
    ASSERT_EQ(VIMO_V_Recorder_SetParams(recorder, &p), VIMO_V_OK);
    // Started before the first packet so that the file begins with the key frame; without that the
    // pictures after it could not be decoded.
    ASSERT_EQ(VIMO_V_Recorder_Start(recorder), VIMO_V_OK);
    for (int n = 0; n < 15; ++n)
        for (const auto& packet : Encode(n)) Feed(near_, packet, 0);
    // Stopped and deleted before the file is probed, so that nothing is left unwritten.
    ASSERT_EQ(VIMO_V_Recorder_Stop(recorder), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Recorder_Delete(recorder), VIMO_V_OK);
    {
        std::lock_guard<std::mutex> hold(g_sink.lock);
        EXPECT_EQ(g_sink.pictures.size(), 15u);
    }
    const auto probe = velkaro::testkit::ProbeH264(p.acFilePath);
    ASSERT_TRUE(probe.read);
    EXPECT_EQ(probe.frames, 15u);
    EXPECT_EQ(probe.width, kWidth);
    EXPECT_EQ(probe.height, kHeight);
    EXPECT_EQ(velkaro::testkit::DecodeH264Errors(p.acFilePath), "");
}

// ffmpeg as the far end: it sends a clip of the engine's own access units as RTP; the decoder's pictures equal
// libavcodec's decoding of the clip byte for byte.
TEST_F(VimoDecodePath, FfmpegAsTheSender) {
    Build(1);
    // Only the coded units are wanted here, so the packets that Encode returns are not fed to the
    // near decoder.
    for (int n = 0; n < 30; ++n) Encode(n);
    velkaro::testkit::TempDir dir;
    const std::string clip = dir.path() + "/clip.264";
    std::vector<std::vector<uint8_t>> units;
    {
        std::lock_guard<std::mutex> hold(g_sink.lock);
        // Copied out so that the lock is free while packets are fed; the picture hook needs it.
        units = g_sink.units;
        g_sink.pictures.clear();
    }
    {
        // The block closes the file before ffmpeg opens it, so the clip is completely written.
        std::ofstream out(clip, std::ios::binary);
        for (const auto& u : units) out.write(reinterpret_cast<const char*>(u.data()), static_cast<long>(u.size()));
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads for the command line.
    // Binding before ffmpeg starts means that the first packets find a socket waiting.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // Asks for 8 MiB so that bursts can wait while a picture is being decoded. A datagram lost
    // here would make the byte comparison fail.
    int buffer = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    // -c copy sends the coded pictures unchanged, which makes the clip's own decoding a fair
    // reference. -re paces them at 60 a second, about half a second for the 30 pictures. The
    // payload type is the one near_ was set up for.
    const std::string command = "ffmpeg -nostdin -loglevel error -re -f h264 -framerate 60 -i " + clip +
                                " -c copy -payload_type 96 -f rtp rtp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) +
                                " >/dev/null 2>" + dir.path() + "/ffmpeg.err";
    std::atomic<int> status{-1};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        // Stored before done is set, so whoever sees done also finds the final status.
        status = system(command.c_str());
        done = true;
    });
    // The decoder takes what arrives until ffmpeg ended and the socket stays quiet.
    uint8_t packet[2048];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // A short wait while ffmpeg runs, so its end is noticed soon, and a longer one afterwards
        // for what is still on its way. Only a quiet socket after the end leaves the loop.
        if (poll(&p, 1, done ? 300 : 100) <= 0) {
            if (done) break;
            continue;
        }
        const ssize_t n = recv(fd, packet, sizeof packet, 0);
        // Everything is fed as RTP: ffmpeg sends its RTCP to the next port by default, and this
        // socket does not receive that.
        if (n > 0) Feed(near_, std::vector<uint8_t>(packet, packet + n), 0);
    }
    sender.join();
    close(fd);
    ASSERT_EQ(status.load(), 0) << "ffmpeg failed";
    const auto reference = Reference(units);
    std::lock_guard<std::mutex> hold(g_sink.lock);
    ASSERT_EQ(g_sink.pictures.size(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i) EXPECT_EQ(g_sink.pictures[i], reference[i]) << "picture " << i;
}

// tshark reads the feedback the decoders send (RR with PLI, RR with FIR, TMMBN) without a malformed packet.
TEST_F(VimoDecodePath, TsharkReadsTheFeedback) {
    Build(1);
    ASSERT_EQ(VIMO_V_Decoder_RequestIDR(near_), VIMO_V_OK);
    // Switches the key-frame request from PLI to FIR, so the two calls around it send one of each.
    ASSERT_EQ(VIMO_V_Decoder_SetFirParams(near_, 2), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Decoder_RequestIDR(near_), VIMO_V_OK);
    std::vector<uint8_t> tmmbr{0x83, 205, 0, 4, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1};
    const uint32_t word = 2u << 26 | (125000u << 9);
    for (int i = 0; i < 4; ++i) tmmbr.push_back(static_cast<uint8_t>(word >> (24 - 8 * i)));
    // The far decoder answers the limit with a TMMBN, which leaves through the linked encoder's
    // packet callback and so lands in farRtcp.
    Feed(farDecoder_, tmmbr, 1);
    std::vector<std::pair<bool, std::vector<uint8_t>>> packets;
    {
        std::lock_guard<std::mutex> hold(g_sink.lock);
        for (const auto& p : g_sink.feedback) packets.emplace_back(true, p);
        for (const auto& p : g_sink.farRtcp) packets.emplace_back(true, p);
    }
    // Two requests and one TMMBN. No picture is coded in this test, so no RTCP about a running
    // stream joins them.
    ASSERT_EQ(packets.size(), 3u);
    velkaro::testkit::TempDir dir;
    const std::string capture = dir.path() + "/feedback.pcap";
    // The packets are read on port 40001, the RTCP neighbour of the base port given here, which is
    // why the filters name it with -d.
    velkaro::testkit::WritePcap(capture, packets, 40000);
    EXPECT_EQ(velkaro::testkit::Output("tshark -r " + capture +
                                       " -d udp.port==40001,rtcp -Y '_ws.malformed || _ws.expert.severity >= error' "
                                       "2>/dev/null"),
              "");
    // tshark prints one line for each packet that matches, so the line count is the number of
    // matches.
    auto count = [&](const std::string& filter) {
        return std::stoul(velkaro::testkit::Output("tshark -r " + capture + " -d udp.port==40001,rtcp -Y '" + filter +
                                                   "' 2>/dev/null | wc -l"));
    };
    // Each key-frame request travels with a receiver report; the TMMBN adds none.
    EXPECT_EQ(count("rtcp.pt == 201"), 2u);
    EXPECT_EQ(count("rtcp.pt == 206 && rtcp.psfb.fmt == 1"), 1u);
    EXPECT_EQ(count("rtcp.pt == 206 && rtcp.psfb.fmt == 4"), 1u);
    EXPECT_EQ(count("rtcp.pt == 205 && rtcp.rtpfb.fmt == 4"), 1u);
}

// ---- Objects that only carry RTCP ----

TEST_F(VimoDecodePath, RtcpOnlyObjectsCarryTheFeedbackOfOtherStreams) {
    Build(1);
    // The far encoder sends under the SSRC it is given, from the sequence number it is given.
    const VIMO_V_LOCAL_SSRC farSsrc{0, {0, 0, 0}, 0, 0x5555};
    // Set after the encoder was started but before its first picture, so the first packet already
    // has to carry it.
    ASSERT_EQ(VIMO_V_Encoder_SetLocalSSRC(far_, &farSsrc), VIMO_V_OK);
    const VIMO_V_LOCAL_SSRC keep{0, {0, 0, 0}, 7, 0};  // 0 keeps the SSRC just given
    ASSERT_EQ(VIMO_V_Encoder_SetLocalSSRC(far_, &keep), VIMO_V_OK);
    const uint16_t next = 0x1234;
    ASSERT_EQ(VIMO_V_Encoder_SetHighExtAttribute(far_, VIMO_V_ENCODER_NEXT_SEQUENCE, &next), VIMO_V_OK);
    const auto packets = Encode(0);
    ASSERT_FALSE(packets.empty());
    // The sequence number is in bytes 2 and 3 of the RTP header and the SSRC in bytes 8 to 11,
    // highest byte first.
    EXPECT_EQ(packets[0][2] << 8 | packets[0][3], 0x1234);
    EXPECT_EQ(packets[0][8] << 24 | packets[0][9] << 16 | packets[0][10] << 8 | packets[0][11], 0x5555);
    for (const auto& p : packets) Feed(near_, p, 0);
    // An RTCP-only encoder linked to the near decoder carries its key-frame request under its own SSRC.
    VIMO_V_HANDLE feedback = 0;
    ASSERT_EQ(VIMO_V_Encoder_Create(&feedback, 1, VIMO_V_MODE_RTCP_ONLY), VIMO_V_OK);
    encoders_.push_back(feedback);
    ASSERT_EQ(VIMO_V_Encoder_SetPktCallBack(feedback, 2, OnNearPacket), VIMO_V_OK);
    // near_ was linked to nearEncoder_ by Build. From here its feedback goes through the new
    // encoder, as the SSRC checked below shows.
    ASSERT_EQ(VIMO_V_Encoder_Connect(feedback, near_), VIMO_V_OK);
    const VIMO_V_LOCAL_SSRC own{0, {0, 0, 0}, 0x5555, 0xAAAA};
    ASSERT_EQ(VIMO_V_Encoder_SetLocalSSRC(feedback, &own), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_Start(feedback), VIMO_V_OK);
    // The capture feeds this encoder as well as far_, which lets the last part show that it
    // ignores pictures.
    ASSERT_EQ(VIMO_V_Capture_Connect(capture_, feedback), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Decoder_RequestIDR(near_), VIMO_V_OK);
    {
        std::lock_guard<std::mutex> hold(g_sink.lock);
        ASSERT_EQ(g_sink.feedback.size(), 1u);
        const auto& fb = g_sink.feedback[0];
        // Bytes 4 to 7 of the receiver report name its sender, here the RTCP-only encoder. Bytes 8
        // to 11 open the report block and name the stream it is about, here the far encoder's.
        EXPECT_EQ(fb[4] << 24 | fb[5] << 16 | fb[6] << 8 | fb[7], 0xAAAA);
        EXPECT_EQ(fb[8] << 24 | fb[9] << 16 | fb[10] << 8 | fb[11], 0x5555);
    }
    // Switched off, its RTCP goes nowhere.
    const uint32_t stop = 1;
    ASSERT_EQ(VIMO_V_Encoder_SetHighExtAttribute(feedback, VIMO_V_ENCODER_STOP_SEND_RTCP, &stop), VIMO_V_OK);
    // The request itself still succeeds; only the sending is switched off, so the count of
    // feedback packets at the end has to remain 1.
    ASSERT_EQ(VIMO_V_Decoder_RequestIDR(near_), VIMO_V_OK);
    Encode(1);  // the capture feeds it too, yet it codes nothing
    VIMO_V_ENCODER_STATISTICS stats{};
    ASSERT_EQ(VIMO_V_Encoder_GetStatistics(feedback, &stats), VIMO_V_OK);
    EXPECT_EQ(stats.uiFramesIn, 0u);
    EXPECT_EQ(stats.uiFramesEncoded, 0u);
    std::lock_guard<std::mutex> hold(g_sink.lock);
    EXPECT_EQ(g_sink.feedback.size(), 1u);
    EXPECT_EQ(VIMO_V_Encoder_SetLocalSSRC(feedback, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Encoder_SetLocalSSRC(0x4242, &own), VIMO_V_ERR_HANDLE);
}

TEST_F(VimoDecodePath, RtcpOnlyDecoderAndAssignedRate) {
    Build(1);
    VIMO_V_HANDLE rtcp = 0;
    ASSERT_EQ(VIMO_V_Decoder_Create(&rtcp, 1, VIMO_V_MODE_RTCP_ONLY), VIMO_V_OK);
    decoders_.push_back(rtcp);
    ASSERT_EQ(VIMO_V_Decoder_Start(rtcp), VIMO_V_OK);
    // RTP has no place in it.
    for (const auto& p : Encode(0)) Feed(rtcp, p, 0);
    VIMO_V_DECODER_STATISTICS stats{};
    ASSERT_EQ(VIMO_V_Decoder_GetStatistics(rtcp, &stats), VIMO_V_OK);
    // Feed still got an OK for each packet: the RTP is counted as dropped instead of being refused
    // by the call.
    EXPECT_EQ(stats.uiRtpPackets, 0u);
    EXPECT_GE(stats.uiDroppedPackets, 1u);
    EXPECT_EQ(stats.uiFramesDecoded, 0u);
    // Without a linked encoder no rate can be assigned; linked, the encoder takes it.
    EXPECT_EQ(VIMO_V_Decoder_SetAssignedTMMBR(rtcp, 300), VIMO_V_ERR_STATE);
    EXPECT_EQ(VIMO_V_Decoder_SetAssignedTMMBR(0x4242, 300), VIMO_V_ERR_HANDLE);
    // Links far_ to this decoder, so from here its rate settings and key-frame requests act on
    // that encoder.
    ASSERT_EQ(VIMO_V_Encoder_Connect(far_, rtcp), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Decoder_SetAssignedTMMBR(rtcp, 300), VIMO_V_OK);
    VIMO_V_ENCODER_STATISTICS enc{};
    ASSERT_EQ(VIMO_V_Encoder_GetStatistics(far_, &enc), VIMO_V_OK);
    EXPECT_EQ(enc.uiBitRate, 300u);
    // A PLI given to it asks its encoder for a key frame.
    std::vector<uint8_t> pli{0x81, 206, 0, 2, 0, 0, 0, 9, 0, 0, 0x55, 0x55};
    // Must be accepted by a decoder that turns RTP away, as RTCP is what it exists for.
    Feed(rtcp, pli, 1);
    ASSERT_EQ(VIMO_V_Decoder_Stop(rtcp), VIMO_V_OK);
}

}  // namespace

namespace {

// The middle 32 bits of the NTP time a given span ago, the form in which a receiver report names
// the last sender report. 2208988800 is the number of seconds from 1900, where NTP starts, to
// 1970.
uint32_t NtpMiddle(double secondsAgo) {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const double now = static_cast<double>(wall.tv_sec) + 2208988800.0 + wall.tv_nsec / 1e9 - secondsAgo;
    // Multiplying by 65536 moves 16 bits of the fraction into the whole number. It goes through 64
    // bits first because the value is too large for a direct conversion to 32; the second cast
    // then drops the upper half of the seconds.
    return static_cast<uint32_t>(static_cast<uint64_t>(now * 65536.0));
}

// A receiver report with one block about ssrc.
std::vector<uint8_t> ReceiverReport(uint32_t ssrc, uint8_t fraction, uint32_t cumulative, uint32_t jitter,
                                    uint32_t lsr, uint32_t dlsr) {
    // Version 2 with one block, type 201, a length of 7, which means 8 words or 32 bytes, and 5 as
    // the reporter's SSRC.
    std::vector<uint8_t> p{0x81, 201, 0, 7, 0, 0, 0, 5};
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    };
    put(ssrc);
    // One word holds the fraction lost in 256ths in its top byte and the 24-bit running total
    // below it.
    put(static_cast<uint32_t>(fraction) << 24 | (cumulative & 0xffffff));
    // The highest sequence number received, fixed at 100 and expected back as uiHighestSequence.
    put(100);
    put(jitter);
    put(lsr);
    put(dlsr);
    return p;
}

}  // namespace

// First compares what was sent with what arrived, then feeds hand-made receiver reports to
// farDecoder_ and checks the figures worked out from them.
TEST_F(VimoDecodePath, FiguresOfBothDirections) {
    Build(1);
    size_t packets = 0;
    uint32_t farSsrc = 0;
    for (int n = 0; n < 20; ++n) {
        for (const auto& p : Encode(n)) {
            // The SSRC is taken from the packets themselves because Build leaves its choice to the
            // encoder; the reports below have to name exactly this stream.
            farSsrc = static_cast<uint32_t>(p[8]) << 24 | p[9] << 16 | p[10] << 8 | p[11];
            Feed(near_, p, 0);
            ++packets;
        }
    }
    VIMO_V_DECODER_RECV_STATISTICS recv{};
    ASSERT_EQ(VIMO_V_Decoder_GetRecvStatistics(near_, 0, &recv), VIMO_V_OK);
    EXPECT_EQ(recv.uiWidth, kWidth);
    EXPECT_EQ(recv.uiHeight, kHeight);
    EXPECT_EQ(recv.fLossPercent, 0.0f);
    VIMO_V_DECODER_CHR_STATISTICS chr{};
    ASSERT_EQ(VIMO_V_Decoder_GetChrStatistics(near_, &chr), VIMO_V_OK);
    EXPECT_EQ(chr.ullFramesDecoded, 20u);
    EXPECT_EQ(chr.ullPacketsReceived, packets);
    EXPECT_GT(chr.ullBytesReceived, 0u);
    EXPECT_EQ(chr.ullPacketsLost, 0u);
    EXPECT_EQ(chr.uiWidth, kWidth);
    uint32_t profile = 0;
    ASSERT_EQ(VIMO_V_Decoder_GetVideoProfileInfo(near_, &profile), VIMO_V_OK);
    EXPECT_EQ(profile, 66u);
    VIMO_V_ENCODER_CHR_STATISTICS enc{};
    // The coder thread counts a unit after it has handed the unit's packets on, which Encode waits for.
    EXPECT_TRUE(velkaro::testkit::eventually([&] {
        return VIMO_V_Encoder_GetChrStatistics(far_, &enc) == VIMO_V_OK && enc.uiFramesEncoded >= 20u;
    }));
    EXPECT_EQ(enc.uiFramesEncoded, 20u);
    EXPECT_EQ(enc.ullPacketsSent, packets);
    // Means at least as many bytes sent as received. Subtracting 1 from the unsigned count needs
    // it to be above 0, which was checked before.
    EXPECT_GT(enc.ullBytesSent, chr.ullBytesReceived - 1);
    EXPECT_EQ(enc.uiWidth, kWidth);

    // The near side's report on the far encoder's stream reaches the far decoder linked to it.
    VIMO_V_DECODER_SEND_STATISTICS send{};
    ASSERT_EQ(VIMO_V_Decoder_GetSendStatistics(farDecoder_, 0, &send), VIMO_V_OK);
    EXPECT_EQ(send.fLossPercent, 0.0f);  // nothing reported yet
    // Flipping the lowest bit gives an SSRC that is certainly not the far encoder's. Its loss
    // figures must leave the statistics untouched.
    Feed(farDecoder_, ReceiverReport(farSsrc ^ 1, 128, 9, 0, 0, 0), 1);  // another stream's block
    ASSERT_EQ(VIMO_V_Decoder_GetSendStatistics(farDecoder_, 0, &send), VIMO_V_OK);
    EXPECT_EQ(send.uiCumulativeLost, 0u);
    const auto sent = std::chrono::steady_clock::now();
    // A fraction of 64 in 256 is 25 percent and a jitter of 900 ticks at 90 kHz is 10 ms. The
    // sender report lies 1 s back and was held for 0x8000 / 65536 = 0.5 s, which leaves 500 ms for
    // the way there and back.
    Feed(farDecoder_, ReceiverReport(farSsrc, 64, 5, 900, NtpMiddle(1.0), 0x8000), 1);
    // The delay also holds the time the test took to hand the report over, long on a loaded machine.
    const double handing =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    ASSERT_EQ(VIMO_V_Decoder_GetSendStatistics(farDecoder_, 0, &send), VIMO_V_OK);
    EXPECT_FLOAT_EQ(send.fLossPercent, 25.0f);
    EXPECT_EQ(send.uiCumulativeLost, 5u);
    EXPECT_EQ(send.uiHighestSequence, 100u);
    EXPECT_EQ(send.uiJitter, 10u);
    // 1 s since our report, 0.5 s held there; a millisecond either side for the 1/65536 s units.
    EXPECT_GE(send.uiDelay, 499u);
    EXPECT_LE(static_cast<double>(send.uiDelay), 501.0 + handing);

    // Refusals.
    uint32_t untouched = 7;
    // farDecoder_ has only had RTCP and so has seen no profile. The refusal must also leave the
    // caller's variable as it was.
    EXPECT_EQ(VIMO_V_Decoder_GetVideoProfileInfo(farDecoder_, &untouched), VIMO_V_ERR_STATE);
    EXPECT_EQ(untouched, 7u);
    EXPECT_EQ(VIMO_V_Decoder_GetVideoProfileInfo(near_, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Decoder_GetSendStatistics(0x4242, 0, &send), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Decoder_GetRecvStatistics(near_, 0, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Decoder_GetChrStatistics(0x4242, &chr), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Encoder_GetChrStatistics(0x4242, &enc), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Encoder_GetChrStatistics(far_, nullptr), VIMO_V_ERR_PARAM);
}
