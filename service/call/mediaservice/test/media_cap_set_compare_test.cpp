// The whole capability set comparison: the driver's order and markers, the small kinds, the H.235 rows, and random
// sets compared under the sanitizers.
#include <gtest/gtest.h>

#include <random>

#include "MediaCapCmp.h"
#include "media_caps_test_support.h"
#include "media_test_support.h"

using mediacaps::H264;
using mediacaps::H265;
using mediacaps::Picture;
using mediacaps::Zeroed;
using mediatest::HostLog;

namespace {

// Compares a local and a remote capability set and checks the common set that results. The fixture
// holds all three, starts them zeroed and gives both sides one shared audio codec, because the
// comparison stops when audio has nothing in common. A test sets just the fields it is about, runs
// Compare and reads the common set and the log. Orientation, user input, data and the control
// capability are also compared through their own functions, without the driver. A result of 0
// means compared, 1 means refused or no common audio.
class MediaCapSetCompare : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::RouteLogToHost();
        // One common audio codec, so that the comparison goes past audio.
        local->stAudio.usCodecMask = remote->stAudio.usCodecMask = 0x1;
    }
    void TearDown() override { mediatest::StopLog(); }
    // The remote set is passed before the local one, the reverse of the order in which the members
    // are declared. Call type 1 is the default because it is the one that compares both data and
    // user input. The common set is not cleared here between calls.
    uint32_t Compare(uint32_t callType = 1, int32_t useLocal = 0) {
        return MEDIA_CompareCapSet(callType, useLocal, &*remote, &*local, &*common);
    }
    Zeroed<_MediaCapSet> local, remote, common;
};

TEST_F(MediaCapSetCompare, NullPointersInOrder) {
    struct Case {
        bool remote, local, common;
        const char* name;
    };
    // Each row makes one more pointer valid, and the first one still null is the one named: with
    // only the remote set given, the line names pLocalCapSet. A single line shows that checking
    // stops there.
    const Case cases[] = {{false, false, false, "pRemoteCapSet"},
                          {true, false, false, "pLocalCapSet"},
                          {true, true, false, "pstCurCommonCapSet"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostLog::Get().Clear();
        EXPECT_EQ(1u, Media_CompCapSet(1, 0, c.remote ? &*remote : nullptr, c.local ? &*local : nullptr,
                                       c.common ? &*common : nullptr));
        auto lines = HostLog::Get().With("PTR is Null.");
        ASSERT_EQ(1u, lines.size());
        EXPECT_NE(std::string::npos, lines[0].text.find(std::string(c.name) + " PTR is Null."));
    }
}

TEST_F(MediaCapSetCompare, NoCommonAudioStopsEverything) {
    local->stAudio.usCodecMask = 0x1;
    // Masks 0x1 and 0x2 share no bit, which undoes the common codec from SetUp. The video entries
    // below are alike on both sides, so they would match if video were reached.
    remote->stAudio.usCodecMask = 0x2;
    local->stVideo.astH264[0] = H264(66, 31);
    remote->stVideo.astH264[0] = H264(66, 31);
    local->bJoint = remote->bJoint = 1;
    // Filled with 0x5A so that the zeros, markers and joint flag found below must have been
    // written by the comparison. They are written even though it returns 1.
    memset(&*common, 0x5A, sizeof(_MediaCapSet));
    EXPECT_EQ(1u, Compare());
    EXPECT_TRUE(HostLog::Get().Has("Comp audio cap err."));
    EXPECT_EQ(0, common->stVideo.astH264[0].ucPresent) << "video is not compared";
    EXPECT_EQ(MEDIA_CAP_NO_ENTRY, common->stVideo.astH264[0].usEntryNumber);
    EXPECT_EQ(1u, common->bJoint);
    EXPECT_EQ(MEDIA_CAP_NO_ENTRY, common->stAudio.ausEntryNumber[25]);
}

TEST_F(MediaCapSetCompare, MarkersAndLimitWords) {
    // The smaller limit wins whichever side has it: the remote's 5 against 7 in the main video,
    // the local 1 against 9 in the second.
    local->stVideo.ulLimitWord = 7;
    remote->stVideo.ulLimitWord = 5;
    local->stSecondVideo.ulLimitWord = 1;
    remote->stSecondVideo.ulLimitWord = 9;
    ASSERT_EQ(0u, Compare());
    EXPECT_EQ(5u, common->stVideo.ulLimitWord);
    EXPECT_EQ(1u, common->stSecondVideo.ulLimitWord);
    // Later array elements are looked at because marking only the first of each kind would
    // otherwise pass.
    for (const _MediaVideoCapSet* v : {&common->stVideo, &common->stSecondVideo}) {
        EXPECT_EQ(MEDIA_CAP_NO_ENTRY, v->stH261.usEntryNumber1);
        EXPECT_EQ(MEDIA_CAP_NO_ENTRY, v->stH261.usEntryNumber2);
        EXPECT_EQ(MEDIA_CAP_NO_ENTRY, v->astH263[4].usEntryNumber);
        EXPECT_EQ(MEDIA_CAP_NO_ENTRY, v->astH264[3].usEntryNumber);
        EXPECT_EQ(MEDIA_CAP_NO_ENTRY, v->astH265[3].usEntryNumber);
        EXPECT_EQ(MEDIA_CAP_NO_ENTRY, v->astCustom[7].usEntryNumber);
        EXPECT_EQ(MEDIA_CAP_NO_ENTRY, v->stMpeg4.usWord);
        EXPECT_EQ(MEDIA_CAP_NO_ENTRY, v->stMpeg.ausWord[1]);
    }
    EXPECT_EQ(MEDIA_CAP_NO_ENTRY, common->stVideo.stH264EC.usWord);
    EXPECT_EQ(0, common->stSecondVideo.stH264EC.usWord) << "marked in the main video only";
    // Entry number 0 is a real value taken from the zeroed remote set; an entry without a match
    // holds MEDIA_CAP_NO_ENTRY instead.
    EXPECT_EQ(0u, common->stAudio.ausEntryNumber[0]) << "bit 0 common, remote number";
}

TEST_F(MediaCapSetCompare, CallTypeSelectsKinds) {
    local->stData.ucBits = remote->stData.ucBits = 0x01;
    // Only the remote has this word, so finding 3 in the common set shows which side it is taken
    // from.
    remote->stData.usFirstKindWord = 3;
    local->stUserInput.ulMode = remote->stUserInput.ulMode = 1;
    remote->stUserInput.stSecurity.abFlag[0] = 1;
    struct Case {
        uint32_t callType;
        bool data, userInput;
    };
    // Call type 1 runs first and leaves non-zero results in the shared common set. The zeros
    // expected for the later types therefore also prove that each comparison starts by resetting
    // it. Types 0 and 3 compare neither kind and still return 0.
    for (Case c : {Case{1, true, true}, Case{2, true, false}, Case{0, false, false}, Case{3, false, false}}) {
        SCOPED_TRACE(c.callType);
        ASSERT_EQ(0u, Compare(c.callType));
        EXPECT_EQ(c.data ? 1 : 0, common->stData.ucBits);
        EXPECT_EQ(c.data ? 3 : 0, common->stData.usFirstKindWord);
        EXPECT_EQ(c.userInput ? 1u : 0u, common->stUserInput.ulMode);
        EXPECT_EQ(c.userInput ? 1u : 0u, common->stUserInput.stSecurity.abFlag[0]);
    }
}

TEST_F(MediaCapSetCompare, Orientation) {
    struct Case {
        int32_t remote, local, common;
        bool line;
    };
    // Unknown on either side gives unknown and logs nothing. Two known values give that value when
    // equal, and 0 when they differ, as with 1 and 3.
    const Case cases[] = {{MEDIA_VIDEO_ORIENT_UNKNOWN, 1, MEDIA_VIDEO_ORIENT_UNKNOWN, false},
                          {3, MEDIA_VIDEO_ORIENT_UNKNOWN, MEDIA_VIDEO_ORIENT_UNKNOWN, false},
                          {1, 1, 1, true},
                          {3, 3, 3, true},
                          {1, 3, 0, true},
                          {0, 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remote << "," << c.local);
        HostLog::Get().Clear();
        // The 99 is no expected result, so an output that was never written fails the comparison.
        int32_t out = 99;
        EXPECT_EQ(0u, MEDIA_CompOrientLine(&out, c.remote, c.local));
        EXPECT_EQ(c.common, out);
        EXPECT_EQ(c.line, HostLog::Get().Has("RemoteOrient:"));
    }
    EXPECT_EQ(1u, MEDIADoCompOrientLine(nullptr, 1, 1));
    EXPECT_TRUE(HostLog::Get().Has("pCommonOrient is ["));
}

TEST_F(MediaCapSetCompare, UserInputAndData) {
    struct Case {
        uint32_t local, remote, mode;
    };
    // The mode is what both sides share within the two lowest bits: 1 and 3 give 1, 2 and 1 give
    // 0. The pair 4 and 4 gives 0 although both have that bit, and 0x103 with 0x203 leaves 3. The
    // same mode is also written to the video option set.
    for (Case c : {Case{1, 3, 1}, Case{4, 4, 0}, Case{3, 3, 3}, Case{0x103, 0x203, 3}, Case{2, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.local << "," << c.remote);
        Zeroed<_MediaUserInputCap> cu, ru, lu;
        Zeroed<_MediaVideoOptionCap> option;
        lu->ulMode = c.local;
        ru->ulMode = c.remote;
        ASSERT_EQ(0u, MEDIADoCompUserInputCapSet(&*cu, &*ru, &*lu, &*option));
        EXPECT_EQ(c.mode, cu->ulMode);
        EXPECT_EQ(c.mode, option->ulUserInputMode);
    }
    Zeroed<_MediaUserInputCap> cu, ru, lu;
    Zeroed<_MediaVideoOptionCap> option;
    // A plain AND of 0x29 and 0x3F would give 0x29. Bits 1, 2 and 4, together 0x16, are added from
    // the remote, which makes 0x3F.
    lu->ucBits = 0x29;
    ru->ucBits = 0x3F;
    ru->ucBit5Byte = 6;
    // Flags count as set when non-zero and come out as 1, so the 2 is not carried over.
    lu->abFlag[0] = ru->abFlag[0] = 2;
    ASSERT_EQ(0u, MEDIADoCompUserInputCapSet(&*cu, &*ru, &*lu, &*option));
    EXPECT_EQ(0x3F, cu->ucBits) << "1, 2 and 4 from the remote";
    EXPECT_EQ(6, cu->ucBit5Byte);
    EXPECT_EQ(1u, cu->abFlag[0]);
    EXPECT_EQ(1u, MEDIADoCompUserInputCapSet(&*cu, &*ru, &*lu, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pCommonVideoOptionCap PTR is Null."));

    Zeroed<_MediaDataCap> cd, rd, ld;
    // The bits shared by 0x0F and 0x0B are 0x0B, which includes bit 1; that lets bit 2, 0x04, in
    // from the local side and gives 0x0F.
    ld->ucBits = 0x0F;
    rd->ucBits = 0x0B;
    ld->ulSecondKindWord = 4;
    rd->usFirstKindWord = 5;
    ASSERT_EQ(0u, MEDIADoCompDataCapSet(&*cd, &*rd, &*ld));
    EXPECT_EQ(0x0F, cd->ucBits) << "bit 2 from the local when bit 1 is common";
    EXPECT_EQ(4u, cd->ulSecondKindWord);
    EXPECT_EQ(5, cd->usFirstKindWord);

    Zeroed<_MediaGenericControlCap> cg, lg, rg;
    lg->ucSupported = 2;
    rg->ucSupported = 1;
    // The local set goes before the remote one here, unlike in the two functions above. The values
    // 2 and 1 share no bit and still give 1, so the result is not a bitwise AND.
    ASSERT_EQ(0u, MEDIADoCompH239ControlCapSet(&*cg, &*lg, &*rg));
    EXPECT_EQ(1, cg->ucSupported);
}

TEST_F(MediaCapSetCompare, SecurityRows) {
    // A flag normally has to be set on both sides, and any non-zero value is stored as 1, as with
    // this 4. The authentication flag on the next line is set locally only and must come out as 0.
    local->stAudio.astSecurity[17].abFlag[9] = remote->stAudio.astSecurity[17].abFlag[9] = 4;
    local->stAudio.astAuthentication[0].abFlag[0] = 1;
    remote->stUserInput.stSecurity.abFlag[2] = 1;
    remote->stUserInput.stAuthentication.abFlag[3] = 1;
    local->stData.stSecurity.abFlag[1] = remote->stData.stSecurity.abFlag[1] = 1;
    // H.265: a flag set on both sides in the third entry only.
    local->stVideo.astH265[2].stSecurity.abFlag[5] = remote->stVideo.astH265[2].stSecurity.abFlag[5] = 1;
    local->stVideo.astH264[1].stAuthentication.abFlag[4] = remote->stVideo.astH264[1].stAuthentication.abFlag[4] = 1;
    local->stVideo.astH264[2].stSecurity.abFlag[4] = 1;
    local->stVideo.stH261.stSecurity2.abFlag[6] = remote->stVideo.stH261.stSecurity2.abFlag[6] = 3;
    // A custom picture common to both, with a flag on both sides.
    local->stVideo.astCustom[0] = Picture(800, 600);
    remote->stVideo.astCustom[0] = Picture(800, 600);
    local->stVideo.astCustom[0].stSecurity.abFlag[7] = remote->stVideo.astCustom[0].stSecurity.abFlag[7] = 1;
    ASSERT_EQ(0u, Compare(1));
    EXPECT_EQ(1u, common->stAudio.astSecurity[17].abFlag[9]);
    EXPECT_EQ(0u, common->stAudio.astAuthentication[0].abFlag[0]);
    EXPECT_EQ(1u, common->stUserInput.stSecurity.abFlag[2]) << "the remote alone decides";
    EXPECT_EQ(1u, common->stUserInput.bSecurity);
    EXPECT_EQ(1u, common->stUserInput.stAuthentication.abFlag[3]);
    EXPECT_EQ(1u, common->stData.stSecurity.abFlag[1]);
    // For H.265 one match in the third entry sets the flag in all four common entries. H.264 keeps
    // its entries apart, as the checks on entries 1 and 2 show.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(1u, common->stVideo.astH265[k].stSecurity.abFlag[5]) << k;
    EXPECT_EQ(1u, common->stVideo.astH264[1].stAuthentication.abFlag[4]);
    EXPECT_EQ(0u, common->stVideo.astH264[2].stSecurity.abFlag[4]);
    EXPECT_EQ(1u, common->stVideo.stH261.stSecurity2.abFlag[6]);
    EXPECT_EQ(1u, common->stVideo.astCustom[0].stSecurity.abFlag[7]);
    EXPECT_TRUE(HostLog::Get().Has("uli[2] pLocalDataCaps[0] pRemoteUserInputCaps[1]"));
}

// Random sets within their record sizes: counts and values anywhere, reads stay inside the records.
TEST_F(MediaCapSetCompare, RandomSetsStayInsideTheirRecords) {
    // A fixed seed, so that the round named by the trace can be run again with the same bytes.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        for (_MediaCapSet* set : {&*local, &*remote}) {
            auto* bytes = reinterpret_cast<uint8_t*>(set);
            // About three bytes in four stay zero, which mixes absent entries with wild counts and
            // values.
            for (size_t i = 0; i < sizeof(_MediaCapSet); ++i) bytes[i] = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0);
            // Fully random masks replace the sparse bytes. Two of them share no bit in only about
            // one round in a hundred (0.75 to the 16th), so most rounds get past the audio check.
            set->stAudio.usCodecMask = static_cast<uint16_t>(random());
            set->stAudio.ucAacLdFlag = 1;
        }
        // Covers the four call types 0 to 3, including the two that compare neither data nor user
        // input.
        uint32_t callType = random() % 4;
        int32_t useLocal = static_cast<int32_t>(random() % 3);
        uint32_t rc = Compare(callType, useLocal);
        // Either result is acceptable for random input. The counts below must stay within their
        // arrays in both cases, since code that walks the common set would rely on them.
        EXPECT_LE(rc, 1u);
        EXPECT_LE(common->stAudio.nAAC, MEDIA_CAP_AAC_LD_MAX);
        for (const _MediaCustomPictureCap& c : common->stVideo.astCustom) {
            EXPECT_LE(c.usPairCount, MEDIA_CAP_CUSTOM_PAIRS);
            EXPECT_LE(c.ucValueCount, MEDIA_CAP_CUSTOM_VALUES);
        }
    }
}

} // namespace
