// The exported video-side rows against the fake engines: device parameters, capture lists and loops, transport and
// flow control, tuning switches and encoder settings, SVC renders and tables, recording, conference mode, logs and
// diagnostics. Engine arguments are read from what the fakes recorded.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaVideoDefine.h"
#include "Media_callfunc.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

void* const kVideoHandle = reinterpret_cast<void*>(0xC0);
void* const kDataHandle = reinterpret_cast<void*>(0xB0);

// Both fake engines bound, a service of its own marked initialised, and one session whose main video and data
// handles are set (the engines answer for any handle).
class MediaVideoApi : public mediatest::BothEnginesTest {
protected:
    void SetUp() override {
        BothEnginesTest::SetUp();
        ASSERT_EQ(0, MEDIA_CreateSession(0, 3, 0, &id));
        Session().SetVideoHandle(kVideoHandle);
        Session().SetDataHandle(kDataHandle);
        engine->Reset();
        HostLog::Get().Clear();
    }
    void TearDown() override {
        if (CMediaSession* s = m_service->GetSessionById(id)) {
            s->SetVideoHandle(nullptr);
            s->SetDataHandle(nullptr);
        }
        BothEnginesTest::TearDown();
    }
    CMediaSession& Session() { return *m_service->GetSessionById(id); }
    // The lines in the order written, as one text.
    static std::string Joined() {
        std::string all;
        for (const mediatest::HostLine& l : HostLog::Get().Lines()) all += l.text + "\n";
        return all;
    }

    uint32_t id = 0;
};

// ---- Video devices, capture lists and loops ----

// Two cameras: the first with three modes, the second with none.
int32_t TwoCameras(tagMMVCAPTUREINFO* info) {
    snprintf(info->acName, sizeof(info->acName), "%s", info->uiIndex == 0 ? "Front camera" : "Rear camera");
    info->uiCapsCount = info->uiIndex == 0 ? 3 : 0;
    return 0;
}
int32_t ThreeModes(uint32_t, uint32_t mode, _tagMMVCAPS* caps) {
    static const _tagMMVCAPS kModes[] = {{640, 480, 30}, {1280, 720, 30}, {1920, 1080, 15}};
    *caps = kModes[mode];
    return 0;
}
int32_t FullHdImage(void*, tagMMVIMAGE* image) {
    image->uiWidth = 1920;
    image->uiHeight = 1080;
    return 0;
}

// Swaps an engine entry point for the test's stand-in and puts it back.
class EntrySwap {
public:
    template <class F>
    EntrySwap(MediaEngineProc& slot, F* stand) : m_slot(slot), m_saved(slot) {
        m_slot = reinterpret_cast<MediaEngineProc>(stand);
    }
    ~EntrySwap() { m_slot = m_saved; }

private:
    MediaEngineProc& m_slot;
    MediaEngineProc m_saved;
};

TEST_F(MediaVideoApi, VideoMute) {
    EXPECT_EQ(0, MEDIA_SetVideoMute(1));
    EXPECT_EQ(1u, Only("MMVVideoMute").args[0]);
    EXPECT_TRUE(HostLog::Get().Has("SetVideoMute mute 1"));
    engine->SetResult("MMVVideoMute", 4);
    EXPECT_EQ(1, MEDIA_SetVideoMute(0));
    EXPECT_TRUE(HostLog::Get().Has("SetVideoMute fail"));
    g_bInitial = false;
    EXPECT_EQ(2, MEDIA_SetVideoMute(0));
    EXPECT_TRUE(HostLog::Get().Has("media has not init!"));
}

TEST_F(MediaVideoApi, CaptureCapsAreTheCallersUntilReleased) {
    EntrySwap described(pfnMMVGetCaptureCapsCount, &TwoCameras);
    EntrySwap modes(pfnMMVEnumCaptureCaps, &ThreeModes);
    engine->SetOutWord("MMVGetCaptureCount", 0, 2);
    _MEDIA_CAPTURE_INFO info;
    memset(&info, 0xA5, sizeof(info));
    ASSERT_EQ(0, MEDIA_GetCaptureCaps(&info));
    ASSERT_EQ(2, info.ucDeviceNum);
    ASSERT_NE(nullptr, info.pstDevice);
    EXPECT_STREQ("Front camera", info.pstDevice[0].acName);
    ASSERT_EQ(3u, info.pstDevice[0].uiCapsNum);
    const _MEDIA_CAPTURE_CAPS expected[] = {{640, 480, 30}, {1280, 720, 30}, {1920, 1080, 15}};
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(expected[m].uiWidth, info.pstDevice[0].pstCaps[m].uiWidth);
        EXPECT_EQ(expected[m].uiHeight, info.pstDevice[0].pstCaps[m].uiHeight);
        EXPECT_EQ(expected[m].uiMaxFrameRate, info.pstDevice[0].pstCaps[m].uiMaxFrameRate);
    }
    EXPECT_STREQ("Rear camera", info.pstDevice[1].acName);
    EXPECT_EQ(0u, info.pstDevice[1].uiCapsNum);
    EXPECT_EQ(nullptr, info.pstDevice[1].pstCaps) << "a camera without modes has no array";
    EXPECT_TRUE(HostLog::Get().Has("Capture: 1, captureName Rear camera"));
    EXPECT_TRUE(HostLog::Get().Has("capsIndex: 2, width: 1920, hight: 1080, maxFps: 15"));
    EXPECT_EQ(0, MEDIA_ReleaseMem(&info, ENUM_FREE_CAPTURE_INFO));
    EXPECT_EQ(nullptr, info.pstDevice);
    EXPECT_EQ(0, MEDIA_ReleaseMem(&info, ENUM_FREE_CAPTURE_INFO)) << "a second release is harmless";
}

TEST_F(MediaVideoApi, CaptureCapsRefusals) {
    engine->SetOutWord("MMVGetCaptureCount", 0, 0);
    _MEDIA_CAPTURE_INFO info;
    memset(&info, 0xA5, sizeof(info));
    EXPECT_EQ(1, MEDIA_GetCaptureCaps(&info));
    EXPECT_EQ(0, info.ucDeviceNum);
    EXPECT_EQ(nullptr, info.pstDevice);
    EXPECT_TRUE(HostLog::Get().Has("GetCaptureCaps capture count: 0"));
    EXPECT_EQ(3, MEDIA_GetCaptureCaps(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstCaptureInfo is null!"));
    engine->SetResult("MMVGetCaptureCount", 1);
    EXPECT_EQ(1, MEDIA_GetCaptureCaps(&info));
    EXPECT_TRUE(HostLog::Get().Has("GetCaptureCaps fail"));
}

TEST_F(MediaVideoApi, HardwareParamsTryEveryMaskedPart) {
    struct Case {
        uint32_t mask;
        const char* failing; // the engine entry that refuses, or null
        int32_t result;
        bool brightness, contrast, zoom;
    };
    const Case cases[] = {
        {0x0, nullptr, 0, false, false, false},
        {0x5, "MMVSetBrightness", 1, true, false, true},
        {0x7, nullptr, 0, true, true, true},
        {0x2 | 0x100, "MMVSetContrast", 1, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        engine->Reset();
        if (c.failing != nullptr) engine->SetResult(c.failing, 9);
        engine->SetRecordSize("MMVSetDigitalZoom", 0, 16);
        _MEDIA_HARDWARE_PARAMS p = {60, 40, 10, 20, 640, 480, c.mask};
        EXPECT_EQ(c.result, MEDIA_SetHardwareParams(&p));
        EXPECT_EQ(c.brightness, !engine->CallsOf("MMVSetBrightness").empty());
        EXPECT_EQ(c.contrast, !engine->CallsOf("MMVSetContrast").empty());
        EXPECT_EQ(c.zoom, !engine->CallsOf("MMVSetDigitalZoom").empty());
        if (c.zoom) {
            const std::vector<uint8_t> zoom = engine->Record(CallIndex("MMVSetDigitalZoom"), 0);
            ASSERT_EQ(16u, zoom.size());
            uint32_t words[4];
            memcpy(words, zoom.data(), sizeof(words));
            EXPECT_EQ(10u, words[0]) << "left";
            EXPECT_EQ(20u, words[1]) << "top";
            EXPECT_EQ(640u, words[2]) << "width";
            EXPECT_EQ(480u, words[3]) << "height";
        }
    }
    EXPECT_TRUE(HostLog::Get().Has("SetBrightness fail"));
    g_bInitial = false;
    _MEDIA_HARDWARE_PARAMS p = {1, 2, 0, 0, 0, 0, 0x1};
    EXPECT_EQ(0, MEDIA_SetHardwareParams(&p)) << "no initialised test";
    EXPECT_EQ(3, MEDIA_SetHardwareParams(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstParams is NULL"));
}

TEST_F(MediaVideoApi, HardwareParamsReadBack) {
    engine->SetOutWord("MMVGetBrightness", 0, 70);
    engine->SetOutWord("MMVGetDigitalZoom", 0, 33);
    engine->SetResult("MMVGetContrast", 2);
    _MEDIA_HARDWARE_PARAMS p = {1, 2, 3, 4, 5, 6, 0x77};
    EXPECT_EQ(1, MEDIA_GetHardwareParams(&p)) << "the contrast read failed";
    EXPECT_EQ(70u, p.uiBrightness);
    EXPECT_EQ(33u, p.uiZoomLeft) << "the zoom is still filled";
    EXPECT_EQ(0u, p.uiZoomTop);
    EXPECT_EQ(0x77u, p.uiParamMask) << "the mask is neither read nor written";
    EXPECT_TRUE(HostLog::Get().Has("GetContrast fail"));

    engine->Reset();
    engine->SetResult("MMVGetDigitalZoom", 2);
    _MEDIA_HARDWARE_PARAMS q = {1, 2, 3, 4, 5, 6, 0};
    EXPECT_EQ(1, MEDIA_GetHardwareParams(&q));
    EXPECT_EQ(3u, q.uiZoomLeft) << "a failed zoom read leaves the zoom";
    EXPECT_EQ(6u, q.uiZoomHeight);
    EXPECT_TRUE(HostLog::Get().Has("GetDigitalZoom fail"));
}

TEST_F(MediaVideoApi, LocalResolutionAndLoops) {
    EntrySwap image(pfnMMVGetLocalImage, &FullHdImage);
    _MEDIA_FRAME_SIZE size = {id, 0, 0};
    EXPECT_EQ(0, MEDIA_GetLocalResolution(&size));
    EXPECT_EQ(1920u, size.uiWidth);
    EXPECT_EQ(1080u, size.uiHeight);
    EXPECT_TRUE(HostLog::Get().Has("GetLocalResolution uiWidth: 1920, uiHeight: 1080"));
    _MEDIA_FRAME_SIZE missing = {99, 0, 0};
    EXPECT_EQ(1, MEDIA_GetLocalResolution(&missing));
    EXPECT_EQ(3, MEDIA_GetLocalResolution(nullptr));

    struct Loop {
        int32_t (*call)(uint32_t, uint32_t);
        const char* line;
        const char* entry;
    };
    const Loop loops[] = {
        {MEDIA_SetLocalVideoLoop, "SetLocalLoopInConf bEnable: 1", "MMVSetLocalLoopInConf"},
        {MEDIA_SetRmtVideoLoop, "SetRemoteLoop bEnable: 1", "MMVSetRemoteLoop"},
        {MEDIA_FreezeDecoder, "FreezeDecoder bIsRmtLoop: 1", "MMVFreezeDecoder"},
    };
    for (const Loop& l : loops) {
        SCOPED_TRACE(l.entry);
        HostLog::Get().Clear();
        EXPECT_EQ(0, l.call(id, 1));
        const FakeEngineCall call = Only(l.entry);
        EXPECT_EQ(reinterpret_cast<uint64_t>(kVideoHandle), call.args[0]);
        EXPECT_EQ(1u, call.args[1]);
        HostLog::Get().Clear();
        EXPECT_EQ(1, l.call(99, 1));
        const std::string text = Joined();
        ASSERT_NE(std::string::npos, text.find(l.line));
        EXPECT_LT(text.find(l.line), text.find("pSession is NULL")) << "the line, then the missing session";
    }
}

// ---- Transport settings and flow control ----

TEST_F(MediaVideoApi, KeepAliveAndMultiplexingByKind) {
    EXPECT_EQ(0, MEDIA_SetClientKeepAlive(7, 0, 99, 30, 256, nullptr));
    auto a = audio->CallsOf("MMASetClientKeepAlive");
    ASSERT_EQ(1u, a.size());
    EXPECT_EQ(7u, a[0].args[0]);
    EXPECT_EQ(30u, a[0].args[1]);
    EXPECT_EQ(0u, a[0].args[2] & 0xFF) << "256 arrives as 0";
    EXPECT_TRUE(HostLog::Get().Has("KeepAlivePT(0)"));

    EXPECT_EQ(0, MEDIA_SetClientKeepAlive(7, 1, 0, 30, 98, nullptr));
    auto v = WaitCalls("MMVSetClientKeepAlive", 1);
    EXPECT_EQ(1u, v[0].args[1]) << "the main-video flag";
    EXPECT_EQ(98u, v[0].args[3] & 0xFF);
    EXPECT_EQ(0, MEDIA_SetClientKeepAlive(7, 2, 0, 30, 98, nullptr));
    EXPECT_EQ(0u, WaitCalls("MMVSetClientKeepAlive", 2)[1].args[1]) << "second video: flag 0";

    engine->Reset();
    audio->Reset();
    EXPECT_EQ(0, MEDIA_SetClientKeepAlive(7, 3, 0, 30, 98, nullptr)) << "another kind changes nothing";
    EXPECT_EQ(0, MEDIA_SetRecvMultiplexMode(7, 3, 1, 2));
    EXPECT_TRUE(engine->Calls().empty());
    EXPECT_TRUE(audio->Calls().empty());

    EXPECT_EQ(0, MEDIA_SetRecvMultiplexMode(7, 1, 1, 44));
    auto m = Only("MMVSetRecvMultiplexMode");
    EXPECT_EQ(7u, m.args[0]);
    EXPECT_EQ(1u, m.args[1]) << "the main-video flag 1";
    EXPECT_EQ(1u, m.args[2]);
    EXPECT_EQ(44u, m.args[3]);
    audio->SetResult("MMASetRecvMultiplexMode", 3);
    EXPECT_EQ(1, MEDIA_SetRecvMultiplexMode(7, 0, 1, 44));
    EXPECT_TRUE(HostLog::Get().Has("SetRecvMultiplexMode fail"));
}

TEST_F(MediaVideoApi, AudioTransportSettings) {
    EXPECT_EQ(0, MEDIA_SetH460Type(static_cast<uint8_t>(2)));
    EXPECT_EQ(2u, audio->CallsOf("MMASetH460Type").at(0).args[0] & 0xFF);
    EXPECT_EQ(0, MEDIA_SetMultiplexMode(12));
    EXPECT_TRUE(HostLog::Get().Has("MEDIA_SetMultiplexMode uiCallId: 12"));
    EXPECT_EQ(0, MEDIA_SetMosTime(5));
    EXPECT_EQ(5u, audio->CallsOf("MMASetNetInterval").at(0).args[0]);
    audio->SetResult("MMASetNetInterval", 1);
    EXPECT_EQ(1, MEDIA_SetMosTime(5));
    EXPECT_TRUE(HostLog::Get().Has("SetNetInfoInterval fail"));
    g_bInitial = false;
    EXPECT_EQ(2, MEDIA_SetH460Type(1));
}

TEST_F(MediaVideoApi, FlowControlOfVideoStreams) {
    EXPECT_EQ(0, MEDIA_SendFlowCtrlReq(id, 1, 768));
    auto req = Only("MMVEncoderSendFlowCtrlReq");
    EXPECT_EQ(reinterpret_cast<uint64_t>(kVideoHandle), req.args[0]);
    EXPECT_EQ(768u, req.args[1]);
    EXPECT_EQ(0, MEDIA_SendFlowCtrlInd(id, 2, 512));
    EXPECT_EQ(reinterpret_cast<uint64_t>(kDataHandle), Only("MMVEncoderSendFlowCtrlInd").args[0]);
    EXPECT_TRUE(HostLog::Get().Has("SendFlowCtrl enMediaType: 2, uiBandWidth: 512, bReq: 0"));

    EXPECT_EQ(1, MEDIA_SendFlowCtrlReq(id, 0, 768));
    EXPECT_TRUE(HostLog::Get().Has("Mediatype not support, Mediatype: 0"));
    EXPECT_EQ(1, MEDIA_SendFlowCtrlReq(99, 1, 768));
    EXPECT_TRUE(HostLog::Get().Has("pSession is NULL"));
    Session().SetDataHandle(nullptr);
    HostLog::Get().Clear();
    EXPECT_EQ(1, MEDIA_SendFlowCtrlInd(id, 2, 512));
    EXPECT_TRUE(HostLog::Get().Has("pVideo: 0x")) << "the adapter and the missing handle";
    EXPECT_TRUE(HostLog::Get().Has("handle: (nil)"));
}

// ---- Video tuning switches and encoder settings ----

struct SwitchRow {
    int32_t (*call)(uint32_t);
    const char* line;
    const char* entry;
};

TEST_F(MediaVideoApi, SwitchCallsHandTheirValueOn) {
    const SwitchRow rows[] = {
        {MEDIA_SetSporadicAntiPkt, "MEDIA_SetSporadicAntiPkt bSporadicAntiPkt: 7", "MMVSetSporadicAntiPkt"},
        {MEDIA_SetH264CifEncFmt, "MEDIA_SetH264CifEncFmt bH264CifEnc: 7", "MMVSetH264CIFEncFmt"},
        {MEDIA_SetDecArtifactFreezeCtrlMode, "MEDIA_SetDecArtifactFreezeCtrlMode mode: 7",
         "MMVSetDecArtifactFreezeCtrlMode"},
        {MEDIA_SetSecCloseTime, "MEDIA_SetSecCloseTime uiCloseTime: 7", "MMVSetSecCloseTime"},
        {MEDIA_SetDelayedPktMode, "MEDIA_SetDelayedPktMode bDelayedMode: 7", "MMVSetDelayedPktMode"},
        {MEDIA_SetReDecMode, "MEDIA_SetReDecMode bReDecMode: 7", "MMVSetReDecMode"},
        {MEDIA_SetSuperDecMode, "MEDIA_SetSuperDecMode bSuperDecMode: 7", "MMVSetSuperDecMode"},
        {MEDIA_SetH263PlusAuxEncFmt, "MEDIA_SetEncH263PlusAuxEncFmt bPCSAuxEncFmt: 7", "MMVSetH263PlusAuxEncFmt"},
        {MEDIA_SetH265FrAdaptMode, "MEDIA_SetH265FrAdaptMode eH265FrAdaptMode: 7", "MMVSetH265FrAdaptMode"},
    };
    for (const SwitchRow& r : rows) {
        SCOPED_TRACE(r.line);
        engine->Reset();
        engine->SetResult(r.entry, 5);
        EXPECT_EQ(0, r.call(7)) << "the engine's refusal is not seen";
        EXPECT_TRUE(HostLog::Get().Has(r.line));
        EXPECT_EQ(7u, Only(r.entry).args[0]);
    }
    g_bInitial = false;
    for (const SwitchRow& r : rows) {
        SCOPED_TRACE(r.line);
        HostLog::Get().Clear();
        EXPECT_EQ(2, r.call(7));
        EXPECT_TRUE(HostLog::Get().Has("g_bInitial false "));
        EXPECT_FALSE(HostLog::Get().Has("media has not init!"));
    }
}

TEST_F(MediaVideoApi, SendQosAndBandwidthLimit) {
    EXPECT_EQ(1, MEDIA_SetSendQos(46, 2));
    EXPECT_TRUE(HostLog::Get().Has("mediatype[2] error!"));
    EXPECT_EQ(0, MEDIA_SetSendQos(46, 1));
    EXPECT_EQ(46u, Only("MMVSetSendQos").args[0]);
    EXPECT_EQ(0, MEDIA_SetSendQos(34, 0));
    EXPECT_EQ(34u, audio->CallsOf("MMASetSendQos").at(0).args[0]);

    audio->SetResult("MMASetRtpBwLimitMode", 3);
    EXPECT_EQ(0, MEDIA_SetRtpBandWidthLimitMode(2)) << "an audio refusal is only logged";
    EXPECT_TRUE(HostLog::Get().Has("SetRtpBandWidthLimitMode fail! enRtpBwLimitMode[2]"));
    EXPECT_EQ(2u, Only("MMVSetRtpFlowCtrlMode").args[0]);
}

TEST_F(MediaVideoApi, ClarityPolicyReachesTheEngineOnlyWithASession) {
    EXPECT_EQ(0, MEDIA_SetVideoClarityFluencyPolicy(1, 1));
    EXPECT_EQ(1u, Only("MMVSetClarityFluencyPolicy").args[1]);
    EXPECT_EQ(-1, MEDIA_SetVideoClarityFluencyPolicy(0, 1)) << "the service's own code, not 1";
    EXPECT_TRUE(HostLog::Get().Has("SetVideoClarityFluencyPolicy fail"));
    MEDIA_DeleteSession(id);
    engine->Reset();
    EXPECT_EQ(0, MEDIA_SetVideoClarityFluencyPolicy(2, 0));
    EXPECT_TRUE(engine->CallsOf("MMVSetClarityFluencyPolicy").empty()) << "no session: the service keeps it";
}

TEST_F(MediaVideoApi, EncoderSettingsOfASession) {
    EXPECT_EQ(0, MEDIA_SetEncoderMaxCap(id, 11, 22, 33, 44));
    auto cap = Only("MMVSetEncoderMaxCap");
    EXPECT_EQ(reinterpret_cast<uint64_t>(kVideoHandle), cap.args[0]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(11u * (i + 1), cap.args[1 + i]) << "argument order";

    struct Cabac {
        uint32_t type;
        void* handle;
    };
    for (const Cabac& c : {Cabac{2, kDataHandle}, Cabac{1, kVideoHandle}, Cabac{3, kVideoHandle}}) {
        SCOPED_TRACE(c.type);
        engine->Reset();
        EXPECT_EQ(0, MEDIA_SetCabacEnableEx(id, 1, c.type));
        EXPECT_EQ(reinterpret_cast<uint64_t>(c.handle), Only("MMVEnableCabacEncode").args[0]);
    }
    EXPECT_EQ(1, MEDIA_SetCabacEnableEx(99, 1, 1));
    EXPECT_TRUE(HostLog::Get().Has("SetCabacEnableEx fail"));

    uint32_t index = 77;
    EXPECT_EQ(3, MEDIA_GetVideoIndex(id, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("puiIndex is null"));
    EXPECT_EQ(0, MEDIA_GetVideoIndex(id, &index));
    g_bInitial = false;
    HostLog::Get().Clear();
    EXPECT_EQ(2, MEDIA_GetVideoIndex(id, nullptr)) << "the flag test comes first";
    EXPECT_EQ(2, MEDIA_SetEncoderMaxCap(id, 1, 2, 3, 4));
    EXPECT_TRUE(HostLog::Get().With("media has not init!").empty());
    EXPECT_EQ(-1, MEDIA_SetNeedRemainFrame(99, 1, 2)) << "forwarders pass the service's result";
    EXPECT_EQ(1, MEDIA_SetVideoLinkedInfo(99, nullptr, 0));
}

// ---- SVC renders and tables ----

TEST_F(MediaVideoApi, RenderPairsAreRecordedInTheirSlot) {
    const CMediaVideoParams& params = *Session().GetVideoParamsPtr();
    tagMEDIA_S_SVC_WIN_INFO win = {1000, 7, 640, 360, 30};
    EXPECT_EQ(0, MEDIA_AddSvcRender(id, 6, &win));
    EXPECT_EQ(1000u, params.astSvcRender[6].uiSsrc) << "slot 6 is the last";
    EXPECT_EQ(7u, params.astSvcRender[6].uiRender);
    EXPECT_TRUE(HostLog::Get().Has("svc render index:6, ssrc:1000, render:7"));

    HostLog::Get().Clear();
    tagMEDIA_S_SVC_WIN_INFO other = {2000, 8, 320, 180, 15};
    EXPECT_EQ(0, MEDIA_AddSvcRender(id, 7, &other)) << "slot 7: still handed to the service";
    EXPECT_FALSE(HostLog::Get().Has("svc render index"));
    tagMEDIA_S_SVC_WIN_INFO none = {0, 9, 320, 180, 15};
    EXPECT_EQ(0, MEDIA_UpdateSvcRender(id, 1, &none));
    EXPECT_FALSE(HostLog::Get().Has("svc render index")) << "SSRC 0 leaves the pairs alone";
    EXPECT_EQ(0u, params.astSvcRender[1].uiRender);

    EXPECT_EQ(0, MEDIA_RemoveSvcRender(id, 2, &win));
    EXPECT_TRUE(HostLog::Get().Has("svc render index:2, ssrc:1000, render:0"));
    EXPECT_EQ(3, MEDIA_AddSvcRender(id, 0, nullptr));
    EXPECT_EQ(0, MEDIA_SetAllSvcRenders(id, &win, 1));
}

TEST_F(MediaVideoApi, ResolutionTableLines) {
    EXPECT_EQ(1, MEDIA_UpdateSvcResolutionTable(id, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstSvcResolutionTable is null!"));
    auto table = std::make_unique<tagMEDIA_S_SVC_RESOLUTION_TABLE>();
    memset(table.get(), 0, sizeof(*table));
    table->uiMinSsrc = 100;
    table->uiMaxSsrc = 200;
    for (uint32_t i = 0; i < 3; ++i) {
        table->astStream[i].uiWord1 = i;
        table->astStream[i].uiWord2 = 100 + i;
        table->astStream[i].usWidth = static_cast<unsigned short>(320 * (i + 1));
        table->astStream[i].usHeight = static_cast<unsigned short>(180 * (i + 1));
        table->astStream[i].usBitRate = static_cast<unsigned short>(256 * (i + 1));
        table->astStream[i].usFrameRate = 30;
    }
    HostLog::Get().Clear();
    EXPECT_EQ(0, MEDIA_UpdateSvcResolutionTable(id, table.get())) << "count 0 logs only the header";
    EXPECT_TRUE(HostLog::Get().Has("ssrc range[100, 200], index(0)"));
    EXPECT_FALSE(HostLog::Get().Has("kbps"));

    table->uiStreamNum = 3;
    HostLog::Get().Clear();
    MEDIA_UpdateSvcResolutionTable(id, table.get());
    const std::string text = Joined();
    const size_t first = text.find("(0) 100 180*320 256kbps 30fps");
    const size_t second = text.find("(1) 101 360*640 512kbps 30fps");
    const size_t third = text.find("(2) 102 540*960 768kbps 30fps");
    ASSERT_NE(std::string::npos, third);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);

    table->uiStreamNum = 17;
    HostLog::Get().Clear();
    EXPECT_EQ(1, MEDIA_UpdateSvcResolutionTable(id, table.get())) << "more layers than the table holds";
    EXPECT_FALSE(HostLog::Get().Has("kbps"));
}

TEST_F(MediaVideoApi, BitRateTablesAreReadWithinTheirEntries) {
    tagMEDIA_S_SVC_TMMBR_TABLE table;
    memset(&table, 0, sizeof(table));
    table.uiNum = 2;
    table.astEntry[0] = {100, 512};
    table.astEntry[1] = {101, 256};
    MEDIA_UpdateSvcBitRate(id, &table, 3);
    EXPECT_TRUE(HostLog::Get().Has("index(2)"));
    EXPECT_TRUE(HostLog::Get().Has("ssrc(100) 512BR"));
    EXPECT_TRUE(HostLog::Get().Has("ssrc(101) 256BR"));
    table.uiNum = 1000;
    HostLog::Get().Clear();
    MEDIA_UpdateSvcBitRate(id, &table, 3);
    EXPECT_EQ(24u, HostLog::Get().With("ssrc(").size()) << "clamped to the table's 24 pairs";
    EXPECT_EQ(3, MEDIA_UpdateSvcBitRate(id, nullptr, 3));
    EXPECT_EQ(3, MEDIA_SvcDownStreamTmmbrSendReq(id, nullptr));
    tagMEDIA_S_SVC_SSRC_INFO range = {{1, 2, 3}};
    EXPECT_EQ(0, MEDIA_SetSvcSsrcRange(id, &range));
    EXPECT_EQ(3, MEDIA_SetSvcSsrcRange(id, nullptr));
    g_bInitial = false;
    EXPECT_EQ(2, MEDIA_SetSvcSsrcRange(id, &range));
}

// ---- Recording, conference mode, logs and diagnostics ----

tagMEDIA_RECORD_PARAMS Recording(uint32_t id, uint8_t type, uint16_t fileSize) {
    tagMEDIA_RECORD_PARAMS r;
    memset(&r, 0, sizeof(r));
    r.ulSsd = id;
    r.ucRecordType = type;
    r.ucCaptureIndex = 1;
    r.usFileSize = fileSize;
    r.uiSampleFreq = 16000;
    snprintf(r.acFileName, sizeof(r.acFileName), "%s", "/tmp/call.mp4");
    return r;
}

TEST_F(MediaVideoApi, StartRecordFileSizeAndLine) {
    engine->SetRecordSize("MMVRecordEx", 0, sizeof(tagMMVRECORDEXPARAMS));
    for (const auto& [given, sent] : {std::pair<uint16_t, uint32_t>{0, 100}, {250, 250}}) {
        SCOPED_TRACE(given);
        engine->Reset();
        engine->SetRecordSize("MMVRecordEx", 0, sizeof(tagMMVRECORDEXPARAMS));
        tagMEDIA_RECORD_PARAMS r = Recording(id, 5, given);
        EXPECT_EQ(0, MEDIA_StartRecord(&r));
        const std::vector<uint8_t> bytes = engine->Record(CallIndex("MMVRecordEx"), 0);
        ASSERT_EQ(sizeof(tagMMVRECORDEXPARAMS), bytes.size());
        tagMMVRECORDEXPARAMS record;
        memcpy(&record, bytes.data(), sizeof(record));
        EXPECT_EQ(sent, record.uiFileSize);
        EXPECT_STREQ("/tmp/call.mp4", record.acFileName);
        EXPECT_EQ(2u, record.uiKind) << "type 5";
        EXPECT_EQ(1u, record.uiVideoOnly);
    }
    EXPECT_TRUE(HostLog::Get().Has("type: 5, captureIndex: 1, fileName /tmp/call.mp4,                    codecName: , "
                                   "sampleFreq: 16000, fileSize: 250"));
    tagMEDIA_RECORD_PARAMS named = Recording(id, 5, 0);
    snprintf(named.acCodecName, sizeof(named.acCodecName), "%s", "AAC");
    EXPECT_EQ(0, MEDIA_StartRecord(&named));
    EXPECT_TRUE(HostLog::Get().Has("codecName: AAC, sampleFreq: 16000, fileSize: 100"));

    tagMEDIA_RECORD_PARAMS common = Recording(0, 2, 0);
    EXPECT_EQ(1, MEDIA_StartRecord(&common)) << "type 2 needs a session";
    EXPECT_TRUE(HostLog::Get().Has("--StartRecord, input params are invalid"));
    EXPECT_TRUE(HostLog::Get().Has("StartRecord fail"));
    EXPECT_EQ(3, MEDIA_StartRecord(nullptr));
    EXPECT_EQ(3, MEDIA_StopRecord(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstRecord is NULL"));
    EXPECT_EQ(0, MEDIA_StopRecord(&named));
    EXPECT_TRUE(HostLog::Get().Has("StopRecord ssD: " + std::to_string(id) + ", type: 5, captureIndex: 1"));
}

TEST_F(MediaVideoApi, ConferenceModeAndCollection) {
    engine->SetResult("MMVStartQXConf", 7);
    EXPECT_EQ(7, MEDIA_StartQXConf(3)) << "the engine's result unchanged";
    EXPECT_TRUE(HostLog::Get().Has("StartQXConf enConfType:3"));
    EXPECT_TRUE(HostLog::Get().Has("StartQXConf fail"));
    EXPECT_EQ(0, MEDIA_EndQXConf());

    audio->SetResult("MMASetCHRCollectDuration", 4);
    EXPECT_EQ(1, MEDIA_SetCHRCollectDur(60));
    EXPECT_TRUE(HostLog::Get().Has("pAudio->SetCHRCollectDuration fail! iRet:4, uiDuration 60"));
    EXPECT_TRUE(engine->CallsOf("MMVSetCHRCollectDuration").empty()) << "the video engine is untouched";
    audio->Reset();
    EXPECT_EQ(0, MEDIA_SetCHRCollectDur(60));
    EXPECT_EQ(60u, Only("MMVSetCHRCollectDuration").args[0]);
    EXPECT_TRUE(HostLog::Get().Has("MEDIA_SetCHRCollectDur success! iRet:0"));

    EXPECT_EQ(0, MEDIA_UpdateLogParams(3, 2048));
    EXPECT_EQ(0, MEDIA_UpdateVIMOLogParams(1, 2, 3, 4));
    MEDIA_FlushLog();
    EXPECT_FALSE(WaitCalls("MMVFlushLog", 1).empty());
    EXPECT_EQ(0, MEDIA_TakePicture(id, 0, 640, 480, "/tmp/shot.jpg"));

    g_bInitial = false;
    HostLog::Get().Clear();
    EXPECT_EQ(2, MEDIA_SetCHRCollectDur(60));
    // The flush above may still log from its thread: only this call's lines count.
    EXPECT_FALSE(HostLog::Get().Has("CHRCollect"));
    EXPECT_EQ(2, MEDIA_StartQXConf(1));
    EXPECT_EQ(2, MEDIA_UpdateLogParams(3, 2048));
}

TEST_F(MediaVideoApi, DiagnosticsAndHandleStubs) {
    uint32_t size = 64;
    EXPECT_EQ(0, MEDIA_ExecDebugCommand(KELTO_DEBUG_DUMP_CONFIG, 0, nullptr, nullptr, &size));
    EXPECT_TRUE(HostLog::Get().Has("pCmdBuff NULL !"));
    char buffer[64];
    EXPECT_EQ(-1, MEDIA_ExecDebugCommand(static_cast<KELTO_DEBUG_COMMAND>(0x30005), 0, nullptr, buffer, &size));
    EXPECT_TRUE(HostLog::Get().Has("Command not support, cmd:196613"));
    EXPECT_TRUE(HostLog::Get().Has("ExecDebugCommand fail, cmd:196613, ret:-1"));
    size = 0;
    EXPECT_EQ(-1, MEDIA_ExecDebugCommand(KELTO_DEBUG_DUMP_CONFIG, 0, nullptr, buffer, &size));
    EXPECT_TRUE(HostLog::Get().Has("Out buf len is 0, cmd:196608"));
    EXPECT_EQ(1, MEDIA_SetGrellTunnelForDataconf(99, 1)) << "an unknown session is refused";
    EXPECT_TRUE(HostLog::Get().Has("SetGrellTunnelForDataconf fail"));
    for (bool initialised : {true, false}) {
        g_bInitial = initialised;
        EXPECT_EQ(0, MEDIA_GetAudioHandle());
        EXPECT_EQ(0, MEDIA_GetVideoHandle());
        EXPECT_EQ(0, MEDIA_GetSecondVideoHandle());
    }
}

} // namespace
