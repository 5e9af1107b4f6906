// Module start and stop on the scripted engine: call order and record bytes, log folder rules, level table,
// codec enumeration, retry after a failed start, stop failures, and the log controls.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "media_sock.h"
#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoFail;
using velkaro::testkit::FakeVimoSetCodecs;
namespace fs = std::filesystem;

// Each test scripts the engine, makes a module call, then checks the result code, the recorded
// engine calls with their raw record bytes, the module's globals and the captured log lines.
// FakeVimoFail(name, code) makes an engine call return that code, and code 0 lets it succeed again
// for a retry. MMVInit does nothing while the module is started, so a test that starts in a loop
// has to call MMVExit before the next round. The fixture adds nothing to MmvTest.
class MmvModule : public MmvTest {};

// Keeps order and repeats, so a single comparison with a list of names proves the order, the
// number of calls and that no other call was made.
std::vector<std::string> Names(const std::vector<FakeVimoCall>& calls) {
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c.name);
    return names;
}

// Needs exactly one engine init since the last reset. EXPECT does not leave the function, so with
// no call recorded a zeroed record is returned instead of indexing an empty vector.
tagMMVENGINELOGPARAMS InitRecord() {
    auto calls = FakeVimoCalls("VIMO_V_Engine_Init");
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? tagMMVENGINELOGPARAMS{} : RecordOf<tagMMVENGINELOGPARAMS>(calls[0]);
}

TEST_F(MmvModule, StartCallsTheEngineInOrderWithTheLogRecord) {
    // Must come before MMVInit, which builds the record from these two values. Index 7 ends up as
    // level 1, and size 2 as 2 * 1048576 + 1 = 2097153.
    MMVSetLog(7, 2);
    char folder[] = "/var/log/velkaro";
    tagMMVINITPARAMS params{folder};
    ASSERT_EQ(MMVInit(&params), MMV_RESULT_OK);
    // The callback is registered only after the engine's init, and EnumCodec can only follow the
    // count that tells how many codecs to ask for.
    const std::vector<std::string> want = {"VIMO_V_Engine_GetVersion",    "VIMO_V_Engine_Init",
                                           "VIMO_V_Engine_SetMsgCallback", "VIMO_V_Engine_GetCodecCount",
                                           "VIMO_V_Engine_EnumCodec",      "VIMO_V_Engine_GetCameraCount"};
    EXPECT_EQ(Names(FakeVimoCalls()), want);
    const tagMMVENGINELOGPARAMS record = InitRecord();
    EXPECT_EQ(record.uiLogLevel, 1u);
    EXPECT_EQ(record.uiLogSize, 2u * 1048576u + 1u);
    // The folder was given without a closing slash; the start adds it, both in the record and in
    // the global copy checked below.
    EXPECT_STREQ(record.acLogPath, "/var/log/velkaro/");
    EXPECT_EQ(record.uiReserved1, 0u);
    EXPECT_EQ(record.uiReserved2, 0u);
    EXPECT_EQ(record.uiLastWord, 95u);
    EXPECT_STREQ(g_acCurrLogPath, "/var/log/velkaro/");
    // Argument 1 is the message number and argument 3 the callback's address. MMVExit makes the
    // same call with 0 in argument 3 to remove it.
    const auto reg = FakeVimoCalls("VIMO_V_Engine_SetMsgCallback");
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0].args[0], 0u);
    EXPECT_EQ(reg[0].args[1], 100u);
    EXPECT_EQ(reg[0].args[2], 0u);
    EXPECT_EQ(reg[0].args[3], reinterpret_cast<uintptr_t>(&NotifyFromVIMO));
    EXPECT_TRUE(Logged("Kelto Video,built at "));
    EXPECT_TRUE(Logged("RETURN"));
    EXPECT_EQ(MediaIsInited(MEDIA_SOCK_VIDEO), 1);
    EXPECT_NE(g_hSvcHanderLock, nullptr);
    EXPECT_NE(g_hSvcSendLock, nullptr);
    EXPECT_NE(g_hSvcModifyMmv, nullptr);

    // A second start changes nothing.
    velkaro::testkit::FakeVimoReset();
    // The reset above emptied the call list, so an empty list now proves that the second start
    // returned before reaching the engine.
    EXPECT_EQ(MMVInit(&params), MMV_RESULT_OK);
    EXPECT_TRUE(FakeVimoCalls().empty());
}

// Indexes 0 and 1 share level 2, 2 gives 3 and 3 gives 4. The indexes tried from 4 upwards all
// give 1, up to 0xFFFFFFFF, which is what -1 becomes as an unsigned value.
TEST_F(MmvModule, EngineLevelByLevelIndex) {
    const struct {
        uint32_t index;
        uint32_t level;
    } cases[] = {{0, 2}, {1, 2}, {2, 3}, {3, 4}, {4, 1}, {7, 1}, {0xFFFFFFFFu, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // InitRecord() accepts one init call only, so the calls of the round before have to go.
        velkaro::testkit::FakeVimoReset();
        MMVSetLog(c.index, 5);
        char folder[] = "/x";
        tagMMVINITPARAMS params{folder};
        ASSERT_EQ(MMVInit(&params), MMV_RESULT_OK);
        const tagMMVENGINELOGPARAMS record = InitRecord();
        EXPECT_EQ(record.uiLogLevel, c.level);
        EXPECT_EQ(record.uiLogSize, 5u * 1048576u + 1u);
        // Without this stop the next MMVInit would return OK with no engine call, and InitRecord()
        // would find nothing.
        ASSERT_EQ(MMVExit(), MMV_RESULT_OK);
    }
}

// A refused folder never fails the start: the engine gets an empty path and the reason is logged.
// Two limits apply: 260 characters give the same message as null or empty, while shorter paths
// that do not fit the record's field are called too long. The case of 258 letters and a '/' has
// 259 characters, so it passes the first limit and fails the second without a slash being added.
TEST_F(MmvModule, LogFolderRules) {
    const struct {
        std::string folder;  // "<null>" for a null pointer
        std::string want;
        const char* log;
    } cases[] = {
        {"<null>", "", "err>VIMO log path err"},
        {"", "", "err>VIMO log path err"},
        {"logs/", "logs/", nullptr},
        {std::string(234, 'a'), std::string(234, 'a') + "/", nullptr},  // 235 characters fill the field
        {std::string(235, 'a'), "", "err>VIMO log path too long"},      // 236 with the '/': no room for the NUL
        {std::string(258, 'a') + "/", "", "err>VIMO log path too long"},
        {std::string(259, 'a'), "", "err>VIMO log path too long"},      // passes the length test, '/' does not fit
        {std::string(260, 'a'), "", "err>VIMO log path err"},
    };
    for (const auto& c : cases) {
        // The length tells the long cases apart better than a run of one letter would. The null
        // case shows 6, the length of its marker.
        SCOPED_TRACE(c.folder.size());
        velkaro::testkit::FakeVimoReset();
        // Several cases expect the same message, so a line left from an earlier round could hide a
        // missing one.
        ClearLines();
        // The params point into this string, so it has to live until the round is over.
        std::string copy = c.folder;
        tagMMVINITPARAMS params{c.folder == "<null>" ? nullptr : copy.data()};
        ASSERT_EQ(MMVInit(&params), MMV_RESULT_OK);
        EXPECT_EQ(std::string(InitRecord().acLogPath), c.want);
        // Refused folders come after accepted ones in the table, so the empty value also shows
        // that no earlier path is left over.
        EXPECT_EQ(std::string(g_acCurrLogPath), c.want);
        if (c.log != nullptr) {
            EXPECT_TRUE(Logged(c.log));
        }
        ASSERT_EQ(MMVExit(), MMV_RESULT_OK);
    }
}

TEST_F(MmvModule, NullArgumentAfterTheLocks) {
    // The locks exist although the start was refused, so they are made before the argument is
    // checked. The engine is not called at all, not even for its version.
    EXPECT_EQ(MMVInit(nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("pstInitParams is null!"));
    EXPECT_NE(g_hSvcHanderLock, nullptr);
    EXPECT_NE(g_hSvcSendLock, nullptr);
    EXPECT_NE(g_hSvcModifyMmv, nullptr);
    EXPECT_EQ(g_bMMVInited.load(), 0);
    EXPECT_TRUE(FakeVimoCalls().empty());
}

TEST_F(MmvModule, FailedEngineStartIsRetried) {
    FakeVimoFail("VIMO_V_Engine_Init", 9);
    char folder[] = "/x";
    tagMMVINITPARAMS params{folder};
    // The engine's own code 9 appears only in the log; the caller gets the general failure.
    EXPECT_EQ(MMVInit(&params), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_Init:9"));
    EXPECT_TRUE(Logged("err>VideoEngineInit:ret(9)"));
    EXPECT_EQ(g_bMMVInited.load(), 0);
    EXPECT_EQ(MediaIsInited(MEDIA_SOCK_VIDEO), 1);  // kept for the retry
    // The null argument is not what is reported: the check for a started module comes first.
    EXPECT_EQ(MMVOpenChannel(nullptr), MMV_RESULT_UNINIT);
    FakeVimoFail("VIMO_V_Engine_Init", 0);
    EXPECT_EQ(MMVInit(&params), MMV_RESULT_OK);
    EXPECT_EQ(g_bMMVInited.load(), 1);
}

TEST_F(MmvModule, FailuresAfterTheEngineStartAreOnlyLogged) {
    FakeVimoFail("VIMO_V_Engine_GetVersion", 3);
    FakeVimoFail("VIMO_V_Engine_SetMsgCallback", 3);
    FakeVimoFail("VIMO_V_Engine_GetCodecCount", 3);
    FakeVimoFail("VIMO_V_Engine_GetCameraCount", 3);
    char folder[] = "/x";
    tagMMVINITPARAMS params{folder};
    // GetVersion runs before the engine's init and the other three after it, yet none of these
    // failures changes the result.
    EXPECT_EQ(MMVInit(&params), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_GetVersion:3"));
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_GetCodecCount ret:3, num:0"));
    // The failed count is taken as 0, so there is no index to enumerate.
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Engine_EnumCodec").empty());
}

TEST_F(MmvModule, CodecEnumerationFindsHardwareCodecs) {
    // The last encoder's fifth value becomes the encoder count (3) and its sixth the layer count
    // (2), replacing the 2 and 1 of the first encoder. The order of the entries therefore matters.
    FakeVimoSetCodecs({{VIMO_V_CODEC_H264_SOFT, 1920, 1080, 30, 0, 1},
                       {VIMO_V_CODEC_H264_HD_ENC, 1920, 1080, 60, 2, 1},
                       {VIMO_V_CODEC_H264_HD_DEC2, 1920, 1080, 60, 0, 0},
                       {VIMO_V_CODEC_H264_HD_ENC, 3840, 2160, 30, 3, 2}});  // a later encoder overwrites
    char folder[] = "/x";
    tagMMVINITPARAMS params{folder};
    ASSERT_EQ(MMVInit(&params), MMV_RESULT_OK);
    EXPECT_EQ(g_bSupportH264HdEncoder, 1);
    EXPECT_EQ(g_bSupportH264HdDecoder, 1);
    EXPECT_EQ(g_uiH264HdEncoderMaxCount, 3u);
    EXPECT_EQ(g_uiMaxScalePNum, 2u);
    EXPECT_EQ(CountLogged("This is H264 Hard-Encoder"), 2u);
    EXPECT_TRUE(Logged("This is H264 Hard-Decoder"));
    // Starts at a value that no expected answer has, so the check shows that the call wrote to it.
    uint32_t count = 9;
    EXPECT_EQ(MMVGetHdEncoderMaxCount(&count), MMV_RESULT_OK);
    EXPECT_EQ(count, 3u);
    g_uiMaxScalePNum = 1;  // one layer: no count
    EXPECT_EQ(MMVGetHdEncoderMaxCount(&count), MMV_RESULT_OK);
    // The stored encoder count is still 3; the single layer alone makes the answer 0, and that 0
    // is written over the 3 from the call before.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(MMVGetHdEncoderMaxCount(nullptr), MMV_RESULT_BAD_ARGUMENT);
}

TEST_F(MmvModule, AFailedCodecIsSkipped) {
    FakeVimoSetCodecs({{VIMO_V_CODEC_H264_SOFT, 1, 1, 1, 0, 1}});
    velkaro::testkit::FakeVimoFail("VIMO_V_Engine_EnumCodec", 4);
    char folder[] = "/x";
    tagMMVINITPARAMS params{folder};
    // The failure of codec 0 is logged with its index and code, and the start still succeeds.
    ASSERT_EQ(MMVInit(&params), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_EnumCodec(0):4"));
}

TEST_F(MmvModule, Stop) {
    EXPECT_EQ(MMVExit(), MMV_RESULT_OK);  // never started
    EXPECT_TRUE(Logged("mmv is uninit!"));
    Start();
    ASSERT_EQ(MMVExit(), MMV_RESULT_OK);
    // The callback is removed before the engine is stopped. Only these two calls are listed
    // because Start() leaves the call list empty.
    const std::vector<std::string> want = {"VIMO_V_Engine_SetMsgCallback", "VIMO_V_Engine_Exit"};
    EXPECT_EQ(Names(FakeVimoCalls()), want);
    const auto reg = FakeVimoCalls("VIMO_V_Engine_SetMsgCallback");
    EXPECT_EQ(reg[0].args[1], 100u);
    EXPECT_EQ(reg[0].args[3], 0u);
    EXPECT_EQ(g_bMMVInited.load(), 0);
    EXPECT_EQ(MediaIsInited(MEDIA_SOCK_VIDEO), 0);
    EXPECT_EQ(g_hSvcHanderLock, nullptr);
    EXPECT_EQ(g_hSvcSendLock, nullptr);
    EXPECT_EQ(g_hSvcModifyMmv, nullptr);
    EXPECT_TRUE(Logged("MMVExit() exit"));
}

TEST_F(MmvModule, FailedEngineStopKeepsTheModuleStarted) {
    Start();
    FakeVimoFail("VIMO_V_Engine_Exit", 6);
    // The stop has already removed the callback when the engine refuses, so the module stays
    // started but without camera messages.
    EXPECT_EQ(MMVExit(), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_Exit:ret(6)"));
    EXPECT_EQ(g_bMMVInited.load(), 1);
    EXPECT_EQ(velkaro::testkit::FakeVimoRegistrationCount(), 0u);  // the camera callback is gone
    FakeVimoFail("VIMO_V_Engine_Exit", 0);
    // The flag still being 1 is what lets this second stop reach the engine instead of ending at
    // the check for a module that is not started.
    EXPECT_EQ(MMVExit(), MMV_RESULT_OK);
}

TEST_F(MmvModule, LogSwitchWritesBothVideoLogs) {
    velkaro::testkit::TempDir dir;
    ASSERT_EQ(MMVLogSwitch(1, dir.path().c_str(), 1024, 2, 3, -1, nullptr, 0), 0);
    MMV_LOG_INFO("video line %d", 1);
    MMV_TRACE_INFO("trace line %d", 2);
    // The files are read back at once, so the lines must be written out first.
    MMVFlushLog();
    EXPECT_NE(velkaro::testkit::readFile(dir.file("kelto_video.log")).find("video line 1"), std::string::npos);
    EXPECT_NE(velkaro::testkit::readFile(dir.file("kelto_videotrace.log")).find("trace line 2"), std::string::npos);
    // Switching on needs a folder, so null and empty are refused with -1. Switching off, two lines
    // below, takes a null folder.
    EXPECT_EQ(MMVLogSwitch(1, nullptr, 1024, 2, 3, -1, nullptr, 0), -1);
    EXPECT_EQ(MMVLogSwitch(1, "", 1024, 2, 3, -1, nullptr, 0), -1);
    EXPECT_EQ(MMVLogSwitch(0, nullptr, 0, 0, -1, -1, nullptr, 0), 0);
    EXPECT_EQ(MediaLogGetHandle(MEDIA_LOG_VIDEO), nullptr);
    EXPECT_EQ(MediaLogGetHandle(MEDIA_LOG_VIDEO_TRACE), nullptr);
    EXPECT_EQ(MediaLogGetHandle(MEDIA_LOG_AUDIO), nullptr);  // the audio log is not touched
}

TEST_F(MmvModule, UpdateLogParams) {
    Start("/logs");
    // Callback mode: nothing changes.
    MMVUpdateLogParams(3, 100);
    MMVUpdateVIMOLogParams(3, 100);
    EXPECT_EQ(CountLogged("video log mode is callback, so return!"), 2u);
    EXPECT_TRUE(FakeVimoCalls().empty());

    velkaro::testkit::TempDir dir;
    // Leaves callback mode, without which both update calls would return early as above.
    ASSERT_EQ(MMVLogSwitch(1, dir.path().c_str(), 1024, 2, 2, -1, nullptr, 0), 0);
    MMVSetLog(0, 7);
    // The level goes to the engine as index 3, level 4. The size does not: the record carries the
    // 7 stored by MMVSetLog, as 7 * 1048576 + 1 = 7340033, and not 20000.
    MMVUpdateLogParams(3, 20000);
    auto calls = FakeVimoCalls("VIMO_V_Engine_SetParams");
    ASSERT_EQ(calls.size(), 1u);
    tagMMVENGINELOGPARAMS record = RecordOf<tagMMVENGINELOGPARAMS>(calls[0]);
    EXPECT_EQ(record.uiLogLevel, 4u);
    EXPECT_EQ(record.uiLogSize, 7u * 1048576u + 1u);
    EXPECT_STREQ(record.acLogPath, "/logs/");
    EXPECT_EQ(record.uiLastWord, 95u);
    // The update also changes the module's own open log, not just the engine's.
    MMV_LOG_DEBUG("debug now visible");
    MMVFlushLog();
    EXPECT_NE(velkaro::testkit::readFile(dir.file("kelto_video.log")).find("debug now visible"), std::string::npos);

    velkaro::testkit::FakeVimoReset();
    // Unlike the call above, this one sends its own size: 3 * 1048576 + 1 = 3145729. Index 9 is
    // beyond the table and gives level 1.
    MMVUpdateVIMOLogParams(9, 3);
    calls = FakeVimoCalls("VIMO_V_Engine_SetParams");
    ASSERT_EQ(calls.size(), 1u);
    record = RecordOf<tagMMVENGINELOGPARAMS>(calls[0]);
    EXPECT_EQ(record.uiLogLevel, 1u);
    EXPECT_EQ(record.uiLogSize, 3u * 1048576u + 1u);
    EXPECT_EQ(g_uiVIMOLogMode, 0u);  // not stored
    EXPECT_EQ(g_uiVIMOLogSize, 7u);

    FakeVimoFail("VIMO_V_Engine_SetParams", 5);
    MMVUpdateVIMOLogParams(1, 1);
    MMVFlushLog();
    // The log now goes to the file, so the engine's error is looked for there and not among the
    // captured lines.
    EXPECT_NE(velkaro::testkit::readFile(dir.file("kelto_video.log")).find("err>VIMO_V_Engine_SetParams:5"),
              std::string::npos);
    // Closes the logs while their folder still exists; the TempDir goes at the end of the test.
    MMVLogSwitch(0, nullptr, 0, 0, -1, -1, nullptr, 0);
}

TEST_F(MmvModule, SmallModuleCalls) {
    EXPECT_EQ(MMVSetLog(2, 9), 0);
    EXPECT_EQ(g_uiVIMOLogMode, 2u);
    EXPECT_EQ(g_uiVIMOLogSize, 9u);
    EXPECT_EQ(MMVTraceSample(), 0);
    EXPECT_EQ(MMVDoVIMONotify(), 0);
    EXPECT_EQ(MMVEnableAutoTest(5), 0);
    EXPECT_TRUE(Logged("MMVEnableAutoTest(5)"));

    // The result is not checked here, so the log line and the empty call list are what show that
    // the call was refused before the start.
    MMVEnableNetAte(3);
    EXPECT_TRUE(Logged("mmv is uninit!"));
    EXPECT_TRUE(FakeVimoCalls().empty());
    Start();
    MMVEnableNetAte(3);
    auto calls = FakeVimoCalls("VIMO_V_Engine_SetNetATEMode");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], 3u);
    EXPECT_TRUE(Logged("VIMO_V_Engine_SetNetATEMode(netATE:3) ok"));
    // A refusal by the engine is likewise seen only in the log, with its code.
    FakeVimoFail("VIMO_V_Engine_SetNetATEMode", 2);
    MMVEnableNetAte(1);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_SetNetATEMode:2"));
}

}  // namespace
