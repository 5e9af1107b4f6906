// The exported capability records against the fake audio and call-video engines: the audio setter's device checks
// and parameter masks, the getters' arrays (owned by the caller) and their idempotent release.
#include <gtest/gtest.h>
#include <string.h>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

// Runs the exported caps and preview functions on an initialised service with a fake engine behind
// it, then checks the result code, the host log, the engine calls and the parameter records the
// service keeps. Requests are zeroed records whose masks work in two levels: the outer mask picks
// a part, the mask inside that part picks its fields. What a getter fills goes back through
// MEDIA_ReleaseMem with the matching ENUM_FREE value, and a preview's uiHandle goes back to its
// End call. In these tests 0 means accepted and 3 a refused argument.
static_assert(sizeof(tagMEDIA_RESOLUTION_ITEM) * MEDIA_RESOLUTION_NUM == 255, "the resolution block");

namespace {

class MediaCapsApiAudio : public mediatest::InitialisedService<mediatest::AudioEngineTest> {
protected:
    // Both masks are needed for the index to be looked at: the outer 0x1 selects the device part
    // and the inner 0x1 the capturer index in it.
    static tagMEDIA_AUDIO_CAPS Capture(int32_t index) {
        tagMEDIA_AUDIO_CAPS caps;
        memset(&caps, 0, sizeof(caps));
        caps.uiParamMask = 0x1;
        caps.stAudioDevice.uiParamMask = 0x1;
        caps.stAudioDevice.iCapturerIndex = index;
        return caps;
    }
};

TEST_F(MediaCapsApiAudio, CaptureIndexChecks) {
    engine->SetOutWord("MMAGetNumDevices", 1, 2);
    // Negative and zero are settled before the engine is asked, hence 0 calls; a positive index
    // costs one device query. With 2 devices, index 1 passes and index 2 is already out of range.
    struct Case {
        int32_t index;
        int32_t result;
        const char* line;
        size_t counts;
    } cases[] = {{-5, 3, "capture index < 0", 0},
                 {0, 0, "capture index is 0,always success", 0},
                 {1, 0, nullptr, 1},
                 {2, 3, "capture index(2) >= capture num(2)", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Clears the recorded calls; otherwise the last row would also count the query made for
        // index 1. The device count is planted again afterwards.
        engine->Reset();
        engine->SetOutWord("MMAGetNumDevices", 1, 2);
        // A line left by the previous row must not satisfy this row's check.
        HostLog::Get().Clear();
        tagMEDIA_AUDIO_CAPS caps = Capture(c.index);
        EXPECT_EQ(c.result, MEDIA_SetAudioCaps(&caps));
        if (c.line != nullptr) {
            EXPECT_TRUE(HostLog::Get().Has(c.line));
        }
        EXPECT_EQ(c.counts, engine->CallsOf("MMAGetNumDevices").size());
    }
    tagMEDIA_AUDIO_CAPS playback;
    memset(&playback, 0, sizeof(playback));
    playback.uiParamMask = 0x1;
    // Bit 0x4 of the device mask selects the playback index, which is tested against zero just as
    // the capturer index is.
    playback.stAudioDevice.uiParamMask = 0x4;
    playback.stAudioDevice.iPlaybackIndex = -1;
    EXPECT_EQ(3, MEDIA_SetAudioCaps(&playback));
    EXPECT_TRUE(HostLog::Get().Has("playback index < 0"));
}

TEST_F(MediaCapsApiAudio, FileOnlyWithoutACaptureIndexAndVadAsZeroOrOne) {
    tagMEDIA_AUDIO_CAPS caps = Capture(0);
    // With both bits set the capture index is taken and the file name is left alone. With 0x2
    // alone the same empty name is refused.
    caps.stAudioDevice.uiParamMask = 0x1 | 0x2;
    EXPECT_EQ(0, MEDIA_SetAudioCaps(&caps)) << "the empty file name is not read";
    caps.stAudioDevice.uiParamMask = 0x2;
    EXPECT_EQ(3, MEDIA_SetAudioCaps(&caps));
    EXPECT_TRUE(HostLog::Get().Has("infilename is null"));

    tagMEDIA_AUDIO_CAPS vad;
    memset(&vad, 0, sizeof(vad));
    vad.uiParamMask = 0x2;
    // The inner 0x10 and 0x1 cover the VAD flag and the input gain; the outer 0x2 selects the
    // parameter part instead of the device part.
    vad.stAudioParams.uiParamMask = 0x10 | 0x1;
    // Neither 0 nor 1 on purpose: the stored ulVad must come out as 1, while the gain of 33 is
    // stored unchanged.
    vad.stAudioParams.bVadFlag = 7;
    vad.stAudioParams.iInGain = 33;
    ASSERT_EQ(0, MEDIA_SetAudioCaps(&vad));
    CMediaAudioParams* common = m_service->GetAudioParamsPtr();
    EXPECT_EQ(1u, common->stEncoder.ulVad);
    EXPECT_EQ(33, common->stVolume.usInGain);
    EXPECT_EQ(3, MEDIA_SetAudioCaps(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstAudioCaps is null!"));
}

TEST_F(MediaCapsApiAudio, AudioAnswerIsOwnedByTheCallerUntilReleased) {
    tagMEDIA_AUDIO_CAPS_INFO info;
    // Filled with 0xEE rather than zero, so that the null pointers and the zero count below prove
    // that the getter wrote them.
    memset(&info, 0xEE, sizeof(info));
    // Set after the fill, so that the call finds 0 here and not the 0xEE pattern.
    info.Ssd = 0;
    ASSERT_EQ(0, MEDIA_GetAudioCaps(&info));
    EXPECT_EQ(0, info.InputNum) << "the fake has no devices";
    EXPECT_EQ(nullptr, info.pstInput);
    EXPECT_EQ(nullptr, info.pstOutput);
    EXPECT_EQ(nullptr, info.pstCodec);
    EXPECT_EQ(100, info.uiMaxVolume);
    EXPECT_EQ(-10, info.iMinPitch);
    EXPECT_EQ(10u, info.uiInGain);
    EXPECT_EQ(0, MEDIA_ReleaseMem(&info, ENUM_FREE_AUDIO_CAPS));
    EXPECT_EQ(0, MEDIA_ReleaseMem(&info, ENUM_FREE_AUDIO_CAPS)) << "a second release frees nothing";
    // The record itself is fine here, so the refusal comes from the type value 5 alone.
    EXPECT_EQ(3, MEDIA_ReleaseMem(&info, 5));
    EXPECT_TRUE(HostLog::Get().Has("eFreeType is invalid!"));
    EXPECT_EQ(3, MEDIA_ReleaseMem(nullptr, 1));
}

TEST_F(MediaCapsApiAudio, CaptureInfoReleaseFreesTheModesThenTheDevices) {
    _MEDIA_CAPTURE_INFO info;
    info.ucDeviceNum = 2;
    // Built by hand with ZORP_MemMalloc, because MEDIA_ReleaseMem takes over these arrays and
    // frees them.
    info.pstDevice = static_cast<_MEDIA_CAPTURE_DEVICE*>(ZORP_MemMalloc(2 * sizeof(_MEDIA_CAPTURE_DEVICE)));
    ASSERT_NE(nullptr, info.pstDevice);
    // The second device gets no modes, so its count and pointer must read as zero when the release
    // walks the array.
    memset(info.pstDevice, 0, 2 * sizeof(_MEDIA_CAPTURE_DEVICE));
    info.pstDevice[0].uiCapsNum = 1;
    // These modes can be reached only through the device array, so they have to be freed before
    // it.
    info.pstDevice[0].pstCaps = static_cast<_MEDIA_CAPTURE_CAPS*>(ZORP_MemMalloc(sizeof(_MEDIA_CAPTURE_CAPS)));
    EXPECT_EQ(0, MEDIA_ReleaseMem(&info, ENUM_FREE_CAPTURE_INFO));
    // The cleared pointer is what lets the second release succeed without freeing the array twice.
    EXPECT_EQ(nullptr, info.pstDevice);
    EXPECT_EQ(0, MEDIA_ReleaseMem(&info, ENUM_FREE_CAPTURE_INFO));
}

class MediaCapsApiVideo : public mediatest::InitialisedService<mediatest::VideoEngineTest> {
};

TEST_F(MediaCapsApiVideo, FifteenResolutionsWithTheNinthAs720p) {
    tagMEDIA_VIDEO_CAPS_INFO info;
    memset(&info, 0, sizeof(info));
    ASSERT_EQ(0, MEDIA_GetVideoCaps(&info));
    ASSERT_EQ(15, info.stCodecInfo.ResolutionNum);
    ASSERT_NE(nullptr, info.stCodecInfo.pstResolution);
    EXPECT_STREQ("720p", info.stCodecInfo.pstResolution[8].name);
    // Index and id differ by one here: position 8 holds id 9.
    EXPECT_EQ(9, info.stCodecInfo.pstResolution[8].id);
    EXPECT_STREQ("sqcif", info.stCodecInfo.pstResolution[0].name);
    EXPECT_STREQ("480p", info.stCodecInfo.pstResolution[14].name);
    EXPECT_EQ(0u, info.uiReserved);
    EXPECT_EQ(0, MEDIA_ReleaseMem(&info, ENUM_FREE_VIDEO_CAPS));
    EXPECT_EQ(nullptr, info.stCodecInfo.pstResolution);
    EXPECT_EQ(0, MEDIA_ReleaseMem(&info, ENUM_FREE_VIDEO_CAPS));

    tagMEDIA_SECOND_VIDEO_CAPS_INFO data;
    memset(&data, 0, sizeof(data));
    EXPECT_EQ(0, MEDIA_GetSecondVideoCaps(&data));
    EXPECT_EQ(0, MEDIA_ReleaseMem(&data, ENUM_FREE_DATA_CAPS));
    // Cleared only after the successful calls. An uninitialised service answers 2, which a caller
    // can tell from the 3 given for a bad argument.
    g_bInitial = false;
    EXPECT_EQ(2, MEDIA_GetVideoCaps(&info));
}

// The two stubs serve only as addresses to compare; the test does not call them itself.
int32_t SendBlock(const uint8_t*, uint32_t, tagSarvoCM_S_ENC_HOOK_PARAM*, void*) { return 0; }
int32_t CaptureTarget(uint8_t*, uint32_t*, uint32_t*) { return 0; }

TEST_F(MediaCapsApiVideo, SecondVideoTakesTheProjectionClientsFunctions) {
    tagMEDIA_SECOND_VIDEO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.uiParamMask = 0x1;
    tagMEDIA_SECOND_VIDEO_DEVICE& dev = caps.stSecondVideoDevice;
    // The four bits together select the two function pointers and the two render blocks.
    dev.uiParamMask = 0x40 | 0x80 | 0x10 | 0x20;
    dev.pCaptureFunc = CaptureTarget;
    dev.pSarvoAuxSendFunc = SendBlock;
    int window = 0;
    dev.stLocalRender.uiParamMask = 0x1; // a null local window: refused, not counted
    dev.stRemoteRender.uiParamMask = 0x1 | 0x4;
    dev.stRemoteRender.pRender = &window;
    dev.stRemoteRender.uiDisplayType = 2;
    ASSERT_EQ(0, MEDIA_SetSecondVideoCaps(&caps));
    CMediaVideoParams& data = *m_service->GetDataParamsPtr();
    // The request holds no such value: the service marks the device as a screen itself.
    EXPECT_EQ(MEDIA_VIDEO_DEVICE_SCREEN, data.stDevice.uiFlag);
    EXPECT_EQ(CaptureTarget, data.stDevice.pCaptureFunc) << "a whole pointer";
    EXPECT_EQ(SendBlock, data.stDevice.SarvoAuxSendFunc);
    EXPECT_EQ(static_cast<void*>(&window), data.stRemoteRender.hRender);
    EXPECT_EQ(2u, data.stRemoteRender.uiDisplayType);
    EXPECT_TRUE(HostLog::Get().Has("Render is wrong:(nil)"));

    // The windows are swapped round: remote null, local valid. The call now fails, yet the local
    // window is stored, so a result of 3 does not mean that nothing changed.
    dev.stRemoteRender.pRender = nullptr;
    dev.stLocalRender.pRender = &window;
    EXPECT_EQ(3, MEDIA_SetSecondVideoCaps(&caps)) << "the remote window counts";
    EXPECT_EQ(static_cast<void*>(&window), data.stLocalRender.hRender) << "the local part applied";
    EXPECT_EQ(3, MEDIA_SetSecondVideoCaps(nullptr));

    tagMMVDEVICE record;
    memset(&record, 0, sizeof(record));
    // The destination comes first and the source second.
    data.stDevice.Copy(&record, &data.stDevice);
    EXPECT_EQ(CaptureTarget, record.pCaptureFunc) << "reaches the engine record whole";
}

TEST_F(MediaCapsApiVideo, MainVideoSettings) {
    tagMEDIA_VIDEO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.uiParamMask = 0x1;
    caps.stVideoDevice.uiParamMask = 0x2;
    // Differs from the audio setter, which returns 3 for an empty file name.
    EXPECT_EQ(0, MEDIA_SetVideoCaps(&caps)) << "an empty file name is only logged";
    EXPECT_TRUE(HostLog::Get().Has("SetVideoCaps InfileName is null"));
    caps.stVideoDevice.uiParamMask = 0x1;
    caps.stVideoDevice.iCaptureIdx = -3;
    EXPECT_EQ(3, MEDIA_SetVideoCaps(&caps));
    // The mask is replaced, not extended: iCaptureIdx is still -3, but with bit 0x1 clear it is no
    // longer looked at. The new bits select the render slots and the OSD block.
    caps.stVideoDevice.uiParamMask = 0x100 | 0x200;
    caps.astRender[2].uiRender = 5;
    caps.astRender[2].uiSsrc = 77;
    caps.astRender[3].uiRender = 6; // no SSRC: not taken
    caps.stOsd.bEnable = 1;
    caps.stOsd.ulStartX = 16;
    caps.stOsd.ulStartY = 32;
    caps.stOsd.aulReserved[2] = 9;
    // Copies no terminator; the zeroed record supplies it.
    memcpy(caps.stOsd.acOsdString, "hello", 5);
    EXPECT_EQ(0, MEDIA_SetVideoCaps(&caps));
    CMediaVideoParams& video = *m_service->GetVideoParamsPtr();
    EXPECT_EQ(77u, video.astSvcRender[2].uiSsrc);
    EXPECT_EQ(0u, video.astSvcRender[3].uiRender);
    // A whole-block comparison also covers the reserved word set to 9, which the checks by field
    // leave out.
    EXPECT_EQ(0, memcmp(&video.stOsd, &caps.stOsd, sizeof(caps.stOsd))) << "the block copied whole";
    // Read field by field as the caller wrote it: the text is the text, the switch is the switch.
    EXPECT_EQ(1u, video.stOsd.bEnable);
    EXPECT_EQ(16u, video.stOsd.ulStartX);
    EXPECT_EQ(32u, video.stOsd.ulStartY);
    EXPECT_STREQ("hello", video.stOsd.acOsdString);
    EXPECT_TRUE(HostLog::Get().Has("set OSD param, acOsdString:hello, bEnable:1"));
}

TEST_F(MediaCapsApiAudio, AudioPreviewIndexesAndEnd) {
    tagMEDIA_AUDIO_PREVIEW preview;
    memset(&preview, 0, sizeof(preview));
    preview.stDevice.uiParamMask = 0x4;
    preview.stDevice.iPlaybackIndex = -1;
    EXPECT_EQ(3, MEDIA_AudioPreview(&preview));
    // The preview sees the index as 16 bits, so -1 becomes 65535 and fails the upper bound against
    // 0 devices, not the check below zero that the setter makes.
    EXPECT_TRUE(HostLog::Get().Has("playback index(65535) >= playback num(0)"));
    EXPECT_EQ(3, MEDIA_AudioPreview(nullptr));
    EXPECT_EQ(0, MEDIA_EndAudioPreview(0)) << "handle 0 does nothing";
    EXPECT_EQ(1, MEDIA_EndAudioPreview(42)) << "unknown preview";
    CStopAudioPreview stop;
    stop.uiSessionId = 42;
    // The service's own method answers 6 for the unknown id 42, where the exported call answers 1.
    EXPECT_EQ(6, m_service->StopAudioPreview(&stop));
}

TEST_F(MediaCapsApiVideo, VideoPreviewWithoutAWindowRunsAndEnds) {
    engine->SetOutWord("MMVOpenChannel", 0, 0xC0);
    tagMEDIA_VIDEO_PREVIEW preview;
    memset(&preview, 0, sizeof(preview));
    preview.uiParamMask = 0x1 | 0x10;
    preview.stRender.uiParamMask = 0x1;
    ASSERT_EQ(0, MEDIA_VideoPreview(&preview));
    // The handle is written back into the request and is the session id that GetSessionById and
    // the End call take.
    ASSERT_NE(0u, preview.uiHandle);
    CMediaSession* session = m_service->GetSessionById(preview.uiHandle);
    ASSERT_NE(nullptr, session);
    EXPECT_EQ(MEDIA_KIND_VIDEO_PREVIEW, session->m_uiMediaType);
    EXPECT_EQ(0, MEDIA_EndVideoPreview(preview.uiHandle));
    // Ending the preview also removes its session, so the handle finds nothing afterwards.
    EXPECT_EQ(nullptr, m_service->GetSessionById(preview.uiHandle));
    // Unlike the audio preview, where ending handle 0 returns 0, the video call reports 1.
    EXPECT_EQ(1, MEDIA_EndVideoPreview(0));
    CStopVideoPreview stop;
    EXPECT_EQ(-1, m_service->StopVideoPreview(&stop)) << "id 0";
    preview.iCaptureIdx = -4;
    EXPECT_EQ(3, MEDIA_VideoPreview(&preview));
    EXPECT_TRUE(HostLog::Get().Has("capture index < 0"));
}

} // namespace
