// Audio capability comparison: mask codecs and their numbering, paired variants, mode codecs, blocks A to C, G.719
// and AAC-LD pairing, de-duplication and completion.
#include <gtest/gtest.h>

#include "MediaCapCmp.h"
#include "media_caps_test_support.h"
#include "media_test_support.h"

using mediacaps::Aac;
using mediacaps::Zeroed;
using mediatest::HostLog;

namespace {

// Gives the local side entry numbers 100 + i and the remote side 200 + i, so a number in the
// common set shows both its side and its slot: 202 is the remote's slot 2. Tests fill the two
// sides, call Compare and read the common record; 0 means something is common, 1 means nothing is.
// Tests that compare more than once reuse the same records, so earlier settings stay until
// overwritten.
class MediaAudioCapCompare : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::RouteLogToHost();
        for (int i = 0; i < MEDIA_CAP_AUDIO_ENTRIES; ++i) {
            local->ausEntryNumber[i] = static_cast<uint16_t>(100 + i);
            remote->ausEntryNumber[i] = static_cast<uint16_t>(200 + i);
            common->ausEntryNumber[i] = MEDIA_CAP_NO_ENTRY;
        }
    }
    void TearDown() override { mediatest::StopLog(); }
    uint32_t Compare(uint32_t callType = 2, int32_t useLocal = 0) {
        return MEDIADoCompAudioCapSet(callType, useLocal, &*common, &*remote, &*local);
    }
    Zeroed<_MediaAudioCapSet> local, remote, common;
};

TEST_F(MediaAudioCapCompare, MaskCodecsAndNumbering) {
    local->usCodecMask = 0x0005;  // bits 0 and 2
    remote->usCodecMask = 0x0024; // bits 2 and 5
    local->aucParam[2] = 11;
    remote->aucParam[2] = 22;
    struct Case {
        uint32_t callType;
        int32_t useLocal;
        uint16_t number;
    };
    // The masks share bit 2 alone (0x0005 & 0x0024 = 0x0004), so slot 2 is filled and slot 0 stays
    // without a number. Call types 2 and 0 give the remote's 202, call type 1 the local's 102 even
    // with useLocal 0, and useLocal 1 turns call type 2 to 102.
    const Case cases[] = {{2, 0, 202}, {2, 1, 102}, {1, 0, 102}, {0, 0, 202}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.callType << "," << c.useLocal);
        ASSERT_EQ(0u, Compare(c.callType, c.useLocal));
        EXPECT_EQ(0x0004, common->usCodecMask);
        EXPECT_EQ(11, common->aucParam[2]) << "the local parameter byte";
        EXPECT_EQ(c.number, common->ausEntryNumber[2]);
        EXPECT_EQ(MEDIA_CAP_NO_ENTRY, common->ausEntryNumber[0]);
    }
    // Bit 9 follows the local when bit 8 is common.
    local->usCodecMask = 0x0300;
    // A plain intersection would give 0x0100; the expected 0x0300 includes the local's bit 9,
    // which the remote does not offer.
    remote->usCodecMask = 0x0100;
    ASSERT_EQ(0u, Compare());
    EXPECT_EQ(0x0300, common->usCodecMask);
}

TEST_F(MediaAudioCapCompare, PairedVariants) {
    local->aucParam[9] = 9;
    local->aucParam[10] = 10;
    struct Case {
        const char* name;
        uint16_t localMask, remoteMask, commonMask;
        uint8_t param;
        size_t slot;
        uint16_t number;
    };
    // If either side has bit 11, the pair becomes bit 11. The parameter comes from the slot of the
    // variant the local offers, the number from the slot of the variant the remote offers, and
    // both land in the common variant's slot. With local 10 and remote 11, aucParam[10] becomes 9
    // and ausEntryNumber[10] becomes 210.
    const Case cases[] = {
        {"both bit 10", 1u << 10, 1u << 10, 1u << 10, 9, 9, 209},
        {"local 10, remote 11", 1u << 10, 1u << 11, 1u << 11, 9, 10, 210},
        {"local 11, remote 10", 1u << 11, 1u << 10, 1u << 11, 10, 10, 209},
        {"both 11", 1u << 11, 1u << 11, 1u << 11, 10, 10, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        local->usCodecMask = c.localMask;
        remote->usCodecMask = c.remoteMask;
        ASSERT_EQ(0u, Compare());
        EXPECT_EQ(c.commonMask, common->usCodecMask);
        EXPECT_EQ(c.param, c.commonMask == (1u << 10) ? common->aucParam[9] : common->aucParam[10]);
        EXPECT_EQ(c.number, common->ausEntryNumber[c.slot]);
    }
    local->usCodecMask = 1u << 10;
    remote->usCodecMask = 0;
    EXPECT_EQ(1u, Compare());
    EXPECT_TRUE(HostLog::Get().Has("do not have common audio cap!"));
}

TEST_F(MediaAudioCapCompare, ModeCodecsMustAgree) {
    local->usCodecMask = remote->usCodecMask = 1u << 12;
    // The second number is the mode, 3 against the remote's 4. It is not negotiated down like the
    // rate: any difference drops the codec.
    local->stBit12 = {64000, 3, 20, 5, 1};
    remote->stBit12 = {48000, 4, 10, 7, 2};
    EXPECT_EQ(1u, Compare()) << "different mode words are not common and do not count";
    EXPECT_EQ(0, common->usCodecMask);
    remote->stBit12.usMode = 3;
    ASSERT_EQ(0u, Compare());
    EXPECT_EQ(1u << 12, common->usCodecMask);
    // Rate and value equal the smaller of each pair, here the remote's 48000 and 10. The byte 5 is
    // the local's, the word 2 the remote's.
    EXPECT_EQ(48000u, common->stBit12.ulRate);
    EXPECT_EQ(10, common->stBit12.usValue);
    EXPECT_EQ(5, common->stBit12.ucByte);
    EXPECT_EQ(2, common->stBit12.usRemoteWord);
    EXPECT_EQ(220, common->ausEntryNumber[20]);

    local->usCodecMask = remote->usCodecMask = (1u << 13) | (1u << 14);
    local->stBit13 = {32000, 1, 4, 9};
    remote->stBit13 = {24000, 1, 6, 8};
    local->stBit14 = {32000, 1, 4, 9};
    remote->stBit14 = {24000, 2, 6, 8};
    ASSERT_EQ(0u, Compare());
    EXPECT_EQ(1u << 13, common->usCodecMask);
    EXPECT_EQ(24000u, common->stBit13.ulRate);
    EXPECT_EQ(8, common->stBit13.usRemoteWord);
    EXPECT_EQ(222, common->ausEntryNumber[22]);
}

TEST_F(MediaAudioCapCompare, BlocksAToC) {
    // The sub-modes {1, 0, 1} and {0, 1, 0} share no position. Flag and value are written all the
    // same, so a set flag alone does not mean that block A was agreed.
    local->stBlockA = {1, 30, 0, {1, 0, 1}, 0};
    remote->stBlockA = {1, 20, 0, {0, 1, 0}, 0};
    EXPECT_EQ(1u, Compare()) << "block A without a common sub-mode is not a common capability";
    EXPECT_EQ(1, common->stBlockA.ucFlag);
    EXPECT_EQ(20, common->stBlockA.usValue);
    remote->stBlockA.ausSubMode[2] = 1;
    ASSERT_EQ(0u, Compare());
    EXPECT_EQ(1, common->stBlockA.ucResult);
    EXPECT_EQ(1024, common->stBlockA.usMode);
    EXPECT_EQ(219, common->ausEntryNumber[19]);

    local->stBlockB = {1, 5, 30, 64000};
    remote->stBlockB = {1, 6, 0, 32000};
    local->stBlockC = {1, 1, 40, 500, 1, 1};
    remote->stBlockC = {1, 2, 40, 400, 1, 0};
    ASSERT_EQ(0u, Compare(2, 0));
    EXPECT_EQ(20u, common->stBlockB.ulValue) << "a remote value of 0 becomes 20";
    EXPECT_EQ(32000u, common->stBlockB.ulRate);
    EXPECT_EQ(6, common->stBlockB.usWord);
    // The lower rate would be 400, but the value 40 brings it down to 300. usSwitch is 1 on both
    // sides and stays; ulSwitch is 1 against 0 and ends as 0.
    EXPECT_EQ(300u, common->stBlockC.ulRate) << "value 40 below 48 caps the rate at 300";
    EXPECT_EQ(1, common->stBlockC.usSwitch);
    EXPECT_EQ(0u, common->stBlockC.ulSwitch);
    EXPECT_EQ(2, common->stBlockC.usRemoteWord);
    // Without the common switch and without local numbers the value is the remote's.
    remote->stBlockC.usSwitch = 0;
    remote->stBlockC.ulValue = 64;
    // useLocal now picks the side the value comes from, and the rate follows it: 64 is not below
    // 48, so 400 stands, while the local's 40 below brings back 300.
    ASSERT_EQ(0u, Compare(2, 0));
    EXPECT_EQ(64u, common->stBlockC.ulValue);
    EXPECT_EQ(400u, common->stBlockC.ulRate);
    ASSERT_EQ(0u, Compare(2, 1));
    EXPECT_EQ(40u, common->stBlockC.ulValue);
    EXPECT_EQ(300u, common->stBlockC.ulRate);
}

TEST_F(MediaAudioCapCompare, G719AndTheRest) {
    local->stG719 = {1, 2, 0x06, 10, 64000};
    remote->stG719 = {1, 2, 0x03, 8, 48000};
    ASSERT_EQ(0u, Compare());
    EXPECT_EQ(1, common->stG719.ucPresent);
    EXPECT_EQ(2, common->stG719.ucChannelMode);
    // The bit rates are masks: 0x06 & 0x03 leaves 0x02.
    EXPECT_EQ(0x02, common->stG719.ucBitRateMask);
    EXPECT_EQ(48000u, common->stG719.ulRate);
    EXPECT_EQ(223, common->ausEntryNumber[23]);
    remote->stG719.ucBitRateMask = 0x01;
    remote->stG719.ucChannelMode = 1;
    EXPECT_EQ(1u, Compare());
    EXPECT_TRUE(HostLog::Get().Has(" g719 has no common support bitRate Rem[1] Loc[6]"));

    // Bit 15 follows the remote but is no common capability by itself.
    local->usCodecMask = 1u << 15;
    remote->usCodecMask = 1u << 15;
    remote->ulBit15Word = 77;
    local->ulRateWord = 5;
    remote->ulRateWord = 3;
    // Covers both sides set and each side alone: 1 and 3 give 3, a local 2 alone gives 2, a remote
    // 4 alone gives 4. A word set on one side is not lost.
    local->aulWords[0] = 1;
    local->aulWords[1] = 2;
    remote->aulWords[0] = 3;
    remote->aulWords[2] = 4;
    remote->ulTailWord = 9;
    // The result is 1 although the mask below is not empty, so a non-zero usCodecMask must not be
    // read as success.
    EXPECT_EQ(1u, Compare());
    EXPECT_EQ(1u << 15, common->usCodecMask);
    EXPECT_EQ(77u, common->ulBit15Word);
    EXPECT_EQ(3u, common->ulRateWord);
    EXPECT_EQ(3u, common->aulWords[0]);
    EXPECT_EQ(2u, common->aulWords[1]);
    EXPECT_EQ(4u, common->aulWords[2]);
    EXPECT_EQ(9u, common->ulTailWord);
}

TEST_F(MediaAudioCapCompare, AacLdPairing) {
    local->ucAacLdFlag = remote->ucAacLdFlag = 1;
    local->nAAC = remote->nAAC = 1;
    // Levels 52 and 24 still pair up: the common entry takes 24 and records that they differ.
    // AAC-LD numbers start at slot 11.
    local->astAacLd[0] = Aac(52);
    remote->astAacLd[0] = Aac(24);
    ASSERT_EQ(0u, Compare());
    EXPECT_EQ(1, common->nAAC);
    EXPECT_EQ(24, common->astAacLd[0].ucProfileLevel);
    EXPECT_EQ(1u, common->astAacLd[0].ulProfileLevelDiffers);
    EXPECT_EQ(211, common->ausEntryNumber[11]);

    local->astAacLd[0] = Aac(15);
    remote->astAacLd[0] = Aac(23);
    EXPECT_EQ(1u, Compare());
    EXPECT_TRUE(HostLog::Get().Has("LocProfileLevel = 15 RemProfileLevel = 23 do not support."));

    struct Case {
        const char* name;
        _MediaAacLdCap l, r;
        bool match;
    };
    _MediaAacLdCap lcMix = Aac(24, 0, 2);
    _MediaAacLdCap noFlag = Aac(24);
    noFlag.ucAudioObjectTypeFlag = 0;
    _MediaAacLdCap ft1NoObjects = Aac(24, 1);
    ft1NoObjects.ucMaxAudioObjectsFlag = 0;
    const Case cases[] = {
        {"15 with 15", Aac(15), Aac(15), true},
        {"format types differ", Aac(24, 0), Aac(24, 1), false},
        {"object types differ", Aac(24), lcMix, false},
        {"local object type flag missing", noFlag, Aac(24), false},
        {"format 1 needs MaxAudioObjects", Aac(24, 1), ft1NoObjects, false},
        {"format 1", Aac(24, 1), Aac(30, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh output slot per row keeps an entry written by one match from affecting the next
        // row.
        Zeroed<_MediaAacLdCap[1]> slot;
        EXPECT_EQ(c.match ? 0u : 1u, MEDIADoCompAACLDCapInline(&c.l, &c.r, *slot, 0));
    }
}

TEST_F(MediaAudioCapCompare, AacLdDeDuplicationAndLimit) {
    local->ucAacLdFlag = remote->ucAacLdFlag = 1;
    local->nAAC = 2;
    remote->nAAC = 1;
    local->astAacLd[0] = Aac(24);
    local->astAacLd[1] = Aac(24);
    remote->astAacLd[0] = Aac(24);
    // Two local entries against one remote entry give two pairs with the same content; nAAC counts
    // the pairs kept, not the pairs matched.
    ASSERT_EQ(0u, Compare());
    EXPECT_EQ(1, common->nAAC) << "equal pairs collapse into one";

    // Three by three distinct matches: nine pairs, at most eight kept.
    local->nAAC = remote->nAAC = 3;
    // The local side's value and the remote side's bit rate make every pair distinct.
    for (int i = 0; i < 3; ++i) {
        local->astAacLd[i] = Aac(24, 0, 23, 99999);
        // 10 + i lies below the remote's 100, and 1000 + i below the local's 99999, so local 2
        // with remote 1 yields 12 and 1001. If pairs came out equal, de-duplication would shrink
        // the nine before the limit was reached.
        local->astAacLd[i].usMinValue = static_cast<uint16_t>(10 + i);
        remote->astAacLd[i] = Aac(24, 0, 23, 1000u + i);
        remote->astAacLd[i].usMinValue = 100;
    }
    ASSERT_EQ(0u, Compare(2, 1));
    EXPECT_EQ(8, common->nAAC);
    EXPECT_TRUE(HostLog::Get().Has("Common AAC_LD Audio is more than expected."));
    // Slots 11 to 18 number the eight kept pairs. Local entries are the outer loop (0-0, 0-1, 0-2,
    // 1-0 and so on to 2-1), so the eighth pair belongs to local entry 2 and carries its number,
    // 100 + 13 = 113.
    EXPECT_EQ(111, common->ausEntryNumber[11]);
    EXPECT_EQ(113, common->ausEntryNumber[18]);
}

TEST_F(MediaAudioCapCompare, AacLdCountsAreClamped) {
    local->ucAacLdFlag = remote->ucAacLdFlag = 1;
    // Both counts exceed the entries filled below; used unclamped as loop bounds they would run
    // past them.
    local->nAAC = 200;
    remote->nAAC = 9;
    for (int i = 0; i < MEDIA_CAP_AAC_LD_MAX; ++i) {
        local->astAacLd[i] = Aac(24, 0, 23, 1000u + i);
        remote->astAacLd[i] = Aac(24, 0, 23, 1000u + i);
    }
    ASSERT_EQ(0u, Compare());
    EXPECT_LE(common->nAAC, 8);
    EXPECT_TRUE(HostLog::Get().Has("local nAAC 200 cut to 8"));
    EXPECT_TRUE(HostLog::Get().Has("remote nAAC 9 cut to 8"));
}

TEST_F(MediaAudioCapCompare, NullPointers) {
    // Null returns 1, the same as having nothing in common, so the log text tells the two apart.
    EXPECT_EQ(1u, MEDIADoCompAudioCapSet(0, 0, &*common, nullptr, &*local));
    EXPECT_TRUE(HostLog::Get().Has("pRemoteAudioCapSet PTR is Null."));
    EXPECT_EQ(1u, MEDIADoCompAudioCapSet(0, 0, nullptr, &*remote, &*local));
    EXPECT_TRUE(HostLog::Get().Has("pCommonAudioCapSet PTR is Null."));
    uint32_t has = 0;
    MEDIADoCompG719CapSet(0, 0, &*common, &*remote, &*local, nullptr);
    EXPECT_TRUE(HostLog::Get().Has("pbHascommonAud PTR is Null."));
    MEDIADoCompAACLDCapSet(0, 0, &*common, &*remote, nullptr, &has);
    EXPECT_TRUE(HostLog::Get().Has("pCurLocalAudioCap PTR is Null."));
}

} // namespace
