// The video format and level tables: this system's own values, checked row by row.
#include <gtest/gtest.h>

#include "MediaCapCmp.h"
#include "kelto_call_mediaservice.h"
#include "media_caps_test_support.h"
#include "media_test_support.h"

using mediacaps::H264;
using mediacaps::Picture;
using mediatest::HostLog;

namespace {

class MediaLevelTables : public ::testing::Test {
protected:
    void SetUp() override { mediatest::RouteLogToHost(); }
    void TearDown() override { mediatest::StopLog(); }
};

TEST_F(MediaLevelTables, DividerRoundsHalvesUp) {
    struct Case {
        uint32_t a, b, q;
    };
    const Case cases[] = {{7, 2, 4}, {5, 2, 3}, {4, 3, 1}, {5, 3, 2}, {9, 0, 0}, {0, 5, 0}, {0xFFFFFFFF, 2, 0x80000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "/" << c.b);
        EXPECT_EQ(c.q, MEDIA_Divider(c.a, c.b));
    }
    EXPECT_EQ(244, MEDIA_CalcH264FrameRate(1000, 2));
    EXPECT_EQ(0, MEDIA_CalcH264FrameRate(1000, 0));
}

TEST_F(MediaLevelTables, H264FormatByLevel) {
    struct Case {
        uint16_t level;
        uint32_t id;
        bool warns;
    };
    const Case cases[] = {{9, 1, false},   {10, 1, false},  {11, 4, false},  {20, 4, false},  {21, 8, false},
                          {22, 20, false}, {30, 20, false}, {31, 31, false}, {32, 44, false}, {33, 57, false},
                          {41, 57, false}, {42, 57, false}, {211, 9, false}, {212, 14, false}, {301, 26, false},
                          {50, 4, true},   {43, 4, true},   {300, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        HostLog::Get().Clear();
        EXPECT_EQ(c.id, MEDIAGetH264FmtByLevel(c.level));
        EXPECT_EQ(c.warns, HostLog::Get().Has("Invalid input param (Level=" + std::to_string(c.level) + ")."));
    }
}

TEST_F(MediaLevelTables, H264MaxPixel) {
    struct Case {
        uint16_t level;
        uint32_t w, h;
    };
    const Case cases[] = {{31, 1280, 720}, {9, 176, 144}, {21, 352, 576}, {212, 640, 480}, {301, 1024, 576},
                          {41, 1920, 1080}, {32, 1280, 1024}, {22, 704, 576}, {11, 352, 288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        uint32_t w = 0, h = 0;
        EXPECT_EQ(0u, MEDIAGetH264MaxPixel(c.level, &w, &h));
        EXPECT_EQ(c.w, w);
        EXPECT_EQ(c.h, h);
    }
    uint32_t w = 7;
    EXPECT_EQ(1u, MEDIAGetH264MaxPixel(31, &w, nullptr));
    EXPECT_EQ(7u, w);
    EXPECT_TRUE(HostLog::Get().Has("pstPixel param is null!!"));
    uint32_t h = 0;
    EXPECT_EQ(0u, MEDIA_GetH264PixByLevel(212, &w, &h));
    EXPECT_EQ(640u, w);
}

TEST_F(MediaLevelTables, H264LimitsAreThisSystemsOwn) {
    struct Case {
        int16_t level;
        uint32_t mbps, fs;
    };
    const Case cases[] = {{10, 1485, 99},     {11, 3000, 396},     {12, 6000, 396},     {13, 11880, 396},
                          {20, 11880, 396},   {21, 19800, 792},    {211, 31000, 920},   {212, 38500, 1200},
                          {22, 54000, 1792},  {30, 54000, 1792},   {301, 69000, 2304},  {31, 115000, 3840},
                          {32, 153500, 5120}, {40, 246000, 8192},  {41, 0, 0},          {51, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        uint32_t mbps = 9, fs = 9, fps = 9;
        MediaGetH264ParamByLevel(c.level, &mbps, &fs);
        EXPECT_EQ(c.mbps, mbps);
        EXPECT_EQ(c.fs, fs);
        MediaGetH264FpsByLevel(c.level, &fps);
        EXPECT_EQ(c.fs, fps);
        mbps = fs = 9;
        MEDIA_GetH264ParamByLevel(c.level, &mbps, &fs);
        EXPECT_EQ(c.mbps, mbps);
    }
    uint32_t mbps = 5;
    MediaGetH264ParamByLevel(31, &mbps, nullptr);
    EXPECT_EQ(5u, mbps);
    EXPECT_TRUE(HostLog::Get().Has("pnCustomMaxFS or pnCustomMaxMBPS is null!"));
}

TEST_F(MediaLevelTables, LevelByParamComparesNumerically) {
    struct Case {
        uint16_t level;
        uint32_t custom, maxFS;
        uint16_t want;
    };
    const Case cases[] = {{31, 1, 2400, 301}, {31, 1, 3600, 31},  {40, 1, 8192, 40},  {40, 1, 9000, 42},
                          {40, 0, 36864, 40}, {10, 1, 920, 211},  {10, 1, 919, 10},   {10, 1, 1200, 212},
                          {10, 1, 1536, 22},  {10, 1, 36864, 51}, {10, 1, 21760, 50}, {10, 1, 7936, 40},
                          {10, 1, 5120, 32},  {10, 1, 3584, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << "," << c.custom << "," << c.maxFS);
        EXPECT_EQ(c.want, MEDIADoGetH264LevelByParam(c.level, c.custom, c.maxFS));
        EXPECT_EQ(c.want, MEDIA_GetH264LevelByParam(c.level, c.custom, c.maxFS));
    }
}

TEST_F(MediaLevelTables, LevelRanking) {
    // 21 < 211 < 212 < 22 < 30 < 301 < 31
    const uint16_t order[] = {10, 21, 211, 212, 22, 30, 301, 31, 32, 40};
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i) {
        for (size_t j = 0; j < sizeof(order) / sizeof(order[0]); ++j) {
            SCOPED_TRACE(testing::Message() << order[i] << " vs " << order[j]);
            EXPECT_EQ(i < j ? 1u : 0u, MEDIADoCompH264Level(order[i], order[j]));
        }
    }
}

TEST_F(MediaLevelTables, FrameRateHelpers) {
    uint32_t mbps = 0;
    MediaGetH264ParamByFrameRate(30, 3600, &mbps);
    EXPECT_EQ(108000u, mbps);
    mbps = 7;
    MediaGetH264ParamByFrameRate(71, 3600, &mbps);
    EXPECT_EQ(7u, mbps) << "above 70 does nothing";
    MEDIA_GetH264ParamByFrameRate(0, 3600, &mbps);
    EXPECT_EQ(7u, mbps);
    EXPECT_TRUE(HostLog::Get().Has("usH264CustomMaxFS or ucH264FrameRate is invalid!"));
    // Level 31 at 30 fps against level 22 at 25 fps: the smaller pixel rate over the smaller picture.
    EXPECT_EQ(MEDIA_CalcH264FrameRate(25u * 704 * 576, 704u * 576), MediaCmpH264FrameRate(31, 30, 22, 25));
    EXPECT_EQ(0, MediaCmpH264FrameRate(31, 0, 31, 30));
}

TEST_F(MediaLevelTables, H265Tables) {
    struct Case {
        int16_t level;
        uint32_t lumaPs;
    };
    const Case cases[] = {{30, 16384},    {33, 36864},    {36, 81920},    {39, 98304},    {60, 122880},
                          {63, 245760},   {66, 405504},   {90, 552960},   {93, 983040},   {96, 2088960},
                          {120, 2228224}, {123, 2228224}, {126, 8355840}, {129, 8388608}, {150, 8912896},
                          {153, 8912896}, {156, 8912896}, {7, 983040}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        uint32_t ps = 0, sr = 0, fps = 25;
        MediaGetH265ParamByLevel(c.level, &ps, &sr, &fps);
        EXPECT_EQ(c.lumaPs, ps);
        EXPECT_EQ(25 * c.lumaPs, sr);
    }
    uint32_t ps = 1;
    MEDIA_GetH265ParamByLevel(93, &ps, nullptr, nullptr);
    EXPECT_EQ(1u, ps);
    EXPECT_TRUE(HostLog::Get().Has("pnLumaLps or pnLumaSr or pnLumaFps is null!"));

    struct Ladder {
        uint32_t lumaPs;
        uint8_t level;
    };
    const Ladder ladder[] = {{0, 30},        {36863, 30},    {36864, 33},    {245759, 60},   {245760, 63},
                             {983039, 90},   {983040, 93},   {2088959, 93},  {2088960, 96},  {8355839, 120},
                             {8388607, 126}, {8912895, 129}, {8912896, 93}, {9000000, 93}};
    for (const Ladder& l : ladder) {
        SCOPED_TRACE(l.lumaPs);
        uint8_t level = 0;
        EXPECT_EQ(0u, MEDIA_DoGetHevcLevelValueByMaxLumaPs(l.lumaPs, &level));
        EXPECT_EQ(l.level, level);
    }
    EXPECT_TRUE(HostLog::Get().Has("GetLevelValueByMaxLumaPs:Luma too large![9000000l]"));

    uint32_t w = 0, h = 0;
    EXPECT_EQ(0u, MEDIA_GetH265PixByLevel(63, &w, &h));
    EXPECT_EQ(360u, w);
    EXPECT_EQ(640u, h);
    EXPECT_EQ(0u, MediaGetH265Pixel(156, &w, &h));
    EXPECT_EQ(4096u, w);
    EXPECT_EQ(1u, MediaGetH265Pixel(94, &w, &h));

    uint32_t lps = 100, lsr = 0, fps = 30;
    EXPECT_EQ(100u, MEDIADoResetGetHevcParam(&lps, &lsr, &fps));
    EXPECT_EQ(3000u, lsr);
    lps = 0;
    lsr = 3001;
    EXPECT_EQ(100u, MEDIADoResetGetHevcParam(&lps, &lsr, &fps));
    fps = 0;
    lps = 0;
    EXPECT_EQ(0u, MEDIADoResetGetHevcParam(&lps, &lsr, &fps));
}

TEST_F(MediaLevelTables, H263PicturesAndCustomEntries) {
    struct Case {
        uint32_t id, w, h;
    };
    const Case cases[] = {{10, 1408, 1152}, {11, 704, 576}, {13, 352, 288}, {16, 176, 144}, {18, 128, 96},
                          {5, 352, 240},    {6, 704, 480},  {7, 640, 480},  {8, 800, 600},  {9, 1024, 768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        uint32_t w = 0, h = 0;
        MEDIA_GetH263Pixel(c.id, &w, &h);
        EXPECT_EQ(c.w, w);
        EXPECT_EQ(c.h, h);
    }
    uint32_t w = 3, h = 3;
    MediaGetH263Pixel(12, &w, &h);
    EXPECT_EQ(3u, w);

    mediacaps::Zeroed<_MediaVideoCapSet> setHolder;
    _MediaVideoCapSet& set = *setHolder;
    set.astCustom[0] = Picture(800, 600);
    set.astCustom[1] = Picture(352, 240, 1, 1);
    set.astCustom[3] = Picture(640, 480, 2, 2); // after an empty entry
    EXPECT_EQ(&set.astCustom[1], MEDIA_H263CustomDetailById(&set, 5));
    EXPECT_EQ(&set.astCustom[3], MediaH263CustomDetailById(&set, 7));
    EXPECT_EQ(nullptr, MediaH263CustomDetailById(&set, 13));
    EXPECT_EQ(nullptr, MediaH263CustomDetailById(&set, 4));
    EXPECT_EQ(1u, MEDIA_GetH263CustomID(352, 240, 1, 1, set.astCustom));
    EXPECT_EQ(8u, MEDIADoGetH263CustomID(640, 480, 2, 2, set.astCustom)) << "the scan stops at the empty entry";
    EXPECT_EQ(8u, MEDIADoGetH263CustomID(1, 1, 1, 1, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("params err.pOrg["));
    EXPECT_EQ(4, MEDIADoGetH263CustomNum(&set.astCustom[1], 3));
    _MediaCustomPictureCap min704 = Picture(100, 100, 704, 480);
    EXPECT_EQ(1, MEDIADoGetH263CustomNum(&min704, 0));
    EXPECT_EQ(3, MEDIADoGetH263CustomNum(&set.astCustom[0], 3));
}

TEST_F(MediaLevelTables, VideoDetailLookups) {
    mediacaps::Zeroed<_MediaVideoCapSet> setHolder;
    _MediaVideoCapSet& set = *setHolder;
    set.astH264[1] = H264(77, 31);
    set.astH264[2] = H264(66, 31);
    set.astH264[3] = H264(100, 31);
    set.astH264[3].ucPresent = 0;
    set.astH265[2].ucPresent = 1;
    set.astH265[2].ucProfile = 1;
    set.astH263[2].usBits = 1; // CIF
    set.astCustom[0] = Picture(352, 240);
    EXPECT_EQ(&set.astH264[2], MEDIA_GetVideoDetail(&set, 1));
    EXPECT_EQ(&set.astH264[1], MEDIA_GetVideoDetail(&set, 2));
    EXPECT_EQ(nullptr, MEDIA_GetVideoDetail(&set, 3)) << "an entry that is not present";
    EXPECT_EQ(&set.astCustom[0], MEDIA_GetVideoDetail(&set, 5));
    EXPECT_EQ(&set.astH263[2], MEDIA_GetVideoDetail(&set, 13));
    EXPECT_EQ(nullptr, MEDIA_GetVideoDetail(&set, 16)) << "QCIF not offered";
    EXPECT_EQ(nullptr, MEDIA_GetVideoDetail(&set, 21));
    set.stH264EC.ucPresent = 1;
    EXPECT_EQ(&set.stH264EC, MEDIA_GetVideoDetail(&set, 21));
    EXPECT_EQ(&set.astH265[2], MEDIA_GetVideoDetail(&set, 22));
    EXPECT_EQ(nullptr, MEDIA_GetVideoDetail(&set, 12));
    EXPECT_EQ(nullptr, MEDIA_GetVideoDetail(nullptr, 1));
    EXPECT_EQ(&set.astH264[2], MEDIA_GetH264DetailByProfile(&set, 66));
    EXPECT_EQ(&set.astH265[2], MediaGetH265DetailByProfile(&set, 1));
}

} // namespace
