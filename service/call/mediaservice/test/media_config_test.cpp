// The media configuration record: defaults, the flag table of SetConfig, and MEDIA_Config's audio-mode rule.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <sstream>
#include <string>

#include "MediaFrame.h"
#include "Media_callfunc.h"
#include "ParserImpl.h"
#include "media_test_support.h"
#include "testkit/fake_media_engine.h"

namespace {

// Checks how a caller's _MediaConfig ends up in the service's configuration. SetConfig works in
// two levels: the top flag word picks a part or a session-wide value, and the part's own flag word
// picks its fields. MEDIA_Config feeds the record held by the shared service and lets the engine's
// audio mode override the audio ports. Small text helpers turn records into strings, so one
// comparison covers many fields and a failure shows the values. The service tests must put the
// shared state back after each run.
std::string Ports(const CMediaPortPair& p) { return std::to_string(p.usStartPort) + "-" + std::to_string(p.usEndPort); }

// The seven ARS values are printed without separators, so 1 to 7 read as ars1234567. The video and
// the second video part share this form, and expected strings elsewhere depend on its order.
std::string Part(const CMediaServiceConfig::VideoPart& v) {
    std::ostringstream s;
    s << v.uiValue << "," << v.bHdEncoder << "," << v.bHdDecoder << ",ars" << v.ars.bArs << v.ars.bArsCtrlFec
      << v.ars.uiMaxFecProFac << v.ars.bArsCtrlBitRate << v.ars.bArsCtrlFrameRate << v.ars.bArsCtrlFrameSize
      << v.ars.bArsCtrlDataShaping << "," << v.keyFrameInterval << "," << v.arqLatency << "," << v.uiValue200 << ","
      << v.uiValue400 << "," << v.uiValue800 << "," << v.uiMultiSliceMode << "," << v.fValue;
    return s.str();
}

// Every value of the record as one text, so that two records compare field by field.
std::string Dump(const CMediaServiceConfig& c) {
    // A field added to the record has to be added here too, or the tests that expect no change
    // cannot notice it changing.
    std::ostringstream s;
    s << c.uiAudioSwitch << c.uiVideoSwitch << c.uiDataSwitch << c.uiInitWord3 << " " << Ports(c.audioPorts) << " "
      << Ports(c.icpAudioPorts) << " " << Ports(c.videoPorts) << " " << Ports(c.auxPorts) << " " << Ports(c.rdcPorts)
      << " q" << c.audioQos << "," << c.videoQos << "," << c.auxQos << " m" << c.Mostime << " n" << c.NetAteLevel
      << " qos" << c.NotifyQos << "," << c.QosTime << "," << c.MosVal << "," << c.NetLostVal << "," << c.JitterVal
      << "," << c.DelayVal << " idr" << c.ForceIdrInfo << " blk";
    // Without the cast a uint8_t would be streamed as a character instead of a number.
    for (uint8_t b : c.aucAudioBlock) s << static_cast<int>(b) << ".";
    s << " v[" << Part(c.video) << "] rot" << c.uiFixedRotation << " v8" << c.uiVideoValue80000 << " a[" << Part(c.aux)
      << "] skip" << c.uiAuxInsertSkipFrame << " empty" << c.uiAuxEmptyFrame << " loose" << c.bLoosePortNego << " vqe"
      << c.bSystemVqe << " second" << c.uiSecondSession << " redir" << c.RtpRedirectInterval << " ka"
      << c.uiKeepAliveInterval << " pair" << static_cast<int>(c.aucVideoBytePair[0]) << ","
      << static_cast<int>(c.aucVideoBytePair[1]) << " sess" << c.uiSessionValue << " v10" << c.uiVideoValue100000;
    return s.str();
}

// A caller record with every field set to a non-default value and no flag set.
_MediaConfig Full() {
    _MediaConfig m;
    memset(&m, 0x11, sizeof(m));
    // The flag words must be cleared after the fill. Left at 0x11111111, the top word would hold
    // bits 0x1, 0x10 and 0x1000 and so apply parts of the record.
    m.ulFlags = 0;
    m.stAudio.ulFlags = 0;
    m.stVideo.ulFlags = 0;
    m.stSecondVideo.ulFlags = 0;
    return m;
}

TEST(MediaConfig, Defaults) {
    CMediaServiceConfig c;
    EXPECT_EQ(1u, c.uiAudioSwitch);
    EXPECT_EQ(1u, c.uiVideoSwitch);
    EXPECT_EQ(0u, c.uiDataSwitch);
    EXPECT_EQ(1u, c.Mostime);
    // In order: uiValue 1, both HD switches off, seven ARS zeros, key frame interval 10, ARQ
    // latency 200, the values 200, 400 and 800 as 0, 0 and 1500, slice mode 0 and fValue 20. The
    // second video part differs only in having both HD switches on.
    EXPECT_EQ("1,0,0,ars0000000,10,200,0,0,1500,0,20", Part(c.video));
    EXPECT_EQ("1,1,1,ars0000000,10,200,0,0,1500,0,20", Part(c.aux));
    EXPECT_EQ(5u, c.RtpRedirectInterval);
    EXPECT_EQ(1u, c.uiKeepAliveInterval);
    EXPECT_EQ(25, c.aucVideoBytePair[0]);
    EXPECT_EQ(25, c.aucVideoBytePair[1]);
    EXPECT_EQ(1u, c.uiVideoValue100000);
    int dummy = 0;
    EXPECT_EQ(0, c.Parse(&dummy));
    // Parse reports null as -1, whereas SetConfig accepts null with 0.
    EXPECT_EQ(-1, c.Parse(nullptr));
}

TEST(MediaConfig, FlagsZeroAndUnlistedBitsChangeNothing) {
    CMediaServiceConfig c;
    // Taken from the untouched defaults; each later comparison goes back to this text, so a change
    // made by an earlier step would show as well.
    const std::string before = Dump(c);
    _MediaConfig m = Full();
    EXPECT_EQ(0, c.SetConfig(&m));
    EXPECT_EQ(before, Dump(c));
    // Every part selected, but with part flags that name no field.
    m.ulFlags = 0x1 | 0x2 | 0x4;
    m.stAudio.ulFlags = 0xFFFFFF80;
    // The same bit can mean different things per part. Bits 0x20000 and 0x40000 name nothing for
    // the main video but select the skip and empty frame values of the second video; 0x8000 and
    // 0x80000 are the reverse.
    m.stVideo.ulFlags = 0xFFE60008;
    m.stSecondVideo.ulFlags = 0xFFF98008;
    EXPECT_EQ(0, c.SetConfig(&m));
    EXPECT_EQ(before, Dump(c));
    // Top bits that name nothing.
    m.ulFlags = ~(0x1u | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x1000 | 0x2000 | 0x4000 | 0x8000);
    EXPECT_EQ(0, c.SetConfig(&m));
    EXPECT_EQ(before, Dump(c));
    // Null counts as nothing to apply and is not an error.
    EXPECT_EQ(0, c.SetConfig(nullptr));
}

// One row of the flag table: fill writes the caller's values, the four words become the top,
// audio, video and second video flags, and check looks at the result. A value that fill writes
// without its flag must not arrive, which the row with top 0 relies on.
struct FlagCase {
    const char* name;
    uint32_t top, audio, video, aux;
    std::function<void(_MediaConfig&)> fill;
    std::function<void(const CMediaServiceConfig&)> check;
};

TEST(MediaConfig, EachFlagSetsItsField) {
    const FlagCase cases[] = {
        {"audio ports", 0x1, 0x1, 0, 0, [](_MediaConfig& m) { m.stAudio.ulPorts = (10700u << 16) | 10500; },
         [](const CMediaServiceConfig& c) { EXPECT_EQ("10500-10700", Ports(c.audioPorts)); }},
        {"Mostime 0 is stored as 1", 0x1, 0x2, 0, 0, [](_MediaConfig& m) { m.stAudio.Mostime = 0; },
         [](const CMediaServiceConfig& c) { EXPECT_EQ(1u, c.Mostime); }},
        {"Mostime", 0x1, 0x2, 0, 0, [](_MediaConfig& m) { m.stAudio.Mostime = 7; },
         [](const CMediaServiceConfig& c) { EXPECT_EQ(7u, c.Mostime); }},
        {"audio Qos", 0x1, 0x4, 0, 0, [](_MediaConfig& m) { m.stAudio.Qos = 0x12345; },
         [](const CMediaServiceConfig& c) { EXPECT_EQ(0x12345u, c.audioQos); }},
        {"QoS notification", 0x1, 0x10, 0, 0,
         [](_MediaConfig& m) {
             // The single bit 0x10 brings this group over together; the values have no flags of
             // their own.
             m.stAudio.NotifyQos = 1;
             m.stAudio.QosTime = 12;
             m.stAudio.MosVal = 3.5f;
             m.stAudio.NetLostVal = 4;
             m.stAudio.JitterVal = 5;
             m.stAudio.DelayVal = 6;
         },
         [](const CMediaServiceConfig& c) {
             EXPECT_EQ(12u, c.QosTime);
             EXPECT_EQ(3.5f, c.MosVal);
             EXPECT_EQ(5u, c.JitterVal);
             EXPECT_EQ(6u, c.DelayVal);
         }},
        {"ICP ports", 0x1, 0x20, 0, 0, [](_MediaConfig& m) { m.stAudio.ulIcpPorts = (2u << 16) | 1; },
         [](const CMediaServiceConfig& c) { EXPECT_EQ("1-2", Ports(c.icpAudioPorts)); }},
        {"audio block", 0x1, 0x40, 0, 0, [](_MediaConfig& m) { memset(m.stAudio.aucBlock, 9, 36); },
         [](const CMediaServiceConfig& c) { EXPECT_EQ(9, c.aucAudioBlock[35]); }},
        {"audio part needs its top bit", 0, 0x7F, 0, 0, [](_MediaConfig& m) { m.stAudio.Qos = 5; },
         [](const CMediaServiceConfig& c) { EXPECT_EQ(0u, c.audioQos); }},
        {"ForceIdrInfo", 0x8000, 0, 0, 0, [](_MediaConfig& m) { m.ForceIdrInfo = 3; },
         [](const CMediaServiceConfig& c) { EXPECT_EQ(3u, c.ForceIdrInfo); }},
        {"video ARS block", 0x2, 0, 0x40, 0, [](_MediaConfig& m) { m.stVideo.stCommon.stArs = {1, 2, 3, 4, 5, 6, 7}; },
         [](const CMediaServiceConfig& c) { EXPECT_EQ("1,0,0,ars1234567,10,200,0,0,1500,0,20", Part(c.video)); }},
        {"video rotation, pair, late values", 0x2, 0, 0x2000 | 0x8000 | 0x80000 | 0x100000, 0,
         [](_MediaConfig& m) {
             m.stVideo.ulFixedRotation = 1;
             // The low byte goes to the first element and the high byte to the second, so 0x0A0B
             // is stored as 0x0B, 0x0A.
             m.stVideo.usBytePair = 0x0A0B;
             m.stVideo.ulValue80000 = 8;
             // Zero is the telling value here, because the default is 1.
             m.stVideo.ulValue100000 = 0;
         },
         [](const CMediaServiceConfig& c) {
             EXPECT_EQ(1u, c.uiFixedRotation);
             EXPECT_EQ(0x0B, c.aucVideoBytePair[0]);
             EXPECT_EQ(0x0A, c.aucVideoBytePair[1]);
             EXPECT_EQ(8u, c.uiVideoValue80000);
             EXPECT_EQ(0u, c.uiVideoValue100000);
         }},
        {"video ports and Qos", 0x2, 0, 0x3, 0,
         [](_MediaConfig& m) {
             // A packed port word holds the start in the low 16 bits and the end in the high 16,
             // so this one reads as 20-30.
             m.stVideo.stCommon.ulPorts = (30u << 16) | 20;
             m.stVideo.stCommon.Qos = 46;
         },
         [](const CMediaServiceConfig& c) {
             EXPECT_EQ("20-30", Ports(c.videoPorts));
             EXPECT_EQ(46u, c.videoQos);
         }},
        {"aux key frames, slices, skip and empty frames", 0x4, 0, 0, 0x80 | 0x1000 | 0x20000 | 0x40000,
         [](_MediaConfig& m) {
             // Only the two flagged values move in the text below: the interval from 10 to 2 and
             // the slice mode from 0 to 3. The rest stay at the second video's defaults.
             m.stSecondVideo.stCommon.keyFrameInterval = 2;
             m.stSecondVideo.stCommon.ulMultiSliceMode = 3;
             m.stSecondVideo.ulInsertSkipFrame = 4;
             m.stSecondVideo.ulEmptyFrame = 5;
         },
         [](const CMediaServiceConfig& c) {
             EXPECT_EQ("1,1,1,ars0000000,2,200,0,0,1500,3,20", Part(c.aux));
             EXPECT_EQ(4u, c.uiAuxInsertSkipFrame);
             EXPECT_EQ(5u, c.uiAuxEmptyFrame);
         }},
        {"RDC ports", 0x20, 0, 0, 0,
         [](_MediaConfig& m) {
             // These ports come as two separate fields, not one packed word, and the top bit 0x20
             // alone selects them; there is no flag word below it.
             m.stApp.usStartPort = 5;
             m.stApp.usEndPort = 6;
         },
         [](const CMediaServiceConfig& c) { EXPECT_EQ("5-6", Ports(c.rdcPorts)); }},
        {"session-wide values", 0x8 | 0x10 | 0x1000 | 0x2000 | 0x4000, 0, 0, 0,
         [](_MediaConfig& m) {
             // Each of these five values hangs on a top-level bit, so the part flag words stay 0.
             m.bLoosePortNego = 1;
             m.ulKeepAliveInterval = 3;
             m.ulSecondSession = 1;
             m.RtpRedirectInterval = 9;
             m.ulSessionValue = 4;
         },
         [](const CMediaServiceConfig& c) {
             EXPECT_EQ(1u, c.bLoosePortNego);
             EXPECT_EQ(3u, c.uiKeepAliveInterval);
             EXPECT_EQ(1u, c.uiSecondSession);
             EXPECT_EQ(9u, c.RtpRedirectInterval);
             EXPECT_EQ(4u, c.uiSessionValue);
         }},
    };
    for (const FlagCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        // A new record per row keeps one row's values out of the next and gives each check the
        // defaults to compare with.
        CMediaServiceConfig c;
        _MediaConfig m{};
        fc.fill(m);
        // The flags are written after fill, so the words in the table decide what is applied
        // whatever fill has touched.
        m.ulFlags = fc.top;
        m.stAudio.ulFlags = fc.audio;
        m.stVideo.ulFlags = fc.video;
        m.stSecondVideo.ulFlags = fc.aux;
        EXPECT_EQ(0, c.SetConfig(&m));
        fc.check(c);
    }
}

TEST(MediaConfig, LayoutOfTheCallersRecord) {
    EXPECT_EQ(84u, sizeof(_AudioConfig));
    EXPECT_EQ(96u, sizeof(_VideoConfig));
    EXPECT_EQ(88u, sizeof(_SecondVideoConfig));
    EXPECT_EQ(316u, sizeof(_MediaConfig));
    EXPECT_EQ(84u, offsetof(_MediaConfig, stVideo));
    // The parts lie back to back: 84 + 96 = 180 for the second video, and 180 + 88 = 268 for
    // stApp.
    EXPECT_EQ(180u, offsetof(_MediaConfig, stSecondVideo));
    EXPECT_EQ(268u, offsetof(_MediaConfig, stApp));
    EXPECT_EQ(296u, offsetof(_MediaConfig, ulSecondSession));
    // The top flag word is the last 4 bytes of the 316, while the audio part keeps its own in the
    // middle, at 44.
    EXPECT_EQ(312u, offsetof(_MediaConfig, ulFlags));
    EXPECT_EQ(44u, offsetof(_AudioConfig, ulFlags));
    EXPECT_EQ(84u, offsetof(_VideoConfig, usBytePair));
    EXPECT_EQ(80u, offsetof(_SecondVideoConfig, ulInsertSkipFrame));
    EXPECT_EQ(176u, sizeof(_MediaInit));
}

// The service, the loaded audio engine and g_bInitial outlive a single test, so the fixture undoes
// all three.
class MediaConfigService : public ::testing::Test {
protected:
    void TearDown() override {
        g_bInitial = false;
        MediaunLoadAudio();
        // Overwrites the shared record with defaults; otherwise the ports and Qos set by one test
        // would be the starting point of the next.
        mediaframe::Service().SetConfig(CMediaServiceConfig());
    }
};

TEST_F(MediaConfigService, ServiceCopiesAndRefusesNull) {
    CMediaService& s = mediaframe::Service();
    CMediaServiceConfig c;
    c.uiKeepAliveInterval = 8;
    EXPECT_EQ(0, s.MediaServiceConfig(&c));
    EXPECT_EQ(8u, s.GetConfigPtr()->uiKeepAliveInterval);
    EXPECT_EQ(-1, s.MediaServiceConfig(nullptr));
    // The refused null leaves the earlier copy in place, so the 8 is still there.
    EXPECT_EQ(8u, s.GetConfigPtr()->uiKeepAliveInterval);
}

TEST_F(MediaConfigService, AudioModeFourFixesTheAudioPorts) {
    ASSERT_EQ(0, MediaEngineLoadFrom(MediaAudioEngineLib(), mediatest::EngineDir("complete").c_str()));
    // Opens the same library file the service has just loaded, so that the values planted here are
    // the ones MEDIA_Config gets back.
    testkit::FakeMediaEngine audio(mediatest::EngineDir("complete") + "libkelto_call_audio.so");
    ASSERT_TRUE(audio.Loaded());
    // Set by hand because no initialising call is made in this test; TearDown clears it.
    g_bInitial = true;
    _MediaConfig m{};
    m.ulFlags = 0x1;
    m.stAudio.ulFlags = 0x1 | 0x4;
    m.stAudio.ulPorts = (2000u << 16) | 1000;
    m.stAudio.Qos = 7;
    // With mode 3 the caller's ports are kept, which gives the baseline for the change to mode 4.
    audio.SetOutWord("MMAGetAudioMode", 0, 3);
    ASSERT_EQ(0, MEDIA_Config(&m));
    EXPECT_EQ("1000-2000", Ports(mediaframe::Service().GetConfigPtr()->audioPorts));
    audio.SetOutWord("MMAGetAudioMode", 0, 4);
    ASSERT_EQ(0, MEDIA_Config(&m));
    // The same request now yields 10500-10700 in place of the caller's 1000-2000. Only the ports
    // are overridden: the Qos of 7 from the same audio part still arrives.
    EXPECT_EQ("10500-10700", Ports(mediaframe::Service().GetConfigPtr()->audioPorts));
    EXPECT_EQ(7u, mediaframe::Service().GetConfigPtr()->audioQos);
    // What the caller does not flag stays as it was.
    _MediaConfig none{};
    ASSERT_EQ(0, MEDIA_Config(&none));
    EXPECT_EQ(7u, mediaframe::Service().GetConfigPtr()->audioQos);
}

} // namespace
