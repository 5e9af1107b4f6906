// Encoder settings changed on an open channel, on the scripted engine: the send FEC scheme, the deduction from the
// adaptive rate's range (ordinary and multi-stream channels), the CABAC choice and the inert HARQ capability, with
// the common checks of each.
#include <string>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;

// Tests take their channel from Encoder(), except Checks, which must first see the module before
// it is started.
class MmvEncoderSettings : public MmvTest {
protected:
    tagMMV* Encoder() {
        // DeductionRange calls this once per row, so Start runs only while the module is not yet
        // initialised. The engine handle is assigned directly, which keeps a create call out of
        // the recorded list.
        if (g_bMMVInited.load() == 0) Start();
        tagMMV* mmv = Channel();
        mmv->hEncChannel = 0x77;
        mmv->enCaptureType = MMV_CAPTURE_CAMERA;
        mmv->iEncCodNo = 0;
        mmv->uiEncWidth = 640;
        mmv->uiEncHeight = 360;
        mmv->uiEncFrameRate = 30;
        mmv->uiEncBitRate = 1000;
        mmv->uiEncMinBitrate = 100;
        mmv->uiEncMaxBitrate = 2000;
        return mmv;
    }
};

TEST_F(MmvEncoderSettings, Checks) {
    const uint32_t fec[3] = {120, 121, 1};
    // The address of a plain int is a handle that belongs to no channel. It still gives
    // MMV_RESULT_UNINIT before Start, so the initialised state is tested ahead of the handle.
    int other = 0;
    EXPECT_EQ(MMVSetFecSend(&other, fec), MMV_RESULT_UNINIT);
    EXPECT_EQ(MMVSetModifyARSMaxBR(&other, 1), MMV_RESULT_UNINIT);
    EXPECT_EQ(MMVEnableCabacEncode(&other, 1), MMV_RESULT_UNINIT);
    Start();
    // The handle is unknown here too, yet the line logged is about the parameters: their pointer
    // is tested before the channel is looked up.
    EXPECT_EQ(MMVSetFecSend(&other, nullptr), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>pstFecParams is null "));
    EXPECT_EQ(MMVSetFecSend(nullptr, fec), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>pstMmv is null "));
    EXPECT_EQ(MMVSetFecSend(&other, fec), MMV_RESULT_FAIL);
    EXPECT_EQ(MMVSetModifyARSMaxBR(nullptr, 1), MMV_RESULT_FAIL);
    EXPECT_EQ(MMVSetModifyARSMaxBR(&other, 1), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("can not find the instance!"));
    EXPECT_EQ(MMVEnableCabacEncode(nullptr, 1), MMV_RESULT_NULL_CHANNEL);
    EXPECT_EQ(MMVEnableCabacEncode(&other, 1), MMV_RESULT_FAIL);
    // The HARQ capability is accepted for any handle.
    EXPECT_EQ(MMVSetHarqCap(&other, 1), MMV_RESULT_OK);
    EXPECT_EQ(MMVSetHarqCap(nullptr, 0), MMV_RESULT_OK);
    EXPECT_TRUE(Names().empty());
}

TEST_F(MmvEncoderSettings, FecSendChangesOnlyANewType) {
    tagMMV* mmv = Encoder();
    // The words are the first payload type, the second payload type and the FEC type, in that
    // order.
    const uint32_t fec[3] = {120, 121, 1};
    ASSERT_EQ(MMVSetFecSend(mmv, fec), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiSendFecType, 1u);
    EXPECT_EQ(mmv->uiFecPt1, 120u);
    EXPECT_EQ(mmv->uiFecPt2, 121u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetParams").size(), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetPrivateFecParams").size(), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetArsParams").size(), 1u);
    // The same type with other payload types changes nothing.
    FakeVimoClearCalls();
    // Only the type word is compared with the stored one, so 100 and 101 are dropped and the
    // channel keeps 120.
    const uint32_t same[3] = {100, 101, 1};
    EXPECT_EQ(MMVSetFecSend(mmv, same), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiFecPt1, 120u);
    EXPECT_TRUE(Names().empty());
    // Engine refusals are logged only.
    FakeVimoFail("VIMO_V_Encoder_SetArsParams", 1);
    const uint32_t off[3] = {0, 0, 0};
    EXPECT_EQ(MMVSetFecSend(mmv, off), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiSendFecType, 0u);
    EXPECT_TRUE(Logged("err>EncoderSetArsParams fec:ret(1)"));
    // Without an encoder nothing is stored.
    mmv->hEncChannel = 0;
    // The call asks for type 1 and answers OK, but the channel still holds the 0 stored by the
    // step before.
    EXPECT_EQ(MMVSetFecSend(mmv, fec), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiSendFecType, 0u);
}

TEST_F(MmvEncoderSettings, DeductionRange) {
    struct Case {
        const char* name;
        // The wanted range is the wider of the channel's and the table's, less the deduction at
        // the top, then held to 32..8000 with the minimum no higher than the maximum. First row:
        // the larger of 2000 and 3000, less 500, is 2500, and the smaller of 100 and 150 is 100.
        // The cap comes after the deduction: 9000 less 1 is 8999, which becomes 8000 and not 7999.
        uint32_t min, max, tableMin, tableMax, deduct;
        uint32_t wantMin, wantMax;
    };
    const Case cases[] = {
        {"table maximum less the deduction", 100, 2000, 150, 3000, 500, 100, 2500},
        {"deduction takes it all", 100, 2000, 150, 3000, 3000, 32, 32},
        {"minimum raised to 32", 20, 1000, 0, 0, 100, 32, 900},
        {"minimum held at the maximum", 1500, 1000, 0, 0, 1, 999, 999},
        {"table minimum is lower", 500, 1000, 200, 800, 1, 200, 999},
        {"maximum held at 8000", 100, 9000, 0, 0, 1, 100, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last three rows all deduct 1, so each needs a channel that does not hold 1 already;
        // otherwise the call would count as a repeat and send nothing.
        tagMMV* mmv = Encoder();
        mmv->uiEncMinBitrate = c.min;
        mmv->uiEncMaxBitrate = c.max;
        mmv->uiResolutionAdjNum = c.tableMax != 0 ? 2 : 0;
        // Table entries give the maximum rate before the minimum, the reverse of the order in
        // Case. The first entry has both extremes, since the second halves the maximum and adds 50
        // to the minimum.
        mmv->astResolutionAdj[0] = {640, 360, 30, 5, c.tableMax, c.tableMin};
        mmv->astResolutionAdj[1] = {320, 180, 30, 5, c.tableMax / 2, c.tableMin + 50};
        FakeVimoClearCalls();
        ASSERT_EQ(MMVSetModifyARSMaxBR(mmv, c.deduct), MMV_RESULT_OK);
        auto calls = FakeVimoCalls("VIMO_V_Encoder_SetSendBitrateRange");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{0x77, c.wantMin, c.wantMax}));
        EXPECT_EQ(mmv->uiAuxRateDeduct, c.deduct);
        // The same deduction again does nothing.
        FakeVimoClearCalls();
        EXPECT_EQ(MMVSetModifyARSMaxBR(mmv, c.deduct), MMV_RESULT_OK);
        EXPECT_TRUE(Names().empty());
    }
}

TEST_F(MmvEncoderSettings, DeductionRefusedOrNotApplied) {
    tagMMV* mmv = Encoder();
    FakeVimoFail("VIMO_V_Encoder_SetSendBitrateRange", 1);
    EXPECT_EQ(MMVSetModifyARSMaxBR(mmv, 300), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>VIMO_V_Encoder_SetSendBitrateRange:ret(1)"));
    EXPECT_EQ(mmv->uiAuxRateDeduct, 300u);  // kept for the next mapping
    mmv->hEncChannel = 0;
    EXPECT_EQ(MMVSetModifyARSMaxBR(mmv, 400), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiAuxRateDeduct, 300u);
    // Multi-stream channels keep the deduction for the receive thread, only in mode 2.
    mmv->bSvc = 1;
    // The handle is still 0 from the step above, so storing 500 in mode 2 shows that this path
    // does not depend on the channel's own encoder.
    mmv->uiSvcMode = 1;
    FakeVimoClearCalls();
    EXPECT_EQ(MMVSetModifyARSMaxBR(mmv, 500), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiAuxRateDeduct, 300u);
    mmv->uiSvcMode = 2;
    EXPECT_EQ(MMVSetModifyARSMaxBR(mmv, 500), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiAuxRateDeduct, 500u);
    EXPECT_TRUE(Names().empty());
}

TEST_F(MmvEncoderSettings, Cabac) {
    tagMMV* mmv = Encoder();
    // Not open: stored, waits for the next open.
    EXPECT_EQ(MMVEnableCabacEncode(mmv, 1), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiCabac, 1u);
    EXPECT_TRUE(Logged("now the codec[0] is not H264!"));
    EXPECT_TRUE(Names().empty());
    // Open H.264: the H.264 record carries it.
    mmv->uiOpenedStatus = 4;
    // Main profile matters here: baseline gives CABAC 0 by itself in the H264Record table, and a 0
    // in the record would then prove nothing about the setting.
    mmv->uiProfile = 77;
    EXPECT_EQ(MMVEnableCabacEncode(mmv, 0), MMV_RESULT_OK);
    auto calls = FakeVimoCalls("VIMO_V_Encoder_SetH264Params");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(RecordOf<VIMO_V_ENCODER_H264_PARAMS>(calls[0]).uiCabac, 0u);
    // The same value: nothing.
    FakeVimoClearCalls();
    EXPECT_EQ(MMVEnableCabacEncode(mmv, 0), MMV_RESULT_OK);
    EXPECT_TRUE(Names().empty());
    // Open H.263: stored only.
    mmv->iEncCodNo = 1;
    ClearLines();
    EXPECT_EQ(MMVEnableCabacEncode(mmv, 1), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiCabac, 1u);
    EXPECT_TRUE(Logged("now the codec[1] is not H264!"));
    EXPECT_TRUE(Names().empty());
    // A refusal is logged and still 0.
    mmv->iEncCodNo = 0;
    FakeVimoFail("VIMO_V_Encoder_SetH264Params", 1);
    // 255 differs from the stored 1, so the record is sent and the scripted refusal is reached.
    EXPECT_EQ(MMVEnableCabacEncode(mmv, 255), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("err>EncoderSetH264Params:ret(1)"));
}

}  // namespace
