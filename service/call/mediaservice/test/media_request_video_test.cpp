// The video request records: defaults and what the three video SetParams change.
#include <gtest/gtest.h>
#include <string.h>

#include "ParserImpl.h"
#include "media_test_support.h"

namespace {

using mediatest::HostLog;

class MediaRequestRecordVideo : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::RouteLogToHost();
        Reset();
    }
    // A target with a file device, a display type and a start image of its own.
    void Reset() {
        target = CMediaVideoParams();
        target.stDevice.uiFlag = 0x80 | MEDIA_VIDEO_DEVICE_FILE;
        target.stDevice.uiCaptureId = 9;
        target.stDevice.uiRotation = 90;
        target.stDevice.strFileInName = "old.yuv";
        target.stLocalRender.uiDisplayType = 3;
        target.stLocalRender.acName = "old.bmp";
    }
    void TearDown() override { mediatest::StopLog(); }
    CMediaVideoParams* Target() { return &target; }
    CMediaVideoParams target;
    int marker = 0;
};

TEST_F(MediaRequestRecordVideo, Defaults) {
    CSetVideoCaps video;
    EXPECT_EQ(-1, video.iCaptureIndex);
    EXPECT_EQ(0u, video.stParams.uiOsdSwitch);
    const CMediaVideoOsd zero = {};
    EXPECT_EQ(0, memcmp(&zero, &video.stParams.stOsd, sizeof(zero)));
    EXPECT_EQ(0xFFFFFFFFu, video.stParams.uiComponentSwitch);
    CStartVideoPreview preview;
    EXPECT_EQ(0, preview.iCaptureIndex);
    CGetVideoCaps get;
    EXPECT_EQ(0u, get.stDevices.uiCount);
    EXPECT_EQ(0u, get.auiWords[1]);
    CGetDataCaps data;
    EXPECT_EQ(0u, data.stCodecs.usCount);
    EXPECT_EQ(2u, CVideoSnap().stParams.uiSnapParam);
    EXPECT_EQ(2u, CVideoStartRecord().stParams.uiRecordParam1);
    EXPECT_EQ(640u, CGrabScreen().stRect.uiWidth);
    EXPECT_EQ(0u, CSynthesizeCamera().auiTail[1]);
    CSessVideoStatistic statistic;
    EXPECT_EQ(0u, statistic.ullValue);
    EXPECT_EQ(0, CVideoSnap().Parse(nullptr));
}

TEST_F(MediaRequestRecordVideo, NullTargetsLeftAlone) {
    CMediaVideoParams* none = nullptr;
    CSetVideoCaps().SetParams(nullptr, 0);
    CSetVideoCaps().SetParams(&none, 1);
    CSetDataCaps().SetParams(&none);
    CStartVideoPreview().SetParams(&none);
    EXPECT_TRUE(HostLog::Get().Has("video param is null"));
}

// The device part of CSetVideoCaps, with and without bConfigDeviceOnly.
TEST_F(MediaRequestRecordVideo, VideoCapsDevice) {
    struct Case {
        const char* name;
        uint32_t onlyDevice;
        uint32_t type;
        int32_t capture;
        const char* file;
        uint32_t flags;
        uint32_t wantType;
        uint32_t wantCapture;
        uint32_t wantRotation;
        const char* wantFile;
        uint32_t wantUni;
        uint32_t wantDisplay;
    };
    const Case cases[] = {
        {"camera", 0, 0, 2, "", 0, 0x80 | 1, 2, 90, "", 77, 1},
        {"camera with rotation", 0, 0, 2, "", 0x20, 0x80 | 1, 2, 270, "", 77, 1},
        {"input file", 0, 0, -1, "new.yuv", 0, 0x80 | 4, 9, 90, "new.yuv", 0, 1},
        {"input file without name", 0, 0, -1, "", 0, 0x80 | 4, 9, 90, "old.yuv", 0, 1},
        {"screen", 0, 16, -1, "x", 0, 16, 5, 90, "old.yuv", 0, 1},
        {"device only camera", 1, 0, 3, "", 0x20, 0x80 | 1, 3, 270, "", 77, 3},
        {"device only input file", 1, 0, -1, "new.yuv", 0x20, 0x80 | 4, 9, 90, "old.yuv", 0, 3},
        {"device only screen", 1, 16, 3, "", 0x20, 0x80 | 4, 9, 90, "old.yuv", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        CSetVideoCaps caps;
        caps.iCaptureIndex = c.capture;
        caps.iCaptureRotation = 270;
        caps.m_uiUniDeviceID = 77;
        caps.strInfileName = c.file;
        caps.stParams.stDevice.uiFlag = c.type;
        caps.stParams.stDevice.uiCaptureId = 5;
        caps.stParams.stDevice.uiDeviceFlags = c.flags;
        caps.stParams.stLocalRender.uiFlag = 0x2;
        caps.stParams.stLocalRender.uiDisplayType = 1;
        CMediaVideoParams* p = Target();
        caps.SetParams(&p, c.onlyDevice);
        EXPECT_EQ(c.wantType, target.stDevice.uiFlag);
        EXPECT_EQ(c.wantCapture, target.stDevice.uiCaptureId);
        EXPECT_EQ(c.wantRotation, target.stDevice.uiRotation);
        EXPECT_EQ(c.wantFile, target.stDevice.strFileInName);
        EXPECT_EQ(c.wantUni, target.stDevice.m_uiUniDeviceID);
        EXPECT_EQ(c.wantDisplay, target.stLocalRender.uiDisplayType);
    }
    EXPECT_TRUE(HostLog::Get().Has(
        "bConfigDeviceOnly Set Use DeviceID: 3, m_uiUniDeviceID:77, Set LargeView Capture Rotation,new:270, old:90"));
}

// Each change-mask bit copies its part of a render; the mask itself always replaces the target's.
TEST_F(MediaRequestRecordVideo, RenderMaskBits) {
    struct Case {
        uint32_t mask;
        bool window;
        uint32_t display, mirror, rotate;
        const char* image;
    };
    const Case cases[] = {
        {0x0, false, 3, 0, 0, "old.bmp"},   {0x1, true, 3, 0, 0, "old.bmp"}, {0x2, false, 1, 0, 0, "old.bmp"},
        {0x4, false, 3, 2, 0, "old.bmp"},   {0x8, false, 3, 0, 4, "old.bmp"}, {0x10, false, 3, 0, 0, "new.bmp"},
        {0x1F, true, 1, 2, 4, "new.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        for (int side = 0; side < 3; ++side) {
            Reset();
            CMediaVideoParams given;
            for (CMediaVideoRender* r : {&given.stLocalRender, &given.stRemoteRender}) {
                r->uiFlag = c.mask;
                r->hRender = &marker;
                r->uiDisplayType = 1;
                r->uiMirror = 2;
                r->uiRotate = 4;
                r->acName = "new.bmp";
            }
            target.stRemoteRender = target.stLocalRender;
            CMediaVideoParams* p = Target();
            if (side == 2) {
                CSetDataCaps caps;
                caps.stParams = given;
                caps.SetParams(&p);
            } else {
                CSetVideoCaps caps;
                caps.stParams = given;
                caps.SetParams(&p, 0);
            }
            for (const CMediaVideoRender* r : {&target.stLocalRender, &target.stRemoteRender}) {
                EXPECT_EQ(c.mask, r->uiFlag);
                EXPECT_EQ(c.window ? &marker : nullptr, r->hRender);
                EXPECT_EQ(c.display, r->uiDisplayType);
                EXPECT_EQ(c.mirror, r->uiMirror);
                EXPECT_EQ(c.rotate, r->uiRotate);
                EXPECT_EQ(c.image, r->acName);
            }
        }
    }
}

TEST_F(MediaRequestRecordVideo, RenderLogs) {
    CMediaVideoParams* p = Target();
    CSetVideoCaps video;
    video.stParams.stLocalRender.uiFlag = 0xE;
    video.stParams.stLocalRender.uiRotate = 180;
    video.stParams.stRemoteRender.uiFlag = 0x2;
    video.stParams.stRemoteRender.uiDisplayType = 2;
    video.SetParams(&p, 0);
    EXPECT_TRUE(HostLog::Get().Has("local rotate:180"));
    EXPECT_TRUE(HostLog::Get().Has("remote display:2"));
    HostLog::Get().Clear();
    CSetDataCaps data;
    data.stParams.stLocalRender = video.stParams.stLocalRender;
    data.stParams.stRemoteRender.uiFlag = 0xE;
    data.SetParams(&p);
    EXPECT_TRUE(HostLog::Get().Has("local mirror:0"));
    EXPECT_FALSE(HostLog::Get().Has("local rotate"));
    EXPECT_FALSE(HostLog::Get().Has("local display"));
    EXPECT_TRUE(HostLog::Get().Has("remote display:0"));
    EXPECT_TRUE(HostLog::Get().Has("remote mirror:0"));
    EXPECT_FALSE(HostLog::Get().Has("remote rotate"));
}

TEST_F(MediaRequestRecordVideo, VideoCapsPairsAndOsd) {
    CSetVideoCaps caps;
    caps.stParams.astSvcRender[1] = {11, 1001};
    caps.stParams.astSvcRender[6] = {16, 1006};
    caps.stParams.astSvcRender[3] = {0, 1003}; // no render: left
    target.astSvcRender[3] = {5, 5};
    strcpy(caps.stParams.stOsd.acOsdString, "room 4");
    caps.stParams.stOsd.bEnable = 1;
    CMediaVideoParams* p = Target();
    caps.SetParams(&p, 0);
    EXPECT_EQ(11u, target.astSvcRender[1].uiRender);
    EXPECT_EQ(1006u, target.astSvcRender[6].uiSsrc);
    EXPECT_EQ(5u, target.astSvcRender[3].uiSsrc);
    EXPECT_TRUE(HostLog::Get().Has("(ssrc:1001, render:11,index:1)"));
    EXPECT_EQ(0u, target.stOsd.bEnable) << "no OSD switch: block left";

    caps.stParams.uiOsdSwitch = 1;
    caps.SetParams(&p, 0);
    EXPECT_STREQ("room 4", target.stOsd.acOsdString);
    EXPECT_EQ(1u, target.stOsd.bEnable);
    EXPECT_TRUE(HostLog::Get().Has("set OSD param, acOsdString:room 4, bEnable:1"));
}

TEST_F(MediaRequestRecordVideo, DataCapsFunctions) {
    int resolution = 0;
    auto send = [](const uint8_t*, uint32_t, tagSarvoCM_S_ENC_HOOK_PARAM*, void*) -> int32_t { return 0; };
    target.stDevice.pResolutionFunc = &marker;
    CSetDataCaps caps;
    caps.stParams.stDevice.uiFlag = 16;
    caps.stParams.stDevice.uiCaptureId = 42;
    caps.stParams.stDevice.SarvoAuxSendFunc = send;
    CMediaVideoParams* p = Target();
    caps.SetParams(&p);
    EXPECT_EQ(16u, target.stDevice.uiFlag);
    EXPECT_EQ(42u, target.stDevice.uiCaptureId);
    EXPECT_EQ(&marker, target.stDevice.pResolutionFunc) << "a null function keeps the target's";
    EXPECT_EQ(+send, target.stDevice.SarvoAuxSendFunc);
    EXPECT_TRUE(HostLog::Get().Has("device flag:10, device id:42"));

    caps.stParams.stDevice.uiFlag = 0;
    caps.stParams.stDevice.pResolutionFunc = &resolution;
    caps.strInfileName = "share.yuv";
    caps.SetParams(&p);
    EXPECT_EQ(16u | 4u, target.stDevice.uiFlag);
    EXPECT_EQ("share.yuv", target.stDevice.strFileInName);
    EXPECT_EQ(&resolution, target.stDevice.pResolutionFunc);
}

TEST_F(MediaRequestRecordVideo, PreviewDeviceAndLoopback) {
    target.stTrans.stLocal.strAddr = "10.1.2.3";
    target.stTrans.stLocal.usRtpPort = 5004;
    target.stTrans.stRemote.strAddr = "10.9.9.9";
    target.stTrans.stRemote.usRtpPort = 7000;
    CStartVideoPreview preview;
    preview.iCaptureIndex = 1;
    preview.stParams.stDevice.uiVideoOrient = 2;
    preview.stParams.stLocalRender.acName = "start.bmp";
    preview.stParams.stLocalRender.uiMirror = 1;
    CMediaVideoParams* p = Target();
    preview.SetParams(&p);
    EXPECT_EQ(0x80u | 1u, target.stDevice.uiFlag);
    EXPECT_EQ(1u, target.stDevice.uiCaptureId);
    EXPECT_EQ(2u, target.stDevice.uiVideoOrient);
    EXPECT_EQ("", target.stDevice.strFileInName);
    EXPECT_TRUE(HostLog::Get().Has("Set Use DeviceID: 1, Orient:2"));
    EXPECT_EQ("start.bmp", target.stLocalRender.acName) << "no window: the start image only";
    EXPECT_EQ(0u, target.stLocalRender.uiMirror);
    EXPECT_EQ(3u, target.stLocalRender.uiDisplayType);
    EXPECT_EQ("10.1.2.3", target.stTrans.stRemote.strAddr);
    EXPECT_EQ(5004, target.stTrans.stRemote.usRtpPort);

    preview.stParams.stLocalRender.hRender = &marker;
    preview.stParams.stLocalRender.stRect.uiWidth = 1280;
    preview.iCaptureIndex = -1;
    preview.strInfileName = "clip.yuv";
    preview.SetParams(&p);
    EXPECT_EQ(&marker, target.stLocalRender.hRender);
    EXPECT_EQ(1280u, target.stLocalRender.stRect.uiWidth);
    EXPECT_EQ(1u, target.stLocalRender.uiMirror);
    EXPECT_EQ(0u, target.stLocalRender.uiDisplayType);
    EXPECT_EQ(0x80u | 4u, target.stDevice.uiFlag);
    EXPECT_EQ("clip.yuv", target.stDevice.strFileInName);
}

} // namespace
