// The session's codec change decisions: the data-rate clamp, the caller's change-codec function, and a requested
// encoder change merged into a modification record.
#include <gtest/gtest.h>

#include <string>

#include "MediaSessionImpl.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

class MediaCodecDecisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::EnsureSystem();
        mediatest::RouteLogToHost();
    }
    void TearDown() override { mediatest::StopLog(); }
    CMediaSession session;
};
using MediaCodecDecision = MediaCodecDecisionTest;

TEST_F(MediaCodecDecision, BitRateClamp) {
    struct Row {
        int32_t kind;
        uint32_t min, max, wantMin, wantMax;
    } rows[] = {
        {1, 5, 2500, 12, 2000},    {0, 3000, 2000, 12, 2000}, {0, 0, 0, 12, 30000},  {-1, 100, 40000, 100, 30000},
        {1, 100, 1500, 100, 1500}, {0, 12, 12, 12, 12},       {1, 2000, 11, 12, 2000}, {0, 500, 30000, 500, 30000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.kind) + ":" + std::to_string(row.min) + "-" + std::to_string(row.max));
        uint32_t min = row.min, max = row.max;
        session.CheckEncoderBitrate(row.kind, &min, &max);
        EXPECT_EQ(row.wantMin, min);
        EXPECT_EQ(row.wantMax, max);
    }
    uint32_t max = 1;
    session.CheckEncoderBitrate(0, nullptr, &max);
    EXPECT_TRUE(HostLog::Get().Has("CheckEncoderBitrate input is null"));
}

TEST_F(MediaCodecDecision, ChangeCodecFunctionByCaptureKind) {
    uint32_t w = 640, h = 360, fr = 15, br = 512;
    EXPECT_EQ(0, session.GetChangeCodecParam(0, 1000, 9, &w, &h, &fr, &br));
    EXPECT_EQ(640u, w) << "no function: the values stay";
    EXPECT_EQ(-1, session.GetChangeCodecParam(0, 1000, 9, nullptr, &h, &fr, &br));
    EXPECT_TRUE(HostLog::Get().Has("input error"));
    session.GetDataParamsPtr()->m_uiChangeCodecFun = [](uint32_t target, uint32_t, uint32_t* width, uint32_t* height,
                                                       uint32_t*, uint32_t* bitRate) -> int32_t {
        *width = 1280;
        *height = 720;
        *bitRate = target;
        return 0;
    };
    session.GetVideoParamsPtr()->m_uiChangeCodecFun = [](uint32_t, uint32_t, uint32_t*, uint32_t*, uint32_t*,
                                                        uint32_t*) -> int32_t { return -3; };
    EXPECT_EQ(0, session.GetChangeCodecParam(5, 1000, 9, &w, &h, &fr, &br));
    EXPECT_EQ(1280u, w);
    EXPECT_EQ(1000u, br);
    EXPECT_TRUE(HostLog::Get().Has("GET_CHANGE_CODEC_CALLBACK : from (640x360@15fps@512bps) to (1280x720@15fps@1000bps)"));
    EXPECT_EQ(-1, session.GetChangeCodecParam(1, 1000, 9, &w, &h, &fr, &br));
    EXPECT_TRUE(HostLog::Get().Has("GET_CHANGE_CODEC_CALLBACK failed"));
}

TEST_F(MediaCodecDecision, ModificationRecordByPayloadType) {
    CMediaVideoCodec& e = session.GetVideoParamsPtr()->stEncoder;
    e.strCodecName = "H264";
    e.uiBitRate = 1000;
    e.uiEncMinBitrate = 100;
    e.uiEncMaxBitrate = 1500;
    e.uiMinWidth = 160;
    session.GetVideoParamsPtr()->stDecoder.uiBitRate = 5000;
    CMediaVideoCodec second;
    struct Row {
        uint32_t pt;
        int32_t result;
        uint32_t wantMax;
    } rows[] = {{96, 0, 30000}, {34, 0, 2000}, {0, -1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pt);
        CMediaVideoCodec m;
        m.uiFlag = 0x01 | 0x10;
        m.uiPayloadType = row.pt;
        m.uiBitRate = 800;
        m.uiEncMinBitrate = 0;
        m.uiEncMaxBitrate = 40000;
        EXPECT_EQ(row.result, session.GetModifyApplyFmtParam(&m, &second));
        if (row.result == 0) {
            EXPECT_EQ(row.wantMax, m.uiEncMaxBitrate);
            EXPECT_EQ(100u, m.uiEncMinBitrate);
            EXPECT_EQ(160u, m.uiMinWidth);
            EXPECT_EQ(800u, m.uiBitRate) << "the data rate is only reported";
        } else {
            EXPECT_TRUE(HostLog::Get().Has("can not find the codec!"));
        }
    }
    CMediaVideoCodec unchanged;
    unchanged.uiFlag = 0;
    unchanged.uiEncMaxBitrate = 7;
    EXPECT_EQ(0, session.GetModifyApplyFmtParam(&unchanged, &second));
    EXPECT_EQ(7u, unchanged.uiEncMaxBitrate) << "no change: the record is left as it was";
    EXPECT_EQ(-1, session.GetModifyApplyFmtParam(&unchanged, nullptr));
}

} // namespace
