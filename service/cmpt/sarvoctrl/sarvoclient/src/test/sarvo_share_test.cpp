// The share upload against the fake terminal's upload side: frames and sound on the kept-alive data connection,
// the headers in their order, the frame numbers, one request in flight, drops and refusals that end the
// connection, and the upgrade record read bounded.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kelto_call_mediaservice.h"
#include "sarvo_ctrl.h"
#include "sarvo_media.h"
#include "sarvo_session.h"
#include "sarvo_share.h"
#include "sarvo_test_support.h"
#include "sarvo_trust.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace {

using sarvotest::Events;
using sarvotest::OpenDescriptors;
using velkaro::testkit::eventually;
using velkaro::testkit::FakeTerminalControl;
using velkaro::testkit::FakeTerminalHttps;
using velkaro::testkit::FakeTerminalHttpsConfig;
using velkaro::testkit::HttpRequest;
using velkaro::testkit::TempDir;
using velkaro::testkit::TlsIdentity;
using velkaro::testkit::TlsTestPki;

constexpr uint32_t kSoundBlock = 11532;


std::vector<uint8_t> Frame(uint32_t len, uint8_t seed) {
    std::vector<uint8_t> f(len);
    for (uint32_t i = 0; i < len; ++i) f[i] = static_cast<uint8_t>(seed + i * 7);
    return f;
}

// Ends a test's helper thread however the test ends, so that a failed step is reported, not ended by a thread left
// running.
struct StopAndJoin {
    std::atomic<bool>& done;
    std::thread& thread;
    ~StopAndJoin() {
        done = true;
        if (thread.joinable()) thread.join();
    }
};

int32_t Submit(const std::vector<uint8_t>& frame, uint32_t timeStamp) {
    tagSarvoCM_S_ENC_HOOK_PARAM p{0, 1920, 1080, 0, timeStamp};
    return SubmitDataFun(frame.data(), static_cast<uint32_t>(frame.size()), &p, nullptr);
}

// How many times text is in logs.
size_t count(const std::string& logs, const std::string& text) {
    size_t n = 0;
    for (size_t at = logs.find(text); at != std::string::npos; at = logs.find(text, at + 1)) ++n;
    return n;
}

// The names of the request's headers, in order.
std::vector<std::string> HeaderNames(const HttpRequest& r) {
    std::vector<std::string> names;
    for (const auto& h : r.headers) names.push_back(h.first);
    return names;
}

class ShareUpload : public sarvotest::TerminalClientTest {
protected:
    void SetUp() override {
        SarvoSessionSetTimerPeriods(5000, 20);
        SarvoShareSetSendWaitMs(1000);
        StartClient(2);
    }
    void TearDown() override {
        StopClient();
        SarvoSessionSetTimerPeriods(5000, 500);
        SarvoShareSetSendWaitMs(1000);
        SarvoShareSetSummaryMs(60000);
        SarvoShareSetMostSoundWaitMs(200);
        SarvoCtrlSetStopWaitMs(3000);
    }
    // Connects and authenticates with a "3.0" terminal: the connected state, the data connection kept alive.
    void ConnectTo(FakeTerminalHttps& terminal, FakeTerminalControl& control) {
        control.setCipher(config_.key, config_.iv, config_.serial);
        sarvotest::ConnectTerminal(terminal.port(), control.port());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS, connects_ + 1));
        sarvotest::Authenticate("1234");
        ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_CONNECT; }));
        // The terminal's side of the control channel may take the connection a little after the client made it.
        ASSERT_TRUE(control.waitConnected());
        ++connects_;
    }
    void Disconnect() {
        tagSARVO_S_CONNECTDEV_INFO dev{};
        ASSERT_EQ(SARVO_OK, kelto_sarvo_disconnect_dev(&dev));
        ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    }
    FakeTerminalHttpsConfig Config() {
        config_.pendingPolls = 0;
        return config_;
    }
    FakeTerminalHttpsConfig config_;
    size_t connects_ = 0;
};

TEST_F(ShareUpload, FramesGoOutInOrderWithTheirHeadersOnTheKeptAliveConnection) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    std::vector<std::vector<uint8_t>> frames = {Frame(1000, 1), Frame(70000, 2), Frame(5, 3)};
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(0, Submit(frames[i], static_cast<uint32_t>(100 * (i + 1))));
    }
    ASSERT_TRUE(terminal.waitUploads(frames.size()));
    auto uploads = terminal.uploads();
    ASSERT_EQ(frames.size(), uploads.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const HttpRequest& r = uploads[i].request;
        EXPECT_EQ("POST", r.method);
        EXPECT_EQ("/action.cgi?ActionID=WEB_RequestSubmitSarvoAux", r.target);
        EXPECT_EQ("HTTP/1.1", r.version);
        EXPECT_FALSE(uploads[i].sound);
        EXPECT_EQ(0, uploads[i].connection) << "the session's connection carries the uploads";
        EXPECT_EQ(config_.newSessionId, r.header("SessionID"));
        EXPECT_EQ(std::to_string(i), r.header("Frame-No"));
        EXPECT_EQ(std::to_string(frames[i].size()), r.header("Content-Length"));
        EXPECT_EQ(std::to_string(100 * (i + 1)), r.header("Time-Stamp"));
        EXPECT_EQ("2", r.header("Video-Proto"));
        EXPECT_EQ(std::string(frames[i].begin(), frames[i].end()), r.body);
        // The defaults first, then the five in their order.
        auto names = HeaderNames(r);
        std::vector<std::string> tail(names.end() - 5, names.end());
        EXPECT_EQ((std::vector<std::string>{"SessionID", "Frame-No", "Content-Length", "Time-Stamp", "Video-Proto"}),
                  tail);
        EXPECT_EQ("VELKARO", r.header("TermType"));
    }
    EXPECT_EQ(1, terminal.connections());
    EXPECT_EQ(3u, SarvoShareFrameNo());
    // The session id never reaches a log.
    Disconnect();
    EXPECT_EQ(std::string::npos, sarvotest::ClientLogs(dir_).find(config_.newSessionId));
}

// Each upload's lines (the client's and the HTTPS library's, some twenty) are debug: at information level a share
// writes its first picture, a summary every minute and one at its end, so that an hour's share keeps its start in
// the logs. Fifty uploads used to add some 200 KB at information level.
TEST_F(ShareUpload, UploadsLogAtDebugLevelAndTheShareItsStartAndSummaries) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    const size_t before = Logs().size();
    const std::vector<uint8_t> frame = Frame(1000, 1);
    for (uint32_t i = 0; i < 50; ++i) {
        ASSERT_EQ(0, Submit(frame, 100 * (i + 1)));
        ASSERT_TRUE(terminal.waitUploads(i + 1));
    }
    ASSERT_TRUE(eventually([] { return SarvoShareFrameNo() == 50; }));
    std::string logs = Logs();
    EXPECT_LT(logs.size() - before, 4096u) << "bytes at information level for 50 uploads";
    EXPECT_EQ(count(logs, "share: the first picture goes out (1000 bytes)"), 1u);
    EXPECT_EQ(count(logs, " sound blocks sent "), 0u) << "no minute has passed";
    // The share's end tells what it sent.
    Disconnect();
    ASSERT_TRUE(eventually([&] { return count(Logs(), "share: 50 pictures and 0 sound blocks sent") == 1; }));

    // A summary once the minute (here none) is over: at every upload.
    SarvoShareSetSummaryMs(0);
    ConnectTo(terminal, control);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(0, Submit(frame, 100 * (i + 1)));
        ASSERT_TRUE(terminal.waitUploads(51 + i));
    }
    ASSERT_TRUE(eventually([&] { return count(Logs(), "share: 1 pictures and 0 sound blocks sent") == 3; }));
    EXPECT_EQ(count(Logs(), "share: the first picture goes out"), 2u) << "each share's start";
}

// System sound on the share's data connection.
class AudioUpload : public ShareUpload {
protected:
    // Connected, with the first picture out (sound follows it); then the terminal stops reading, and each request
    // waits up to sendWaitMs for the one before to go out.
    void ConnectStalled(FakeTerminalHttps& terminal, FakeTerminalControl& control, uint32_t sendWaitMs) {
        ConnectTo(terminal, control);
        ASSERT_EQ(0, Submit(Frame(100, 1), 1));
        ASSERT_TRUE(terminal.waitUploads(1));
        SarvoShareSetSendWaitMs(sendWaitMs);
        terminal.stallUploads(true);
    }
};

TEST_F(AudioUpload, SoundFollowsTheFirstFrameWithItsMarkerAndTheCurrentFrameNumber) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    std::vector<uint8_t> pcm = Frame(kSoundBlock, 9);
    // Before the first video frame: refused with 0, nothing sent.
    EXPECT_EQ(0u, kelto_sarvo_audio_send_kelto(pcm.data(), kSoundBlock));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, kelto_sarvo_audio_send_kelto(nullptr, kSoundBlock));
    EXPECT_EQ(0u, kelto_sarvo_audio_send_kelto(pcm.data(), 0)) << "no data to submit";
    for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(0, Submit(Frame(300, static_cast<uint8_t>(i)), 40 * (i + 1)));
    ASSERT_TRUE(terminal.waitUploads(5));
    // Between frames 4 and 5: Frame-No 5, Time-Stamp 0, the 11,532 bytes after DD CC BB AA.
    ASSERT_EQ(0u, kelto_sarvo_audio_send_kelto(pcm.data(), kSoundBlock));
    ASSERT_TRUE(terminal.waitUploads(6));
    ASSERT_EQ(0, Submit(Frame(300, 77), 240));
    ASSERT_TRUE(terminal.waitUploads(7));
    auto uploads = terminal.uploads();
    ASSERT_EQ(7u, uploads.size());
    for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(uploads[i].sound) << i;
    const HttpRequest& sound = uploads[5].request;
    EXPECT_TRUE(uploads[5].sound);
    EXPECT_EQ("11536", sound.header("Content-Length"));
    EXPECT_EQ("5", sound.header("Frame-No"));
    EXPECT_EQ("0", sound.header("Time-Stamp"));
    ASSERT_EQ(11536u, sound.body.size());
    EXPECT_EQ(std::string("\xDD\xCC\xBB\xAA", 4), sound.body.substr(0, 4));
    EXPECT_EQ(std::string(pcm.begin(), pcm.end()), sound.body.substr(4));
    EXPECT_FALSE(uploads[6].sound);
    EXPECT_EQ("5", uploads[6].request.header("Frame-No")) << "sound does not advance the frame number";
    EXPECT_EQ("240", uploads[6].request.header("Time-Stamp"));
    Disconnect();
    // Not connected: 1.
    EXPECT_EQ(1u, kelto_sarvo_audio_send_kelto(pcm.data(), kSoundBlock));
}

TEST_F(AudioUpload, SoundIsHeldBackWhileItsQueueIsFullAndDroppedOnceTheSendThreadStops) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    // The terminal stops reading; 1 MiB frames fill the connection, then every request waits for the previous one,
    // long enough that the drops do not end the connection within the test.
    ASSERT_NO_FATAL_FAILURE(ConnectStalled(terminal, control, 2000));
    std::vector<uint8_t> big = Frame(1000000, 5);
    std::vector<uint8_t> pcm = Frame(kSoundBlock, 9);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> soundCalls{0};
    std::thread encoder([&] {
        while (!stop.load()) Submit(big, 0);
    });
    std::thread capture([&] {
        while (!stop.load()) {
            EXPECT_EQ(0u, kelto_sarvo_audio_send_kelto(pcm.data(), kSoundBlock));
            soundCalls.fetch_add(1);
        }
    });
    // The sound thread ends up held: its call count stops moving.
    uint32_t last = 0;
    bool held = eventually(
        [&] {
            uint32_t now = soundCalls.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            bool still = now > 0 && now == last && soundCalls.load() == now;
            last = now;
            return still;
        },
        20000);
    // Once the send thread stops, the held block is dropped and the call returns.
    stop = true;
    SarvoShareSetRunning(false);
    auto t0 = std::chrono::steady_clock::now();
    capture.join();
    encoder.join();
    EXPECT_LT(velkaro::testkit::msSince(t0), 4500);
    SarvoShareSetRunning(true);
    terminal.stallUploads(false);
    SarvoShareSetSendWaitMs(1000);
    EXPECT_TRUE(held);
    Disconnect();
}

// A terminal that stops reading holds the request in flight, and the next one waits for its turn. The sound offered
// meanwhile is queued, up to the queue's room: the loopback used to wait for the queue's lock, which the waiting send
// pass held, as long as the turn took.
TEST_F(AudioUpload, SoundIsQueuedWhileTheSendThreadWaitsForItsTurn) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ASSERT_NO_FATAL_FAILURE(ConnectStalled(terminal, control, 60000));
    const std::vector<uint8_t> pcm = Frame(kSoundBlock, 9);
    std::atomic<bool> stop{false};
    std::thread capture([&] {
        while (!stop.load()) kelto_sarvo_audio_send_kelto(pcm.data(), kSoundBlock);
    });
    // The blocks fill the connection, then the queue while a block waits for its turn.
    const bool filled = eventually([] { return FindEmptyAudioDataQueue() == SARVO_SHARE_SOUND_SLOTS; }, 30000);
    stop = true;
    SarvoShareSetRunning(false);
    capture.join();
    SarvoShareSetRunning(true);
    terminal.stallUploads(false);
    SarvoShareSetSendWaitMs(1000);
    EXPECT_TRUE(filled) << FindEmptyAudioDataQueue() << " blocks queued";
    Disconnect();
}

uint64_t SteadyMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A picture whose record tells it was captured at capturedMs (steady clock).
int32_t SubmitCaptured(const std::vector<uint8_t>& frame, uint64_t capturedMs) {
    tagSarvoCM_S_ENC_HOOK_PARAM p{0, 1920, 1080, static_cast<uint32_t>(capturedMs), 9000};
    return SubmitDataFun(frame.data(), static_cast<uint32_t>(frame.size()), &p, nullptr);
}

// On a busy computer a picture reaches the terminal long after its capture; the sound goes with the picture
// captured with it, not before, and on a still screen as late as the pictures came. The sound used to go as soon
// as it was offered, seconds' worth of picture ahead.
TEST_F(AudioUpload, SoundWaitsForThePictureCapturedWithIt) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    // What is let go is sent however slow the machine: this test is of the hold, not of the drop, nor of the turn
    // (a request whose turn the one before holds up past the send wait is counted lost, as a loaded race check's run
    // may).
    SarvoShareSetMostSoundWaitMs(60000);
    SarvoShareSetSendWaitMs(60000);
    const std::vector<uint8_t> pcm = Frame(kSoundBlock, 9);
    // The first picture went out 5 s after its capture: the most a block is held, a second, applies.
    ASSERT_EQ(0, SubmitCaptured(Frame(300, 1), SteadyMs() - 5000));
    ASSERT_TRUE(terminal.waitUploads(1, 20000));
    const uint64_t offered = SteadyMs();
    ASSERT_EQ(0u, kelto_sarvo_audio_send_kelto(pcm.data(), kSoundBlock));
    // A picture captured before the sound does not take it along.
    ASSERT_EQ(0, SubmitCaptured(Frame(300, 2), offered - 500));
    ASSERT_TRUE(terminal.waitUploads(2, 20000));
    const bool measurable = SteadyMs() - offered < 900;  // the hold not yet over, however slow the machine
    if (measurable) {
        EXPECT_EQ(terminal.uploadCount(), 2u) << "the sound went before its picture";
    }
    // The picture captured after it lets it go, and it goes just before that picture, with its number.
    ASSERT_EQ(0, SubmitCaptured(Frame(300, 3), offered));
    ASSERT_TRUE(terminal.waitUploads(4, 20000));
    auto uploads = terminal.uploads();
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_FALSE(uploads[1].sound);
    if (measurable) {
        EXPECT_TRUE(uploads[2].sound) << "the sound went after its picture";
        EXPECT_FALSE(uploads[3].sound);
        EXPECT_EQ(uploads[2].request.header("Frame-No"), uploads[3].request.header("Frame-No"));
    }
    // A still screen: no picture comes, the block goes once its hold for the pictures' lag is over (a second here).
    // Offered so long after the last picture's capture that the picture cannot show any of its sound.
    while (SteadyMs() <= offered + 130) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint64_t stillOffered = SteadyMs();
    ASSERT_EQ(0u, kelto_sarvo_audio_send_kelto(pcm.data(), kSoundBlock));
    ASSERT_TRUE(terminal.waitUploads(5, 20000));
    EXPECT_TRUE(terminal.uploads()[4].sound);
    EXPECT_GE(SteadyMs() - stillOffered, 900u);
    // A picture captured while the block's sound played may show what came before or after it: the block goes about
    // half the pictures' interval (here most of a second) after that picture, not with it.
    const uint64_t unsureOffered = SteadyMs();
    ASSERT_EQ(0u, kelto_sarvo_audio_send_kelto(pcm.data(), kSoundBlock));
    ASSERT_EQ(0, SubmitCaptured(Frame(300, 4), unsureOffered - 60));
    ASSERT_TRUE(terminal.waitUploads(7, 20000));
    uploads = terminal.uploads();
    ASSERT_EQ(uploads.size(), 7u);
    EXPECT_FALSE(uploads[5].sound);
    EXPECT_TRUE(uploads[6].sound);
    EXPECT_GE(uploads[6].arrivedUs - uploads[5].arrivedUs, 300000u) << "the block went with the unsure picture";
    // A block the loopback tells played 300 ms before it came (a busy machine's late reading) goes with the first
    // picture queued that was captured after its sound, just before it. Told nothing, the sound is taken to have
    // played just before it came, and neither picture takes it along.
    for (const bool told : {false, true}) {
        SCOPED_TRACE(told ? "told" : "not told");
        const size_t before = terminal.uploadCount();
        const uint64_t late = SteadyMs();
        ASSERT_EQ(0u, told ? kelto_sarvo_audio_send_kelto_played(pcm.data(), kSoundBlock, late - 300)
                           : kelto_sarvo_audio_send_kelto(pcm.data(), kSoundBlock));
        ASSERT_EQ(0, SubmitCaptured(Frame(300, 5), late - 200));
        ASSERT_EQ(0, SubmitCaptured(Frame(300, 6), late - 1000));
        ASSERT_TRUE(terminal.waitUploads(before + 3, 20000));
        uploads = terminal.uploads();
        ASSERT_EQ(uploads.size(), before + 3);
        EXPECT_EQ(uploads[before].sound, told);
        EXPECT_FALSE(uploads[before + 1].sound);
        EXPECT_EQ(uploads[before + 2].sound, !told);
    }
    Disconnect();
}

// A picture captured while a block's told sound played shows what came before its capture, the next picture what
// came after. A block whose sound was nearly all after that capture goes most of the pictures' interval after that
// picture, where the next is expected, and is still in time there; it used to go half an interval after it, and at
// pictures this slow (600 ms apart) was then dropped as too late.
TEST_F(AudioUpload, ABlockGoesAfterAPictureCapturedDuringItsSoundByThePartAfterTheCapture) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    SarvoShareSetSummaryMs(0);
    const std::vector<uint8_t> pcm = Frame(kSoundBlock, 9);
    const uint64_t start = SteadyMs();
    for (uint8_t fill = 1; fill <= 3; ++fill) {
        ASSERT_EQ(0, SubmitCaptured(Frame(300, fill), start - 2400 + 600 * fill));
        ASSERT_TRUE(terminal.waitUploads(fill, 20000));
    }
    const uint64_t played = SteadyMs() - 100;
    ASSERT_EQ(0u, kelto_sarvo_audio_send_kelto_played(pcm.data(), kSoundBlock, played));
    // Captured 6 ms into the block's 60 ms of sound.
    ASSERT_EQ(0, SubmitCaptured(Frame(300, 4), played + 6));
    const auto dropped = [&] { return Logs().find("dropped, too late") != std::string::npos; };
    ASSERT_TRUE(eventually([&] { return terminal.uploadCount() >= 5 || dropped(); }, 20000));
    EXPECT_FALSE(dropped());
    const auto uploads = terminal.uploads();
    ASSERT_EQ(uploads.size(), 5u);
    EXPECT_FALSE(uploads[3].sound);
    EXPECT_TRUE(uploads[4].sound);
    EXPECT_GE(uploads[4].arrivedUs - uploads[3].arrivedUs, 350000u) << "the block went half an interval after";
    Disconnect();
}

// Sound a picture shows is heard at the terminal as long after that picture as its block was handed over after the
// picture, and as far into the block as it lies: a block is late by the first picture captured after it began, its
// sound before that capture counted in its wait. Its wait used to count from its place after that picture, and
// blocks heard up to 60 ms plus that place further behind the pictures that show them than the wait were still sent.
TEST_F(AudioUpload, ABlockIsLateByThePictureThatShowsItsFirstPart) {
    SarvoShareSetMostSoundWaitMs(150);
    SarvoShareSetSummaryMs(0);
    const std::vector<uint8_t> pcm = Frame(kSoundBlock, 9);
    const std::string phrase = "1 sound blocks (60 ms) dropped, too late";
    const auto drops = [&] { return count(Logs(), phrase); };
    struct Case {
        const char* what;
        uint64_t playedBefore;  // the block's sound began this long before the last picture's capture
        uint64_t readAfter;     // and the loopback offered it this long after that picture went out
    } cases[] = {
        // Its place is 100 ms after the picture: 70 ms of wait after it, and the 6 ms the picture shows.
        {"captured 6 ms into its sound", 6, 170},
        // Its place is the picture's own: 100 ms of wait, and all its 60 ms shown.
        {"all its sound before the capture", 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTerminalHttps terminal(*identity_, Config());
        FakeTerminalControl control;
        ConnectTo(terminal, control);
        const size_t before = drops();
        // Pictures 150 ms apart.
        const uint64_t captured = SteadyMs();
        for (uint8_t fill = 1; fill <= 3; ++fill) {
            ASSERT_EQ(0, SubmitCaptured(Frame(300, fill), captured - 450 + 150 * fill));
            ASSERT_TRUE(terminal.waitUploads(fill, 20000));
        }
        const uint64_t out = SteadyMs();
        while (SteadyMs() <= out + c.readAfter) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(0u, kelto_sarvo_audio_send_kelto_played(pcm.data(), kSoundBlock, captured - c.playedBefore));
        ASSERT_TRUE(eventually([&] { return terminal.uploadCount() > 3 || drops() > before; }, 20000));
        EXPECT_EQ(terminal.uploadCount(), 3u) << "the block went behind the picture that shows its first part";
        EXPECT_GT(drops(), before);
        Disconnect();
    }
}

// A block the loopback read long after the picture that shows its sound went out cannot keep step with that picture
// any more: it is dropped and counted, not sent that far behind it. Its wait was counted from its own offer, so a
// starved loopback's sound went however late it came. A block read in time after its picture still goes.
TEST_F(AudioUpload, SoundReadLongAfterItsPictureWentOutIsDropped) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    // Long enough for the block in time on a loaded machine; the late one comes later still, its played time still
    // within the second the loopback may tell.
    SarvoShareSetMostSoundWaitMs(600);
    SarvoShareSetSummaryMs(0);
    const std::vector<uint8_t> pcm = Frame(kSoundBlock, 9);
    const auto picture = [&](uint8_t fill) {
        const uint64_t captured = SteadyMs() - 50;
        EXPECT_EQ(0, SubmitCaptured(Frame(300, fill), captured));
        EXPECT_TRUE(terminal.waitUploads(fill, 20000));
        return captured;
    };
    // Its sound played up to that picture's capture: the picture shows all of it.
    const uint64_t first = picture(1);
    const uint64_t out = SteadyMs();
    while (SteadyMs() <= out + 850) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(0u, kelto_sarvo_audio_send_kelto_played(pcm.data(), kSoundBlock, first - 60));
    const auto dropped = [&] { return Logs().find("1 sound blocks (60 ms) dropped, too late") != std::string::npos; };
    ASSERT_TRUE(eventually([&] { return terminal.uploadCount() > 1 || dropped(); }, 20000));
    EXPECT_EQ(terminal.uploadCount(), 1u) << "the late block was sent";
    EXPECT_TRUE(dropped());
    const uint64_t second = picture(2);
    ASSERT_EQ(0u, kelto_sarvo_audio_send_kelto_played(pcm.data(), kSoundBlock, second - 60));
    ASSERT_TRUE(terminal.waitUploads(3, 20000));
    EXPECT_TRUE(terminal.uploads()[2].sound);
    Disconnect();
}

TEST_F(ShareUpload, TheSemaphoreIsPostedBySendCompletionNotByTheAnswer) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    // A terminal that reads every upload but answers none: frames still flow, one after the other.
    terminal.answerUploads(false);
    for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(0, Submit(Frame(2000, static_cast<uint8_t>(i)), i));
    ASSERT_TRUE(terminal.waitUploads(8));
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty());
    Disconnect();
}

TEST_F(ShareUpload, AStalledTerminalDropsFramesAndThe31stDropInARowCloses) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    SarvoShareSetSendWaitMs(20);
    terminal.stallUploads(true);
    // Frames of 1 MiB fill the socket buffers; then each request waits in vain for the previous one to go out.
    std::vector<uint8_t> big = Frame(1000000, 5);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> maxQueued{0};
    std::thread encoder([&] {
        for (uint32_t ts = 0; !stop.load(); ++ts) {
            Submit(big, ts);
            uint32_t queued = FindEmptyCodecDataQueue();
            if (queued > maxQueued.load()) maxQueued = queued;
        }
    });
    bool closed = Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS, 1, 30000);
    bool free = eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }, 10000);
    stop = true;
    encoder.join();
    terminal.stallUploads(false);
    ASSERT_TRUE(closed);
    ASSERT_TRUE(free);
    auto events = Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS);
    ASSERT_EQ(1u, events.size()) << "one run of drops closes once";
    EXPECT_EQ(7u, events[0].param1);
    EXPECT_LE(maxQueued.load(), 2u) << "the hook holds while two frames wait";
    EXPECT_EQ(0u, SarvoShareFrameNo());
    // A new connection starts again from frame 0 with a fresh semaphore.
    SarvoShareSetSendWaitMs(1000);
    FakeTerminalHttps second(*identity_, Config());
    FakeTerminalControl control2;
    ConnectTo(second, control2);
    ASSERT_EQ(0, Submit(Frame(100, 1), 1));
    ASSERT_TRUE(second.waitUploads(1));
    EXPECT_EQ("0", second.uploads()[0].request.header("Frame-No"));
    Disconnect();
}

TEST_F(ShareUpload, The31stRefusedSendInARowCloses) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    // The terminal drops the data connection at the first upload: every later hand-over is refused.
    terminal.dropUploads(1);
    std::atomic<bool> stop{false};
    std::thread encoder([&] {
        for (uint32_t ts = 0; !stop.load(); ++ts) {
            Submit(Frame(500, 3), ts);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    bool closed = Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS, 1, 20000);
    bool free = eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }, 10000);
    stop = true;
    encoder.join();
    ASSERT_TRUE(closed);
    ASSERT_TRUE(free);
    auto events = Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(7u, events[0].param1);
    EXPECT_EQ(1u, terminal.uploadCount());
}

TEST_F(ShareUpload, HookArgumentsAndAStoppingSendThread) {
    uint8_t byte = 1;
    EXPECT_EQ(1, SubmitDataFun(&byte, 1, nullptr, nullptr)) << "no parameter record";
    tagSarvoCM_S_ENC_HOOK_PARAM p{};
    EXPECT_EQ(0, SubmitDataFun(nullptr, 1, &p, nullptr)) << "no data";
    EXPECT_EQ(0, SubmitDataFun(&byte, 0, &p, nullptr));
    // Not connected: frames are taken and dropped by the status check, so the hook never blocks.
    for (uint32_t i = 0; i < 20; ++i) ASSERT_EQ(0, Submit(Frame(64, 1), i));
    ASSERT_TRUE(eventually([] { return FindEmptyCodecDataQueue() == 0; }));
    // A stalled upload holds the hook; once the send thread stops, the hook drops the frame and returns.
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    SarvoShareSetSendWaitMs(60000);
    terminal.stallUploads(true);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> returned{0};
    std::thread encoder([&] {
        std::vector<uint8_t> big = Frame(1000000, 5);
        while (!stop.load()) {
            Submit(big, 0);
            returned.fetch_add(1);
        }
    });
    // The hook blocks once the stream backs up.
    uint32_t last = 0;
    ASSERT_TRUE(eventually(
        [&] {
            uint32_t now = returned.load();
            bool still = now == last && now > 0;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return still && returned.load() == now;
        },
        20000));
    stop = true;
    SarvoShareSetRunning(false);
    auto t0 = std::chrono::steady_clock::now();
    encoder.join();
    // The hook's hold and the stop: the bound only has to stay well under the 60 s send wait the hook would
    // otherwise sit through.
    EXPECT_LT(velkaro::testkit::msSince(t0), 30000);
    SarvoShareSetRunning(true);
    terminal.stallUploads(false);
    SarvoShareSetSendWaitMs(1000);
    // The send pass waiting on the semaphore gives up at the close.
    Disconnect();
}

TEST_F(ShareUpload, UpgradeRecordIsCopiedBoundedAndTerminated) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    struct Case {
        const char* name;
        size_t len;
    };
    // "long" stays within one unit of the channel: a frame above it is no frame at all (the receive buffer's tests).
    const Case cases[] = {{"short", 10}, {"exact", sizeof(tagSARVO_S_APP_VER_INFO)}, {"long", 4000}};
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> payload(c.len, 'A');
        payload[0] = 3;  // sys_type 3
        for (size_t i = 1; i < 4 && i < c.len; ++i) payload[i] = 0;
        // The answer to this client's request.
        ASSERT_EQ(SARVO_OK, kelto_sarvo_get_upgrade_info(0));
        ASSERT_TRUE(control.waitFor(30000, seen + 1));
        ASSERT_TRUE(control.sendData(31000, payload));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_UPGRADE_INFO, ++seen));
        auto e = Events::Get().Of(SARVO_E_C_EVT_UPGRADE_INFO).back();
        EXPECT_EQ(0u, e.param1);
        tagSARVO_S_APP_VER_INFO info;
        ASSERT_EQ(sizeof info, e.data.size());
        std::memcpy(&info, e.data.data(), sizeof info);
        EXPECT_EQ(3u, info.sys_type);
        size_t version = c.len > 4 ? std::min<size_t>(c.len - 4, sizeof info.app_version - 1) : 0;
        EXPECT_EQ(version, strnlen(info.app_version, sizeof info.app_version));
        size_t address = c.len > 68 ? std::min<size_t>(c.len - 68, sizeof info.download_address - 1) : 0;
        EXPECT_EQ(address, strnlen(info.download_address, sizeof info.download_address));
    }
    Disconnect();
}

TEST_F(ShareUpload, FiftyConnectUploadDisconnectCyclesKeepDescriptorsFlat) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    int before = 0;
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(cycle);
        ConnectTo(terminal, control);
        ASSERT_EQ(0, Submit(Frame(400, static_cast<uint8_t>(cycle)), 1));
        ASSERT_EQ(0, Submit(Frame(400, static_cast<uint8_t>(cycle + 1)), 2));
        if (!terminal.waitUploads(2 * (cycle + 1))) {
            // The client's side of a lost upload is only in its logs, and the folder goes with the test.
            std::string logs;
            for (const char* name : {"kelto_sarvoclient.log", "kelto_sarvoclient_http.log"}) {
                std::string log = velkaro::testkit::readFile(dir_.file(name));
                logs += log.substr(log.size() > 8000 ? log.size() - 8000 : 0);
            }
            FAIL() << terminal.uploads().size() << " uploads\n" << logs;
        }
        Disconnect();
        if (cycle == 4) before = OpenDescriptors();
    }
    // A disconnect's last sockets close on the client's threads, a moment after it returns on a loaded machine: a
    // descriptor kept for good never goes.
    EXPECT_TRUE(eventually([&] { return OpenDescriptors() <= before + 2; }, 10000))
        << OpenDescriptors() << " descriptors open, " << before << " after the fifth cycle";
    // Every connection starts again from frame 0.
    auto uploads = terminal.uploads();
    for (size_t i = 0; i < uploads.size(); ++i) EXPECT_EQ(std::to_string(i % 2), uploads[i].request.header("Frame-No"));
}

// ---- The share with the real media service and video engine ----

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 240;
std::atomic<uint32_t> g_captures{0};
// The host's screen: its size may change while sharing.
std::atomic<uint32_t> g_screenW{kW};
std::atomic<uint32_t> g_screenH{kH};

int32_t Capture(uint8_t* buf, uint32_t* width, uint32_t* height) {
    const uint32_t w = g_screenW.load();
    const uint32_t h = g_screenH.load();
    const bool fits = buf != nullptr && *width >= w && *height >= h;
    *width = w;
    *height = h;
    if (!fits) return 0;
    uint32_t n = g_captures.fetch_add(1);
    std::memset(buf, static_cast<int>(16 + n % 200), w * h);
    std::memset(buf + w * h, 128, w * h / 2);
    return static_cast<int32_t>(w * h * 3 / 2);
}
std::atomic<uint32_t> g_screenAsks{0};
void ScreenSize(tagSARVO_S_SCREEN_INFO* info) {
    g_screenAsks.fetch_add(1);
    *info = {g_screenW.load(), g_screenH.load()};
}
void UserCaps(tagSARVO_S_USER_SET_MEDIA_CAPS* caps, uint32_t) { *caps = {}; }
void Policy(tagSARVO_S_S2CCODEC_INFO*, uint32_t, uint32_t, tagSARVO_S_POLICYCODEC_INFO* out) {
    *out = {kW, kH, 15, kW, kH, 5};
}

std::vector<uint8_t> CodecInfo(uint32_t fps, uint32_t profile, uint32_t bw) {
    tagSARVOIN_S_CODEC_INFO info{};
    info.proto = 2;
    info.level = 85;
    info.profile = profile;
    info.format = 90;
    info.fps = fps;
    info.bw = bw;
    std::vector<uint8_t> out(sizeof info);
    std::memcpy(out.data(), &info, sizeof info);
    return out;
}

// The media service started by the host (video and data), as a host that runs the message layer itself does.
class ShareUploadEncoder : public ShareUpload {
protected:
    void SetUp() override {
        sarvotest::EnsureMsgLoop();
        sarvotest::KeepVideoEngineMapped();
        _MediaInit init{};
        init.ulVideoSwitch = 1;
        init.ulDataSwitch = 1;
        ASSERT_EQ(0, MEDIA_Init(&init));
        ShareUpload::SetUp();
        tagSARVO_S_CALLBACK_EVENT_PROC proc{Capture, ScreenSize, UserCaps, Policy};
        ASSERT_EQ(SARVO_OK, kelto_sarvo_register_callback_event_proc(&proc));
    }
    void TearDown() override {
        ShareUpload::TearDown();
        MEDIA_Uninit();
    }
    // The share start up to the terminal's acceptance: 20004, the codec information, 20007 and 20005, 21010 and
    // 21006 (status 5, event 7).
    void StartShare(FakeTerminalControl& control) {
        size_t caps = control.count(20004);
        ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_send());
        ASSERT_TRUE(control.waitFor(20004, caps + 1));
        ASSERT_TRUE(control.sendData(21004, CodecInfo(15, 64, 1000)));
        ASSERT_TRUE(control.waitFor(20005, control.count(20005) + 1));
        ASSERT_TRUE(control.sendCmd(21010, 0, 0, 0));
        ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
        ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_SEND; }));
    }
    // An older terminal (no version) up to the connected state: its connect answer, the password outcome over the
    // control channel, then the capabilities (20004) and its codec information. Its capabilities and capture
    // source come from the host's local capabilities (message 30).
    void ConnectOlder(FakeTerminalHttps& terminal, FakeTerminalControl& control) {
        tagSARVO_S_LOCAL_VIDEO_CAP local{};
        local.pCaptureCallBack = Capture;
        local.pScreenInfoCallBack = ScreenSize;
        ASSERT_EQ(SARVO_OK, kelto_sarvo_set_local_media_caps(&local));
        sarvotest::ConnectTerminal(terminal.port(), control.port());
        ASSERT_TRUE(control.waitFor(20000));
        ASSERT_TRUE(control.sendCmd(21000, 1, 0, 0));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
        sarvotest::Authenticate("1234");
        ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_VERIFYING; }));
        ASSERT_TRUE(eventually([&] { return terminal.actions().size() >= 2; }));
        ASSERT_TRUE(control.sendCmd(21001, 1, 0, 0));
        ASSERT_TRUE(control.waitFor(20004));
        ASSERT_TRUE(control.sendData(21004, CodecInfo(15, 64, 1000)));
        ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_CONNECT; }));
    }
};

// After an upload the screen's size is asked a few times a second, not after every upload: on X each question opens
// a display connection of its own, which after each of twenty and more uploads a second took a busy computer's send
// thread up to 190 ms. That a change is still seen, the next test shows.
TEST_F(ShareUploadEncoder, TheScreenSizeIsAskedAFewTimesASecondNotAfterEveryUpload) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    const uint32_t before = g_screenAsks.load();
    const auto t0 = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < 100; ++i) {
        ASSERT_EQ(0, Submit(Frame(300, static_cast<uint8_t>(i)), i));
        ASSERT_TRUE(terminal.waitUploads(i + 1));
    }
    const auto ms = velkaro::testkit::msSince(t0);
    const uint32_t asks = g_screenAsks.load() - before;
    // No share has taken the screen's size yet: each question finds it changed, and the update asks once more.
    EXPECT_LE(asks, 2 * (ms / 250 + 2)) << asks << " questions for 100 uploads in " << ms << " ms";
    Disconnect();
}

TEST_F(ShareUploadEncoder, EncodedFramesReachTheTerminalAndItsControlsSteerTheEncoder) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    StartShare(control);
    ASSERT_TRUE(control.waitFor(20007)) << "the policy's parameters";
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_SEND_DATA_RESULT));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_SEND_DATA_RESULT)[0].param1);
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SHARE_DATA));
    // Encoded frames: H.264 with its start code, numbered from 0, with the encoder's time stamps.
    ASSERT_TRUE(terminal.waitUploads(5, 20000));
    auto uploads = terminal.uploads();
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const HttpRequest& r = uploads[i].request;
        EXPECT_EQ(std::to_string(i), r.header("Frame-No"));
        EXPECT_EQ("2", r.header("Video-Proto"));
        EXPECT_EQ(std::to_string(r.body.size()), r.header("Content-Length"));
        ASSERT_GE(r.body.size(), 4u);
        EXPECT_EQ(std::string("\0\0\0\1", 4), r.body.substr(0, 4));
    }
    // The terminal's controls: an I-frame, flow, frame rate, an MTU above 1200 (refused), a pure bandwidth change
    // that keeps the encoder, a new size that reopens it.
    ASSERT_TRUE(control.sendCmd(21009, 0, 0, 0));
    ASSERT_TRUE(control.sendCmd(21011, 0, 800, 0));
    ASSERT_TRUE(control.sendCmd(21012, 0, 10, 700));
    ASSERT_TRUE(control.sendCmd(21013, 0, 1500, 0));
    ASSERT_TRUE(control.sendData(21008, CodecInfo(0, 0, 600)));
    size_t before = terminal.uploadCount();
    ASSERT_TRUE(terminal.waitUploads(before + 3, 20000)) << "the stream goes on";
    ASSERT_TRUE(control.sendData(21008, CodecInfo(15, 64, 900)));
    before = terminal.uploadCount();
    ASSERT_TRUE(terminal.waitUploads(before + 3, 20000)) << "the reopened encoder sends again";
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS).size() == 1) << "nothing closed the connection";
    // The screen grows: after the next upload the encoder takes the new size (message 43) and the policy's
    // parameters go to the terminal again.
    // Policy parameters (kind 1, the fifth big-endian word) with the screen width 640 (the ninth), not the
    // real-time reports of the timer.
    auto policyOf640 = [&] {
        for (const auto& f : control.frames()) {
            if (f.id == 20007 && f.payload.size() == 40 && f.payload[19] == 1 && f.payload[34] == 0x02 &&
                f.payload[35] == 0x80) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(policyOf640());
    g_screenW = 640;
    g_screenH = 480;
    ASSERT_TRUE(eventually(policyOf640, 10000));
    before = terminal.uploadCount();
    ASSERT_TRUE(terminal.waitUploads(before + 3, 20000));
    g_screenW = kW;
    g_screenH = kH;
    // The terminal stops taking the stream (21007): status 4, event 8 with 0.
    ASSERT_TRUE(control.sendCmd(21007, 0, 0, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_STOPSHARE_DATA));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_DEV_STOPSHARE_DATA)[0].param1);
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    // A stop of the share (31003) once nothing is shared any more reports nothing: the share ended already.
    const size_t states = Events::Get().Of(SARVO_E_C_EVT_DEV_CONF_STATE).size();
    ASSERT_TRUE(control.sendCmd(31003, 0, 0, 0));
    ASSERT_TRUE(control.sendCmd(21014, 0, 0, 5));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, states + 1));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DEV_STOPSHARE_DATA).size());
    Disconnect();
}

// A "2.0" terminal answers the capabilities the authentication sends: that codec information starts nothing (no
// encoder, no share request, the connection stays), whether it comes at once or only after the user asked to share,
// and the share then goes on its own capabilities' answer; so does one of a terminal that never answered them.
TEST_F(ShareUploadEncoder, ATwoZeroTerminalsAnswerToTheAuthenticationsCapabilitiesStartsNoShare) {
    config_.version = "2.0";
    enum When { kAtOnce, kLate, kNever };
    for (const When when : {kAtOnce, kLate, kNever}) {
        SCOPED_TRACE(when == kAtOnce ? "answered at once" : when == kLate ? "answered after the share's" : "never");
        const bool late = when != kAtOnce;
        FakeTerminalHttps terminal(*identity_, Config());
        FakeTerminalControl control;
        const size_t results = Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT).size() + 1;
        ConnectTo(terminal, control);
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT, results));
        ASSERT_TRUE(control.waitFor(20004));
        if (!late) {
            ASSERT_TRUE(control.sendData(21004, CodecInfo(15, 64, 1000)));
            // A conference state behind it on the same channel: once it is reported the answer was handled.
            ASSERT_TRUE(control.sendCmd(21014, 3, 0, 0));
            ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE));
            EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
            EXPECT_EQ(results, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT).size()) << "no second result, no close";
            EXPECT_EQ(0u, control.count(20005)) << "no share was asked for";
            StartShare(control);
        } else {
            ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_send());
            ASSERT_TRUE(control.waitFor(20004, 2));
            if (when == kLate) {
                ASSERT_TRUE(control.sendData(21004, CodecInfo(15, 64, 1000)));
            }
            ASSERT_TRUE(control.sendData(21004, CodecInfo(15, 64, 1000)));
            ASSERT_TRUE(control.waitFor(20005));
            ASSERT_TRUE(control.sendCmd(21010, 0, 0, 0));
            ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
            ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_SEND; }));
        }
        EXPECT_EQ(1u, control.count(20005));
        EXPECT_EQ(results, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT).size());
        Disconnect();
        ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    }
}

TEST_F(ShareUploadEncoder, RefusalsAndBadCodecInformation) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    // A 1-byte answer to the capabilities is the terminal's refusal: closed, event 6 with that byte.
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_send());
    ASSERT_TRUE(control.waitFor(20004));
    ASSERT_TRUE(control.sendData(21004, {42}));
    ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    auto auth = Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT);
    ASSERT_EQ(2u, auth.size());
    EXPECT_EQ(42u, auth[1].param1);
    EXPECT_EQ(255u, auth[1].param2);
    // Codec information the media adapter refuses: event 6 with 8.
    struct Case {
        const char* name;
        std::vector<uint8_t> info;
    };
    const Case cases[] = {{"huge bandwidth", CodecInfo(15, 64, 0xFFFFFFF0u)},
                          {"huge bandwidth alone", CodecInfo(0, 0, 2000000)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outcome's own event 6 comes first.
        size_t seen = Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT).size() + 1;
        ConnectTo(terminal, control);
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT, seen));
        ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_send());
        ASSERT_TRUE(control.waitFor(20004, control.count(20004) + 1));
        ASSERT_TRUE(control.sendData(21004, c.info));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT, seen + 1));
        EXPECT_EQ(8u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT).back().param1);
        ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    }
}

TEST_F(ShareUploadEncoder, HundredShareStartStopCyclesKeepMemoryAndDescriptorsFlat) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    int before = 0;
    for (int cycle = 0; cycle < 100; ++cycle) {
        SCOPED_TRACE(cycle);
        StartShare(control);
        ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_stop_send());
        ASSERT_TRUE(control.waitFor(20006, static_cast<size_t>(cycle + 1)));
        ASSERT_TRUE(control.sendCmd(21007, 0, 0, 0));
        ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_CONNECT; }));
        ASSERT_TRUE(control.sendCmd(31003, 0, 0, 0));
        if (cycle == 4) before = OpenDescriptors();
    }
    EXPECT_LE(OpenDescriptors(), before + 2);
    Disconnect();
}

TEST_F(ShareUploadEncoder, CodecInformationOfAnyLengthIsReadBounded) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    // 79 bytes: read as if padded with zeros (the last word of the data capability missing).
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_send());
    ASSERT_TRUE(control.waitFor(20004));
    std::vector<uint8_t> short79 = CodecInfo(15, 64, 1000);
    short79.resize(79);
    ASSERT_TRUE(control.sendData(21004, short79));
    ASSERT_TRUE(control.waitFor(20005));
    ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    ASSERT_TRUE(terminal.waitUploads(2, 20000));
    // Restarts with payloads of 0, 1, 80 and 5,000 bytes: none ends the connection and the stream goes on.
    std::vector<uint8_t> long5000 = CodecInfo(10, 64, 800);
    long5000.resize(5000, 0xEE);
    const std::vector<uint8_t> payloads[] = {{}, {7}, CodecInfo(15, 8, 1200), long5000};
    for (const auto& p : payloads) {
        SCOPED_TRACE(p.size());
        ASSERT_TRUE(control.sendData(21008, p));
        size_t before = terminal.uploadCount();
        ASSERT_TRUE(terminal.waitUploads(before + 2, 20000));
        EXPECT_EQ(SARVO_STATUS_SEND, SarvoCtrlGetStatus());
    }
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty());
    Disconnect();
}

TEST_F(ShareUploadEncoder, AnOlderTerminalTakesTheStreamAfterItsCapabilityAnswer) {
    FakeTerminalHttpsConfig config = Config();
    config.version = "";
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    // Connected, the heartbeat started, the encoder open; no share request yet.
    ASSERT_NO_FATAL_FAILURE(ConnectOlder(terminal, control));
    ASSERT_TRUE(control.waitFor(20003));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    EXPECT_EQ(255u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT).back().param2);
    EXPECT_EQ(0u, control.count(20005));
    // The host's share request sends 20005; the terminal's 21006 starts the stream.
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_send());
    ASSERT_TRUE(control.waitFor(20005));
    ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    ASSERT_TRUE(terminal.waitUploads(3, 20000));
    auto uploads = terminal.uploads();
    EXPECT_EQ(config.sessionId, uploads[0].request.header("SessionID"));
    Disconnect();
}

// The fixture plays a terminal that drives this computer whenever it likes: it claims a share of its own (21010,
// 21006, with or without codec information first, and a sending token nobody asked for), refuses the user's share
// and starts it anyway, and goes on after the user stopped, with and without answering the stop. Its input
// records (36102) reach the host's receiver only in the share the user started, and none of its claims starts
// the sending state, the encoder or an upload.
TEST_F(ShareUploadEncoder, TheTerminalDrivesThisComputerOnlyInTheShareTheUserStarted) {
    ASSERT_EQ(SARVO_OK, kelto_register_hid_recv_func(sarvotest::InputRecords::Receive));
    sarvotest::InputRecords::Clear();
    // The connect-but-not-send mode of a newer terminal: the encoder opens with the share request.
    uint32_t notSend = 1;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_CONSEND_TYPE, &notSend));
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    uint32_t marker = 0;
    // Input records tagged in their first byte, then a conference-state marker: once the marker's event came, all
    // before it has been dealt with.
    auto input = [&](uint8_t tag) {
        ASSERT_TRUE(control.sendData(36102, std::vector<uint8_t>(204, tag)));
        ASSERT_TRUE(control.sendCmd(21014, 0, 1, ++marker));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, marker));
    };
    auto nothingStarted = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
        EXPECT_FALSE(SarvoCM_IsEncOpened()) << "no capture";
        EXPECT_EQ(0u, terminal.uploadCount());
    };
    // 1. Claims of its own: a share answer, a start, codec information, a token.
    ASSERT_TRUE(control.sendCmd(21010, 0, 0, 0));
    ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    input(1);
    ASSERT_TRUE(control.sendData(21004, CodecInfo(15, 64, 1000)));
    ASSERT_TRUE(control.sendCmd(31002, 0, 0, 0));
    ASSERT_TRUE(control.sendCmd(21010, 0, 0, 0));
    ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    input(2);
    nothingStarted("claims of its own");
    EXPECT_EQ(0u, control.count(20005)) << "no share request went out for the terminal's codec information";
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DEV_SHARE_DATA).empty());
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_SEND_DATA_RESULT).empty());
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT).empty());
    // 2. The user's share, refused by the terminal (21010 with an error), then started by it all the same.
    const size_t caps = control.count(20004);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_send());
    ASSERT_TRUE(control.waitFor(20004, caps + 1));
    ASSERT_TRUE(control.sendData(21004, CodecInfo(15, 64, 1000)));
    ASSERT_TRUE(control.waitFor(20005));
    ASSERT_TRUE(control.sendCmd(21010, 0, 1, 12));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_SEND_DATA_RESULT));
    EXPECT_EQ(12u, Events::Get().Of(SARVO_E_C_EVT_SEND_DATA_RESULT)[0].param1);
    ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    input(3);
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DEV_SHARE_DATA).empty());
    EXPECT_TRUE(eventually([] { return !SarvoCM_IsEncOpened(); })) << "the refused share's encoder closed";
    // The host stops the share it was refused, as the service component does.
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_stop_send());
    // 3. The user's share, taken: input replayed.
    ASSERT_NO_FATAL_FAILURE(StartShare(control));
    input(4);
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DEV_SHARE_DATA).size());
    // 4. The user stops; the terminal does not answer and goes on, then starts again on its own.
    const size_t stops = control.count(20006);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_stop_send());
    ASSERT_TRUE(control.waitFor(20006, stops + 1));
    input(5);
    ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    input(6);
    // 5. It answers the stop, then starts again on its own and sends a share answer of its own.
    ASSERT_TRUE(control.sendCmd(21007, 0, 0, 0));
    ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_CONNECT; }));
    ASSERT_TRUE(control.sendCmd(21010, 0, 0, 0));
    ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    input(7);
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DEV_SHARE_DATA).size()) << "the terminal started nothing";
    EXPECT_TRUE(eventually([] { return !SarvoCM_IsEncOpened(); })) << "the stop closed the encoder";
    // 6. The user shares again: taken again.
    ASSERT_NO_FATAL_FAILURE(StartShare(control));
    input(8);
    auto taken = sarvotest::InputRecords::All();
    ASSERT_EQ(2u, taken.size());
    EXPECT_EQ(4, taken[0][0]);
    EXPECT_EQ(8, taken[1][0]);
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty()) << "nothing ended the connection";
    Disconnect();
}

// The media service tells of the share encoder's failed send side (the video engine cannot code the screen, event
// 11 of the data channel): the share fails, told to the host as its share's result with the host's share-failed
// code (12), on which the host stops it. The same notice of the receive side or of another session changes
// nothing. (It was dropped: the share went on with no pictures.)
TEST_F(ShareUploadEncoder, AShareWhoseEncoderCannotCodeTheScreenFails) {
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    ASSERT_NO_FATAL_FAILURE(StartShare(control));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_SEND_DATA_RESULT));
    const size_t results = Events::Get().Of(SARVO_E_C_EVT_SEND_DATA_RESULT).size();
    auto notice = [](uint32_t session, uint8_t kind, uint8_t side) {
        _CallBackParams params{};
        params.notifyType = MEDIA_NTF_START_ERROR;
        params.auWord[0] = session;
        auto* word = reinterpret_cast<uint8_t*>(&params.auWord[1]);
        word[0] = kind;
        word[1] = side;
        MediaCallBackFunc(nullptr, &params);
    };
    const uint32_t session = SarvoCM_MediaSession();
    ASSERT_NE(0u, session);
    notice(session, 3, 2);
    notice(session + 1, 3, 1);
    notice(session, 3, 1);
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_SEND_DATA_RESULT, results + 1));
    EXPECT_EQ(12u, Events::Get().Of(SARVO_E_C_EVT_SEND_DATA_RESULT).back().param1);
    // The notices went to the main thread in order: nothing more comes of the first two.
    const size_t stops = control.count(20006);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_stop_send());
    ASSERT_TRUE(control.waitFor(20006, stops + 1));
    ASSERT_TRUE(control.sendCmd(21007, 0, 0, 0));
    ASSERT_TRUE(eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_CONNECT; })) << SarvoCtrlGetStatus();
    EXPECT_EQ(results + 1, Events::Get().Of(SARVO_E_C_EVT_SEND_DATA_RESULT).size());
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty()) << "the connection stays";
    Disconnect();
}

// The user stops and the terminal never answers (no 21007, the channel open): within the stop's bound the client
// ends the share itself (sending state left, encoder closed, sound no longer taken) and reports the stop's result
// (event 11 with 0); the next share starts from frame 0. The terminal's late answer then ends nothing, and a stop it
// answers keeps the protocol's result (event 8 with 0), once, however often the answer comes.
TEST_F(ShareUploadEncoder, AStopTheTerminalNeverAnswersStillEndsTheShareWithinItsBound) {
    uint32_t notSend = 1;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_CONSEND_TYPE, &notSend));
    constexpr uint32_t kBoundMs = 600;
    SarvoCtrlSetStopWaitMs(kBoundMs);
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    ASSERT_NO_FATAL_FAILURE(StartShare(control));
    ASSERT_TRUE(terminal.waitUploads(2, 20000));
    const auto stoppedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_stop_send());
    ASSERT_TRUE(control.waitFor(20006));
    // The terminal stays silent.
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_STOPSHARE_DATA, 1, 20000)) << "the stop never ended the share";
    EXPECT_GE(std::chrono::steady_clock::now() - stoppedAt, std::chrono::milliseconds(kBoundMs - 20))
        << "the terminal was given its time to answer";
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_STOPSHARE_DATA)[0].param1);
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    EXPECT_FALSE(SarvoCM_IsEncOpened()) << "capture goes on";
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DEV_STOPSHARE_DATA).empty());
    // Sound captured after the stop goes nowhere.
    const size_t afterStop = terminal.uploadCount();
    const std::vector<uint8_t> pcm = Frame(kSoundBlock, 5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0u, kelto_sarvo_audio_send_kelto(pcm.data(), kSoundBlock));

    // A second share works, from frame 0; the terminal's late answer of the first stop does not end it.
    ASSERT_NO_FATAL_FAILURE(StartShare(control));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SHARE_DATA, 2));
    ASSERT_TRUE(control.sendCmd(21007, 0, 0, 0));
    ASSERT_TRUE(control.sendCmd(21014, 0, 0, 1));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE));
    EXPECT_EQ(SARVO_STATUS_SEND, SarvoCtrlGetStatus());
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DEV_STOPSHARE_DATA).empty());
    size_t before = terminal.uploadCount();
    ASSERT_TRUE(terminal.waitUploads(before + 3, 20000)) << "the second share goes on";
    const auto uploads = terminal.uploads();
    ASSERT_LT(afterStop, uploads.size());
    for (size_t i = afterStop; i < uploads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(uploads[i].sound) << "sound of no share reached the terminal";
        // Nothing of the first share goes after its stop: the second share's pictures, from frame 0.
        EXPECT_EQ(uploads[i].request.header("Frame-No"), std::to_string(i - afterStop));
    }

    // A stop the terminal answers, at once and then twice more: its answer's result, once; no result of the bound.
    SarvoCtrlSetStopWaitMs(60000);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_stop_send());
    ASSERT_TRUE(control.waitFor(20006, 2));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(control.sendCmd(21007, 0, 0, 0));
    ASSERT_TRUE(control.sendCmd(21014, 0, 0, 2));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, 2));
    ASSERT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DEV_STOPSHARE_DATA).size());
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_DEV_STOPSHARE_DATA)[0].param1);
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_STOPSHARE_DATA).size());
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    // And a third share still starts.
    ASSERT_NO_FATAL_FAILURE(StartShare(control));
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty()) << "nothing ended the connection";
    Disconnect();
}

// Whether an upload's body begins a coded picture that starts a stream (its first NAL unit a sequence parameter
// set), as a share's first picture does.
bool StartsAStream(const HttpRequest& r) {
    const std::string& b = r.body;
    const size_t at = b.compare(0, 4, std::string("\0\0\0\1", 4)) == 0 ? 4 : b.compare(0, 3, std::string("\0\0\1", 3)) == 0 ? 3 : 0;
    return at != 0 && b.size() > at && (static_cast<uint8_t>(b[at]) & 0x1F) == 7;
}

// Nothing of a share goes out after its stop: what it had queued when the user stopped (the terminal reads nothing
// meanwhile, so pictures and sound wait), and what its encoder and its sound hand over later, never reach the
// terminal. A stop used to let the queued pictures go as frames 0 and 1 (P slices) and the queued sound as
// Frame-No 0 of no share.
TEST_F(ShareUploadEncoder, NothingOfAShareGoesOutAfterItsStop) {
    uint32_t notSend = 1;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_CONSEND_TYPE, &notSend));
    SarvoShareSetSendWaitMs(60000);
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    ASSERT_NO_FATAL_FAILURE(StartShare(control));
    ASSERT_TRUE(terminal.waitUploads(2, 20000));
    // The sound of the share beside its pictures, until the test ends.
    std::atomic<bool> done{false};
    const std::vector<uint8_t> pcm = Frame(kSoundBlock, 5);
    std::thread sound([&] {
        while (!done.load()) {
            kelto_sarvo_audio_send_kelto(pcm.data(), kSoundBlock);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const StopAndJoin join{done, sound};
    terminal.stallUploads(true);
    // The encoder is held with two pictures queued, and sound waits beside them.
    ASSERT_TRUE(eventually([] { return FindEmptyCodecDataQueue() >= 2 && FindEmptyAudioDataQueue() >= 1; }, 20000));
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_stop_send());
    ASSERT_TRUE(control.waitFor(20006));
    ASSERT_TRUE(control.sendCmd(21007, 0, 0, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_STOPSHARE_DATA));
    terminal.stallUploads(false);
    // A second share: its first picture starts a stream as frame 0, and its pictures follow on. What the first share
    // handed over before its stop may still be read first, so the wait is for the second stream's start and two
    // pictures after it.
    ASSERT_NO_FATAL_FAILURE(StartShare(control));
    ASSERT_TRUE(eventually(
        [&] {
            int starts = 0, after = 0;
            for (const auto& u : terminal.uploads()) {
                if (u.sound) continue;
                if (StartsAStream(u.request)) {
                    ++starts;
                    after = 0;
                } else {
                    ++after;
                }
            }
            return starts >= 2 && after >= 2;
        },
        20000));
    done = true;
    sound.join();
    std::string last = "none";
    int streams = 0;
    for (const auto& u : terminal.uploads()) {
        const std::string number = u.request.header("Frame-No");
        SCOPED_TRACE((u.sound ? "sound, Frame-No " : "picture, Frame-No ") + number + " after " + last);
        if (u.sound) {
            EXPECT_NE(number, "0") << "sound of no share";
            continue;
        }
        if (number == "0") {
            EXPECT_TRUE(StartsAStream(u.request)) << "frame 0 that starts no stream: a stopped share's picture";
            ++streams;
        } else {
            EXPECT_EQ(number, std::to_string(std::stoul(last) + 1));
        }
        last = number;
    }
    EXPECT_EQ(streams, 2) << "two shares";
    Disconnect();
}

// A user's stop waits for the sound that played up to it, however late the loopback reads it (here 300 ms after it
// played): the last block the terminal gets holds the stop's moment. The stop used to wait a fixed 200 ms, and a
// late loopback's last tenth of a second before the stop never came.
TEST_F(ShareUploadEncoder, AStopWaitsForTheSoundThatPlayedUpToIt) {
    uint32_t notSend = 1;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_CONSEND_TYPE, &notSend));
    SarvoShareSetMostSoundWaitMs(60000);  // the sending is not judged here
    FakeTerminalHttps terminal(*identity_, Config());
    FakeTerminalControl control;
    ConnectTo(terminal, control);
    ASSERT_NO_FATAL_FAILURE(StartShare(control));
    ASSERT_TRUE(terminal.waitUploads(2, 20000));
    // The loopback: every 60 ms the 60 ms that played 300 ms before, its time in its first bytes.
    constexpr uint64_t kLateMs = 300;
    std::atomic<bool> done{false};
    std::thread loopback([&] {
        for (uint64_t next = SteadyMs(); !done.load(); next += 60) {
            while (SteadyMs() < next) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::vector<uint8_t> pcm = Frame(kSoundBlock, 3);
            const uint64_t played = next - kLateMs;
            std::memcpy(pcm.data(), &played, sizeof played);
            kelto_sarvo_audio_send_kelto_played(pcm.data(), kSoundBlock, played);
        }
    });
    const StopAndJoin join{done, loopback};
    const auto sounds = [&] {
        std::vector<uint64_t> played;
        for (const auto& u : terminal.uploads()) {
            if (!u.sound || u.request.body.size() < 4 + sizeof(uint64_t)) continue;
            played.push_back(0);
            std::memcpy(&played.back(), u.request.body.data() + 4, sizeof(uint64_t));
        }
        return played;
    };
    ASSERT_TRUE(eventually([&] { return sounds().size() >= 3; }, 20000));
    const uint64_t stopped = SteadyMs();
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_stop_send());
    ASSERT_TRUE(control.waitFor(20006));
    done = true;
    loopback.join();
    const std::vector<uint64_t> played = sounds();
    ASSERT_FALSE(played.empty());
    EXPECT_GE(*std::max_element(played.begin(), played.end()) + 60, stopped)
        << "the sound up to the stop was cut, by " << stopped - *std::max_element(played.begin(), played.end()) - 60
        << " ms";
    ASSERT_TRUE(control.sendCmd(21007, 0, 0, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_STOPSHARE_DATA));
    Disconnect();
}

// With an older terminal the share request goes out on the main thread while the receive thread takes the answers:
// answers taken before the request is marked pending must not leave it pending, or the terminal's later stop
// (21007) is dropped as one that came between the request and its answers.
TEST_F(ShareUploadEncoder, AnOlderTerminalsStopIsTakenWhenTheShareAnswersCameFirst) {
    FakeTerminalHttpsConfig config = Config();
    config.version = "";
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    const uint32_t offMain = SarvoCtrlStatusChangesOffMain();
    ASSERT_NO_FATAL_FAILURE(ConnectOlder(terminal, control));
    // The request's sender (the main thread) is held until the terminal's acceptance and start arrived: they wait
    // for it, and are taken in their order once the request is done.
    SarvoShareSetRequestSentHook([] { eventually([] { return SarvoCtrlReceivedWaiting() >= 2 * 16; }, 20000); });
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_send());
    ASSERT_TRUE(control.waitFor(20005));
    ASSERT_TRUE(control.sendCmd(21010, 0, 0, 0));
    ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SHARE_DATA));
    // The main thread is past the request once it refused the next one (already sharing: event 10 with 16).
    SarvoShareSetRequestSentHook(nullptr);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_send());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_SHARE_DATA));
    EXPECT_EQ(16u, Events::Get().Of(SARVO_E_C_EVT_SHARE_DATA).back().param1);
    ASSERT_TRUE(control.sendCmd(21007, 0, 0, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_STOPSHARE_DATA));
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    // The older terminal's outcome (21001), its codec information, the start and the stop: all taken on sarvo_main.
    EXPECT_EQ(offMain, SarvoCtrlStatusChangesOffMain()) << "only sarvo_main changes the connection's state";
    Disconnect();
}

}  // namespace
