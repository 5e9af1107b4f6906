// The audio request records: defaults and what CSetAudioCaps::SetParams changes.
#include <gtest/gtest.h>

#include "ParserImpl.h"
#include "media_test_support.h"

namespace {

class MediaRequestRecordAudio : public ::testing::Test {
protected:
    void SetUp() override { mediatest::RouteLogToHost(); }
    void TearDown() override { mediatest::StopLog(); }
    void Apply(const CSetAudioCaps& caps) {
        CMediaAudioParams* target = &params;
        caps.SetParams(&target);
    }
    CMediaAudioParams params;
};

TEST_F(MediaRequestRecordAudio, Defaults) {
    CSetAudioCaps caps;
    EXPECT_EQ(-1, caps.iCapturerIndex);
    EXPECT_EQ(-1, caps.iOptionAlt);
    EXPECT_EQ(1u, caps.m_bVadFlag);
    EXPECT_EQ(0u, caps.uiVadGiven);
    CGetAudioCaps get;
    EXPECT_EQ(10u, get.uiInGain);
    EXPECT_EQ(10u, get.uiOutGain);
    CStartAudioPreview preview;
    EXPECT_EQ(-1, preview.sCaptureIndex);
    EXPECT_EQ(20u, preview.stCodec.ulPacketTime);
    CSessStatistic statistic;
    EXPECT_EQ(0u, statistic.auiFigures[14]);
}

TEST_F(MediaRequestRecordAudio, OnlyThePlaybackIndex) {
    CSetAudioCaps caps;
    caps.iPlaybackIndex = 2;
    params.stDevice.ulCaptureIndex = 7;
    Apply(caps);
    EXPECT_EQ(0x1000u, params.stDevice.ulChangeMask);
    EXPECT_EQ(2u, params.stDevice.ulPlaybackIndex);
    EXPECT_EQ(7u, params.stDevice.ulCaptureIndex);
    EXPECT_EQ(0x10001u, params.stDevice.ulOptionWord);
    EXPECT_EQ(0u, params.stVolume.ulChangeMask);
}

TEST_F(MediaRequestRecordAudio, DeviceKinds) {
    struct Case {
        const char* name;
        int32_t capture;
        const char* file;
        int32_t playback;
        uint32_t mask;
        uint32_t kind;
    };
    const Case cases[] = {
        {"capture", 3, "", -1, 0x1, 1},
        {"capture and playback", 0x10003, "", 4, 0x1001, 1},
        {"file", -1, "in.wav", -1, 0x2, 2},
        {"file and playback", -1, "in.wav", 1, 0x1002, 2},
        {"nothing", -1, "", -1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params = CMediaAudioParams();
        CSetAudioCaps caps;
        caps.iCapturerIndex = c.capture;
        caps.strInfileName = c.file;
        caps.iPlaybackIndex = c.playback;
        Apply(caps);
        EXPECT_EQ(c.mask, params.stDevice.ulChangeMask);
        EXPECT_EQ(c.kind, params.stDevice.ulOptionWord & 0x3);
        if (c.capture >= 0) {
            EXPECT_EQ(static_cast<uint32_t>(c.capture) & 0xFFFF, params.stDevice.ulCaptureIndex);
        }
        EXPECT_EQ(c.capture < 0 ? std::string(c.file) : "", params.stDevice.strInFileName);
    }
}

TEST_F(MediaRequestRecordAudio, OptionsVolumesAndCodecOptions) {
    CSetAudioCaps caps;
    caps.iOptionAec = 0;
    params.stDevice.stOptions.iOptionAnc = 5;
    Apply(caps);
    EXPECT_EQ(0, params.stDevice.stOptions.iOptionAec);
    EXPECT_EQ(5, params.stDevice.stOptions.iOptionAnc) << "options not given stay";
    EXPECT_EQ(params.stDevice.stOptions.GetOption(), params.stDevice.ulOptionWord);
    EXPECT_EQ(0x80000000u, params.stDevice.ulChangeMask);

    CSetAudioCaps volume;
    volume.iInGain = 4;
    volume.iOutGain = 6;
    volume.uiVadGiven = 1;
    volume.m_bVadFlag = 0;
    volume.iDvo = 3;
    volume.uiCodecOptionMask = 4;
    Apply(volume);
    EXPECT_EQ(4, params.stVolume.usInGain);
    EXPECT_EQ(6, params.stVolume.usOutGain);
    EXPECT_EQ(0u, params.stEncoder.ulVad);
    EXPECT_EQ(0u, params.stDecoder.ulVad);
    EXPECT_EQ(1u, params.stVolume.stCodecOptions.ulDvo);
    EXPECT_EQ(0x10000u, params.stVolume.ulCodecOption);
    EXPECT_EQ(2u | 0x2000u | 0x4000000u | 0x80000000u, params.stVolume.ulChangeMask);
    volume.SetParams(nullptr);
}

} // namespace
