// SRTP switches: the 80-byte engine record, engine SRTP on ordinary channels (idempotent with update flag 0),
// the per-SSRC blocks on multi-stream channels, refusals of unknown suites and long keys, and the checks.
#include <string.h>

#include "cv_srtp.h"
#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;

// The defaults form a record that is accepted for sending and receiving; the refusal cases change
// one value each. An update flag of 0 means that keys already in use are left alone.
tagMMVSRTPPARAMS Caller(uint32_t cipher = 1, uint32_t auth = 3, uint32_t update = 0) {
    tagMMVSRTPPARAMS p{};
    p.ulCipherType = cipher;
    p.ulCipherKeyLen = 30;
    p.ulAuthType = auth;
    p.ulAuthKeyLen = 20;
    p.ulAuthTagLen = 10;
    p.ulSecurityServices = 3;
    // The whole array is filled, beyond the key length of 30, so a copy that runs too far shows up
    // as 0x7E at index 30 instead of 0. The first four bytes, 0x60 to 0x63, are the ASCII text
    // that the log check searches for.
    for (uint8_t i = 0; i < 64; ++i) p.aucKey[i] = static_cast<uint8_t>(0x60 + i);
    p.ulSrtpParamA = 1;     // MKI length
    p.ulSrtpParamB = 0x1A7;  // MKI byte (low 8 bits)
    p.ulChangeMark = update;
    return p;
}

class MmvSrtp : public MmvTest {};

TEST_F(MmvSrtp, EngineRecordOnOrdinaryChannels) {
    Start();
    tagMMV* mmv = Channel();
    mmv->hEncChannel = 0x51;
    mmv->hDecChannel = 0x52;
    mmv->enCaptureType = 5;  // data: window 4096
    tagMMVSRTPPARAMS p = Caller();
    // The last argument is the direction: 1 sends and goes to the encoder handle 0x51, 0 receives
    // and goes to the decoder handle 0x52.
    ASSERT_EQ(MMVEnableSrtpInfo(mmv, &p, 1), MMV_RESULT_OK);
    const auto srtp = FakeVimoCalls("VIMO_V_Encoder_SetSrtpParams");
    ASSERT_EQ(srtp.size(), 1u);
    EXPECT_EQ(srtp[0].args[0], 0x51u);
    EXPECT_EQ(srtp[0].args[1], 1u);
    // The size is asserted before the copy below, which would read past the end of a shorter
    // record.
    ASSERT_EQ(srtp[0].record.size(), 80u);
    _VIMO_V_SRTP_PARAMS r;
    memcpy(&r, srtp[0].record.data(), sizeof r);
    EXPECT_EQ(r.uiCipherType, 1u);
    EXPECT_EQ(r.uiCipherKeyLen, 30u);
    EXPECT_EQ(r.uiAuthType, 3u);
    EXPECT_EQ(r.uiAuthKeyLen, 20u);
    EXPECT_EQ(r.uiAuthTagLen, 10u);
    EXPECT_EQ(r.aucKey[0], 0x60);
    EXPECT_EQ(r.aucKey[29], 0x60 + 29);
    EXPECT_EQ(r.aucKey[30], 0);  // only the key length's bytes
    EXPECT_EQ(r.uiReserved, 1u);
    EXPECT_EQ(r.uiMkiLen, 1u);
    // Just the low byte of ulSrtpParamB is used: 0x1A7 & 0xFF = 0xA7.
    EXPECT_EQ(r.aucMki[0], 0xA7);
    EXPECT_EQ(r.window_size, 4096u);
    // One enable makes two engine calls, one for SRTP and one for SRTCP.
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetSrtcpParams").size(), 1u);
    EXPECT_EQ(mmv->bSrtpSend, 1u);
    EXPECT_TRUE(Logged("MMVEnableSrtpInfo("));
    EXPECT_TRUE(Logged("VIMO_V_Encoder_SetSrtcpParams ok"));
    // Update flag 0 with SRTP on: no engine call; with the flag set, the keys are applied again.
    FakeVimoClearCalls();
    ASSERT_EQ(MMVEnableSrtpInfo(mmv, &p, 1), MMV_RESULT_OK);
    EXPECT_TRUE(FakeVimoCalls().empty());
    p.ulChangeMark = 1;
    ASSERT_EQ(MMVEnableSrtpInfo(mmv, &p, 1), MMV_RESULT_OK);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetSrtpParams").size(), 1u);

    // Receiving on a sarvo-aux channel: window 0; an SRTCP failure leaves the SRTP flag set and gives 1.
    mmv->enCaptureType = 6;
    FakeVimoClearCalls();
    FakeVimoFail("VIMO_V_Decoder_SetSrtcpParams", 3);
    // The SRTP call has already succeeded when SRTCP is refused, and it is not undone. The caller
    // gets a failure while bSrtpRecv is 1, so the result alone does not tell whether SRTP is on.
    EXPECT_EQ(MMVEnableSrtpInfo(mmv, &p, 0), MMV_RESULT_FAIL);
    const auto dec = FakeVimoCalls("VIMO_V_Decoder_SetSrtpParams");
    ASSERT_EQ(dec.size(), 1u);
    EXPECT_EQ(dec[0].args[0], 0x52u);
    memcpy(&r, dec[0].record.data(), sizeof r);
    EXPECT_EQ(r.window_size, 0u);
    EXPECT_EQ(mmv->bSrtpRecv, 1u);
    EXPECT_TRUE(Logged("err>VIMO_V_Decoder_SetSrtcpParams:ret(3)."));

    // Disabling: enable 0 without a record, engine failures only logged.
    FakeVimoClearCalls();
    FakeVimoFail("VIMO_V_Encoder_SetSrtpParams", 3);
    // The refused SRTP call does not end the disable: SRTCP is still switched off, the flag is
    // cleared and the result is OK.
    EXPECT_EQ(MMVDisableSrtpSend(mmv), MMV_RESULT_OK);
    const auto off = FakeVimoCalls("VIMO_V_Encoder_SetSrtcpParams");
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].args[1], 0u);
    EXPECT_EQ(off[0].args[2], 0u);
    EXPECT_EQ(mmv->bSrtpSend, 0u);
    EXPECT_TRUE(Logged("err>VIMO_V_Encoder_SetSrtpParams:ret(3)."));
    EXPECT_EQ(MMVDisableSrtpRecv(mmv), MMV_RESULT_OK);
    EXPECT_EQ(mmv->bSrtpRecv, 0u);
}

TEST_F(MmvSrtp, RefusalsLeaveSrtpAsItWas) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVSRTPPARAMS p = Caller();
    // Each case differs from an accepted record in one value, so the refusal can be put down to
    // that value. The key length is not a parameter of Caller(), hence the lambda.
    const struct {
        const char* name;
        tagMMVSRTPPARAMS params;
    } cases[] = {
        {"cipher 2", Caller(2)},
        {"auth 4", Caller(1, 4)},
        {"key length 33", [] {
             tagMMVSRTPPARAMS q = Caller();
             q.ulCipherKeyLen = 33;
             return q;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const and the function takes a pointer to a record that is not, so each
        // case is copied first.
        tagMMVSRTPPARAMS q = c.params;
        EXPECT_EQ(MMVEnableSrtpInfo(mmv, &q, 1), MMV_RESULT_BAD_ARGUMENT);
        EXPECT_EQ(mmv->bSrtpSend, 0u);
    }
    // The arguments are checked before the engine is reached, so a refused record changes nothing
    // there.
    EXPECT_TRUE(FakeVimoCalls().empty());
    EXPECT_EQ(MMVEnableSrtpInfo(nullptr, &p, 1), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(MMVEnableSrtpInfo(mmv, nullptr, 1), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("hMmv or pstSrtpParams is null!"));
    // The address of a local int serves as a handle that belongs to no channel. It gives FAIL,
    // while a null handle gives BAD_ARGUMENT.
    int other = 0;
    EXPECT_EQ(MMVEnableSrtpInfo(&other, &p, 1), MMV_RESULT_FAIL);
    EXPECT_EQ(MMVDisableSrtpSend(&other), MMV_RESULT_FAIL);
    EXPECT_EQ(MMVDisableSrtpRecv(nullptr), MMV_RESULT_BAD_ARGUMENT);
    // This call returns OK even for an unknown handle and a null third argument, so its result
    // says nothing about the channel.
    EXPECT_EQ(MMVEnableSecsInfo(&other, 96, nullptr, 1), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("ucActualPT is 96 bIsSend is 1"));
    // The key never reaches a log.
    EXPECT_EQ(CountLogged("`abc"), 0u);
    MMVExit();
    // The old channel pointer is passed just as a handle here; after MMVExit the result is UNINIT,
    // not a handle error.
    EXPECT_EQ(MMVEnableSrtpInfo(mmv, &p, 1), MMV_RESULT_UNINIT);
    EXPECT_EQ(MMVDisableSrtpSend(mmv), MMV_RESULT_UNINIT);
}

TEST_F(MmvSrtp, MultiStreamChannelsUseTheBlocks) {
    Start();
    tagMMV* mmv = Channel();
    mmv->bSvc = 1;
    mmv->enCaptureType = 3;
    tagMMVSRTPPARAMS p = Caller();
    // Without an MKI, a protected packet grows by the authentication tag alone: 100 + 10 = 110
    // bytes.
    p.ulSrtpParamA = 0;
    ASSERT_EQ(MMVEnableSrtpInfo(mmv, &p, 1), MMV_RESULT_OK);
    ASSERT_EQ(MMVEnableSrtpInfo(mmv, &p, 0), MMV_RESULT_OK);
    EXPECT_EQ(mmv->bSvcSrtpSend, 1u);
    EXPECT_EQ(mmv->bSvcSrtpRecv, 1u);
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Encoder_SetSrtpParams").empty());
    EXPECT_TRUE(Logged("SRTPINFO set window_size to (4096)"));
    // The blocks protect and unprotect with the call's key.
    uint8_t packet[200] = {0x80, 96, 0x01, 0x02, 0, 0, 0, 1, 0, 0, 0x0C, 0x0D};
    int32_t len = 100;
    // The length is both input and output, and the last argument is the room in the buffer, which
    // must also hold the tag.
    ASSERT_EQ(VIMO_SrtpProtectById(VIMO_SrtpGetSend(0xC0D), packet, &len, sizeof packet), 0u);
    EXPECT_EQ(len, 110);
    ASSERT_EQ(VIMO_SrtpUnprotectById(VIMO_SrtpGetRecv(0xC0D), packet, &len), 0u);
    EXPECT_EQ(len, 100);
    // Idempotent with update flag 0: the send block keeps its SSRC; with the flag set, it is set up again.
    ClearLines();
    ASSERT_EQ(MMVEnableSrtpInfo(mmv, &p, 1), MMV_RESULT_OK);
    EXPECT_FALSE(Logged("VIMO_DisableSvcSrtp: bisend=1"));
    // The last sequence number sent is still known, so the send block was not set up again. After
    // the update below it is gone.
    EXPECT_EQ(VIMO_SrtpGetLastSendSn(0xC0D), 0x0102u);
    p.ulChangeMark = 1;
    ASSERT_EQ(MMVEnableSrtpInfo(mmv, &p, 1), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("VIMO_DisableSvcSrtp: bisend=1"));
    EXPECT_EQ(VIMO_SrtpGetLastSendSn(0xC0D), kSrtpNoSn);
    ASSERT_EQ(MMVDisableSrtpSend(mmv), MMV_RESULT_OK);
    ASSERT_EQ(MMVDisableSrtpRecv(mmv), MMV_RESULT_OK);
    EXPECT_EQ(mmv->bSvcSrtpSend, 0u);
    EXPECT_EQ(mmv->bSvcSrtpRecv, 0u);
    len = 100;
    EXPECT_EQ(VIMO_SrtpProtectById(0, packet, &len, sizeof packet), 1u);  // freed
}

}  // namespace
