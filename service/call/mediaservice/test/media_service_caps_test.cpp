// The service's capability operations against the fake call-video engine with the real media thread: common data
// settings inherited by new sessions, stored settings without an open channel, and the render, device, component
// and codec changes that reach an open channel.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "media_audio_test_support.h"
#include "media_session_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// Drives the calls that set and query a media service's capabilities and checks the outcome in the
// session's stored parameters, the calls recorded by the fake engine, and the log. The fixture
// creates one session and clears the recorded calls, so a test sees what its own request caused.
// Session id 0 addresses the common settings, and a created id addresses that session's own. A
// test opens a channel by putting a handle into the session. Engine calls then arrive from the
// media thread, so a test waits for the last expected call before comparing the order.
void* const kCaptureFunc = reinterpret_cast<void*>(0x5150);
void* const kResolutionFunc = reinterpret_cast<void*>(0x5151);
// No engine object lies behind this value, so a test that stores it in the session takes it back
// before the fixture is torn down.
void* const kHandle = reinterpret_cast<void*>(0xB7);

class MediaCapabilityOpsTest : public mediatest::WithService<mediatest::VideoEngineTest> {
protected:
    void SetUp() override {
        WithService::SetUp();
        // Set before the session is created, because a session takes its settings from the service
        // at creation.
        m_service->GetConfigPtr()->uiDataSwitch = 1;
        ASSERT_EQ(0, m_service->CreateSession(1, 2, 0, &id));
        engine->Reset(); // the session's sub-tunnel set-up
    }
    // Dereferences the lookup result, so it may be called only while the session exists; the
    // lookup answers null for a deleted id.
    CMediaSession& Session() { return *m_service->GetSessionById(id); }
    // Lists the names of the recorded calls in the order they arrived. Comparing the whole list
    // checks the order and also that no other call was made.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const FakeEngineCall& c : engine->Calls()) out.push_back(c.name);
        return out;
    }
    uint32_t id = 0;
};
using MediaCapabilityOps = MediaCapabilityOpsTest;

// Settings sent for session 0 go into the service's common data parameters and reach no engine. A
// session created afterwards starts with a copy of them, which is why the second session is
// created after SetDataCaps.
TEST_F(MediaCapabilityOps, CommonDataSettingsAreInheritedByNewSessions) {
    CSetDataCaps caps;
    caps.uiSessionId = 0;
    caps.stParams.stDevice.uiFlag = MEDIA_VIDEO_DEVICE_SCREEN;
    // The field holds 32 bits, so the pointer is narrowed; 0x5150 fits and comes back unchanged.
    caps.stParams.stDevice.uiCaptureId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kCaptureFunc));
    caps.stParams.stDevice.pResolutionFunc = kResolutionFunc;
    caps.stParams.stDevice.SarvoAuxSendFunc = reinterpret_cast<PFN_MMV_SARVO_AUX_SEND>(0x5152);
    ASSERT_EQ(0, m_service->SetDataCaps(&caps));
    EXPECT_TRUE(HostLog::Get().Has("SetDataCaps, set common params!"));
    EXPECT_TRUE(HostLog::Get().Has("operate flags:device(0),codec(0,0),component(0),render(0,0)"))
        << "session 0 never compares devices";
    EXPECT_TRUE(engine->Calls().empty());
    uint32_t second = 0;
    ASSERT_EQ(0, m_service->CreateSession(2, 2, 0, &second));
    const CMediaVideoDevice& device = m_service->GetSessionById(second)->GetDataParamsPtr()->stDevice;
    EXPECT_EQ(MEDIA_VIDEO_DEVICE_SCREEN, device.uiFlag);
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kCaptureFunc)), device.uiCaptureId);
    EXPECT_EQ(kResolutionFunc, device.pResolutionFunc);
    EXPECT_EQ(reinterpret_cast<PFN_MMV_SARVO_AUX_SEND>(0x5152), device.SarvoAuxSendFunc);
}

// Without a handle the request still updates the session and still works out what changed, as the
// logged flags show, but nothing goes to the engine.
TEST_F(MediaCapabilityOps, VideoSettingsWithoutAnOpenChannelAreOnlyStored) {
    CSetVideoCaps caps;
    caps.uiSessionId = id;
    caps.iCaptureIndex = 2;
    caps.stParams.stLocalRender.uiFlag = 0x1;
    caps.stParams.stLocalRender.hRender = reinterpret_cast<void*>(0x77);
    ASSERT_EQ(0, m_service->SetVideoCaps(&caps));
    // The capture index 2 of the request is stored as the capture id of the device.
    EXPECT_EQ(2u, Session().GetVideoParamsPtr()->stDevice.uiCaptureId);
    EXPECT_EQ(reinterpret_cast<void*>(0x77), Session().GetVideoParamsPtr()->stLocalRender.hRender);
    EXPECT_TRUE(HostLog::Get().Has("operate flags:device(1),codec(0,0),component(0),render(15,0)"));
    EXPECT_TRUE(engine->Calls().empty());
    caps.uiSessionId = 99;
    // An unknown session is reported through uiResult while the call itself answers 0. A null
    // request has no place for a result, so there the return value is -1.
    EXPECT_EQ(0, m_service->SetVideoCaps(&caps));
    EXPECT_EQ(6u, caps.uiResult);
    EXPECT_EQ(-1, m_service->SetVideoCaps(nullptr));
    EXPECT_EQ(-1, m_service->SetDataCaps(nullptr));
    EXPECT_EQ(-1, m_service->GetAudioCaps(nullptr));
}

// Each difference between the request and the stored parameters becomes its own engine call:
// render first, then device, then the component switch as a start and stop pair.
TEST_F(MediaCapabilityOps, OpenVideoChannelGetsWhatChanged) {
    CMediaVideoParams& params = *Session().GetVideoParamsPtr();
    params.stDevice.uiFlag = MEDIA_VIDEO_DEVICE_CAMERA;
    // The stored capture id is 1 and the request asks for 2, which is the difference that produces
    // MMVModifyDevice.
    params.stDevice.uiCaptureId = 1;
    Session().SetVideoHandle(kHandle);
    Session().SetVideoTransOption(MEDIA_DIR_TXRX);
    CSetVideoCaps caps;
    caps.uiSessionId = id;
    caps.iCaptureIndex = 2;
    caps.stParams.stRemoteRender.uiFlag = 0x4;
    caps.stParams.stRemoteRender.uiMirror = 1;
    caps.stParams.uiComponentSwitch = 0x0F;
    ASSERT_EQ(0, m_service->SetVideoCaps(&caps));
    // The stop is the last call of the sequence, so once it is recorded the list of names is
    // complete.
    WaitCalls("MMVStopWithSwitch", 1);
    EXPECT_EQ((std::vector<std::string>{"MMVModifyRender", "MMVModifyDevice", "MMVStartWithSwitch", "MMVStopWithSwitch"}),
              Names());
    EXPECT_EQ(0x0Fu, engine->CallsOf("MMVStartWithSwitch")[0].args[1]) << "the start switch of both directions";
    // The stop switch is the complement of the components asked for: 0x0F starts and 0xFFFFFFF0
    // stops. The cast drops the upper half of the wider recorded argument.
    EXPECT_EQ(~0x0Fu, static_cast<uint32_t>(engine->CallsOf("MMVStopWithSwitch")[0].args[1]));
    Session().SetVideoHandle(nullptr);
}

// The orientation picks which of the three rotations of the request becomes the stored one: 3
// takes the seascape value 270, 1 takes the portrait value 90, and 7 ends at 0.
TEST_F(MediaCapabilityOps, CameraRotationFollowsTheNegotiatedOrientation) {
    struct Row {
        uint32_t orient, rotation;
    } rows[] = {{3, 270}, {1, 90}, {7, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.orient);
        CSetVideoCaps caps;
        caps.uiSessionId = id;
        caps.iCaptureIndex = 0;
        caps.stParams.stDevice.uiVideoOrient = row.orient;
        caps.stParams.stDevice.uiPortraitRotation = 90;
        caps.stParams.stDevice.uiLandscapeRotation = 0;
        caps.stParams.stDevice.uiSeascapeRotation = 270;
        // 45 matches none of the three rotations, so even the expected 0 shows that the field was
        // written.
        Session().GetVideoParamsPtr()->stDevice.uiRotation = 45;
        ASSERT_EQ(0, m_service->SetVideoCaps(&caps));
        EXPECT_EQ(row.rotation, Session().GetVideoParamsPtr()->stDevice.uiRotation);
    }
    // With this switch set the same orientation 3 no longer replaces the stored 45 by 270.
    m_service->GetConfigPtr()->uiFixedRotation = 1;
    CSetVideoCaps fixed;
    fixed.uiSessionId = id;
    fixed.iCaptureIndex = 0;
    fixed.stParams.stDevice.uiVideoOrient = 3;
    fixed.stParams.stDevice.uiSeascapeRotation = 270;
    Session().GetVideoParamsPtr()->stDevice.uiRotation = 45;
    ASSERT_EQ(0, m_service->SetVideoCaps(&fixed));
    EXPECT_EQ(45u, Session().GetVideoParamsPtr()->stDevice.uiRotation) << "a fixed rotation is kept";
}

TEST_F(MediaCapabilityOps, InputFileWithoutANameIsNoDeviceChange) {
    Session().GetVideoParamsPtr()->stDevice.uiFlag = MEDIA_VIDEO_DEVICE_CAMERA;
    CSetVideoCaps caps;
    caps.uiSessionId = id;
    // A capture index of -1 together with an empty file name selects no device, so the stored
    // camera is not compared and the device flag stays 0.
    caps.iCaptureIndex = -1;
    ASSERT_EQ(0, m_service->SetVideoCaps(&caps));
    EXPECT_TRUE(HostLog::Get().Has("no device"));
    EXPECT_TRUE(HostLog::Get().Has("operate flags:device(0)"));
}

TEST_F(MediaCapabilityOps, OpenDataChannelGetsRenderComponentAndCodecs) {
    Session().SetDataHandle(kHandle);
    Session().SetDataTransOption(MEDIA_DIR_TX);
    Session().SetDataComOption(0x5);
    CSetDataCaps caps;
    caps.uiSessionId = id;
    caps.stParams.stRemoteRender.uiFlag = 0x2 | 0x8;
    caps.stParams.stRemoteRender.uiDisplayType = 3;
    caps.stParams.stRemoteRender.uiRotate = 90; // not compared for the data stream
    caps.stParams.stEncoder.uiFlag = 0x1;
    ASSERT_EQ(0, m_service->SetDataCaps(&caps));
    // The codec change comes last, after render and component switch, so waiting for it covers the
    // whole sequence.
    WaitCalls("MMVModifyCodec", 1);
    EXPECT_EQ((std::vector<std::string>{"MMVModifyRender", "MMVStartWithSwitch", "MMVStopWithSwitch", "MMVModifyCodec"}),
              Names());
    // The partial option 0x5 has been widened to all components. The second request below depends
    // on this, since it then finds no component left to switch.
    EXPECT_EQ(0xFFFFFFFFu, Session().GetDataComOption());
    // The channel that runs both ways gets 0x0F; this sending one gets 0x0D, which lacks bit 0x02.
    EXPECT_EQ(0x0Du, engine->CallsOf("MMVStartWithSwitch")[0].args[1]);
    EXPECT_EQ(1u, engine->CallsOf("MMVModifyCodec")[0].args[2]) << "the encoder codec";
    // Again: the component switch is already all components; nothing but the render remains to change.
    engine->Reset();
    caps.stParams.stEncoder.uiFlag = 0;
    // Display type 3 is stored by now, so 4 is again a difference, while the cleared encoder flag
    // keeps the codec out.
    caps.stParams.stRemoteRender.uiDisplayType = 4;
    ASSERT_EQ(0, m_service->SetDataCaps(&caps));
    WaitCalls("MMVModifyRender", 1);
    EXPECT_EQ(std::vector<std::string>{"MMVModifyRender"}, Names());
    // Without the handle the same request still succeeds, but its values are only kept.
    Session().SetDataHandle(nullptr);
    EXPECT_EQ(0, m_service->SetDataCaps(&caps));
    EXPECT_TRUE(HostLog::Get().Has("no data channel yet: its parameters are kept for its start"));
}

TEST_F(MediaCapabilityOps, ListsComeFromTheAdapters) {
    CGetVideoCaps video;
    EXPECT_EQ(0, m_service->GetVideoCaps(&video));
    Only("MMVGetCaptureCount");
    CGetDataCaps data;
    // The data query answers 0 even for a session that does not exist.
    data.uiSessionId = 99;
    EXPECT_EQ(0, m_service->GetDataCaps(&data));
    CGetAudioCaps audio;
    audio.uiSessionId = id;
    Session().GetAudioParamsPtr()->stVolume.usInGain = 3;
    EXPECT_EQ(0, m_service->GetAudioCaps(&audio));
    // The input gain is read from the session's stored volume, not asked from an engine.
    EXPECT_EQ(3u, audio.uiInGain);
    uint32_t count = 0;
    EXPECT_EQ(0, m_service->GetVideoDeviceNum(count));
}

} // namespace
