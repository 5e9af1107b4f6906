// The recorder family on an encoder: files that ffprobe reads with the right frame count and size and ffmpeg
// decodes cleanly, begun at a key frame mid-stream, paused and resumed, cut at the size limit (message 600),
// failing writes (609), audio refused, and every refusal of a bad argument or state.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/h264probe.h"
#include "testkit/tempdir.h"
#include "vimo_test_pictures.h"
#include "vimo_video.h"

namespace {

using namespace std::chrono_literals;
using velkaro::testkit::DecodeH264Errors;
using velkaro::testkit::ProbeH264;

// Recorder messages in order of arrival. OnMessage appends and the tests read, both under lock;
// SetUp empties the list.
struct Messages {
    std::mutex lock;
    std::vector<std::pair<uint32_t, uint64_t>> seen;  // (type, user)
};
Messages g_messages;

// Recorder messages carry no data. A wrong pointer is reported without leaving the function, so
// the message is still stored and counted.
void OnMessage(uint64_t user, uint32_t type, void* data) {
    EXPECT_EQ(data, nullptr);
    std::lock_guard<std::mutex> hold(g_messages.lock);
    g_messages.seen.emplace_back(type, user);
}

// Gives 0 for a missing file as well as an empty one, so a check for more than 0 covers both.
size_t FileSize(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Starts from a zeroed record. snprintf cuts a path that is too long and always terminates it, so
// a test of an unterminated path has to fill the field itself.
VIMO_V_RECORDER_PARAMS Params(const std::string& path, uint32_t maxBytes, VIMO_V_HANDLE source) {
    VIMO_V_RECORDER_PARAMS p{};
    p.uiMode = 1;
    snprintf(p.acFilePath, sizeof p.acFilePath, "%s", path.c_str());
    p.uiMaxFileSize = maxBytes;
    p.hChannel = source;
    return p;
}

class VimoRecorder : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = 320, kHeight = 240;
    // Builds the chain capture, encoder, recorder. The engine comes first because creating a
    // recorder without it is refused, and the encoder is configured and started before the capture
    // is connected. Each step is asserted, since the later ones use its handle.
    void SetUp() override {
        tagMMVENGINELOGPARAMS log{};
        ASSERT_EQ(VIMO_V_Engine_Init(&log), VIMO_V_OK);
        {
            std::lock_guard<std::mutex> hold(g_messages.lock);
            g_messages.seen.clear();
        }
        ASSERT_EQ(VIMO_V_Capture_Create(&capture_, nullptr, 0), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Encoder_Create(&encoder_, 1, 0), VIMO_V_OK);
        ASSERT_TRUE(vimotest::Configure(encoder_, kWidth, kHeight, 66, 1));
        ASSERT_EQ(VIMO_V_Encoder_Start(encoder_), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Capture_Connect(capture_, encoder_), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Capture_Start(capture_), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Recorder_Create(&recorder_), VIMO_V_OK);
        // Only names the file; it is the recorder's start that creates it.
        path_ = dir_.file("clip.264");
    }
    // Takes the recorder off before the encoder that feeds it, and stops the engine last. Results
    // are ignored because tests may have deleted a handle already and set it to 0.
    void TearDown() override {
        VIMO_V_Recorder_Delete(recorder_);
        VIMO_V_Capture_Delete(capture_);
        VIMO_V_Encoder_Delete(encoder_);
        VIMO_V_Engine_Exit();
    }
    uint32_t Encoded() {
        VIMO_V_ENCODER_STATISTICS stats{};
        EXPECT_EQ(VIMO_V_Encoder_GetStatistics(encoder_, &stats), VIMO_V_OK);
        return stats.uiFramesEncoded;
    }
    // Codes count pictures one at a time; the encoder's figures count a unit after the recorders had it.
    void Feed(int count) {
        // Sends the pictures one by one and waits for each to be coded, so that the frame counts
        // in the tests are exact. A failed assertion here ends only this function, though it still
        // marks the test as failed.
        for (int i = 0; i < count; ++i) {
            // Read before the picture goes in; read afterwards, it might already include that
            // picture and the wait would run to its limit.
            const uint32_t before = Encoded();
            // fed_ runs on across calls, so a later Feed continues the sequence instead of
            // repeating it; the picture number wraps from 39 to 0.
            std::vector<uint8_t> picture = vimotest::Picture(kWidth, kHeight, (fed_++) % 40);
            // The frame only points at the bytes in picture, which lives until the end of this
            // round and so past the wait below.
            VIMO_V_FRAME f{VIMO_V_FORMAT_I420, kWidth, kHeight, picture.data(), static_cast<uint32_t>(picture.size())};
            ASSERT_EQ(VIMO_V_Capture_InputData(capture_, &f), VIMO_V_OK);
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (Encoded() == before) {
                ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no access unit";
                std::this_thread::sleep_for(1ms);
            }
        }
    }
    velkaro::testkit::TempDir dir_;
    std::string path_;
    VIMO_V_HANDLE capture_ = 0, encoder_ = 0, recorder_ = 0;
    int fed_ = 0;
};

TEST_F(VimoRecorder, MidStreamRecordingBeginsAtAKeyFrameAndPlays) {
    // These five put the encoder in the middle of its stream, so the recording cannot rely on the
    // stream's opening key frame.
    Feed(5);  // no key frame follows on its own after the first
    // 100u << 20 is 104,857,600 bytes, far more than these small clips need, so the size limit
    // plays no part.
    const VIMO_V_RECORDER_PARAMS p = Params(path_, 100u << 20, encoder_);
    ASSERT_EQ(VIMO_V_Recorder_SetParams(recorder_, &p), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Recorder_Start(recorder_), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Recorder_Start(recorder_), VIMO_V_OK);  // running already: no error
    Feed(20);
    ASSERT_EQ(VIMO_V_Recorder_Stop(recorder_), VIMO_V_OK);
    Feed(3);  // after the stop nothing more is written
    const auto probe = ProbeH264(path_);
    ASSERT_TRUE(probe.read);
    EXPECT_EQ(probe.width, kWidth);
    EXPECT_EQ(probe.height, kHeight);
    // Just the 20 pictures fed between start and stop: not the 5 before or the 3 after. As
    // recording begins at a key frame, a full 20 also means that the first picture after the start
    // was coded as one.
    EXPECT_EQ(probe.frames, 20u);
    EXPECT_EQ(DecodeH264Errors(path_), "");
    // The file opens with the parameter sets.
    FILE* f = fopen(path_.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t head[5] = {};
    ASSERT_EQ(fread(head, 1, 5, f), 5u);
    fclose(f);
    // Bytes 0 to 3 are the start code 00 00 00 01 and byte 4 is the unit's header. Its low five
    // bits give the type, and 7 is a sequence parameter set: 0x67 & 0x1f, for example, is 7.
    EXPECT_EQ(head[4] & 0x1f, 7);

    // A new start empties the file and records afresh.
    ASSERT_EQ(VIMO_V_Recorder_Start(recorder_), VIMO_V_OK);
    Feed(4);
    ASSERT_EQ(VIMO_V_Recorder_Stop(recorder_), VIMO_V_OK);
    EXPECT_EQ(ProbeH264(path_).frames, 4u);
}

// Pictures fed during the pause must be missing from the file, yet what follows must still decode;
// that works because the resumed part opens with a key frame and refers to nothing left out.
TEST_F(VimoRecorder, PauseAndResumeKeepOneDecodableFile) {
    const VIMO_V_RECORDER_PARAMS p = Params(path_, 100u << 20, encoder_);
    ASSERT_EQ(VIMO_V_Recorder_SetParams(recorder_, &p), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Recorder_Start(recorder_), VIMO_V_OK);
    Feed(6);
    ASSERT_EQ(VIMO_V_Recorder_Pause(recorder_), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Recorder_Pause(recorder_), VIMO_V_OK);
    Feed(5);
    EXPECT_EQ(VIMO_V_Recorder_SetParams(recorder_, &p), VIMO_V_ERR_STATE);  // paused counts as recording
    ASSERT_EQ(VIMO_V_Recorder_Start(recorder_), VIMO_V_OK);                 // resumes at a key frame
    Feed(7);
    ASSERT_EQ(VIMO_V_Recorder_Stop(recorder_), VIMO_V_OK);
    const auto probe = ProbeH264(path_);
    // 6 before the pause and 7 after it; the 5 in between would have made 18.
    EXPECT_EQ(probe.frames, 13u);
    EXPECT_EQ(DecodeH264Errors(path_), "");
}

TEST_F(VimoRecorder, SizeLimitEndsTheWritingWithMessage600) {
    const VIMO_V_RECORDER_PARAMS p = Params(path_, 6000, encoder_);
    ASSERT_EQ(VIMO_V_Recorder_SetParams(recorder_, &p), VIMO_V_OK);
    // Registered for this recorder's handle and before the start, so the message cannot come
    // before there is anyone to receive it.
    ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(9, VIMO_V_MSG_RECORDER_OVERFLOW, recorder_, OnMessage), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Recorder_Start(recorder_), VIMO_V_OK);
    // Goes on well past the limit: the encoder must keep coding after the recorder has stopped
    // writing, or Feed would time out.
    Feed(30);
    {
        std::lock_guard<std::mutex> hold(g_messages.lock);
        ASSERT_EQ(g_messages.seen.size(), 1u);  // once, not per unit
        EXPECT_EQ(g_messages.seen[0], std::make_pair(600u, uint64_t{9}));
    }
    // Measured before the stop, so the limit is checked while the recorder is still started.
    const size_t size = FileSize(path_);
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, 6000u);
    ASSERT_EQ(VIMO_V_Recorder_Stop(recorder_), VIMO_V_OK);
    const auto probe = ProbeH264(path_);
    EXPECT_GE(probe.frames, 1u);
    // Fewer than the 30 fed proves that the limit was really reached.
    EXPECT_LT(probe.frames, 30u);
    EXPECT_EQ(DecodeH264Errors(path_), "");  // whole access units only
}

TEST_F(VimoRecorder, FailedWriteRaisesMessage609) {
    // On Linux this device opens normally but each write fails as if the disk were full. The start
    // therefore succeeds, and the error has to come from the writing.
    const VIMO_V_RECORDER_PARAMS p = Params("/dev/full", 100u << 20, encoder_);
    ASSERT_EQ(VIMO_V_Recorder_SetParams(recorder_, &p), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(4, VIMO_V_MSG_RECORDER_ERROR_UNKNOWN, recorder_, OnMessage), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Recorder_Start(recorder_), VIMO_V_OK);
    Feed(4);
    ASSERT_EQ(VIMO_V_Recorder_Stop(recorder_), VIMO_V_OK);
    std::lock_guard<std::mutex> hold(g_messages.lock);
    // Four pictures but a single message: the failure is reported once, and the stop before it
    // still succeeds.
    ASSERT_EQ(g_messages.seen.size(), 1u);
    EXPECT_EQ(g_messages.seen[0], std::make_pair(609u, uint64_t{4}));
}

TEST_F(VimoRecorder, Refusals) {
    EXPECT_EQ(VIMO_V_Recorder_Create(nullptr), VIMO_V_ERR_PARAM);
    std::string longPath(300, 'a');
    const std::string missing = dir_.path() + "/no/such/folder/clip.264";
    struct Case {
        const char* name;
        VIMO_V_RECORDER_PARAMS params;
        int32_t result;
    };
    VIMO_V_RECORDER_PARAMS unterminated = Params(path_, 1000, encoder_);
    // Fills the field to its last byte, leaving no terminator, which Params itself cannot produce.
    memset(unterminated.acFilePath, 'a', sizeof unterminated.acFilePath);
    // The bytes ff and fe never occur in UTF-8; c0 af is a two-byte spelling of "/", which has to
    // be one byte; e2 82 is the three-byte euro sign without its last byte. The accepted case
    // stands last, so recorder_ keeps its parameters for the start further down.
    const Case cases[] = {
        {"empty path", Params("", 1000, encoder_), VIMO_V_ERR_PARAM},
        {"unterminated path", unterminated, VIMO_V_ERR_PARAM},
        {"not UTF-8", Params(dir_.path() + "/\xff\xfe.264", 1000, encoder_), VIMO_V_ERR_PARAM},
        {"overlong UTF-8", Params(dir_.path() + "/\xc0\xaf.264", 1000, encoder_), VIMO_V_ERR_PARAM},
        {"cut UTF-8", Params(dir_.path() + "/\xe2\x82", 1000, encoder_), VIMO_V_ERR_PARAM},
        {"size 0", Params(path_, 0, encoder_), VIMO_V_ERR_PARAM},
        {"a capture as source", Params(path_, 1000, capture_), VIMO_V_ERR_HANDLE},
        {"no source", Params(path_, 1000, 0), VIMO_V_ERR_HANDLE},
        {"UTF-8 path", Params(dir_.path() + "/caf\xc3\xa9 \xe2\x82\xac.264", 1000, encoder_), VIMO_V_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VIMO_V_Recorder_SetParams(recorder_, &c.params), c.result);
    }
    EXPECT_EQ(VIMO_V_Recorder_SetParams(recorder_, nullptr), VIMO_V_ERR_PARAM);
    // Both the handle and the path are bad here, and the handle error is the one that must come
    // back.
    EXPECT_EQ(VIMO_V_Recorder_SetParams(0x7777, &cases[0].params), VIMO_V_ERR_HANDLE);

    VIMO_V_HANDLE fresh = 0;
    ASSERT_EQ(VIMO_V_Recorder_Create(&fresh), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Recorder_Start(fresh), VIMO_V_ERR_STATE);  // nothing to record yet
    EXPECT_EQ(VIMO_V_Recorder_Pause(fresh), VIMO_V_ERR_STATE);
    EXPECT_EQ(VIMO_V_Recorder_Stop(fresh), VIMO_V_ERR_STATE);
    const VIMO_V_RECORDER_PARAMS cannot = Params(missing, 1000, encoder_);
    // A path in a missing folder is accepted as a parameter; only the start tries to create the
    // file.
    ASSERT_EQ(VIMO_V_Recorder_SetParams(fresh, &cannot), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Recorder_Start(fresh), VIMO_V_ERR_PARAM);  // the file cannot be created
    // The failed start must leave the recorder idle, so there is nothing to stop.
    EXPECT_EQ(VIMO_V_Recorder_Stop(fresh), VIMO_V_ERR_STATE);
    EXPECT_EQ(VIMO_V_Recorder_Delete(fresh), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Recorder_Delete(fresh), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Recorder_Start(fresh), VIMO_V_ERR_HANDLE);
    // A recorder handle is no encoder or capture, and other handles are no recorder.
    EXPECT_EQ(VIMO_V_Recorder_Start(encoder_), VIMO_V_ERR_HANDLE);

    // Sound has nowhere to go: refused while recording too.
    const uint8_t pcm[64] = {};
    EXPECT_EQ(VIMO_V_Recorder_InputAudioData(recorder_, pcm, sizeof pcm), VIMO_V_ERR_UNSUPPORTED);
    // With a good handle, missing data is reported as a parameter error and not as unsupported
    // sound; the next call shows that a bad handle gives the handle error.
    EXPECT_EQ(VIMO_V_Recorder_InputAudioData(recorder_, nullptr, 4), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Recorder_InputAudioData(0, pcm, sizeof pcm), VIMO_V_ERR_HANDLE);
    ASSERT_EQ(VIMO_V_Recorder_Start(recorder_), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Recorder_InputAudioData(recorder_, pcm, sizeof pcm), VIMO_V_ERR_UNSUPPORTED);
    // Deleting a running recorder closes its file.
    Feed(2);
    EXPECT_EQ(VIMO_V_Recorder_Delete(recorder_), VIMO_V_OK);
    // Cleared so that TearDown does not pass on a handle that is already deleted.
    recorder_ = 0;

    VIMO_V_Engine_Exit();
    VIMO_V_HANDLE none = 0;
    EXPECT_EQ(VIMO_V_Recorder_Create(&none), VIMO_V_ERR_STATE);
    tagMMVENGINELOGPARAMS log{};
    // Started again so that TearDown finds a running engine to stop.
    ASSERT_EQ(VIMO_V_Engine_Init(&log), VIMO_V_OK);
}

// A deleted source leaves the recorder idle; an encoder deleted while recording stops feeding it without harm.
TEST_F(VimoRecorder, SourceDeletedWhileRecording) {
    const VIMO_V_RECORDER_PARAMS p = Params(path_, 100u << 20, encoder_);
    ASSERT_EQ(VIMO_V_Recorder_SetParams(recorder_, &p), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Recorder_Start(recorder_), VIMO_V_OK);
    Feed(3);
    ASSERT_EQ(VIMO_V_Encoder_Delete(encoder_), VIMO_V_OK);
    // Cleared for TearDown, as the encoder is already gone.
    encoder_ = 0;
    EXPECT_EQ(VIMO_V_Recorder_Stop(recorder_), VIMO_V_OK);
    // The three pictures recorded before the deletion are all kept, and the stop finishes the file
    // without its source.
    EXPECT_EQ(ProbeH264(path_).frames, 3u);
}

}  // namespace
