// Engine events end to end: a notify function modelled on the projection client hands the raw audio and data
// events back from inside itself and resets the output device on 105, on the engine's thread, while another
// thread waits on the global lock; then a stress run with two engine threads raising events while a third opens,
// starts, stops and closes the data channel and changes the play-file list.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "MediaNotify.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "media_audio_test_support.h"
#include "media_session_test_support.h"
#include "media_test_support.h"

namespace {

// What the projection client's notify function does: raw audio (100) and data (102) events are handed straight
// back; a 105 (audio device diagnosis) resets the session's output device.
struct ClientModel {
    uint32_t session = 0;
    std::atomic<int> raw{0};
    std::atomic<int> processed{0};
    std::atomic<int> resets{0};
    std::atomic<int> resetFailures{0};
    // Called on 105 before the reset, with the lock held by the translation.
    std::function<void()> on105;
    std::mutex lock;
    std::vector<std::pair<uint32_t, std::thread::id>> seen;

    static void Notify(void* user, _CallBackParams* p) {
        auto* self = static_cast<ClientModel*>(user);
        {
            std::lock_guard<std::mutex> hold(self->lock);
            if (self->seen.size() < 64) self->seen.emplace_back(p->notifyType, std::this_thread::get_id());
        }
        void* handle = reinterpret_cast<void*>(p->auWord[0]);
        const uint32_t event = static_cast<uint32_t>(p->auWord[1]);
        void* buffer = reinterpret_cast<void*>(p->auWord[3]);
        const uint32_t length = static_cast<uint32_t>(p->auWord[4]);
        switch (p->notifyType) {
        case MEDIA_NTF_RAW_AUDIO:
            ++self->raw;
            MEDIA_DoAudioCallBack(handle, event, buffer, length);
            break;
        case MEDIA_NTF_RAW_DATA:
            ++self->raw;
            MEDIA_DoSecondVideoCallBack(handle, event, buffer, length);
            break;
        case 105:
            ++self->processed;
            if (self->on105) self->on105();
            if (MEDIA_ResetOutputDevice(self->session) == 0) {
                ++self->resets;
            } else {
                ++self->resetFailures;
            }
            break;
        default:
            ++self->processed;
            break;
        }
    }
    std::vector<std::pair<uint32_t, std::thread::id>> Seen() {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }
};

void* const kAudioHandle = reinterpret_cast<void*>(0x77);
void* const kDataHandle = reinterpret_cast<void*>(0xB0);

class MediaEngineEventsReentrant : public mediatest::WithService<mediatest::AudioEngineTest> {
protected:
    void SetUp() override {
        WithService::SetUp();
        ASSERT_EQ(0, m_service->GetAudioPtr()->Init(""));
        ASSERT_EQ(0, m_service->CreateSession(1, 3, 0, &client.session));
        Session().SetAudioHandle(kAudioHandle);
        Session().SetDataHandle(kDataHandle);
        g_bInitial = true;
        ASSERT_EQ(0, MEDIA_SetNotifyCallback(ClientModel::Notify, &client));
    }
    void TearDown() override {
        MEDIA_SetNotifyCallback(nullptr, nullptr);
        g_bInitial = false;
        Session().SetAudioHandle(nullptr);
        Session().SetDataHandle(nullptr);
        WithService::TearDown();
    }
    CMediaSession& Session() { return *m_service->GetSessionById(client.session); }
    ClientModel client;
};

TEST_F(MediaEngineEventsReentrant, ProjectionClientResetsTheOutputDeviceInsideTheEvent) {
    std::atomic<bool> inside{false};
    std::atomic<bool> waiting{false};
    std::atomic<int> resetsSeen{-1};
    client.on105 = [&] {
        inside = true;
        mediatest::WaitFor([&] { return waiting.load(); });
        // Give the waiter time to block on the lock this thread holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    std::thread waiter([&] {
        mediatest::WaitFor([&] { return inside.load(); });
        waiting = true;
        MediaLocker hold(GetMediaServiceGlobal()->m_mutex);
        resetsSeen = client.resets.load();
    });
    const uint32_t diagnosis[2] = {1, 2};
    ASSERT_EQ(0, engine->RaiseEvent(reinterpret_cast<uint64_t>(kAudioHandle), 26, diagnosis, sizeof(diagnosis)));
    engine->WaitEvents();
    waiter.join();

    EXPECT_EQ(1, resetsSeen.load()) << "the other thread got the lock only after the translation";
    EXPECT_EQ(1, client.resets.load());
    EXPECT_EQ(0, client.resetFailures.load());
    auto seen = client.Seen();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(MEDIA_NTF_RAW_AUDIO, seen[0].first);
    EXPECT_EQ(105u, seen[1].first);
    EXPECT_EQ(seen[0].second, seen[1].second) << "nested, on the engine's thread";
    EXPECT_NE(std::this_thread::get_id(), seen[0].second);
    EXPECT_EQ(reinterpret_cast<uint64_t>(kAudioHandle), WaitCalls("MMAResetOutputDevice", 1)[0].args[0]);
}

TEST_F(MediaEngineEventsReentrant, DataEventsAreHandedBackToo) {
    Session().SetDataRunState(4);
    Session().SetVideoRunState(2);
    Session().SetVideoRunState(6);
    std::thread engineThread([] { CMediaService::OnDataCallBack(kDataHandle, 0, kDataHandle, nullptr, 0); });
    engineThread.join();
    auto seen = client.Seen();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(MEDIA_NTF_RAW_DATA, seen[0].first);
    EXPECT_EQ(29u, seen[1].first);
    EXPECT_EQ(31u, seen[2].first) << "video & data ready";
}

TEST_F(MediaEngineEventsReentrant, ResetOutputDeviceAnswersForTheSession) {
    EXPECT_EQ(0, MEDIA_ResetOutputDevice(client.session));
    EXPECT_EQ(1, MEDIA_ResetOutputDevice(99));
    EXPECT_TRUE(mediatest::HostLog::Get().Has("ResetOutputDevice fail"));
    g_bInitial = false;
    EXPECT_EQ(2, MEDIA_ResetOutputDevice(client.session));
}

// Two engine threads and a caller thread at once; sanitizers watch.
class MediaEngineEventsStress : public mediatest::WithService<mediatest::VideoEngineTest> {
protected:
    void SetUp() override {
        WithService::SetUp();
        mediatest::PrepareShare(*m_service, *engine);
        ASSERT_EQ(0, m_service->CreateSession(1, 3, 0, &client.session));
        Session().SetAudioHandle(kAudioHandle);
        g_bInitial = true;
        // The audio adapter posts too (the reset), though no audio engine is loaded here.
        CAudio::SetAudioITMSGCallback(CMediaService::MediaSendAsynMsgToSelfCallBack);
        ASSERT_EQ(0, MEDIA_SetNotifyCallback(ClientModel::Notify, &client));
    }
    void TearDown() override {
        MEDIA_SetNotifyCallback(nullptr, nullptr);
        g_bInitial = false;
        CAudio::SetAudioITMSGCallback(nullptr);
        Session().SetAudioHandle(nullptr);
        WithService::TearDown();
    }
    CMediaSession& Session() { return *m_service->GetSessionById(client.session); }
    ClientModel client;
};

TEST_F(MediaEngineEventsStress, EventsWhileChannelsAndPlayFilesChange) {
    constexpr int kRounds = 200;
    std::atomic<bool> stop{false};
    // Buffers big enough for every report these events carry.
    std::vector<uint8_t> report(192 * 24, 0);
    std::thread audioEngine([&] {
        const uint32_t events[] = {26, 0, 11, 12, 16, 25, 24, 1, 1000};
        int user = 0;
        for (int i = 0; !stop && i < kRounds * 10; ++i) {
            const uint32_t event = events[i % 9];
            CMediaService::OnAudioCallBack(event == 0 ? nullptr : kAudioHandle, event, &user, report.data(),
                                           static_cast<uint32_t>(report.size()));
        }
    });
    std::thread dataEngine([&] {
        const uint32_t events[] = {0, 4, 8, 10, 13, 19, 22, 28, 30, 2, 1000};
        for (int i = 0; !stop && i < kRounds * 10; ++i) {
            CMediaService::OnDataCallBack(kDataHandle, events[i % 11], kDataHandle, report.data(),
                                          static_cast<uint32_t>(report.size()));
        }
    });
    std::thread caller([&] {
        tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
        for (int i = 0; i < kRounds; ++i) {
            GetMediaPlayFileList().Add(i, i % 2 == 0);
            m_service->OpenChannel(client.session, &chan);
            m_service->StartChannel(client.session, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX);
            m_service->StopChannel(client.session, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX, 1);
            m_service->CloseChannel(client.session, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX);
            GetMediaPlayFileList().Remove(i);
        }
        stop = true;
    });
    caller.join();
    audioEngine.join();
    dataEngine.join();
    EXPECT_GT(client.raw.load(), 0);
    EXPECT_GT(client.processed.load(), 0);
    EXPECT_EQ(0, client.resetFailures.load());
    EXPECT_EQ(nullptr, Session().GetDataHandle());
    EXPECT_EQ(0, MEDIA_IsOpenMediaPlayFileCallBack(0)) << "every played file was stopped";
}

} // namespace
