// The channel's receive side on the scripted engine: the decoder records (parameter record words, payload list,
// FEC, ARQ, FIR), MMVSetFecRecv and MMVSetARQCaps, the decoder steps with their state tables and events, and the
// IDR request thread's pacing.

#include <atomic>
#include <chrono>
#include <thread>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;

struct SeenEvent {
    uint32_t event;
    std::vector<uint8_t> data;
};
std::mutex g_eventLock;
std::vector<SeenEvent> g_seen;

int32_t OnEvent(MMV_HANDLE, uint32_t uiEvent, void*, void* pData, uint32_t uiLength) {
    std::lock_guard<std::mutex> hold(g_eventLock);
    const auto* bytes = static_cast<const uint8_t*>(pData);
    g_seen.push_back({uiEvent, bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + uiLength) : std::vector<uint8_t>{}});
    return 0;
}

std::vector<uint32_t> SeenEvents() {
    std::lock_guard<std::mutex> hold(g_eventLock);
    std::vector<uint32_t> out;
    for (const auto& e : g_seen) out.push_back(e.event);
    return out;
}

size_t Count(const std::string& name) { return FakeVimoCalls(name).size(); }

void NoSleep(uint32_t) {}

class MmvDecoder : public MmvTest {
protected:
    void SetUp() override {
        MmvTest::SetUp();
        std::lock_guard<std::mutex> hold(g_eventLock);
        g_seen.clear();
        g_pfnMmvSleepMs.store(NoSleep);
    }
    void TearDown() override {
        g_pfnMmvSleepMs.store(nullptr);
        for (auto& cb : g_ExRenderCallBack) cb.store(nullptr);
        MmvTest::TearDown();
    }
    // A channel with a decoder handle and the settings of a plain H.264 camera channel.
    tagMMV* Decoder(uint32_t capture = MMV_CAPTURE_CAMERA) {
        tagMMV* mmv = Channel();
        mmv->hDecChannel = 0x88;
        mmv->iDecCodNo = 0;
        mmv->iEncCodNo = 0;
        mmv->enCaptureType = capture;
        mmv->uiDecPayloadType = 96;
        mmv->enMediaType = MMV_VIDEO;
        return mmv;
    }
    std::vector<VIMO_V_DECODER_PARAMS> Records() {
        std::vector<VIMO_V_DECODER_PARAMS> out;
        for (const auto& c : FakeVimoCalls("VIMO_V_Decoder_SetParams")) out.push_back(RecordOf<VIMO_V_DECODER_PARAMS>(c));
        return out;
    }
};

void FrameSink(uint32_t, uint32_t, uint8_t*, uint32_t) {}

// ---- Parameter records ----

TEST_F(MmvDecoder, AntiPacketLossModeTable) {
    struct Case {
        const char* name;
        int32_t codec;
        uint32_t fec, arq, nack;
        int32_t encCodec;
        uint32_t mode;
    } cases[] = {
        {"h264 fec4 arq off", 0, 4, 0, 0, 0, 12},
        {"h265 fec4 arq on", 2, 4, 1, 0, 0, 33},
        {"h264 fec3", 0, 3, 1, 0, 0, 11},
        {"h263 fec3 arq on", 1, 3, 1, 0, 0, 20},
        {"private fec", 1, 1, 0, 0, 0, 10},
        {"h263 fec4 arq on", 1, 4, 1, 0, 0, 20},
        {"h263 fec4 arq off", 1, 4, 0, 0, 0, 0},
        {"other type arq off", 0, 7, 0, 0, 0, 0},
        {"nack with h264 encoder", 0, 4, 0, 1, 0, 30},
        {"nack with h263 encoder", 0, 4, 0, 1, 1, 12},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagMMV* mmv = Decoder();
        mmv->iDecCodNo = c.codec;
        mmv->uiDecFecType = c.fec;
        mmv->uiArq = c.arq;
        mmv->bSupportNack = c.nack;
        mmv->iEncCodNo = c.encCodec;
        EXPECT_EQ(DecoderAntiPktLoss(mmv), c.mode);
    }
}

TEST_F(MmvDecoder, ChannelModeTable) {
    struct Case {
        const char* name;
        uint32_t capture, tmmbr, svc, flag;
        uint32_t mode;
    } cases[] = {
        {"data with flag", MMV_CAPTURE_DATA, 1, 0, 1, 9},
        {"data tmmbr", MMV_CAPTURE_DATA, 1, 0, 0, 3},
        {"data plain", MMV_CAPTURE_DATA, 0, 0, 0, 0},
        {"camera tmmbr", MMV_CAPTURE_CAMERA, 1, 0, 1, 3},
        {"camera svc tmmbr with flag", MMV_CAPTURE_CAMERA, 1, 1, 1, 0},
        {"camera svc tmmbr no flag", MMV_CAPTURE_CAMERA, 1, 1, 0, 3},
        {"default tmmbr with flag", MMV_CAPTURE_DEFAULT, 1, 0, 1, 0},
        {"picture no tmmbr", MMV_CAPTURE_PICTURE, 0, 0, 0, 0},
    };
    Start();
    g_enChannelMode = 9;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagMMV* mmv = Decoder(c.capture);
        mmv->bEnableTmmbr = c.tmmbr;
        mmv->bSvc = c.svc;
        mmv->uiDecChannelModeFlag = c.flag;
        EXPECT_EQ(DecoderChannelMode(mmv), c.mode);
    }
    g_enChannelMode = 0;
}

TEST_F(MmvDecoder, BasicRecordWords) {
    struct Case {
        const char* name;
        uint32_t capture;
        int32_t codec;
        uint32_t hd, hdFound, virt;
        uint32_t type, width, height;
        bool rates;
    } cases[] = {
        {"camera h264", MMV_CAPTURE_CAMERA, 0, 0, 0, 0, 2000, 1920, 1088, true},
        {"hd wanted and found", MMV_CAPTURE_CAMERA, 0, 1, 1, 0, 2001, 1920, 1088, true},
        {"hd wanted, none found", MMV_CAPTURE_CAMERA, 0, 1, 0, 0, 2000, 1920, 1088, true},
        {"h263", MMV_CAPTURE_PICTURE, 1, 0, 0, 0, 2010, 704, 576, true},
        {"h265", MMV_CAPTURE_CAMERA, 2, 0, 0, 0, 2030, 1920, 1080, true},
        {"codec 7 as h264", MMV_CAPTURE_DEFAULT, 7, 0, 0, 0, 2000, 1920, 1088, false},
        {"data", MMV_CAPTURE_DATA, 0, 0, 0, 0, 2000, 1920, 1088, true},
        {"virtual data", MMV_CAPTURE_DATA, 0, 0, 0, 1, 2000, 1920, 1088, false},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagMMV* mmv = Decoder(c.capture);
        mmv->iDecCodNo = c.codec;
        mmv->bHDDecoder = c.hd;
        g_bSupportH264HdDecoder = static_cast<uint8_t>(c.hdFound);
        mmv->bDecIsVirtual = c.virt;
        mmv->uiTmmbrBitRate = 800;
        mmv->uiTmmbrMinBitRate = 100;
        mmv->uiTmmbrMaxBitRate = 2000;
        FakeVimoClearCalls();
        ASSERT_EQ(DecoderSetBasicParams(mmv), 0u);
        const auto records = Records();
        ASSERT_EQ(records.size(), 1u);
        const auto& p = records[0];
        EXPECT_EQ(p.bDataChannel, c.capture == MMV_CAPTURE_DATA ? 1u : 0u);
        EXPECT_EQ(p.uiDecoderType, c.type);
        EXPECT_EQ(p.usCurrentPt, 96u);
        EXPECT_EQ(p.uiMaxWidth, c.width);
        EXPECT_EQ(p.uiMaxHeight, c.height);
        EXPECT_EQ(p.uiTmmbrBitRate, c.rates ? 800u : 0u);
        EXPECT_EQ(p.uiTmmbrMinBitRate, c.rates ? 100u : 0u);
        EXPECT_EQ(p.uiTmmbrMaxBitRate, c.rates ? 2000u : 0u);
        EXPECT_EQ(p.auiFlag[0], 1u);
        EXPECT_EQ(p.auiFlag[1], 1u);
        const auto chr = FakeVimoCalls("VIMO_V_Decoder_SetChrParams");
        ASSERT_EQ(chr.size(), 1u);
        const auto words = RecordOf<VIMO_V_DECODER_CHR_PARAMS>(chr[0]);
        EXPECT_EQ(words.auiWord[0], 33u);
        EXPECT_EQ(words.auiWord[1], 5u);
        EXPECT_EQ(words.auiWord[2], 25u);
    }
    g_bSupportH264HdDecoder = 0;
}

TEST_F(MmvDecoder, TmmbrFloorFromTheLastAdaptiveEntry) {
    Start();
    tagMMV* mmv = Decoder();
    mmv->uiTmmbrMinBitRate = 100;
    for (uint32_t i = 0; i < 4; ++i) mmv->astResolutionAdj[i].uiMinBitRate = 1000 + i;
    const uint32_t counts[] = {0, 1, 3, 9};
    const uint32_t floors[] = {100, 100, 1002, 1003};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(counts[i]);
        mmv->uiResolutionAdjNum = counts[i];
        FakeVimoClearCalls();
        ASSERT_EQ(DecoderSetBasicParams(mmv), 0u);
        EXPECT_EQ(Records().at(0).uiTmmbrMinBitRate, floors[i]);
    }
}

TEST_F(MmvDecoder, PayloadListSkipsAndCuts) {
    Start();
    tagMMV* mmv = Decoder(MMV_CAPTURE_DATA);
    const uint16_t list[] = {96, 200, 96};
    memcpy(mmv->ausDecPtList, list, sizeof list);
    mmv->usDecPtNum = 3;
    ASSERT_EQ(DecoderSetBasicParams(mmv), 0u);
    EXPECT_EQ(Records().size(), 1u);  // both entries skipped

    // Extra types with their codecs; a count above 18 reads 18 entries only.
    for (uint16_t i = 0; i < 18; ++i) {
        mmv->ausDecPtList[i] = static_cast<uint16_t>(100 + i);
        mmv->ausDecPtCodec[i] = i == 1 ? 1 : 0;
    }
    mmv->usDecPtNum = 40;
    mmv->bSvc = 1;
    g_enChannelMode = 5;
    FakeVimoClearCalls();
    ASSERT_EQ(DecoderSetBasicParams(mmv), 0u);
    const auto records = Records();
    ASSERT_EQ(records.size(), 19u);
    EXPECT_EQ(records[0].uiChannelMode, 0u);
    EXPECT_EQ(records[1].usCurrentPt, 100u);
    EXPECT_EQ(records[1].uiChannelMode, 5u);
    EXPECT_EQ(records[2].uiDecoderType, 2010u);
    EXPECT_EQ(records[2].uiMaxWidth, 704u);
    EXPECT_EQ(records[18].usCurrentPt, 117u);
    g_enChannelMode = 0;

    // A refused extra entry ends the step with 1.
    FakeVimoFail("VIMO_V_Decoder_SetParams", 5);
    FakeVimoClearCalls();
    EXPECT_EQ(DecoderSetBasicParams(mmv), 1u);
    EXPECT_EQ(Records().size(), 1u);
    EXPECT_TRUE(Logged("err>VIMO_V_Decoder_SetParams:5"));
    EXPECT_EQ(Count("VIMO_V_Decoder_SetChrParams"), 0u);
}

TEST_F(MmvDecoder, HeaderExtensionAttribute) {
    struct Case {
        uint32_t id;
        int32_t encCodec;
        bool set;
    } cases[] = {{0, 0, false}, {1, 0, true}, {14, 0, true}, {15, 0, false}, {5, 1, false}};
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        tagMMV* mmv = Decoder();
        mmv->uiRtpHdrExtId = c.id;
        mmv->iEncCodNo = c.encCodec;
        FakeVimoClearCalls();
        ASSERT_EQ(DecoderSetBasicParams(mmv), 0u);
        const auto calls = FakeVimoCalls("VIMO_V_Decoder_SetHighExtAttribute");
        ASSERT_EQ(calls.size(), c.set ? 1u : 0u);
        if (c.set) {
            EXPECT_EQ(calls[0].args[1], 101u);
            ASSERT_EQ(calls[0].record.size(), 1u);
            EXPECT_EQ(calls[0].record[0], c.id);
        }
    }
}

TEST_F(MmvDecoder, FecArqAndFirSteps) {
    Start();
    tagMMV* mmv = Decoder();
    mmv->uiDecFecType = 1;
    mmv->uiDecFecPt1 = 110;
    mmv->uiDecFecPt2 = 111;
    EXPECT_EQ(DecoderSetFecParams(mmv, 0x99), 0u);
    auto fec = FakeVimoCalls("VIMO_V_Decoder_SetPrivateFecParams");
    ASSERT_EQ(fec.size(), 1u);
    EXPECT_EQ(fec[0].args[0], 0x99u);
    const auto record = RecordOf<VIMO_V_ENCODER_PRIVATE_FEC_PARAMS>(fec[0]);
    EXPECT_EQ(record.uiPayloadType1, 111u);  // the second word first
    EXPECT_EQ(record.uiPayloadType2, 110u);
    EXPECT_EQ(Count("VIMO_V_Decoder_SetArqParams"), 0u);

    const uint32_t types[] = {0, 5, 3};
    for (uint32_t type : types) {
        SCOPED_TRACE(type);
        mmv->uiDecFecType = type;
        mmv->uiArq = 1;
        mmv->uiArqLatency = 150;
        FakeVimoClearCalls();
        FakeVimoFail("VIMO_V_Decoder_SetArqParams", 3);
        EXPECT_EQ(DecoderSetFecParams(mmv, 0x99), 0u);  // refusals are only logged
        const auto arq = FakeVimoCalls("VIMO_V_Decoder_SetArqParams");
        ASSERT_EQ(arq.size(), type == 3 ? 0u : 1u);
        if (!arq.empty()) {
            EXPECT_EQ(arq[0].args[1], 150u);
        }
    }
    EXPECT_EQ(DecoderSetFecParams(nullptr, 0x99), 4u);

    EXPECT_EQ(DecoderSetRtcpParams(mmv, 0x42), 0u);
    auto fir = FakeVimoCalls("VIMO_V_Decoder_SetFirParams");
    ASSERT_EQ(fir.size(), 1u);
    EXPECT_EQ(fir[0].args, (std::vector<uint64_t>{0x42, 1}));
    FakeVimoFail("VIMO_V_Decoder_SetFirParams", 2);
    EXPECT_EQ(DecoderSetRtcpParams(mmv, 0x42), 1u);
    EXPECT_TRUE(Logged("err>VIMO_V_Decoder_SetFirParams:ret(2)"));
    EXPECT_EQ(DecoderSetRtcpParams(nullptr, 0x42), 4u);
    EXPECT_EQ(DecoderSetParams(nullptr), 4u);
    EXPECT_EQ(DecoderSetBasicParams(nullptr), 4u);
}

TEST_F(MmvDecoder, SetFecRecvChecksAndChanges) {
    const uint32_t fec[3] = {120, 121, 1};
    int foreign = 0;
    EXPECT_EQ(MMVSetFecRecv(&foreign, fec), MMV_RESULT_UNINIT);
    Start();
    tagMMV* mmv = Decoder();
    EXPECT_EQ(MMVSetFecRecv(mmv, nullptr), MMV_RESULT_NULL_CHANNEL);
    EXPECT_TRUE(Logged("pstFecParams is null!"));
    EXPECT_EQ(MMVSetFecRecv(nullptr, fec), MMV_RESULT_FAIL);
    EXPECT_EQ(MMVSetFecRecv(&foreign, fec), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("can not find the instance!"));
    EXPECT_TRUE(FakeVimoCalls().empty());

    ASSERT_EQ(MMVSetFecRecv(mmv, fec), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiDecFecPt2, 120u);
    EXPECT_EQ(mmv->uiDecFecPt1, 121u);
    EXPECT_EQ(mmv->uiDecFecType, 1u);
    EXPECT_EQ(Count("VIMO_V_Decoder_SetParams"), 1u);
    EXPECT_EQ(Count("VIMO_V_Decoder_SetPrivateFecParams"), 1u);

    // The same type again: nothing changes, not even the words.
    const uint32_t same[3] = {1, 2, 1};
    FakeVimoClearCalls();
    ASSERT_EQ(MMVSetFecRecv(mmv, same), MMV_RESULT_OK);
    EXPECT_TRUE(FakeVimoCalls().empty());
    EXPECT_EQ(mmv->uiDecFecPt2, 120u);

    // No decoder: nothing changes.
    mmv->hDecChannel = 0;
    const uint32_t other[3] = {1, 2, 4};
    ASSERT_EQ(MMVSetFecRecv(mmv, other), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiDecFecType, 1u);
    EXPECT_TRUE(FakeVimoCalls().empty());
}

TEST_F(MmvDecoder, SetArqCaps) {
    int foreign = 0;
    EXPECT_EQ(MMVSetARQCaps(&foreign, 1), MMV_RESULT_UNINIT);
    Start();
    tagMMV* mmv = Decoder();
    EXPECT_EQ(MMVSetARQCaps(nullptr, 1), MMV_RESULT_FAIL);
    EXPECT_EQ(MMVSetARQCaps(&foreign, 1), MMV_RESULT_FAIL);
    // No encoder: kept, also for the decoder.
    EXPECT_EQ(MMVSetARQCaps(mmv, 1), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiArq, 0u);
    EXPECT_TRUE(FakeVimoCalls().empty());

    mmv->hEncChannel = 0x77;
    mmv->uiEncWidth = 640;
    mmv->uiEncHeight = 360;
    mmv->uiEncFrameRate = 30;
    mmv->uiEncBitRate = 1000;
    EXPECT_EQ(MMVSetARQCaps(mmv, 1), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiArq, 1u);
    EXPECT_GE(Count("VIMO_V_Encoder_SetParams"), 1u);
    EXPECT_EQ(Count("VIMO_V_Encoder_SetArsParams"), 1u);
    EXPECT_EQ(Count("VIMO_V_Decoder_SetParams"), 1u);
    EXPECT_EQ(Records().back().eAntiPktLoss, 20u);  // H.264, no FEC, ARQ on
    FakeVimoClearCalls();
    EXPECT_EQ(MMVSetARQCaps(mmv, 1), MMV_RESULT_OK);  // unchanged: no engine call
    EXPECT_TRUE(FakeVimoCalls().empty());

    // The decoder's refusal is the result.
    FakeVimoFail("VIMO_V_Decoder_SetParams", 3);
    EXPECT_EQ(MMVSetARQCaps(mmv, 0), 1);
    EXPECT_EQ(mmv->uiArq, 0u);
}

// ---- Decoder steps ----

TEST_F(MmvDecoder, OpenCreatesOnceWithJitterBufferAndCallbacks) {
    Start();
    tagMMV* mmv = Decoder();
    mmv->hDecChannel = 0;
    mmv->pfnEventCallback.store(OnEvent);
    g_ExRenderCallBack[MMV_FRAME_REMOTE].store(reinterpret_cast<void*>(FrameSink));
    ASSERT_EQ(OpenDecoder(mmv), 1u);
    EXPECT_NE(mmv->hDecChannel, 0u);
    EXPECT_EQ(mmv->bIsNewDec, 1u);
    EXPECT_EQ(mmv->uiOpenedStatus & 8, 8u);
    EXPECT_EQ(Count("VIMO_V_Decoder_Create"), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Decoder_Create")[0].args[1], 1u);
    auto hooks = FakeVimoCalls("VIMO_V_DFX_SetHookCallback");
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].args[2], 7u);
    EXPECT_EQ(hooks[0].args[3], reinterpret_cast<uintptr_t>(&CallbackRemoteFrame));
    const auto grell = FakeVimoCalls("VIMO_V_Decoder_SetGRELLParam");
    ASSERT_EQ(grell.size(), 1u);
    EXPECT_EQ(grell[0].args[1], 0u);
    const auto jb = RecordOf<VIMO_V_DECODER_JB_PARAMS>(FakeVimoCalls("VIMO_V_Decoder_SetJBParam").at(0));
    EXPECT_EQ(jb.uiReserved1, 0u);
    EXPECT_EQ(jb.uiMaxJbDepth, 2500u);
    EXPECT_EQ(jb.uiFrameBuildDelay, 0u);
    EXPECT_EQ(jb.uiReserved2, 0u);
    std::vector<uint64_t> types;
    for (const auto& c : FakeVimoCalls("VIMO_V_Engine_SetMsgCallback")) types.push_back(c.args[1]);
    EXPECT_EQ(types, (std::vector<uint64_t>{400, 404, 401}));
    EXPECT_EQ(SeenEvents(), (std::vector<uint32_t>{MMV_IDR_REQUEST_RESET}));

    // Again: the same decoder, parameters and callbacks set again, event 17 again.
    FakeVimoClearCalls();
    ClearLines();
    const VIMO_V_HANDLE first = mmv->hDecChannel;
    ASSERT_EQ(OpenDecoder(mmv), 1u);
    EXPECT_TRUE(Logged("not Opened, Opening"));
    EXPECT_EQ(mmv->hDecChannel, first);
    EXPECT_EQ(Count("VIMO_V_Decoder_Create"), 0u);
    EXPECT_EQ(Count("VIMO_V_Decoder_SetJBParam"), 0u);
    EXPECT_EQ(Count("VIMO_V_Decoder_SetParams"), 1u);
    EXPECT_EQ(Count("VIMO_V_Engine_SetMsgCallback"), 3u);
    EXPECT_EQ(SeenEvents().size(), 2u);
}

TEST_F(MmvDecoder, OpenHooksAndGrellTable) {
    struct Case {
        const char* name;
        uint32_t capture;
        bool window, remoteCb, dataCb;
        uint32_t grell1, grell2;
        uintptr_t hook;  // 0: none
        uint32_t enable, delay, depth;
    } cases[] = {
        {"camera with window", MMV_CAPTURE_CAMERA, true, true, false, 0, 0, 0, 0, 0, 2500},
        {"picture no window", MMV_CAPTURE_PICTURE, false, true, false, 0, 1, reinterpret_cast<uintptr_t>(&CallbackRemoteFrame), 1, 1500, 6000},
        {"camera no callback", MMV_CAPTURE_CAMERA, false, false, false, 1, 0, 0, 1, 1500, 6000},
        {"data with callback", MMV_CAPTURE_DATA, false, false, true, 2, 0, reinterpret_cast<uintptr_t>(&CallbackDataFrame), 0, 0, 2500},
        {"data without callback", MMV_CAPTURE_DATA, false, true, false, 0, 0, 0, 0, 0, 2500},
        {"default", MMV_CAPTURE_DEFAULT, false, true, true, 0, 0, 0, 0, 0, 2500},
    };
    Start();
    int window = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagMMV* mmv = Decoder(c.capture);
        mmv->hDecChannel = 0;
        mmv->hRmtWindow = c.window ? &window : nullptr;
        mmv->uiGrellMode1 = c.grell1;
        mmv->uiGrellMode2 = c.grell2;
        g_ExRenderCallBack[MMV_FRAME_REMOTE].store(c.remoteCb ? reinterpret_cast<void*>(FrameSink) : nullptr);
        g_ExRenderCallBack[MMV_FRAME_DATA].store(c.dataCb ? reinterpret_cast<void*>(FrameSink) : nullptr);
        FakeVimoClearCalls();
        ASSERT_EQ(OpenDecoder(mmv), 1u);
        const auto hooks = FakeVimoCalls("VIMO_V_DFX_SetHookCallback");
        ASSERT_EQ(hooks.size(), c.hook != 0 ? 1u : 0u);
        if (c.hook != 0) {
            EXPECT_EQ(hooks[0].args[3], c.hook);
        }
        const auto grell = FakeVimoCalls("VIMO_V_Decoder_SetGRELLParam").at(0);
        EXPECT_EQ(grell.args[1], c.enable);
        const auto g = RecordOf<VIMO_V_DECODER_GRELL_PARAMS>(grell);
        EXPECT_EQ(g.uiFrameBuildDelay, c.delay);
        EXPECT_EQ(g.uiReserved, 0u);
        const auto jb = RecordOf<VIMO_V_DECODER_JB_PARAMS>(FakeVimoCalls("VIMO_V_Decoder_SetJBParam").at(0));
        EXPECT_EQ(jb.uiFrameBuildDelay, c.delay);
        EXPECT_EQ(jb.uiMaxJbDepth, c.depth);
    }
}

TEST_F(MmvDecoder, OpenTmmbrRegistrationAndFailures) {
    Start();
    struct Case {
        const char* name;
        uint32_t tmmbr, svc, capture;
        bool registered, local;
    } cases[] = {
        {"tmmbr camera", 1, 0, MMV_CAPTURE_CAMERA, true, true},
        {"tmmbr data", 1, 0, MMV_CAPTURE_DATA, true, false},
        {"tmmbr multi-stream", 1, 1, MMV_CAPTURE_CAMERA, false, false},
        {"no tmmbr", 0, 0, MMV_CAPTURE_CAMERA, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagMMV* mmv = Decoder(c.capture);
        mmv->hDecChannel = 0;
        mmv->hEncChannel = 0x77;
        mmv->bEnableTmmbr = c.tmmbr;
        mmv->bSvc = c.svc;
        FakeVimoClearCalls();
        ASSERT_EQ(OpenDecoder(mmv), 1u);
        bool has408 = false, has620 = false;
        for (const auto& call : FakeVimoCalls("VIMO_V_Engine_SetMsgCallback")) {
            if (call.args[1] == 408) has408 = true;
            if (call.args[1] == 620) has620 = true;
        }
        EXPECT_EQ(has408, c.registered);
        EXPECT_EQ(has620, c.local);
    }

    struct Failure {
        const char* call;
        const char* text;
    } failures[] = {{"VIMO_V_Decoder_Create", "err>VIMO_V_Decoder_Create:ret(6)"},
                    {"VIMO_V_Decoder_SetGRELLParam", "err>VIMO_V_Decoder_SetGRELLParam:ret(6)"},
                    {"VIMO_V_Decoder_SetJBParam", "err>VIMO_V_Decoder_SetJBParam:ret(6)"}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.call);
        tagMMV* mmv = Decoder();
        mmv->hDecChannel = 0;
        mmv->pfnEventCallback.store(OnEvent);
        FakeVimoFail(f.call, 6);
        ClearLines();
        EXPECT_EQ(OpenDecoder(mmv), 0u);
        EXPECT_TRUE(Logged(f.text));
        EXPECT_EQ(mmv->uiOpenedStatus & 8, 0u);
        FakeVimoFail(f.call, 0);
        // A decoder already made is kept for the next open.
        const VIMO_V_HANDLE kept = mmv->hDecChannel;
        FakeVimoClearCalls();
        EXPECT_EQ(OpenDecoder(mmv), 1u);
        if (kept != 0) {
            EXPECT_EQ(Count("VIMO_V_Decoder_Create"), 0u);
        }
    }
    // Refused parameters and callbacks do not fail the open.
    tagMMV* mmv = Decoder();
    mmv->hDecChannel = 0;
    FakeVimoFail("VIMO_V_Decoder_SetParams", 3);
    FakeVimoFail("VIMO_V_Engine_SetMsgCallback", 3);
    EXPECT_EQ(OpenDecoder(mmv), 1u);
    EXPECT_TRUE(Logged("err>VIMO_V_Decoder_SetParams:3"));
    EXPECT_EQ(OpenDecoder(nullptr), 0u);
}

TEST_F(MmvDecoder, StartStateTableEventsAndAuxPackets) {
    Start();
    struct Case {
        const char* name;
        uint32_t started, wanted;
        const char* text;
        bool acts;
    } cases[] = {
        {"both", 8, 8, "Started, Starting", false},
        {"started only", 8, 0, "Started, not Starting", false},
        {"neither", 0, 0, "not Started, not Starting", false},
        {"wanted only", 0, 8, "not Started, Starting", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagMMV* mmv = Decoder();
        mmv->uiStartedStatus = c.started;
        mmv->uiStartSwitch = c.wanted;
        FakeVimoClearCalls();
        ClearLines();
        EXPECT_EQ(StartDecoder(mmv), 1u);
        EXPECT_TRUE(Logged(c.text));
        EXPECT_EQ(Count("VIMO_V_Decoder_Start"), c.acts ? 1u : 0u);
    }

    const int32_t codecs[] = {0, 1, 2, 7};
    const char* names[] = {"H264", "H263", "H265", "Unknown"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        tagMMV* mmv = Decoder();
        mmv->iDecCodNo = codecs[i];
        mmv->uiStartSwitch = 8;
        mmv->bDecodeSuccessReported.store(1);
        mmv->uiIdrRequestCount.store(5);
        mmv->pfnEventCallback.store(OnEvent);
        {
            std::lock_guard<std::mutex> hold(g_eventLock);
            g_seen.clear();
        }
        ASSERT_EQ(StartDecoder(mmv), 1u);
        EXPECT_EQ(mmv->uiStartedStatus & 8, 8u);
        EXPECT_EQ(mmv->bDecStarted.load(), 1u);
        EXPECT_EQ(mmv->bDecodeSuccessReported.load(), 0u);
        EXPECT_EQ(mmv->uiIdrRequestCount.load(), 0u);
        std::lock_guard<std::mutex> hold(g_eventLock);
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].event, static_cast<uint32_t>(MMV_CODEC_INFO));
        ASSERT_EQ(g_seen[0].data.size(), 36u);
        MMV_CODEC_INFO_DATA info;
        memcpy(&info, g_seen[0].data.data(), sizeof info);
        EXPECT_EQ(info.uiDirection, 2u);
        EXPECT_STREQ(info.acCodecName, names[i]);
    }

    // A refused start: event 12, not started.
    tagMMV* mmv = Decoder();
    mmv->uiStartSwitch = 8;
    mmv->pfnEventCallback.store(OnEvent);
    {
        std::lock_guard<std::mutex> hold(g_eventLock);
        g_seen.clear();
    }
    FakeVimoFail("VIMO_V_Decoder_Start", 5);
    EXPECT_EQ(StartDecoder(mmv), 0u);
    EXPECT_EQ(mmv->uiStartedStatus & 8, 0u);
    EXPECT_EQ(SeenEvents(), (std::vector<uint32_t>{MMV_ERROR_START_RECV_ERROR}));
    FakeVimoFail("VIMO_V_Decoder_Start", 0);

    // An aux channel sends three empty packets to each remote address, even without a decoder; video sends none.
    for (uint32_t media : {static_cast<uint32_t>(MMV_AUX), static_cast<uint32_t>(MMV_VIDEO)}) {
        SCOPED_TRACE(media);
        LoopbackPair pair;
        tagMMV* aux = Decoder();
        aux->hDecChannel = 0;
        aux->enMediaType = media;
        aux->pstMediaSocket = &pair.socks;
        aux->bSocketByCaller = 1;
        aux->uiStartSwitch = 8;
        ASSERT_EQ(StartDecoder(aux), 1u);
        EXPECT_EQ(aux->uiStartedStatus & 8, 0u);
        const size_t expected = media == MMV_AUX ? 3 : 0;
        const auto rtp = pair.rtp.Take(static_cast<int>(expected) + 1, expected == 0 ? 100 : 500);
        const auto rtcp = pair.rtcp.Take(static_cast<int>(expected) + 1, expected == 0 ? 100 : 500);
        ASSERT_EQ(rtp.size(), expected);
        ASSERT_EQ(rtcp.size(), expected);
        for (const auto& p : rtp) EXPECT_EQ(p, std::string("\x80\x78\0\0\0\0\0\0\0\0\0\0", 12));
        aux->pstMediaSocket = nullptr;
    }
    EXPECT_EQ(StartDecoder(nullptr), 0u);
}

TEST_F(MmvDecoder, StopAndCloseStateTables) {
    Start();
    struct Case {
        const char* name;
        uint32_t actual, wanted;
        const char* text;
        bool acts;
    } stops[] = {
        {"neither", 0, 0, "Stoped, Stoping", false},
        {"both", 8, 8, "not Stoped, not Stoping", false},
        {"wanted only", 0, 8, "Stoped, not Stoping", false},
        {"started only", 8, 0, "not Stoped, Stoping", true},
    };
    for (const auto& c : stops) {
        SCOPED_TRACE(c.name);
        tagMMV* mmv = Decoder();
        mmv->uiStartedStatus = c.actual;
        mmv->uiStartSwitch = c.wanted;
        mmv->bDecStarted.store(c.actual != 0 ? 1 : 0);
        FakeVimoClearCalls();
        ClearLines();
        EXPECT_EQ(StopDecoder(mmv), 1u);
        EXPECT_TRUE(Logged(c.text));
        EXPECT_EQ(Count("VIMO_V_Decoder_Stop"), c.acts ? 1u : 0u);
        if (c.acts) {
            EXPECT_EQ(mmv->uiStartedStatus & 8, 0u);
            EXPECT_EQ(mmv->bDecStarted.load(), 0u);
        }
    }
    // A refused stop still counts as stopped.
    tagMMV* mmv = Decoder();
    mmv->uiStartedStatus = 8;
    FakeVimoFail("VIMO_V_Decoder_Stop", 4);
    EXPECT_EQ(StopDecoder(mmv), 1u);
    EXPECT_EQ(mmv->uiStartedStatus & 8, 0u);
    EXPECT_TRUE(Logged("err>VIMO_V_Decoder_Stop:4"));
    FakeVimoFail("VIMO_V_Decoder_Stop", 0);

    Case closes[] = {
        {"neither", 0, 0, "Closed, Closing", false},
        {"both", 8, 8, "not Closed, not Closing", false},
        {"wanted only", 0, 8, "Closed, not Closing", false},
        {"opened only", 8, 0, "not Closed, Closing", true},
    };
    for (const auto& c : closes) {
        SCOPED_TRACE(c.name);
        tagMMV* ch = Decoder();
        ch->uiOpenedStatus = c.actual;
        ch->uiOpenSwitch = c.wanted;
        ch->uiStartedStatus = 8;
        ch->uiStartSwitch = 8;
        FakeVimoClearCalls();
        ClearLines();
        EXPECT_EQ(CloseDecoder(ch), 1u);
        EXPECT_TRUE(Logged(c.text));
        EXPECT_EQ(Count("VIMO_V_Decoder_Delete"), c.acts ? 1u : 0u);
        if (!c.acts) {
            EXPECT_EQ(ch->hDecChannel, 0x88u);
            continue;
        }
        EXPECT_EQ(ch->hDecChannel, 0u);
        EXPECT_EQ(ch->uiOpenedStatus & 8, 0u);
        EXPECT_EQ(ch->uiStartSwitch & 8, 0u);
        EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Decoder_Stop", "VIMO_V_DFX_SetHookCallback",
                                                      "VIMO_V_DFX_SetHookCallback", "VIMO_V_Engine_SetMsgCallback",
                                                      "VIMO_V_Engine_SetMsgCallback", "VIMO_V_Engine_SetMsgCallback",
                                                      "VIMO_V_Decoder_Delete"}));
        std::vector<uint64_t> types;
        for (const auto& call : FakeVimoCalls("VIMO_V_Engine_SetMsgCallback")) {
            types.push_back(call.args[1]);
            EXPECT_EQ(call.args[3], 0u);
        }
        EXPECT_EQ(types, (std::vector<uint64_t>{400, 401, 404}));
    }
    // Without a decoder; and a refused delete still forgets the handle; down-stream decoders go too.
    tagMMV* none = Decoder();
    none->hDecChannel = 0;
    none->uiOpenedStatus = 8;
    ClearLines();
    EXPECT_EQ(CloseDecoder(none), 1u);
    EXPECT_EQ(CountLogged("DecChannel is NULL."), 2u);
    tagMMV* refused = Decoder();
    refused->uiOpenedStatus = 8;
    refused->astSvcDownStream[3].uiSsrc = 77;
    refused->astSvcDownStream[3].hDecChannel = 0x99;
    refused->astSvcDownStream[3].bDecStarted = 1;
    FakeVimoFail("VIMO_V_Decoder_Delete", 3);
    FakeVimoClearCalls();
    EXPECT_EQ(CloseDecoder(refused), 1u);
    EXPECT_EQ(refused->hDecChannel, 0u);
    EXPECT_EQ(refused->astSvcDownStream[3].hDecChannel, 0u);
    EXPECT_EQ(refused->astSvcDownStream[3].uiSsrc, 0u);
    EXPECT_EQ(Count("VIMO_V_Decoder_Delete"), 2u);
    EXPECT_EQ(CloseDecoder(nullptr), 0u);
}

TEST_F(MmvDecoder, InputPacketPassesKindAndLogsRefusals) {
    Start();
    const uint8_t packet[4] = {1, 2, 3, 4};
    EngineDecoderInputPacket(0x88, packet, 4, 1);
    const auto calls = FakeVimoCalls("VIMO_V_Decoder_InputPacket");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{0x88, 4, 1}));
    EXPECT_EQ(calls[0].record, (std::vector<uint8_t>{1, 2, 3, 4}));
    FakeVimoFail("VIMO_V_Decoder_InputPacket", 2);
    EngineDecoderInputPacket(0x88, packet, 4, 0);
    EXPECT_TRUE(Logged("err>VIMO_V_Decoder_InputPacket error(ret:2) for rtp"));
}

// ---- IDR request thread ----

// Runs the loop's arithmetic: examination, then a 20 ms tick. A request set at tick r is seen at the returned ticks.
std::vector<uint32_t> IdrEventTicks(tagMMV* mmv, const std::vector<uint32_t>& requestTicks, uint32_t until) {
    MmvIdrState state;
    std::vector<uint32_t> out;
    for (uint32_t t = 0; t < until; ++t) {
        for (uint32_t r : requestTicks)
            if (r == t) mmv->bIdrRequestPending.store(1);
        if (MmvIdrTick(state, mmv)) out.push_back(t);
        ++state.ticks;
    }
    return out;
}

TEST_F(MmvDecoder, IdrPacing) {
    Start();
    tagMMV* mmv = Decoder();
    mmv->pfnEventCallback.store(OnEvent);
    // Pending at the start: the first tick.
    EXPECT_EQ(IdrEventTicks(mmv, {0}, 10), (std::vector<uint32_t>{0}));
    // First event at 0; a second request 1 s later is seen 250 ticks after the first; a third just after that
    // examination waits 250 more.
    EXPECT_EQ(IdrEventTicks(mmv, {0, 50, 251}, 600), (std::vector<uint32_t>{0, 250, 500}));
    // Requests between two examinations give one event.
    EXPECT_EQ(IdrEventTicks(mmv, {0, 10, 20, 30}, 400), (std::vector<uint32_t>{0, 250}));
    // An examination without a request starts another full wait.
    EXPECT_EQ(IdrEventTicks(mmv, {0, 260}, 800), (std::vector<uint32_t>{0, 500}));
    // Before any event, a request is answered at the next tick.
    EXPECT_EQ(IdrEventTicks(mmv, {37}, 100), (std::vector<uint32_t>{37}));

    // No event callback: the request stays pending; with one set, the next examination raises it.
    mmv->pfnEventCallback.store(nullptr);
    mmv->bIdrRequestPending.store(1);
    MmvIdrState state;
    EXPECT_FALSE(MmvIdrTick(state, mmv));
    EXPECT_EQ(mmv->bIdrRequestPending.load(), 1u);
    mmv->pfnEventCallback.store(OnEvent);
    EXPECT_TRUE(MmvIdrTick(state, mmv));
    EXPECT_EQ(mmv->bIdrRequestPending.load(), 0u);
    EXPECT_TRUE(Logged("MMV_NEED_I_FRAME! enMediaType:1"));
    for (uint32_t e : SeenEvents()) EXPECT_EQ(e, static_cast<uint32_t>(MMV_NEED_I_FRAME));
}

TEST_F(MmvDecoder, IdrThreadRunsAndEnds) {
    g_pfnMmvSleepMs.store(nullptr);  // real 20 ms ticks
    Start();
    tagMMV* mmv = Decoder();
    mmv->pfnEventCallback.store(OnEvent);
    mmv->bIdrRequestPending.store(1);
    ASSERT_TRUE(MmvStartIdrThread(mmv));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SeenEvents().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(SeenEvents(), (std::vector<uint32_t>{MMV_NEED_I_FRAME}));
    const auto begin = std::chrono::steady_clock::now();
    MmvStopIdrThread(mmv);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1500));
    EXPECT_EQ(mmv->hIFrameThreadSem, nullptr);
    EXPECT_TRUE(Logged("VideoIdrRequest leave"));
    // A null channel ends at once and posts nothing.
    EXPECT_EQ(VideoIdrRequest(nullptr), nullptr);
    EXPECT_TRUE(Logged("err>input is null"));
}

}  // namespace
