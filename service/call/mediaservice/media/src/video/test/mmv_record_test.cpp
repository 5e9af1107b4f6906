// Recording on the scripted engine: MMVRecord of what a channel receives, MMVRecordEx with a channel (size clamp
// written back, source by kind, the stream procedure handed out, stale handles refused), its pause and resume,
// and the stand-alone recording's private pipeline with its engine records, its stop order and its refusals.
#include <algorithm>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCall;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;
using velkaro::testkit::FakeVimoSetCameras;

class MmvRecord : public MmvTest {
protected:
    void TearDown() override {
        // Module-wide recorders outlive a test unless stopped.
        FakeVimoFail("VIMO_V_Recorder_Delete", 0);
        MMVRecord(channels_.empty() ? nullptr : channels_[0], nullptr);
        g_MMV.hRecorderEx.store(0);
        RecordWithoutSess(nullptr);
        MmvTest::TearDown();
    }
    static tagMMVRECORDEXPARAMS Ex(const char* path, uint32_t kind, uint32_t sizeMiB, uint32_t start, void* channel) {
        tagMMVRECORDEXPARAMS r{};
        snprintf(r.acFileName, sizeof r.acFileName, "%s", path);
        r.uiKind = kind;
        r.uiAudio = 1;
        r.uiFileSize = sizeMiB;
        r.uiConst = start;
        r.uiVideoOnly = 7;
        r.hVideo = channel;
        return r;
    }
};

TEST_F(MmvRecord, RecordWhatTheChannelReceives) {
    tagMMVRECORDPARAMS params{};
    snprintf(params.acFileName, sizeof params.acFileName, "/tmp/in.264");
    int foreign = 0;
    EXPECT_EQ(MMVRecord(&foreign, &params), MMV_RESULT_UNINIT);
    Start();
    EXPECT_EQ(MMVRecord(nullptr, &params), MMV_RESULT_NULL_CHANNEL);
    EXPECT_EQ(MMVRecord(&foreign, &params), MMV_RESULT_FAIL);
    EXPECT_TRUE(FakeVimoCalls().empty());
    tagMMV* mmv = Channel();
    mmv->hDecChannel = 0x91;

    EXPECT_EQ(MMVRecord(mmv, nullptr), MMV_RESULT_FAIL);  // nothing records
    ASSERT_EQ(MMVRecord(mmv, &params), MMV_RESULT_OK);
    EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Recorder_Create", "VIMO_V_Recorder_SetParams",
                                                 "VIMO_V_Recorder_Start"}));
    const VIMO_V_HANDLE recorder = FakeVimoCalls("VIMO_V_Recorder_SetParams")[0].args[0];
    const auto set = RecordOf<VIMO_V_RECORDER_PARAMS>(FakeVimoCalls("VIMO_V_Recorder_SetParams")[0]);
    EXPECT_EQ(set.uiMode, 1u);
    EXPECT_STREQ(set.acFilePath, "/tmp/in.264");
    EXPECT_EQ(set.uiMaxFileSize, 2097152000u);
    EXPECT_EQ(set.hChannel, 0x91u);
    // A second start would orphan the running recorder.
    FakeVimoClearCalls();
    EXPECT_EQ(MMVRecord(mmv, &params), MMV_RESULT_FAIL);
    EXPECT_TRUE(FakeVimoCalls().empty());
    // A failed deletion keeps the handle, so the stop can be asked again.
    FakeVimoFail("VIMO_V_Recorder_Stop", 3);
    FakeVimoFail("VIMO_V_Recorder_Delete", 3);
    EXPECT_EQ(MMVRecord(mmv, nullptr), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>VIMO_V_Recorder_Stop"));
    FakeVimoFail("VIMO_V_Recorder_Stop", 0);
    FakeVimoFail("VIMO_V_Recorder_Delete", 0);
    FakeVimoClearCalls();
    EXPECT_EQ(MMVRecord(mmv, nullptr), MMV_RESULT_OK);
    ASSERT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Recorder_Stop", "VIMO_V_Recorder_Delete"}));
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Recorder_Delete")[0].args[0], recorder);
    EXPECT_EQ(MMVRecord(mmv, nullptr), MMV_RESULT_FAIL);
}

TEST_F(MmvRecord, EngineRefusalsLeaveNoRecorder) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVRECORDPARAMS params{};
    snprintf(params.acFileName, sizeof params.acFileName, "/tmp/in.264");
    for (const char* step : {"VIMO_V_Recorder_Create", "VIMO_V_Recorder_SetParams", "VIMO_V_Recorder_Start"}) {
        SCOPED_TRACE(step);
        FakeVimoClearCalls();
        FakeVimoFail(step, 5);
        EXPECT_EQ(MMVRecord(mmv, &params), MMV_RESULT_FAIL);
        EXPECT_EQ(FakeVimoCalls("VIMO_V_Recorder_Delete").size(), std::string(step) == "VIMO_V_Recorder_Create" ? 0u : 1u);
        FakeVimoFail(step, 0);
    }
    EXPECT_EQ(MMVRecord(mmv, nullptr), MMV_RESULT_FAIL);  // none was kept
}

TEST_F(MmvRecord, RecordExWithAChannel) {
    tagMMVRECORDEXPARAMS r = Ex("/tmp/out.264", 2, 0, 1, nullptr);
    void* proc = nullptr;
    EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_UNINIT);
    Start();
    EXPECT_EQ(MMVRecordEx(nullptr, &proc), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(MMVRecordEx(&r, nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("pParams or pvFunc is null!"));
    tagMMV* mmv = Channel();
    mmv->hEncChannel = 0x61;
    mmv->hDecChannel = 0x62;
    struct Case {
        uint32_t kind, sizeIn, sizeOut;
        VIMO_V_HANDLE source;
    } cases[] = {{2, 0, 10, 0x61}, {1, 9, 10, 0x62}, {2, 10, 10, 0x61}, {1, 2000, 2000, 0x62}, {2, 5000, 2000, 0x61}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeIn);
        FakeVimoClearCalls();
        r = Ex("/tmp/out.264", c.kind, c.sizeIn, 1, mmv);
        proc = nullptr;
        ASSERT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_OK);
        EXPECT_EQ(r.uiFileSize, c.sizeOut);  // written back
        EXPECT_EQ(proc, reinterpret_cast<void*>(&MMVRecordStreamProc));
        const auto set = RecordOf<VIMO_V_RECORDER_PARAMS>(FakeVimoCalls("VIMO_V_Recorder_SetParams")[0]);
        EXPECT_EQ(set.uiMode, 7u);
        EXPECT_STREQ(set.acFilePath, "/tmp/out.264");
        EXPECT_EQ(set.uiMaxFileSize, c.sizeOut << 20);
        EXPECT_EQ(set.hChannel, c.source);
        EXPECT_NE(g_MMV.hRecorderEx.load(), 0u);
        // A second start while one runs is refused.
        EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_FAIL);
        r.uiConst = 0;
        EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_OK);
        EXPECT_EQ(g_MMV.hRecorderEx.load(), 0u);
    }
    r.uiConst = 0;
    EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_FAIL);  // nothing records
    EXPECT_TRUE(Logged("hRecorder is null!"));
}

TEST_F(MmvRecord, RecordExRefusesBadSourcesAndStaleChannels) {
    Start();
    tagMMV* mmv = Channel();
    mmv->hEncChannel = 0x61;
    void* proc = nullptr;
    struct Case {
        const char* name;
        uint32_t kind;
        VIMO_V_HANDLE enc, dec;
    } cases[] = {{"kind 3", 3, 0x61, 0x62}, {"kind 0", 0, 0x61, 0x62}, {"no encoder", 2, 0, 0x62}, {"no decoder", 1, 0x61, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVimoClearCalls();
        mmv->hEncChannel = c.enc;
        mmv->hDecChannel = c.dec;
        tagMMVRECORDEXPARAMS r = Ex("/tmp/out.264", c.kind, 50, 1, mmv);
        EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_FAIL);
        EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Recorder_Create", "VIMO_V_Recorder_Delete"}));
        EXPECT_EQ(g_MMV.hRecorderEx.load(), 0u);
    }
    EXPECT_TRUE(Logged("err>Invaild params(3, 61, 62)"));
    EXPECT_EQ(proc, nullptr);
    // A closed channel's handle is never read.
    MMV_HANDLE stale = nullptr;
    ASSERT_EQ(MMVOpenChannel(&stale), MMV_RESULT_OK);
    ASSERT_EQ(MMVCloseChannel(stale), MMV_RESULT_OK);
    int foreign = 0;
    for (void* h : {stale, static_cast<void*>(&foreign)}) {
        FakeVimoClearCalls();
        tagMMVRECORDEXPARAMS r = Ex("/tmp/out.264", 1, 50, 1, h);
        EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_FAIL);
        EXPECT_TRUE(FakeVimoCalls().empty());
    }
    EXPECT_EQ(foreign, 0);
    // Engine refusals of the parameters (a bad path) or of the start delete the recorder.
    mmv->hDecChannel = 0x62;
    for (const char* step : {"VIMO_V_Recorder_SetParams", "VIMO_V_Recorder_Start"}) {
        SCOPED_TRACE(step);
        FakeVimoClearCalls();
        FakeVimoFail(step, 1);
        tagMMVRECORDEXPARAMS r = Ex("", 1, 50, 1, mmv);
        EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_FAIL);
        EXPECT_EQ(FakeVimoCalls("VIMO_V_Recorder_Delete").size(), 1u);
        FakeVimoFail(step, 0);
    }
    EXPECT_TRUE(Logged("VIMO_V_Recorder_Start fail!"));
    EXPECT_EQ(proc, nullptr);
}

TEST_F(MmvRecord, PauseAndResumeTheChannelRecorder) {
    EXPECT_EQ(MMVRecordPause(nullptr, 1), MMV_RESULT_UNINIT);
    Start();
    tagMMV* mmv = Channel();
    mmv->hDecChannel = 0x62;
    EXPECT_EQ(MMVRecordPause(mmv, 1), MMV_RESULT_NULL_CHANNEL);
    // MMVRecord's recorder is not the one paused.
    tagMMVRECORDPARAMS params{};
    snprintf(params.acFileName, sizeof params.acFileName, "/tmp/in.264");
    ASSERT_EQ(MMVRecord(mmv, &params), MMV_RESULT_OK);
    EXPECT_EQ(MMVRecordPause(mmv, 1), MMV_RESULT_NULL_CHANNEL);
    void* proc = nullptr;
    tagMMVRECORDEXPARAMS r = Ex("/tmp/out.264", 1, 50, 1, mmv);
    ASSERT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_OK);
    const VIMO_V_HANDLE recorder = g_MMV.hRecorderEx.load();
    FakeVimoClearCalls();
    EXPECT_EQ(MMVRecordPause(nullptr, 5), MMV_RESULT_OK);  // the channel is only logged
    EXPECT_EQ(MMVRecordPause(mmv, 0), MMV_RESULT_OK);
    ASSERT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Recorder_Pause", "VIMO_V_Recorder_Start"}));
    EXPECT_EQ(FakeVimoCalls()[0].args[0], recorder);
    FakeVimoFail("VIMO_V_Recorder_Pause", 2);
    FakeVimoFail("VIMO_V_Recorder_Start", 2);
    EXPECT_EQ(MMVRecordPause(mmv, 1), MMV_RESULT_FAIL);
    EXPECT_EQ(MMVRecordPause(mmv, 0), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>VIMO_V_Recorder_Pause(hRecorder:"));
    EXPECT_TRUE(Logged("err>VIMO_V_Recorder_Start(hRecorder:"));
    // The stream procedure feeds this recorder.
    FakeVimoClearCalls();
    uint8_t pcm[8] = {};
    uint32_t length = sizeof pcm;
    MMVRecordStreamProc(nullptr, pcm, &length);
    ASSERT_EQ(FakeVimoCalls("VIMO_V_Recorder_InputAudioData").size(), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Recorder_InputAudioData")[0].args[0], recorder);
}

// The module's stop ends every recording before the engine goes, so a later start records again.
TEST_F(MmvRecord, ExitEndsEveryRecording) {
    Start();
    tagMMV* mmv = Channel();
    mmv->hEncChannel = 0x61;
    mmv->hDecChannel = 0x62;
    FakeVimoSetCameras({{"Desk", "abc", {{1280, 720, 30, 1}}, false}});
    tagMMVRECORDPARAMS params{};
    snprintf(params.acFileName, sizeof params.acFileName, "/tmp/in.264");
    ASSERT_EQ(MMVRecord(mmv, &params), MMV_RESULT_OK);
    void* proc = nullptr;
    tagMMVRECORDEXPARAMS withChannel = Ex("/tmp/out.264", 2, 50, 1, mmv);
    ASSERT_EQ(MMVRecordEx(&withChannel, &proc), MMV_RESULT_OK);
    tagMMVRECORDEXPARAMS alone = Ex("/tmp/alone.264", 0, 0, 1, nullptr);
    ASSERT_EQ(MMVRecordEx(&alone, &proc), MMV_RESULT_OK);
    const size_t recorders = FakeVimoCalls("VIMO_V_Recorder_Create").size();
    ASSERT_EQ(3u, recorders);
    FakeVimoClearCalls();
    ASSERT_EQ(MMVExit(), MMV_RESULT_OK);
    EXPECT_EQ(3u, FakeVimoCalls("VIMO_V_Recorder_Stop").size());
    EXPECT_EQ(3u, FakeVimoCalls("VIMO_V_Recorder_Delete").size());
    EXPECT_EQ(1u, FakeVimoCalls("VIMO_V_Encoder_Delete").size()) << "the stand-alone pipeline";
    EXPECT_EQ(0u, g_MMV.hRecorderEx.load());
    const std::vector<std::string> names = Names();
    const auto exit = std::find(names.begin(), names.end(), "VIMO_V_Engine_Exit");
    ASSERT_NE(exit, names.end());
    EXPECT_EQ(names.end(), std::find(exit, names.end(), "VIMO_V_Recorder_Delete")) << "deleted before the engine";
    Start();
    FakeVimoClearCalls();
    EXPECT_EQ(MMVRecord(Channel(), &params), MMV_RESULT_OK) << "nothing runs any more";
}

TEST_F(MmvRecord, StandAloneRecordingOwnsItsPipeline) {
    Start();
    void* proc = nullptr;
    // No camera: the start ends after the count, creates nothing and is reported as a failure.
    tagMMVRECORDEXPARAMS r = Ex("/tmp/alone.264", 0, 0, 1, nullptr);
    EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_FAIL);
    EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Engine_GetCameraCount"}));
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_GetCameraCount:ret(0) or uiNumOfCameras is invalid"));
    EXPECT_EQ(proc, nullptr);

    FakeVimoSetCameras({{"Desk", "abc", {{1280, 720, 30, 1}}, false}});
    FakeVimoClearCalls();
    ASSERT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_OK);
    EXPECT_EQ(proc, reinterpret_cast<void*>(&MMVRecordStreamProc));
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"VIMO_V_Engine_GetCameraCount", "VIMO_V_Engine_EnumCamera",
                                        "VIMO_V_Capture_Create", "VIMO_V_Capture_SetParams", "VIMO_V_Encoder_Create",
                                        "VIMO_V_Encoder_SetParams", "VIMO_V_Encoder_SetSendParams",
                                        "VIMO_V_Encoder_SetH264Params", "VIMO_V_Capture_Connect",
                                        "VIMO_V_Capture_Start", "VIMO_V_Encoder_Start", "VIMO_V_Recorder_Create",
                                        "VIMO_V_Recorder_SetParams", "VIMO_V_Engine_SetMsgCallback",
                                        "VIMO_V_Engine_SetMsgCallback", "VIMO_V_Recorder_Start"}));
    const auto cap = RecordOf<VIMO_V_CAPTURE_PARAMS>(FakeVimoCalls("VIMO_V_Capture_SetParams")[0]);
    EXPECT_EQ(cap.uiWidth, 704u);
    EXPECT_EQ(cap.uiHeight, 576u);
    EXPECT_EQ(cap.uiFrameRate, 15u);
    const VIMO_V_HANDLE encoder = FakeVimoCalls("VIMO_V_Encoder_SetParams")[0].args[0];
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_Create")[0].args[1], 1u);
    // The encoder record word by word (byte offset, value).
    const auto bytes = FakeVimoCalls("VIMO_V_Encoder_SetParams")[0].record;
    ASSERT_EQ(bytes.size(), 204u);
    auto word = [&](size_t at) {
        uint32_t v;
        memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const std::pair<size_t, uint32_t> words[] = {{0, 2},    {12, 1000}, {16, 106},  {20, 2},   {24, 1},
                                                 {160, ~0u}, {164, 704}, {168, 576}, {176, 1},  {180, 256},
                                                 {184, 1280}, {188, 256}, {192, 1500}, {200, 0}};
    for (const auto& [at, value] : words) EXPECT_EQ(word(at), value) << "byte " << at;
    float rate;
    memcpy(&rate, bytes.data() + 172, 4);
    EXPECT_EQ(rate, 15.0f);
    for (size_t at = 0; at < 204; at += 4) {
        bool named = at == 172;
        for (const auto& w : words) named = named || w.first == at;
        if (!named) {
            EXPECT_EQ(word(at), 0u) << "byte " << at;
        }
    }
    const auto send = RecordOf<VIMO_V_ENCODER_SEND_PARAMS>(FakeVimoCalls("VIMO_V_Encoder_SetSendParams")[0]);
    EXPECT_STREQ(send.acLocalAddr, "127.0.0.1");
    EXPECT_STREQ(send.acRemoteAddr, "127.0.0.1");
    EXPECT_EQ(send.uiLocalPort | send.uiRemotePort | send.uiReserved, 0u);
    EXPECT_EQ(send.uiMask, ~0u);
    const auto h264 = RecordOf<VIMO_V_ENCODER_H264_PARAMS>(FakeVimoCalls("VIMO_V_Encoder_SetH264Params")[0]);
    EXPECT_EQ(h264.uiProfile, 66u);
    EXPECT_EQ(h264.uiContentKind, 3u);
    EXPECT_EQ(h264.uiAlwaysOne, 1u);
    EXPECT_EQ(h264.uiPacketMode | h264.uiCabac | h264.uiSliceSize | h264.bEmptyFrame, 0u);
    const auto rec = RecordOf<VIMO_V_RECORDER_PARAMS>(FakeVimoCalls("VIMO_V_Recorder_SetParams")[0]);
    EXPECT_EQ(rec.uiMode, 1u);
    EXPECT_STREQ(rec.acFilePath, "/tmp/alone.264");
    EXPECT_EQ(rec.uiMaxFileSize, 2097152000u);
    EXPECT_EQ(rec.hChannel, encoder);
    const VIMO_V_HANDLE recorder = FakeVimoCalls("VIMO_V_Recorder_SetParams")[0].args[0];
    const auto msgs = FakeVimoCalls("VIMO_V_Engine_SetMsgCallback");
    EXPECT_EQ(msgs[0].args[0], 0u);
    EXPECT_EQ(msgs[0].args[1], 600u);
    EXPECT_EQ(msgs[0].args[2], recorder);
    EXPECT_EQ(msgs[1].args[1], 609u);

    // A second start does nothing and succeeds; the stop runs in its order; a second stop does nothing.
    FakeVimoClearCalls();
    EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_OK);
    EXPECT_TRUE(FakeVimoCalls().empty());
    r.uiConst = 0;
    EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_OK);
    EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Recorder_Stop", "VIMO_V_Engine_SetMsgCallback",
                                                 "VIMO_V_Engine_SetMsgCallback", "VIMO_V_Recorder_Delete",
                                                 "VIMO_V_Capture_Disconnect", "VIMO_V_Encoder_Stop",
                                                 "VIMO_V_Capture_Stop", "VIMO_V_Encoder_Delete",
                                                 "VIMO_V_Capture_Delete"}));
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Engine_SetMsgCallback")[0].args[1], 609u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Engine_SetMsgCallback")[1].args[1], 600u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Engine_SetMsgCallback")[1].args[3], 0u);
    FakeVimoClearCalls();
    EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_OK);
    EXPECT_TRUE(FakeVimoCalls().empty());
}

// Each failing step of the stand-alone start deletes what it made, reports 1 and leaves no recording running.
TEST_F(MmvRecord, StandAloneStartFailures) {
    Start();
    FakeVimoSetCameras({{"Desk", "abc", {{1280, 720, 30, 1}}, false}});
    struct Case {
        const char* step;
        std::vector<std::string> deletes;
    } cases[] = {
        {"VIMO_V_Engine_EnumCamera", {}},
        {"VIMO_V_Capture_Create", {}},
        {"VIMO_V_Encoder_Create", {"VIMO_V_Capture_Delete"}},
        {"VIMO_V_Encoder_SetParams", {"VIMO_V_Encoder_Delete", "VIMO_V_Capture_Delete"}},
        {"VIMO_V_Encoder_SetSendParams", {"VIMO_V_Encoder_Delete", "VIMO_V_Capture_Delete"}},
        {"VIMO_V_Encoder_SetH264Params", {"VIMO_V_Encoder_Delete", "VIMO_V_Capture_Delete"}},
        {"VIMO_V_Capture_Connect", {"VIMO_V_Encoder_Delete", "VIMO_V_Capture_Delete"}},
        {"VIMO_V_Capture_Start", {"VIMO_V_Encoder_Delete", "VIMO_V_Capture_Delete"}},
        {"VIMO_V_Encoder_Start", {"VIMO_V_Encoder_Delete", "VIMO_V_Capture_Delete"}},
        {"VIMO_V_Recorder_Create", {"VIMO_V_Encoder_Delete", "VIMO_V_Capture_Delete"}},
        {"VIMO_V_Recorder_SetParams", {"VIMO_V_Recorder_Delete", "VIMO_V_Encoder_Delete", "VIMO_V_Capture_Delete"}},
        {"VIMO_V_Recorder_Start", {"VIMO_V_Recorder_Delete", "VIMO_V_Encoder_Delete", "VIMO_V_Capture_Delete"}},
    };
    void* proc = nullptr;
    tagMMVRECORDEXPARAMS r = Ex("/tmp/alone.264", 0, 0, 1, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        FakeVimoClearCalls();
        FakeVimoFail(c.step, 4);
        EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_FAIL);
        std::vector<std::string> deletes;
        for (const auto& name : Names())
            if (name.find("_Delete") != std::string::npos) deletes.push_back(name);
        EXPECT_EQ(deletes, c.deletes);
        FakeVimoFail(c.step, 0);
    }
    EXPECT_TRUE(Logged("err>VIMO_V_Encoder_SetSendParams:ret(4)"));
    EXPECT_EQ(proc, nullptr);
    // A refused capture setting and refused registrations are only logged.
    FakeVimoFail("VIMO_V_Capture_SetParams", 4);
    FakeVimoFail("VIMO_V_Engine_SetMsgCallback", 4);
    EXPECT_EQ(MMVRecordEx(&r, &proc), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("err>VIMO_V_Capture_SetParams:ret(4)"));
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_SetMsgCallback(VIMO_V_MSG_RECORDER_OVERFLOW) err"));
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_SetMsgCallback(VIMO_V_MSG_RECORDER_ERROR_UNKNOWN) err"));
}

}  // namespace
