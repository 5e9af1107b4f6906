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
