// Key frames on request (held back after the peer's in-stream request), received TMMBR only over the Grell tunnel,
// the assigned TMMBR under the channel's limit (a refusal is a failure, not the engine's code), and the inert
// flow-control messages with their own check texts.
#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;

class MmvKeyFrame : public MmvTest {};

TEST_F(MmvKeyFrame, KeyFrameOnRequest) {
    Start();
    tagMMV* mmv = Channel();
    mmv->hEncChannel = 0x77;
    // The handle and this flag are both set because a non-zero flag is what lets the request
    // through; with 0, further down, the same handle gets no engine call.
    mmv->bKeyFrameAllowed.store(1);
    EXPECT_EQ(MMVSendKeyFrame(mmv), MMV_RESULT_OK);
    ASSERT_EQ(FakeVimoCalls("VIMO_V_Encoder_ForceKeyFrame").size(), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_ForceKeyFrame")[0].args[0], 0x77u);
    EXPECT_TRUE(Logged("VIMO_V_Encoder_ForceKeyFrame ok"));
    // An engine refusal is logged but not returned: with the fake answering 3, the caller still
    // gets MMV_RESULT_OK.
    FakeVimoFail("VIMO_V_Encoder_ForceKeyFrame", 3);
    EXPECT_EQ(MMVSendKeyFrame(mmv), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("err>VIMO_V_Encoder_ForceKeyFrame err ret:3"));
    FakeVimoClearCalls();
    mmv->bKeyFrameAllowed.store(0);  // the peer's request came in the stream (event 16)
    EXPECT_EQ(MMVSendKeyFrame(mmv), MMV_RESULT_OK);
    EXPECT_TRUE(FakeVimoCalls().empty());
    EXPECT_TRUE(Logged("do not send IDR requested by sip info"));
    EXPECT_EQ(MMVSendKeyFrame(nullptr), MMV_RESULT_NULL_CHANNEL);
}

TEST_F(MmvKeyFrame, ReceivedTmmbrOnlyOverTheTunnel) {
    Start();
    tagMMV* mmv = Channel();
    mmv->hDecChannel = 0x88;
    EXPECT_EQ(MMVRecvTmmbr(mmv, 900), MMV_RESULT_OK);
    EXPECT_TRUE(FakeVimoCalls().empty());
    // The first 900 was accepted with MMV_RESULT_OK yet went nowhere while this field was 0; the
    // same call now reaches the decoder.
    mmv->uiGrellMode2 = 1;
    EXPECT_EQ(MMVRecvTmmbr(mmv, 900), MMV_RESULT_OK);
    const auto calls = FakeVimoCalls("VIMO_V_Decoder_SetHighExtAttribute");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], 0x88u);
    EXPECT_EQ(calls[0].args[1], 102u);
    // The rate travels in a uint32_t record behind the attribute number, not as a plain argument,
    // so it is unpacked here.
    EXPECT_EQ(RecordOf<uint32_t>(calls[0]), 900u);
    FakeVimoFail("VIMO_V_Decoder_SetHighExtAttribute", 3);
    EXPECT_EQ(MMVRecvTmmbr(mmv, 900), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("err>VIMO_V_Decoder_SetHighExtAttribute:ret(3)"));
}

TEST_F(MmvKeyFrame, AssignedTmmbrUnderTheLimit) {
    // Limit 3000 cuts a request of 5000 to 3000 and leaves 2000 and 3000 as they are. Limit 0
    // means no limit, so 5000 passes whole.
    struct Case {
        uint32_t limit, request, assigned;
    } cases[] = {{3000, 5000, 3000}, {0, 5000, 5000}, {3000, 2000, 2000}, {3000, 3000, 3000}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        FakeVimoClearCalls();
        tagMMV* mmv = Channel();
        mmv->hEncChannel = 0x77;
        mmv->uiTmmbrMaxBitRate = c.limit;
        EXPECT_EQ(MMVSetTmmbrBandwidth(mmv, c.request), MMV_RESULT_OK);
        const auto calls = FakeVimoCalls("VIMO_V_Encoder_SetAssignedTMMBR");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{0x77, c.assigned}));
    }
    // The engine's code (here 2, which would read as "not initialised") becomes a plain failure.
    FakeVimoFail("VIMO_V_Encoder_SetAssignedTMMBR", 2);
    // Unlike the two calls tested above, which log an engine error and still return MMV_RESULT_OK,
    // this one reports the failure to its caller.
    EXPECT_EQ(MMVSetTmmbrBandwidth(Channel(), 100), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("VIMO_V_Encoder_SetAssignedTMMBR failed, ret:2 captureType:0"));
}

TEST_F(MmvKeyFrame, FlowControlChecks) {
    int foreign = 0;
    // The start check comes before the handle check: this foreign pointer gives MMV_RESULT_UNINIT
    // now and MMV_RESULT_FAIL once the module is started.
    EXPECT_EQ(MMVEncoderSendFlowCtrlInd(&foreign, 1), MMV_RESULT_UNINIT);
    EXPECT_TRUE(Logged("err>MMV not inited"));
    Start();
    tagMMV* mmv = Channel();
    for (auto op : {MMVEncoderSendFlowCtrlInd, MMVEncoderSendFlowCtrlReq}) {
        EXPECT_EQ(op(mmv, 500), MMV_RESULT_OK);
        EXPECT_EQ(op(nullptr, 500), MMV_RESULT_NULL_CHANNEL);
        EXPECT_EQ(op(&foreign, 500), MMV_RESULT_FAIL);
    }
    EXPECT_TRUE(Logged("err>NULL == hMmv"));
    EXPECT_TRUE(Logged("err>FALSE == CheckInstance(pstMmv)"));
    // This covers the accepted calls too: a valid channel gets MMV_RESULT_OK without anything
    // being passed to the engine.
    EXPECT_TRUE(FakeVimoCalls().empty());
}

}  // namespace
