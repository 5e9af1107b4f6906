// The exported device operations against the fake audio engine: volumes and levels, the volume scale, played
// files and their list, the tunnel, route and stream-control rows.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

class MediaDeviceApi : public mediatest::InitialisedService<mediatest::AudioEngineTest> {
protected:
    void SetUp() override {
        InitialisedService::SetUp();
        GetMediaPlayFileList().Clear();
    }
    void TearDown() override {
        GetMediaPlayFileList().Clear();
        InitialisedService::TearDown();
    }
    // A file played with the engine answering handle.
    int32_t Play(uint32_t handle, uint32_t openMedia = 0, uint32_t playmode = 0, const std::string& codec = "") {
        engine->SetOutWord(playmode == 1 ? "MMAPlayFileEx" : "MMAPlayFile", 0, handle);
        tagMEDIA_PLAY_FILE file{};
        file.playmode = playmode;
        strcpy(file.fileName, "/tmp/ring.wav");
        memcpy(file.codecName, codec.data(), std::min<size_t>(codec.size(), sizeof(file.codecName)));
        file.bOpenMedia = openMedia;
        const int32_t result = MEDIA_PlayFile(&file);
        if (result == 0) {
            EXPECT_EQ(handle, file.handle);
        }
        return result;
    }
};

TEST_F(MediaDeviceApi, VolumeReadIsWrittenEvenAfterAFailure) {
    engine->SetOutWord("MMAGetSpeakerVolume", 1, 77);
    tagMEDIA_VOLUME_INFO volume{2, 0};
    ASSERT_EQ(0, MEDIA_GetSpeakVolume(&volume));
    EXPECT_EQ(77, volume.usVolume);
    EXPECT_EQ(2u, engine->CallsOf("MMAGetSpeakerVolume")[0].args[0]);
    engine->SetResult("MMAGetSpeakerVolume", 5);
    volume.usVolume = 123;
    EXPECT_EQ(1, MEDIA_GetSpeakVolume(&volume));
    EXPECT_TRUE(HostLog::Get().Has("GetSpeakerVolume fail"));
    EXPECT_TRUE(HostLog::Get().Has("GetSpeakVolume index: 2, volume:"));
}

TEST_F(MediaDeviceApi, VolumeSetIsKeptWhenTheEngineRefuses) {
    engine->SetResult("MMASetSpeakerVolume", 9);
    tagMEDIA_VOLUME_INFO volume{0, 60};
    EXPECT_EQ(1, MEDIA_SetSpeakerVolume(&volume));
    EXPECT_EQ(60, m_service->GetAudioParamsPtr()->stVolume.ausLevel[1]);
    tagMEDIA_VOLUME_INFO mic{0, 40};
    EXPECT_EQ(0, MEDIA_SetMicVolume(&mic));
    EXPECT_EQ(40, m_service->GetAudioParamsPtr()->stVolume.ausLevel[0]);
    EXPECT_EQ(40u, engine->CallsOf("MMASetMicrophoneVolume")[0].args[1]);
    EXPECT_EQ(3, MEDIA_SetSpeakerVolume(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstVolume is null!"));
}

TEST_F(MediaDeviceApi, LevelsKeepTheirLowEightBits) {
    engine->SetOutWord("MMAGetMicInputLevel", 0, 300);
    tagMEDIA_VOLUME_INFO level{0, 0};
    ASSERT_EQ(0, MEDIA_GetMicInputLevel(&level));
    EXPECT_EQ(44, level.usVolume);
    EXPECT_EQ(3, MEDIA_GetMicInputLevel(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstLevel is null!"));
    engine->SetResult("MMAGetSpeakerOutLevel", 4);
    EXPECT_EQ(1, MEDIA_GetSpeakOutputLevel(&level));
}

TEST_F(MediaDeviceApi, VolumeScaleIsQuiet) {
    float scale = 0;
    HostLog::Get().Clear();
    EXPECT_EQ(3, MEDIA_GetAudioVolumeScale(1, nullptr));
    g_bInitial = false;
    EXPECT_EQ(2, MEDIA_GetAudioVolumeScale(1, &scale));
    EXPECT_EQ(2, MEDIA_SetAudioVolumeScale(1, 0.5f));
    EXPECT_TRUE(HostLog::Get().With("media has not init!").empty());
}

TEST_F(MediaDeviceApi, PlayedFilesJoinAndLeaveTheList) {
    ASSERT_EQ(0, Play(11, 1));
    ASSERT_EQ(0, Play(12, 0));
    EXPECT_EQ(1, MEDIA_IsOpenMediaPlayFileCallBack(11));
    EXPECT_EQ(0, MEDIA_IsOpenMediaPlayFileCallBack(12));
    // Stopped in reverse order, the list ends empty.
    EXPECT_EQ(0, MEDIA_EndPlayFile(12, 0));
    EXPECT_EQ(0, MEDIA_EndPlayFile(11, 0));
    EXPECT_FALSE(GetMediaPlayFileList().Contains(11));
    EXPECT_FALSE(GetMediaPlayFileList().Contains(12));
    EXPECT_EQ(3, MEDIA_EndPlayFile(11, 0)) << "not listed any more";
    EXPECT_TRUE(HostLog::Get().Has("StopPlayFile handle error: 11"));
}

TEST_F(MediaDeviceApi, HandleFiveIsStoppedEvenUnlisted) {
    EXPECT_EQ(0, MEDIA_EndPlayFile(5, 0));
    EXPECT_EQ(1u, engine->CallsOf("MMAPlayFile").size()) << "the stop";
    EXPECT_EQ(3, MEDIA_EndPlayFile(6, 0));
}

TEST_F(MediaDeviceApi, FailedStopStillLeavesTheList) {
    ASSERT_EQ(0, Play(21));
    engine->SetResult("MMAPlayFile", 2);
    EXPECT_EQ(1, MEDIA_EndPlayFile(21, 0));
    EXPECT_FALSE(GetMediaPlayFileList().Contains(21));
    EXPECT_EQ(1, Play(22)) << "a refused play is not listed";
    EXPECT_FALSE(GetMediaPlayFileList().Contains(22));
}

TEST_F(MediaDeviceApi, CodedPlayNeedsAShortCodecName) {
    EXPECT_EQ(3, Play(31, 0, 1, std::string(32, 'c')));
    EXPECT_EQ(0, Play(32, 0, 1, std::string(31, 'c')));
    EXPECT_EQ(0, Play(33, 0, 0, std::string(32, 'c'))) << "plain play does not test the name";
    EXPECT_EQ(3, MEDIA_PlayFile(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstPlayFile is null!"));
}

TEST_F(MediaDeviceApi, RowsPassTheirValuesOn) {
    tagMEDIA_TUNNEL_FLAG grell{1, 2};
    EXPECT_EQ(0, MEDIA_SetFireWallMode(&grell));
    EXPECT_EQ(2u, engine->CallsOf("MMAInitTunnel")[0].args[1]);
    EXPECT_TRUE(HostLog::Get().Has("SetGRELLTunnel audio: 1, video: 2"));
    tagMEDIA_TUNNEL_FLAG kavun{1, 0};
    EXPECT_EQ(0, MEDIA_SetKavun(&kavun));
    EXPECT_EQ(3, MEDIA_SetKavun(nullptr));
    EXPECT_EQ(0, MEDIA_SetAudioRoute(3));
    EXPECT_EQ(3u, engine->CallsOf("MMASetRouting")[0].args[0]);
    engine->SetOutWord("MMAGetRouting", 0, 2);
    uint8_t route = 0;
    EXPECT_EQ(0, MEDIA_GetAudioRoute(&route));
    EXPECT_EQ(2, route);
    engine->SetOutWord("MMAGetDeviveStatus", 0, 4);
    uint8_t status = 0;
    EXPECT_EQ(0, MEDIA_GetDeviceStatus(&status));
    EXPECT_EQ(4, status);
    tagMEDIA_STREAM_CONTROL control{99, 1, 2, 0};
    EXPECT_EQ(1, MEDIA_SecondVideoControl(&control)) << "unknown session";
    EXPECT_TRUE(HostLog::Get().Has("DataControl ssd: 99, option: 1, module: 2, Sync: 0"));
    EXPECT_TRUE(HostLog::Get().Has("DataControl fail"));
    EXPECT_EQ(3, MEDIA_SecondVideoControl(nullptr));
    tagMEDIA_STREAM_OPERATE op{0, 0, 1};
    EXPECT_EQ(1, MEDIA_SecondVideoOperate(&op));
    tagMEDIA_REDIAL redial{99, 0, 5};
    EXPECT_EQ(1, MEDIA_Redial(&redial));
    EXPECT_TRUE(HostLog::Get().Has("---ReDial, no ssn!"));
    g_bInitial = false;
    EXPECT_EQ(2, MEDIA_SetAudioRoute(3));
    EXPECT_EQ(2, MEDIA_PlayFile(nullptr));
    EXPECT_EQ(2, MEDIA_EndPlayFile(5, 0));
}

} // namespace
