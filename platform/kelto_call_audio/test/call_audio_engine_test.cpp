// The engine as its callers see it: the exported names, the module calls, handles and the honest refusals.
#include <dlfcn.h>

#include <fstream>
#include <sstream>

#include "call_audio_support.h"
#include "media_engine_names.h"

namespace callaudio_test {
namespace {

// Loads the built library as a host would and looks each name up at run time. RTLD_NOW makes an
// unresolved function fail at the load, where dlerror can still tell which one it was.
TEST(CallAudioEngineExports, EveryBoundNameIsInTheShippedLibrary) {
    const std::string path = std::string(CALL_AUDIO_OUT_DIR) + "/libkelto_call_audio.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
// The name list is a macro that applies a macro to its entries. It takes two of them, and passing
// the same check twice puts both groups through one lookup; #name turns the identifier into the
// string dlsym needs.
#define CHECK_NAME(name) EXPECT_NE(dlsym(lib, #name), nullptr) << #name;
    MEDIA_AUDIO_ENGINE_NAMES(CHECK_NAME, CHECK_NAME)
#undef CHECK_NAME
    // Nothing of the engine's inside leaks out beside the entry points.
    EXPECT_EQ(dlsym(lib, "_ZN9callaudio7ParseRtpEPKhmPNS_9RtpHeaderE"), nullptr);
    dlclose(lib);
}

// Starts the engine with its log in dir; the version it wrote.
std::string InitIn(const velkaro::testkit::TempDir& dir) {
    char path[256] = {};
    snprintf(path, sizeof(path), "%s", dir.path().c_str());
    tagMMAINITPARAMS init{};
    init.pcLogPath = path;
    EXPECT_EQ(MMAInit(&init), MMA_OK);
    // The engine is one per process: a second start without an exit is refused, and the first
    // start stays in force.
    EXPECT_EQ(MMAInit(&init), MMA_ERR_STATE);
    return init.acVersion;
}

// Walks the module's life in order: start, log, pre-open, flush, version, exit. The log is read
// while the engine still runs.
TEST(CallAudioEngineModule, InitWritesVersionAndLogFollowsFolder) {
    velkaro::testkit::TempDir dir;
    EXPECT_NE(InitIn(dir).find("kelto_call_audio"), std::string::npos);
    EXPECT_EQ(MMASetLog(3, 64), MMA_OK);
    // An address reaches the log masked.
    uint16_t port = 0;
    tagMMAPREOPENPARAMS p{};
    snprintf(p.acAddr, sizeof(p.acAddr), "127.0.0.1");
    p.usPort = 41000;
    p.ulPortRange = 200;
    void* h = nullptr;
    ASSERT_EQ(MMAPreOpen(&h, &p), MMA_OK);
    port = p.usPort;
    // Media takes the even port of a pair and RTCP the odd one above it; MMAPreOpen writes the
    // chosen port back into the structure.
    EXPECT_EQ(port % 2, 0);
    // The flush must come before the read, or the line with the address might not be in the file
    // yet.
    EXPECT_EQ(MMAFlushLog(), MMA_OK);
    std::string log = velkaro::testkit::readFile(dir.file("kelto_call_audio.log"));
    EXPECT_NE(log.find("127.**.**.1"), std::string::npos) << log;
    EXPECT_EQ(log.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(MMAPostClose(h), MMA_OK);
    // The second buffer starts with 'x' so that the later check for an empty string proves that
    // the engine wrote to it.
    char version[16] = {}, second[8] = {'x'};
    EXPECT_EQ(MMAGetVersion(version, sizeof(version), second, sizeof(second)), MMA_OK);
    // The version is longer than this buffer: it must be cut to 15 characters and still end in a
    // zero.
    EXPECT_EQ(strlen(version), sizeof(version) - 1);
    EXPECT_EQ(second[0], '\0');
    EXPECT_EQ(MMAExit(), MMA_OK);
    EXPECT_EQ(MMAExit(), MMA_ERR_STATE);
}

TEST(CallAudioEngineModule, LogRollsOverAtItsSize) {
    velkaro::testkit::TempDir dir;
    InitIn(dir);
    ASSERT_EQ(MMASetLog(3, 64), MMA_OK);
    // 64 KiB over 2000 lines is about 33 bytes a line, so lines longer than that are enough to
    // force a roll-over.
    for (int i = 0; i < 2000; ++i) MMAGrellInitSubTunnel(); // each call logs a warning line
    EXPECT_EQ(MMAExit(), MMA_OK);
    std::ifstream older(dir.file("kelto_call_audio.log.1"));
    EXPECT_TRUE(older.good());
    // Opening at the end makes tellg give the file's size.
    std::ifstream now(dir.file("kelto_call_audio.log"), std::ios::ate);
    // The second argument of MMASetLog counts KiB here. The extra 512 bytes allow for a line that
    // crosses the limit.
    EXPECT_LE(static_cast<long>(now.tellg()), 64 * 1024 + 512);
}

using CallAudioEngineHandles = EngineTest;

// Handles are opaque to the host, so the engine has to recognise a bad one by itself and answer
// MMA_ERR_HANDLE.
TEST_F(CallAudioEngineHandles, StaleForeignAndNullHandlesAreRefused) {
    void* h = nullptr;
    ASSERT_EQ(MMAOpenChannel(&h), MMA_OK);
    ASSERT_NE(h, nullptr);
    // Starts at 99 so that the 0 read below must come from the engine.
    uint32_t channel = 99;
    EXPECT_EQ(MMAGetChannel(h, &channel), MMA_OK);
    EXPECT_EQ(channel, 0u);
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
    int local = 0;
    uint16_t port = 0;
    void* pre = PreOpen(&port);
    ASSERT_NE(pre, nullptr);
    // Five kinds of bad handle: null, a channel already closed, an address the engine never gave
    // out, a small integer, and a live handle of the other kind.
    void* const bad[] = {nullptr, h, &local, reinterpret_cast<void*>(1), pre};
    for (void* handle : bad) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(MMAGetChannel(handle, &channel), MMA_ERR_HANDLE);
        EXPECT_EQ(MMAStart(handle, MMA_SWITCH_SEND), MMA_ERR_HANDLE);
        EXPECT_EQ(MMAStop(handle, MMA_SWITCH_SEND), MMA_ERR_HANDLE);
        EXPECT_EQ(MMAClose(handle, MMA_SWITCH_SEND), MMA_ERR_HANDLE);
        EXPECT_EQ(MMAMutePacket(handle, 1), MMA_ERR_HANDLE);
        EXPECT_EQ(MMACloseChannel(handle), MMA_ERR_HANDLE);
        EXPECT_EQ(MMADisableSrtpSend(handle), MMA_ERR_HANDLE);
        // Its result is not looked at here. The loop also passes it the live pre-open handle,
        // which has to survive: MMAPostClose still accepts it afterwards.
        MMAFreeAudioResource(handle);
    }
    // A channel handle is no pre-open handle, and a released pre-open handle is gone.
    EXPECT_EQ(MMAPostClose(h), MMA_ERR_HANDLE);
    EXPECT_EQ(MMAPostClose(pre), MMA_OK);
    EXPECT_EQ(MMAPostClose(pre), MMA_ERR_HANDLE);
    // A new channel in the same slot gets another handle.
    void* again = nullptr;
    ASSERT_EQ(MMAOpenChannel(&again), MMA_OK);
    EXPECT_NE(again, h);
    // The old handle must stay refused although a new channel is open, otherwise a late call from
    // the host would act on somebody else's call.
    EXPECT_EQ(MMAGetChannel(h, &channel), MMA_ERR_HANDLE);
    MMAFreeAudioResource(again);
    // MMAFreeAudioResource released the channel itself, so no MMACloseChannel is needed after it.
    EXPECT_EQ(MMAGetChannel(again, &channel), MMA_ERR_HANDLE);
}

// Asking twice for call 7 succeeds both times, yet one release removes it and the second finds
// nothing: requests for the same id are not counted.
TEST_F(CallAudioEngineHandles, IndexTableKeepsCallIds) {
    EXPECT_EQ(MMAGetIndex(7, 0, 0, 0), MMA_OK);
    EXPECT_EQ(MMAGetIndex(7, 0, 0, 0), MMA_OK);
    EXPECT_EQ(MMAReleaseIndex(7), MMA_OK);
    EXPECT_EQ(MMAReleaseIndex(7), MMA_ERR_PARAM);
}

using CallAudioEngineCodecs = EngineTest;

TEST_F(CallAudioEngineCodecs, ReportsPcmuAndPcma) {
    uint32_t count = 0;
    ASSERT_EQ(MMAGetNumCodecs(&count), MMA_OK);
    ASSERT_EQ(count, 2u);
    struct Row {
        uint16_t index;
        uint32_t pt;
        const char* name;
    } rows[] = {{0, 0, "G711U"}, {1, 8, "G711A"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tagMMACODECCAPS caps;
        // Filling the structure with 0xEE shows up a field the engine leaves unwritten, which a
        // zeroed structure would hide, above all for payload type 0.
        memset(&caps, 0xEE, sizeof(caps));
        ASSERT_EQ(MMAGetCodecCaps(row.index, &caps), MMA_OK);
        EXPECT_STREQ(caps.acName, row.name);
        EXPECT_EQ(caps.aulWords[0], row.pt);
        EXPECT_EQ(caps.aulWords[3], 20u);
    }
    tagMMACODECCAPS caps{};
    // Indexes run from 0 to count - 1, so 2 is the first one past the end.
    EXPECT_EQ(MMAGetCodecCaps(2, &caps), MMA_ERR_PARAM);
    EXPECT_EQ(MMAGetCodecCaps(0, nullptr), MMA_ERR_PARAM);
}

using CallAudioEngineRefusals = EngineTest;

TEST_F(CallAudioEngineRefusals, WhatTheEngineDoesNotDoSaysSo) {
    void* h = nullptr;
    // An open channel rules out a bad handle as the reason for a refusal in the rows that take
    // one.
    ASSERT_EQ(MMAOpenChannel(&h), MMA_OK);
    tagMMATRANS addr{};
    tagAUDIOEQCONFIG eq{};
    tagMMASECSPARAMS secs{};
    int32_t result = 0;
    uint16_t port = 0;
    char text[16] = {};
    int32_t route = 0;
    uint32_t uroute = 0;
    tagMMAPLAYFILE file{};
    // The calls are made while the array is being filled, from top to bottom; the loop after it
    // only compares the stored codes. A new row therefore needs its arguments declared above the
    // table.
    const struct {
        const char* name;
        int32_t got;
    } rows[] = {
        {"MMAGrellInitSubTunnel", MMAGrellInitSubTunnel()},
        {"MMAGrellUninitSubTunnel", MMAGrellUninitSubTunnel()},
        {"MMAGrellBindSubTunnel", MMAGrellBindSubTunnel(4)},
        {"MMAInitTunnel", MMAInitTunnel("", 1)},
        {"MMASetRecvMultiplexMode", MMASetRecvMultiplexMode(1, 1, 1)},
        {"MMASetMultiplexMode", MMASetMultiplexMode(1)},
        {"MMASetClientKeepAlive", MMASetClientKeepAlive(1, 1, 1, nullptr)},
        {"MMAEnableSecsInfo", MMAEnableSecsInfo(h, 0, &secs, 1)},
        {"MMAEnableChipEncrypt", MMAEnableChipEncrypt(1)},
        {"MMAConnectTC", MMAConnectTC("x", &result)},
        {"MMADisConnectTC", MMADisConnectTC()},
        {"MMAGetTCLog", MMAGetTCLog()},
        {"MMAGetIPAddr", MMAGetIPAddr(text, &port)},
        {"MMAOpenMutiCast", MMAOpenMutiCast(text)},
        {"MMAAddMutiCast", MMAAddMutiCast(&addr)},
        {"MMARemoveMutiCast", MMARemoveMutiCast(&addr)},
        {"MMASelectMutiCast", MMASelectMutiCast(&addr, 1)},
        {"MMACloseMutiCast", MMACloseMutiCast()},
        {"MMASetMutiCastTimeout", MMASetMutiCastTimeout(nullptr, 5)},
        {"MMASetMutiCastCodec", MMASetMutiCastCodec(text)},
        {"MMASetOpenSLESMode", MMASetOpenSLESMode(1)},
        {"MMASetAecParams", MMASetAecParams(text)},
        {"MMASetAnr", MMASetAnr(1, 2, 3)},
        {"MMASetUpEqParams", MMASetUpEqParams(&eq)},
        {"MMAGetUpEqParams", MMAGetUpEqParams(&eq)},
        {"MMASetDownEqParams", MMASetDownEqParams(&eq)},
        {"MMAGetDownEqParams", MMAGetDownEqParams(&eq)},
        {"MMASetH460Type", MMASetH460Type(1)},
        {"MMATriggerDTMF", MMATriggerDTMF(h, 1, 0)},
        {"MMAStartDevicetoPlayPCM", MMAStartDevicetoPlayPCM(1, text)},
        {"MMASetRouting", MMASetRouting(1)},
        {"MMAGetRouting", MMAGetRouting(&route)},
        {"MMASetInputRoute", MMASetInputRoute(1)},
        {"MMAGetInputRoute", MMAGetInputRoute(&uroute)},
        {"MMASetOutputRoute", MMASetOutputRoute(1)},
        {"MMAGetOutputRoute", MMAGetOutputRoute(&uroute)},
        {"MMASetOutSoundChannel", MMASetOutSoundChannel(1)},
        {"MMAPlayFileConf", MMAPlayFileConf(&file)},
        {"MMAPausePlayFileConf", MMAPausePlayFileConf(1)},
        {"MMAStopPlayFileConf", MMAStopPlayFileConf()},
        {"MMASetConfMute", MMASetConfMute(h, 1)},
        {"MMASetChannelUpMix", MMASetChannelUpMix(h, 1)},
        {"MMASetChannelDownMix", MMASetChannelDownMix(h, 1)},
        {"MMASetAudioFec", MMASetAudioFec(h, 1)},
        {"MMASetRedunLevel", MMASetRedunLevel(1)},
        {"MMASetTouseRedPtValueSwitch", MMASetTouseRedPtValueSwitch(1)},
        {"MMAEnableUpDownSpeed", MMAEnableUpDownSpeed(1)},
        {"MMASetEnableECPkt", MMASetEnableECPkt(1)},
        {"MMASetNetAte", MMASetNetAte(1)},
        {"MMAEnableAutoTest", MMAEnableAutoTest(1)},
        {"MMASetCHRCollectDuration", MMASetCHRCollectDuration(5)},
        {"MMASetRecordCallBack", MMASetRecordCallBack(text)},
        {"MMARecordEx", MMARecordEx(text)},
        {"MMAUpdateChanParams", MMAUpdateChanParams(h, nullptr)},
    };
    for (const auto& row : rows) EXPECT_EQ(row.got, MMA_ERR_NOT_SUPPORTED) << row.name;
    // Only switching the tunnel on is unsupported; the same call with 0 asks for what is already
    // so and succeeds.
    EXPECT_EQ(MMAInitTunnel("", 0), MMA_OK);
    EXPECT_EQ(MMADoVIMONotify(text), MMA_ERR_PARAM);
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
    // The refusals also leave a log line with the name of the call, which needs a flush before the
    // file is read.
    MMAFlushLog();
    const std::string log = velkaro::testkit::readFile(dir.file("kelto_call_audio.log"));
    EXPECT_NE(log.find("MMASetAnr is not supported"), std::string::npos);
}

TEST_F(CallAudioEngineRefusals, SettingsCheckTheirRanges) {
    EXPECT_EQ(MMASetDeviceVolumeScale(1, 2.0f), MMA_OK);
    float scale = 0;
    EXPECT_EQ(MMAGetDeviceVolumeScale(1, &scale), MMA_OK);
    EXPECT_FLOAT_EQ(scale, 2.0f);
    EXPECT_EQ(MMASetDeviceVolumeScale(1, 1.0f), MMA_OK);
    // The scale of 1.0 was accepted just above for selector 1, so it is the selector 3 that is
    // refused.
    EXPECT_EQ(MMASetDeviceVolumeScale(3, 1.0f), MMA_ERR_PARAM);
    EXPECT_EQ(MMASetDeviceVolumeScale(2, -1.0f), MMA_ERR_PARAM);
    // NaN compares false with both ends of a range, so a check made only of "below" and "above"
    // would let it through.
    EXPECT_EQ(MMASetDeviceVolumeScale(2, NAN), MMA_ERR_PARAM);
    EXPECT_EQ(MMASetNetInterval(999), MMA_ERR_PARAM);
    EXPECT_EQ(MMASetNetInterval(5000), MMA_OK);
    tagMEDIA_S_JITBUF_PARAMS jb{{40, 200, 60}};
    EXPECT_EQ(MMASetJitBufParams(&jb), MMA_OK);
    // Differs from the accepted set in its first value alone: 100 in place of 40, which puts it
    // above the third value, 60.
    jb = {{100, 200, 60}};
    EXPECT_EQ(MMASetJitBufParams(&jb), MMA_ERR_PARAM);
    jb = {{40, 400, 60}};
    EXPECT_EQ(MMASetJitBufParams(&jb), MMA_OK);
    EXPECT_EQ(MMASetAudioPlayDelay(501), MMA_ERR_PARAM);
    // Two different values show that the pair is read back in its order.
    tagMedia_S_AUDIO_PKT_RED_NUM_GRELL red{{2, 3}}, back{};
    EXPECT_EQ(MMASetAudioPktRedNumInGrell(&red), MMA_OK);
    EXPECT_EQ(MMAGetAudioPktRedNumInGrell(&back), MMA_OK);
    EXPECT_EQ(back.aulValue[0], 2u);
    EXPECT_EQ(back.aulValue[1], 3u);
    uint32_t mode = 9;
    EXPECT_EQ(MMAGetAudioMode(&mode), MMA_OK);
    EXPECT_EQ(mode, 0u);
    int32_t mute = 5;
    EXPECT_EQ(MMASetWaveoutMute(1), MMA_OK);
    EXPECT_EQ(MMAGetWaveoutMute(&mute), MMA_OK);
    EXPECT_EQ(mute, 1);
    // Switches the mute off again so that the test does not leave play-back silent.
    EXPECT_EQ(MMASetWaveoutMute(0), MMA_OK);
}

} // namespace
} // namespace callaudio_test
