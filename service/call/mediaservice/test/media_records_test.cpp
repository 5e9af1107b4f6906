// The small media records and the request records' defaults.
#include <gtest/gtest.h>

#include "MediaRecords.h"
#include "ParserImpl.h"

namespace {

TEST(MediaRequestRecord, PlayFileConversionOfDefaults) {
    CMediaPlayFileParams params;
    tagMMAPLAYFILE record{};
    memset(&record, 0xEE, sizeof(record));
    params.Convert(&record);
    EXPECT_EQ(0u, record.uiFileValue);
    EXPECT_EQ(0u, record.uiForceLocalPlay);
    EXPECT_EQ(0u, record.uiLoops);
    EXPECT_EQ(1u, record.uiFileFormat);
    EXPECT_EQ(0u, record.uiClockRate);
    EXPECT_EQ(1.0f, record.fVolumeScale);
    EXPECT_EQ(0u, record.uiMediaType);
    EXPECT_EQ(static_cast<char>(0xEE), record.acFileName[0]) << "the texts are the adapter's to copy";
    params.Convert(nullptr);
}

TEST(MediaRequestRecord, PlayFileConversionOrder) {
    CMediaPlayFileParams params;
    params.tcFileValue = 1;
    params.iForceLocalPlay = 2;
    params.loops = 3;
    params.iFileFormat = 4;
    params.clockRate = 5;
    params.fVolumeScale = 0.5f;
    params.iMediaType = 7;
    uint32_t words[79] = {};
    params.Convert(reinterpret_cast<tagMMAPLAYFILE*>(words));
    EXPECT_EQ(1u, words[0]);
    EXPECT_EQ(2u, words[1]);
    EXPECT_EQ(3u, words[2]);
    EXPECT_EQ(4u, words[3]);
    EXPECT_EQ(5u, words[4]);
    float scale;
    memcpy(&scale, &words[5], sizeof(scale));
    EXPECT_EQ(0.5f, scale);
    EXPECT_EQ(7u, words[6]);
    EXPECT_EQ(0u, words[7]);
}

TEST(MediaRequestRecord, DirectionAndRecordMasks) {
    CMediaTransOption t;
    EXPECT_EQ(0u, t.Inactive());
    EXPECT_EQ(0x30000u, t.SendOnly());
    EXPECT_EQ(0x3u, t.RecvOnly());
    EXPECT_EQ(0x30003u, t.SendRecv());
    CMediaRecordOption r;
    const uint32_t want[] = {0, 0x40000, 0x80000, 0xC0000, 0, 0};
    for (uint32_t type = 0; type < 6; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(want[type], r.GetOption(type));
    }
    CMediaTransAddr addr;
    EXPECT_EQ(MEDIA_ADDR_IPV4, addr.uiAddrType);
    CIpAddr ip;
    EXPECT_EQ(MEDIA_ADDR_IPV4, ip.uiAddrType);
    EXPECT_TRUE(ip.strAddr.empty());
}

TEST(MediaRequestRecord, LogSwitchDefaults) {
    CMediaLogSwitch s;
    EXPECT_EQ("/log/kelto_call_mediaservice.log", s.strLogFile);
    EXPECT_EQ(5120u, s.uiMaxSizeKB);
    EXPECT_EQ(2u, s.uiFileCount);
    EXPECT_EQ(-1, s.iPause);
    EXPECT_EQ(-1, s.iLevel);
    EXPECT_EQ(0u, s.uiSwitch);
    EXPECT_EQ(-1, s.iAudioLogLevel);
    EXPECT_EQ(5, s.iAudioMaxSize);
    EXPECT_EQ(0, s.iAudioTrace);
    EXPECT_EQ(-1, s.iVideoLogLevel);
    EXPECT_EQ(5, s.iVideoMaxSize);
    EXPECT_EQ(nullptr, s.pfnLog);
    EXPECT_EQ(0, s.iLogMode);
    EXPECT_TRUE(s.strLogFolder.empty());
    EXPECT_EQ(0, s.Parse(nullptr));
}

TEST(MediaRequestRecord, RequestDefaults) {
    CStartRecord start;
    EXPECT_EQ(100u, start.usFileSize);
    EXPECT_TRUE(start.strFileName.empty());
    CGetDeviceStatus status;
    EXPECT_EQ(0xFFFFFFFFu, status.uiWord);
    CVideoControl control;
    EXPECT_EQ(0xFFFFFFFFu, control.uiWord);
    CGetAudioRoute route;
    EXPECT_EQ(0xFFFFFFFFu, route.uiRoute);
    CVoiceMsgOperation voice;
    EXPECT_EQ(0xFFFFFFFFu, voice.auiWords[1]);
    CStartPlayFile play;
    EXPECT_EQ(1u, play.params.iFileFormat);
    EXPECT_EQ(1.0f, play.params.fVolumeScale);
    CMediaParserVolume volume;
    EXPECT_EQ(0, volume.Parse(nullptr));
    CMediaServiceConfig config;
    EXPECT_EQ(1u, config.uiWord2) << "the common base's third word";
}

} // namespace
