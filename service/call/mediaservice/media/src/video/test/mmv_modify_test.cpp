// Changes to an open channel on the scripted engine: a new capture source (what counts as a change, the rebuild
// coming back in the state it had), new render windows and display settings, and the remote address (refusals
// keeping the old pair, the new pair used by the sends).
#include <string.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <string>
#include <thread>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;
using velkaro::testkit::FakeVimoSetCameras;

size_t Count(const std::string& name) { return FakeVimoCalls(name).size(); }
void* Window(uintptr_t value) { return reinterpret_cast<void*>(value); }

class MmvModify : public MmvTest {
protected:
    tagMMV* Open() {
        Start();
        FakeVimoSetCameras({{"cam0", "usb-0", {{640, 480, 30, 0}}}, {"cam1", "usb-1", {{640, 480, 30, 0}}}});
        tagMMV* mmv = Channel();
        mmv->enCaptureType = MMV_CAPTURE_CAMERA;
        mmv->uiCaptureId = 1;
        mmv->uniDeviceId = 77;
        return mmv;
    }
};

TEST_F(MmvModify, DeviceChecks) {
    tagMMVDEVICE device{};
    int other = 0;
    EXPECT_EQ(MMVModifyDevice(&other, &device), MMV_RESULT_UNINIT);
    tagMMV* mmv = Open();
    EXPECT_EQ(MMVModifyDevice(nullptr, &device), MMV_RESULT_NULL_CHANNEL);
    EXPECT_EQ(MMVModifyDevice(mmv, nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("pstDevice is null!"));
    EXPECT_EQ(MMVModifyDevice(&other, &device), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("can not find the instance!"));
    // No source bit: nothing to change.
    EXPECT_EQ(MMVModifyDevice(mmv, &device), MMV_RESULT_OK);
    EXPECT_TRUE(Names().empty());
}

TEST_F(MmvModify, CameraChoice) {
    tagMMV* mmv = Open();
    tagMMVDEVICE device{};
    device.uiFlag = 1;
    device.uiCaptureId = 1;
    device.uniDeviceId = 77;
    device.uiVideoOrient = 2;
    // The camera in use with only a new rotation: nothing is rebuilt.
    EXPECT_EQ(MMVModifyDevice(mmv, &device), MMV_RESULT_OK);
    EXPECT_EQ(Names(), std::vector<std::string>{"VIMO_V_Engine_GetCameraCount"});
    EXPECT_TRUE(Logged("uiOldRotation: 0"));
    EXPECT_EQ(mmv->uiRotation, 0u);
    // An index equal to the count.
    device.uiCaptureId = 2;
    EXPECT_EQ(MMVModifyDevice(mmv, &device), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("err>exceed max capture count: 2"));
    EXPECT_EQ(mmv->uiCaptureId, 1u);
    // The count cannot be had, or is 0.
    FakeVimoFail("VIMO_V_Engine_GetCameraCount", 3);
    EXPECT_EQ(MMVModifyDevice(mmv, &device), MMV_RESULT_FAIL);
    FakeVimoFail("VIMO_V_Engine_GetCameraCount", 0);
    FakeVimoSetCameras({});
    EXPECT_EQ(MMVModifyDevice(mmv, &device), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("VIMO_V_Engine_GetCameraCount fail! ret(0)"));
    // Another camera: taken, capability sizes cleared, rotation from the device.
    FakeVimoSetCameras({{"cam0", "usb-0", {{640, 480, 30, 0}}}, {"cam1", "usb-1", {{640, 480, 30, 0}}}});
    mmv->stCapability = {640, 480, 30, 7};
    device.uiCaptureId = 0;
    EXPECT_EQ(MMVModifyDevice(mmv, &device), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiCaptureId, 0u);
    EXPECT_EQ(mmv->stCapability.uiWidth, 0u);
    EXPECT_EQ(mmv->stCapability.uiFrameRate, 0u);
    EXPECT_EQ(mmv->stCapability.uiType, 7u);
    EXPECT_EQ(mmv->uiRotation, 2u);
}

int32_t FrameFunction(uint8_t*, uint32_t*, uint32_t*) { return 0; }

TEST_F(MmvModify, SourceTypes) {
    struct Case {
        const char* name;
        uint32_t flag;
        const char* file;
        uint32_t want;
    };
    const Case cases[] = {
        {"picture", 4, "/tmp/some.bmp", MMV_CAPTURE_PICTURE},
        {"the word empty", 4, "empty", MMV_CAPTURE_EMPTY},
        {"picture without a name", 4, "", MMV_CAPTURE_DEFAULT},
        {"data", 16, "", MMV_CAPTURE_DATA},
        {"data and picture together", 16 | 4, "x", MMV_CAPTURE_DEFAULT},
    };
    tagMMV* mmv = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mmv->enCaptureType = MMV_CAPTURE_CAMERA;
        tagMMVDEVICE device{};
        device.uiFlag = c.flag;
        snprintf(device.acFileInName, sizeof device.acFileInName, "%s", c.file);
        device.pCaptureFunc = &FrameFunction;
        EXPECT_EQ(MMVModifyDevice(mmv, &device), MMV_RESULT_OK);
        EXPECT_EQ(mmv->enCaptureType, c.want);
        if (c.want == MMV_CAPTURE_PICTURE) {
            EXPECT_STREQ(mmv->acCaptureFile, c.file);
        }
        if (c.want == MMV_CAPTURE_DATA) {
            EXPECT_EQ(mmv->pfnCaptureData, &FrameFunction);
        }
    }
    // A data source already in use is kept.
    tagMMVDEVICE data{};
    data.uiFlag = 16;
    mmv->enCaptureType = MMV_CAPTURE_DATA;
    FakeVimoClearCalls();
    EXPECT_EQ(MMVModifyDevice(mmv, &data), MMV_RESULT_OK);
    EXPECT_TRUE(Names().empty());
    // A picture name filling its whole field is copied bounded.
    tagMMVDEVICE picture{};
    picture.uiFlag = 4;
    memset(picture.acFileInName, 'p', sizeof picture.acFileInName);
    EXPECT_EQ(MMVModifyDevice(mmv, &picture), MMV_RESULT_OK);
    EXPECT_EQ(strlen(mmv->acCaptureFile), sizeof mmv->acCaptureFile - 1);
}

TEST_F(MmvModify, RebuildComesBackInTheStateItHad) {
    tagMMV* mmv = Open();
    // Capture opened but not started, local render open and running.
    mmv->uiOpenSwitch = mmv->uiOpenedStatus = 1 | 2;
    mmv->uiStartSwitch = mmv->uiStartedStatus = 2;
    mmv->hCapture = 0x11;
    mmv->hLclRender = 0x31;
    mmv->hLclWindow = Window(0x100);
    tagMMVDEVICE device{};
    device.uiFlag = 4;  // no name: the default capture
    ASSERT_EQ(MMVModifyDevice(mmv, &device), MMV_RESULT_OK);
    EXPECT_EQ(mmv->enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_DEFAULT));
    EXPECT_EQ(mmv->uiOpenSwitch, 1u | 2u);
    EXPECT_EQ(mmv->uiStartSwitch, 2u);
    EXPECT_EQ(Count("VIMO_V_Capture_Delete"), 1u);
    EXPECT_EQ(Count("VIMO_V_Capture_Create"), 1u);
    EXPECT_EQ(Count("VIMO_V_Capture_Start"), 0u);
    EXPECT_EQ(mmv->uiOpenedStatus & 1, 1u);
    EXPECT_EQ(mmv->uiStartedStatus & 1, 0u);
    const auto names = Names();
    const auto at = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(at("VIMO_V_Render_Stop"), at("VIMO_V_Capture_Delete"));
    EXPECT_LT(at("VIMO_V_Capture_Create"), at("VIMO_V_Render_AddStream"));
    EXPECT_LT(at("VIMO_V_Render_AddStream"), at("VIMO_V_Render_Start"));
    auto add = FakeVimoCalls("VIMO_V_Render_AddStream");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].args, (std::vector<uint64_t>{0x31, mmv->hCapture}));
    EXPECT_EQ(mmv->uiStartedStatus & 2, 2u);
    // Without a local render the stream is not attached (logged); a render not wanted running stays stopped.
    mmv->hLclRender = 0;
    mmv->uiStartSwitch = 0;
    mmv->uiStartedStatus = 0;
    FakeVimoClearCalls();
    device.uiFlag = 4;
    ASSERT_EQ(MMVModifyDevice(mmv, &device), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("err>VIMO_V_Render_RemoveStream, but render is null"));
    EXPECT_EQ(Count("VIMO_V_Render_AddStream"), 0u);
    EXPECT_EQ(Count("VIMO_V_Render_Start"), 0u);
}

TEST_F(MmvModify, RenderChecks) {
    tagMMVRENDER render{};
    int other = 0;
    EXPECT_EQ(MMVModifyRender(&other, &render, 1), MMV_RESULT_UNINIT);
    tagMMV* mmv = Open();
    EXPECT_EQ(MMVModifyRender(nullptr, &render, 1), MMV_RESULT_NULL_CHANNEL);
    EXPECT_EQ(MMVModifyRender(mmv, nullptr, 1), MMV_RESULT_BAD_ARGUMENT);
    // Neither render asked for: 4 even for a channel that is not listed.
    EXPECT_EQ(MMVModifyRender(&other, &render, 0), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("ulFlag is invalid!"));
    EXPECT_EQ(MMVModifyRender(&other, &render, 1), MMV_RESULT_FAIL);
}

TEST_F(MmvModify, SameWindowOnlyChangesDisplaySettings) {
    tagMMV* mmv = Open();
    mmv->hLclWindow = Window(0x100);
    mmv->hLclRender = 0x31;
    tagMMVRENDER render{};
    render.uiFlag = 1 | 2 | 8;
    render.hRender = Window(0x100);
    render.uiDisplayType = 9;
    render.uiMirror = 1;
    render.uiRotate = 2;
    ASSERT_EQ(MMVModifyRender(mmv, &render, 1), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("modifying local render, but window is same: do not modify"));
    EXPECT_EQ(Names(), std::vector<std::string>{"VIMO_V_Render_SetParams"});
    EXPECT_EQ(mmv->uiLclDisplayMode, 1u);
    EXPECT_EQ(mmv->uiLclMirror, 1u);
    EXPECT_EQ(mmv->uiLclRotate, 2u);
    const auto record = RecordOf<VIMO_V_RENDER_PARAMS>(FakeVimoCalls("VIMO_V_Render_SetParams")[0]);
    EXPECT_EQ(record.eDisplayMode, 1u);
    EXPECT_EQ(record.eRotateAngle, 180u);
    // A refused local setting gives 1 and the remote part is not done.
    FakeVimoFail("VIMO_V_Render_SetParams", 1);
    mmv->hRmtRender = 0x32;
    FakeVimoClearCalls();
    EXPECT_EQ(MMVModifyRender(mmv, &render, 1 | 2), MMV_RESULT_FAIL);
    EXPECT_EQ(Count("VIMO_V_Render_SetParams"), 1u);
    EXPECT_EQ(mmv->uiRmtDisplayMode, 0u);
}

TEST_F(MmvModify, NewWindowRebuildsTheRender) {
    tagMMV* mmv = Open();
    tagMMV* holder = Channel();  // shows in the window the first channel is given
    holder->uiOpenSwitch = holder->uiOpenedStatus = 2;
    holder->hLclWindow = Window(0x500);
    holder->hLclRender = 0x41;
    mmv->uiOpenSwitch = mmv->uiOpenedStatus = 2 | 16;
    mmv->uiStartSwitch = mmv->uiStartedStatus = 16;
    mmv->hRmtWindow = Window(0x200);
    mmv->hRmtRender = 0x32;
    mmv->hDecChannel = 0x22;
    tagMMVRENDER render{};
    render.uiFlag = 1;
    render.hRender = Window(0x500);
    snprintf(render.acName, sizeof render.acName, "%s", "/nonexistent/start.bmp");
    ASSERT_EQ(MMVModifyRender(mmv, &render, 2), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("modifying remote render"));
    EXPECT_EQ(holder->hLclRender, 0u);
    EXPECT_EQ(holder->hLclWindow, nullptr);
    EXPECT_EQ(mmv->hRmtWindow, Window(0x500));
    EXPECT_STREQ(mmv->acRmtStartImage, "/nonexistent/start.bmp");
    EXPECT_NE(mmv->hRmtRender, 0x32u);
    EXPECT_NE(mmv->hRmtRender, 0u);
    EXPECT_EQ(mmv->uiOpenSwitch, 2u | 16u);
    EXPECT_EQ(mmv->uiStartSwitch, 16u);
    EXPECT_EQ(mmv->uiOpenedStatus & 16, 16u);
    EXPECT_EQ(mmv->uiStartedStatus & 16, 16u);
    EXPECT_EQ(Count("VIMO_V_Render_Create"), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Render_Create")[0].args[1], 0x500u);
    EXPECT_EQ(Count("VIMO_V_Decoder_RequestIDR"), 0u);
    // A data channel with a peer that needs it asks for a key frame; a multi-stream channel keeps its remote render
    // closed.
    mmv->enCaptureType = MMV_CAPTURE_DATA;
    mmv->bRmtLyncGate = 1;
    mmv->bSvc = 1;
    render.hRender = Window(0x600);
    FakeVimoClearCalls();
    ASSERT_EQ(MMVModifyRender(mmv, &render, 2), MMV_RESULT_OK);
    auto idr = FakeVimoCalls("VIMO_V_Decoder_RequestIDR");
    ASSERT_EQ(idr.size(), 1u);
    EXPECT_EQ(idr[0].args[0], 0x22u);
    EXPECT_EQ(mmv->uiOpenSwitch, 2u);
    EXPECT_EQ(mmv->hRmtRender, 0u);
    EXPECT_EQ(Count("VIMO_V_Render_Create"), 0u);
}

TEST_F(MmvModify, RemoteAddress) {
    tagMMV* mmv = Open();
    LoopbackPair pair;
    mmv->pstMediaSocket = &pair.socks;
    mmv->bSocketByCaller = 1;
    Receiver fresh;
    tagMMVTRANS trans{};
    snprintf(trans.acRemoteAddr, sizeof trans.acRemoteAddr, "%s", "127.0.0.1");
    trans.usRemotePort = ntohs(fresh.addr.sin_port);
    ASSERT_EQ(MMVSetRemoteAddr(mmv, &trans), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("SetRemoteAddr("));
    sockaddr_in rtp{}, rtcp{};
    MmvRemoteAddrs(&pair.socks, &rtp, &rtcp);
    EXPECT_EQ(rtp.sin_family, AF_INET);
    EXPECT_EQ(ntohs(rtp.sin_port), trans.usRemotePort);
    EXPECT_EQ(ntohs(rtcp.sin_port), trans.usRemotePort + 1);
    EXPECT_EQ(rtcp.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // The sends go to the new address.
    MMVSendEmptyPacket(&pair.socks);
    EXPECT_EQ(fresh.Take(1).size(), 1u);
    EXPECT_TRUE(pair.rtp.Take(1, 100).empty());

    struct Case {
        const char* name;
        const char* address;
        uint16_t port;
        uint32_t ipType;
    };
    const Case refused[] = {
        {"not an address", "conference-room", 5000, 2},
        {"IPv6 text", "::1", 5000, 2},
        {"IPv6 type", "127.0.0.1", 5000, 23},
        {"port 65535", "127.0.0.1", 65535, 2},
        {"broadcast text of a bad conversion", "", 5000, 2},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        tagMMVTRANS bad{};
        snprintf(bad.acRemoteAddr, sizeof bad.acRemoteAddr, "%s", c.address);
        bad.usRemotePort = c.port;
        bad.uiIpType = c.ipType;
        EXPECT_EQ(MMVSetRemoteAddr(mmv, &bad), MMV_RESULT_BAD_ARGUMENT);
        sockaddr_in nowRtp{}, nowRtcp{};
        MmvRemoteAddrs(&pair.socks, &nowRtp, &nowRtcp);
        EXPECT_EQ(memcmp(&nowRtp, &rtp, sizeof rtp), 0);
        EXPECT_EQ(memcmp(&nowRtcp, &rtcp, sizeof rtcp), 0);
    }
    EXPECT_EQ(MMVSetRemoteAddr(mmv, nullptr), MMV_RESULT_NULL_CHANNEL);
    EXPECT_TRUE(Logged("hMmv or pstTrans is null!"));
    EXPECT_EQ(MMVSetRemoteAddr(nullptr, &trans), MMV_RESULT_NULL_CHANNEL);
    int other = 0;
    EXPECT_EQ(MMVSetRemoteAddr(&other, &trans), MMV_RESULT_FAIL);
    mmv->pstMediaSocket = nullptr;
    EXPECT_EQ(MMVSetRemoteAddr(mmv, &trans), MMV_RESULT_FAIL);
    // The transport change is accepted and does nothing.
    EXPECT_EQ(MMVModifyTrans(mmv, &trans), MMV_RESULT_OK);
    EXPECT_EQ(MMVModifyTrans(nullptr, nullptr), MMV_RESULT_OK);
}

// The sends read the pair while the media thread replaces it: every packet goes whole to one of the two addresses.
TEST_F(MmvModify, RemoteAddressChangesWhileSending) {
    tagMMV* mmv = Open();
    LoopbackPair pair;
    mmv->pstMediaSocket = &pair.socks;
    mmv->bSocketByCaller = 1;
    Receiver other;
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop) MMVSendEmptyPacket(&pair.socks);
    });
    tagMMVTRANS to[2]{};
    snprintf(to[0].acRemoteAddr, sizeof to[0].acRemoteAddr, "%s", "127.0.0.1");
    to[0].usRemotePort = ntohs(pair.rtp.addr.sin_port);
    to[1] = to[0];
    to[1].usRemotePort = ntohs(other.addr.sin_port);
    // A descheduled thread can leave one address set for all of a run of sends, so the changes go on until each
    // address has had a packet; the deadline only ends a run whose sends never arrive.
    bool toRtp = false, toOther = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; (i < 200 || !(toRtp && toOther)) && std::chrono::steady_clock::now() < deadline; ++i) {
        const int32_t set = MMVSetRemoteAddr(mmv, &to[i % 2]);
        EXPECT_EQ(set, MMV_RESULT_OK);
        if (set != MMV_RESULT_OK) break;
        toRtp = toRtp || !pair.rtp.Take(1, 0).empty();
        toOther = toOther || !other.Take(1, 0).empty();
    }
    stop = true;
    sender.join();
    EXPECT_TRUE(toRtp);
    EXPECT_TRUE(toOther);
}

}  // namespace
