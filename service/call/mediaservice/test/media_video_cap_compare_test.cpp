// Video capability comparison: H.261, H.263 with custom pictures, H.264, H.265, MPEG, MPEG-4, extended H.264 and
// the options.
#include <gtest/gtest.h>

#include "MediaCapCmp.h"
#include "media_caps_test_support.h"
#include "media_test_support.h"

using mediacaps::H264;
using mediacaps::H265;
using mediacaps::Picture;
using mediacaps::Zeroed;
using mediatest::HostLog;

namespace {

// Compares a local and a remote capability set and checks the common set that comes out. The
// fixture holds the three sets zeroed, so a test fills just the fields it needs, calls one compare
// function and reads the common set. The set comparisons take their arguments as common, remote,
// local, with a leading selector in some of them, while the H.265 helpers take local before
// remote. gtest builds a new fixture for each test, but inside one test the sets keep their
// contents from call to call, so later calls build on earlier ones.
class MediaVideoCapCompare : public ::testing::Test {
protected:
    // The log goes to the host before a test body runs, because several tests prove a path by
    // finding its message in HostLog.
    void SetUp() override { mediatest::RouteLogToHost(); }
    void TearDown() override { mediatest::StopLog(); }
    Zeroed<_MediaVideoCapSet> local, remote, common;
};

TEST_F(MediaVideoCapCompare, H261) {
    // Local 0x0F against remote 0x01 must give 0x07: bit 0 is shared, bits 1 and 2 come along from
    // the local side although the remote lacks them, and bit 3 is dropped.
    local->stH261.ucBits = 0x01 | 0x06 | 0x08;
    remote->stH261.ucBits = 0x01;
    // The two limits are settled in opposite directions: of 2 and 4 the larger interval wins, of
    // 384 and 768 the smaller rate wins.
    local->stH261.ucMpi1 = 2;
    remote->stH261.ucMpi1 = 4;
    local->stH261.ulRate1 = 384;
    remote->stH261.ulRate1 = 768;
    local->stH261.usEntryNumber1 = 11;
    remote->stH261.usEntryNumber1 = 22;
    // The mask is a plain intersection: 0x0F and 0x3C share 0x0C.
    local->stH261.ucMask = 0x0F;
    remote->stH261.ucMask = 0x3C;
    remote->stH261.usWord = 5;
    // Flag 1 is 3 on both sides yet arrives as 1, so the result is a yes or no and not the input
    // value. Flag 2 is set on one side and must stay 0.
    local->stH261.aucFlag[1] = remote->stH261.aucFlag[1] = 3;
    local->stH261.aucFlag[2] = 1;
    ASSERT_EQ(0u, MEDIADoCompH261CapSet(0, &*common, &*remote, &*local));
    const _MediaH261Cap& c = common->stH261;
    EXPECT_EQ(0x07, c.ucBits) << "bit 0 with the local options; bit 3 only local";
    EXPECT_EQ(4, c.ucMpi1);
    EXPECT_EQ(384u, c.ulRate1);
    EXPECT_EQ(22, c.usEntryNumber1);
    EXPECT_EQ(0x0C, c.ucMask);
    EXPECT_EQ(5, c.usWord);
    EXPECT_EQ(1, c.aucFlag[1]);
    EXPECT_EQ(0, c.aucFlag[2]);
    // The leading argument decides whose entry number is reported. With 1 it is the local 11; with
    // 0 above and 2 below it is the remote 22.
    ASSERT_EQ(0u, MEDIADoCompH261CapSet(1, &*common, &*remote, &*local));
    EXPECT_EQ(11, common->stH261.usEntryNumber1);
    ASSERT_EQ(0u, MEDIADoCompH261CapSet(2, &*common, &*remote, &*local));
    EXPECT_EQ(22, common->stH261.usEntryNumber1) << "only exactly 1 chooses local numbers";
}

TEST_F(MediaVideoCapCompare, H263Formats) {
    // Index 2 is offered by both sides and index 3 by the local side alone, so just index 2 may
    // appear in the common array. Of the intervals 1 and 3 the larger, 3, is kept.
    local->astH263[2].usBits = remote->astH263[2].usBits = 1;
    local->astH263[2].ucMpi = 1;
    remote->astH263[2].ucMpi = 3;
    // The extra words do not share one rule. Word 0 reaches the common set from the remote alone,
    // word 1 is set on both sides and ends as 5, and word 2, set by the remote alone, stays 0.
    local->astH263[2].ausWord[1] = 4;
    remote->astH263[2].ausWord[1] = 5;
    remote->astH263[2].ausWord[2] = 6;
    remote->astH263[2].ausWord[0] = 7;
    local->astH263[3].usBits = 1;
    ASSERT_EQ(0u, MEDIADoCompH263CapSet(0, common->astH263, remote->astH263, local->astH263));
    EXPECT_EQ(1, common->astH263[2].usBits);
    EXPECT_EQ(3, common->astH263[2].ucMpi);
    EXPECT_EQ(7, common->astH263[2].ausWord[0]);
    EXPECT_EQ(5, common->astH263[2].ausWord[1]);
    EXPECT_EQ(0, common->astH263[2].ausWord[2]) << "only when both give one";
    EXPECT_EQ(0, common->astH263[3].usBits);
}

TEST_F(MediaVideoCapCompare, CustomPicturesOrderAndDuplicates) {
    // Both sides offer the same two sizes in opposite order. The entry numbers show where a result
    // came from: 10 and 11 are local, 20 to 22 are remote.
    local->astCustom[0] = Picture(800, 600);
    local->astCustom[1] = Picture(640, 480);
    local->astCustom[0].usEntryNumber = 10;
    local->astCustom[1].usEntryNumber = 11;
    remote->astCustom[0] = Picture(640, 480);
    remote->astCustom[1] = Picture(800, 600);
    remote->astCustom[2] = Picture(640, 480); // duplicate
    remote->astCustom[0].usEntryNumber = 20;
    remote->astCustom[1].usEntryNumber = 21;
    remote->astCustom[2].usEntryNumber = 22;
    // With 1 the local list leads and the remote list is searched for each of its entries. 800x600
    // matches remote entry 1, then 640x480 matches remote entries 0 and 2, which gives 800, 640,
    // 640.
    ASSERT_EQ(0u, MEDIADoCompH263CustomPictureCapSet(1, common->astCustom, remote->astCustom, local->astCustom));
    EXPECT_EQ(800, common->astCustom[0].usMaxWidth);
    EXPECT_EQ(10, common->astCustom[0].usEntryNumber);
    EXPECT_EQ(640, common->astCustom[1].usMaxWidth);
    EXPECT_EQ(640, common->astCustom[2].usMaxWidth) << "a duplicate inner entry gives a second common entry";
    EXPECT_EQ(0, common->astCustom[3].usMaxWidth);

    // With 0 the remote list leads, so the same input comes out as 640, 800, 640 with the remote
    // numbers. A new zeroed set is used because the first result also has three entries, and
    // leftovers could pass for new ones.
    Zeroed<_MediaVideoCapSet> second;
    ASSERT_EQ(0u, MEDIADoCompH263CustomPictureCapSet(0, second->astCustom, remote->astCustom, local->astCustom));
    EXPECT_EQ(640, second->astCustom[0].usMaxWidth);
    EXPECT_EQ(20, second->astCustom[0].usEntryNumber);
    EXPECT_EQ(800, second->astCustom[1].usMaxWidth);
    EXPECT_EQ(640, second->astCustom[2].usMaxWidth);
    EXPECT_EQ(22, second->astCustom[2].usEntryNumber);
}

TEST_F(MediaVideoCapCompare, CustomPicturePairAndValueLists) {
    local->astCustom[0] = Picture(352, 240);
    remote->astCustom[0] = Picture(352, 240);
    // Equal gates let the pair lists be intersected. Local {1, 2, 3} and remote {3, 1} share 1 and
    // 3, and the local order decides that 1 comes first.
    local->astCustom[0].ucPairGate = remote->astCustom[0].ucPairGate = 1;
    local->astCustom[0].usPairCount = 3;
    local->astCustom[0].aucPairs[0][0] = 1;
    local->astCustom[0].aucPairs[1][0] = 2;
    local->astCustom[0].aucPairs[2][0] = 3;
    remote->astCustom[0].usPairCount = 2;
    remote->astCustom[0].aucPairs[0][0] = 3;
    remote->astCustom[0].aucPairs[1][0] = 1;
    // The value gates differ on purpose, 1 against 2. The value lists are then not intersected,
    // and the local count of 4 comes through unchanged.
    local->astCustom[0].ucValueGate = 1;
    remote->astCustom[0].ucValueGate = 2;
    local->astCustom[0].ucValueCount = 4;
    ASSERT_EQ(0u, MEDIADoCompH263CustomPictureCapSet(0, common->astCustom, remote->astCustom, local->astCustom));
    EXPECT_EQ(2, common->astCustom[0].usPairCount);
    EXPECT_EQ(1, common->astCustom[0].aucPairs[0][0]) << "in the local order";
    EXPECT_EQ(3, common->astCustom[0].aucPairs[1][0]);
    EXPECT_EQ(4, common->astCustom[0].ucValueCount) << "different gates keep the local count";
    EXPECT_EQ(0u, common->astCustom[0].aulValues[0]);

    // Counts beyond their arrays are cut, never read past.
    local->astCustom[0].usPairCount = 60000;
    // The local gate now equals the remote's 2, so this call takes the path that does compare the
    // value lists and has to bound both counts.
    local->astCustom[0].ucValueGate = 2;
    local->astCustom[0].ucValueCount = 200;
    // 15 is one above the limit of 14, so the remote count needs cutting as well. The result has
    // to stay within 14 whichever list drives the comparison.
    remote->astCustom[0].ucValueCount = 15;
    ASSERT_EQ(0u, MEDIADoCompH263CustomPictureCapSet(0, common->astCustom, remote->astCustom, local->astCustom));
    EXPECT_TRUE(HostLog::Get().Has("local pair count 60000 cut to 256"));
    EXPECT_TRUE(HostLog::Get().Has("local value count 200 cut to 14"));
    EXPECT_LE(common->astCustom[0].ucValueCount, 14);
}

TEST_F(MediaVideoCapCompare, H264FirstCommonEntryAndNumbers) {
    // Profile 66 is the one profile both sides offer. It is second in the remote list and first in
    // the local one, and the result still lands in common entry 0. Profiles 77 and 100 find no
    // partner, so entry 1 stays absent.
    remote->astH264[0] = H264(77, 31);
    remote->astH264[1] = H264(66, 31);
    local->astH264[0] = H264(66, 31, 41);
    local->astH264[1] = H264(100, 31, 42);
    ASSERT_EQ(0u, MEDIADoCompH264CapSet(common->astH264, remote->astH264, local->astH264));
    EXPECT_EQ(1, common->astH264[0].ucPresent);
    EXPECT_EQ(66, common->astH264[0].ucProfile);
    // The number is the local entry's 41, not one from the remote entry that matched.
    EXPECT_EQ(41, common->astH264[0].usEntryNumber);
    EXPECT_EQ(31, common->astH264[0].usLevel);
    EXPECT_EQ(30, common->astH264[0].ucFrameRate) << "no local custom values: frame rate 0 becomes 30";
    EXPECT_EQ(0, common->astH264[1].ucPresent);
}

TEST_F(MediaVideoCapCompare, H264CustomLevels) {
    // The level the remote offers and the level the common entry must then carry. The local side
    // stays at level 22 but adds custom limits, which lets the result rise above 22: a remote 30
    // gives 30, and both 31 and 40 end at 301.
    struct Case {
        uint16_t remoteLevel;
        uint16_t want;
    };
    for (Case c : {Case{31, 301}, Case{30, 30}, Case{40, 301}, Case{22, 22}}) {
        SCOPED_TRACE(c.remoteLevel);
        // Each round writes to its own zeroed set, so an entry left by the previous level cannot
        // satisfy the checks.
        Zeroed<_MediaVideoCapSet> out;
        local->astH264[0] = H264(66, 22);
        local->astH264[0].bCustomMaxFS = 1;
        local->astH264[0].ulCustomMaxFS = 2400;
        local->astH264[0].bCustomMaxMBPS = 1;
        local->astH264[0].ulCustomMaxMBPS = 72000;
        remote->astH264[0] = H264(66, c.remoteLevel);
        // The remote raises the MaxFS flag without a value being set here, so its limit is
        // expected to follow from its level. It raises no MaxMBPS flag, and a custom limit
        // survives only when both sides flag it.
        remote->astH264[0].bCustomMaxFS = 1;
        ASSERT_EQ(0u, MEDIADoCompH264CapSet(out->astH264, remote->astH264, local->astH264));
        const _MediaH264Cap& e = out->astH264[0];
        EXPECT_EQ(c.want, e.usLevel);
        uint32_t mbps = 0, fs = 0;
        // The expected frame size comes from the level lookup and is not written out per case.
        // With the H.264 limit of 3600 for level 3.1 the local 2400 is the smaller; with 1620 for
        // level 3 the remote limit is.
        MediaGetH264ParamByLevel(static_cast<int16_t>(c.remoteLevel), &mbps, &fs);
        EXPECT_EQ(1u, e.bCustomMaxFS);
        EXPECT_EQ(std::min<uint32_t>(2400, fs), e.ulCustomMaxFS);
        EXPECT_EQ(0u, e.bCustomMaxMBPS) << "the remote has no MaxMBPS flag";
    }
}

TEST_F(MediaVideoCapCompare, H264SelectorsAndWords) {
    local->astH264[0] = H264(66, 31);
    remote->astH264[0] = H264(66, 31);
    remote->astH264[0].usWord = 9;
    // With a selector on both sides the common word comes from the remote's alternative words,
    // here 44 at index 1, and replaces the plain word 9.
    remote->astH264[0].ausAltWord[1] = 44;
    local->astH264[0].ucSelector = 1;
    remote->astH264[0].ucSelector = 2;
    ASSERT_EQ(0u, MEDIADoCompH264CapSet(common->astH264, remote->astH264, local->astH264));
    EXPECT_EQ(44, common->astH264[0].usWord);
    EXPECT_EQ(1, common->astH264[0].ucSelector);
    EXPECT_EQ(1, common->astH264[0].ucSelector2);
    // The common entry still holds selector 1 from the call before. Reading 0 afterwards shows
    // that the comparison writes the field even when the remote offers no selector.
    remote->astH264[0].ucSelector = 0;
    ASSERT_EQ(0u, MEDIADoCompH264CapSet(common->astH264, remote->astH264, local->astH264));
    EXPECT_EQ(0, common->astH264[0].ucSelector);
}

TEST_F(MediaVideoCapCompare, H265LastPairWins) {
    // Two local entries match the single remote one. The first pair would give level 93, the
    // smaller of 93 and 96; the second gives 96, the smaller of 120 and 96. Level 96 and entry
    // number 52 therefore both point to the last pair.
    local->astH265[0] = H265(1, 93, 0, 51);
    local->astH265[1] = H265(1, 120, 0, 52);
    remote->astH265[0] = H265(1, 96);
    // The marker tells an entry that was written from one that was left alone. Entry 0 must lose
    // it and entry 1 must keep it.
    for (_MediaH265Cap& e : common->astH265) e.usEntryNumber = MEDIA_CAP_NO_ENTRY;
    ASSERT_EQ(0u, MEDIADoCompH265CapSet(common->astH265, remote->astH265, local->astH265));
    EXPECT_EQ(52, common->astH265[0].usEntryNumber) << "the last matching pair";
    EXPECT_EQ(96, common->astH265[0].ucLevel);
    EXPECT_EQ(30, common->astH265[0].usFrameRate);
    EXPECT_EQ(0, common->astH265[1].ucPresent);
    EXPECT_EQ(MEDIA_CAP_NO_ENTRY, common->astH265[1].usEntryNumber);

    // Withdrawing local entry 1 leaves one pair with level 0 on both sides. No level can be
    // derived from it, so the default 93 is used and logged.
    local->astH265[1].ucPresent = 0;
    local->astH265[0] = H265(1, 0);
    remote->astH265[0] = H265(1, 0);
    ASSERT_EQ(0u, MEDIADoCompH265CapSet(common->astH265, remote->astH265, local->astH265));
    EXPECT_EQ(93, common->astH265[0].ucLevel);
    EXPECT_TRUE(HostLog::Get().Has("Use defuault level CC_H265_LEVEL_ID_3_1"));
}

TEST_F(MediaVideoCapCompare, H265LumaRules) {
    // Luma picture sizes and levels of the local and remote side, then the level and common
    // picture size expected from them. A 0 stands for a value that side did not give.
    struct Case {
        uint32_t lps, rps;
        uint8_t ll, rl;
        uint8_t level;
        uint32_t common;
    };
    // A size stands in for its level: 245760 counts as 63. Two sizes give the smaller size and its
    // level. With one size, its level is weighed against the other side's level, so 120 against
    // 245760 gives 63, and 60 against it gives 60. Without sizes the smaller level counts, and a
    // missing local level ends at 93. The common size is filled only when both sides gave one.
    const Case cases[] = {{245760, 983040, 0, 0, 63, 245760}, {0, 983040, 66, 0, 66, 0},
                          {0, 245760, 120, 0, 63, 0},         {245760, 0, 0, 60, 60, 0},
                          {0, 0, 90, 120, 90, 0},             {0, 0, 0, 120, 93, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lps << "," << c.rps << "," << int(c.ll) << "," << int(c.rl));
        _MediaH265Cap out = H265(1, 0);
        MEDIADoCompH265PS(c.lps, c.rps, c.ll, c.rl, &out);
        EXPECT_EQ(c.level, out.ucLevel);
        EXPECT_EQ(c.common, out.ulMaxLumaPs);
    }
    // The smaller sample rate is divided by the smaller picture size. The remote's 25 frames of
    // 2000 samples make 50000, which is below the local 60000; 50000 over 1000 samples gives 50
    // frames, more than the remote's own 25.
    _MediaH265Cap l = H265(1, 93, 1000), r = H265(1, 93, 2000), out = H265(1, 0);
    l.ulMaxLumaSr = 60000;
    r.usFrameRate = 25; // its MaxLumaSr follows from the frame rate: 50000
    ASSERT_EQ(0u, MEDIADoGetHevcMaxFps(&l, &r, &out));
    EXPECT_EQ(50, out.usFrameRate);
    // Without picture sizes there is nothing to divide, so the smaller of the two frame rates, 24,
    // is taken.
    l = H265(1, 93);
    r = H265(1, 93);
    l.usFrameRate = 24;
    r.usFrameRate = 60;
    ASSERT_EQ(0u, MEDIADoGetHevcMaxFps(&l, &r, &out));
    EXPECT_EQ(24, out.usFrameRate);
    EXPECT_EQ(1u, MEDIADoGetHevcMaxFps(nullptr, &r, &out));
    EXPECT_TRUE(HostLog::Get().Has("pstLocalHevcCap PTR is Null."));
}

TEST_F(MediaVideoCapCompare, MpegAndMpeg4) {
    // The records are filled by position, so these rows depend on the member order of the struct.
    // Shared bits are intersected, both rates take the smaller value, and the maximum value takes
    // the larger, 9 of 7 and 9.
    local->stMpeg = {0x03, 5, 100, 7, 300, {1, 2}, 3};
    remote->stMpeg = {0x01, 6, 200, 9, 250, {4, 5}, 6};
    // The marker has to survive the call: the comparison leaves these two words to its caller
    // although both sides fill them.
    common->stMpeg.ausWord[0] = common->stMpeg.ausWord[1] = MEDIA_CAP_NO_ENTRY;
    ASSERT_EQ(0u, MEDIADoCompMpegCapSet(&common->stMpeg, &remote->stMpeg, &local->stMpeg));
    EXPECT_EQ(0x01, common->stMpeg.ucBits);
    EXPECT_EQ(100u, common->stMpeg.ulRate);
    EXPECT_EQ(250u, common->stMpeg.ulRate2);
    EXPECT_EQ(9u, common->stMpeg.ulMaxValue);
    EXPECT_EQ(0u, common->stMpeg.ulWord);
    EXPECT_EQ(6, common->stMpeg.usRemoteWord);
    EXPECT_EQ(MEDIA_CAP_NO_ENTRY, common->stMpeg.ausWord[0]);

    local->stMpeg4 = {1, 5, 1000, 0, 8};
    remote->stMpeg4 = {1, 3, 2000, 0, 9};
    ASSERT_EQ(0u, MEDIADoCompMpeg4CapSet(&common->stMpeg4, &remote->stMpeg4, &local->stMpeg4));
    EXPECT_EQ(1, common->stMpeg4.usPresent);
    EXPECT_EQ(3, common->stMpeg4.usLevel);
    EXPECT_EQ(8, common->stMpeg4.usLocalWord);
    // 1 and 2 are both non-zero but differ, which does not count as common. The field held 1 from
    // the call before, so it must be actively cleared.
    remote->stMpeg4.usPresent = 2;
    ASSERT_EQ(0u, MEDIADoCompMpeg4CapSet(&common->stMpeg4, &remote->stMpeg4, &local->stMpeg4));
    EXPECT_EQ(0, common->stMpeg4.usPresent);
}

TEST_F(MediaVideoCapCompare, ExtendedH264Streams) {
    // Builds a present stream whose first value serves as a tag, so the checks can tell which
    // remote stream a common one came from.
    auto stream = [](uint8_t dir, uint32_t v) {
        _MediaH264ECStream s{};
        s.ucPresent = 1;
        s.aulValue[0] = v;
        s.ucDirection = dir;
        return s;
    };
    // Both names refer to the fixture's sets, so fields set for one call stay in force for the
    // following ones.
    _MediaH264ECCap& l = local->stH264EC;
    _MediaH264ECCap& r = remote->stH264EC;
    l.ucPresent = r.ucPresent = 1;
    l.ucPktMode = 1;
    r.ucPktMode = 2;
    ASSERT_EQ(0u, MEDIADoCompH264ECCapSet(&common->stH264EC, &r, &l));
    EXPECT_EQ(0, common->stH264EC.ucPresent) << "local mode 1 against remote mode 2";

    l.ucPktMode = 2;
    l.ucSendCount = 3;
    l.ucRecvCount = 3;
    r.ucSendCount = 2;
    r.ucRecvCount = 2;
    // Levels 31 and 301 give 301, which is not the numeric minimum.
    l.usLevel = 31;
    r.usLevel = 301;
    // Just the remote streams are filled, alternating in direction. The common streams are built
    // from them with the direction turned round, so remote stream 0 with direction 1 appears as
    // direction 0.
    r.astStream[0] = stream(1, 10);
    r.astStream[1] = stream(0, 11);
    r.astStream[2] = stream(1, 12);
    r.astStream[3] = stream(0, 13);
    ASSERT_EQ(0u, MEDIADoCompH264ECCapSet(&common->stH264EC, &r, &l));
    const _MediaH264ECCap& c = common->stH264EC;
    EXPECT_EQ(1, c.ucPresent);
    EXPECT_EQ(2, c.ucPktMode);
    EXPECT_EQ(301, c.usLevel);
    EXPECT_EQ(2, c.ucSendCount);
    EXPECT_EQ(2, c.ucRecvCount);
    EXPECT_EQ(0, c.astStream[0].ucDirection) << "the remote's receive stream is a common send stream";
    EXPECT_EQ(1, c.astStream[1].ucDirection);
    EXPECT_EQ(11u, c.astStream[1].aulValue[0]);
    EXPECT_EQ(0, c.astStream[2].ucPresent) << "mode 2 stops after one stream of each direction";
    EXPECT_EQ(0, c.astStream[3].ucPresent);

    // The same four streams under mode 1 all come through. The set is new because the common one
    // already holds two streams from the mode 2 call.
    Zeroed<_MediaVideoCapSet> mode1;
    l.ucPktMode = 1;
    r.ucPktMode = 1;
    ASSERT_EQ(0u, MEDIADoCompH264ECCapSet(&mode1->stH264EC, &r, &l));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(1, mode1->stH264EC.astStream[i].ucPresent) << i;
}

TEST_F(MediaVideoCapCompare, OptionsMainAndSecond) {
    _MediaVideoOptionCap& l = local->stOption;
    _MediaVideoOptionCap& r = remote->stOption;
    // Each word is given by one side only and both arrive, while the flags in the arrays need both
    // sides: abFlagA[0] passes and abFlagB[1] does not.
    l.ulWord0 = 1;
    r.ulWord1 = 2;
    l.abFlagA[0] = r.abFlagA[0] = 1;
    l.abFlagB[1] = 1;
    l.bTIPVideo = r.bTIPVideo = 1;
    // These flags are raised by the remote alone and still reach the common options, unlike the
    // array flags.
    r.bTipStreamFlag = 1;
    r.bEitherSide = 1;
    r.bMultiPic = 1;
    r.ucAuxInPic = 3;
    r.ucLocmainInPic = 4;
    l.abFlagD[2] = r.abFlagD[2] = 1;
    r.ucLastFlagByte = 8;
    common->stOption.ulUserInputMode = 2;
    ASSERT_EQ(0u, MEDIADoCompNsVideoCapSet(&common->stOption, &r, &l));
    const _MediaVideoOptionCap& c = common->stOption;
    EXPECT_EQ(1u, c.ulWord0);
    EXPECT_EQ(2u, c.ulWord1);
    EXPECT_EQ(1u, c.abFlagA[0]);
    EXPECT_EQ(0u, c.abFlagB[1]);
    EXPECT_EQ(1u, c.bTIPVideo);
    EXPECT_EQ(1u, c.bTipStreamFlag);
    EXPECT_EQ(1u, c.bEitherSide);
    EXPECT_EQ(1u, c.bMultiPic);
    EXPECT_EQ(3, c.ucAuxInPic);
    EXPECT_EQ(8, c.ucLastFlagByte);
    EXPECT_EQ(2u, c.ulUserInputMode) << "left alone";

    Zeroed<_MediaVideoCapSet> second;
    // The options filled above are still in both sets, so what is missing here is left out by the
    // second video's own, shorter comparison.
    ASSERT_EQ(0u, MEDIADoCompSecondVideoCapSet(0, &*second, &*remote, &*local));
    EXPECT_EQ(1u, second->stOption.bTIPVideo);
    EXPECT_EQ(0u, second->stOption.ulWord0) << "not compared for the second video";
    EXPECT_EQ(0u, second->stOption.bMultiPic);
    EXPECT_EQ(0u, second->stOption.bEitherSide);
    EXPECT_EQ(1u, second->stOption.abFlagA[0]);
}

TEST_F(MediaVideoCapCompare, SecondVideoLeavesMpegAndExtendedH264Cleared) {
    // Both sides offer all three codecs, so their absence from the second video's result cannot
    // come from the input. The main comparison at the end uses the same sets and does report them.
    local->stMpeg.ucBits = remote->stMpeg.ucBits = 1;
    local->stMpeg4.usPresent = remote->stMpeg4.usPresent = 1;
    local->stH264EC.ucPresent = remote->stH264EC.ucPresent = 1;
    local->stH264EC.ucPktMode = remote->stH264EC.ucPktMode = 1;
    local->ulEqualityWord = remote->ulEqualityWord = 6;
    local->stUc.aulWord[0] = local->stUc.aulWord[1] = remote->stUc.aulWord[0] = remote->stUc.aulWord[1] = 1;
    // Word 3 takes the smaller of 5 and 4, while word 2 comes from the remote alone.
    local->stUc.aulWord[3] = 5;
    remote->stUc.aulWord[3] = 4;
    remote->stUc.aulWord[2] = 7;
    ASSERT_EQ(0u, MEDIADoCompSecondVideoCapSet(0, &*common, &*remote, &*local));
    EXPECT_EQ(0, common->stMpeg.ucBits);
    EXPECT_EQ(0, common->stMpeg4.usPresent);
    EXPECT_EQ(0, common->stH264EC.ucPresent);
    EXPECT_EQ(6u, common->ulEqualityWord);
    EXPECT_EQ(4u, common->stUc.aulWord[3]);
    EXPECT_EQ(7u, common->stUc.aulWord[2]);
    Zeroed<_MediaVideoCapSet> main;
    ASSERT_EQ(0u, MEDIADoCompVideoCapSet(0, &*main, &*remote, &*local));
    EXPECT_EQ(1, main->stMpeg.ucBits);
    EXPECT_EQ(1, main->stMpeg4.usPresent);
    EXPECT_EQ(1, main->stH264EC.ucPresent);
}

TEST_F(MediaVideoCapCompare, NullPointersNameTheParameter) {
    struct Case {
        const char* line;
        uint32_t result;
    };
    // The calls run while this array is being initialised, so all messages are already logged when
    // the loop starts. Where several pointers are null, the name in the message shows which is
    // checked first: the common one for H.263, but the remote one for custom pictures.
    const Case cases[] = {
        {"pRemoteVideoCapSet PTR is Null.", MEDIADoCompVideoCapSet(0, &*common, nullptr, &*local)},
        {"pCommonSecondVideoCap PTR is Null.", MEDIADoCompSecondVideoCapSet(0, nullptr, &*remote, &*local)},
        {"pCommonH263Cap PTR is Null.", MEDIADoCompH263CapSet(0, nullptr, nullptr, nullptr)},
        {"pRemoteCustomPictureCap PTR is Null.", MEDIADoCompH263CustomPictureCapSet(0, nullptr, nullptr, nullptr)},
        {"pLocalH264Cap PTR is Null.", MEDIADoCompH264CapSet(common->astH264, remote->astH264, nullptr)},
        {"pCommonH264ECCap PTR is Null.", MEDIADoCompH264ECCapSet(nullptr, nullptr, nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(1u, c.result);
        EXPECT_TRUE(HostLog::Get().Has(c.line));
    }
}

} // namespace
