// The exported audio mixing, mute, route and conference file play rows against the fake audio engine, as tables
// per frame: before MEDIA_Init, null pointers, missing sessions, engine refusals.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

class MediaAudioApi : public mediatest::InitialisedService<mediatest::AudioEngineTest> {};

struct Row {
    const char* name;
    std::function<int32_t()> call;
    int32_t beforeInit;
    bool lineBeforeInit;
};

TEST_F(MediaAudioApi, EveryRowRefusesBeforeInit) {
    uint32_t word = 0;
    tagMEDIA_PLAY_FILE file{};
    const Row rows[] = {
        {"SetMixAudio", [] { return MEDIA_SetMixAudio(1, 1); }, 2, true},
        {"GetMixAudio", [&] { return MEDIA_GetMixAudio(1, &word); }, 2, true},
        {"SetConfMute", [] { return MEDIA_SetConfMute(1, 1); }, 2, true},
        {"SetInputRoute", [] { return MEDIA_SetInputRoute(1); }, 2, true},
        {"GetInputRoute", [] { return MEDIA_GetInputRoute(nullptr); }, 2, true},
        {"SetOutputRoute", [] { return MEDIA_SetOutputRoute(1); }, 2, true},
        {"GetOutputRoute", [&] { return MEDIA_GetOutputRoute(&word); }, 2, true},
        {"SetOutSoundChannel", [] { return MEDIA_SetOutSoundChannel(1); }, 2, true},
        {"SetAudioPlayDelay", [] { return MEDIA_SetAudioPlayDelay(-5); }, 2, true},
        {"PlayFileConf", [&] { return MEDIA_PlayFileConf(&file); }, 2, true},
        {"PausePlayFileConf", [] { return MEDIA_PausePlayFileConf(1); }, 2, true},
        {"StopPlayFileConf", [] { return MEDIA_StopPlayFileConf(); }, 2, true},
        {"SetSessionUpMix", [] { return MEDIA_SetSessionUpMix(1, 1); }, 2, true},
        {"SetSessionDownMix", [] { return MEDIA_SetSessionDownMix(1, 1); }, 2, true},
    };
    g_bInitial = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostLog::Get().Clear();
        EXPECT_EQ(row.beforeInit, row.call());
        EXPECT_EQ(row.lineBeforeInit, HostLog::Get().Has("media has not init!"));
    }
}

TEST_F(MediaAudioApi, NullPointersAndMissingSessions) {
    EXPECT_EQ(3, MEDIA_GetInputRoute(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("puiInputRoute is NULL"));
    EXPECT_EQ(3, MEDIA_GetOutputRoute(nullptr));
    EXPECT_EQ(3, MEDIA_GetMixAudio(1, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pbMix is null!"));
    EXPECT_EQ(3, MEDIA_PlayFileConf(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstPlayFile is NULL"));
    engine->Reset();
    EXPECT_EQ(1, MEDIA_SetSessionUpMix(99, 1));
    EXPECT_TRUE(HostLog::Get().Has("pSession is NULL"));
    EXPECT_TRUE(engine->CallsOf("MMASetChannelUpMix").empty()) << "the adapter is never reached";
    uint32_t mix = 7;
    EXPECT_EQ(0, MEDIA_GetMixAudio(99, &mix)) << "never 1";
    EXPECT_EQ(0u, mix);
    EXPECT_EQ(1, MEDIA_SetMixAudio(99, 1));
    EXPECT_TRUE(HostLog::Get().Has("SetMixingAudio fail"));
}

TEST_F(MediaAudioApi, RoutesAreWrittenOnlyAfterASuccessfulRead) {
    engine->SetOutWord("MMAGetOutputRoute", 0, 0x21);
    uint32_t route = 5;
    ASSERT_EQ(0, MEDIA_GetOutputRoute(&route));
    EXPECT_EQ(0x21u, route);
    EXPECT_TRUE(HostLog::Get().Has("GetOutputRoute route:21"));
    engine->SetResult("MMAGetOutputRoute", 2);
    route = 5;
    EXPECT_EQ(1, MEDIA_GetOutputRoute(&route));
    EXPECT_EQ(5u, route) << "left as it was";
    EXPECT_TRUE(HostLog::Get().Has("GetOutputRoute fail"));
}

TEST_F(MediaAudioApi, ConferencePlayRaisesTheLoopCount) {
    tagMEDIA_PLAY_FILE file{};
    strcpy(file.fileName, "/tmp/hold.wav");
    file.loops = 0;
    file.fVolumeScale = 0.5f;
    ASSERT_EQ(0, MEDIA_PlayFileConf(&file));
    EXPECT_TRUE(HostLog::Get().Has("PlayFileConf fileName: /tmp/hold.wav, iLoops: 1"));
    EXPECT_EQ(1u, engine->CallsOf("MMAPlayFileConf").size());
    engine->SetResult("MMAStopPlayFileConf", 4);
    EXPECT_EQ(1, MEDIA_StopPlayFileConf());
    EXPECT_TRUE(HostLog::Get().Has("StopPlayFileConf fail"));
}

} // namespace

namespace {

TEST_F(MediaAudioApi, EqualiserGoesToTheEngineFieldForField) {
    _MEDIA_EQ_CONFIG eq;
    memset(&eq, 0, sizeof(eq));
    eq.setDirection = 1;
    eq.stConfig.ulFirst = 9;
    eq.stConfig.astGroup[2].ausGain[9] = static_cast<uint16_t>(-7);
    eq.stConfig.astGroup[1].aulValue[4] = 440;
    engine->SetRecordSize("MMASetUpEqParams", 0, sizeof(tagAUDIOEQCONFIG));
    ASSERT_EQ(0, MEDIA_SetEQParams(&eq));
    auto bytes = engine->Record(CallIndex("MMASetUpEqParams"), 0);
    ASSERT_EQ(sizeof(tagAUDIOEQCONFIG), bytes.size());
    EXPECT_EQ(0, memcmp(bytes.data(), &eq.stConfig, bytes.size())) << "byte for byte, signed bands unchanged";
    EXPECT_TRUE(HostLog::Get().Has("index:9 8K(0,0,0) 16K(0,0,0) 48K(0,-7,0)"));

    eq.setDirection = 3;
    HostLog::Get().Clear();
    EXPECT_EQ(1, MEDIA_SetEQParams(&eq));
    EXPECT_EQ(11u, HostLog::Get().With("8K(").size());
    EXPECT_TRUE(HostLog::Get().Has("SetEQParams fail"));
    EXPECT_EQ(3, MEDIA_SetEQParams(nullptr));
}

TEST_F(MediaAudioApi, EqualiserReadKeepsTheDirection) {
    _MEDIA_EQ_CONFIG eq;
    memset(&eq, 0xEE, sizeof(eq));
    eq.setDirection = 2;
    ASSERT_EQ(0, MEDIA_GetEQParams(&eq));
    EXPECT_EQ(2u, eq.setDirection);
    EXPECT_EQ(0u, eq.stConfig.ulFirst) << "every other field written";
    EXPECT_EQ(0u, eq.stConfig.astGroup[2].ulWordB);
    memset(&eq, 0xEE, sizeof(eq));
    eq.setDirection = 5;
    EXPECT_EQ(1, MEDIA_GetEQParams(&eq));
    EXPECT_EQ(0xEEEEEEEEu, eq.stConfig.ulFirst) << "a failed read leaves the record";
}

TEST_F(MediaAudioApi, EchoCancellerAndDeviceCommands) {
    _MEDIA_AEC_PARAMS aec{1, 2, 300, 4, 5, 6};
    engine->SetRecordSize("MMASetAecParams", 0, 8);
    ASSERT_EQ(0, MEDIA_SetAecParams(&aec));
    auto bytes = engine->Record(CallIndex("MMASetAecParams"), 0);
    ASSERT_EQ(8u, bytes.size());
    uint16_t energy = 0;
    memcpy(&energy, bytes.data() + 2, 2);
    EXPECT_EQ(300, energy);
    EXPECT_EQ(3, MEDIA_SetAecParams(nullptr));

    uint32_t words[2] = {1, 3u | 5u << 16};
    ASSERT_EQ(0, MEDIA_ExeCmdOperation(1, words));
    auto anr = engine->CallsOf("MMASetAnr");
    ASSERT_EQ(1u, anr.size());
    EXPECT_EQ(3u, anr[0].args[1]);
    EXPECT_EQ(5u, anr[0].args[2]);
    EXPECT_EQ(5, MEDIA_ExeCmdOperation(9, words));
    HostLog::Get().Clear();
    EXPECT_EQ(3, MEDIA_ExeCmdOperation(2, nullptr));
    EXPECT_TRUE(HostLog::Get().With("MEDIA_ExeCmdOperation cmd").empty()) << "no line";
    engine->SetResult("MMASetSpkDevMute", 6);
    EXPECT_EQ(1, MEDIA_ExeCmdOperation(3, words));
    EXPECT_TRUE(HostLog::Get().Has("SetSpkDevMute fail, iRet 6"));
}

} // namespace

namespace {

TEST_F(MediaAudioApi, MulticastRows) {
    tagMEDIA_MUTICAST_CODEC codec;
    memset(&codec, 0, sizeof(codec));
    strcpy(codec.acCodecName, "PCMA");
    codec.uiPayloadType = 8;
    codec.auiReserved[0] = 0x55555555;
    codec.uiClockRate = 8000;
    ASSERT_EQ(0, MEDIA_OpenMutiCastChannel(&codec));
    EXPECT_TRUE(HostLog::Get().Has("OpenMutiCastChannel codec PCMA, payloadtype 8, packettime 0, clockrate 8000"));
    EXPECT_EQ(1u, engine->CallsOf("MMAOpenMutiCast").size());
    HostLog::Get().Clear();
    EXPECT_EQ(3, MEDIA_OpenMutiCastChannel(nullptr));
    EXPECT_TRUE(HostLog::Get().With("is NULL").empty()) << "no line";
    EXPECT_EQ(3, MEDIA_SetMutiCastCodec(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstCodec is NULL"));

    _MEDIA_NET_ADDR_S group;
    memset(&group, 0, sizeof(group));
    group.enAddrType = MEDIA_NET_ADDR_IPV6;
    EXPECT_EQ(5, MEDIA_AddMutiCast(&group));
    EXPECT_TRUE(HostLog::Get().Has("Kelto is not support Ipv6 now"));
    EXPECT_TRUE(engine->CallsOf("MMAAddMutiCast").empty()) << "never reaches the engine";
    group.enAddrType = MEDIA_NET_ADDR_IPV4;
    strcpy(group.unAddrIP.addrIpV4, "239.1.1.1");
    group.usRtpPort = 5004;
    ASSERT_EQ(0, MEDIA_AddMutiCast(&group));
    EXPECT_TRUE(HostLog::Get().Has("AddMutiCast iptype 2,ipaddr 239.1.1.1, port 5004"));
    ASSERT_EQ(0, MEDIA_SelectMutiCast(&group, 1));
    EXPECT_EQ(1u, engine->CallsOf("MMASelectMutiCast")[0].args[1]);
    EXPECT_EQ(0, MEDIA_RemoveMutiCast(&group));
    EXPECT_EQ(3, MEDIA_RemoveMutiCast(nullptr));
    ASSERT_EQ(0, MEDIA_SetMutiCastTimeout(nullptr, 30));
    EXPECT_TRUE(HostLog::Get().Has("SetMutiCastTimeout ipAddr (nil), timeOut 30"));
    EXPECT_EQ(0u, engine->CallsOf("MMASetMutiCastTimeout")[0].args[0]) << "no address record";
    engine->SetResult("MMACloseMutiCast", 3);
    EXPECT_EQ(1, MEDIA_CloseMutiCastChannel());
    EXPECT_TRUE(HostLog::Get().Has("CloseMutiCast fail"));
}

} // namespace
